// RIPEMD-160's compression in sixteen lanes of AVX-512 vectors, one message
// per lane. This is the only file built with -mavx512f for RIPEMD-160;
// batch.cpp calls into it only after CPUID has reported AVX2 and AVX-512F
// and XGETBV that the OS saves the 512-bit registers. The steps are those of
// the RIPEMD-160 paper (Dobbertin, Bosselaers, Preneel, 1996), appendix A,
// as in rmd160.cpp; where the AVX2 kernel spends three operations on each
// rotation and two or three on each f, here each is one, so a step is seven
// operations on sixteen lanes.

#include <utility>

#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/lanes_avx512.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

struct rmd160_wide {
  wide a, b, c, d, e;
};

// RIPEMD-160 paper, appendix A: f0 = x ^ y ^ z, f1 = (x & y) | (~x & z),
// f2 = (x | ~y) ^ z, f3 = (x & z) | (y & ~z), f4 = x ^ (y | ~z).
constexpr int f_tables[5] = {
    logic_table(tx ^ ty ^ tz),    logic_table((tx & ty) | (~tx & tz)),
    logic_table((tx | ~ty) ^ tz), logic_table((tx & tz) | (ty & ~tz)),
    logic_table(tx ^ (ty | ~tz)),
};

// One step of a line with f of round F and the left rotation S:
//   T = rol_S(A + f(B, C, D) + X[r] + K) + E; A = E; E = D; D = rol_10(C);
//   C = B; B = T.
template <unsigned F, unsigned S, std::uint32_t K>
[[gnu::always_inline]] inline void rmd160_step(rmd160_wide& v, wide x) {
  wide t = add32(v.a, x);
  if constexpr (K != 0) {
    t = add32(t, wide32(K));
  }
  t = add32(t, logic32<f_tables[F]>(v.b, v.c, v.d));
  t = add32(rotl32<S>(t), v.e);
  v = {v.e, t, v.b, rotl32<10>(v.c), v.d};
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
  // loads them.
  load_transposed32x16(blocks, work);
  const wide* x = static_cast<const wide*>(work);
  // Word i of every lane at from + 16i.
  const rmd160_wide h = {load_wide(from), load_wide(from + 16), load_wide(from + 32),
                         load_wide(from + 48), load_wide(from + 64)};
  rmd160_wide left = h;
  rmd160_wide right = h;
  rmd160_steps(left, right, x, std::make_integer_sequence<unsigned, 80>{});
  // Both lines joined with the old chaining values, each word rotated one place.
  store_wide(state, add32(add32(h.b, left.c), right.d));
  store_wide(state + 16, add32(add32(h.c, left.d), right.e));
  store_wide(state + 32, add32(add32(h.d, left.e), right.a));
  store_wide(state + 48, add32(add32(h.e, left.a), right.b));
  store_wide(state + 64, add32(add32(h.a, left.b), right.c));
  // The vectors held message words, which may come from a password.
  clear_avx512_registers();
}

}  // namespace schemehash::detail
