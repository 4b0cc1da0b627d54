#include "schemehash/codec/hex.hpp"

namespace schemehash {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void hex_encode(char* out, const std::uint8_t* in, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) {
    out[2 * i] = hex_digits[in[i] >> 4];
    out[2 * i + 1] = hex_digits[in[i] & 0x0fU];
  }
}

std::int32_t hex_decode(const char* text, std::uint32_t chars, std::uint8_t* out,
                        std::uint32_t outcap) {
  if (chars % 2U != 0U || chars / 2U > outcap || chars / 2U > 0x7fffffffU) {
    return -1;
  }
  for (std::uint32_t i = 0; i < chars / 2U; ++i) {
    const int hi = hex_value(text[2U * i]);
    const int lo = hex_value(text[2U * i + 1U]);
    if (hi < 0 || lo < 0) {
      return -1;
    }
    out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return static_cast<std::int32_t>(chars / 2U);
}

}  // namespace schemehash
