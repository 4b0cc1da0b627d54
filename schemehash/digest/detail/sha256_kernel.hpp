#pragma once

// Internal to the SHA-256 module: the block kernels behind sha256_transform
// and sha256_update (SHA-224 included), and the switch that tests and
// benchmarks use to run each one.
//
// Every kernel processes whole 64-byte blocks into the eight chaining values
// and keeps its message schedule to itself, so the module holds no state
// outside the caller's context. The portable kernel exists on every target;
// the one on the x86 SHA extensions where the build defines
// SCHEMEHASH_HAVE_SHA256_SHANI, and it runs only where the CPU reports SHA,
// SSSE3 and SSE4.1. The choice follows dispatch.hpp.

#include <cstdint>

namespace schemehash::detail {

enum class sha256_kernel : std::uint32_t {
  automatic,  // the fastest kernel this CPU can run
  portable,   // plain C++, every target
  shani,      // x86 SHA extensions (SHA256RNDS2, SHA256MSG1, SHA256MSG2)
};

// Whether this build and this CPU can run `kernel`; automatic always can.
bool sha256_kernel_available(sha256_kernel kernel);

// Makes every later SHA-256 and SHA-224 block run on `kernel` (automatic: the
// choice made afresh on the next block) and returns true; returns false and
// changes nothing when the kernel is not available. For tests and benchmarks.
bool sha256_force_kernel(sha256_kernel kernel);

// The kernel that SHA-256 blocks run on now (never automatic); makes the
// automatic choice if no block has run yet.
sha256_kernel sha256_active_kernel();

// The kernels themselves: `blocks` holds `count` (at least 1) blocks of 64
// bytes at any alignment. The SHA-extensions kernel is defined only where the
// build compiles it.
void sha256_blocks_portable(std::uint32_t* state, const std::uint8_t* blocks, std::uint32_t count);
void sha256_blocks_shani(std::uint32_t* state, const std::uint8_t* blocks, std::uint32_t count);

}  // namespace schemehash::detail
