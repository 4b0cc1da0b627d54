// MD5-crypt's 1000 rounds for sixteen values at once, one per lane of
// AVX-512 vectors (detail/md5_crypt_lanes.hpp). This is the only file built
// with -mavx512f for MD5-crypt; md5_crypt.cpp calls into it only after
// CPUID has reported AVX2 and AVX-512F and XGETBV that the OS saves the
// 512-bit registers. The steps are RFC 1321's (section 3.4), as in md5.cpp;
// each round function and each rotation is one instruction.

#include <utility>

#include "schemehash/crypt/detail/md5_crypt_lanes.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/lanes_avx512.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

// RFC 1321, section 3.4: F(x, y, z) = (x & y) | (~x & z),
// G(x, y, z) = (x & z) | (y & ~z), H = x ^ y ^ z, I = y ^ (x | ~z).
constexpr int round_tables[4] = {
    logic_table((tx & ty) | (~tx & tz)),
    logic_table((tx & tz) | (ty & ~tz)),
    logic_table(tx ^ ty ^ tz),
    logic_table(ty ^ (tx | ~tz)),
};

// y where x is set, else z: a message word with a digest part in its bytes.
constexpr int select_table = logic_table((tx & ty) | (~tx & tz));

// Step T over the message words at x (word j of every lane at x + 16j):
// a = b + ((a + FUN(b, c, d) + X[k] + T[i]) <<< s), then
// (a, b, c, d) = (d, a, b, c).
template <unsigned T>
[[gnu::always_inline]] inline void md5_step(four_wide& v, const std::uint32_t* x) {
  wide a = add32(add32(v.a, load_wide(x + 16U * md5_words[T])), wide32(md5_sines[T]));
  a = add32(a, logic32<round_tables[T / 16]>(v.b, v.c, v.d));
  a = add32(rotl32<md5_rotations[T]>(a), v.b);
  v = {v.d, a, v.b, v.c};
}

template <unsigned... T>
[[gnu::always_inline]] inline void md5_steps(four_wide& v, const std::uint32_t* x,
                                             std::integer_sequence<unsigned, T...>) {
  (md5_step<T>(v, x), ...);
}

// One compression of the block at x from the chaining words h.
[[gnu::always_inline]] inline four_wide md5_block(const four_wide& h, const std::uint32_t* x) {
  four_wide v = h;
  md5_steps(v, x, std::make_integer_sequence<unsigned, 64>{});
  return {add32(h.a, v.a), add32(h.b, v.b), add32(h.c, v.c), add32(h.d, v.d)};
}

// x << s and x >> s, each lane by its own count (0 from a count of 32).
[[gnu::always_inline]] inline wide shl(wide x, wide s) {
  return _mm512_maskz_sllv_epi32(all32, x, s);
}
[[gnu::always_inline]] inline wide shr(wide x, wide s) {
  return _mm512_maskz_srlv_epi32(all32, x, s);
}

[[gnu::always_inline]] inline wide blend(__mmask16 take, wide keep, wide taken) {
  return _mm512_mask_blend_epi32(take, keep, taken);
}

}  // namespace

void md5_crypt_rounds_avx512(md5_crypt_plan* plan) {
  const four_wide initial = {wide32(md5_initial_state[0]), wide32(md5_initial_state[1]),
                             wide32(md5_initial_state[2]), wide32(md5_initial_state[3])};
  four_wide d = {load_wide(plan->digest[0]), load_wide(plan->digest[1]), load_wide(plan->digest[2]),
                 load_wide(plan->digest[3])};
  const wide thirty_two = wide32(32);
  for (std::uint32_t i = 0, i3 = 0, i7 = 0; i < 1000U; ++i) {
    const std::uint32_t p = (i & 1U) | (i3 != 0U ? 2U : 0U) | (i7 != 0U ? 4U : 0U);
    std::uint32_t* x = plan->words[p][0];
    if ((p & 1U) == 0U) {
      store_wide(x, d.a);
      store_wide(x + 16, d.b);
      store_wide(x + 32, d.c);
      store_wide(x + 48, d.d);
    } else {
      const md5_crypt_odd_plan& q = plan->odd[p >> 1];
      const wide s = load_wide(q.shift);
      const wide r = _mm512_sub_epi32(thirty_two, s);
      // Counts of 32 shift every bit out, so the parts need no case for
      // a digest on a word boundary.
      store_wide(plan->parts[0], shl(d.a, s));
      store_wide(plan->parts[1], _mm512_or_si512(shl(d.b, s), shr(d.a, r)));
      store_wide(plan->parts[2], _mm512_or_si512(shl(d.c, s), shr(d.b, r)));
      store_wide(plan->parts[3], _mm512_or_si512(shl(d.d, s), shr(d.c, r)));
      store_wide(plan->parts[4], shr(d.d, r));
      for (std::uint32_t n = 0; n < q.pieces; ++n) {
        std::uint32_t* w = x + 16U * q.word[n];
        store_wide(w, logic32<select_table>(load_wide(q.fill[n]), load_wide(plan->parts[q.part[n]]),
                                            load_wide(w)));
      }
    }
    const four_wide one = md5_block(initial, x);
    const auto two_lanes = static_cast<__mmask16>(plan->two_block_lanes[p]);
    if (two_lanes != 0U) {
      const four_wide two = md5_block(one, x + 256);
      d = {blend(two_lanes, one.a, two.a), blend(two_lanes, one.b, two.b),
           blend(two_lanes, one.c, two.c), blend(two_lanes, one.d, two.d)};
    } else {
      d = one;
    }
    i3 = i3 == 2U ? 0U : i3 + 1U;
    i7 = i7 == 6U ? 0U : i7 + 1U;
  }
  store_wide(plan->digest[0], d.a);
  store_wide(plan->digest[1], d.b);
  store_wide(plan->digest[2], d.c);
  store_wide(plan->digest[3], d.d);
  // The vectors held digests and message words of passwords.
  clear_avx512_registers();
}

}  // namespace schemehash::detail
