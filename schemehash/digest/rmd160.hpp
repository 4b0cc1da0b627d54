#pragma once

// RIPEMD-160 message digest (Dobbertin, Bosselaers, Preneel).
//
// The digest-module operation set, with two differences from MD4 and MD5: the
// length is counted in bytes with the number of buffered bytes in a field of
// its own, and rmd160_final never clears the caller's context (its state then
// holds the final chaining values). The one-shot operations wipe the context
// they keep on the stack.

#include <cstdint>

namespace schemehash {

inline constexpr std::uint32_t rmd160_digest_length = 20;

struct rmd160_ctx {
  std::uint32_t state[5];   // chaining values h0..h4
  std::uint32_t bytes_lo;   // message bytes absorbed, low 32 bits
  std::uint32_t bytes_hi;   // and high 32 bits (the count wraps mod 2^64)
  std::uint8_t buffer[64];  // the first `fill` bytes await compression
  std::uint32_t fill;       // 0..63, the byte count mod 64
};

// Initial chaining values, zero counts and fill. `buffer` is untouched.
void rmd160_init(rmd160_ctx* ctx);

// The compression function: folds 16 little-endian message words into the
// five chaining values. Writes nothing else.
void rmd160_compress(std::uint32_t* state, const std::uint32_t* words);

// Absorbs `len` bytes; with `len` 0 nothing is read and nothing changes.
void rmd160_update(rmd160_ctx* ctx, const std::uint8_t* data, std::uint32_t len);

// Pads and compresses the last block or two and writes the 20-byte digest
// (state words little-endian) unless `digest` is null. The context is
// finished either way and never cleared.
void rmd160_final(std::uint8_t* digest, rmd160_ctx* ctx);

// Finishes into 40 lowercase hex digits and a NUL (41 bytes), returns `buf`.
// With a null `buf` it returns null and leaves the context as it was.
char* rmd160_final_hex(rmd160_ctx* ctx, char* buf);

// One-shot hex digest of `len` bytes; the result of rmd160_final_hex.
char* rmd160_hex(const std::uint8_t* data, std::uint32_t len, char* buf);

// One-shot digest as Base64 text (28 characters and a NUL, so `outcap` >= 29);
// returns `out`. When the capacity is too small, `out` holds the empty text
// (if `outcap` is at least 1).
char* rmd160_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap);

}  // namespace schemehash
