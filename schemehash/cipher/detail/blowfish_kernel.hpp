#pragma once

// Internal to Blowfish: the kernels that run the expensive loop of
// EksBlowfishSetup (nearly all of bcrypt's time), for one state and for
// several side by side, and the switch that tests and benchmarks use to run
// each one (a kernel is chosen for both loops at once).
//
// The portable kernel exists on every target; the one on BMI1 where the
// build defines SCHEMEHASH_HAVE_BLOWFISH_BMI, and it runs only where the CPU
// reports BMI1. Its BEXTR takes S2's index out of a word in one instruction
// where shifting and masking take two, one step of the round's chain of
// dependent operations. The choice follows dispatch.hpp.

#include <cstdint>

#include "schemehash/cipher/blowfish.hpp"
#include "schemehash/cipher/detail/blowfish_eks.hpp"

namespace schemehash::detail {

enum class blowfish_kernel : std::uint32_t {
  automatic,  // the fastest kernel this CPU can run
  portable,   // plain C++, every target
  bmi,        // x86 BMI1 (BEXTR)
};

// Whether this build and this CPU can run `kernel`; automatic always can.
bool blowfish_kernel_available(blowfish_kernel kernel);

// Makes every later expensive key schedule run on `kernel` (automatic: the
// choice made afresh on the next one) and returns true; returns false and
// changes nothing when the kernel is not available. For tests and benchmarks.
bool blowfish_force_kernel(blowfish_kernel kernel);

// The kernel that the expensive key schedule runs on now (never automatic);
// makes the automatic choice if none has been made yet.
blowfish_kernel blowfish_active_kernel();

// The kernels: `count` (at least 1) times ExpandKey(state, 0, key), then
// ExpandKey(state, 0, salt_key), each argument 18 words. The BMI1 kernel is
// defined only where the build compiles it.
void blowfish_eks_loop_portable(blowfish_ctx* ctx, std::uint32_t count, const std::uint32_t* key,
                                const std::uint32_t* salt_key);
void blowfish_eks_loop_bmi(blowfish_ctx* ctx, std::uint32_t count, const std::uint32_t* key,
                           const std::uint32_t* salt_key);

// The same loop for `lanes` (2 to blowfish_lanes_max) consecutive states at
// `ctx` side by side, state k with key[k] and salt_key[k]; each state ends
// as the loop above leaves it.
void blowfish_eks_lanes_portable(blowfish_ctx* ctx, std::uint32_t lanes, std::uint32_t count,
                                 const std::uint32_t (*key)[18],
                                 const std::uint32_t (*salt_key)[18]);
void blowfish_eks_lanes_bmi(blowfish_ctx* ctx, std::uint32_t lanes, std::uint32_t count,
                            const std::uint32_t (*key)[18], const std::uint32_t (*salt_key)[18]);

}  // namespace schemehash::detail
