#pragma once

// MD4 message digest (RFC 1320).
//
// The same operation set, context layout, buffering and wiping as the MD5
// module; only the block function differs. A module of its own all the same:
// it shares no code or constants with MD5.

#include <cstdint>

namespace schemehash {

inline constexpr std::uint32_t md4_digest_length = 16;

struct md4_ctx {
  std::uint32_t state[4];   // chaining words A, B, C, D
  std::uint32_t count[2];   // message bits absorbed, mod 2^64: low word, high word
  std::uint8_t buffer[64];  // the first (count[0] >> 3) & 63 bytes await a transform
};

// Start state: RFC 1320's initial words, a zero count. `buffer` is untouched.
void md4_init(md4_ctx* ctx);

// Absorbs `len` bytes. Whole blocks are transformed straight from `data`; with
// `len` 0 nothing is read and the context is unchanged.
void md4_update(md4_ctx* ctx, const std::uint8_t* data, std::uint32_t len);

// Pads, appends the bit length and writes the 16-byte digest, then wipes the
// whole context. With a null `digest` nothing is written or wiped, but the
// context has been padded: it now stands for the message, its padding and its
// length field.
void md4_final(std::uint8_t* digest, md4_ctx* ctx);

// Runs RFC 1320's 48 steps over one 64-byte block at any alignment. The
// block's words are wiped from the stack afterwards.
void md4_transform(md4_ctx* ctx, const std::uint8_t* block);

// Finishes into 32 lowercase hex digits and a NUL (33 bytes) and returns `buf`.
// With a null `buf` it returns null and leaves the context as it was.
char* md4_final_hex(md4_ctx* ctx, char* buf);

// One-shot hex digest of `len` bytes; the result of md4_final_hex.
char* md4_hex(const std::uint8_t* data, std::uint32_t len, char* buf);

// One-shot digest as Base64 text (24 characters and a NUL, so `outcap` >= 25)
// through base64_encode; returns `out`. When the capacity is too small, `out`
// holds the empty text (if `outcap` is at least 1).
char* md4_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap);

}  // namespace schemehash
