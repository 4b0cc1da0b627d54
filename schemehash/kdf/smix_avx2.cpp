// The AVX2 SMix kernel (smix_kernel.hpp): the loops of smix_loops.hpp over
// the vector operations of smix_simd.hpp, Salsa20/8 of two values in the
// halves of each 256-bit row, up to four such groups side by side; pwxform
// two values at a time.

#include "schemehash/kdf/detail/smix_kernel.hpp"
#include "schemehash/kdf/detail/smix_simd.hpp"

namespace schemehash::detail {

void smix_avx2(const smix_job* jobs, std::uint32_t count) {
  using eight = vec_ops<v256, 8, false>;
  using four = vec_ops<v256, 4, false>;
  using two = vec_ops<v256, 2>;
  static_assert(eight::lanes == smix_avx2_widths.salsa && two::lanes == smix_avx2_widths.rw);
  if ((jobs[0].flags & yescrypt_flag_rw) != 0U) {
    smix_run_lanes<two, vec_one_ops>(jobs, count);
  } else {
    smix_run_lanes<eight, four, two, vec_one_ops>(jobs, count);
  }
}

}  // namespace schemehash::detail
