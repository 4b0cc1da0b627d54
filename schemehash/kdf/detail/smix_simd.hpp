#pragma once

// Internal to the SSE2 SMix kernel (smix_kernel.hpp): the block operations
// on 128-bit vectors, included by the kernel's file, which alone is compiled
// with the instruction-set flags (so everything here has internal linkage). A held block is four
// vectors: its words 0-3, 4-7, 8-11 and 12-15, which hold RFC 7914's diagonals (words 0, 5, 10, 15;
// 4, 9, 14, 3; 8, 13, 2, 7; 12, 1, 6, 11), so that Salsa20's column and row steps are whole-vector
// operations between lane rotations; and pwxform's four lanes are the four vectors, each two 64-bit
// halves.

#include <emmintrin.h>

#include <cstdint>

#include "schemehash/kdf/detail/smix_loops.hpp"

namespace schemehash::detail {

namespace {

struct simd_block {
  __m128i v[4];
};

[[gnu::always_inline]] inline simd_block simd_load(const std::uint32_t* p) {
  const auto* q = reinterpret_cast<const __m128i*>(p);
  return {
      {_mm_loadu_si128(q), _mm_loadu_si128(q + 1), _mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)}};
}

[[gnu::always_inline]] inline void simd_store(std::uint32_t* p, const simd_block& b) {
  auto* q = reinterpret_cast<__m128i*>(p);
  for (std::uint32_t i = 0; i < 4; ++i) {
    _mm_storeu_si128(q + i, b.v[i]);
  }
}

[[gnu::always_inline]] inline void simd_xor(simd_block* x, const simd_block& y) {
  for (std::uint32_t i = 0; i < 4; ++i) {
    x->v[i] = _mm_xor_si128(x->v[i], y.v[i]);
  }
}

template <int N>
[[gnu::always_inline]] inline __m128i simd_rotl(__m128i x) {
  return _mm_or_si128(_mm_slli_epi32(x, N), _mm_srli_epi32(x, 32 - N));
}

// The Salsa20 core with `Rounds` rounds on a held block: the column step,
// the lanes of rows 1 to 3 turned so that the row step lines up, the row
// step, and the lanes turned back. Only BlockMix_pwxform's Salsa20/2 runs
// here, on a block already in vectors.
template <unsigned Rounds>
[[gnu::always_inline]] inline void simd_salsa(simd_block* b) {
  __m128i x0 = b->v[0];
  __m128i x1 = b->v[1];
  __m128i x2 = b->v[2];
  __m128i x3 = b->v[3];
  for (unsigned round = 0; round < Rounds; round += 2) {
    x1 = _mm_xor_si128(x1, simd_rotl<7>(_mm_add_epi32(x0, x3)));
    x2 = _mm_xor_si128(x2, simd_rotl<9>(_mm_add_epi32(x1, x0)));
    x3 = _mm_xor_si128(x3, simd_rotl<13>(_mm_add_epi32(x2, x1)));
    x0 = _mm_xor_si128(x0, simd_rotl<18>(_mm_add_epi32(x3, x2)));
    x1 = _mm_shuffle_epi32(x1, 0x93);
    x2 = _mm_shuffle_epi32(x2, 0x4e);
    x3 = _mm_shuffle_epi32(x3, 0x39);
    x3 = _mm_xor_si128(x3, simd_rotl<7>(_mm_add_epi32(x0, x1)));
    x2 = _mm_xor_si128(x2, simd_rotl<9>(_mm_add_epi32(x3, x0)));
    x1 = _mm_xor_si128(x1, simd_rotl<13>(_mm_add_epi32(x2, x3)));
    x0 = _mm_xor_si128(x0, simd_rotl<18>(_mm_add_epi32(x1, x2)));
    x1 = _mm_shuffle_epi32(x1, 0x39);
    x2 = _mm_shuffle_epi32(x2, 0x4e);
    x3 = _mm_shuffle_epi32(x3, 0x93);
  }
  b->v[0] = _mm_add_epi32(b->v[0], x0);
  b->v[1] = _mm_add_epi32(b->v[1], x1);
  b->v[2] = _mm_add_epi32(b->v[2], x2);
  b->v[3] = _mm_add_epi32(b->v[3], x3);
}

// The low and high words of a lane's first half.
[[gnu::always_inline]] inline void simd_first_words(__m128i lane, std::uint32_t* lo,
                                                    std::uint32_t* hi) {
#if defined(__x86_64__)
  const auto w = static_cast<std::uint64_t>(_mm_cvtsi128_si64(lane));
  *lo = static_cast<std::uint32_t>(w);
  *hi = static_cast<std::uint32_t>(w >> 32);
#else
  *lo = static_cast<std::uint32_t>(_mm_cvtsi128_si32(lane));
  *hi = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(lane, 32)));
#endif
}

// One pwxform round on one lane: hi * lo of both halves by one PMULUDQ, plus
// the S0 entry, XOR the S1 entry, each entry one load.
[[gnu::always_inline]] inline __m128i simd_pwxform_lane(__m128i x, const std::uint8_t* s0,
                                                        const std::uint8_t* s1) {
  std::uint32_t lo = 0;
  std::uint32_t hi = 0;
  simd_first_words(x, &lo, &hi);
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + (lo & 4080U)));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + (hi & 4080U)));
  const __m128i v = _mm_mul_epu32(x, _mm_srli_epi64(x, 32));
  return _mm_xor_si128(_mm_add_epi64(v, a), b);
}

// pwxform (see smix.cpp) with each lane one vector, the four lanes in four
// registers through all six rounds (each lane is a chain of its own), the
// results of rounds 1 to 4 stored to S2.
[[gnu::always_inline]] inline void simd_pwxform(simd_block* x, pwxform_context* ctx) {
  const auto* s0 = reinterpret_cast<const std::uint8_t*>(ctx->s0);
  const auto* s1 = reinterpret_cast<const std::uint8_t*>(ctx->s1);
  auto* s2 = reinterpret_cast<__m128i*>(ctx->s2) + ctx->w / 2;
  __m128i x0 = x->v[0];
  __m128i x1 = x->v[1];
  __m128i x2 = x->v[2];
  __m128i x3 = x->v[3];
  for (unsigned round = 0; round < 6; ++round) {
    x0 = simd_pwxform_lane(x0, s0, s1);
    x1 = simd_pwxform_lane(x1, s0, s1);
    x2 = simd_pwxform_lane(x2, s0, s1);
    x3 = simd_pwxform_lane(x3, s0, s1);
    if (round != 0 && round != 5) {
      _mm_storeu_si128(s2, x0);
      _mm_storeu_si128(s2 + 1, x1);
      _mm_storeu_si128(s2 + 2, x2);
      _mm_storeu_si128(s2 + 3, x3);
      s2 += 4;
    }
  }
  x->v[0] = x0;
  x->v[1] = x1;
  x->v[2] = x2;
  x->v[3] = x3;
  const std::uint32_t w = ctx->w + 32;
  ctx->s0 = ctx->s2;
  ctx->s2 = ctx->s1;
  ctx->s1 = const_cast<std::uint32_t*>(reinterpret_cast<const std::uint32_t*>(s0));
  ctx->w = w & 511U;
}

// Block k of a ^ b (b null: a alone), and into `save` when given.
template <bool HasB, bool Save>
[[gnu::always_inline]] inline simd_block simd_combine(const std::uint32_t* a,
                                                      const std::uint32_t* b, std::uint32_t* save,
                                                      std::uint32_t k) {
  simd_block t = simd_load(a + 16 * k);
  if constexpr (HasB) {
    simd_xor(&t, simd_load(b + 16 * k));
  }
  if constexpr (Save) {
    simd_store(save + 16 * k, t);
  }
  return t;
}

template <bool HasB, bool Save>
void simd_blockmix_pwxform(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* save,
                           std::uint32_t* out, std::uint32_t r, pwxform_context* ctx) {
  const std::uint32_t last = 2 * r - 1;
  simd_block x = simd_load(a + 16 * last);
  if constexpr (HasB) {
    simd_xor(&x, simd_load(b + 16 * last));
  }
  for (std::uint32_t k = 0; k < last; ++k) {
    simd_xor(&x, simd_combine<HasB, Save>(a, b, save, k));
    simd_pwxform(&x, ctx);
    simd_store(out + 16 * k, x);
  }
  simd_xor(&x, simd_combine<HasB, Save>(a, b, save, last));
  simd_pwxform(&x, ctx);
  simd_salsa<2>(&x);
  simd_store(out + 16 * last, x);
  mem_zero(&x, sizeof x);
}

struct simd_ops {
  // Salsa20/8 runs faster in general registers (see smix_loops.hpp).
  static void blockmix_salsa8(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* save,
                              std::uint32_t* out, std::uint32_t r) {
    scalar_blockmix_salsa8(a, b, save, out, r);
  }

  static void blockmix_pwxform(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* save,
                               std::uint32_t* out, std::uint32_t r, pwxform_context* ctx) {
    if (b == nullptr) {
      simd_blockmix_pwxform<false, false>(a, b, save, out, r, ctx);
    } else if (save == nullptr) {
      simd_blockmix_pwxform<true, false>(a, b, save, out, r, ctx);
    } else {
      simd_blockmix_pwxform<true, true>(a, b, save, out, r, ctx);
    }
  }
};

}  // namespace

}  // namespace schemehash::detail
