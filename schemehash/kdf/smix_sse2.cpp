// The SSE2 SMix kernel (smix_kernel.hpp): the loops of smix_loops.hpp over
// the vector operations of smix_simd.hpp, values side by side in groups of
// 128-bit rows, pwxform two values at a time.

#include "schemehash/kdf/detail/smix_kernel.hpp"
#include "schemehash/kdf/detail/smix_simd.hpp"

namespace schemehash::detail {

void smix_sse2(const smix_job* jobs, std::uint32_t count) {
  using four = vec_ops<v128, 4, false>;
  using two = vec_ops<v128, 2>;
  static_assert(four::lanes == smix_sse2_widths.salsa && two::lanes == smix_sse2_widths.rw);
  if ((jobs[0].flags & yescrypt_flag_rw) != 0U) {
    smix_run_lanes<two, vec_one_ops>(jobs, count);
  } else {
    smix_run_lanes<four, two, vec_one_ops>(jobs, count);
  }
}

}  // namespace schemehash::detail
