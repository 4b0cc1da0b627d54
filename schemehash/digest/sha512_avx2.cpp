// The SHA-512 block kernel on AVX2, BMI1 and BMI2. This is the only file
// built with -mavx2 -mbmi -mbmi2, and only for x86 targets; sha512.cpp calls
// into it only after CPUID has reported all three (and XGETBV that the OS
// saves the AVX registers).
//
// The steps of FIPS 180-4, section 6.4.2, run on the general registers as in
// the portable kernel, with BMI2's RORX for the rotations and Ch(e, f, g) =
// (e & f) ^ (~e & g) added as its two halves, which share no bit (BMI1's
// ANDN makes the second one instruction). The message schedule runs beside
// them on the vector unit, two words to a vector: while the steps of words
// t and t + 1 run, the vectors compute W(t + 16) and W(t + 17), add K, and
// store the sums into a 16-word ring on the stack that the steps read. The
// two words of a vector need no other word of their own vector:
//   W(t)     = sigma1(W(t-2)) + W(t-7) + sigma0(W(t-15)) + W(t-16),
//   W(t + 1) = sigma1(W(t-1)) + W(t-6) + sigma0(W(t-14)) + W(t-15).
// The vectors are 128 bits wide: a variant that ran two blocks at once in
// 256-bit vectors, halving the schedule's instructions, measured slower here,
// as its vectors no longer fitted the registers.

#include <immintrin.h>

#include <utility>

#include "schemehash/detail/endian.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/sha512_kernel.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

namespace {

// Bytes 8i..8i+7 of the 16 at `p` as big-endian words, word 0 in the lower
// lane: each group of eight bytes reversed.
[[gnu::always_inline]] inline __m128i sha512_load_words(const std::uint8_t* p) {
  __m128i v;
  __builtin_memcpy(&v, p, sizeof v);
  return _mm_shuffle_epi8(v, _mm_set_epi64x(0x08090a0b0c0d0e0fLL, 0x0001020304050607LL));
}

// sigma0(x) = ROTR^1(x) ^ ROTR^8(x) ^ SHR^7(x) (section 4.1.3) in each lane;
// the rotation by a whole byte is a byte shuffle.
[[gnu::always_inline]] inline __m128i sha512_sigma0(__m128i x) {
  const __m128i rotr8 =
      _mm_shuffle_epi8(x, _mm_set_epi64x(0x080f0e0d0c0b0a09LL, 0x0007060504030201LL));
  const __m128i rotr1 = _mm_or_si128(_mm_srli_epi64(x, 1), _mm_slli_epi64(x, 63));
  return _mm_xor_si128(_mm_xor_si128(rotr1, rotr8), _mm_srli_epi64(x, 7));
}

// sigma1(x) = ROTR^19(x) ^ ROTR^61(x) ^ SHR^6(x) in each lane.
[[gnu::always_inline]] inline __m128i sha512_sigma1(__m128i x) {
  const __m128i rotr19 = _mm_or_si128(_mm_srli_epi64(x, 19), _mm_slli_epi64(x, 45));
  const __m128i rotr61 = _mm_or_si128(_mm_srli_epi64(x, 61), _mm_slli_epi64(x, 3));
  return _mm_xor_si128(_mm_xor_si128(rotr19, rotr61), _mm_srli_epi64(x, 6));
}

struct sha512_avx2_vars {
  std::uint64_t a, b, c, d, e, f, g, h;
  std::uint64_t b_xor_c;  // Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)), as in sha512.cpp
};

// What the steps of one block carry: the working variables, the schedule
// words of pairs p..p+7 (pair p, words 2p and 2p + 1, in x[p % 8]) and the
// ring of W(t) + K(t), word t in slot t mod 16, the one thing in memory.
struct sha512_avx2_block {
  sha512_avx2_vars v;
  __m128i x[8];
  std::uint64_t* wk;
};

// Makes the compiler take the ring's words from memory, each as the operand
// of the step's first addition, instead of moving them out of the vectors
// one by one, which costs two instructions a word.
[[gnu::always_inline]] inline void sha512_avx2_through_memory(std::uint64_t* wk) {
  __asm__("" : "+m"(*reinterpret_cast<std::uint64_t(*)[16]>(wk)));
}

// Step T of FIPS 180-4, section 6.4.2, in the order of sha512.cpp's step.
template <unsigned T>
[[gnu::always_inline]] inline void sha512_avx2_step(sha512_avx2_vars& v, const std::uint64_t* wk) {
  std::uint64_t t1 = v.h + wk[T & 15U];
  t1 += ~v.e & v.g;
  t1 += v.e & v.f;
  t1 += rotr64(v.e, 14) ^ rotr64(v.e, 18) ^ rotr64(v.e, 41);
  const std::uint64_t a_xor_b = v.a ^ v.b;
  const std::uint64_t t2 =
      (rotr64(v.a, 28) ^ rotr64(v.a, 34) ^ rotr64(v.a, 39)) + (v.b ^ (a_xor_b & v.b_xor_c));
  v = {t1 + t2, v.a, v.b, v.c, v.d + t1, v.e, v.f, v.g, a_xor_b};
}

// The sum of pair P's words `w` with K(2P) and K(2P + 1) into the ring.
template <unsigned P>
[[gnu::always_inline]] inline void sha512_avx2_store(std::uint64_t* wk, __m128i w) {
  __m128i k;
  __builtin_memcpy(&k, sha512_round_constants + 2 * P, sizeof k);
  const __m128i sum = _mm_add_epi64(w, k);
  __builtin_memcpy(wk + ((2 * P) & 15U), &sum, sizeof sum);
}

// Words 2P and 2P + 1 of the block into x[P].
template <unsigned P>
[[gnu::always_inline]] inline void sha512_avx2_load(sha512_avx2_block& s,
                                                    const std::uint8_t* block) {
  s.x[P] = sha512_load_words(block + 16 * P);
  sha512_avx2_store<P>(s.wk, s.x[P]);
}

// Words 2P + 16 and 2P + 17 into x[P % 8] (which held pair P), where the
// steps of pair P have just read theirs.
template <unsigned P>
[[gnu::always_inline]] inline void sha512_avx2_schedule(sha512_avx2_block& s) {
  __m128i* x = s.x;
  const __m128i w15 = _mm_alignr_epi8(x[(P + 1) % 8], x[P % 8], 8);
  const __m128i w7 = _mm_alignr_epi8(x[(P + 5) % 8], x[(P + 4) % 8], 8);
  const __m128i w = _mm_add_epi64(_mm_add_epi64(x[P % 8], sha512_sigma0(w15)),
                                  _mm_add_epi64(w7, sha512_sigma1(x[(P + 7) % 8])));
  x[P % 8] = w;
  sha512_avx2_store<P + 8>(s.wk, w);
  sha512_avx2_through_memory(s.wk);
}

// Steps 2P and 2P + 1, and the schedule eight pairs ahead.
template <unsigned P>
[[gnu::always_inline]] inline void sha512_avx2_pair(sha512_avx2_block& s) {
  sha512_avx2_step<2 * P>(s.v, s.wk);
  sha512_avx2_step<2 * P + 1>(s.v, s.wk);
  if constexpr (P + 8 < 40) {
    sha512_avx2_schedule<P>(s);
  }
}

template <unsigned... P>
[[gnu::always_inline]] inline void sha512_avx2_loads(sha512_avx2_block& s,
                                                     const std::uint8_t* block,
                                                     std::integer_sequence<unsigned, P...>) {
  (sha512_avx2_load<P>(s, block), ...);
  sha512_avx2_through_memory(s.wk);
}

template <unsigned... P>
[[gnu::always_inline]] inline void sha512_avx2_pairs(sha512_avx2_block& s,
                                                     std::integer_sequence<unsigned, P...>) {
  (sha512_avx2_pair<P>(s), ...);
}

}  // namespace

void sha512_blocks_avx2(std::uint64_t* state, const std::uint8_t* blocks, std::uint32_t count) {
  alignas(16) std::uint64_t ring[16];
  sha512_avx2_block s;
  s.wk = ring;
  for (std::uint32_t n = 0; n < count; ++n) {
    s.v = {state[0], state[1], state[2], state[3],           state[4],
           state[5], state[6], state[7], state[1] ^ state[2]};
    sha512_avx2_loads(s, blocks + 128U * n, std::make_integer_sequence<unsigned, 8>{});
    sha512_avx2_pairs(s, std::make_integer_sequence<unsigned, 40>{});
    state[0] += s.v.a;
    state[1] += s.v.b;
    state[2] += s.v.c;
    state[3] += s.v.d;
    state[4] += s.v.e;
    state[5] += s.v.f;
    state[6] += s.v.g;
    state[7] += s.v.h;
  }
  // The ring and the vectors determine the last block, which may hold a
  // password: the ring is wiped, and VZEROALL clears every vector register.
  mem_zero(ring, sizeof ring);
  _mm256_zeroall();
}

}  // namespace schemehash::detail
