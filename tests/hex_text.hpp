#pragma once

// Lowercase hex text of bytes, the form the digests' _hex operations write,
// for tests that compare against it or print digests in a failure; and the
// bytes of hex text, for vectors written in hex.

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

// The bytes of pairs of hex digits (a last odd digit is ignored).
inline std::string text_of_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

}  // namespace schemehash_test
