#pragma once

// Internal to the SHA-512 module: the block kernels behind sha512_transform
// and sha512_update (SHA-384 included), and the switch that tests and
// benchmarks use to run each one.
//
// Every kernel processes whole 128-byte blocks into the eight chaining values
// and keeps its message schedule to itself, so the module holds no state
// outside the caller's context. The portable kernel exists on every target;
// the one on AVX2, BMI1 and BMI2 where the build defines
// SCHEMEHASH_HAVE_SHA512_AVX2, and it runs only where the CPU reports all
// three and the OS saves the AVX registers; the one on AVX-512 where the
// build defines SCHEMEHASH_HAVE_SHA512_AVX512, and it runs only where the CPU
// reports AVX-512F, BW and VL besides and the OS saves the 512-bit
// registers. The choice follows dispatch.hpp, AVX-512 first.

#include <cstdint>

namespace schemehash::detail {

enum class sha512_kernel : std::uint32_t {
  automatic,  // the fastest kernel this CPU can run
  portable,   // plain C++, every target
  avx2,       // x86 vectors for the message schedule, BMI2's RORX for the steps
  avx512,     // the same with AVX-512VL's rotations and three-way XOR in the schedule
};

// Whether this build and this CPU can run `kernel`; automatic always can.
bool sha512_kernel_available(sha512_kernel kernel);

// Makes every later SHA-512 and SHA-384 block run on `kernel` (automatic: the
// choice made afresh on the next block) and returns true; returns false and
// changes nothing when the kernel is not available. For tests and benchmarks.
bool sha512_force_kernel(sha512_kernel kernel);

// The kernel that SHA-512 blocks run on now (never automatic); makes the
// automatic choice if no block has run yet.
sha512_kernel sha512_active_kernel();

// The kernels themselves: `blocks` holds `count` (at least 1) blocks of 128
// bytes at any alignment. The vector kernels are defined only where the
// build compiles them; they clear the vector registers before they return.
void sha512_blocks_portable(std::uint64_t* state, const std::uint8_t* blocks, std::uint32_t count);
void sha512_blocks_avx2(std::uint64_t* state, const std::uint8_t* blocks, std::uint32_t count);
void sha512_blocks_avx512(std::uint64_t* state, const std::uint8_t* blocks, std::uint32_t count);

}  // namespace schemehash::detail
