#pragma once

// Hex text of bytes: two digits per byte, high four bits first (RFC 4648,
// section 8), no terminator.

#include <cstdint>

namespace schemehash {

// Writes two lowercase hex digits per byte for the `n` bytes at `in` (2n
// characters at `out`, no terminator). An `n` of 0 or below writes nothing.
void hex_encode(char* out, const std::uint8_t* in, std::int32_t n);

// Reads the `chars` hex digits at `text` (either case) into `out`; returns
// the number of bytes (chars / 2), or -1 with `out` in an unknown state when
// `chars` is odd, a character is no hex digit, or the bytes do not fit
// `outcap`. Nothing past the `chars` characters is read.
std::int32_t hex_decode(const char* text, std::uint32_t chars, std::uint8_t* out,
                        std::uint32_t outcap);

}  // namespace schemehash
