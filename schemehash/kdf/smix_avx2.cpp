// The AVX2 SMix kernel (smix_kernel.hpp): the same 128-bit operations as the
// SSE2 kernel, compiled for AVX2, so that each is one VEX instruction with
// three operands and no register copies.

#include "schemehash/detail/smix_kernel.hpp"
#include "schemehash/detail/smix_simd.hpp"

namespace schemehash::detail {

void smix_avx2(const smix_job* job) { smix_loops<simd_ops>::run(job); }

}  // namespace schemehash::detail
