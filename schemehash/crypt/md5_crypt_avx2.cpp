// MD5-crypt's 1000 rounds for a plan of sixteen values at a time, two groups
// of eight lanes of AVX2 vectors run step by step together
// (detail/md5_crypt_lanes.hpp). This is the only file built with -mavx2 for
// MD5-crypt; md5_crypt.cpp calls into it only after CPUID has reported
// AVX2. The steps are RFC 1321's (section 3.4), each written as in md5.cpp.

#include <utility>

#include "schemehash/crypt/detail/md5_crypt_lanes.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/lanes_avx2.hpp"
#include "schemehash/digest/detail/md5_lanes_avx2.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

// Step T's message word of the group's lanes: word j is at x + 16j.
template <unsigned T>
[[gnu::always_inline]] inline vec md5_word(const std::uint32_t* x) {
  return load(x + 16U * md5_words[T]);
}

// Each step of the two groups side by side: a step's operations form one
// chain, so the one group's step runs while the other's waits.
template <unsigned... T>
[[gnu::always_inline]] inline void md5_steps(four_words& v0, four_words& v1, const std::uint32_t* x,
                                             std::integer_sequence<unsigned, T...>) {
  ((md5_lane_step<T>(v0, md5_word<T>(x)), md5_lane_step<T>(v1, md5_word<T>(x + 8))), ...);
}

[[gnu::always_inline]] inline four_words sum(const four_words& h, const four_words& v) {
  return {add32(h.a, v.a), add32(h.b, v.b), add32(h.c, v.c), add32(h.d, v.d)};
}

// One compression of both groups' blocks at x from the chaining words h0
// (lanes 0-7) and h1 (lanes 8-15).
[[gnu::always_inline]] inline void md5_block(four_words& h0, four_words& h1,
                                             const std::uint32_t* x) {
  four_words v0 = h0;
  four_words v1 = h1;
  md5_steps(v0, v1, x, std::make_integer_sequence<unsigned, 64>{});
  h0 = sum(h0, v0);
  h1 = sum(h1, v1);
}

// `taken` in the lanes where `take` is all ones, else `keep`.
[[gnu::always_inline]] inline vec blend(vec take, vec keep, vec taken) {
  return _mm256_blendv_epi8(keep, taken, take);
}

[[gnu::always_inline]] inline four_words blend(vec take, const four_words& keep,
                                               const four_words& taken) {
  return {blend(take, keep.a, taken.a), blend(take, keep.b, taken.b), blend(take, keep.c, taken.c),
          blend(take, keep.d, taken.d)};
}

// The five parts of the group's digests at `d` shifted left by `s` bits
// (per lane) into `parts` (part k of the group at parts + 16k).
[[gnu::always_inline]] inline void put_parts(const four_words& d, vec s, std::uint32_t* parts) {
  // Counts of 32 shift every bit out, so the parts need no case for a
  // digest on a word boundary.
  const vec r = sub32(word32(32), s);
  store(parts, _mm256_sllv_epi32(d.a, s));
  store(parts + 16, bor(_mm256_sllv_epi32(d.b, s), _mm256_srlv_epi32(d.a, r)));
  store(parts + 32, bor(_mm256_sllv_epi32(d.c, s), _mm256_srlv_epi32(d.b, r)));
  store(parts + 48, bor(_mm256_sllv_epi32(d.d, s), _mm256_srlv_epi32(d.c, r)));
  store(parts + 64, _mm256_srlv_epi32(d.d, r));
}

void md5_crypt_rounds_plan(md5_crypt_plan* plan) {
  const four_words initial = {word32(md5_initial_state[0]), word32(md5_initial_state[1]),
                              word32(md5_initial_state[2]), word32(md5_initial_state[3])};
  four_words d0 = {load(plan->digest[0]), load(plan->digest[1]), load(plan->digest[2]),
                   load(plan->digest[3])};
  four_words d1 = {load(plan->digest[0] + 8), load(plan->digest[1] + 8), load(plan->digest[2] + 8),
                   load(plan->digest[3] + 8)};
  for (std::uint32_t i = 0, i3 = 0, i7 = 0; i < 1000U; ++i) {
    const std::uint32_t p = (i & 1U) | (i3 != 0U ? 2U : 0U) | (i7 != 0U ? 4U : 0U);
    std::uint32_t* x = plan->words[p][0];
    if ((p & 1U) == 0U) {
      store(x, d0.a);
      store(x + 16, d0.b);
      store(x + 32, d0.c);
      store(x + 48, d0.d);
      store(x + 8, d1.a);
      store(x + 24, d1.b);
      store(x + 40, d1.c);
      store(x + 56, d1.d);
    } else {
      const md5_crypt_odd_plan& q = plan->odd[p >> 1];
      put_parts(d0, load(q.shift), plan->parts[0]);
      put_parts(d1, load(q.shift + 8), plan->parts[0] + 8);
      for (std::uint32_t n = 0; n < q.pieces; ++n) {
        std::uint32_t* w = x + 16U * q.word[n];
        const std::uint32_t* part = plan->parts[q.part[n]];
        // The fill is whole bytes, so a byte blend takes exactly them.
        store(w, _mm256_blendv_epi8(load(w), load(part), load(q.fill[n])));
        store(w + 8, _mm256_blendv_epi8(load(w + 8), load(part + 8), load(q.fill[n] + 8)));
      }
    }
    four_words one0 = initial;
    four_words one1 = initial;
    md5_block(one0, one1, x);
    if (plan->two_block_lanes[p] != 0U) {
      four_words two0 = one0;
      four_words two1 = one1;
      md5_block(two0, two1, x + 256);
      d0 = blend(load(plan->two_blocks[p]), one0, two0);
      d1 = blend(load(plan->two_blocks[p] + 8), one1, two1);
    } else {
      d0 = one0;
      d1 = one1;
    }
    i3 = i3 == 2U ? 0U : i3 + 1U;
    i7 = i7 == 6U ? 0U : i7 + 1U;
  }
  store(plan->digest[0], d0.a);
  store(plan->digest[1], d0.b);
  store(plan->digest[2], d0.c);
  store(plan->digest[3], d0.d);
  store(plan->digest[0] + 8, d1.a);
  store(plan->digest[1] + 8, d1.b);
  store(plan->digest[2] + 8, d1.c);
  store(plan->digest[3] + 8, d1.d);
}

}  // namespace

void md5_crypt_rounds_avx2(md5_crypt_plan* plans, std::uint32_t count) {
  for (std::uint32_t k = 0; k < count; ++k) {
    md5_crypt_rounds_plan(&plans[k]);
  }
  // The vectors held digests and message words of passwords.
  clear_avx_registers();
}

}  // namespace schemehash::detail
