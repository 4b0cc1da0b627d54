// The SHA-1 block kernel on the x86 SHA extensions. This is the only file
// built with -msse4.1 -msha, and only for x86 targets; sha1.cpp calls into it only after CPUID has
// reported SHA, SSSE3 and SSE4.1, so no other code of the library ever meets
// these instructions.
//
// A vector holds four consecutive schedule words, the first in the highest
// lane, as the instructions expect. For each group of four steps SHA1RNDS4
// runs the steps (its immediate picks f(t) and K(t) of FIPS 180-1, sections
// 5 and 6: 0 for steps 0-19 up to 3 for steps 60-79); SHA1NEXTE derives the
// group's E from A of four steps before and adds it to the group's first
// word; SHA1MSG1, a XOR and SHA1MSG2 compute four schedule words
// W(t) = S^1(W(t-3) ^ W(t-8) ^ W(t-14) ^ W(t-16)).

#include <immintrin.h>

#include <utility>

#include "schemehash/digest/detail/sha1_kernel.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"
#include "schemehash/digest/sha1.hpp"

namespace schemehash::detail {

namespace {

// Bytes 4i..4i+3 of the 16 at `p` as big-endian words, word 0 in the highest
// lane: the 16 bytes in reverse order.
[[gnu::always_inline]] inline __m128i sha1_load_words(const std::uint8_t* p) {
  __m128i v;
  __builtin_memcpy(&v, p, sizeof v);
  return _mm_shuffle_epi8(v, _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL));
}

// What one block's steps carry from group to group.
struct sha1_lanes {
  __m128i abcd;    // A (highest lane), B, C, D
  __m128i e;       // E of step 0, in the highest lane
  __m128i before;  // ABCD as it stood before the latest group of steps
  __m128i w[4];    // schedule words of group g in w[g % 4]
};

// Steps 4G to 4G + 3 of one block.
template <int G>
[[gnu::always_inline]] inline void sha1_group(sha1_lanes& s, const std::uint8_t* block) {
  __m128i& w = s.w[G % 4];
  if constexpr (G < 4) {
    w = sha1_load_words(block + 16 * G);
  } else {
    // w holds group G - 4; the other three slots groups G - 3 to G - 1.
    w = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w, s.w[(G + 1) % 4]), s.w[(G + 2) % 4]),
                           s.w[(G + 3) % 4]);
  }
  const __m128i e_and_w = G == 0 ? _mm_add_epi32(s.e, w) : _mm_sha1nexte_epu32(s.before, w);
  s.before = s.abcd;
  s.abcd = _mm_sha1rnds4_epu32(s.abcd, e_and_w, G / 5);
}

template <int... G>
[[gnu::always_inline]] inline void sha1_groups(sha1_lanes& s, const std::uint8_t* block,
                                               std::integer_sequence<int, G...>) {
  (sha1_group<G>(s, block), ...);
}

}  // namespace

void sha1_blocks_shani(std::uint32_t* state, const std::uint8_t* blocks, std::uint32_t count) {
  sha1_lanes s;
  __builtin_memcpy(&s.abcd, state, sizeof s.abcd);
  s.abcd = _mm_shuffle_epi32(s.abcd, 0x1b);
  s.e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);

  for (std::uint32_t n = 0; n < count; ++n) {
    const __m128i abcd_in = s.abcd;
    const __m128i e_in = s.e;
    sha1_groups(s, blocks + 64U * n, std::make_integer_sequence<int, 20>{});
    // E after step 79 is A before step 76 rotated by 30 bits.
    s.e = _mm_sha1nexte_epu32(s.before, e_in);
    s.abcd = _mm_add_epi32(s.abcd, abcd_in);
  }

  s.abcd = _mm_shuffle_epi32(s.abcd, 0x1b);
  __builtin_memcpy(state, &s.abcd, sizeof s.abcd);
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(s.e, 3));

  // The workspace as the 16-word circular schedule leaves it: slot t mod 16
  // holds W(t) for t = 64..79, the words of groups 16 to 19 in that order.
  for (int g = 0; g < 4; ++g) {
    const __m128i in_order = _mm_shuffle_epi32(s.w[g], 0x1b);
    __builtin_memcpy(sha1_workspace + 4 * g, &in_order, sizeof in_order);
  }
  // The vectors held the schedule, which may come from a password.
  clear_sse_registers();
}

}  // namespace schemehash::detail
