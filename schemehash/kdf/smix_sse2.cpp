// The SSE2 SMix kernel (smix_kernel.hpp): the loops of smix_loops.hpp over
// the 128-bit block operations of smix_simd.hpp.

#include "schemehash/kdf/detail/smix_kernel.hpp"
#include "schemehash/kdf/detail/smix_simd.hpp"

namespace schemehash::detail {

void smix_sse2(const smix_job* job) { smix_loops<simd_ops>::run(job); }

}  // namespace schemehash::detail
