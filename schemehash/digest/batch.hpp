#pragma once

// Many independent messages at once: MD4, MD5, RIPEMD-160, SHA-1, SHA-256
// and SHA-512 over `count` messages into `count` digests.
//
// Message i is the `lengths[i]` bytes at `messages[i]`, at any alignment
// (a pointer whose length is 0 is never read and may be null; the same
// pointer may appear several times). Digest i, exactly the module's one-shot
// digest of message i, is written at `digests + i * <name>_digest_length`;
// `digests` holds `count` digests back to back and nothing past them is
// written. With `count` 0 nothing is read or written. Where the CPU has vector
// units, the messages are hashed several at a time, one per lane; a message
// never shares a lane's block with another. Nothing allocates, and every
// buffer of the library that held message bytes is wiped before return. The
// messages and the digests must not overlap.
//
// SHA-1 batches use the thread's sha1_workspace as the SHA-1 one-shots do
// and wipe it; the other digests may run in distinct threads at once.

#include <cstdint>

namespace schemehash {

void md4_batch(const std::uint8_t* const* messages, const std::uint32_t* lengths,
               std::uint32_t count, std::uint8_t* digests);

void md5_batch(const std::uint8_t* const* messages, const std::uint32_t* lengths,
               std::uint32_t count, std::uint8_t* digests);

void rmd160_batch(const std::uint8_t* const* messages, const std::uint32_t* lengths,
                  std::uint32_t count, std::uint8_t* digests);

void sha1_batch(const std::uint8_t* const* messages, const std::uint32_t* lengths,
                std::uint32_t count, std::uint8_t* digests);

void sha256_batch(const std::uint8_t* const* messages, const std::uint32_t* lengths,
                  std::uint32_t count, std::uint8_t* digests);

void sha512_batch(const std::uint8_t* const* messages, const std::uint32_t* lengths,
                  std::uint32_t count, std::uint8_t* digests);

}  // namespace schemehash
