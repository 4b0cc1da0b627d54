#pragma once

// Internal to sha_crypt_make_many (schemehash/crypt/sha_crypt_many.cpp): the
// switch that tests and benchmarks use to run each of its kernels.
//
// The portable kernel runs the rounds of one value after the other on the
// digest module's own one-shots and exists on every target. The others run
// one value per lane of a lane compression of the batch digests
// (schemehash/digest/detail/batch_kernel.hpp), built where the build defines
// SCHEMEHASH_HAVE_<DIGEST>_BATCH_<KERNEL>: SHA-512 in eight AVX-512 lanes or
// four AVX2 lanes, SHA-256 in four lanes on the SHA extensions or eight AVX2
// lanes. Each is chosen as dispatch.hpp chooses, with a known answer.

#include "schemehash/crypt/sha_crypt.hpp"
#include "schemehash/digest/detail/batch_kernel.hpp"

namespace schemehash::detail {

// Whether this build and this CPU run `kernel` for the values of `variant`;
// automatic always can.
bool sha_crypt_many_available(sha_crypt_variant variant, batch_kernel kernel);

// Makes every later sha_crypt_make_many of `variant` run on `kernel`
// (automatic: chosen afresh) and returns true; false, changing nothing, when
// the kernel is not available. For tests and benchmarks.
bool sha_crypt_many_force(sha_crypt_variant variant, batch_kernel kernel);

// The kernel that sha_crypt_make_many of `variant` runs on now (never
// automatic).
batch_kernel sha_crypt_many_active(sha_crypt_variant variant);

}  // namespace schemehash::detail
