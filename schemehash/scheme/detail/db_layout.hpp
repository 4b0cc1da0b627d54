#pragma once

// The unsalted hex values of the database and protocol stores: PostgreSQL's
// md5 (md5 and 32 lowercase hex digits of MD5(password || role name)),
// MariaDB's and MySQL's native hash ("*" and 40 uppercase hex digits of
// SHA-1(SHA-1(password))) and the NT hash (MD4 of the password as
// UTF-16LE: the crypt library's $3$$ and lowercase hex, or Samba's
// sambaNTPassword, 32 uppercase hex digits).

#include <cstdint>

#include "schemehash/scheme/detail/row.hpp"

namespace schemehash::detail {

extern const scheme_family db_hex_family;

// The row's hash, its variant.
inline constexpr std::uint32_t db_pg_md5 = 0;
inline constexpr std::uint32_t db_mysql_native = 1;
inline constexpr std::uint32_t db_nt = 2;

// The layouts of the NT row: crypt(3)'s, and Samba's without a prefix.
inline constexpr std::uint32_t db_prefixed = 0;
inline constexpr std::uint32_t db_samba = 1;

// A row bare in the plain form, `prefix` and `digest_length` bytes in hex;
// `samba` makes the ldap form Samba's bare uppercase hex (the NT row).
constexpr scheme_row db_row(scheme_id id, const char* name, std::uint32_t variant,
                            const char* prefix, std::uint32_t digest_length, bool samba) {
  scheme_row r = empty_row(id, name, &db_hex_family);
  r.variant = variant;
  r.prefix = prefix;
  r.digest_length = digest_length;
  r.form_tags[0] = "";
  r.form_tags[1] = samba ? "" : nullptr;
  r.longest = name_length(prefix) + 2U * digest_length;
  return r;
}

}  // namespace schemehash::detail
