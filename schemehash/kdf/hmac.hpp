#pragma once

// HMAC (RFC 2104): a keyed message authentication code over the library's
// digests. Keys of any length (a key longer than the digest's block is
// hashed first); the output is the digest's full length. Nothing allocates;
// every pad and context is wiped before return, and so is the calling
// thread's SHA-1 workspace (see sha1.hpp) after HMAC-SHA-1.

#include <cstdint>

namespace schemehash {

inline constexpr std::uint32_t hmac_md5_length = 16;
inline constexpr std::uint32_t hmac_sha1_length = 20;
inline constexpr std::uint32_t hmac_sha256_length = 32;
inline constexpr std::uint32_t hmac_sha384_length = 48;
inline constexpr std::uint32_t hmac_sha512_length = 64;

// HMAC-MD5 of `len` bytes under the `key_length`-byte key into `mac`
// (16 bytes). Either pointer may be null when its length is 0.
void hmac_md5(const std::uint8_t* key, std::uint32_t key_length, const std::uint8_t* data,
              std::uint32_t len, std::uint8_t* mac);

// HMAC-SHA-1 of `len` bytes under the `key_length`-byte key into `mac`
// (20 bytes). Either pointer may be null when its length is 0.
void hmac_sha1(const std::uint8_t* key, std::uint32_t key_length, const std::uint8_t* data,
               std::uint32_t len, std::uint8_t* mac);

// HMAC-SHA-256 (RFC 4231) into `mac` (32 bytes), HMAC-SHA-384 into `mac`
// (48 bytes) and HMAC-SHA-512 into `mac` (64 bytes).
void hmac_sha256(const std::uint8_t* key, std::uint32_t key_length, const std::uint8_t* data,
                 std::uint32_t len, std::uint8_t* mac);
void hmac_sha384(const std::uint8_t* key, std::uint32_t key_length, const std::uint8_t* data,
                 std::uint32_t len, std::uint8_t* mac);
void hmac_sha512(const std::uint8_t* key, std::uint32_t key_length, const std::uint8_t* data,
                 std::uint32_t len, std::uint8_t* mac);

}  // namespace schemehash
