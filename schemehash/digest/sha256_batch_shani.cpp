// SHA-256's compression on the x86 SHA extensions for four messages at once,
// one per lane of the batch. This is the only file built with -msse4.1 -msha
// for SHA-256's batches; batch.cpp calls into it only after CPUID has
// reported SHA, SSSE3 and SSE4.1.
//
// Each lane runs the steps as sha256_shani.cpp does (ABEF and CDGH for
// SHA256RNDS2, four schedule words a vector from SHA256MSG1 and SHA256MSG2;
// FIPS 180-4, section 6.2.2), and the lanes' steps are issued one after the
// other: a lane's SHA256RNDS2 waits for the one before it, so independent
// chains keep the unit busy where one would leave it idle. The lanes are
// unrolled at compile time, so that every lane's ABEF and CDGH stay in
// registers.

#include <immintrin.h>

#include <utility>

#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

constexpr unsigned lanes = shani_lanes;

// Bytes 4i..4i+3 of the 16 at `p` as big-endian words, word 0 in the lowest
// lane: each group of four bytes reversed.
[[gnu::always_inline]] inline __m128i sha256_load_words(const std::uint8_t* p) {
  __m128i v;
  __builtin_memcpy(&v, p, sizeof v);
  return _mm_shuffle_epi8(v, _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL));
}

// The working variables of every lane; the schedule words live in the
// caller's work area, w[4 * l + g % 4] for group g of lane l.
struct sha256_state {
  __m128i abef[lanes];  // A (highest lane), B, E, F
  __m128i cdgh[lanes];  // C (highest lane), D, G, H
};

// Steps 4G to 4G + 3 of lane L's block.
template <int G, unsigned L>
[[gnu::always_inline]] inline void sha256_lane_group(sha256_state& s, __m128i* w,
                                                     const std::uint8_t* const* blocks, __m128i k) {
  __m128i* lw = w + 4 * L;
  if constexpr (G < 4) {
    lw[G % 4] = sha256_load_words(blocks[L] + 16 * G);
  } else {
    const __m128i w7 = _mm_alignr_epi8(lw[(G + 3) % 4], lw[(G + 2) % 4], 4);
    lw[G % 4] = _mm_sha256msg2_epu32(
        _mm_add_epi32(_mm_sha256msg1_epu32(lw[G % 4], lw[(G + 1) % 4]), w7), lw[(G + 3) % 4]);
  }
  const __m128i wk = _mm_add_epi32(lw[G % 4], k);
  s.cdgh[L] = _mm_sha256rnds2_epu32(s.cdgh[L], s.abef[L], wk);
  s.abef[L] = _mm_sha256rnds2_epu32(s.abef[L], s.cdgh[L], _mm_shuffle_epi32(wk, 0x0e));
}

template <int G, unsigned... L>
[[gnu::always_inline]] inline void sha256_group(sha256_state& s, __m128i* w,
                                                const std::uint8_t* const* blocks,
                                                std::integer_sequence<unsigned, L...>) {
  __m128i k;
  __builtin_memcpy(&k, sha256_round_constants + 4 * G, sizeof k);
  (sha256_lane_group<G, L>(s, w, blocks, k), ...);
}

template <int... G>
[[gnu::always_inline]] inline void sha256_groups(sha256_state& s, __m128i* w,
                                                 const std::uint8_t* const* blocks,
                                                 std::integer_sequence<int, G...>) {
  (sha256_group<G>(s, w, blocks, std::make_integer_sequence<unsigned, lanes>{}), ...);
}

// The 16 bytes of `v` in reverse order: four big-endian words as values,
// the first in the highest lane, and back.
[[gnu::always_inline]] inline __m128i reversed(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL));
}

}  // namespace

void sha256_compress_shani(const std::uint8_t* from, std::uint8_t* state,
                           const std::uint8_t* const* blocks, void* work) {
  __m128i* w = static_cast<__m128i*>(work);
  sha256_state s;
  sha256_state in;
  for (unsigned l = 0; l < lanes; ++l) {
    // Lane l's chaining words are A to H big-endian at from + 32 * l (and
    // the results go to state + 32 * l). Reversed, its halves hold D, C, B,
    // A and H, G, F, E from the lowest lane up; ABEF holds F, E, B, A and
    // CDGH holds H, G, D, C.
    __m128i abcd;
    __m128i efgh;
    __builtin_memcpy(&abcd, from + 32 * l, sizeof abcd);
    __builtin_memcpy(&efgh, from + 32 * l + 16, sizeof efgh);
    abcd = reversed(abcd);
    efgh = reversed(efgh);
    in.abef[l] = _mm_unpackhi_epi64(efgh, abcd);
    in.cdgh[l] = _mm_unpacklo_epi64(efgh, abcd);
    s.abef[l] = in.abef[l];
    s.cdgh[l] = in.cdgh[l];
  }
  sha256_groups(s, w, blocks, std::make_integer_sequence<int, 16>{});
  for (unsigned l = 0; l < lanes; ++l) {
    const __m128i abef = _mm_add_epi32(s.abef[l], in.abef[l]);
    const __m128i cdgh = _mm_add_epi32(s.cdgh[l], in.cdgh[l]);
    const __m128i abcd = reversed(_mm_unpackhi_epi64(cdgh, abef));
    const __m128i efgh = reversed(_mm_unpacklo_epi64(cdgh, abef));
    __builtin_memcpy(state + 32 * l, &abcd, sizeof abcd);
    __builtin_memcpy(state + 32 * l + 16, &efgh, sizeof efgh);
  }
  // The vectors held message words, which may come from a password.
  clear_sse_registers();
}

}  // namespace schemehash::detail
