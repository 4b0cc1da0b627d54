// MD4's compression in thirty-two lanes of AVX-512 vectors, two groups of
// sixteen run step by step together, one message per lane. This is the only
// file built with -mavx512f for MD4; batch.cpp calls into it only after
// CPUID has reported AVX2 and AVX-512F and XGETBV that the OS saves the
// 512-bit registers. The steps are RFC 1320's (section 3.4), as in
// md4.cpp; each round function and each rotation is one instruction, so a
// step's chain is four operations long, and the other group's step runs
// while one group's waits.

#include <utility>

#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/lanes_avx512.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

// RFC 1320, section 3.4: F(x, y, z) = (x & y) | (~x & z), G the majority,
// H = x ^ y ^ z.
constexpr int round_tables[3] = {
    logic_table((tx & ty) | (~tx & tz)),
    logic_table((tx & ty) | (tx & tz) | (ty & tz)),
    logic_table(tx ^ ty ^ tz),
};

// Step T: a = (a + FUN(b, c, d) + X[k] + constant) <<< s, then
// (a, b, c, d) = (d, a, b, c).
template <unsigned T>
[[gnu::always_inline]] inline void md4_step(four_wide& v, const wide* x) {
  wide a = add32(v.a, load_wide(x + md4_words[T]));
  if constexpr (T >= 16) {
    a = add32(a, wide32(md4_round_constants[T / 16]));
  }
  a = add32(a, logic32<round_tables[T / 16]>(v.b, v.c, v.d));
  a = rotl32<md4_rotations[T]>(a);
  v = {v.d, a, v.b, v.c};
}

// Each step of the two groups side by side.
template <unsigned... T>
[[gnu::always_inline]] inline void md4_steps(four_wide& v0, four_wide& v1, const wide* x0,
                                             const wide* x1,
                                             std::integer_sequence<unsigned, T...>) {
  ((md4_step<T>(v0, x0), md4_step<T>(v1, x1)), ...);
}

}  // namespace

void md4_compress_avx512(const std::uint32_t* from, std::uint32_t* state,
                         const std::uint8_t* const* blocks, void* work) {
  compress_two_wide_groups(from, state, blocks, work,
                           [](four_wide& v0, four_wide& v1, const wide* x0, const wide* x1) {
                             md4_steps(v0, v1, x0, x1, std::make_integer_sequence<unsigned, 48>{});
                           });
  // The vectors held message words, which may come from a password.
  clear_avx512_registers();
}

}  // namespace schemehash::detail
