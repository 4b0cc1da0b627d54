// The AVX-512 SMix kernel (smix_kernel.hpp): the loops of smix_loops.hpp
// over the vector operations of smix_simd.hpp, Salsa20/8 of four values in
// the quarters of each 512-bit row, each rotation one instruction, up to two
// such groups side by side; pwxform four values at a time in the 32 vector
// registers.

#include "schemehash/kdf/detail/smix_kernel.hpp"
#include "schemehash/kdf/detail/smix_simd.hpp"

namespace schemehash::detail {

void smix_avx512(const smix_job* jobs, std::uint32_t count) {
  using eight = vec_ops<v512, 8, false>;
  using four = vec_ops<v512, 4>;
  using two = vec_ops<v256, 2>;
  static_assert(eight::lanes == smix_avx512_widths.salsa && four::lanes == smix_avx512_widths.rw);
  if ((jobs[0].flags & yescrypt_flag_rw) != 0U) {
    smix_run_lanes<four, two, vec_one_ops>(jobs, count);
  } else {
    smix_run_lanes<eight, four, two, vec_one_ops>(jobs, count);
  }
}

}  // namespace schemehash::detail
