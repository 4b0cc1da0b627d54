// bcrypt over a pre-hash of the password, as the applications keep it
// (crypt/bcrypt.hpp writes and reads the bcrypt text):
//
//   WORDPRESS   "$wp" and bcrypt ($2y$, as PHP's password_hash writes it) of
//               Base64(HMAC-SHA-384 keyed with "wp-sha384"): WordPress 6.8's
//               wp_hash_password and wp_check_password;
//   DJANGO-BCRYPT-SHA256  "bcrypt_sha256$" and bcrypt ($2b$) of the 64
//               lowercase hex digits of SHA-256: Django's
//               BCryptSHA256PasswordHasher;
//   DJANGO-BCRYPT  "bcrypt$" and bcrypt of the password itself, read only;
//   PASSLIB-BCRYPT-SHA256  passlib's $bcrypt-sha256$, read only: version 1
//               "$bcrypt-sha256$2a,12$salt$hash", bcrypt of Base64(SHA-256),
//               and version 2 "$bcrypt-sha256$v=2,t=2b,r=12$salt$hash",
//               bcrypt of Base64(HMAC-SHA-256 keyed with the 22 salt
//               characters), as passlib's documentation of bcrypt_sha256
//               gives them.
//
// Every pre-hash is text of 44 to 64 characters without a NUL, so bcrypt
// takes all of it: the password may be any bytes and of any length up to
// the application's limit.

#include "schemehash/codec/base64.hpp"
#include "schemehash/codec/hex.hpp"
#include "schemehash/crypt/bcrypt.hpp"
#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/digest/sha256.hpp"
#include "schemehash/kdf/hmac.hpp"
#include "schemehash/scheme/detail/app_layout.hpp"
#include "schemehash/scheme/detail/crypt_layout.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

namespace {

// What each kind puts before the bcrypt text, and what it makes by default.
struct prehash_layout {
  const char* prefix;          // before the bcrypt text
  std::uint32_t default_cost;  // the application's
  std::uint32_t max_password;  // the longest password it takes, or 0 for any
  bcrypt_variant made;         // the prefix it writes
};

// WordPress's key and its limit (wp_hash_password: strlen > 4096 is "*");
// passlib's MAX_PASSWORD_SIZE.
constexpr char wordpress_key[] = "wp-sha384";
constexpr std::uint32_t wordpress_max_password = 4096;
constexpr std::uint32_t passlib_max_password = 4096;

constexpr prehash_layout layouts[] = {
    {"$wp", scheme_bcrypt_default_cost, wordpress_max_password, bcrypt_variant::y},
    {"bcrypt_sha256$", scheme_django_bcrypt_default_cost, 0, bcrypt_variant::b},
    {"bcrypt$", 0, 0, bcrypt_variant::b},
    {"$bcrypt-sha256$", 0, passlib_max_password, bcrypt_variant::b},
};

constexpr char passlib_v2[] = "v=2,t=2b,r=";
// bcrypt's "$2b$NN$", and the 31 hash characters after its salt.
constexpr std::uint32_t bcrypt_setting_chars = 7;
constexpr std::uint32_t bcrypt_hash_chars =
    bcrypt_text_length - bcrypt_setting_chars - bcrypt_salt_text_length;

prehash_kind kind_of(const scheme_row& row) { return static_cast<prehash_kind>(row.variant); }

const prehash_layout& layout_of(const scheme_row& row) {
  return layouts[static_cast<std::uint32_t>(kind_of(row))];
}

// The longest pre-hash: hex of SHA-256, Base64 of HMAC-SHA-384.
constexpr std::uint32_t key_room = 64;

// A bcrypt value read out of a stored one, with the salt text passlib's
// second version keys its HMAC with.
struct bcrypt_text {
  char text[bcrypt_text_length + 1U];
  const char* passlib_salt;  // null but for passlib's version 2
  bool passlib_v1;
};

// The bcrypt value of `body`: after the prefix for all but passlib's
// values, which are put together again from their cost, salt and hash.
bool bcrypt_of(const scheme_row& row, const char* body, bcrypt_text* b) {
  b->passlib_salt = nullptr;
  b->passlib_v1 = false;
  const char* p = body + str_length(layout_of(row).prefix);
  bcrypt_setting s{};
  if (kind_of(row) != prehash_kind::passlib) {
    if (bcrypt_read(p, &s) != 0 || s.variant == bcrypt_variant::x) {
      return false;
    }
    mem_copy(b->text, bcrypt_text_length + 1U, p);
    return true;
  }
  char variant = 'b';
  if (starts_with(p, passlib_v2)) {
    p += sizeof passlib_v2 - 1U;
  } else if (p[0] == '2' && (p[1] == 'a' || p[1] == 'b') && p[2] == ',') {
    variant = p[1];
    b->passlib_v1 = true;
    p += 3;
  } else {
    return false;
  }
  std::uint32_t cost = 0;
  if (!read_number(&p, bcrypt_max_cost, '$', &cost) || cost < bcrypt_min_cost ||
      str_length(p) != bcrypt_salt_text_length + 1U + bcrypt_hash_chars ||
      p[bcrypt_salt_text_length] != '$') {
    return false;
  }
  text_out t{b->text, sizeof b->text, 0, true};
  put_text(&t, variant == 'a' ? "$2a$" : "$2b$", 4);
  const char digits[2] = {static_cast<char>('0' + cost / 10U), static_cast<char>('0' + cost % 10U)};
  put_text(&t, digits, 2);
  put_text(&t, "$", 1);
  put_text(&t, p, bcrypt_salt_text_length);
  put_string(&t, p + bcrypt_salt_text_length + 1U);
  b->text[t.at] = '\0';
  if (!t.ok || bcrypt_read(b->text, &s) != 0) {
    return false;
  }
  if (!b->passlib_v1) {
    b->passlib_salt = b->text + bcrypt_setting_chars;
  }
  return true;
}

// PHP's trim(): the space, tab, line feed, carriage return, NUL and
// vertical tab off both ends.
bool php_blank(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0' || c == '\v';
}

// The pre-hash of a password for `row` (and, for passlib, the stored value
// in `b`) into `key`: its length. The password is taken as it is given:
// WordPress trims it only when it makes a value.
std::uint32_t prehash(const scheme_row& row, const bcrypt_text* b, const std::uint8_t* password,
                      std::uint32_t len, char* key) {
  std::uint8_t digest[hmac_sha384_length];
  std::uint32_t n = 0;
  switch (kind_of(row)) {
    case prehash_kind::wordpress:
      hmac_sha384(reinterpret_cast<const std::uint8_t*>(wordpress_key), sizeof wordpress_key - 1U,
                  password, len, digest);
      n = static_cast<std::uint32_t>(base64_encode(digest, hmac_sha384_length, key, key_room + 1U));
      break;
    case prehash_kind::django_sha256: {
      sha256_ctx c;
      sha256_init(&c);
      sha256_update(&c, password, len);
      sha256_final(digest, &c);
      hex_encode(key, digest, static_cast<std::int32_t>(sha256_digest_length));
      n = 2U * sha256_digest_length;
      break;
    }
    case prehash_kind::passlib:
      if (b->passlib_v1) {
        sha256_ctx c;
        sha256_init(&c);
        sha256_update(&c, password, len);
        sha256_final(digest, &c);
      } else {
        hmac_sha256(reinterpret_cast<const std::uint8_t*>(b->passlib_salt), bcrypt_salt_text_length,
                    password, len, digest);
      }
      n = static_cast<std::uint32_t>(
          base64_encode(digest, sha256_digest_length, key, key_room + 1U));
      break;
    case prehash_kind::django_none:
      break;
  }
  mem_zero(digest, sizeof digest);
  return n;
}

std::uint32_t prehash_takes(const scheme_row&, scheme_form) {
  return scheme_takes_cost | scheme_takes_salt_bytes | scheme_takes_salt_text;
}

bool prehash_range(const scheme_row&, scheme_form, scheme_param param, scheme_range* range) {
  return bcrypt_param_range(param, range);
}

bool prehash_check_salt(const scheme_row&, const make_request& r, scheme_error* error) {
  return r.params.salt_text == nullptr || bcrypt_salt_text_fits(r.params.salt_text, error);
}

std::uint32_t cost_of(const make_request& r) {
  return r.params.cost != 0U ? r.params.cost : layout_of(*r.row).default_cost;
}

bool prehash_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                   std::uint32_t* length, scheme_error* error) {
  const prehash_layout& layout = layout_of(*r.row);
  if (layout.max_password != 0U && r.len > layout.max_password) {
    return refuse(error, scheme_status::password_too_long, scheme_param::password,
                  {0, layout.max_password});
  }
  const std::uint8_t* salt = r.params.salt;
  if (r.params.salt_text != nullptr) {
    static_cast<void>(bcrypt_salt_decode(r.params.salt_text, work->salt));
    salt = work->salt;
  } else if (salt == nullptr) {
    if (!fresh_salt(work, bcrypt_salt_length, false, error)) {
      return false;
    }
    salt = work->salt;
  }
  // wp_hash_password hashes trim($password).
  const std::uint8_t* password = r.password;
  std::uint32_t len = r.len;
  if (kind_of(*r.row) == prehash_kind::wordpress) {
    while (len != 0U && php_blank(password[0])) {
      ++password;
      --len;
    }
    while (len != 0U && php_blank(password[len - 1U])) {
      --len;
    }
  }
  char key[key_room + 1U];
  const std::uint32_t n = prehash(*r.row, nullptr, password, len, key);
  text_out t{work->value, sizeof work->value, 0, true};
  put_string(&t, layout.prefix);
  if (t.ok) {
    took(&t, bcrypt_make(reinterpret_cast<const std::uint8_t*>(key), n, layout.made, cost_of(r),
                         salt, t.out + t.at, t.cap - t.at));
  }
  mem_zero(key, sizeof key);
  return emit_text(t, out, outcap, length, error);
}

bool prehash_identify(const reading& at, scheme_info* info) {
  bcrypt_text b{};
  if (!bcrypt_of(*at.row, at.body, &b)) {
    return false;
  }
  bcrypt_setting s{};
  static_cast<void>(bcrypt_read(b.text, &s));
  info->params = scheme_takes_cost | scheme_takes_salt_bytes;
  info->cost = s.cost;
  info->salt_length = bcrypt_salt_length;
  return true;
}

std::int32_t prehash_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  bcrypt_text b{};
  if (!bcrypt_of(*at.row, at.body, &b)) {
    return -1;
  }
  const prehash_layout& layout = layout_of(*at.row);
  if (layout.max_password != 0U && len > layout.max_password) {
    return 1;
  }
  if (kind_of(*at.row) == prehash_kind::django_none) {
    // The bcrypt of Python's bcrypt module: a password with a NUL is
    // refused, and only the first 72 bytes of one count.
    if (holds_nul(password, len)) {
      return 1;
    }
    return bcrypt_check(password, len < 72U ? len : 72U, b.text);
  }
  char key[key_room + 1U];
  const std::uint32_t n = prehash(*at.row, &b, password, len, key);
  const std::int32_t result = bcrypt_check(reinterpret_cast<const std::uint8_t*>(key), n, b.text);
  mem_zero(key, sizeof key);
  return result;
}

void prehash_planned(const make_request& r, scheme_info* info) {
  info->params = scheme_takes_cost | scheme_takes_salt_bytes;
  info->cost = cost_of(r);
  info->salt_length = bcrypt_salt_length;
}

// 2^cost rounds of bcrypt's key schedule; the pre-hash costs next to
// nothing.
std::uint64_t prehash_work(const scheme_row&, const scheme_info& info) {
  return work_ms_of(std::uint64_t{1} << info.cost, scheme_rate_bcrypt);
}

}  // namespace

const scheme_family prehash_bcrypt_family = {prehash_takes,  prehash_range,   prehash_check_salt,
                                             prehash_value,  app_reads,       prehash_identify,
                                             prehash_verify, prehash_planned, prehash_work};

}  // namespace schemehash::detail
