#pragma once

// Base64 text of RFC 4648's standard alphabet, with "=" pads and no line
// breaks, written into and read from caller buffers of given capacity.

#include <cstdint>

namespace schemehash {

// The 64 characters of the standard alphabet and a NUL; the character at
// index v stands for the 6-bit value v.
extern const char base64_alphabet[65];

// Encodes `srclen` bytes as padded Base64 and a NUL into `dst`, never writing
// at or beyond `dstcap`. Returns the number of characters before the NUL, or
// -1 when the text and its NUL do not fit (or the text would be longer than a
// signed 32-bit count). On failure every whole group of four characters that
// fit stays written, and no terminator is written.
std::int32_t base64_encode(const std::uint8_t* src, std::uint32_t srclen, char* dst,
                           std::uint32_t dstcap);

}  // namespace schemehash
