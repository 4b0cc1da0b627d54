#pragma once

// GOST R 34.11-2012, "Streebog" (RFC 6986): the 512-bit hash and the
// 256-bit one, which differs only in its initial state and keeps the high
// half of the final state. Messages are bytes; a 512-bit vector is 64 bytes,
// the first the least significant (as RFC 6986's examples read once their
// digits are taken right to left). HMAC-Streebog-256 (RFC 7836, section
// 4.1.1: RFC 2104 over the 64-byte block) is here for gost-yescrypt.

#include <cstdint>

namespace schemehash {

inline constexpr std::uint32_t streebog512_digest_length = 64;
inline constexpr std::uint32_t streebog256_digest_length = 32;
inline constexpr std::uint32_t hmac_streebog256_length = 32;

// The state h, the count of message bits so far (RFC 6986's N, below 2^64
// bits here) and the sum Sigma of the blocks, as 64-bit words, the least
// significant first; the bytes waiting in `buffer`; and the digest's length.
struct streebog_ctx {
  std::uint64_t state[8];
  std::uint64_t count;
  std::uint64_t sigma[8];
  std::uint8_t buffer[64];
  std::uint32_t digest_length;
};

// Starts a 512-bit (IV of zero bytes) or a 256-bit (IV of 0x01 bytes) hash.
void streebog512_init(streebog_ctx* ctx);
void streebog256_init(streebog_ctx* ctx);

// Absorbs `len` bytes; `data` may be null when `len` is 0.
void streebog_update(streebog_ctx* ctx, const std::uint8_t* data, std::uint32_t len);

// Pads the last block (its bytes, 0x01, zeros), runs it, adds N and Sigma,
// writes the digest (64 or 32 bytes, by the init) into `digest` and wipes
// the context.
void streebog_final(std::uint8_t* digest, streebog_ctx* ctx);

// The compression g_N(h, m) = E(LPS(h ^ N), m) ^ h ^ m of RFC 6986, section
// 8, on the 64 bytes at `block` with N the context's count, which is left
// as it is.
void streebog_transform(streebog_ctx* ctx, const std::uint8_t* block);

// One-shot digests of `len` bytes into `digest`.
void streebog512(const std::uint8_t* data, std::uint32_t len, std::uint8_t* digest);
void streebog256(const std::uint8_t* data, std::uint32_t len, std::uint8_t* digest);

// HMAC-Streebog-256 of `len` bytes under the `key_length`-byte key into
// `mac` (32 bytes). Either pointer may be null when its length is 0.
void hmac_streebog256(const std::uint8_t* key, std::uint32_t key_length, const std::uint8_t* data,
                      std::uint32_t len, std::uint8_t* mac);

}  // namespace schemehash
