#pragma once

// Internal to the yescrypt, scrypt and phpass crypt modules: the crypt alphabet
// (schemehash/detail/crypt_text.hpp) in the forms yescrypt's settings use
// it, and the crypt library's rule for the characters of any setting.
//
// - Bytes as text: groups of three bytes, the first the lowest, as four
//   characters of six bits, the lowest first; a last group of one or two
//   bytes takes two or three characters, whose unused high bits are zero.
// - A number as a fixed field: `bits` bits in ceil(bits / 6) characters, the
//   lowest six first (`$7$`'s r and p).
// - A number as a variable field (`$y$`'s flavor, N, r and optional fields):
//   its first character says how many follow. Values from `min` on are
//   counted off in ranges: the first 48 take one character (0..47), the next
//   8 * 64 two (a first character 48..55, then one of six bits), then
//   4 * 64^2 three (56..59), 2 * 64^3 four (60, 61), 64^4 five (62) and
//   64^5 six (63); the characters after the first carry the value's offset
//   in its range, highest six bits first.

#include <cstdint>

#include "schemehash/detail/crypt_text.hpp"

namespace schemehash::detail {

// The value of a character of the alphabet, or 64 for any other.
constexpr std::uint32_t crypt64_value(char c) {
  const int v = crypt_value(c);
  return v < 0 ? 64U : static_cast<std::uint32_t>(v);
}

// The crypt library's rule for a whole setting (crypt(5)): printable ASCII,
// no white space and none of ! * : ; and backslash.
constexpr bool crypt_setting_character(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7f && c != '!' && c != '*' && c != ':' && c != ';' && c != '\\';
}

// Characters that `count` bytes take as text.
constexpr std::uint32_t crypt64_text_length(std::uint32_t count) {
  return count / 3 * 4 + (count % 3 == 0 ? 0 : count % 3 + 1);
}

// `count` bytes as text at `out`; returns the end (no terminator).
inline char* crypt64_put_bytes(char* out, const std::uint8_t* in, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; i += 3) {
    const std::uint32_t left = count - i;
    std::uint32_t v = in[i];
    if (left > 1) {
      v |= std::uint32_t{in[i + 1]} << 8;
    }
    if (left > 2) {
      v |= std::uint32_t{in[i + 2]} << 16;
    }
    const std::uint32_t chars = left > 2 ? 4 : left + 1;
    for (std::uint32_t k = 0; k < chars; ++k) {
      *out++ = crypt_alphabet[(v >> (6 * k)) & 63U];
    }
  }
  return out;
}

// The `length` characters at `in` as bytes into `out` (room for `outcap`):
// the number of bytes, or -1 when a character is outside the alphabet, a
// last group has one character, its unused bits are not zero, or the bytes
// do not fit.
inline std::int32_t crypt64_get_bytes(const char* in, std::uint32_t length, std::uint8_t* out,
                                      std::uint32_t outcap) {
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < length; i += 4) {
    const std::uint32_t chars = length - i < 4 ? length - i : 4;
    if (chars == 1) {
      return -1;
    }
    std::uint32_t v = 0;
    for (std::uint32_t k = 0; k < chars; ++k) {
      const std::uint32_t c = crypt64_value(in[i + k]);
      if (c > 63) {
        return -1;
      }
      v |= c << (6 * k);
    }
    const std::uint32_t count = chars - 1;
    if ((v >> (8 * count)) != 0U || count > outcap - n) {
      return -1;
    }
    for (std::uint32_t k = 0; k < count; ++k) {
      out[n++] = static_cast<std::uint8_t>(v >> (8 * k));
    }
  }
  return static_cast<std::int32_t>(n);
}

// A variable field at `*p` (see above), at least `min`: the value, with
// `*p` moved past it; or false when a character is outside the alphabet.
inline bool crypt64_get_number(const char** p, std::uint32_t min, std::uint32_t* value) {
  const char* s = *p;
  std::uint32_t c = crypt64_value(*s++);
  if (c > 63) {
    return false;
  }
  std::uint32_t start = 0;
  std::uint32_t end = 47;
  std::uint32_t chars = 1;
  std::uint32_t bits = 0;
  std::uint32_t v = min;
  while (c > end) {
    v += (end + 1 - start) << bits;
    start = end + 1;
    end = start + (62 - end) / 2;
    ++chars;
    bits += 6;
  }
  v += (c - start) << bits;
  while (--chars != 0U) {
    c = crypt64_value(*s++);
    if (c > 63) {
      return false;
    }
    bits -= 6;
    v += c << bits;
  }
  *value = v;
  *p = s;
  return true;
}

// `value` (at least `min`) as a variable field at `out`; returns the end,
// or null when the value is beyond the six-character range.
inline char* crypt64_put_number(char* out, std::uint32_t value, std::uint32_t min) {
  if (value < min) {
    return nullptr;
  }
  std::uint32_t v = value - min;
  std::uint32_t start = 0;
  std::uint32_t end = 47;
  std::uint32_t chars = 1;
  std::uint32_t bits = 0;
  for (;;) {
    const std::uint64_t count = std::uint64_t{end + 1 - start} << bits;
    if (v < count) {
      break;
    }
    if (start >= 63) {
      return nullptr;
    }
    v -= static_cast<std::uint32_t>(count);
    start = end + 1;
    end = start + (62 - end) / 2;
    ++chars;
    bits += 6;
  }
  *out++ = crypt_alphabet[start + (v >> bits)];
  while (--chars != 0U) {
    bits -= 6;
    *out++ = crypt_alphabet[(v >> bits) & 63U];
  }
  return out;
}

}  // namespace schemehash::detail
