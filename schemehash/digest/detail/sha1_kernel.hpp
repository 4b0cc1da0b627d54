#pragma once

// Internal to the SHA-1 module: the block kernels behind sha1_transform and
// sha1_update, and the switch that tests and benchmarks use to run each one.
//
// Every kernel processes whole 64-byte blocks into the five chaining values
// and leaves sha1_workspace exactly as FIPS 180-1's alternate method leaves
// it after the last block: slot t mod 16 holds W(t) for t = 64..79. The
// portable kernel exists on every target; the one on the x86 SHA extensions
// where the build defines SCHEMEHASH_HAVE_SHA1_SHANI, and it runs only where
// the CPU reports SHA, SSSE3 and SSE4.1. The choice follows dispatch.hpp.

#include <cstdint>

namespace schemehash::detail {

enum class sha1_kernel : std::uint32_t {
  automatic,  // the fastest kernel this CPU can run
  portable,   // plain C++, every target
  shani,      // x86 SHA extensions (SHA1RNDS4, SHA1MSG1, SHA1MSG2, SHA1NEXTE)
};

// Whether this build and this CPU can run `kernel`; automatic always can.
bool sha1_kernel_available(sha1_kernel kernel);

// Makes every later SHA-1 block run on `kernel` (automatic: the choice made
// afresh on the next block) and returns true; returns false and changes
// nothing when the kernel is not available. For tests and benchmarks.
bool sha1_force_kernel(sha1_kernel kernel);

// The kernel that SHA-1 blocks run on now (never automatic); makes the
// automatic choice if no block has run yet.
sha1_kernel sha1_active_kernel();

// The kernels themselves: `blocks` holds `count` (at least 1) blocks of 64
// bytes at any alignment. The SHA-extensions kernel is defined only where the
// build compiles it.
void sha1_blocks_portable(std::uint32_t* state, const std::uint8_t* blocks, std::uint32_t count);
void sha1_blocks_shani(std::uint32_t* state, const std::uint8_t* blocks, std::uint32_t count);

}  // namespace schemehash::detail
