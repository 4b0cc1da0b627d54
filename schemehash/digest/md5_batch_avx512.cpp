// MD5's compression in thirty-two lanes of AVX-512 vectors, two groups of
// sixteen run step by step together, one message per lane. This is the only
// file built with -mavx512f for MD5; batch.cpp calls into it only after
// CPUID has reported AVX2 and AVX-512F and XGETBV that the OS saves the
// 512-bit registers. The steps are RFC 1321's (section 3.4), as in
// md5.cpp; each round function and each rotation is one instruction, so a
// step's chain is four operations long, and the other group's step runs
// while one group's waits.

#include <utility>

#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/lanes_avx512.hpp"
#include "schemehash/digest/detail/md5_lanes_avx512.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

// Each step of the two groups side by side.
template <unsigned... T>
[[gnu::always_inline]] inline void md5_steps(four_wide& v0, four_wide& v1, const wide* x0,
                                             const wide* x1,
                                             std::integer_sequence<unsigned, T...>) {
  ((md5_lane_step<T>(v0, load_wide(x0 + md5_words[T])),
    md5_lane_step<T>(v1, load_wide(x1 + md5_words[T]))),
   ...);
}

}  // namespace

void md5_compress_avx512(const std::uint32_t* from, std::uint32_t* state,
                         const std::uint8_t* const* blocks, void* work) {
  compress_two_wide_groups(from, state, blocks, work,
                           [](four_wide& v0, four_wide& v1, const wide* x0, const wide* x1) {
                             md5_steps(v0, v1, x0, x1, std::make_integer_sequence<unsigned, 64>{});
                           });
  // The vectors held message words, which may come from a password.
  clear_avx512_registers();
}

}  // namespace schemehash::detail
