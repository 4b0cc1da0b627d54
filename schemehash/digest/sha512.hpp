#pragma once

// SHA-512 and SHA-384 message digests (FIPS 180-4).
//
// The digest-module operation set, twice: SHA-384 is SHA-512 with other
// initial values and a digest cut to six words (FIPS 180-4, sections 5.3.4
// and 6.5), so both share the context record and sha512_transform; each has
// its own _init, _update (the same absorption), _final, _final_hex, _hex and
// _base64. All state lives in the caller's context: the functions are
// reentrant, and distinct contexts may be used from distinct threads.

#include <cstdint>

namespace schemehash {

inline constexpr std::uint32_t sha512_digest_length = 64;
inline constexpr std::uint32_t sha384_digest_length = 48;

struct sha512_ctx {
  std::uint64_t state[8];    // chaining values H0..H7
  std::uint64_t count[2];    // message bits absorbed, mod 2^128: low word, high word
  std::uint8_t buffer[128];  // the first (count[0] >> 3) & 127 bytes await a transform
};

// FIPS 180-4's initial values (section 5.3.5), a zero count. `buffer` is
// untouched.
void sha512_init(sha512_ctx* ctx);

// Absorbs `len` bytes, for SHA-512 and SHA-384 alike. Whole blocks are
// transformed straight from `data`; with `len` 0 nothing is read and the
// context is unchanged.
void sha512_update(sha512_ctx* ctx, const std::uint8_t* data, std::uint32_t len);

// Pads (leaving the context as one update per pad byte would), appends the
// big-endian 128-bit bit length and writes the 64-byte digest, then wipes the
// whole context. With a null `digest` nothing is written or wiped, and the
// context stands for the padded message.
void sha512_final(std::uint8_t* digest, sha512_ctx* ctx);

// Runs the 80 steps of FIPS 180-4, section 6.4.2, over one 128-byte block at
// any alignment; reads and writes only `ctx->state`. The message schedule is
// wiped from the stack afterwards.
void sha512_transform(sha512_ctx* ctx, const std::uint8_t* block);

// Finishes into 128 lowercase hex digits and a NUL (129 bytes), returns
// `buf`. With a null `buf` it returns null and leaves the context as it was.
char* sha512_final_hex(sha512_ctx* ctx, char* buf);

// One-shot hex digest of `len` bytes; the result of sha512_final_hex.
char* sha512_hex(const std::uint8_t* data, std::uint32_t len, char* buf);

// One-shot digest as Base64 text (88 characters and a NUL, so `outcap` >= 89);
// returns `out`. When the capacity is too small, `out` holds the empty text
// (if `outcap` is at least 1).
char* sha512_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap);

// SHA-384's initial values (section 5.3.4), a zero count. `buffer` is
// untouched.
void sha384_init(sha512_ctx* ctx);

// Absorbs `len` bytes into a SHA-384 context, exactly as sha512_update.
void sha384_update(sha512_ctx* ctx, const std::uint8_t* data, std::uint32_t len);

// As sha512_final, writing the 48-byte digest: the first six words.
void sha384_final(std::uint8_t* digest, sha512_ctx* ctx);

// Finishes into 96 lowercase hex digits and a NUL (97 bytes), returns `buf`.
// With a null `buf` it returns null and leaves the context as it was.
char* sha384_final_hex(sha512_ctx* ctx, char* buf);

// One-shot hex digest of `len` bytes; the result of sha384_final_hex.
char* sha384_hex(const std::uint8_t* data, std::uint32_t len, char* buf);

// One-shot digest as Base64 text (64 characters and a NUL, so `outcap` >= 65);
// returns `out`. When the capacity is too small, `out` holds the empty text
// (if `outcap` is at least 1).
char* sha384_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap);

}  // namespace schemehash
