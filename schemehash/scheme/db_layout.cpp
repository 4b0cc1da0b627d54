// PostgreSQL's md5, MariaDB's and MySQL's native hash and the NT hash,
// written and read: a prefix (none for Samba's attribute) and the digest in
// hex of the one case that its store writes. A value of the other case (or
// mixed) is unreadable, so that it never passes for a mismatch.

#include "schemehash/scheme/detail/db_layout.hpp"

#include "schemehash/codec/hex.hpp"
#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/detail/utf8.hpp"
#include "schemehash/digest/md4.hpp"
#include "schemehash/digest/md5.hpp"
#include "schemehash/digest/sha1.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

namespace {

// The longest digest of the three (SHA-1's).
constexpr std::uint32_t db_max_digest = 20;

// The form, and with it the layout, of a request or a reading.
bool samba_form(scheme_form form) { return form == scheme_form::ldap; }

// The hex of each layout: MySQL's and Samba's uppercase, the others'
// lowercase.
bool upper_hex(const scheme_row& row, bool samba) {
  return samba || row.variant == db_mysql_native;
}

std::uint32_t db_takes(const scheme_row& row, scheme_form form) {
  switch (row.variant) {
    case db_pg_md5:
      // PostgreSQL keeps passwords as C strings and takes no empty one.
      return scheme_takes_user | scheme_takes_nonempty | scheme_takes_no_nul;
    case db_mysql_native:
      // An empty password is MariaDB's "no password", an empty value.
      return scheme_takes_nonempty;
    default:
      // crypt(3)'s limits; Samba hashes the UTF-16 of UTF-8 text.
      return samba_form(form) ? scheme_takes_utf8 : scheme_takes_no_nul | scheme_takes_crypt_length;
  }
}

constexpr param_range pg_md5_ranges[] = {
    {scheme_param::user, {1, scheme_user_max_length}},
};

bool db_range(const scheme_row& row, scheme_form, scheme_param param, scheme_range* range) {
  return row.variant == db_pg_md5 && range_in(pg_md5_ranges, param, range);
}

// PG-MD5 needs its user name, of 1 to 63 bytes.
bool db_check(const scheme_row& row, const make_request& r, scheme_error* error) {
  if (row.variant != db_pg_md5) {
    return true;
  }
  if (r.params.user == nullptr) {
    return refuse(error, scheme_status::needs_user, scheme_param::user);
  }
  const std::uint32_t n = str_length(r.params.user);
  if (n < 1U || n > scheme_user_max_length) {
    return refuse(error, scheme_status::out_of_range, scheme_param::user,
                  {1, scheme_user_max_length});
  }
  return true;
}

// MD4 of the password's bytes each widened to one little-endian UTF-16 unit,
// as crypt(3)'s $3$ widens them.
void nt_widened(const std::uint8_t* password, std::uint32_t len, md4_ctx* ctx) {
  std::uint8_t units[64];
  for (std::uint32_t i = 0; i < len;) {
    std::uint32_t n = 0;
    for (; n < sizeof units && i < len; n += 2U) {
      units[n] = password[i++];
      units[n + 1U] = 0;
    }
    md4_update(ctx, units, n);
  }
  mem_zero(units, sizeof units);
}

// MD4 of the password read as UTF-8 and written as UTF-16LE (a code point
// above U+FFFF as its surrogate pair), as Samba hashes it; false for bytes
// that are no UTF-8.
bool nt_utf16(const std::uint8_t* password, std::uint32_t len, md4_ctx* ctx) {
  std::uint8_t units[64];
  std::uint32_t at = 0;
  std::uint32_t code = 0;
  bool utf8 = true;
  while (at < len && utf8) {
    std::uint32_t n = 0;
    while (n + 4U <= sizeof units && at < len) {
      if (!utf8_next(password, len, &at, &code)) {
        utf8 = false;
        break;
      }
      std::uint32_t first = code;
      if (code >= 0x10000U) {
        const std::uint32_t v = code - 0x10000U;
        first = 0xd800U | v >> 10;
        const std::uint32_t second = 0xdc00U | (v & 0x3ffU);
        units[n + 2U] = static_cast<std::uint8_t>(second);
        units[n + 3U] = static_cast<std::uint8_t>(second >> 8);
      }
      units[n] = static_cast<std::uint8_t>(first);
      units[n + 1U] = static_cast<std::uint8_t>(first >> 8);
      n += code >= 0x10000U ? 4U : 2U;
    }
    md4_update(ctx, units, n);
  }
  code = 0;
  mem_zero(units, sizeof units);
  return utf8;
}

// The row's digest of the password into `digest`: false when the password
// is not one its store can hash (Samba's: no UTF-8).
bool db_digest(const scheme_row& row, bool samba, const std::uint8_t* password, std::uint32_t len,
               const char* user, std::uint8_t* digest) {
  bool hashed = true;
  if (row.variant == db_pg_md5) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, password, len);
    md5_update(&ctx, reinterpret_cast<const std::uint8_t*>(user), str_length(user));
    md5_final(digest, &ctx);
    mem_zero(&ctx, sizeof ctx);
  } else if (row.variant == db_mysql_native) {
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, password, len);
    sha1_final(digest, &ctx);
    sha1_init(&ctx);
    sha1_update(&ctx, digest, sha1_digest_length);
    sha1_final(digest, &ctx);
    mem_zero(&ctx, sizeof ctx);
  } else {
    md4_ctx ctx;
    md4_init(&ctx);
    if (samba) {
      hashed = nt_utf16(password, len, &ctx);
    } else {
      nt_widened(password, len, &ctx);
    }
    md4_final(digest, &ctx);
    mem_zero(&ctx, sizeof ctx);
  }
  return hashed;
}

// The digest in hex of the layout's case at `out`.
void put_digest_hex(const std::uint8_t* digest, std::uint32_t n, bool upper, char* out) {
  hex_encode(out, digest, static_cast<std::int32_t>(n));
  if (upper) {
    for (std::uint32_t i = 0; i < 2U * n; ++i) {
      if (out[i] >= 'a' && out[i] <= 'f') {
        out[i] = static_cast<char>(out[i] - 'a' + 'A');
      }
    }
  }
}

bool db_make(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
             std::uint32_t* length, scheme_error* error) {
  const scheme_row& row = *r.row;
  const bool samba = samba_form(r.form);
  std::uint8_t digest[db_max_digest];
  if (!db_digest(row, samba, r.password, r.len, r.params.user, digest)) {
    mem_zero(digest, sizeof digest);
    return refuse(error, scheme_status::password_not_utf8, scheme_param::password);
  }
  text_out t{work->value, sizeof work->value, 0, true};
  if (!samba) {
    put_string(&t, row.prefix);
  }
  if (t.ok && 2U * row.digest_length <= t.cap - 1U - t.at) {
    put_digest_hex(digest, row.digest_length, upper_hex(row, samba), t.out + t.at);
    t.at += 2U * row.digest_length;
  } else {
    t.ok = false;
  }
  mem_zero(digest, sizeof digest);
  return emit_text(t, out, outcap, length, error);
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Exactly `chars` characters of `accepts`, then the end of the text.
bool all_of(const char* text, std::uint32_t chars, bool (*accepts)(char)) {
  for (std::uint32_t i = 0; i < chars; ++i) {
    if (!accepts(text[i])) {
      return false;
    }
  }
  return text[chars] == '\0';
}

// A value without a tag: the prefix and hex of either case, which the row
// takes whatever the case, so that the case its store does not write is
// unreadable rather than another row's; or, for the NT row, Samba's bare
// uppercase hex (lowercase bare hex is left to no row: it is what other
// stores' bare MD5 values look like).
bool db_reads(const scheme_row& row, const char* tag, const char* body, scheme_form* form,
              std::uint32_t* layout) {
  if (tag != nullptr) {
    return false;
  }
  const std::uint32_t chars = 2U * row.digest_length;
  if (starts_with(body, row.prefix) && all_of(body + str_length(row.prefix), chars, is_hex)) {
    *form = scheme_form::plain;
    *layout = db_prefixed;
    return true;
  }
  if (row.form_tags[1] != nullptr && all_of(body, chars, is_upper_hex)) {
    *form = scheme_form::ldap;
    *layout = db_samba;
    return true;
  }
  return false;
}

// The hex digits of a value that reads takes, when they are of the case
// its store writes: null otherwise.
const char* stored_hex(const reading& at) {
  const scheme_row& row = *at.row;
  const bool samba = at.layout == db_samba;
  const char* hex = samba ? at.body : at.body + str_length(row.prefix);
  const bool upper = upper_hex(row, samba);
  for (std::uint32_t i = 0; i < 2U * row.digest_length; ++i) {
    const char c = hex[i];
    if (upper ? (c >= 'a' && c <= 'f') : (c >= 'A' && c <= 'F')) {
      return nullptr;
    }
  }
  return hex;
}

bool db_identify(const reading& at, scheme_info* info) {
  if (stored_hex(at) == nullptr) {
    return false;
  }
  info->params = at.row->variant == db_pg_md5 ? scheme_takes_user : 0U;
  return true;
}

std::int32_t db_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  const scheme_row& row = *at.row;
  const bool samba = at.layout == db_samba;
  const char* hex = stored_hex(at);
  if (hex == nullptr || (row.variant == db_pg_md5 && at.user == nullptr)) {
    return -1;
  }
  // What the store can never be given never matches: an empty password
  // (PostgreSQL, MariaDB), a NUL byte or a password of more than 511 bytes
  // (PostgreSQL, crypt(3)); bytes that are no UTF-8 (Samba) below.
  const std::uint32_t takes = db_takes(row, at.form);
  if (((takes & scheme_takes_nonempty) != 0U && len == 0U) ||
      ((takes & scheme_takes_no_nul) != 0U && holds_nul(password, len)) ||
      ((takes & scheme_takes_crypt_length) != 0U && len > crypt_max_password_length)) {
    return 1;
  }
  struct {
    std::uint8_t digest[db_max_digest];
    char fresh[2U * db_max_digest];
  } w;
  std::int32_t result = 1;
  if (db_digest(row, samba, password, len, at.user, w.digest)) {
    put_digest_hex(w.digest, row.digest_length, upper_hex(row, samba), w.fresh);
    result = ct_compare(hex, w.fresh, 2U * row.digest_length);
  }
  mem_zero(&w, sizeof w);
  return result;
}

void db_planned(const make_request& r, scheme_info* info) {
  info->params = r.row->variant == db_pg_md5 ? scheme_takes_user : 0U;
}

}  // namespace

const scheme_family db_hex_family = {db_takes,    db_range,  db_check,   db_make, db_reads,
                                     db_identify, db_verify, db_planned, no_work};

}  // namespace schemehash::detail
