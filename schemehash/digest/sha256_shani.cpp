// The SHA-256 block kernel on the x86 SHA extensions. This is the only file
// built with -msse4.1 -msha for SHA-256, and only for x86 targets; sha256.cpp
// calls into it only after CPUID has reported SHA, SSSE3 and SSE4.1.
//
// A vector holds four consecutive schedule words, W(t) in the lowest lane.
// The working variables live in two vectors, ABEF and CDGH (A in the highest
// lane), the layout SHA256RNDS2 expects: it runs two steps of FIPS 180-4,
// section 6.2.2, taking W(t) + K(t) and W(t+1) + K(t+1) from the two low
// lanes of its third operand, and returns the new ABEF, while the old ABEF
// becomes the new CDGH. SHA256MSG1, one addition of W(t-7)..W(t-4) and
// SHA256MSG2 compute four schedule words
// W(t) = sigma1(W(t-2)) + W(t-7) + sigma0(W(t-15)) + W(t-16).

#include <immintrin.h>

#include <utility>

#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/sha256_kernel.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

namespace {

// Bytes 4i..4i+3 of the 16 at `p` as big-endian words, word 0 in the lowest
// lane: each group of four bytes reversed.
[[gnu::always_inline]] inline __m128i sha256_load_words(const std::uint8_t* p) {
  __m128i v;
  __builtin_memcpy(&v, p, sizeof v);
  return _mm_shuffle_epi8(v, _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL));
}

// What one block's steps carry from group to group.
struct sha256_lanes {
  __m128i abef;  // A (highest lane), B, E, F
  __m128i cdgh;  // C (highest lane), D, G, H
  __m128i w[4];  // schedule words of group g in w[g % 4]
};

// Steps 4G to 4G + 3 of one block.
template <int G>
[[gnu::always_inline]] inline void sha256_group(sha256_lanes& s, const std::uint8_t* block) {
  __m128i& w = s.w[G % 4];
  if constexpr (G < 4) {
    w = sha256_load_words(block + 16 * G);
  } else {
    // w holds group G - 4, the other three slots groups G - 3 to G - 1.
    const __m128i w7 = _mm_alignr_epi8(s.w[(G + 3) % 4], s.w[(G + 2) % 4], 4);
    w = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w, s.w[(G + 1) % 4]), w7),
                             s.w[(G + 3) % 4]);
  }
  __m128i k;
  __builtin_memcpy(&k, sha256_round_constants + 4 * G, sizeof k);
  const __m128i wk = _mm_add_epi32(w, k);
  s.cdgh = _mm_sha256rnds2_epu32(s.cdgh, s.abef, wk);
  s.abef = _mm_sha256rnds2_epu32(s.abef, s.cdgh, _mm_shuffle_epi32(wk, 0x0e));
}

template <int... G>
[[gnu::always_inline]] inline void sha256_groups(sha256_lanes& s, const std::uint8_t* block,
                                                 std::integer_sequence<int, G...>) {
  (sha256_group<G>(s, block), ...);
}

}  // namespace

void sha256_blocks_shani(std::uint32_t* state, const std::uint8_t* blocks, std::uint32_t count) {
  // state[0..3] is A, B, C, D from the lowest lane up, state[4..7] E..H.
  __m128i abcd;
  __m128i efgh;
  __builtin_memcpy(&abcd, state, sizeof abcd);
  __builtin_memcpy(&efgh, state + 4, sizeof efgh);
  const __m128i badc = _mm_shuffle_epi32(abcd, 0xb1);  // B, A, D, C from the lowest lane up
  const __m128i hgfe = _mm_shuffle_epi32(efgh, 0x1b);  // H, G, F, E
  sha256_lanes s;
  s.abef = _mm_alignr_epi8(badc, hgfe, 8);     // F, E, B, A
  s.cdgh = _mm_blend_epi16(hgfe, badc, 0xf0);  // H, G, D, C

  for (std::uint32_t n = 0; n < count; ++n) {
    const __m128i abef_in = s.abef;
    const __m128i cdgh_in = s.cdgh;
    sha256_groups(s, blocks + 64U * n, std::make_integer_sequence<int, 16>{});
    s.abef = _mm_add_epi32(s.abef, abef_in);
    s.cdgh = _mm_add_epi32(s.cdgh, cdgh_in);
  }

  const __m128i feba = _mm_shuffle_epi32(s.abef, 0x1b);  // A, B, E, F
  const __m128i dchg = _mm_shuffle_epi32(s.cdgh, 0xb1);  // G, H, C, D
  abcd = _mm_blend_epi16(feba, dchg, 0xf0);
  efgh = _mm_alignr_epi8(dchg, feba, 8);
  __builtin_memcpy(state, &abcd, sizeof abcd);
  __builtin_memcpy(state + 4, &efgh, sizeof efgh);
  // The last block's schedule words, wherever the compiler kept them.
  mem_zero(s.w, sizeof s.w);
  // The vectors held the schedule, which may come from a password.
  clear_sse_registers();
}

}  // namespace schemehash::detail
