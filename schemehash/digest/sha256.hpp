#pragma once

// SHA-256 and SHA-224 message digests (FIPS 180-4).
//
// The digest-module operation set, twice: SHA-224 is SHA-256 with other
// initial values and a digest cut to seven words (FIPS 180-4, sections 5.3.2
// and 6.3), so both share the context record and sha256_transform; each has
// its own _init, _update (the same absorption), _final, _final_hex, _hex and
// _base64. All state lives in the caller's context: the functions are
// reentrant, and distinct contexts may be used from distinct threads.

#include <cstdint>

namespace schemehash {

inline constexpr std::uint32_t sha256_digest_length = 32;
inline constexpr std::uint32_t sha224_digest_length = 28;

struct sha256_ctx {
  std::uint32_t state[8];   // chaining values H0..H7
  std::uint32_t count[2];   // message bits absorbed, mod 2^64: low word, high word
  std::uint8_t buffer[64];  // the first (count[0] >> 3) & 63 bytes await a transform
};

// FIPS 180-4's initial values (section 5.3.3), a zero count. `buffer` is
// untouched.
void sha256_init(sha256_ctx* ctx);

// Absorbs `len` bytes, for SHA-256 and SHA-224 alike. Whole blocks are
// transformed straight from `data`; with `len` 0 nothing is read and the
// context is unchanged.
void sha256_update(sha256_ctx* ctx, const std::uint8_t* data, std::uint32_t len);

// Pads (leaving the context as one update per pad byte would), appends the
// big-endian bit length and writes the 32-byte digest, then wipes the whole
// context. With a null `digest` nothing is written or wiped, and the context
// stands for the padded message.
void sha256_final(std::uint8_t* digest, sha256_ctx* ctx);

// Runs the 64 steps of FIPS 180-4, section 6.2.2, over one 64-byte block at
// any alignment; reads and writes only `ctx->state`. The message schedule is
// wiped from the stack afterwards.
void sha256_transform(sha256_ctx* ctx, const std::uint8_t* block);

// Finishes into 64 lowercase hex digits and a NUL (65 bytes), returns `buf`.
// With a null `buf` it returns null and leaves the context as it was.
char* sha256_final_hex(sha256_ctx* ctx, char* buf);

// One-shot hex digest of `len` bytes; the result of sha256_final_hex.
char* sha256_hex(const std::uint8_t* data, std::uint32_t len, char* buf);

// One-shot digest as Base64 text (44 characters and a NUL, so `outcap` >= 45);
// returns `out`. When the capacity is too small, `out` holds the empty text
// (if `outcap` is at least 1).
char* sha256_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap);

// SHA-224's initial values (section 5.3.2), a zero count. `buffer` is
// untouched.
void sha224_init(sha256_ctx* ctx);

// Absorbs `len` bytes into a SHA-224 context, exactly as sha256_update.
void sha224_update(sha256_ctx* ctx, const std::uint8_t* data, std::uint32_t len);

// As sha256_final, writing the 28-byte digest: the first seven words.
void sha224_final(std::uint8_t* digest, sha256_ctx* ctx);

// Finishes into 56 lowercase hex digits and a NUL (57 bytes), returns `buf`.
// With a null `buf` it returns null and leaves the context as it was.
char* sha224_final_hex(sha256_ctx* ctx, char* buf);

// One-shot hex digest of `len` bytes; the result of sha224_final_hex.
char* sha224_hex(const std::uint8_t* data, std::uint32_t len, char* buf);

// One-shot digest as Base64 text (40 characters and a NUL, so `outcap` >= 41);
// returns `out`. When the capacity is too small, `out` holds the empty text
// (if `outcap` is at least 1).
char* sha224_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap);

}  // namespace schemehash
