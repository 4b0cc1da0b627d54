// SHA-1's compression on the x86 SHA extensions for four messages at once,
// one per lane of the batch. This is the only file built with -msse4.1 -msha
// for SHA-1's batches; batch.cpp calls into it only after CPUID has reported
// SHA, SSSE3 and SSE4.1.
//
// Each lane runs the steps as sha1_shani.cpp does (SHA1RNDS4 for four steps
// of FIPS 180-1, section 7, SHA1NEXTE for E, SHA1MSG1 and SHA1MSG2 for four
// schedule words), and the lanes' steps are issued one after the other: a
// lane's SHA1RNDS4 waits for the one before it, so independent chains keep
// the unit busy where one would leave it idle. The lanes are unrolled at
// compile time, so that every lane's ABCD and E stay in registers.

#include <immintrin.h>

#include <utility>

#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

constexpr unsigned lanes = shani_lanes;

// The 16 bytes of `v` in reverse order: bytes 4i..4i+3 as big-endian words,
// word 0 in the highest lane, and back.
[[gnu::always_inline]] inline __m128i sha1_load_words_of(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL));
}

[[gnu::always_inline]] inline __m128i sha1_load_words(const std::uint8_t* p) {
  __m128i v;
  __builtin_memcpy(&v, p, sizeof v);
  return sha1_load_words_of(v);
}

// What every lane's steps carry from group to group; the schedule words live
// in the caller's work area, w[4 * l + g % 4] for group g of lane l.
struct sha1_state {
  __m128i abcd[lanes];    // A (highest lane), B, C, D
  __m128i e[lanes];       // E of step 0, in the highest lane
  __m128i before[lanes];  // ABCD as it stood before the latest group of steps
};

// Steps 4G to 4G + 3 of lane L's block.
template <int G, unsigned L>
[[gnu::always_inline]] inline void sha1_lane_group(sha1_state& s, __m128i* w,
                                                   const std::uint8_t* const* blocks) {
  __m128i* lw = w + 4 * L;
  if constexpr (G < 4) {
    lw[G % 4] = sha1_load_words(blocks[L] + 16 * G);
  } else {
    lw[G % 4] = _mm_sha1msg2_epu32(
        _mm_xor_si128(_mm_sha1msg1_epu32(lw[G % 4], lw[(G + 1) % 4]), lw[(G + 2) % 4]),
        lw[(G + 3) % 4]);
  }
  const __m128i e_and_w =
      G == 0 ? _mm_add_epi32(s.e[L], lw[G % 4]) : _mm_sha1nexte_epu32(s.before[L], lw[G % 4]);
  s.before[L] = s.abcd[L];
  s.abcd[L] = _mm_sha1rnds4_epu32(s.abcd[L], e_and_w, G / 5);
}

template <int G, unsigned... L>
[[gnu::always_inline]] inline void sha1_group(sha1_state& s, __m128i* w,
                                              const std::uint8_t* const* blocks,
                                              std::integer_sequence<unsigned, L...>) {
  (sha1_lane_group<G, L>(s, w, blocks), ...);
}

template <int... G>
[[gnu::always_inline]] inline void sha1_groups(sha1_state& s, __m128i* w,
                                               const std::uint8_t* const* blocks,
                                               std::integer_sequence<int, G...>) {
  (sha1_group<G>(s, w, blocks, std::make_integer_sequence<unsigned, lanes>{}), ...);
}

}  // namespace

void sha1_compress_shani(const std::uint8_t* from, std::uint8_t* state,
                         const std::uint8_t* const* blocks, void* work) {
  __m128i* w = static_cast<__m128i*>(work);
  sha1_state s;
  __m128i abcd_in[lanes];
  __m128i e_in[lanes];
  // Lane l's chaining words are A to E big-endian at from + 20 * l: A to D
  // as the schedule's words load, E from bytes 16 to 19 (bytes 12 to 15 of
  // the 16 from byte 4), reversed into the highest lane. The results go to
  // state + 20 * l the same way back: E's bytes reversed into the lowest
  // four.
  const __m128i e_from = _mm_set_epi8(12, 13, 14, 15, -128, -128, -128, -128, -128, -128, -128,
                                      -128, -128, -128, -128, -128);
  for (unsigned l = 0; l < lanes; ++l) {
    abcd_in[l] = sha1_load_words(from + 20 * l);
    __m128i v;
    __builtin_memcpy(&v, from + 20 * l + 4, sizeof v);
    e_in[l] = _mm_shuffle_epi8(v, e_from);
    s.abcd[l] = abcd_in[l];
    s.e[l] = e_in[l];
  }
  sha1_groups(s, w, blocks, std::make_integer_sequence<int, 20>{});
  const __m128i e_to = _mm_set_epi8(-128, -128, -128, -128, -128, -128, -128, -128, -128, -128,
                                    -128, -128, 12, 13, 14, 15);
  for (unsigned l = 0; l < lanes; ++l) {
    // E after step 79 is A before step 76 rotated by 30 bits.
    const __m128i e = _mm_shuffle_epi8(_mm_sha1nexte_epu32(s.before[l], e_in[l]), e_to);
    const __m128i abcd = sha1_load_words_of(_mm_add_epi32(s.abcd[l], abcd_in[l]));
    __builtin_memcpy(state + 20 * l, &abcd, sizeof abcd);
    const int e_bytes = _mm_cvtsi128_si32(e);
    __builtin_memcpy(state + 20 * l + 16, &e_bytes, 4);
  }
  // The vectors held message words, which may come from a password.
  clear_sse_registers();
}

}  // namespace schemehash::detail
