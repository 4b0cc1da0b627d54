#pragma once

// SHA-1 message digest (FIPS 180-1).
//
// The digest-module operation set. Every block is transformed in the calling
// thread's own workspace, `sha1_workspace`: distinct threads may hash at the
// same time, but within one thread SHA-1 is not reentrant (a signal handler
// must not run SHA-1 while the thread it interrupts does).

#include <cstdint>

namespace schemehash {

inline constexpr std::uint32_t sha1_digest_length = 20;

struct sha1_ctx {
  std::uint32_t state[5];   // chaining values H0..H4
  std::uint32_t count[2];   // message bits absorbed, mod 2^64: low word, high word
  std::uint8_t buffer[64];  // the first (count[0] >> 3) & 63 bytes await a transform
};

// The 16-word circular message schedule of FIPS 180-1's alternate method, one
// per thread. After a block it holds W(64)..W(79) of that block, from which
// the schedule can be run backwards to the block itself: the operations that
// finish a digest (sha1_final with a digest, sha1_final_hex, sha1_hex,
// sha1_base64, and the checks of stored values that use SHA-1) wipe it
// before they return. sha1_transform, sha1_update and sha1_final with a null
// digest leave it as the last block left it.
extern thread_local constinit std::uint32_t sha1_workspace[16];

// FIPS 180-1's initial values, a zero count. `buffer` is untouched.
void sha1_init(sha1_ctx* ctx);

// Runs the 80 steps over one 64-byte block at any alignment; reads and writes
// only `ctx->state` (and `sha1_workspace`).
void sha1_transform(sha1_ctx* ctx, const std::uint8_t* block);

// Absorbs `len` bytes; with `len` 0 nothing is read and nothing changes.
void sha1_update(sha1_ctx* ctx, const std::uint8_t* data, std::uint32_t len);

// Pads (leaving the context as one update per pad byte would), appends the
// big-endian bit length and writes the 20-byte digest, then wipes the whole
// context and the workspace. With a null `digest` nothing is written or
// wiped, and the context stands for the padded message.
void sha1_final(std::uint8_t* digest, sha1_ctx* ctx);

// Finishes into 40 lowercase hex digits and a NUL (41 bytes), returns `buf`.
// With a null `buf` it returns null and leaves the context as it was.
char* sha1_final_hex(sha1_ctx* ctx, char* buf);

// One-shot hex digest of `len` bytes; the result of sha1_final_hex.
char* sha1_hex(const std::uint8_t* data, std::uint32_t len, char* buf);

// One-shot digest as Base64 text (28 characters and a NUL, so `outcap` >= 29);
// returns `out`. When the capacity is too small, `out` holds the empty text
// (if `outcap` is at least 1).
char* sha1_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap);

}  // namespace schemehash
