// RIPEMD-160's compression in eight lanes of AVX2 vectors, one message per
// lane. This is the only file built with -mavx2 for RIPEMD-160; batch.cpp
// calls into it only after CPUID has reported AVX2. The steps are those of
// the RIPEMD-160 paper (Dobbertin, Bosselaers, Preneel, 1996), appendix A,
// each written as in rmd160.cpp, on vectors of one word per lane.

#include <utility>

#include "schemehash/detail/batch_kernel.hpp"
#include "schemehash/detail/lanes_avx2.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

// RIPEMD-160 paper, appendix A: r(j), the message word of left-line step j.
constexpr std::uint8_t rmd160_left_words[80] = {
    0, 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15,  //
    7, 4,  13, 1,  10, 6,  15, 3,  12, 0, 9,  5,  2,  14, 11, 8,   //
    3, 10, 14, 4,  9,  15, 8,  1,  2,  7, 0,  6,  13, 11, 5,  12,  //
    1, 9,  11, 10, 0,  8,  12, 4,  13, 3, 7,  15, 14, 5,  6,  2,   //
    4, 0,  5,  9,  7,  12, 2,  10, 14, 1, 3,  8,  11, 6,  15, 13,
};

// RIPEMD-160 paper, appendix A: r'(j), the message word of right-line step j.
constexpr std::uint8_t rmd160_right_words[80] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,  //
    6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,   //
    15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,  //
    8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14,  //
    12, 15, 10, 4, 1, 5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11,
};

// RIPEMD-160 paper, appendix A: s(j), the left rotation of left-line step j.
constexpr std::uint8_t rmd160_left_rotations[80] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,   //
    7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,  //
    11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,   //
    11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12,  //
    9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6,
};

// RIPEMD-160 paper, appendix A: s'(j), the left rotation of right-line step j.
constexpr std::uint8_t rmd160_right_rotations[80] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,   //
    9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,  //
    9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,   //
    15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8,   //
    8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11,
};

// RIPEMD-160 paper, appendix A: K(j) and K'(j), one constant per round of 16 steps.
constexpr std::uint32_t rmd160_left_constants[5] = {0x00000000, 0x5a827999, 0x6ed9eba1, 0x8f1bbcdc,
                                                    0xa953fd4e};
constexpr std::uint32_t rmd160_right_constants[5] = {0x50a28be6, 0x5c4dd124, 0x6d703ef3, 0x7a6d76e9,
                                                     0x00000000};

struct rmd160_vecs {
  vec a, b, c, d, e;
};

// RIPEMD-160 paper, appendix A: one step of a line with f of round F and
// the left rotation S,
//   T = rol_S(A + f(B, C, D) + X[r] + K) + E; A = E; E = D; D = rol_10(C);
//   C = B; B = T,
// with f0 = B ^ C ^ D, f1 = D ^ (B & (C ^ D)), f2 = (B | ~C) ^ D,
// f3 = (B & D) + (C & ~D) (the halves share no bit), f4 = B ^ (C | ~D).
template <unsigned F, unsigned S, std::uint32_t K>
[[gnu::always_inline]] inline void rmd160_step(rmd160_vecs& v, vec x) {
  vec t = add32(v.a, x);
  if constexpr (K != 0) {
    t = add32(t, word32(K));
  }
  if constexpr (F == 0) {
    t = add32(t, bxor(v.b, bxor(v.c, v.d)));
  } else if constexpr (F == 1) {
    t = add32(t, bxor(v.d, band(v.b, bxor(v.c, v.d))));
  } else if constexpr (F == 2) {
    t = add32(t, bxor(bor(v.b, bnot(v.c)), v.d));
  } else if constexpr (F == 3) {
    t = add32(add32(t, band_not(v.c, v.d)), band(v.b, v.d));
  } else {
    t = add32(t, bxor(v.b, bor(v.c, bnot(v.d))));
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

void rmd160_compress_avx2(std::uint32_t* state, const std::uint8_t* const* blocks, void* work) {
  // Word i of a block is its bytes 4i..4i+3, least significant first, as x86
  // loads them.
  vec* x = static_cast<vec*>(work);
  load_transposed32(blocks, 0, x);
  load_transposed32(blocks, 1, x + 8);
  const rmd160_vecs h = {load(state), load(state + 8), load(state + 16), load(state + 24),
                         load(state + 32)};
  rmd160_vecs left = h;
  rmd160_vecs right = h;
  rmd160_steps(left, right, x, std::make_integer_sequence<unsigned, 80>{});
  // Both lines joined with the old chaining values, each word rotated one place.
  store(state, add32(add32(h.b, left.c), right.d));
  store(state + 8, add32(add32(h.c, left.d), right.e));
  store(state + 16, add32(add32(h.d, left.e), right.a));
  store(state + 24, add32(add32(h.e, left.a), right.b));
  store(state + 32, add32(add32(h.a, left.b), right.c));
}

}  // namespace schemehash::detail
