#pragma once

// The hex text form of the digest modules: lowercase, two digits per byte,
// high four bits first.

#include <cstdint>

namespace schemehash::detail {

inline constexpr char hex_digits[] = "0123456789abcdef";

// Writes 2 * n digits at `out`, no terminator.
inline void hex_lower(char* out, const std::uint8_t* bytes, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    out[2 * i] = hex_digits[bytes[i] >> 4];
    out[2 * i + 1] = hex_digits[bytes[i] & 0x0fU];
  }
}

}  // namespace schemehash::detail
