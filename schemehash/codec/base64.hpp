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

// Decodes NUL-terminated Base64 text into `dst` and returns the number of
// bytes, or -1. Space, tab, line feed and carriage return are skipped
// wherever they stand; every other character must be in the alphabet or be a
// pad. Pads must close a group ("xx==" or "xxx="), only white space may follow
// them, and with `dst` the bits of the last character that make up no whole
// byte must be zero. The text is read once and never past its NUL.
//
// With `dst` every byte is stored whole before it is completed, nothing is
// written at or beyond `dstcap`, and no terminator is written; a text that
// ends in pads needs one byte of capacity beyond its decoded bytes (that
// byte is left zero). With a null `dst` nothing is written, `dstcap` is
// ignored and only the count is computed (the leftover bits are then not
// checked). On failure what was written stays in `dst`. A count too large for
// the signed result also gives -1.
std::int32_t base64_decode(const char* src, std::uint8_t* dst, std::uint32_t dstcap);

// Unpadded Base64 (RFC 4648, section 3.2), as the PHC string form and
// OpenLDAP's PBKDF2 layout write it: the standard alphabet with `plus` in
// place of "+" ("+" itself, or "." for OpenLDAP), no pads, no white space.

// The number of characters of `n` bytes.
std::uint32_t base64_unpadded_length(std::uint32_t n);

// Writes the `n` bytes at `src` and a NUL into `out`; returns the number of
// characters, or -1 with nothing written when they and the NUL do not fit
// `outcap`.
std::int32_t base64_unpadded_encode(const std::uint8_t* src, std::uint32_t n, char plus, char* out,
                                    std::uint32_t outcap);

// Decodes the `chars` characters at `src` into `out`; returns the number of
// bytes, or -1 when a character is outside the alphabet, `chars` leaves a
// lone character (chars mod 4 == 1), the bits past the last byte are not
// zero (so that no second text gives the same bytes), or the bytes do not
// fit `outcap`.
std::int32_t base64_unpadded_decode(const char* src, std::uint32_t chars, char plus,
                                    std::uint8_t* out, std::uint32_t outcap);

// Number of bytes of `text` before the first one that equals `c` or is its
// NUL, comparing 8-bit values: the index of the first `c`, or the length of
// the text when `c` does not occur or is NUL.
std::uint32_t str_index(const char* text, char c);

}  // namespace schemehash
