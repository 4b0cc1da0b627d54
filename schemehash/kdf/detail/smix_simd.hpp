#pragma once

// Internal to the x86 SMix kernels (smix_kernel.hpp): the block operations
// on vectors, included by each kernel's file, which alone is compiled with
// its instruction-set flags (so everything here has internal linkage, and
// what a vector step compiles to follows those flags).
//
// A held block is four rows of four words: its words 0-3, 4-7, 8-11 and
// 12-15, which hold RFC 7914's diagonals (words 0, 5, 10, 15; 4, 9, 14, 3;
// 8, 13, 2, 7; 12, 1, 6, 11), so that Salsa20's column and row steps are
// whole-row operations between turns of the rows' words. A vector of 128
// bits holds one row of one value, of 256 bits the same row of two values,
// of 512 bits of four: the values of smix_run_many, whose chains of steps
// are independent, run side by side in the lanes of one vector, and groups
// of vectors side by side in the instruction stream. pwxform's four lanes
// of a value are its four rows, each two 64-bit halves, one 128-bit vector
// each (its S-box lookups are a value's own).
//
// Every loop over values, groups and rows is unrolled (GCC's unroll pragma,
// which clang reads too), so that the compiler holds each row in a register
// of its own rather than in an array in memory.

#include <immintrin.h>

#include <cstdint>

#include "schemehash/kdf/detail/smix_loops.hpp"

namespace schemehash::detail {

namespace {

// A row of one value.
struct v128 {
  __m128i v;
  static constexpr std::uint32_t width = 1;
};

[[gnu::always_inline]] inline void vload(v128* x, const std::uint32_t* const* p, std::uint32_t at) {
  x->v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[0] + at));
}

[[gnu::always_inline]] inline void vstore(std::uint32_t* const* p, std::uint32_t at, v128 x) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p[0] + at), x.v);
}

[[gnu::always_inline]] inline v128 vadd(v128 a, v128 b) { return {_mm_add_epi32(a.v, b.v)}; }
[[gnu::always_inline]] inline v128 vxor(v128 a, v128 b) { return {_mm_xor_si128(a.v, b.v)}; }

template <int N>
[[gnu::always_inline]] inline v128 vrotl(v128 x) {
#if defined(__AVX512VL__)
  return {_mm_rol_epi32(x.v, N)};
#else
  return {_mm_or_si128(_mm_slli_epi32(x.v, N), _mm_srli_epi32(x.v, 32 - N))};
#endif
}

// The words of every row turned within their 128 bits.
template <int Order>
[[gnu::always_inline]] inline v128 vturn(v128 x) {
  return {_mm_shuffle_epi32(x.v, Order)};
}

#if defined(__AVX2__)
// A row of two values: the first in the low 128 bits.
struct v256 {
  __m256i v;
  static constexpr std::uint32_t width = 2;
};

[[gnu::always_inline]] inline void vload(v256* x, const std::uint32_t* const* p, std::uint32_t at) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[0] + at));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[1] + at));
  x->v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

[[gnu::always_inline]] inline void vstore(std::uint32_t* const* p, std::uint32_t at, v256 x) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p[0] + at), _mm256_castsi256_si128(x.v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p[1] + at), _mm256_extracti128_si256(x.v, 1));
}

[[gnu::always_inline]] inline v256 vadd(v256 a, v256 b) { return {_mm256_add_epi32(a.v, b.v)}; }
[[gnu::always_inline]] inline v256 vxor(v256 a, v256 b) { return {_mm256_xor_si256(a.v, b.v)}; }

template <int N>
[[gnu::always_inline]] inline v256 vrotl(v256 x) {
#if defined(__AVX512VL__)
  return {_mm256_rol_epi32(x.v, N)};
#else
  return {_mm256_or_si256(_mm256_slli_epi32(x.v, N), _mm256_srli_epi32(x.v, 32 - N))};
#endif
}

template <int Order>
[[gnu::always_inline]] inline v256 vturn(v256 x) {
  return {_mm256_shuffle_epi32(x.v, Order)};
}
#endif

#if defined(__AVX512F__)
// A row of four values, the first in the low 128 bits. (The all-lanes masks
// and zero extension spare g++ 12 the undefined vectors that its unmasked
// forms start from.)
constexpr __mmask16 all_words = 0xffff;

struct v512 {
  __m512i v;
  static constexpr std::uint32_t width = 4;
};

[[gnu::always_inline]] inline void vload(v512* x, const std::uint32_t* const* p, std::uint32_t at) {
  __m512i v = _mm512_zextsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p[0] + at)));
  v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[1] + at)), 1);
  v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[2] + at)), 2);
  x->v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[3] + at)), 3);
}

[[gnu::always_inline]] inline void vstore(std::uint32_t* const* p, std::uint32_t at, v512 x) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p[0] + at),
                   _mm512_maskz_extracti32x4_epi32(0xf, x.v, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p[1] + at),
                   _mm512_maskz_extracti32x4_epi32(0xf, x.v, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p[2] + at),
                   _mm512_maskz_extracti32x4_epi32(0xf, x.v, 2));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p[3] + at),
                   _mm512_maskz_extracti32x4_epi32(0xf, x.v, 3));
}

[[gnu::always_inline]] inline v512 vadd(v512 a, v512 b) { return {_mm512_add_epi32(a.v, b.v)}; }
[[gnu::always_inline]] inline v512 vxor(v512 a, v512 b) { return {_mm512_xor_si512(a.v, b.v)}; }

template <int N>
[[gnu::always_inline]] inline v512 vrotl(v512 x) {
  return {_mm512_maskz_rol_epi32(all_words, x.v, N)};
}

template <int Order>
[[gnu::always_inline]] inline v512 vturn(v512 x) {
  return {_mm512_maskz_shuffle_epi32(all_words, x.v, static_cast<_MM_PERM_ENUM>(Order))};
}
#endif

// The Salsa20 core with `Rounds` rounds on G groups of held blocks, each
// group four rows: the column step, the words of rows 1 to 3 turned so that
// the row step lines up, the row step, and the words turned back; then the
// input is added. The groups' steps alternate, so that each one's chain
// runs in the others' latencies.
template <unsigned Rounds, class V, std::uint32_t G>
[[gnu::always_inline]] inline void vsalsa(V (&b)[G][4]) {
  V x[G][4];
#pragma GCC unroll 16
  for (std::uint32_t g = 0; g < G; ++g) {
#pragma GCC unroll 16
    for (std::uint32_t i = 0; i < 4; ++i) {
      x[g][i] = b[g][i];
    }
  }
  for (unsigned round = 0; round < Rounds; round += 2) {
#pragma GCC unroll 16
    for (std::uint32_t g = 0; g < G; ++g) {
      x[g][1] = vxor(x[g][1], vrotl<7>(vadd(x[g][0], x[g][3])));
    }
#pragma GCC unroll 16
    for (std::uint32_t g = 0; g < G; ++g) {
      x[g][2] = vxor(x[g][2], vrotl<9>(vadd(x[g][1], x[g][0])));
    }
#pragma GCC unroll 16
    for (std::uint32_t g = 0; g < G; ++g) {
      x[g][3] = vxor(x[g][3], vrotl<13>(vadd(x[g][2], x[g][1])));
    }
#pragma GCC unroll 16
    for (std::uint32_t g = 0; g < G; ++g) {
      x[g][0] = vxor(x[g][0], vrotl<18>(vadd(x[g][3], x[g][2])));
      x[g][1] = vturn<0x93>(x[g][1]);
      x[g][2] = vturn<0x4e>(x[g][2]);
      x[g][3] = vturn<0x39>(x[g][3]);
    }
#pragma GCC unroll 16
    for (std::uint32_t g = 0; g < G; ++g) {
      x[g][3] = vxor(x[g][3], vrotl<7>(vadd(x[g][0], x[g][1])));
    }
#pragma GCC unroll 16
    for (std::uint32_t g = 0; g < G; ++g) {
      x[g][2] = vxor(x[g][2], vrotl<9>(vadd(x[g][3], x[g][0])));
    }
#pragma GCC unroll 16
    for (std::uint32_t g = 0; g < G; ++g) {
      x[g][1] = vxor(x[g][1], vrotl<13>(vadd(x[g][2], x[g][3])));
    }
#pragma GCC unroll 16
    for (std::uint32_t g = 0; g < G; ++g) {
      x[g][0] = vxor(x[g][0], vrotl<18>(vadd(x[g][1], x[g][2])));
      x[g][1] = vturn<0x39>(x[g][1]);
      x[g][2] = vturn<0x4e>(x[g][2]);
      x[g][3] = vturn<0x93>(x[g][3]);
    }
  }
#pragma GCC unroll 16
  for (std::uint32_t g = 0; g < G; ++g) {
#pragma GCC unroll 16
    for (std::uint32_t i = 0; i < 4; ++i) {
      b[g][i] = vadd(b[g][i], x[g][i]);
    }
  }
}

// Block k of a ^ b (b null: a alone) of each lane into `t`, G groups of
// V::width lanes, and into `save` when given.
template <bool HasB, bool Save, class V, std::uint32_t G, std::uint32_t L>
[[gnu::always_inline]] inline void vcombine(V (&t)[G][4], const mix_lanes<L>& m, std::uint32_t k) {
#pragma GCC unroll 16
  for (std::uint32_t g = 0; g < G; ++g) {
#pragma GCC unroll 16
    for (std::uint32_t i = 0; i < 4; ++i) {
      vload(&t[g][i], m.a + g * V::width, 16 * k + 4 * i);
      if constexpr (HasB) {
        V y;
        vload(&y, m.b + g * V::width, 16 * k + 4 * i);
        t[g][i] = vxor(t[g][i], y);
      }
      if constexpr (Save) {
        vstore(m.save + g * V::width, 16 * k + 4 * i, t[g][i]);
      }
    }
  }
}

// RFC 7914 section 4, BlockMix with Salsa20/8, in every lane (see
// smix_loops.hpp), rows of V::width lanes in each vector.
template <class V, std::uint32_t L, bool HasB, bool Save>
void vec_blockmix_salsa8(const mix_lanes<L>& m, std::uint32_t r) {
  constexpr std::uint32_t groups = L / V::width;
  const std::uint32_t last = 2 * r - 1;
  V x[groups][4];
  V t[groups][4];
  vcombine<HasB, false>(x, m, last);
  for (std::uint32_t k = 0; k < 2 * r; ++k) {
    vcombine<HasB, Save>(t, m, k);
#pragma GCC unroll 16
    for (std::uint32_t g = 0; g < groups; ++g) {
#pragma GCC unroll 16
      for (std::uint32_t i = 0; i < 4; ++i) {
        x[g][i] = vxor(x[g][i], t[g][i]);
      }
    }
    vsalsa<8>(x);
    const std::uint32_t at = 16 * (k / 2 + (k & 1U) * r);
#pragma GCC unroll 16
    for (std::uint32_t g = 0; g < groups; ++g) {
#pragma GCC unroll 16
      for (std::uint32_t i = 0; i < 4; ++i) {
        vstore(m.out + g * V::width, at + 4 * i, x[g][i]);
      }
    }
  }
  mem_zero(x, sizeof x);
  mem_zero(t, sizeof t);
}

// The low and high words of a lane's first half.
[[gnu::always_inline]] inline void pwxform_first_words(__m128i lane, std::uint32_t* lo,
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
[[gnu::always_inline]] inline __m128i pwxform_lane(__m128i x, const std::uint8_t* s0,
                                                   const std::uint8_t* s1) {
  std::uint32_t lo = 0;
  std::uint32_t hi = 0;
  pwxform_first_words(x, &lo, &hi);
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + (lo & 4080U)));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + (hi & 4080U)));
  const __m128i v = _mm_mul_epu32(x, _mm_srli_epi64(x, 32));
  return _mm_xor_si128(_mm_add_epi64(v, a), b);
}

// pwxform (see smix.cpp) on the block of each of L values, each of its
// lanes one vector, all of them in registers through the six rounds (every
// lane of every value a chain of its own), the results of rounds 1 to 4
// stored to the value's S2.
template <std::uint32_t L>
[[gnu::always_inline]] inline void vec_pwxform(v128 (&x)[L][4], pwxform_context* ctx) {
  const std::uint8_t* s0[L];
  const std::uint8_t* s1[L];
  __m128i* s2[L];
#pragma GCC unroll 16
  for (std::uint32_t l = 0; l < L; ++l) {
    s0[l] = reinterpret_cast<const std::uint8_t*>(ctx[l].s0);
    s1[l] = reinterpret_cast<const std::uint8_t*>(ctx[l].s1);
    s2[l] = reinterpret_cast<__m128i*>(ctx[l].s2) + ctx[l].w / 2;
  }
  __m128i y[L][4];
#pragma GCC unroll 16
  for (std::uint32_t l = 0; l < L; ++l) {
#pragma GCC unroll 16
    for (std::uint32_t j = 0; j < 4; ++j) {
      y[l][j] = x[l][j].v;
    }
  }
  for (unsigned round = 0; round < 6; ++round) {
#pragma GCC unroll 16
    for (std::uint32_t l = 0; l < L; ++l) {
#pragma GCC unroll 16
      for (std::uint32_t j = 0; j < 4; ++j) {
        y[l][j] = pwxform_lane(y[l][j], s0[l], s1[l]);
      }
    }
    if (round != 0 && round != 5) {
#pragma GCC unroll 16
      for (std::uint32_t l = 0; l < L; ++l) {
#pragma GCC unroll 16
        for (std::uint32_t j = 0; j < 4; ++j) {
          _mm_storeu_si128(s2[l] + j, y[l][j]);
        }
        s2[l] += 4;
      }
    }
  }
#pragma GCC unroll 16
  for (std::uint32_t l = 0; l < L; ++l) {
#pragma GCC unroll 16
    for (std::uint32_t j = 0; j < 4; ++j) {
      x[l][j].v = y[l][j];
    }
  }
#pragma GCC unroll 16
  for (std::uint32_t l = 0; l < L; ++l) {
    pwxform_context& c = ctx[l];
    std::uint32_t* const was_s0 = c.s0;
    c.s0 = c.s2;
    c.s2 = c.s1;
    c.s1 = was_s0;
    c.w = (c.w + 32) & 511U;
  }
}

// yescrypt's BlockMix_pwxform in every lane (see smix.cpp's portable one).
template <std::uint32_t L, bool HasB, bool Save>
void vec_blockmix_pwxform(const mix_lanes<L>& m, std::uint32_t r, pwxform_context* ctx) {
  const std::uint32_t last = 2 * r - 1;
  v128 x[L][4];
  v128 t[L][4];
  vcombine<HasB, false>(x, m, last);
  for (std::uint32_t k = 0; k < 2 * r; ++k) {
    vcombine<HasB, Save>(t, m, k);
#pragma GCC unroll 16
    for (std::uint32_t l = 0; l < L; ++l) {
#pragma GCC unroll 16
      for (std::uint32_t i = 0; i < 4; ++i) {
        x[l][i] = vxor(x[l][i], t[l][i]);
      }
    }
    vec_pwxform(x, ctx);
    if (k == last) {
      vsalsa<2>(x);
    }
#pragma GCC unroll 16
    for (std::uint32_t l = 0; l < L; ++l) {
#pragma GCC unroll 16
      for (std::uint32_t i = 0; i < 4; ++i) {
        vstore(m.out + l, 16 * k + 4 * i, x[l][i]);
      }
    }
  }
  mem_zero(x, sizeof x);
  mem_zero(t, sizeof t);
}

// The kernel's operations on one value at a time: Salsa20/8 in general
// registers, where a block's four quarter-rounds side by side make a shorter
// chain than the same steps in one vector's lanes, and pwxform in vectors.
struct vec_one_ops {
  static constexpr std::uint32_t lanes = 1;
  static constexpr bool has_pwxform = true;

  static void blockmix_salsa8(const mix_lanes<1>& m, std::uint32_t r) {
    scalar_blockmix_salsa8(m.a[0], m.b[0], m.save[0], m.out[0], r);
  }

  static void blockmix_pwxform(const mix_lanes<1>& m, std::uint32_t r, pwxform_context* ctx) {
    if (m.b[0] == nullptr) {
      vec_blockmix_pwxform<1, false, false>(m, r, ctx);
    } else if (m.save[0] == nullptr) {
      vec_blockmix_pwxform<1, true, false>(m, r, ctx);
    } else {
      vec_blockmix_pwxform<1, true, true>(m, r, ctx);
    }
  }
};

// The operations on L values side by side: Salsa20/8 on rows of V, pwxform
// on 128-bit lanes (where `Pwxform`: the kernels take groups this wide of
// read-write jobs).
template <class V, std::uint32_t L, bool Pwxform = true>
struct vec_ops {
  static constexpr std::uint32_t lanes = L;
  static constexpr bool has_pwxform = Pwxform;

  static void blockmix_salsa8(const mix_lanes<L>& m, std::uint32_t r) {
    if (m.b[0] == nullptr) {
      vec_blockmix_salsa8<V, L, false, false>(m, r);
    } else if (m.save[0] == nullptr) {
      vec_blockmix_salsa8<V, L, true, false>(m, r);
    } else {
      vec_blockmix_salsa8<V, L, true, true>(m, r);
    }
  }

  static void blockmix_pwxform(const mix_lanes<L>& m, std::uint32_t r, pwxform_context* ctx) {
    if (m.b[0] == nullptr) {
      vec_blockmix_pwxform<L, false, false>(m, r, ctx);
    } else if (m.save[0] == nullptr) {
      vec_blockmix_pwxform<L, true, false>(m, r, ctx);
    } else {
      vec_blockmix_pwxform<L, true, true>(m, r, ctx);
    }
  }
};

}  // namespace

}  // namespace schemehash::detail
