#pragma once

// Internal to the Argon2 module: the block type, the kernels of the
// compression function G (RFC 9106, section 3.5), and the switch that tests
// and benchmarks use to run each one.
//
// The portable kernel exists on every target; the AVX2 one where the build
// defines SCHEMEHASH_HAVE_ARGON2_AVX2, and it runs only where the CPU reports
// AVX2 and the OS saves its registers. The choice follows dispatch.hpp.

#include <cstdint>

namespace schemehash::detail {

// A 1024-byte memory block as 128 64-bit words; word k is bytes 8k..8k+7
// of RFC 9106's block, little-endian.
struct alignas(64) argon2_block {
  std::uint64_t v[128];
};

enum class argon2_kernel : std::uint32_t {
  automatic,  // the fastest kernel this CPU can run
  portable,   // plain C++, every target
  avx2,       // x86 AVX2
};

// Whether this build and this CPU can run `kernel`; automatic always can.
bool argon2_kernel_available(argon2_kernel kernel);

// Makes every later Argon2 computation run on `kernel` (automatic: the
// choice made afresh by the next one) and returns true; returns false and
// changes nothing when the kernel is not available. For tests and
// benchmarks.
bool argon2_force_kernel(argon2_kernel kernel);

// The kernel that Argon2 runs on now (never automatic); makes the automatic
// choice if none has been made yet.
argon2_kernel argon2_active_kernel();

// The kernels: `out` = G(x, y), or with `xor_into` G(x, y) ^ `out` (the
// passes after the first, version 0x13). `out` may be the same block as
// neither, either or both of the inputs: every input is read before `out`
// is written. The AVX2 kernel is defined only where the build compiles it.
void argon2_compress_portable(argon2_block* out, const argon2_block* x, const argon2_block* y,
                              bool xor_into);
void argon2_compress_avx2(argon2_block* out, const argon2_block* x, const argon2_block* y,
                          bool xor_into);
// Clears every ymm register (VZEROALL), for the end of a derivation that
// ran the AVX2 kernel.
void argon2_clear_avx2();

}  // namespace schemehash::detail
