#pragma once

// The rows of the scheme table (schemehash/scheme/scheme.cpp), for the
// modules that make and read stored values. A row names its digest module
// once, through the module's traits (digest_traits.hpp): its digest function
// is the one template instantiated for that module.

#include <cstdint>

#include "schemehash/scheme/scheme.hpp"

namespace schemehash::detail {

// Bytes that a digest takes after the password, handed over piece by piece:
// `next` points `*bytes` at the next piece and sets `*n`, and returns false
// when there is none left.
struct byte_source {
  bool (*next)(void* state, const std::uint8_t** bytes, std::uint32_t* n);
  void* state;
};

struct scheme_row {
  scheme_id id;
  const char* name;  // the tag, upper case, without braces
  std::uint32_t digest_length;
  bool salted;  // the Base64 holds the digest of password || salt, then the salt
  // Writes the row's digest of the `len` bytes at `password` followed by
  // every piece of `more` (digest_length bytes at `digest`). The context lives
  // in the function's frame and is wiped there.
  void (*digest)(const std::uint8_t* password, std::uint32_t len, byte_source* more,
                 std::uint8_t* digest);
};

// The row of `id`: true with `*row` set, false when `id` is none of the table.
bool scheme_find(scheme_id id, const scheme_row** row);

// The row whose tag `text` begins with, "{" name "}" in any case: true with
// `*row` set and `*rest` just past the "}", false when `text` begins with no
// tag of the table. Nothing past the NUL of `text` is read.
bool scheme_find_tag(const char* text, const scheme_row** row, const char** rest);

}  // namespace schemehash::detail
