#pragma once

// The keys a SCRAM server keeps (RFC 5802, section 3; RFC 7677 for
// SHA-256): SaltedPassword := Hi(password, salt, i), which is PBKDF2 with
// HMAC-H of one block of H's length (RFC 8018); ClientKey :=
// HMAC(SaltedPassword, "Client Key"); StoredKey := H(ClientKey); ServerKey
// := HMAC(SaltedPassword, "Server Key"). The password is taken as the bytes
// given: preparing it (SASLprep, saslprep.hpp) is the caller's. Nothing
// allocates; the salted password and the client key are wiped before the
// call returns, and so is the calling thread's SHA-1 workspace (see
// sha1.hpp) after SCRAM-SHA-1.

#include <cstdint>

namespace schemehash {

// The hash function H.
enum class scram_digest : std::uint32_t {
  sha1,    // SCRAM-SHA-1 (RFC 5802)
  sha256,  // SCRAM-SHA-256 (RFC 7677)
};

// The length of each key: H's output, 20 or 32 bytes.
inline constexpr std::uint32_t scram_sha1_key_length = 20;
inline constexpr std::uint32_t scram_sha256_key_length = 32;
inline constexpr std::uint32_t scram_max_key_length = 32;

// The key length of `digest` (0 for none of the two).
std::uint32_t scram_key_length(scram_digest digest);

// Writes StoredKey into `stored_key` and ServerKey into `server_key`, each
// scram_key_length(digest) bytes, for the `len` bytes at `password`, the
// `salt_length` bytes at `salt` and `iterations` rounds of Hi. Returns 0,
// or -1 with nothing written when `iterations` is 0 or `digest` is none of
// the two. `password` and `salt` may be null when their lengths are 0.
std::int32_t scram_keys(scram_digest digest, const std::uint8_t* password, std::uint32_t len,
                        const std::uint8_t* salt, std::uint32_t salt_length,
                        std::uint32_t iterations, std::uint8_t* stored_key,
                        std::uint8_t* server_key);

}  // namespace schemehash
