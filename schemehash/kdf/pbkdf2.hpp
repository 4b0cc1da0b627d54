#pragma once

// PBKDF2 (RFC 8018, section 5.2) with HMAC (RFC 2104) as its pseudorandom
// function. Nothing allocates; every pad, context and intermediate block is
// wiped before return, and so is the calling thread's SHA-1 workspace (see
// sha1.hpp) after PBKDF2-HMAC-SHA-1.

#include <cstdint>

namespace schemehash {

// The derived key DK = T_1 || T_2 || ... of `out_length` bytes from the
// password and salt with `iterations` rounds (c) into `out`. Returns 0, or
// -1 with nothing written when `iterations` or `out_length` is 0. `password`
// and `salt` may be null when their lengths are 0.
std::int32_t pbkdf2_hmac_sha1(const std::uint8_t* password, std::uint32_t password_length,
                              const std::uint8_t* salt, std::uint32_t salt_length,
                              std::uint32_t iterations, std::uint8_t* out,
                              std::uint32_t out_length);

// The same with HMAC-SHA-256 (32-byte blocks T_i) and HMAC-SHA-512 (64-byte
// blocks).
std::int32_t pbkdf2_hmac_sha256(const std::uint8_t* password, std::uint32_t password_length,
                                const std::uint8_t* salt, std::uint32_t salt_length,
                                std::uint32_t iterations, std::uint8_t* out,
                                std::uint32_t out_length);
std::int32_t pbkdf2_hmac_sha512(const std::uint8_t* password, std::uint32_t password_length,
                                const std::uint8_t* salt, std::uint32_t salt_length,
                                std::uint32_t iterations, std::uint8_t* out,
                                std::uint32_t out_length);

}  // namespace schemehash
