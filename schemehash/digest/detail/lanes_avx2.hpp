#pragma once

// Vector helpers of the AVX2 lane compressions. Included only by the files
// built with -mavx2 (schemehash/digest/*_batch_avx2.cpp), which the library
// calls only after CPUID has reported AVX2; every function here is always
// inlined, so no copy of one is left for other code to link against.
//
// A vector holds one 32-bit word (or 64-bit word) of each lane, lane l in
// element l.

#include <immintrin.h>

#include <cstdint>

namespace schemehash::detail::lanes {

using vec = __m256i;

[[gnu::always_inline]] inline vec load(const void* p) {
  vec v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void store(void* p, vec v) { __builtin_memcpy(p, &v, sizeof v); }

[[gnu::always_inline]] inline vec add32(vec a, vec b) { return _mm256_add_epi32(a, b); }
[[gnu::always_inline]] inline vec add64(vec a, vec b) { return _mm256_add_epi64(a, b); }
[[gnu::always_inline]] inline vec sub32(vec a, vec b) { return _mm256_sub_epi32(a, b); }
[[gnu::always_inline]] inline vec bxor(vec a, vec b) { return _mm256_xor_si256(a, b); }
[[gnu::always_inline]] inline vec band(vec a, vec b) { return _mm256_and_si256(a, b); }
[[gnu::always_inline]] inline vec bor(vec a, vec b) { return _mm256_or_si256(a, b); }
// a & ~b
[[gnu::always_inline]] inline vec band_not(vec a, vec b) { return _mm256_andnot_si256(b, a); }
[[gnu::always_inline]] inline vec bnot(vec a) { return _mm256_xor_si256(a, _mm256_set1_epi32(-1)); }
[[gnu::always_inline]] inline vec word32(std::uint32_t w) {
  return _mm256_set1_epi32(static_cast<int>(w));
}
[[gnu::always_inline]] inline vec word64(std::uint64_t w) {
  return _mm256_set1_epi64x(static_cast<long long>(w));
}

// A rotation by whole bytes moves bytes within each word: one byte shuffle
// where shifts take two shifts and an OR.
template <int N>
[[gnu::always_inline]] inline vec rotl32(vec x) {
  if constexpr (N == 8) {
    return _mm256_shuffle_epi8(
        x, _mm256_setr_epi8(3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14, 3, 0, 1, 2, 7, 4,
                            5, 6, 11, 8, 9, 10, 15, 12, 13, 14));
  } else if constexpr (N == 16) {
    return _mm256_shuffle_epi8(
        x, _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7,
                            4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
  } else {
    return _mm256_or_si256(_mm256_slli_epi32(x, N), _mm256_srli_epi32(x, 32 - N));
  }
}

template <int N>
[[gnu::always_inline]] inline vec rotr32(vec x) {
  return _mm256_or_si256(_mm256_srli_epi32(x, N), _mm256_slli_epi32(x, 32 - N));
}

template <int N>
[[gnu::always_inline]] inline vec rotr64(vec x) {
  return _mm256_or_si256(_mm256_srli_epi64(x, N), _mm256_slli_epi64(x, 64 - N));
}

// Reverses the bytes of every 32-bit (64-bit) element: x86 loads words least
// significant byte first, and SHA's words are big-endian.
[[gnu::always_inline]] inline vec byte_swap32(vec x) {
  const vec order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                     3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  return _mm256_shuffle_epi8(x, order);
}

[[gnu::always_inline]] inline vec byte_swap64(vec x) {
  const vec order = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,  //
                                     7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  return _mm256_shuffle_epi8(x, order);
}

// Words 8h to 8h+7 (32 bytes from byte 32h) of the blocks of eight lanes,
// transposed: out[j] holds word 8h+j of every lane, each as x86 loads it
// (little-endian). Eight loads, then an 8x8 transpose of 32-bit elements.
[[gnu::always_inline]] inline void load_transposed32(const std::uint8_t* const* blocks, unsigned h,
                                                     vec* out) {
  const unsigned at = 32U * h;
  const vec r0 = load(blocks[0] + at);
  const vec r1 = load(blocks[1] + at);
  const vec r2 = load(blocks[2] + at);
  const vec r3 = load(blocks[3] + at);
  const vec r4 = load(blocks[4] + at);
  const vec r5 = load(blocks[5] + at);
  const vec r6 = load(blocks[6] + at);
  const vec r7 = load(blocks[7] + at);
  // Pairs of lanes: (0 1 0 1 | 4 5 4 5) of words 0 1 | 4 5, and of 2 3 | 6 7.
  const vec t0 = _mm256_unpacklo_epi32(r0, r1);
  const vec t1 = _mm256_unpackhi_epi32(r0, r1);
  const vec t2 = _mm256_unpacklo_epi32(r2, r3);
  const vec t3 = _mm256_unpackhi_epi32(r2, r3);
  const vec t4 = _mm256_unpacklo_epi32(r4, r5);
  const vec t5 = _mm256_unpackhi_epi32(r4, r5);
  const vec t6 = _mm256_unpacklo_epi32(r6, r7);
  const vec t7 = _mm256_unpackhi_epi32(r6, r7);
  // Quads of lanes: lanes 0-3 of words j and j+4, one per half.
  const vec u0 = _mm256_unpacklo_epi64(t0, t2);
  const vec u1 = _mm256_unpackhi_epi64(t0, t2);
  const vec u2 = _mm256_unpacklo_epi64(t1, t3);
  const vec u3 = _mm256_unpackhi_epi64(t1, t3);
  const vec u4 = _mm256_unpacklo_epi64(t4, t6);
  const vec u5 = _mm256_unpackhi_epi64(t4, t6);
  const vec u6 = _mm256_unpacklo_epi64(t5, t7);
  const vec u7 = _mm256_unpackhi_epi64(t5, t7);
  // Halves joined: lanes 0-3 from the u of lanes 0-3, lanes 4-7 from the other.
  out[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
  out[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
  out[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
  out[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
  out[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
  out[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
  out[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
  out[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// Words 4h to 4h+3 (32 bytes from byte 32h) of the blocks of four lanes of
// 64-bit words, transposed: out[j] holds word 4h+j of every lane.
[[gnu::always_inline]] inline void load_transposed64(const std::uint8_t* const* blocks, unsigned h,
                                                     vec* out) {
  const unsigned at = 32U * h;
  const vec r0 = load(blocks[0] + at);
  const vec r1 = load(blocks[1] + at);
  const vec r2 = load(blocks[2] + at);
  const vec r3 = load(blocks[3] + at);
  // (lane 0 word j, lane 1 word j) for j = 0 | 2 and j = 1 | 3.
  const vec t0 = _mm256_unpacklo_epi64(r0, r1);
  const vec t1 = _mm256_unpackhi_epi64(r0, r1);
  const vec t2 = _mm256_unpacklo_epi64(r2, r3);
  const vec t3 = _mm256_unpackhi_epi64(r2, r3);
  out[0] = _mm256_permute2x128_si256(t0, t2, 0x20);
  out[1] = _mm256_permute2x128_si256(t1, t3, 0x20);
  out[2] = _mm256_permute2x128_si256(t0, t2, 0x31);
  out[3] = _mm256_permute2x128_si256(t1, t3, 0x31);
}

// The four chaining words of a group of eight lanes of MD4 or MD5.
struct four_words {
  vec a, b, c, d;
};

// One compression of sixteen lanes of MD4 or MD5 as two groups of eight:
// the blocks' words loaded (X[j] is bytes 4j..4j+3, little-endian, as x86
// loads them), `steps(v0, v1, x0, x1)` running both groups' steps side by
// side, and the result added to the chaining words. Word i of lanes 0-7 is
// at from + 16i (state + 16i), of lanes 8-15 at from + 16i + 8.
template <class Steps>
[[gnu::always_inline]] inline void compress_two_groups(const std::uint32_t* from,
                                                       std::uint32_t* state,
                                                       const std::uint8_t* const* blocks,
                                                       void* work, Steps steps) {
  vec* x = static_cast<vec*>(work);
  load_transposed32(blocks, 0, x);
  load_transposed32(blocks, 1, x + 8);
  load_transposed32(blocks + 8, 0, x + 16);
  load_transposed32(blocks + 8, 1, x + 24);
  const four_words h0 = {load(from), load(from + 16), load(from + 32), load(from + 48)};
  const four_words h1 = {load(from + 8), load(from + 24), load(from + 40), load(from + 56)};
  four_words v0 = h0;
  four_words v1 = h1;
  steps(v0, v1, x, x + 16);
  store(state, add32(h0.a, v0.a));
  store(state + 16, add32(h0.b, v0.b));
  store(state + 32, add32(h0.c, v0.c));
  store(state + 48, add32(h0.d, v0.d));
  store(state + 8, add32(h1.a, v1.a));
  store(state + 24, add32(h1.b, v1.b));
  store(state + 40, add32(h1.c, v1.c));
  store(state + 56, add32(h1.d, v1.d));
}

}  // namespace schemehash::detail::lanes
