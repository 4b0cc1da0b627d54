#pragma once

// The untagged 64-character value of the salted MD5 module (salted_md5.hpp),
// read only: 32 lowercase hex digits of the digest, then the 32-character
// salt.

#include "schemehash/scheme/detail/row.hpp"

namespace schemehash::detail {

extern const scheme_family salted_md5_family;

constexpr scheme_row salted_md5_row(scheme_id id, const char* name, const char* successor) {
  scheme_row r = empty_row(id, name, &salted_md5_family);
  r.longest = 64;
  r.read_only = true;
  r.successor = successor;
  return r;
}

}  // namespace schemehash::detail
