// MD5's compression in sixteen lanes, two groups of eight in AVX2 vectors, one
// message per lane.
// This is the only file built with -mavx2 for MD5; batch.cpp calls into it
// only after CPUID has reported AVX2. The steps are RFC 1321's (section 3.4),
// each written as in md5.cpp, on vectors of one word per lane.

#include <utility>

#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/lanes_avx2.hpp"
#include "schemehash/digest/detail/md5_lanes_avx2.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

// Each step of the two groups side by side: the groups do not depend on each
// other, so the one's step runs while the other's waits for its previous
// step (a step's operations form one chain).
template <unsigned... T>
[[gnu::always_inline]] inline void md5_steps(four_words& v0, four_words& v1, const vec* x0,
                                             const vec* x1, std::integer_sequence<unsigned, T...>) {
  ((md5_lane_step<T>(v0, x0[md5_words[T]]), md5_lane_step<T>(v1, x1[md5_words[T]])), ...);
}

}  // namespace

void md5_compress_avx2(const std::uint32_t* from, std::uint32_t* state,
                       const std::uint8_t* const* blocks, void* work) {
  compress_two_groups(from, state, blocks, work,
                      [](four_words& v0, four_words& v1, const vec* x0, const vec* x1) {
                        md5_steps(v0, v1, x0, x1, std::make_integer_sequence<unsigned, 64>{});
                      });
  // The vectors held message words, which may come from a password.
  clear_avx_registers();
}

}  // namespace schemehash::detail
