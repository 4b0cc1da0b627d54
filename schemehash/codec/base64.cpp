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

namespace {

// The only characters the decoder skips; vertical tab and form feed are not
// among them.
bool is_base64_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Largest count the signed result can carry.
constexpr std::uint32_t base64_max_count = 0x7fffffffU;

}  // namespace

std::int32_t base64_decode(const char* src, std::uint8_t* dst, std::uint32_t dstcap) {
  std::uint32_t pos = 0;    // data characters taken of the current group of four
  std::uint32_t count = 0;  // whole bytes so far; index of the byte being assembled
  const char* p = src;

  for (;;) {
    const char c = *p++;
    if (c == '\0') {
      // The text ended without pads: only a complete group may end it.
      return pos == 0U ? static_cast<std::int32_t>(count) : -1;
    }
    if (is_base64_space(c)) {
      continue;
    }
    if (c == base64_pad) {
      break;
    }
    const std::uint32_t v = str_index(base64_alphabet, c);
    if (v > 63U) {
      return -1;
    }

    // Each character adds six bits (RFC 4648, section 4): the first starts a
    // byte, the second and third finish one and start the next, the fourth
    // finishes the third byte of the group.
    const bool completes_byte = pos != 0U;
    switch (pos) {
      case 0:
        if (dst != nullptr) {
          if (count >= dstcap) {
            return -1;
          }
          dst[count] = static_cast<std::uint8_t>(v << 2);
        }
        pos = 1;
        break;
      case 1:
        if (dst != nullptr) {
          if (dstcap < 2U || count > dstcap - 2U) {
            return -1;
          }
          dst[count] = static_cast<std::uint8_t>(dst[count] | (v >> 4));
          dst[count + 1] = static_cast<std::uint8_t>((v & 0x0fU) << 4);
        }
        pos = 2;
        break;
      case 2:
        if (dst != nullptr) {
          if (dstcap < 2U || count > dstcap - 2U) {
            return -1;
          }
          dst[count] = static_cast<std::uint8_t>(dst[count] | (v >> 2));
          dst[count + 1] = static_cast<std::uint8_t>((v & 0x03U) << 6);
        }
        pos = 3;
        break;
      case 3:
        if (dst != nullptr) {
          if (count >= dstcap) {
            return -1;
          }
          dst[count] = static_cast<std::uint8_t>(dst[count] | v);
        }
        pos = 0;
        break;
      default:
        // The four cases above are the only positions a group has.
        std::abort();
    }
    if (completes_byte) {
      if (count == base64_max_count) {
        return -1;
      }
      ++count;
    }
  }

  // A pad: it may only stand third (then a second one must follow) or fourth.
  if (pos < 2U) {
    return -1;
  }
  if (pos == 2U) {
    char c = *p++;
    while (is_base64_space(c)) {
      c = *p++;
    }
    if (c != base64_pad) {
      return -1;
    }
  }
  for (char c = *p++; c != '\0'; c = *p++) {
    if (!is_base64_space(c)) {
      return -1;
    }
  }
  // The byte after the last whole one holds the low bits of the last data
  // character that made up no byte; a canonical text leaves them zero.
  if (dst != nullptr && dst[count] != 0U) {
    return -1;
  }
  return static_cast<std::int32_t>(count);
}

std::uint32_t str_index(const char* text, char c) {
  const auto want = static_cast<unsigned char>(c);
  std::uint32_t n = 0;
  for (;;) {
    const auto b = static_cast<unsigned char>(text[n]);
    if (b == 0U || b == want) {
      return n;
    }
    ++n;
  }
}

}  // namespace schemehash
