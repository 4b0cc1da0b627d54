#pragma once

// The layouts that Python's passlib writes of its own, bare:
//
//   $pbkdf2$ROUNDS$SALT$KEY, $pbkdf2-sha256$..., $pbkdf2-sha512$...
//       PBKDF2-HMAC-SHA-1, -256 and -512 with ROUNDS in decimal without a
//       leading zero, SALT and KEY (the digest's length) in passlib's
//       adapted Base64: RFC 4648's alphabet with "." for "+", no pads;
//   $scrypt$ln=L,r=R,p=P$SALT$KEY
//       scrypt (RFC 7914) as crypt/scrypt_crypt.hpp reads and writes it.
//
// Both are made and read in the plain form alone: passlib's tagged PBKDF2
// values ({PBKDF2-SHA256}...) are OpenLDAP's layout, pbkdf2_layout.hpp's.

#include <cstdint>

#include "schemehash/crypt/scrypt_crypt.hpp"
#include "schemehash/digest/detail/digest_traits.hpp"
#include "schemehash/scheme/detail/row.hpp"

namespace schemehash::detail {

extern const scheme_family passlib_pbkdf2_family;
extern const scheme_family passlib_scrypt_family;

// A fresh salt is 16 bytes, as passlib draws it; a given one 1 to 64 bytes;
// a value's 0 to 1024, as passlib reads them.
inline constexpr std::uint32_t passlib_salt_default = 16;
inline constexpr std::uint32_t passlib_max_salt_length = 1024;
// Decimal digits of the most PBKDF2 rounds (scheme_pbkdf2_max_rounds).
inline constexpr std::uint32_t passlib_rounds_digits = 8;

// passlib's PBKDF2 layout for the digest D, under `prefix` ("$pbkdf2-sha256$"),
// `default_rounds` for a value made without a count.
template <class D>
constexpr scheme_row passlib_pbkdf2_row(scheme_id id, const char* name, const char* prefix,
                                        pbkdf2_fn derive, std::uint64_t rate,
                                        std::uint32_t default_rounds) {
  scheme_row r = empty_row(id, name, &passlib_pbkdf2_family);
  r.default_rounds = default_rounds;
  r.prefix = prefix;
  r.form_tags[0] = "";
  r.digest_length = D::digest_length;
  r.pbkdf2 = derive;
  r.rate = rate;
  r.longest = name_length(prefix) + passlib_rounds_digits + 1U +
              (scheme_salt_max_length * 4U + 2U) / 3U + 1U + (D::digest_length * 4U + 2U) / 3U;
  return r;
}

// passlib's $scrypt$: "$scrypt$ln=31,r=1073741823,p=1073741823$" SALT "$" KEY.
constexpr scheme_row passlib_scrypt_row(scheme_id id, const char* name) {
  scheme_row r = empty_row(id, name, &passlib_scrypt_family);
  r.prefix = "$scrypt$";
  r.form_tags[0] = "";
  r.longest = 40U + (scheme_salt_max_length * 4U + 2U) / 3U + 1U +
              (scrypt_crypt_hash_length * 4U + 2U) / 3U;
  return r;
}

}  // namespace schemehash::detail
