#include "schemehash/codec/base64.hpp"

#include <cstdlib>

#include "schemehash/support/bytes.hpp"

namespace schemehash {

// RFC 4648, table 1: the standard alphabet.
const char base64_alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

constexpr char base64_pad = '=';

// Longest text whose length still fits the signed 32-bit result.
constexpr std::uint32_t base64_max_groups = 0x7fffffffU / 4U;

struct sextets {
  std::uint8_t s[4];
};

// Splits three bytes into four 6-bit values (RFC 4648, section 4).
sextets split_group(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  sextets g{};
  g.s[0] = static_cast<std::uint8_t>(b0 >> 2);
  g.s[1] = static_cast<std::uint8_t>(((b0 & 0x03U) << 4) | (b1 >> 4));
  g.s[2] = static_cast<std::uint8_t>(((b1 & 0x0fU) << 2) | (b2 >> 6));
  g.s[3] = static_cast<std::uint8_t>(b2 & 0x3fU);
  // Shifts and masks keep every value below 64; anything else means the
  // arithmetic above is broken, and no text is better than a wrong one.
  if ((g.s[0] | g.s[1] | g.s[2] | g.s[3]) > 63U) {
    std::abort();
  }
  return g;
}

}  // namespace

std::int32_t base64_encode(const std::uint8_t* src, std::uint32_t srclen, char* dst,
                           std::uint32_t dstcap) {
  const std::uint32_t groups = srclen / 3U + (srclen % 3U != 0U ? 1U : 0U);
  if (groups > base64_max_groups) {
    return -1;
  }

  std::uint32_t w = 0;
  std::uint32_t i = 0;
  for (; srclen - i > 2U; i += 3U) {
    const sextets g = split_group(src[i], src[i + 1], src[i + 2]);
    if (dstcap < 4U || w > dstcap - 4U) {
      return -1;
    }
    dst[w] = base64_alphabet[g.s[0]];
    dst[w + 1] = base64_alphabet[g.s[1]];
    dst[w + 2] = base64_alphabet[g.s[2]];
    dst[w + 3] = base64_alphabet[g.s[3]];
    w += 4U;
  }

  const std::uint32_t left = srclen - i;
  if (left != 0U) {
    std::uint8_t scratch[3];
    mem_zero(scratch, sizeof scratch);
    mem_copy(scratch, left, src + i);
    const sextets g = split_group(scratch[0], scratch[1], scratch[2]);
    if (dstcap < 4U || w > dstcap - 4U) {
      return -1;
    }
    dst[w] = base64_alphabet[g.s[0]];
    dst[w + 1] = base64_alphabet[g.s[1]];
    dst[w + 2] = left == 1U ? base64_pad : base64_alphabet[g.s[2]];
    dst[w + 3] = base64_pad;
    w += 4U;
  }

  if (w >= dstcap) {
    return -1;
  }
  dst[w] = '\0';
  return static_cast<std::int32_t>(w);
}

}  // namespace schemehash
