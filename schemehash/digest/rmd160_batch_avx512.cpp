// RIPEMD-160's compression in sixteen lanes of AVX-512 vectors, one message
// per lane. This is the only file built with -mavx512f; batch.cpp calls into
// it only after CPUID has reported AVX2 and AVX-512F and XGETBV that the OS
// saves the 512-bit registers. The steps are those of the RIPEMD-160 paper
// (Dobbertin, Bosselaers, Preneel, 1996), appendix A, as in rmd160.cpp; where
// the AVX2 kernel spends three operations on each rotation and two or three
// on each f, VPROLD rotates in one and VPTERNLOGD computes any f of three
// words in one, so a step is seven operations on sixteen lanes.

#include <immintrin.h>

#include <utility>

#include "schemehash/detail/batch_kernel.hpp"
#include "schemehash/detail/digest_constants.hpp"
#include "schemehash/detail/lanes_avx2.hpp"

namespace schemehash::detail {

namespace {

using wide = __m512i;

struct rmd160_wide {
  wide a, b, c, d, e;
};

[[gnu::always_inline]] inline wide load_wide(const void* p) {
  wide v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void store_wide(void* p, wide v) {
  __builtin_memcpy(p, &v, sizeof v);
}

[[gnu::always_inline]] inline wide add(wide a, wide b) { return _mm512_add_epi32(a, b); }

// Every lane: the zero-masking forms of the instructions whose plain
// intrinsics start from an undefined vector, which g++ 12 warns about.
constexpr __mmask16 all = 0xffff;

// VPTERNLOGD's table for f(x, y, z): bit 4x + 2y + z of the immediate is f
// of those bits, which is f applied to the columns of these three bytes.
constexpr unsigned tx = 0xf0;
constexpr unsigned ty = 0xcc;
constexpr unsigned tz = 0xaa;

// RIPEMD-160 paper, appendix A: f0 = x ^ y ^ z, f1 = (x & y) | (~x & z),
// f2 = (x | ~y) ^ z, f3 = (x & z) | (y & ~z), f4 = x ^ (y | ~z).
constexpr unsigned f_tables[5] = {
    (tx ^ ty ^ tz) & 0xffU,           ((tx & ty) | (~tx & tz)) & 0xffU, ((tx | ~ty) ^ tz) & 0xffU,
    ((tx & tz) | (ty & ~tz)) & 0xffU, (tx ^ (ty | ~tz)) & 0xffU,
};

// One step of a line with f of round F and the left rotation S:
//   T = rol_S(A + f(B, C, D) + X[r] + K) + E; A = E; E = D; D = rol_10(C);
//   C = B; B = T.
template <unsigned F, unsigned S, std::uint32_t K>
[[gnu::always_inline]] inline void rmd160_step(rmd160_wide& v, wide x) {
  wide t = add(v.a, x);
  if constexpr (K != 0) {
    t = add(t, _mm512_set1_epi32(static_cast<int>(K)));
  }
  t = add(t, _mm512_ternarylogic_epi32(v.b, v.c, v.d, static_cast<int>(f_tables[F])));
  t = add(_mm512_maskz_rol_epi32(all, t, static_cast<int>(S)), v.e);
  v = {v.e, t, v.b, _mm512_maskz_rol_epi32(all, v.c, 10), v.d};
}

// Step J of both lines, the right line running the rounds in reverse order.
template <unsigned J>
[[gnu::always_inline]] inline void rmd160_step_pair(rmd160_wide& left, rmd160_wide& right,
                                                    const wide* x) {
  constexpr unsigned round = J / 16;
  rmd160_step<round, rmd160_left_rotations[J], rmd160_left_constants[round]>(
      left, load_wide(x + rmd160_left_words[J]));
  rmd160_step<4 - round, rmd160_right_rotations[J], rmd160_right_constants[round]>(
      right, load_wide(x + rmd160_right_words[J]));
}

template <unsigned... J>
[[gnu::always_inline]] inline void rmd160_steps(rmd160_wide& left, rmd160_wide& right,
                                                const wide* x,
                                                std::integer_sequence<unsigned, J...>) {
  (rmd160_step_pair<J>(left, right, x), ...);
}

}  // namespace

void rmd160_compress_avx512(const std::uint32_t* from, std::uint32_t* state,
                            const std::uint8_t* const* blocks, void* work) {
  // Word i of a block is its bytes 4i..4i+3, least significant first, as x86
  // loads them: transposed eight lanes at a time, lanes 0-7 of word i stored
  // as the low half of the vector x[i], lanes 8-15 as its high half.
  wide* x = static_cast<wide*>(work);
  auto* halves = static_cast<lanes::vec*>(work);
  for (unsigned h = 0; h < 2; ++h) {
    lanes::vec low[8];
    lanes::vec high[8];
    lanes::load_transposed32(blocks, h, low);
    lanes::load_transposed32(blocks + 8, h, high);
    for (unsigned j = 0; j < 8; ++j) {
      lanes::store(halves + 2 * (8 * h + j), low[j]);
      lanes::store(halves + 2 * (8 * h + j) + 1, high[j]);
    }
  }
  // Word i of every lane at from + 16i.
  const rmd160_wide h = {load_wide(from), load_wide(from + 16), load_wide(from + 32),
                         load_wide(from + 48), load_wide(from + 64)};
  rmd160_wide left = h;
  rmd160_wide right = h;
  rmd160_steps(left, right, x, std::make_integer_sequence<unsigned, 80>{});
  // Both lines joined with the old chaining values, each word rotated one place.
  store_wide(state, add(add(h.b, left.c), right.d));
  store_wide(state + 16, add(add(h.c, left.d), right.e));
  store_wide(state + 32, add(add(h.d, left.e), right.a));
  store_wide(state + 48, add(add(h.e, left.a), right.b));
  store_wide(state + 64, add(add(h.a, left.b), right.c));
}

}  // namespace schemehash::detail
