// SHA-1's compression in thirty-two lanes of AVX-512 vectors, two groups of
// sixteen run step by step together, one message per lane. This is the only file built with
// -mavx512f for SHA-1; batch.cpp calls into it only after CPUID has reported AVX2 and AVX-512F and
// XGETBV that the OS saves the 512-bit registers. The steps are FIPS 180-1's (sections 5 to 7), the
// schedule kept in 16 words as its alternate method (section 8) prescribes; each rotation and each
// function of three words is one instruction.

#include <utility>

#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/lanes_avx512.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

struct sha1_wide {
  wide a, b, c, d, e;
};

// FIPS 180-1, section 5: f(t; B, C, D) = (B & C) | (~B & D) in steps 0-19,
// B ^ C ^ D in 20-39 and 60-79, the majority in 40-59.
constexpr int round_tables[4] = {
    logic_table((tx & ty) | (~tx & tz)),
    logic_table(tx ^ ty ^ tz),
    logic_table((tx & ty) | (tx & tz) | (ty & tz)),
    logic_table(tx ^ ty ^ tz),
};

// FIPS 180-1, section 7: step T with W(t) in slot t mod 16,
//   W(t) = S^1(W(t-3) ^ W(t-8) ^ W(t-14) ^ W(t-16)) for t >= 16,
//   TEMP = S^5(A) + f(t; B, C, D) + E + W(t) + K(t),
//   E = D; D = C; C = S^30(B); B = A; A = TEMP.
template <unsigned T>
[[gnu::always_inline]] inline void sha1_step(sha1_wide& v, wide* w) {
  if constexpr (T >= 16) {
    w[T % 16] = rotl32<1>(_mm512_xor_si512(
        logic32<logic_table(tx ^ ty ^ tz)>(w[(T - 3) % 16], w[(T - 8) % 16], w[(T - 14) % 16]),
        w[T % 16]));
  }
  wide t = add32(add32(v.e, w[T % 16]), wide32(sha1_round_constants[T / 20]));
  t = add32(t, logic32<round_tables[T / 20]>(v.b, v.c, v.d));
  t = add32(t, rotl32<5>(v.a));
  v = {t, v.a, rotl32<30>(v.b), v.c, v.d};
}

// Each step of the two groups side by side: a step's chain through A is
// short, so the one group's step runs while the other's waits.
template <unsigned... T>
[[gnu::always_inline]] inline void sha1_steps(sha1_wide& v0, sha1_wide& v1, wide* w0, wide* w1,
                                              std::integer_sequence<unsigned, T...>) {
  ((sha1_step<T>(v0, w0), sha1_step<T>(v1, w1)), ...);
}

}  // namespace

void sha1_compress_avx512(const std::uint32_t* from, std::uint32_t* state,
                          const std::uint8_t* const* blocks, void* work) {
  // FIPS 180-1, section 7: W(0)..W(15) are the block's big-endian words;
  // each group's schedule runs in the work area (group g's at w + 16g),
  // which the caller wipes.
  wide* w = static_cast<wide*>(work);
  load_transposed32x16<true>(blocks, w);
  load_transposed32x16<true>(blocks + 16, w + 16);
  // Word i of lanes 0-15 at from + 32i, of lanes 16-31 at from + 32i + 16.
  const sha1_wide h0 = {load_wide(from), load_wide(from + 32), load_wide(from + 64),
                        load_wide(from + 96), load_wide(from + 128)};
  const sha1_wide h1 = {load_wide(from + 16), load_wide(from + 48), load_wide(from + 80),
                        load_wide(from + 112), load_wide(from + 144)};
  sha1_wide v0 = h0;
  sha1_wide v1 = h1;
  sha1_steps(v0, v1, w, w + 16, std::make_integer_sequence<unsigned, 80>{});
  store_wide(state, add32(h0.a, v0.a));
  store_wide(state + 32, add32(h0.b, v0.b));
  store_wide(state + 64, add32(h0.c, v0.c));
  store_wide(state + 96, add32(h0.d, v0.d));
  store_wide(state + 128, add32(h0.e, v0.e));
  store_wide(state + 16, add32(h1.a, v1.a));
  store_wide(state + 48, add32(h1.b, v1.b));
  store_wide(state + 80, add32(h1.c, v1.c));
  store_wide(state + 112, add32(h1.d, v1.d));
  store_wide(state + 144, add32(h1.e, v1.e));
  // The vectors held message words, which may come from a password.
  clear_avx512_registers();
}

}  // namespace schemehash::detail
