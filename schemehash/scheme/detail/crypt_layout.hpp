#pragma once

// The crypt(3) strings and the PHC string under their tags: bare in the
// plain form, {CRYPT} (or {ARGON2}) for the directory servers, the mail
// server's own tags in its form. Each row's module (md5_crypt.hpp,
// sha_crypt.hpp, bcrypt.hpp, argon2.hpp) writes and reads the text itself.

#include <cstdint>

#include "schemehash/crypt/bcrypt.hpp"
#include "schemehash/crypt/md5_crypt.hpp"
#include "schemehash/crypt/sha_crypt.hpp"
#include "schemehash/kdf/argon2.hpp"
#include "schemehash/scheme/detail/row.hpp"

namespace schemehash::detail {

extern const scheme_family md5_crypt_family;
extern const scheme_family sha_crypt_family;
extern const scheme_family bcrypt_family;
extern const scheme_family argon2_family;

// Argon2's tag, and the salt it draws (RFC 9106, section 3.1, recommends
// 16 bytes) and the shortest it takes (argon2.hpp).
inline constexpr std::uint32_t argon2_tag_length = 32;
inline constexpr std::uint32_t argon2_salt_default = 16;
inline constexpr std::uint32_t argon2_salt_min = argon2_phc_min_salt_length;

// Whether a crypt or PHC row reads `body` under `tag` (null: bare): its
// prefix, and a tag of its forms or its more_tags. Shared by the families
// of this header.
bool crypt_reads(const scheme_row& row, const char* tag, const char* body, scheme_form* form,
                 std::uint32_t* layout);

// The rule of a salt text of the crypt alphabet: null (none given), or `low`
// to `high` characters of "./0-9A-Za-z"; false with `*error` set otherwise.
bool crypt_salt_text_fits(const char* text, std::uint32_t low, std::uint32_t high,
                          scheme_error* error);

// bcrypt's parameters, for every row whose values hold a bcrypt value: the
// range of `param` (the cost, the salt bytes and the salt text: true with
// `*range`), and the rule of a salt text, 22 characters of bcrypt's
// alphabet whose last has no unused bit set (false with `*error` set).
bool bcrypt_param_range(scheme_param param, scheme_range* range);
bool bcrypt_salt_text_fits(const char* text, scheme_error* error);

// Argon2's PHC string of `p` (its salt set) for the request's password,
// with a tag of `tag_length` bytes, after what `t` holds. Every parameter
// is checked before, so only Argon2's memory can fail: then false, with
// memory_failed and the errno in `*error`.
bool put_argon2_phc(text_out* t, const argon2_params& p, const make_request& r,
                    std::uint32_t tag_length, scheme_error* error);

// A crypt or PHC row: bare in the plain form, under `ldap` and `dovecot` (or
// in neither) in the others, written with `prefix` by its module; the
// longest value is `text` characters after the tag.
constexpr scheme_row crypt_row(scheme_id id, const char* name, const scheme_family* family,
                               std::uint32_t variant, const char* prefix, const char* ldap,
                               const char* dovecot, std::uint32_t text) {
  scheme_row r = empty_row(id, name, family);
  r.variant = variant;
  r.prefix = prefix;
  r.form_tags[0] = "";
  r.form_tags[1] = ldap;
  r.form_tags[2] = dovecot;
  r.longest = longest_tag(r) + text;
  return r;
}

// The longest PHC string the Argon2 rows write:
// "$argon2id$v=19$m=2097152,t=1000,p=255$" salt "$" tag.
constexpr std::uint32_t argon2_longest_text() {
  return 38U + (scheme_salt_max_length * 4U + 2U) / 3U + 1U + (argon2_tag_length * 4U + 2U) / 3U;
}

constexpr scheme_row with_other_name(scheme_row r, const char* other_name) {
  r.other_name = other_name;
  return r;
}

constexpr scheme_row with_more_tag(scheme_row r, read_tag more) {
  r.more_tags[0] = more;
  return r;
}

constexpr scheme_row with_rate(scheme_row r, std::uint64_t rate) {
  r.rate = rate;
  return r;
}

constexpr scheme_row with_read_prefix(scheme_row r, const char* read_prefix) {
  r.read_prefix = read_prefix;
  return r;
}

}  // namespace schemehash::detail
