#pragma once

// UTF-8 as RFC 3629 defines it (section 4): no overlong forms, no
// surrogates (U+D800 to U+DFFF), nothing above U+10FFFF. The schemes that
// hash a password's Unicode (SASLprep, the NT hash of the ldap form) read
// it through this one decoder, so that they agree on which bytes are UTF-8.

#include <cstdint>

namespace schemehash::detail {

// The code point of the UTF-8 sequence at `text[*at]` of the `len` bytes at
// `text`: true with `*code` set and `*at` moved past the sequence; false,
// with neither changed, when the bytes there are no UTF-8 (a sequence cut
// short by `len` included). Nothing at or past `len` is read.
inline bool utf8_next(const std::uint8_t* text, std::uint32_t len, std::uint32_t* at,
                      std::uint32_t* code) {
  const std::uint32_t i = *at;
  const std::uint32_t lead = text[i];
  if (lead < 0x80U) {
    *code = lead;
    *at = i + 1U;
    return true;
  }
  // The length of the sequence and the range of its second byte, which
  // RFC 3629 narrows for E0, ED, F0 and F4; every later byte is 80 to BF.
  std::uint32_t n = 0;
  std::uint32_t low = 0x80U;
  std::uint32_t high = 0xbfU;
  std::uint32_t value = 0;
  if (lead >= 0xc2U && lead <= 0xdfU) {
    n = 2;
    value = lead & 0x1fU;
  } else if (lead >= 0xe0U && lead <= 0xefU) {
    n = 3;
    value = lead & 0x0fU;
    low = lead == 0xe0U ? 0xa0U : low;
    high = lead == 0xedU ? 0x9fU : high;
  } else if (lead >= 0xf0U && lead <= 0xf4U) {
    n = 4;
    value = lead & 0x07U;
    low = lead == 0xf0U ? 0x90U : low;
    high = lead == 0xf4U ? 0x8fU : high;
  } else {
    return false;
  }
  if (n > len - i) {
    return false;
  }
  for (std::uint32_t k = 1; k < n; ++k) {
    const std::uint32_t b = text[i + k];
    if (b < (k == 1U ? low : 0x80U) || b > (k == 1U ? high : 0xbfU)) {
      return false;
    }
    value = value << 6 | (b & 0x3fU);
  }
  *code = value;
  *at = i + n;
  return true;
}

// Whether the `len` bytes at `text` are UTF-8 throughout.
inline bool utf8_valid(const std::uint8_t* text, std::uint32_t len) {
  std::uint32_t at = 0;
  std::uint32_t code = 0;
  while (at < len) {
    if (!utf8_next(text, len, &at, &code)) {
      return false;
    }
  }
  return true;
}

}  // namespace schemehash::detail
