#pragma once

// The PBKDF2 layouts: OpenLDAP's pw-pbkdf2 {PBKDF2-SHA256}ROUNDS$SALT$KEY,
// the mail server's {PBKDF2}$1$SALT$ROUNDS$KEY and 389 Directory Server's
// {PBKDF2_SHA256} and Base64 of count, salt and key.

#include <cstdint>

#include "schemehash/digest/detail/digest_traits.hpp"
#include "schemehash/scheme/detail/row.hpp"

namespace schemehash::detail {

extern const scheme_family pbkdf2_family;
extern const scheme_family pbkdf2_389_family;

// The layouts of a PBKDF2 row's values.
inline constexpr std::uint32_t pbkdf2_openldap = 0;
inline constexpr std::uint32_t pbkdf2_dovecot = 1;

// OpenLDAP's layout: a 16-byte salt written, 1 to 64 bytes read; the mail
// server's: 16 salt characters drawn, 1 to 64 taken and read.
inline constexpr std::uint32_t pbkdf2_salt_length = 16;
inline constexpr std::uint32_t pbkdf2_max_salt_length = 64;
inline constexpr std::uint32_t pbkdf2_dovecot_salt_default = 16;
// 389 Directory Server's layout: a 4-byte count, a 64-byte salt and a
// 256-byte key.
inline constexpr std::uint32_t pbkdf2_389_salt_length = 64;
inline constexpr std::uint32_t pbkdf2_389_key_length = 256;
inline constexpr std::uint32_t pbkdf2_389_length =
    4U + pbkdf2_389_salt_length + pbkdf2_389_key_length;

// A PBKDF2 scheme in OpenLDAP's layout under `tag` (its name when null) in
// the plain and ldap forms; `dovecot` names its mail-server layout, or
// none. `default_rounds` is the count of a value made without one.
template <class D>
constexpr scheme_row pbkdf2_row(scheme_id id, const char* name, const char* dovecot,
                                pbkdf2_fn derive, std::uint64_t rate, std::uint32_t default_rounds,
                                const char* tag = nullptr,
                                read_tag more = {nullptr, scheme_form::plain, 0}) {
  scheme_row r = empty_row(id, name, &pbkdf2_family);
  r.rate = rate;
  r.default_rounds = default_rounds;
  r.form_tags[0] = tag != nullptr ? tag : name;
  r.form_tags[1] = tag != nullptr ? tag : name;
  r.form_tags[2] = dovecot;
  r.more_tags[0] = more;
  r.digest_length = D::digest_length;
  r.pbkdf2 = derive;
  // "{TAG}" ROUNDS "$" SALT "$" KEY, or "{TAG}$1$" SALT "$" ROUNDS "$" HEX.
  const std::uint32_t openldap = longest_tag(r) + 8U + 1U + (pbkdf2_salt_length * 4U + 2U) / 3U +
                                 1U + (D::digest_length * 4U + 2U) / 3U;
  const std::uint32_t mail =
      longest_tag(r) + 3U + pbkdf2_max_salt_length + 1U + 8U + 1U + 2U * D::digest_length;
  r.longest = openldap > mail ? openldap : mail;
  return r;
}

// 389 Directory Server's PBKDF2_SHA256: {NAME} in the plain and ldap forms,
// no name in the mail server's.
constexpr scheme_row pbkdf2_389_row(scheme_id id, const char* name, pbkdf2_fn derive) {
  scheme_row r = empty_row(id, name, &pbkdf2_389_family);
  r.form_tags[0] = name;
  r.form_tags[1] = name;
  r.digest_length = sha256_traits::digest_length;
  r.pbkdf2 = derive;
  r.rate = scheme_rate_pbkdf2_sha256;
  r.default_rounds = scheme_pbkdf2_sha256_default_rounds;
  r.longest = longest_tag(r) + 4U * ((pbkdf2_389_length + 2U) / 3U);
  return r;
}

}  // namespace schemehash::detail
