// RIPEMD-160's compression in eight lanes of AVX2 vectors, one message per
// lane. This is the only file built with -mavx2 for RIPEMD-160; batch.cpp
// calls into it only after CPUID has reported AVX2. The steps are those of
// the RIPEMD-160 paper (Dobbertin, Bosselaers, Preneel, 1996), appendix A,
// each written as in rmd160.cpp, on vectors of one word per lane.

#include <utility>

#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/lanes_avx2.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

struct rmd160_vecs {
  vec a, b, c, d, e;
};

// RIPEMD-160 paper, appendix A: one step of a line with f of round F and
// the left rotation S,
//   T = rol_S(A + f(B, C, D) + X[r] + K) + E; A = E; E = D; D = rol_10(C);
//   C = B; B = T,
// with f0 = B ^ C ^ D, f1 = D ^ (B & (C ^ D)), f2 = (B | ~C) ^ D,
// f3 = (B & D) + (C & ~D) (the halves share no bit), f4 = B ^ (C | ~D).
//
// f2 and f4 are complements, f2 = ~((C & ~B) ^ D) and f4 = ~(B ^ (D & ~C)),
// and adding ~y is subtracting y + 1: the 1 joins the constant, and no NOT
// is left.
template <unsigned F, unsigned S, std::uint32_t K>
[[gnu::always_inline]] inline void rmd160_step(rmd160_vecs& v, vec x) {
  constexpr bool complement = F == 2 || F == 4;
  constexpr std::uint32_t k = complement ? K - 1U : K;
  vec t = add32(v.a, x);
  if constexpr (k != 0) {
    t = add32(t, word32(k));
  }
  if constexpr (F == 0) {
    t = add32(t, bxor(v.b, bxor(v.c, v.d)));
  } else if constexpr (F == 1) {
    t = add32(t, bxor(v.d, band(v.b, bxor(v.c, v.d))));
  } else if constexpr (F == 2) {
    t = sub32(t, bxor(band_not(v.c, v.b), v.d));
  } else if constexpr (F == 3) {
    t = add32(add32(t, band_not(v.c, v.d)), band(v.b, v.d));
  } else {
    t = sub32(t, bxor(v.b, band_not(v.d, v.c)));
  }
  t = add32(rotl32<S>(t), v.e);
  v = {v.e, t, v.b, rotl32<10>(v.c), v.d};
}

// Step J of both lines, the right line running the rounds in reverse order.
template <unsigned J>
[[gnu::always_inline]] inline void rmd160_step_pair(rmd160_vecs& left, rmd160_vecs& right,
                                                    const vec* x) {
  constexpr unsigned round = J / 16;
  rmd160_step<round, rmd160_left_rotations[J], rmd160_left_constants[round]>(
      left, x[rmd160_left_words[J]]);
  rmd160_step<4 - round, rmd160_right_rotations[J], rmd160_right_constants[round]>(
      right, x[rmd160_right_words[J]]);
}

template <unsigned... J>
[[gnu::always_inline]] inline void rmd160_steps(rmd160_vecs& left, rmd160_vecs& right, const vec* x,
                                                std::integer_sequence<unsigned, J...>) {
  (rmd160_step_pair<J>(left, right, x), ...);
}

}  // namespace

void rmd160_compress_avx2(const std::uint32_t* from, std::uint32_t* state,
                          const std::uint8_t* const* blocks, void* work) {
  // Word i of a block is its bytes 4i..4i+3, least significant first, as x86
  // loads them.
  vec* x = static_cast<vec*>(work);
  load_transposed32(blocks, 0, x);
  load_transposed32(blocks, 1, x + 8);
  const rmd160_vecs h = {load(from), load(from + 8), load(from + 16), load(from + 24),
                         load(from + 32)};
  rmd160_vecs left = h;
  rmd160_vecs right = h;
  rmd160_steps(left, right, x, std::make_integer_sequence<unsigned, 80>{});
  // Both lines joined with the old chaining values, each word rotated one place.
  store(state, add32(add32(h.b, left.c), right.d));
  store(state + 8, add32(add32(h.c, left.d), right.e));
  store(state + 16, add32(add32(h.d, left.e), right.a));
  store(state + 24, add32(add32(h.e, left.a), right.b));
  store(state + 32, add32(add32(h.a, left.b), right.c));
  // The vectors held message words, which may come from a password.
  clear_avx_registers();
}

}  // namespace schemehash::detail
