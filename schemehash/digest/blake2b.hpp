#pragma once

// BLAKE2b message digest (RFC 7693), with the variable digest length (1 to 64
// bytes) and the optional key (0 to 64 bytes) that RFC 7693 section 2.5
// allows.
//
// The digest-module operation set; the context is a plain record owned by
// the caller, nothing allocates, and distinct contexts may be used from
// distinct threads.

#include <cstdint>

namespace schemehash {

inline constexpr std::uint32_t blake2b_digest_length = 64;
inline constexpr std::uint32_t blake2b_max_key_length = 64;
inline constexpr std::uint32_t blake2b_block_length = 128;

struct blake2b_ctx {
  std::uint64_t state[8];       // chaining values h[0..7]
  std::uint64_t count[2];       // t: bytes compressed, mod 2^128: low word, high word
  std::uint8_t buffer[128];     // the first `buffered` bytes await compression
  std::uint32_t buffered;       // 0 to 128; a full buffer waits for more input or the end
  std::uint32_t digest_length;  // nn, 1 to 64
};

// Unkeyed BLAKE2b-512: RFC 7693's IV with the parameter block of a 64-byte
// digest, a zero count, an empty buffer.
void blake2b_init(blake2b_ctx* ctx);

// BLAKE2b with a `digest_length`-byte digest (1 to 64) and the key of
// `key_length` bytes (0 to 64; `key` may be null when it is 0), absorbed as a
// first block padded with zeros (RFC 7693, section 3.3). Returns 0, or -1 with
// the context untouched when a length is out of range.
std::int32_t blake2b_init_keyed(blake2b_ctx* ctx, std::uint32_t digest_length,
                                const std::uint8_t* key, std::uint32_t key_length);

// Absorbs `len` bytes; with `len` 0 nothing is read and nothing changes. The
// last block is held back until more input arrives or the digest is taken,
// as the final-block flag requires.
void blake2b_update(blake2b_ctx* ctx, const std::uint8_t* data, std::uint32_t len);

// Compresses the buffered bytes, zero-padded, as the last block and writes
// `ctx->digest_length` bytes, then wipes the whole context. With a null
// `digest` nothing is written and the context is left as it was.
void blake2b_final(std::uint8_t* digest, blake2b_ctx* ctx);

// RFC 7693 section 3.2's compression F over one 128-byte block at any
// alignment, with t = `ctx->count` (which the caller has advanced past this
// block's bytes) and the final-block flag `last`; reads and writes only
// `ctx->state`.
void blake2b_compress(blake2b_ctx* ctx, const std::uint8_t* block, bool last);

// Finishes into 2 * digest_length lowercase hex digits and a NUL (129 bytes
// for the default length) and returns `buf`. With a null `buf` it returns null
// and leaves the context as it was.
char* blake2b_final_hex(blake2b_ctx* ctx, char* buf);

// One-shot 64-byte hex digest of `len` bytes; the result of blake2b_final_hex.
char* blake2b_hex(const std::uint8_t* data, std::uint32_t len, char* buf);

// One-shot 64-byte digest as Base64 text (88 characters and a NUL, so
// `outcap` >= 89); returns `out`, which holds an empty text when the
// capacity was too small (and nothing when it was 0).
char* blake2b_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap);

}  // namespace schemehash
