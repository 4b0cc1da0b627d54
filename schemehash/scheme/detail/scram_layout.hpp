#pragma once

// The SCRAM layouts: PostgreSQL's (and RFC 5803's)
// SCRAM-SHA-256$ROUNDS:SALT$STOREDKEY:SERVERKEY, bare, and the mail server's
// {SCRAM-SHA-256}ROUNDS,SALT,STOREDKEY,SERVERKEY, each with padded Base64
// (RFC 4648) of the salt and of the two keys of scram.hpp.

#include <cstdint>

#include "schemehash/kdf/scram.hpp"
#include "schemehash/scheme/detail/row.hpp"

namespace schemehash::detail {

extern const scheme_family scram_family;

// The layouts of a SCRAM row's values.
inline constexpr std::uint32_t scram_postgres = 0;
inline constexpr std::uint32_t scram_dovecot = 1;

// The salt a SCRAM value draws (PostgreSQL's and the mail server's length),
// and the most that one takes or is read with.
inline constexpr std::uint32_t scram_salt_default = 16;
inline constexpr std::uint32_t scram_max_salt_length = 64;

// Padded Base64 of `n` bytes.
constexpr std::uint32_t padded_base64_length(std::uint32_t n) { return 4U * ((n + 2U) / 3U); }

// A SCRAM scheme: bare in the plain form, `prefix` ("SCRAM-SHA-256$")
// beginning its body; {NAME} in the mail server's form; no name in the
// ldap form.
constexpr scheme_row scram_row(scheme_id id, const char* name, const char* prefix,
                               scram_digest digest, std::uint32_t key_length, std::uint64_t rate) {
  scheme_row r = empty_row(id, name, &scram_family);
  r.variant = static_cast<std::uint32_t>(digest);
  r.prefix = prefix;
  r.form_tags[0] = "";
  r.form_tags[2] = name;
  r.digest_length = key_length;
  r.rate = rate;
  const std::uint32_t fields = 8U + 1U + padded_base64_length(scram_max_salt_length) + 1U +
                               2U * padded_base64_length(key_length) + 1U;
  const std::uint32_t plain = name_length(prefix) + fields;
  const std::uint32_t mail = longest_tag(r) + fields;
  r.longest = plain > mail ? plain : mail;
  return r;
}

}  // namespace schemehash::detail
