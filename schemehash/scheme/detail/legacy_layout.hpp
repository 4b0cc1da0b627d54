#pragma once

// The old crypt(3) schemes that the system's crypt library still reads:
// traditional and BSDi DES, bigcrypt, SHA-1-crypt and SunMD5, read bare or
// under {CRYPT} and never made (their rows are read only).

#include "schemehash/crypt/des_crypt.hpp"
#include "schemehash/crypt/sha1_crypt.hpp"
#include "schemehash/crypt/sun_md5.hpp"
#include "schemehash/scheme/detail/row.hpp"

namespace schemehash::detail {

extern const scheme_family des_crypt_family;
extern const scheme_family sha1_crypt_family;
extern const scheme_family sun_md5_family;

// A DES row reads the values of its variant of des_crypt.hpp; the others
// their module's prefix. `text` is the longest value after {CRYPT}.
constexpr scheme_row legacy_row(scheme_id id, const char* name, const scheme_family* family,
                                std::uint32_t variant, const char* prefix, const char* read_prefix,
                                std::uint32_t text, const char* successor) {
  scheme_row r = empty_row(id, name, family);
  r.variant = variant;
  r.prefix = prefix;
  r.read_prefix = read_prefix;
  r.longest = 7U + text;
  return read_only_row(r, successor);
}

}  // namespace schemehash::detail
