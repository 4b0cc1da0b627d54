#pragma once

// MD5 message digest (RFC 1321).
//
// Every digest module of the library offers the same operations under its own
// prefix: _init, _update, _final, a block function, _final_hex, _hex and
// _base64. Contexts are plain records owned by the caller; nothing allocates,
// and distinct contexts may be used from distinct threads.

#include <cstdint>

namespace schemehash {

inline constexpr std::uint32_t md5_digest_length = 16;

struct md5_ctx {
  std::uint32_t state[4];   // chaining words A, B, C, D
  std::uint32_t count[2];   // message bits absorbed, mod 2^64: low word, high word
  std::uint8_t buffer[64];  // the first (count[0] >> 3) & 63 bytes await a transform
};

// Start state: RFC 1321's initial words, a zero count. `buffer` is untouched.
void md5_init(md5_ctx* ctx);

// Absorbs `len` bytes. Whole blocks are transformed straight from `data`; with
// `len` 0 nothing is read and the context is unchanged.
void md5_update(md5_ctx* ctx, const std::uint8_t* data, std::uint32_t len);

// Pads, appends the bit length and writes the 16-byte digest, then wipes the
// whole context. With a null `digest` nothing is written or wiped, but the
// context has been padded: it now stands for the message, its padding and its
// length field.
void md5_final(std::uint8_t* digest, md5_ctx* ctx);

// Runs RFC 1321's 64 steps over one 64-byte block at any alignment. The
// block's words are wiped from the stack afterwards.
void md5_transform(md5_ctx* ctx, const std::uint8_t* block);

// Finishes into 32 lowercase hex digits and a NUL (33 bytes) and returns `buf`.
// With a null `buf` it returns null and leaves the context as it was.
char* md5_final_hex(md5_ctx* ctx, char* buf);

// One-shot hex digest of `len` bytes; the result of md5_final_hex.
char* md5_hex(const std::uint8_t* data, std::uint32_t len, char* buf);

// One-shot digest as Base64 text (24 characters and a NUL, so `outcap` >= 25)
// through base64_encode; returns `out`. When the capacity is too small, `out`
// holds the empty text (if `outcap` is at least 1).
char* md5_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap);

}  // namespace schemehash
