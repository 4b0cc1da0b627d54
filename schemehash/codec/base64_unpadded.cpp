#include "schemehash/codec/base64.hpp"

namespace schemehash {

namespace {

// The 6-bit value of `c` in the standard alphabet with `plus` in place of
// "+", or -1.
int unpadded_value(char c, char plus) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == plus) return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::uint32_t base64_unpadded_length(std::uint32_t n) {
  return n / 3U * 4U + (n % 3U == 0U ? 0U : n % 3U + 1U);
}

std::int32_t base64_unpadded_encode(const std::uint8_t* src, std::uint32_t n, char plus, char* out,
                                    std::uint32_t outcap) {
  if (n > 0x5fffffffU || base64_unpadded_length(n) >= outcap) {
    return -1;
  }
  std::uint32_t at = 0;
  for (std::uint32_t i = 0; i < n; i += 3U) {
    const std::uint32_t left = n - i;
    const std::uint32_t group = (std::uint32_t{src[i]} << 16) |
                                (left > 1U ? std::uint32_t{src[i + 1U]} << 8 : 0U) |
                                (left > 2U ? std::uint32_t{src[i + 2U]} : 0U);
    const std::uint32_t chars = left >= 3U ? 4U : left + 1U;
    for (std::uint32_t k = 0; k < chars; ++k) {
      const char c = base64_alphabet[(group >> (18U - 6U * k)) & 63U];
      out[at++] = c == '+' ? plus : c;
    }
  }
  out[at] = '\0';
  return static_cast<std::int32_t>(at);
}

std::int32_t base64_unpadded_decode(const char* src, std::uint32_t chars, char plus,
                                    std::uint8_t* out, std::uint32_t outcap) {
  if (chars % 4U == 1U || chars / 4U * 3U + (chars % 4U == 0U ? 0U : chars % 4U - 1U) > outcap) {
    return -1;
  }
  std::uint32_t at = 0;
  std::uint32_t bits = 0;
  std::uint32_t pending = 0;
  for (std::uint32_t i = 0; i < chars; ++i) {
    const int v = unpadded_value(src[i], plus);
    if (v < 0) {
      return -1;
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    pending += 6U;
    if (pending >= 8U) {
      pending -= 8U;
      out[at++] = static_cast<std::uint8_t>(bits >> pending);
      bits &= (1U << pending) - 1U;
    }
  }
  return bits == 0U ? static_cast<std::int32_t>(at) : -1;
}

}  // namespace schemehash
