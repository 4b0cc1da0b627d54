// MD5-crypt's 1000 rounds for sixteen or thirty-two values at once, one per
// lane of AVX-512 vectors, a plan of sixteen in each vector
// (detail/md5_crypt_lanes.hpp). This is the only file built
// with -mavx512f for MD5-crypt; md5_crypt.cpp calls into it only after
// CPUID has reported AVX2 and AVX-512F and XGETBV that the OS saves the
// 512-bit registers. The steps are RFC 1321's (section 3.4), as in md5.cpp;
// each round function and each rotation is one instruction.

#include <utility>

#include "schemehash/crypt/detail/md5_crypt_lanes.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/lanes_avx512.hpp"
#include "schemehash/digest/detail/md5_lanes_avx512.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

// y where x is set, else z: a message word with a digest part in its bytes.
constexpr int select_table = logic_table((tx & ty) | (~tx & tz));

// Step T over the message words at x (word j of every lane at x + 16j).
template <unsigned T>
[[gnu::always_inline]] inline void md5_step(four_wide& v, const std::uint32_t* x) {
  md5_lane_step<T>(v, load_wide(x + 16U * md5_words[T]));
}

// Each step of the G (1 or 2) groups side by side.
template <unsigned G, unsigned... T>
[[gnu::always_inline]] inline void md5_steps(four_wide* v, const std::uint32_t* const* x,
                                             std::integer_sequence<unsigned, T...>) {
  if constexpr (G == 2) {
    ((md5_step<T>(v[0], x[0]), md5_step<T>(v[1], x[1])), ...);
  } else {
    (md5_step<T>(v[0], x[0]), ...);
  }
}

// One compression of each group's block at x[g], from the chaining words
// h[g] to h[g].
template <unsigned G>
[[gnu::always_inline]] inline void md5_block(four_wide* h, const std::uint32_t* const* x) {
  four_wide v[G];
  for (unsigned g = 0; g < G; ++g) {
    v[g] = h[g];
  }
  md5_steps<G>(v, x, std::make_integer_sequence<unsigned, 64>{});
  for (unsigned g = 0; g < G; ++g) {
    h[g] = {add32(h[g].a, v[g].a), add32(h[g].b, v[g].b), add32(h[g].c, v[g].c),
            add32(h[g].d, v[g].d)};
  }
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

// The digest `d` written into the message of pattern p of `plan`, at x.
[[gnu::always_inline]] inline void put_digest(md5_crypt_plan* plan, std::uint32_t p,
                                              const four_wide& d, std::uint32_t* x) {
  if ((p & 1U) == 0U) {
    store_wide(x, d.a);
    store_wide(x + 16, d.b);
    store_wide(x + 32, d.c);
    store_wide(x + 48, d.d);
    return;
  }
  const md5_crypt_odd_plan& q = plan->odd[p >> 1];
  const wide s = load_wide(q.shift);
  const wide r = _mm512_sub_epi32(wide32(32), s);
  // Counts of 32 shift every bit out, so the parts need no case for a
  // digest on a word boundary.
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

// The rounds of G plans, each plan's lanes in one vector.
template <unsigned G>
[[gnu::always_inline]] inline void md5_crypt_rounds(md5_crypt_plan* plans) {
  const four_wide initial = {wide32(md5_initial_state[0]), wide32(md5_initial_state[1]),
                             wide32(md5_initial_state[2]), wide32(md5_initial_state[3])};
  four_wide d[G];
  for (unsigned g = 0; g < G; ++g) {
    d[g] = {load_wide(plans[g].digest[0]), load_wide(plans[g].digest[1]),
            load_wide(plans[g].digest[2]), load_wide(plans[g].digest[3])};
  }
  for (std::uint32_t i = 0, i3 = 0, i7 = 0; i < 1000U; ++i) {
    const std::uint32_t p = (i & 1U) | (i3 != 0U ? 2U : 0U) | (i7 != 0U ? 4U : 0U);
    const std::uint32_t* x[G];
    const std::uint32_t* second[G];
    std::uint32_t two_lanes = 0;
    four_wide one[G];
    for (unsigned g = 0; g < G; ++g) {
      std::uint32_t* words = plans[g].words[p][0];
      put_digest(&plans[g], p, d[g], words);
      x[g] = words;
      second[g] = words + 256;
      two_lanes |= plans[g].two_block_lanes[p];
      one[g] = initial;
    }
    md5_block<G>(one, x);
    if (two_lanes != 0U) {
      four_wide two[G];
      for (unsigned g = 0; g < G; ++g) {
        two[g] = one[g];
      }
      md5_block<G>(two, second);
      for (unsigned g = 0; g < G; ++g) {
        const auto take = static_cast<__mmask16>(plans[g].two_block_lanes[p]);
        d[g] = {blend(take, one[g].a, two[g].a), blend(take, one[g].b, two[g].b),
                blend(take, one[g].c, two[g].c), blend(take, one[g].d, two[g].d)};
      }
    } else {
      for (unsigned g = 0; g < G; ++g) {
        d[g] = one[g];
      }
    }
    i3 = i3 == 2U ? 0U : i3 + 1U;
    i7 = i7 == 6U ? 0U : i7 + 1U;
  }
  for (unsigned g = 0; g < G; ++g) {
    store_wide(plans[g].digest[0], d[g].a);
    store_wide(plans[g].digest[1], d[g].b);
    store_wide(plans[g].digest[2], d[g].c);
    store_wide(plans[g].digest[3], d[g].d);
  }
}

}  // namespace

void md5_crypt_rounds_avx512(md5_crypt_plan* plans, std::uint32_t count) {
  if (count == 2U) {
    md5_crypt_rounds<2>(plans);
  } else {
    md5_crypt_rounds<1>(plans);
  }
  // The vectors held digests and message words of passwords.
  clear_avx512_registers();
}

}  // namespace schemehash::detail
