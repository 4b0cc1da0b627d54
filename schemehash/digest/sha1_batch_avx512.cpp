// SHA-1's compression in sixteen lanes of AVX-512 vectors, one message per
// lane. This is the only file built with -mavx512f for SHA-1; batch.cpp
// calls into it only after CPUID has reported AVX2 and AVX-512F and XGETBV
// that the OS saves the 512-bit registers. The steps are FIPS 180-1's
// (sections 5 to 7), the schedule kept in 16 words as its alternate method
// (section 8) prescribes; each rotation and each function of three words is
// one instruction.

#include <utility>

#include "schemehash/detail/batch_kernel.hpp"
#include "schemehash/detail/digest_constants.hpp"
#include "schemehash/detail/lanes_avx512.hpp"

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

template <unsigned... T>
[[gnu::always_inline]] inline void sha1_steps(sha1_wide& v, wide* w,
                                              std::integer_sequence<unsigned, T...>) {
  (sha1_step<T>(v, w), ...);
}

}  // namespace

void sha1_compress_avx512(const std::uint32_t* from, std::uint32_t* state,
                          const std::uint8_t* const* blocks, void* work) {
  // FIPS 180-1, section 7: W(0)..W(15) are the block's big-endian words; the
  // schedule runs in the work area, which the caller wipes.
  load_transposed32x16<true>(blocks, work);
  wide* w = static_cast<wide*>(work);
  // Word i of every lane at from + 16i.
  const sha1_wide h = {load_wide(from), load_wide(from + 16), load_wide(from + 32),
                       load_wide(from + 48), load_wide(from + 64)};
  sha1_wide v = h;
  sha1_steps(v, w, std::make_integer_sequence<unsigned, 80>{});
  store_wide(state, add32(h.a, v.a));
  store_wide(state + 16, add32(h.b, v.b));
  store_wide(state + 32, add32(h.c, v.c));
  store_wide(state + 48, add32(h.d, v.d));
  store_wide(state + 64, add32(h.e, v.e));
}

}  // namespace schemehash::detail
