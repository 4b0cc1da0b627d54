#include "schemehash/scheme/scheme.hpp"

#include <type_traits>

#include "schemehash/codec/base64.hpp"
#include "schemehash/crypt/bcrypt.hpp"
#include "schemehash/crypt/md5_crypt.hpp"
#include "schemehash/crypt/sha_crypt.hpp"
#include "schemehash/detail/base64_put.hpp"
#include "schemehash/detail/digest_traits.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/detail/scheme_table.hpp"
#include "schemehash/digest/batch.hpp"
#include "schemehash/kdf/argon2.hpp"
#include "schemehash/kdf/pbkdf2.hpp"
#include "schemehash/support/bytes.hpp"
#include "schemehash/support/random.hpp"

namespace schemehash {

namespace {

// The digest of the password followed by every piece of `more`, on the
// digest module `D`.
template <class D>
void digest_password_then(const std::uint8_t* password, std::uint32_t len,
                          detail::byte_source* more, std::uint8_t* digest) {
  typename D::ctx ctx;
  D::init(&ctx);
  D::update(&ctx, password, len);
  const std::uint8_t* bytes = nullptr;
  std::uint32_t n = 0;
  while (more->next(more->state, &bytes, &n)) {
    D::update(&ctx, bytes, n);
  }
  D::final(digest, &ctx);
  mem_zero(&ctx, sizeof ctx);
}

using batch_fn = void (*)(const std::uint8_t* const*, const std::uint32_t*, std::uint32_t,
                          std::uint8_t*);

// The batch function of the digest module `D`, or null where it has none
// (SHA-384).
template <class D>
constexpr batch_fn batch_of() {
  if constexpr (std::is_same_v<D, detail::md4_traits>) {
    return md4_batch;
  } else if constexpr (std::is_same_v<D, detail::md5_traits>) {
    return md5_batch;
  } else if constexpr (std::is_same_v<D, detail::rmd160_traits>) {
    return rmd160_batch;
  } else if constexpr (std::is_same_v<D, detail::sha1_traits>) {
    return sha1_batch;
  } else if constexpr (std::is_same_v<D, detail::sha256_traits>) {
    return sha256_batch;
  } else if constexpr (std::is_same_v<D, detail::sha512_traits>) {
    return sha512_batch;
  } else {
    return nullptr;
  }
}

// The tag-free rows' fields, for the builders below.
constexpr detail::scheme_row no_row = {scheme_id::md4,
                                       nullptr,
                                       nullptr,
                                       detail::scheme_kind::digest,
                                       {nullptr, nullptr, nullptr},
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       0,
                                       0,
                                       false,
                                       nullptr,
                                       nullptr,
                                       nullptr};

// A digest scheme: {NAME} in the plain and ldap forms, `dovecot` (or none)
// in the mail server's, and `read_tag` and `hex_tag` also read.
template <class D>
constexpr detail::scheme_row digest_row(scheme_id id, const char* name, bool salted,
                                        const char* dovecot, const char* read_tag = nullptr,
                                        const char* hex_tag = nullptr) {
  detail::scheme_row r = no_row;
  r.id = id;
  r.name = name;
  r.form_tags[0] = name;
  r.form_tags[1] = name;
  r.form_tags[2] = dovecot;
  r.read_tag = read_tag;
  r.hex_tag = hex_tag;
  r.digest_length = D::digest_length;
  r.salted = salted;
  r.digest = digest_password_then<D>;
  r.batch = batch_of<D>();
  return r;
}

// A crypt or Argon2 scheme, bare in the plain form, under `ldap` and
// `dovecot` (or in neither) in the others.
constexpr detail::scheme_row crypt_row(scheme_id id, const char* name, detail::scheme_kind kind,
                                       std::uint32_t variant, const char* prefix, const char* ldap,
                                       const char* dovecot) {
  detail::scheme_row r = no_row;
  r.id = id;
  r.name = name;
  r.kind = kind;
  r.variant = variant;
  r.prefix = prefix;
  r.form_tags[0] = "";
  r.form_tags[1] = ldap;
  r.form_tags[2] = dovecot;
  return r;
}

constexpr detail::scheme_row with_other_name(detail::scheme_row r, const char* other_name) {
  r.other_name = other_name;
  return r;
}

constexpr detail::scheme_row with_read_tag(detail::scheme_row r, const char* read_tag) {
  r.read_tag = read_tag;
  return r;
}

constexpr detail::scheme_row with_read_prefix(detail::scheme_row r, const char* read_prefix) {
  r.read_prefix = read_prefix;
  return r;
}

// A PBKDF2 scheme in OpenLDAP's layout under {NAME} in the plain and ldap
// forms; `dovecot` names its mail-server layout, or none.
template <class D>
constexpr detail::scheme_row pbkdf2_row(scheme_id id, const char* name, const char* dovecot,
                                        decltype(detail::scheme_row::pbkdf2) derive,
                                        const char* tag = nullptr) {
  detail::scheme_row r = no_row;
  r.id = id;
  r.name = name;
  r.kind = detail::scheme_kind::pbkdf2;
  r.form_tags[0] = tag != nullptr ? tag : name;
  r.form_tags[1] = tag != nullptr ? tag : name;
  r.form_tags[2] = dovecot;
  r.digest_length = D::digest_length;
  r.pbkdf2 = derive;
  return r;
}

// 389 Directory Server's PBKDF2_SHA256: {NAME} in the plain and ldap forms,
// no name in the mail server's; its key is 256 bytes.
constexpr detail::scheme_row pbkdf2_389_row(scheme_id id, const char* name,
                                            decltype(detail::scheme_row::pbkdf2) derive) {
  detail::scheme_row r = no_row;
  r.id = id;
  r.name = name;
  r.kind = detail::scheme_kind::pbkdf2_389;
  r.form_tags[0] = name;
  r.form_tags[1] = name;
  r.digest_length = 32;
  r.pbkdf2 = derive;
  return r;
}

using detail::scheme_kind;

// The schemes, in the order of scheme_id. A new scheme is one row here (and
// its member of scheme_id). The mail server reads Base64 MD5 as {LDAP-MD5}
// (its {MD5} is MD5-crypt, which the MD5-CRYPT row reads under that tag),
// hex MD4 and MD5 as {PLAIN-MD4} and {PLAIN-MD5}, and SHA-1 also as {SHA1};
// it has no name for RIPEMD-160, Base64 MD4 or
// SHA-384. PBKDF2-SHA1 is written as
// {PBKDF2}, the tag that OpenLDAP's pw-pbkdf2 and passlib share (pw-pbkdf2
// also reads {PBKDF2-SHA1}); the mail server's own layout under that tag is
// told apart by its body, which begins with "$1$".
constexpr detail::scheme_row scheme_rows[] = {
    digest_row<detail::md4_traits>(scheme_id::md4, "MD4", false, nullptr, nullptr, "PLAIN-MD4"),
    digest_row<detail::md5_traits>(scheme_id::md5, "MD5", false, "LDAP-MD5", nullptr, "PLAIN-MD5"),
    digest_row<detail::md5_traits>(scheme_id::smd5, "SMD5", true, "SMD5"),
    digest_row<detail::rmd160_traits>(scheme_id::rmd160, "RMD160", false, nullptr),
    digest_row<detail::sha1_traits>(scheme_id::sha, "SHA", false, "SHA", "SHA1"),
    digest_row<detail::sha1_traits>(scheme_id::ssha, "SSHA", true, "SSHA"),
    digest_row<detail::sha256_traits>(scheme_id::sha256, "SHA256", false, "SHA256"),
    digest_row<detail::sha256_traits>(scheme_id::ssha256, "SSHA256", true, "SSHA256"),
    digest_row<detail::sha384_traits>(scheme_id::sha384, "SHA384", false, nullptr),
    digest_row<detail::sha384_traits>(scheme_id::ssha384, "SSHA384", true, nullptr),
    digest_row<detail::sha512_traits>(scheme_id::sha512, "SHA512", false, "SHA512"),
    digest_row<detail::sha512_traits>(scheme_id::ssha512, "SSHA512", true, "SSHA512"),
    with_read_tag(
        crypt_row(scheme_id::md5_crypt, "MD5-CRYPT", scheme_kind::md5_crypt,
                  static_cast<std::uint32_t>(md5_crypt_variant::md5), "$1$", "CRYPT", "MD5-CRYPT"),
        "MD5"),
    crypt_row(scheme_id::apr1, "APR1", scheme_kind::md5_crypt,
              static_cast<std::uint32_t>(md5_crypt_variant::apr1), "$apr1$", nullptr, nullptr),
    crypt_row(scheme_id::sha256_crypt, "SHA256-CRYPT", scheme_kind::sha_crypt, 256, "$5$", "CRYPT",
              "SHA256-CRYPT"),
    crypt_row(scheme_id::sha512_crypt, "SHA512-CRYPT", scheme_kind::sha_crypt, 512, "$6$", "CRYPT",
              "SHA512-CRYPT"),
    with_read_prefix(with_other_name(crypt_row(scheme_id::bcrypt, "BCRYPT", scheme_kind::bcrypt,
                                               static_cast<std::uint32_t>(bcrypt_variant::b),
                                               "$2b$", "CRYPT", "BLF-CRYPT"),
                                     "BLF-CRYPT"),
                     "$2a$"),
    crypt_row(scheme_id::bcrypt_2y, "BCRYPT-2Y", scheme_kind::bcrypt,
              static_cast<std::uint32_t>(bcrypt_variant::y), "$2y$", "CRYPT", "BLF-CRYPT"),
    crypt_row(scheme_id::argon2id, "ARGON2ID", scheme_kind::argon2,
              static_cast<std::uint32_t>(argon2_type::id), "$argon2id$", "ARGON2", "ARGON2ID"),
    crypt_row(scheme_id::argon2i, "ARGON2I", scheme_kind::argon2,
              static_cast<std::uint32_t>(argon2_type::i), "$argon2i$", "ARGON2", "ARGON2I"),
    with_read_tag(pbkdf2_row<detail::sha1_traits>(scheme_id::pbkdf2_sha1, "PBKDF2-SHA1", "PBKDF2",
                                                  pbkdf2_hmac_sha1, "PBKDF2"),
                  "PBKDF2-SHA1"),
    pbkdf2_row<detail::sha256_traits>(scheme_id::pbkdf2_sha256, "PBKDF2-SHA256", nullptr,
                                      pbkdf2_hmac_sha256),
    pbkdf2_row<detail::sha512_traits>(scheme_id::pbkdf2_sha512, "PBKDF2-SHA512", nullptr,
                                      pbkdf2_hmac_sha512),
    pbkdf2_389_row(scheme_id::pbkdf2_sha256_389, "PBKDF2_SHA256", pbkdf2_hmac_sha256),
};

constexpr std::uint32_t name_length(const char* name) {
  std::uint32_t n = 0;
  while (name[n] != '\0') {
    ++n;
  }
  return n;
}

constexpr std::uint32_t base64_length(std::uint64_t bytes) {
  return static_cast<std::uint32_t>(4U * ((bytes + 2U) / 3U));
}

// Base64 without pads, as OpenLDAP's PBKDF2 layout and the PHC string have it.
constexpr std::uint32_t unpadded_length(std::uint32_t bytes) { return (bytes * 4U + 2U) / 3U; }

// The length of a digest row's value (NUL not counted) under `tag` for a
// salt of `salt_length` bytes: true with `*length`, false when the salt
// length does not suit the row or the value would be longer than a signed
// 32-bit count.
constexpr bool value_length(const detail::scheme_row& row, const char* tag,
                            std::uint32_t salt_length, std::uint32_t* length) {
  if (row.salted ? salt_length == 0U : salt_length != 0U) {
    return false;
  }
  const std::uint64_t raw = std::uint64_t{row.digest_length} + salt_length;
  const std::uint64_t chars = name_length(tag) + 2U + 4U * ((raw + 2U) / 3U);
  if (chars > 0x7fffffffU) {
    return false;
  }
  *length = static_cast<std::uint32_t>(chars);
  return true;
}

// The limits of scheme_make_with's salts and parameters.
constexpr std::uint32_t md5_crypt_salt_chars = md5_crypt_max_salt_length;
constexpr std::uint32_t sha_crypt_salt_chars = 16;
constexpr std::uint32_t argon2_tag_length = 32;
constexpr std::uint32_t argon2_salt_min = 8;
constexpr std::uint32_t argon2_salt_default = 16;
constexpr std::uint32_t pbkdf2_salt_length = 16;
constexpr std::uint32_t dovecot_salt_default = 16;
constexpr std::uint32_t dovecot_salt_max = 64;
constexpr std::uint32_t pbkdf2_389_salt_length = 64;
constexpr std::uint32_t pbkdf2_389_key_length = 256;

// The longest value a row writes in any form, its tag's braces included.
constexpr std::uint32_t longest_value(const detail::scheme_row& row) {
  std::uint32_t tag = 0;
  for (const char* t : row.form_tags) {
    if (t != nullptr && name_length(t) + 2U > tag) {
      tag = name_length(t) + 2U;
    }
  }
  switch (row.kind) {
    case detail::scheme_kind::digest: {
      std::uint32_t length = 0;
      return value_length(row, row.form_tags[0], row.salted ? scheme_salt_max_length : 0U, &length)
                 ? tag - name_length(row.form_tags[0]) - 2U + length
                 : 0xffffffffU;
    }
    case detail::scheme_kind::md5_crypt:
      return tag + md5_crypt_max_text_length;
    case detail::scheme_kind::sha_crypt:
      return tag + sha_crypt_max_length;
    case detail::scheme_kind::bcrypt:
      return tag + bcrypt_text_length;
    case detail::scheme_kind::argon2:
      // "$argon2id$v=19$m=2097152,t=1000,p=255$" salt "$" tag
      return tag + 38U + unpadded_length(scheme_salt_max_length) + 1U +
             unpadded_length(argon2_tag_length);
    case detail::scheme_kind::pbkdf2: {
      const std::uint32_t ldap = tag + 8U + 1U + unpadded_length(pbkdf2_salt_length) + 1U +
                                 unpadded_length(row.digest_length);
      const std::uint32_t dovecot =
          tag + 3U + dovecot_salt_max + 1U + 8U + 1U + 2U * row.digest_length;
      return ldap > dovecot ? ldap : dovecot;
    }
    case detail::scheme_kind::pbkdf2_389:
      return tag + base64_length(4U + pbkdf2_389_salt_length + pbkdf2_389_key_length);
  }
  return 0xffffffffU;
}

constexpr bool rows_follow_ids() {
  std::uint32_t i = 0;
  for (const detail::scheme_row& row : scheme_rows) {
    if (static_cast<std::uint32_t>(row.id) != i++) {
      return false;
    }
  }
  return true;
}

constexpr bool rows_fit_buffers() {
  for (const detail::scheme_row& row : scheme_rows) {
    if (row.digest_length > detail::max_digest_length ||
        longest_value(row) >= scheme_value_capacity) {
      return false;
    }
  }
  return true;
}

static_assert(rows_follow_ids(), "row i of scheme_rows is scheme_id i");
static_assert(rows_fit_buffers(),
              "every digest fits detail::max_digest_length and every value with the longest "
              "salt and parameters fits scheme_value_capacity");

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The salt as one piece.
struct whole_salt {
  const std::uint8_t* bytes;
  std::uint32_t length;
  bool handed;
};

bool next_of_whole_salt(void* state, const std::uint8_t** bytes, std::uint32_t* n) {
  auto* s = static_cast<whole_salt*>(state);
  if (s->handed || s->length == 0U) {
    return false;
  }
  s->handed = true;
  *bytes = s->bytes;
  *n = s->length;
  return true;
}

// "{", the tag, "}" and the Base64 of the digest and the salt, into `out`,
// which holds `length` characters and a NUL. The digest and as much salt as
// completes its last group of three bytes are encoded from one buffer, so
// that the rest of the salt begins a group and is encoded straight from the
// caller's bytes, whose first encoding's NUL the second overwrites.
bool write_value(const detail::scheme_row& row, const char* tag, const std::uint8_t* password,
                 std::uint32_t len, const std::uint8_t* salt, std::uint32_t salt_length, char* out,
                 std::uint32_t length) {
  std::uint32_t at = 0;
  out[at++] = '{';
  for (const char* c = tag; *c != '\0'; ++c) {
    out[at++] = *c;
  }
  out[at++] = '}';

  std::uint8_t head[detail::max_digest_length + 2U];
  whole_salt whole{salt, salt_length, false};
  detail::byte_source more{next_of_whole_salt, &whole};
  row.digest(password, len, &more, head);
  const std::uint32_t completing = (3U - row.digest_length % 3U) % 3U;
  const std::uint32_t taken = salt_length < completing ? salt_length : completing;
  mem_copy(head + row.digest_length, taken, salt);

  const std::uint32_t cap = length + 1U;
  bool written = true;
  const std::int32_t first = base64_encode(head, row.digest_length + taken, out + at, cap - at);
  if (first < 0) {
    written = false;
  } else if (salt_length > taken) {
    at += static_cast<std::uint32_t>(first);
    written = base64_encode(salt + taken, salt_length - taken, out + at, cap - at) >= 0;
  }
  mem_zero(head, sizeof head);
  return written;
}

// Text appended to a caller's buffer of `cap` bytes, always leaving room for
// the NUL; `ok` turns false for good at the first piece that does not fit.
struct text_out {
  char* out;
  std::uint32_t cap;
  std::uint32_t at;
  bool ok;
};

void put_text(text_out* t, const char* text, std::uint32_t n) {
  if (!t->ok || n > t->cap - 1U - t->at) {
    t->ok = false;
    return;
  }
  mem_copy(t->out + t->at, n, text);
  t->at += n;
}

void put_string(text_out* t, const char* text) { put_text(t, text, str_length(text)); }

void put_decimal(text_out* t, std::uint32_t v) {
  char digits[10];
  std::uint32_t n = 0;
  do {
    digits[sizeof digits - 1U - n++] = static_cast<char>('0' + v % 10U);
    v /= 10U;
  } while (v != 0U);
  put_text(t, digits + sizeof digits - n, n);
}

// "{tag}", or nothing for the bare form's empty tag.
void put_tag(text_out* t, const char* tag) {
  if (*tag != '\0') {
    put_text(t, "{", 1);
    put_string(t, tag);
    put_text(t, "}", 1);
  }
}

// Base64 of the `n` bytes with "." for "+" and no pads (OpenLDAP's
// pw-pbkdf2 layout).
void put_adapted_base64(text_out* t, const std::uint8_t* bytes, std::uint32_t n) {
  char text[base64_length(detail::max_digest_length) + 1U];
  const std::int32_t written = base64_encode(bytes, n, text, sizeof text);
  if (written < 0) {
    t->ok = false;
    return;
  }
  auto length = static_cast<std::uint32_t>(written);
  while (length > 0U && text[length - 1U] == '=') {
    --length;
  }
  for (std::uint32_t i = 0; i < length; ++i) {
    if (text[i] == '+') {
      text[i] = '.';
    }
  }
  put_text(t, text, length);
}

void put_hex(text_out* t, const std::uint8_t* bytes, std::uint32_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  for (std::uint32_t i = 0; i < n && t->ok; ++i) {
    const char pair[2] = {digits[bytes[i] >> 4U], digits[bytes[i] & 15U]};
    put_text(t, pair, 2);
  }
}

// A module's value written into the rest of the buffer: `written` is what
// the module returned (-1 or the characters before its NUL).
void took(text_out* t, std::int32_t written) {
  if (!t->ok || written < 0) {
    t->ok = false;
    return;
  }
  t->at += static_cast<std::uint32_t>(written);
}

// The characters of crypt salts, in the order of the crypt(3) alphabet.
constexpr char crypt_alphabet[] =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

bool is_crypt_char(char c) {
  return c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// True when `text` is `low` to `high` characters of the crypt alphabet.
bool crypt_salt_fits(const char* text, std::uint32_t low, std::uint32_t high) {
  std::uint32_t n = 0;
  for (; text[n] != '\0'; ++n) {
    if (n == high || !is_crypt_char(text[n])) {
      return false;
    }
  }
  return n >= low;
}

// bcrypt's 22 salt characters: its alphabet (the crypt alphabet's characters
// in another order), and a last one whose 4 unused bits are zero.
bool bcrypt_salt_fits(const char* text) {
  if (!crypt_salt_fits(text, bcrypt_salt_text_length, bcrypt_salt_text_length)) {
    return false;
  }
  const char last = text[bcrypt_salt_text_length - 1U];
  return last == '.' || last == 'O' || last == 'e' || last == 'u';
}

bool holds_nul(const std::uint8_t* password, std::uint32_t len) {
  for (std::uint32_t i = 0; i < len; ++i) {
    if (password[i] == 0U) {
      return true;
    }
  }
  return false;
}

std::uint32_t takes_of(const detail::scheme_row& row, scheme_form form) {
  switch (row.kind) {
    case detail::scheme_kind::digest:
      return row.salted ? scheme_takes_salt_bytes : 0U;
    case detail::scheme_kind::md5_crypt:
      return scheme_takes_salt_text | scheme_takes_no_nul |
             (row.variant == static_cast<std::uint32_t>(md5_crypt_variant::md5)
                  ? scheme_takes_crypt_length
                  : 0U);
    case detail::scheme_kind::sha_crypt:
      return scheme_takes_rounds | scheme_takes_salt_text | scheme_takes_no_nul |
             scheme_takes_crypt_length;
    case detail::scheme_kind::bcrypt:
      return scheme_takes_cost | scheme_takes_salt_bytes | scheme_takes_salt_text |
             scheme_takes_no_nul | scheme_takes_crypt_length;
    case detail::scheme_kind::argon2:
      return scheme_takes_argon2 | scheme_takes_salt_bytes;
    case detail::scheme_kind::pbkdf2:
      return scheme_takes_rounds |
             (form == scheme_form::dovecot ? scheme_takes_salt_text : scheme_takes_salt_bytes);
    case detail::scheme_kind::pbkdf2_389:
      return scheme_takes_rounds | scheme_takes_salt_bytes;
  }
  return 0;
}

// The tag of `row` in `form`: null when the form is none of the three or
// has no name for the row.
const char* tag_of(const detail::scheme_row& row, scheme_form form) {
  const auto f = static_cast<std::uint32_t>(form);
  return f < 3U ? row.form_tags[f] : nullptr;
}

// A request of scheme_make_with after its checks: the parameters with their
// defaults filled in, and the salt either way.
struct make_request {
  const detail::scheme_row* row;
  scheme_form form;
  const char* tag;
  scheme_options options;
  const std::uint8_t* password;
  std::uint32_t len;
  const std::uint8_t* salt;  // null when the salt is text
  std::uint32_t salt_length;
  const char* salt_text;  // null when the salt is bytes
};

// Everything scheme_make_with holds besides the caller's buffers: the value
// until it is known to fit, a fresh salt and a derived key, wiped before it
// returns.
struct make_work {
  char value[scheme_value_capacity];
  std::uint8_t salt[pbkdf2_389_salt_length];
  char salt_text[dovecot_salt_max + 1U];
  std::uint8_t key[4U + pbkdf2_389_salt_length + pbkdf2_389_key_length];
};

// A fresh salt of `n` random bytes into work->salt, and as text of the crypt
// alphabet when `text` (one character of each byte's low six bits: 64
// divides 256, so every character is as likely).
bool fresh_salt(make_work* work, std::uint32_t n, bool text, make_request* r) {
  if (random_fill(work->salt, n) != 0) {
    return false;
  }
  if (text) {
    for (std::uint32_t i = 0; i < n; ++i) {
      work->salt_text[i] = crypt_alphabet[work->salt[i] & 63U];
    }
    work->salt_text[n] = '\0';
    r->salt_text = work->salt_text;
  } else {
    r->salt = work->salt;
    r->salt_length = n;
  }
  return true;
}

bool make_md5_crypt(make_request* r, make_work* work, text_out* t) {
  if (r->salt_text == nullptr && !fresh_salt(work, md5_crypt_salt_chars, true, r)) {
    return false;
  }
  if (!crypt_salt_fits(r->salt_text, 1, md5_crypt_salt_chars)) {
    return false;
  }
  put_tag(t, r->tag);
  if (t->ok) {
    took(t, md5_crypt_make(r->password, r->len, static_cast<md5_crypt_variant>(r->row->variant),
                           r->salt_text, t->out + t->at, t->cap - t->at));
  }
  return t->ok;
}

bool make_sha_crypt(make_request* r, make_work* work, text_out* t) {
  const std::uint32_t rounds = r->options.rounds;
  if (rounds != 0U && (rounds < sha_crypt_min_rounds || rounds > sha_crypt_max_rounds)) {
    return false;
  }
  if (r->salt_text == nullptr && !fresh_salt(work, sha_crypt_salt_chars, true, r)) {
    return false;
  }
  if (!crypt_salt_fits(r->salt_text, 1, sha_crypt_salt_chars)) {
    return false;
  }
  put_tag(t, r->tag);
  if (t->ok) {
    took(t, sha_crypt_make(
                r->password, r->len,
                r->row->variant == 256U ? sha_crypt_variant::sha256 : sha_crypt_variant::sha512,
                r->salt_text, rounds, t->out + t->at, t->cap - t->at));
  }
  return t->ok;
}

bool make_bcrypt(make_request* r, make_work* work, text_out* t) {
  const std::uint32_t cost = r->options.cost != 0U ? r->options.cost : scheme_bcrypt_default_cost;
  if (cost < bcrypt_min_cost || cost > bcrypt_max_cost) {
    return false;
  }
  if (r->salt_text != nullptr ? !bcrypt_salt_fits(r->salt_text)
                              : r->salt_length != 0U && r->salt_length != bcrypt_salt_length) {
    return false;
  }
  if (r->salt_text == nullptr && r->salt_length == 0U &&
      !fresh_salt(work, bcrypt_salt_length, false, r)) {
    return false;
  }
  put_tag(t, r->tag);
  if (!t->ok) {
    return false;
  }
  const auto variant = static_cast<bcrypt_variant>(r->row->variant);
  std::uint8_t salt[bcrypt_salt_length];
  if (r->salt_text != nullptr && bcrypt_salt_decode(r->salt_text, salt) != 0) {
    return false;
  }
  took(t, bcrypt_make(r->password, r->len, variant, cost, r->salt_text != nullptr ? salt : r->salt,
                      t->out + t->at, t->cap - t->at));
  mem_zero(salt, sizeof salt);
  return t->ok;
}

bool make_argon2(make_request* r, make_work* work, text_out* t) {
  const scheme_options& o = r->options;
  argon2_params p{};
  p.type = static_cast<argon2_type>(r->row->variant);
  p.memory_kib = o.memory_kib != 0U ? o.memory_kib : scheme_argon2_default_memory_kib;
  p.passes = o.passes != 0U ? o.passes : scheme_argon2_default_passes;
  p.lanes = o.lanes != 0U ? o.lanes : scheme_argon2_default_lanes;
  if (p.lanes > argon2_max_lanes || p.passes > argon2_max_passes ||
      p.memory_kib > argon2_max_memory_kib || p.memory_kib < 8U * p.lanes) {
    return false;
  }
  if (r->salt_length != 0U &&
      (r->salt_length < argon2_salt_min || r->salt_length > scheme_salt_max_length)) {
    return false;
  }
  if (r->salt_length == 0U && !fresh_salt(work, argon2_salt_default, false, r)) {
    return false;
  }
  p.salt = r->salt;
  p.salt_length = r->salt_length;
  put_tag(t, r->tag);
  if (t->ok) {
    took(t, argon2_phc_make(&p, r->password, r->len, argon2_tag_length, t->out + t->at,
                            t->cap - t->at));
  }
  return t->ok;
}

std::uint32_t pbkdf2_rounds_of(const make_request& r, std::uint32_t fallback) {
  return r.options.rounds != 0U ? r.options.rounds : fallback;
}

bool make_pbkdf2(make_request* r, make_work* work, text_out* t) {
  const std::uint32_t rounds = pbkdf2_rounds_of(*r, scheme_pbkdf2_default_rounds);
  if (rounds > scheme_pbkdf2_max_rounds) {
    return false;
  }
  const detail::scheme_row& row = *r->row;
  if (r->form == scheme_form::dovecot) {
    // {PBKDF2}$1$SALT$ROUNDS$KEY: the salt text's bytes are the salt, the key
    // in lowercase hex.
    if (r->salt_text == nullptr && !fresh_salt(work, dovecot_salt_default, true, r)) {
      return false;
    }
    if (!crypt_salt_fits(r->salt_text, 1, dovecot_salt_max)) {
      return false;
    }
    const auto* salt = reinterpret_cast<const std::uint8_t*>(r->salt_text);
    if (row.pbkdf2(r->password, r->len, salt, str_length(r->salt_text), rounds, work->key,
                   row.digest_length) != 0) {
      return false;
    }
    put_tag(t, r->tag);
    put_text(t, "$1$", 3);
    put_string(t, r->salt_text);
    put_text(t, "$", 1);
    put_decimal(t, rounds);
    put_text(t, "$", 1);
    put_hex(t, work->key, row.digest_length);
    return t->ok;
  }
  if (r->salt_length != 0U && r->salt_length != pbkdf2_salt_length) {
    return false;
  }
  if (r->salt_length == 0U && !fresh_salt(work, pbkdf2_salt_length, false, r)) {
    return false;
  }
  if (row.pbkdf2(r->password, r->len, r->salt, r->salt_length, rounds, work->key,
                 row.digest_length) != 0) {
    return false;
  }
  put_tag(t, r->tag);
  put_decimal(t, rounds);
  put_text(t, "$", 1);
  put_adapted_base64(t, r->salt, r->salt_length);
  put_text(t, "$", 1);
  put_adapted_base64(t, work->key, row.digest_length);
  return t->ok;
}

// {PBKDF2_SHA256} and Base64 of the 4-byte big-endian count, the 64-byte
// salt and the 256-byte key.
bool make_pbkdf2_389(make_request* r, make_work* work, text_out* t) {
  const std::uint32_t rounds = pbkdf2_rounds_of(*r, scheme_pbkdf2_default_rounds);
  if (rounds > scheme_pbkdf2_max_rounds) {
    return false;
  }
  if (r->salt_length != 0U && r->salt_length != pbkdf2_389_salt_length) {
    return false;
  }
  if (r->salt_length == 0U && !fresh_salt(work, pbkdf2_389_salt_length, false, r)) {
    return false;
  }
  std::uint8_t* raw = work->key;
  detail::store32_be(raw, rounds);
  mem_copy(raw + 4, pbkdf2_389_salt_length, r->salt);
  if (r->row->pbkdf2(r->password, r->len, r->salt, r->salt_length, rounds,
                     raw + 4 + pbkdf2_389_salt_length, pbkdf2_389_key_length) != 0) {
    return false;
  }
  put_tag(t, r->tag);
  if (t->ok) {
    took(t, base64_encode(raw, sizeof work->key, t->out + t->at, t->cap - t->at));
  }
  return t->ok;
}

// A digest row's value, straight into the caller's buffer of `cap` bytes as
// scheme_make writes it, with its length in `*length`.
bool make_digest(make_request* r, make_work* work, char* out, std::uint32_t cap,
                 std::uint32_t* length) {
  if (r->row->salted && r->salt_length == 0U &&
      !fresh_salt(work, scheme_salt_default_length, false, r)) {
    return false;
  }
  return value_length(*r->row, r->tag, r->salt_length, length) && *length <= cap - 1U &&
         write_value(*r->row, r->tag, r->password, r->len, r->salt, r->salt_length, out, *length);
}

// What scheme_make_batch works in: a group of passwords at a time, a
// salted password copied with its salt into a staging room when both fit
// (the batch functions take each message whole), and the group's digests.
constexpr std::uint32_t batch_group = 64;
constexpr std::uint32_t batch_stage = 128;

// Every digest value is longer than this (a tag of three characters or more
// in braces, and Base64 of 16 bytes or more), every tag in braces no longer:
// the tag is copied as a fixed count, the Base64 written over the rest.
constexpr std::uint32_t batch_prefix = 16;
constexpr bool digest_tags_fit_prefix() {
  for (const detail::scheme_row& row : scheme_rows) {
    for (const char* t : row.form_tags) {
      if (row.kind == detail::scheme_kind::digest && t != nullptr &&
          (name_length(t) < 3U || name_length(t) + 2U > batch_prefix)) {
        return false;
      }
    }
  }
  return true;
}
static_assert(digest_tags_fit_prefix());

struct batch_work {
  std::uint8_t stage[batch_group][batch_stage];
  std::uint8_t digests[batch_group * detail::max_digest_length];
  std::uint8_t heads[batch_group][detail::max_digest_length + batch_stage];
  const std::uint8_t* messages[batch_group];
  std::uint32_t lengths[batch_group];
};

// The values of `count` passwords, checked by scheme_make_batch.
void make_batch(const detail::scheme_row& row, const char* tag,
                const std::uint8_t* const* passwords, const std::uint32_t* lengths,
                std::uint32_t count, const std::uint8_t* salts, std::uint32_t salt_length,
                char* values, std::uint32_t stride) {
  const std::uint32_t tag_length = name_length(tag);
  const std::uint32_t dl = row.digest_length;
  char prefix[batch_prefix] = {};
  prefix[0] = '{';
  mem_copy(prefix + 1, tag_length, tag);
  prefix[tag_length + 1U] = '}';
  batch_work w;
  for (std::uint32_t base = 0; base < count; base += batch_group) {
    const std::uint32_t n = count - base < batch_group ? count - base : batch_group;
    const std::uint8_t* const* pw = passwords + base;
    const std::uint32_t* len = lengths + base;
    const std::uint8_t* salt = salts + std::size_t{base} * salt_length;
    const std::uint8_t* const* messages = pw;
    const std::uint32_t* message_lengths = len;
    if (salt_length != 0U) {
      // Password and salt together where they fit the staging room; a
      // longer one is hashed alone below, its place in the batch an empty
      // message whose digest is then overwritten.
      for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint64_t whole = std::uint64_t{len[j]} + salt_length;
        if (whole <= batch_stage) {
          mem_copy(w.stage[j], len[j], pw[j]);
          mem_copy(w.stage[j] + len[j], salt_length, salt + std::size_t{j} * salt_length);
          w.messages[j] = w.stage[j];
          w.lengths[j] = static_cast<std::uint32_t>(whole);
        } else {
          w.messages[j] = nullptr;
          w.lengths[j] = 0;
        }
      }
      messages = w.messages;
      message_lengths = w.lengths;
    }
    if (row.batch != nullptr) {
      row.batch(messages, message_lengths, n, w.digests);
    }
    for (std::uint32_t j = 0; j < n; ++j) {
      if (row.batch == nullptr || (salt_length != 0U && w.messages[j] == nullptr)) {
        whole_salt whole{salt + std::size_t{j} * salt_length, salt_length, false};
        detail::byte_source more{next_of_whole_salt, &whole};
        row.digest(pw[j], len[j], &more, w.digests + std::size_t{j} * dl);
      }
    }
    char* first = values + std::size_t{base} * stride;
    for (std::uint32_t j = 0; j < n; ++j) {
      mem_copy(first + std::size_t{j} * stride, sizeof prefix, prefix);
    }
    char* text = first + tag_length + 2U;
    if (salt_length == 0U) {
      detail::base64_put_many(w.digests, dl, n, dl, text, stride);
    } else if (salt_length <= batch_stage) {
      // Digest and salt side by side for the encoder of one piece.
      for (std::uint32_t j = 0; j < n; ++j) {
        mem_copy(w.heads[j], dl, w.digests + std::size_t{j} * dl);
        mem_copy(w.heads[j] + dl, salt_length, salt + std::size_t{j} * salt_length);
      }
      detail::base64_put_many(w.heads[0], dl + salt_length, n, sizeof w.heads[0], text, stride);
    } else {
      for (std::uint32_t j = 0; j < n; ++j) {
        detail::base64_put(w.digests + std::size_t{j} * dl, dl, salt + std::size_t{j} * salt_length,
                           salt_length, text + std::size_t{j} * stride);
      }
    }
    if (salt_length != 0U) {
      for (std::uint32_t j = 0; j < n; ++j) {
        mem_zero(w.stage[j], w.lengths[j]);
      }
    }
    mem_zero(w.digests, n * dl);
    if (salt_length != 0U && salt_length <= batch_stage) {
      for (std::uint32_t j = 0; j < n; ++j) {
        mem_zero(w.heads[j], dl + salt_length);
      }
    }
  }
}

// Every other row's value, into work->value.
bool make_other(make_request* r, make_work* work, text_out* t) {
  switch (r->row->kind) {
    case detail::scheme_kind::md5_crypt:
      return make_md5_crypt(r, work, t);
    case detail::scheme_kind::sha_crypt:
      return make_sha_crypt(r, work, t);
    case detail::scheme_kind::bcrypt:
      return make_bcrypt(r, work, t);
    case detail::scheme_kind::argon2:
      return make_argon2(r, work, t);
    case detail::scheme_kind::pbkdf2:
      return make_pbkdf2(r, work, t);
    case detail::scheme_kind::pbkdf2_389:
      return make_pbkdf2_389(r, work, t);
    case detail::scheme_kind::digest:
      break;
  }
  return false;
}

}  // namespace

namespace detail {

bool scheme_find(scheme_id id, const scheme_row** row) {
  const auto i = static_cast<std::uint32_t>(id);
  if (i >= sizeof scheme_rows / sizeof scheme_rows[0]) {
    return false;
  }
  *row = &scheme_rows[i];
  return true;
}

void scheme_rows_all(const scheme_row** rows, std::uint32_t* count) {
  *rows = scheme_rows;
  *count = sizeof scheme_rows / sizeof scheme_rows[0];
}

// The comparison stops at the first character that differs, and a NUL
// differs from every name character, so nothing past the NUL of `text` is
// read.
std::uint32_t scheme_name_prefix(const char* text, const char* name) {
  std::uint32_t i = 0;
  while (name[i] != '\0' && ascii_upper(text[i]) == name[i]) {
    ++i;
  }
  return name[i] == '\0' ? i : 0U;
}

}  // namespace detail

std::int32_t scheme_lookup(const char* name, scheme_id* id) {
  if (name == nullptr || id == nullptr) {
    return -1;
  }
  const bool braced = name[0] == '{';
  const char* text = braced ? name + 1 : name;
  for (const detail::scheme_row& row : scheme_rows) {
    const char* const names[] = {row.name, row.other_name};
    for (const char* candidate : names) {
      if (candidate == nullptr) {
        continue;
      }
      const std::uint32_t n = detail::scheme_name_prefix(text, candidate);
      if (n == 0U) {
        continue;
      }
      const char* end = text + n;
      if (braced) {
        if (*end != '}') {
          continue;
        }
        ++end;
      }
      if (*end == '\0') {
        *id = row.id;
        return 0;
      }
    }
  }
  return -1;
}

const char* scheme_name(scheme_id id) {
  const detail::scheme_row* row = nullptr;
  return detail::scheme_find(id, &row) ? row->name : nullptr;
}

bool scheme_salted(scheme_id id) {
  const detail::scheme_row* row = nullptr;
  return detail::scheme_find(id, &row) && (row->kind != detail::scheme_kind::digest || row->salted);
}

std::int32_t scheme_takes(scheme_id id, scheme_form form) {
  const detail::scheme_row* row = nullptr;
  if (!detail::scheme_find(id, &row) || tag_of(*row, form) == nullptr) {
    return -1;
  }
  return static_cast<std::int32_t>(takes_of(*row, form));
}

std::int32_t scheme_salt_fits(scheme_id id, scheme_form form, std::uint32_t salt_length,
                              const char* salt_text) {
  const detail::scheme_row* row = nullptr;
  if (!detail::scheme_find(id, &row) || tag_of(*row, form) == nullptr) {
    return -1;
  }
  const std::uint32_t takes = takes_of(*row, form);
  if (salt_text != nullptr ? (takes & scheme_takes_salt_text) == 0U
                           : (takes & scheme_takes_salt_bytes) == 0U || salt_length == 0U) {
    return -1;
  }
  bool fits = false;
  switch (row->kind) {
    case detail::scheme_kind::digest:
      fits = true;
      break;
    case detail::scheme_kind::md5_crypt:
      fits = crypt_salt_fits(salt_text, 1, md5_crypt_salt_chars);
      break;
    case detail::scheme_kind::sha_crypt:
      fits = crypt_salt_fits(salt_text, 1, sha_crypt_salt_chars);
      break;
    case detail::scheme_kind::bcrypt:
      fits = salt_text != nullptr ? bcrypt_salt_fits(salt_text) : salt_length == bcrypt_salt_length;
      break;
    case detail::scheme_kind::argon2:
      fits = salt_length >= argon2_salt_min && salt_length <= scheme_salt_max_length;
      break;
    case detail::scheme_kind::pbkdf2:
      fits = salt_text != nullptr ? crypt_salt_fits(salt_text, 1, dovecot_salt_max)
                                  : salt_length == pbkdf2_salt_length;
      break;
    case detail::scheme_kind::pbkdf2_389:
      fits = salt_length == pbkdf2_389_salt_length;
      break;
  }
  return fits ? 0 : -1;
}

std::int32_t scheme_stored_length(scheme_id id, std::uint32_t salt_length) {
  const detail::scheme_row* row = nullptr;
  std::uint32_t length = 0;
  if (!detail::scheme_find(id, &row) || row->kind != detail::scheme_kind::digest ||
      !value_length(*row, row->name, salt_length, &length)) {
    return -1;
  }
  return static_cast<std::int32_t>(length);
}

std::int32_t scheme_make(scheme_id id, const std::uint8_t* password, std::uint32_t len,
                         const std::uint8_t* salt, std::uint32_t salt_length, char* out,
                         std::uint32_t cap) {
  if (out == nullptr || cap == 0U) {
    return -1;
  }
  out[0] = '\0';
  const detail::scheme_row* row = nullptr;
  std::uint32_t length = 0;
  if (!detail::scheme_find(id, &row) || row->kind != detail::scheme_kind::digest ||
      !value_length(*row, row->name, salt_length, &length) || length > cap - 1U ||
      (password == nullptr && len != 0U) || (salt == nullptr && salt_length != 0U)) {
    return -1;
  }
  if (!write_value(*row, row->name, password, len, salt, salt_length, out, length)) {
    out[0] = '\0';
    return -1;
  }
  return static_cast<std::int32_t>(length);
}

std::int32_t scheme_make_batch(scheme_id id, scheme_form form, const std::uint8_t* const* passwords,
                               const std::uint32_t* lengths, std::uint32_t count,
                               const std::uint8_t* salts, std::uint32_t salt_length, char* values,
                               std::uint32_t stride) {
  const detail::scheme_row* row = nullptr;
  const char* tag = nullptr;
  std::uint32_t length = 0;
  if (!detail::scheme_find(id, &row) || row->kind != detail::scheme_kind::digest ||
      (tag = tag_of(*row, form)) == nullptr || !value_length(*row, tag, salt_length, &length)) {
    return -1;
  }
  if (count == 0U) {
    return static_cast<std::int32_t>(length);
  }
  if (passwords == nullptr || lengths == nullptr || values == nullptr || stride < length ||
      (salt_length != 0U && salts == nullptr)) {
    return -1;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (passwords[i] == nullptr && lengths[i] != 0U) {
      return -1;
    }
  }
  make_batch(*row, tag, passwords, lengths, count, salts, salt_length, values, stride);
  return static_cast<std::int32_t>(length);
}

std::int32_t scheme_make_with(scheme_id id, const scheme_options* options,
                              const std::uint8_t* password, std::uint32_t len,
                              const std::uint8_t* salt, std::uint32_t salt_length,
                              const char* salt_text, char* out, std::uint32_t cap) {
  if (out == nullptr || cap == 0U) {
    return -1;
  }
  out[0] = '\0';
  make_request r{};
  if (options != nullptr) {
    r.options = *options;
  }
  r.form = r.options.form;
  if (!detail::scheme_find(id, &r.row) || (r.tag = tag_of(*r.row, r.form)) == nullptr ||
      (password == nullptr && len != 0U) || (salt == nullptr && salt_length != 0U) ||
      (salt_length != 0U && salt_text != nullptr)) {
    return -1;
  }
  const std::uint32_t takes = takes_of(*r.row, r.form);
  const scheme_options& o = r.options;
  if ((o.rounds != 0U && (takes & scheme_takes_rounds) == 0U) ||
      (o.cost != 0U && (takes & scheme_takes_cost) == 0U) ||
      ((o.memory_kib | o.passes | o.lanes) != 0U && (takes & scheme_takes_argon2) == 0U) ||
      (salt_length != 0U && (takes & scheme_takes_salt_bytes) == 0U) ||
      (salt_text != nullptr && (takes & scheme_takes_salt_text) == 0U) ||
      ((takes & scheme_takes_no_nul) != 0U && holds_nul(password, len)) ||
      ((takes & scheme_takes_crypt_length) != 0U && len > scheme_crypt_max_password_length)) {
    return -1;
  }
  r.password = password;
  r.len = len;
  r.salt = salt_length != 0U ? salt : nullptr;
  r.salt_length = salt_length;
  r.salt_text = salt_text;

  make_work work;
  std::uint32_t length = 0;
  bool made = false;
  if (r.row->kind == detail::scheme_kind::digest) {
    made = make_digest(&r, &work, out, cap, &length);
  } else {
    text_out t{work.value, sizeof work.value, 0, true};
    made = make_other(&r, &work, &t) && t.ok && t.at <= cap - 1U;
    length = t.at;
    if (made) {
      mem_copy(out, length, work.value);
      out[length] = '\0';
    }
  }
  mem_zero(&work, sizeof work);
  if (!made) {
    out[0] = '\0';
    return -1;
  }
  return static_cast<std::int32_t>(length);
}

}  // namespace schemehash
