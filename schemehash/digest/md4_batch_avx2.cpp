// MD4's compression in sixteen lanes, two groups of eight in AVX2 vectors, one
// message per lane.
// This is the only file built with -mavx2 for MD4; batch.cpp calls into it
// only after CPUID has reported AVX2. The steps are RFC 1320's (section 3.4),
// each written as in md4.cpp, on vectors of one word per lane.

#include <utility>

#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/lanes_avx2.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

// RFC 1320, section 3.4: step T, a = (a + FUN(b, c, d) + X[k] + constant) <<< s,
// then (a, b, c, d) = (d, a, b, c); F = d ^ (b & (c ^ d)), G the majority
// (c & d) + (b & (c ^ d)) (the halves share no bit), H = b ^ c ^ d.
template <unsigned T>
[[gnu::always_inline]] inline void md4_step(four_words& v, const vec* x) {
  vec a = add32(v.a, x[md4_words[T]]);
  if constexpr (T >= 16) {
    a = add32(a, word32(md4_round_constants[T / 16]));
  }
  if constexpr (T < 16) {
    a = add32(a, bxor(v.d, band(v.b, bxor(v.c, v.d))));
  } else if constexpr (T < 32) {
    a = add32(add32(a, band(v.c, v.d)), band(v.b, bxor(v.c, v.d)));
  } else {
    a = add32(a, bxor(v.b, bxor(v.c, v.d)));
  }
  a = rotl32<md4_rotations[T]>(a);
  v = {v.d, a, v.b, v.c};
}

// Each step of the two groups side by side: the groups do not depend on each
// other, so the one's step runs while the other's waits for its previous
// step (a step's operations form one chain).
template <unsigned... T>
[[gnu::always_inline]] inline void md4_steps(four_words& v0, four_words& v1, const vec* x0,
                                             const vec* x1, std::integer_sequence<unsigned, T...>) {
  ((md4_step<T>(v0, x0), md4_step<T>(v1, x1)), ...);
}

}  // namespace

void md4_compress_avx2(const std::uint32_t* from, std::uint32_t* state,
                       const std::uint8_t* const* blocks, void* work) {
  compress_two_groups(from, state, blocks, work,
                      [](four_words& v0, four_words& v1, const vec* x0, const vec* x1) {
                        md4_steps(v0, v1, x0, x1, std::make_integer_sequence<unsigned, 48>{});
                      });
  // The vectors held message words, which may come from a password.
  clear_avx_registers();
}

}  // namespace schemehash::detail
