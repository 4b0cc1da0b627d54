#pragma once

// Decimal numbers in stored values: written without sign or leading zero,
// and read back only in that one spelling, so that a value has one text.

#include <cstdint>

namespace schemehash::detail {

// The most characters decimal_write writes.
inline constexpr std::uint32_t decimal_max_chars = 10;

// Writes `v` in decimal at `out` (no terminator); returns the number of
// characters, 1 to decimal_max_chars.
inline std::uint32_t decimal_write(std::uint32_t v, char* out) {
  char digits[decimal_max_chars];
  std::uint32_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10U);
    v /= 10U;
  } while (v != 0U);
  for (std::uint32_t i = 0; i < n; ++i) {
    out[i] = digits[n - 1U - i];
  }
  return n;
}

// Reads the decimal number at `*text`: one or more digits, no sign, no
// leading zero (but "0" itself), and no larger than `max`. True with
// `*value` set and `*text` moved past the digits; false, with neither
// changed, otherwise. Reading stops at the first character that is not a
// digit, so nothing past the text's NUL is read.
inline bool decimal_read(const char** text, std::uint32_t max, std::uint32_t* value) {
  const char* p = *text;
  if (*p < '0' || *p > '9' || (*p == '0' && p[1] >= '0' && p[1] <= '9')) {
    return false;
  }
  std::uint64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10U + static_cast<std::uint64_t>(*p - '0');
    if (v > max) {
      return false;
    }
  }
  *value = static_cast<std::uint32_t>(v);
  *text = p;
  return true;
}

}  // namespace schemehash::detail
