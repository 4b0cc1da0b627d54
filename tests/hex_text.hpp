#pragma once

// Lowercase hex text of bytes, the form the digests' _hex operations write,
// for tests that compare against it or print digests in a failure.

#include <cstddef>
#include <cstdint>
#include <string>

namespace schemehash_test {

inline std::string to_hex(const std::uint8_t* p, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

}  // namespace schemehash_test
