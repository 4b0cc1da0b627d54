#pragma once

// Internal to the SHA-1 module: the block kernels behind sha1_transform and
// sha1_update, and the switch that tests and benchmarks use to run each one.
//
// Every kernel processes whole 64-byte blocks into the five chaining values
// and leaves sha1_workspace exactly as FIPS 180-1's alternate method leaves
// it after the last block: slot t mod 16 holds W(t) for t = 64..79. The
// portable kernel exists on every target; the one built on the x86 SHA
// extensions only where the compiler targets x86, and it runs only where the
// CPU reports SHA, SSSE3 and SSE4.1. The choice is made once, on first use.

#include <cstdint>

// The build compiles the SHA-extensions kernel (sha1_shani.cpp, with its own
// instruction-set flags) only for x86 targets and then defines
// SCHEMEHASH_SHA1_SHANI for the library's sources.
#if defined(SCHEMEHASH_SHA1_SHANI) && (defined(__x86_64__) || defined(__i386__))
#define SCHEMEHASH_SHA1_HAVE_SHANI 1
#endif

namespace schemehash::detail {

enum class sha1_kernel : std::uint32_t {
  automatic,  // the fastest kernel this CPU can run
  portable,   // plain C++, every target
  shani,      // x86 SHA extensions (SHA1RNDS4, SHA1MSG1, SHA1MSG2, SHA1NEXTE)
};

// Whether this build and this CPU can run `kernel`; automatic always can.
bool sha1_kernel_available(sha1_kernel kernel);

// Makes every later SHA-1 block run on `kernel` (automatic: the CPU's own
// choice) and returns true; returns false and changes nothing when the kernel
// is not available. Meant for tests and benchmarks; like all of SHA-1 it
// must not race with a transform in another thread.
bool sha1_force_kernel(sha1_kernel kernel);

// The kernel that SHA-1 blocks run on now (never automatic); resolves the
// automatic choice if no block has run yet.
sha1_kernel sha1_active_kernel();

// The kernels themselves: `blocks` holds `count` (at least 1) blocks of 64
// bytes at any alignment.
void sha1_blocks_portable(std::uint32_t* state, const std::uint8_t* blocks, std::uint32_t count);
#if defined(SCHEMEHASH_SHA1_HAVE_SHANI)
void sha1_blocks_shani(std::uint32_t* state, const std::uint8_t* blocks, std::uint32_t count);
#endif

}  // namespace schemehash::detail
