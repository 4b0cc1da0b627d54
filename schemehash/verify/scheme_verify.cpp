#include "schemehash/verify/scheme_verify.hpp"

#include "schemehash/codec/base64.hpp"
#include "schemehash/crypt/bcrypt.hpp"
#include "schemehash/crypt/md5_crypt.hpp"
#include "schemehash/crypt/sha_crypt.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/detail/digest_traits.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/detail/scheme_table.hpp"
#include "schemehash/digest/md5.hpp"
#include "schemehash/kdf/argon2.hpp"
#include "schemehash/salted/salted_md5.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

// The untagged value of the salted MD5 module: digest text, then salt.
constexpr std::uint32_t salted_hex_length = 2U * md5_digest_length;
constexpr std::uint32_t salted_salt_length = 32;
constexpr std::uint32_t salted_stored_length = salted_hex_length + salted_salt_length;

// The PBKDF2 layouts' limits: salts of up to 64 bytes (or characters),
// keys of up to a SHA-512 digest, rounds of up to scheme_pbkdf2_max_rounds.
constexpr std::uint32_t pbkdf2_max_salt = 64;
constexpr std::uint32_t pbkdf2_max_key = detail::max_digest_length;
constexpr std::uint32_t adapted_max_chars = (pbkdf2_max_key * 4U + 2U) / 3U;
// 389 Directory Server's PBKDF2_SHA256: count, salt and key.
constexpr std::uint32_t pbkdf2_389_salt = 64;
constexpr std::uint32_t pbkdf2_389_key = 256;
constexpr std::uint32_t pbkdf2_389_length = 4U + pbkdf2_389_salt + pbkdf2_389_key;

// Base64 is decoded in pieces of whole groups: this many characters, white
// space left out, and the bytes they give, with the one byte more that a
// text ending in pads needs.
constexpr std::uint32_t piece_chars = 64;
constexpr std::uint32_t piece_bytes = piece_chars / 4U * 3U + 1U;

// The Base64 text after a tag, read one piece at a time: the first
// `digest_length` decoded bytes of the whole text are the stored digest,
// every later one is salt.
struct body_reader {
  const char* next_char;
  std::uint32_t digest_length;
  bool salted;          // salt is handed on to the digest (else only counted)
  std::uint32_t total;  // bytes decoded so far
  bool ended;           // the text is read to its end, or found malformed
  bool malformed;
  std::uint8_t stored_digest[detail::max_digest_length];
  char piece_text[piece_chars + 1];
  std::uint8_t piece_out[piece_bytes];
};

// Every secret the check holds outside the digest's own frame lives in
// here, and the whole record is wiped before scheme_verify returns, whatever
// path it took.
struct verify_work {
  body_reader reader;
  std::uint8_t fresh_digest[detail::max_digest_length];
  md5_ctx md5;
  char fresh_hex[salted_hex_length];
  // The PBKDF2 layouts: the stored salt and key, and the key derived.
  std::uint8_t salt[pbkdf2_max_salt + 1U];
  std::uint8_t stored_key[pbkdf2_max_key + 1U];
  std::uint8_t fresh_key[pbkdf2_max_key];
  char text[adapted_max_chars + 4U];
  std::uint8_t raw_389[pbkdf2_389_length + 1U];
  std::uint8_t fresh_389[pbkdf2_389_key];
};

bool is_base64_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Decodes the text with base64_decode one piece of whole groups at a time,
// so that no buffer need hold the whole salt, and hands on the salt each
// piece holds. The pieces together keep the decoder's rules over the whole
// text: a piece ends at a group boundary, so every piece but the last holds
// whole groups without pads; a pad ends the last piece once its group is
// complete, and only white space may follow it; whatever stands at the end
// of the text (an incomplete group, a lone pad) goes to the decoder within
// the last piece, which judges it as it would within the whole text.
// Malformed text, or a total that would overflow its count, ends the
// reading with `malformed` set.
bool next_salt_piece(void* state, const std::uint8_t** bytes, std::uint32_t* n) {
  auto* r = static_cast<body_reader*>(state);
  while (!r->ended) {
    std::uint32_t chars = 0;
    bool padded = false;
    while (chars < piece_chars) {
      const char c = *r->next_char;
      if (c == '\0') {
        r->ended = true;
        break;
      }
      ++r->next_char;
      if (is_base64_space(c)) {
        continue;
      }
      r->piece_text[chars++] = c;
      padded = padded || c == '=';
      if (padded && chars % 4U == 0U) {
        break;
      }
    }
    r->piece_text[chars] = '\0';

    const std::int32_t decoded = base64_decode(r->piece_text, r->piece_out, piece_bytes);
    if (decoded < 0 || static_cast<std::uint32_t>(decoded) > 0xffffffffU - r->total) {
      r->malformed = true;
      r->ended = true;
      return false;
    }
    if (padded) {
      r->ended = true;
      for (const char* p = r->next_char; *p != '\0'; ++p) {
        if (!is_base64_space(*p)) {
          r->malformed = true;
          return false;
        }
      }
    }

    const auto got = static_cast<std::uint32_t>(decoded);
    std::uint32_t head = 0;
    if (r->total < r->digest_length) {
      head = r->digest_length - r->total < got ? r->digest_length - r->total : got;
      mem_copy(r->stored_digest + r->total, head, r->piece_out);
    }
    r->total += got;
    if (r->salted && got > head) {
      *bytes = r->piece_out + head;
      *n = got - head;
      return true;
    }
  }
  return false;
}

// No bytes after the password.
struct whole_nothing {};

bool next_of_nothing(void*, const std::uint8_t**, std::uint32_t*) { return false; }

// "{TAG}" and Base64: true when the text is readable, with `*match` telling
// whether the digest of the password (and salt) is the stored one.
bool check_tagged(verify_work* w, const detail::scheme_row* row, const std::uint8_t* password,
                  std::uint32_t len, const char* body, bool* match) {
  body_reader* r = &w->reader;
  r->next_char = body;
  r->digest_length = row->digest_length;
  r->salted = row->salted;
  r->total = 0;
  r->ended = false;
  r->malformed = false;
  detail::byte_source salt{next_salt_piece, r};
  row->digest(password, len, &salt, w->fresh_digest);
  if (r->malformed) {
    return false;
  }
  const bool fits = row->salted ? r->total > row->digest_length : r->total == row->digest_length;
  if (!fits) {
    return false;
  }
  *match = detail::ct_compare(r->stored_digest, w->fresh_digest, row->digest_length) == 0;
  return true;
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The 64-character value, readable when its first 32 characters are
// lowercase hex digits: MD5 of salt, first separator, password, second
// separator and salt, in hex, against that digest text. The same message as
// salted_md5_hex builds, digested straight from the caller's bytes instead of
// through an allocated byte string.
bool check_salted_hex(verify_work* w, const std::uint8_t* password, std::uint32_t len,
                      const char* stored, bool* match) {
  if (str_length(stored) != salted_stored_length) {
    return false;
  }
  for (std::uint32_t i = 0; i < salted_hex_length; ++i) {
    if (!is_lower_hex(stored[i])) {
      return false;
    }
  }
  const auto* salt = reinterpret_cast<const std::uint8_t*>(stored + salted_hex_length);
  const std::uint8_t first = salted_md5_first_separator;
  const std::uint8_t second = salted_md5_second_separator;
  md5_ctx* ctx = &w->md5;
  md5_init(ctx);
  md5_update(ctx, salt, salted_salt_length);
  md5_update(ctx, &first, 1);
  md5_update(ctx, password, len);
  md5_update(ctx, &second, 1);
  md5_update(ctx, salt, salted_salt_length);
  md5_final(w->fresh_digest, ctx);
  hex_encode(w->fresh_hex, w->fresh_digest, static_cast<std::int32_t>(md5_digest_length));
  *match = detail::ct_compare(stored, w->fresh_hex, salted_hex_length) == 0;
  return true;
}

// How a row's value is read after its tag.
enum class layout : std::uint32_t {
  base64,          // a digest row's Base64
  hex,             // a digest row's digest in hex
  native,          // the body as the row's module writes it
  dovecot_pbkdf2,  // the mail server's $1$SALT$ROUNDS$HEX
};

bool starts_with(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (*text != *prefix) {
      return false;
    }
  }
  return true;
}

bool has_prefix_of(const detail::scheme_row& row, const char* body) {
  return (row.prefix != nullptr && starts_with(body, row.prefix)) ||
         (row.read_prefix != nullptr && starts_with(body, row.read_prefix));
}

// True when `text` (just past a "{") is `tag` in any case and a "}".
bool names_tag(const char* text, const char* tag) {
  if (tag == nullptr || *tag == '\0') {
    return false;
  }
  const std::uint32_t n = detail::scheme_name_prefix(text, tag);
  return n != 0U && text[n] == '}';
}

// Whether `text` names one of the row's tags: those of its forms and the
// one more it reads.
bool names_row(const detail::scheme_row& row, const char* text) {
  return names_tag(text, row.form_tags[0]) || names_tag(text, row.form_tags[1]) ||
         names_tag(text, row.form_tags[2]) || names_tag(text, row.read_tag);
}

// The row and layout of a value that begins with "{": true with `*row`,
// `*body` (just past the "}") and `*how` set. A body that begins with "$"
// is a crypt or Argon2 value (or the mail server's PBKDF2), since "$" never
// begins Base64; so the mail server's {MD5}$1$... is MD5-crypt.
bool find_tagged(const char* stored, const detail::scheme_row** row, const char** body,
                 layout* how) {
  const char* text = stored + 1;
  const char* close = text;
  while (*close != '\0' && *close != '}') {
    ++close;
  }
  if (*close != '}') {
    return false;
  }
  const char* after = close + 1;
  const bool dollar = *after == '$';
  const detail::scheme_row* rows = nullptr;
  std::uint32_t count = 0;
  detail::scheme_rows_all(&rows, &count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const detail::scheme_row& r = rows[i];
    bool found = false;
    switch (r.kind) {
      case detail::scheme_kind::digest:
        if (!dollar && names_row(r, text)) {
          *how = layout::base64;
          found = true;
        } else if (!dollar && names_tag(text, r.hex_tag)) {
          *how = layout::hex;
          found = true;
        }
        break;
      case detail::scheme_kind::md5_crypt:
      case detail::scheme_kind::sha_crypt:
      case detail::scheme_kind::bcrypt:
      case detail::scheme_kind::argon2:
        found = has_prefix_of(r, after) && names_row(r, text);
        *how = layout::native;
        break;
      case detail::scheme_kind::pbkdf2:
        if (starts_with(after, "$1$") && names_tag(text, r.form_tags[2])) {
          *how = layout::dovecot_pbkdf2;
          found = true;
        } else if (!dollar && (names_tag(text, r.form_tags[0]) || names_tag(text, r.form_tags[1]) ||
                               names_tag(text, r.read_tag))) {
          *how = layout::native;
          found = true;
        }
        break;
      case detail::scheme_kind::pbkdf2_389:
        found = names_row(r, text);
        *how = layout::native;
        break;
    }
    if (found) {
      *row = &r;
      *body = after;
      return true;
    }
  }
  return false;
}

// The row of a bare value ("$6$..."), the plain form of the crypt and
// Argon2 rows.
bool find_bare(const char* stored, const detail::scheme_row** row) {
  const detail::scheme_row* rows = nullptr;
  std::uint32_t count = 0;
  detail::scheme_rows_all(&rows, &count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const char* plain = rows[i].form_tags[0];
    if (plain != nullptr && *plain == '\0' && has_prefix_of(rows[i], stored)) {
      *row = &rows[i];
      return true;
    }
  }
  return false;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly `n` bytes in hex (either case) at `text`, then the end: true with
// the bytes in `out`.
bool decode_hex(const char* text, std::uint8_t* out, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    const int hi = hex_value(text[2U * i]);
    const int lo = hi < 0 ? -1 : hex_value(text[2U * i + 1U]);
    if (lo < 0) {
      return false;
    }
    out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return text[2U * n] == '\0';
}

// The digest of the password alone in hex ({PLAIN-MD5}).
bool check_hex(verify_work* w, const detail::scheme_row& row, const std::uint8_t* password,
               std::uint32_t len, const char* body, bool* match) {
  if (!decode_hex(body, w->stored_key, row.digest_length)) {
    return false;
  }
  whole_nothing none;
  detail::byte_source more{next_of_nothing, &none};
  row.digest(password, len, &more, w->fresh_digest);
  *match = detail::ct_compare(w->stored_key, w->fresh_digest, row.digest_length) == 0;
  return true;
}

// A round count in plain decimal (no sign, no leading zero) of 1 to
// scheme_pbkdf2_max_rounds, ended by `end`: true with `*rounds` and `*text`
// past `end`.
bool read_rounds(const char** text, char end, std::uint32_t* rounds) {
  const char* p = *text;
  std::uint32_t v = 0;
  std::uint32_t digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
    if (digits == 8U || (digits == 0U && *p == '0')) {
      return false;
    }
    v = v * 10U + static_cast<std::uint32_t>(*p - '0');
  }
  if (digits == 0U || *p != end || v > scheme_pbkdf2_max_rounds) {
    return false;
  }
  *rounds = v;
  *text = p + 1;
  return true;
}

// OpenLDAP's adapted Base64 of `chars` characters at `text` (the standard
// alphabet with "." for "+", no pads) into `out` (room for `cap` bytes):
// the number of bytes, or -1 for another character, a length no Base64 has
// or unused bits that are not zero.
std::int32_t decode_adapted(verify_work* w, const char* text, std::uint32_t chars,
                            std::uint8_t* out, std::uint32_t cap) {
  if (chars == 0U || chars > adapted_max_chars || chars % 4U == 1U) {
    return -1;
  }
  for (std::uint32_t i = 0; i < chars; ++i) {
    const char c = text[i];
    if (c == '.') {
      w->text[i] = '+';
    } else if (c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
               (c >= 'a' && c <= 'z')) {
      w->text[i] = c;
    } else {
      return -1;
    }
  }
  std::uint32_t n = chars;
  while (n % 4U != 0U) {
    w->text[n++] = '=';
  }
  w->text[n] = '\0';
  return base64_decode(w->text, out, cap);
}

// OpenLDAP's ROUNDS$SALT$KEY: a salt of 1 to 64 bytes, a key of the row's
// length.
bool check_pbkdf2_ldap(verify_work* w, const detail::scheme_row& row, const std::uint8_t* password,
                       std::uint32_t len, const char* body, bool* match) {
  std::uint32_t rounds = 0;
  if (!read_rounds(&body, '$', &rounds)) {
    return false;
  }
  const std::uint32_t salt_chars = str_index(body, '$');
  if (body[salt_chars] != '$') {
    return false;
  }
  const std::int32_t salt_length = decode_adapted(w, body, salt_chars, w->salt, sizeof w->salt);
  const char* key = body + salt_chars + 1U;
  const std::uint32_t key_chars = str_length(key);
  if (salt_length <= 0 || static_cast<std::uint32_t>(salt_length) > pbkdf2_max_salt ||
      key_chars != (row.digest_length * 4U + 2U) / 3U ||
      decode_adapted(w, key, key_chars, w->stored_key, sizeof w->stored_key) !=
          static_cast<std::int32_t>(row.digest_length) ||
      row.pbkdf2(password, len, w->salt, static_cast<std::uint32_t>(salt_length), rounds,
                 w->fresh_key, row.digest_length) != 0) {
    return false;
  }
  *match = detail::ct_compare(w->stored_key, w->fresh_key, row.digest_length) == 0;
  return true;
}

bool is_crypt_char(char c) {
  return c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// The mail server's $1$SALT$ROUNDS$HEX: the salt 1 to 64 characters of the
// crypt alphabet, whose bytes are the salt; the key in hex of either case.
bool check_pbkdf2_dovecot(verify_work* w, const detail::scheme_row& row,
                          const std::uint8_t* password, std::uint32_t len, const char* body,
                          bool* match) {
  const char* salt = body + 3;  // past "$1$"
  std::uint32_t salt_chars = 0;
  while (is_crypt_char(salt[salt_chars])) {
    if (++salt_chars > pbkdf2_max_salt) {
      return false;
    }
  }
  const char* p = salt + salt_chars;
  std::uint32_t rounds = 0;
  if (salt_chars == 0U || *p++ != '$' || !read_rounds(&p, '$', &rounds) ||
      !decode_hex(p, w->stored_key, row.digest_length) ||
      row.pbkdf2(password, len, reinterpret_cast<const std::uint8_t*>(salt), salt_chars, rounds,
                 w->fresh_key, row.digest_length) != 0) {
    return false;
  }
  *match = detail::ct_compare(w->stored_key, w->fresh_key, row.digest_length) == 0;
  return true;
}

// 389 Directory Server's layout: Base64 (by base64_decode's rules) of
// exactly the 4-byte big-endian count, the 64-byte salt and the 256-byte
// key.
bool check_pbkdf2_389(verify_work* w, const detail::scheme_row& row, const std::uint8_t* password,
                      std::uint32_t len, const char* body, bool* match) {
  std::uint8_t* raw = w->raw_389;
  if (base64_decode(body, nullptr, 0) != static_cast<std::int32_t>(pbkdf2_389_length) ||
      base64_decode(body, raw, pbkdf2_389_length + 1U) !=
          static_cast<std::int32_t>(pbkdf2_389_length)) {
    return false;
  }
  const std::uint32_t rounds = detail::load32_be(raw);
  if (rounds == 0U || rounds > scheme_pbkdf2_max_rounds ||
      row.pbkdf2(password, len, raw + 4, pbkdf2_389_salt, rounds, w->fresh_389, pbkdf2_389_key) !=
          0) {
    return false;
  }
  *match = detail::ct_compare(raw + 4 + pbkdf2_389_salt, w->fresh_389, pbkdf2_389_key) == 0;
  return true;
}

bool holds_nul(const std::uint8_t* password, std::uint32_t len) {
  for (std::uint32_t i = 0; i < len; ++i) {
    if (password[i] == 0U) {
      return true;
    }
  }
  return false;
}

// A module's check: 0, 1 or -1.
std::int32_t check_native(const detail::scheme_row& row, const std::uint8_t* password,
                          std::uint32_t len, const char* body) {
  switch (row.kind) {
    case detail::scheme_kind::md5_crypt:
      return md5_crypt_check(password, len, body);
    case detail::scheme_kind::sha_crypt: {
      // crypt(3) cannot be given a password with a NUL, so none matches.
      const std::int32_t r = sha_crypt_check(password, len, body);
      return r == 0 && holds_nul(password, len) ? 1 : r;
    }
    case detail::scheme_kind::bcrypt:
      return bcrypt_check(password, len, body);
    case detail::scheme_kind::argon2:
      return argon2_phc_check(password, len, body);
    case detail::scheme_kind::digest:
    case detail::scheme_kind::pbkdf2:
    case detail::scheme_kind::pbkdf2_389:
      break;
  }
  return -1;
}

std::int32_t check_row(verify_work* w, const detail::scheme_row& row, layout how,
                       const std::uint8_t* password, std::uint32_t len, const char* body) {
  bool readable = false;
  bool match = false;
  switch (how) {
    case layout::base64:
      readable = check_tagged(w, &row, password, len, body, &match);
      break;
    case layout::hex:
      readable = check_hex(w, row, password, len, body, &match);
      break;
    case layout::dovecot_pbkdf2:
      readable = check_pbkdf2_dovecot(w, row, password, len, body, &match);
      break;
    case layout::native:
      if (row.kind == detail::scheme_kind::pbkdf2) {
        readable = check_pbkdf2_ldap(w, row, password, len, body, &match);
      } else if (row.kind == detail::scheme_kind::pbkdf2_389) {
        readable = check_pbkdf2_389(w, row, password, len, body, &match);
      } else {
        return check_native(row, password, len, body);
      }
      break;
  }
  if (!readable) {
    return -1;
  }
  return match ? 0 : 1;
}

}  // namespace

std::int32_t scheme_verify(const std::uint8_t* password, std::uint32_t len, const char* stored) {
  if (stored == nullptr || (password == nullptr && len != 0U)) {
    return -1;
  }
  verify_work w;
  std::int32_t result = -1;
  const detail::scheme_row* row = nullptr;
  if (stored[0] == '{') {
    const char* body = nullptr;
    layout how = layout::base64;
    if (find_tagged(stored, &row, &body, &how)) {
      result = check_row(&w, *row, how, password, len, body);
    }
  } else if (stored[0] == '$') {
    if (find_bare(stored, &row)) {
      result = check_native(*row, password, len, stored);
    }
  } else {
    bool match = false;
    if (check_salted_hex(&w, password, len, stored, &match)) {
      result = match ? 0 : 1;
    }
  }
  mem_zero(&w, sizeof w);
  return result;
}

}  // namespace schemehash
