#pragma once

// Vector helpers of the AVX-512 lane compressions. Included only by the
// files built with -mavx512f (schemehash/digest/*_batch_avx512.cpp), which
// the library calls only after CPUID has reported AVX2 and AVX-512F and
// XGETBV that the OS saves the 512-bit registers; every function here is
// always inlined, so no copy of one is left for other code to link against.
//
// A vector holds one 32-bit word of each of sixteen lanes (or one 64-bit
// word of each of eight), lane l in element l. Rotations, shifts and any
// function of three words are one instruction each. The zero-masking forms
// stand where the plain intrinsics start from an undefined vector, which
// g++ 12 warns about; with every lane selected they are the same
// instructions.

#include <immintrin.h>

#include <cstdint>

#include "schemehash/digest/detail/lanes_avx2.hpp"

namespace schemehash::detail::lanes {

using wide = __m512i;

inline constexpr __mmask16 all32 = 0xffff;
inline constexpr __mmask8 all64 = 0xff;

[[gnu::always_inline]] inline wide load_wide(const void* p) {
  wide v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void store_wide(void* p, wide v) {
  __builtin_memcpy(p, &v, sizeof v);
}

[[gnu::always_inline]] inline wide add32(wide a, wide b) { return _mm512_add_epi32(a, b); }
[[gnu::always_inline]] inline wide add64(wide a, wide b) { return _mm512_add_epi64(a, b); }
[[gnu::always_inline]] inline wide wide32(std::uint32_t w) {
  return _mm512_set1_epi32(static_cast<int>(w));
}
[[gnu::always_inline]] inline wide wide64(std::uint64_t w) {
  return _mm512_set1_epi64(static_cast<long long>(w));
}

template <int N>
[[gnu::always_inline]] inline wide rotl32(wide x) {
  return _mm512_maskz_rol_epi32(all32, x, N);
}
template <int N>
[[gnu::always_inline]] inline wide rotr64(wide x) {
  return _mm512_maskz_ror_epi64(all64, x, N);
}
template <unsigned N>
[[gnu::always_inline]] inline wide shr64(wide x) {
  return _mm512_maskz_srli_epi64(all64, x, N);
}

// VPTERNLOG's table for f(x, y, z): bit 4x + 2y + z of the immediate is f
// of those bits, which is f applied to the columns of these three bytes:
// logic_table(tx ^ ty ^ tz) is x ^ y ^ z.
inline constexpr unsigned tx = 0xf0;
inline constexpr unsigned ty = 0xcc;
inline constexpr unsigned tz = 0xaa;
constexpr int logic_table(unsigned columns) { return static_cast<int>(columns & 0xffU); }

template <int Table>
[[gnu::always_inline]] inline wide logic32(wide x, wide y, wide z) {
  return _mm512_ternarylogic_epi32(x, y, z, Table);
}
template <int Table>
[[gnu::always_inline]] inline wide logic64(wide x, wide y, wide z) {
  return _mm512_ternarylogic_epi64(x, y, z, Table);
}

// The sixteen 32-bit words of the blocks of sixteen lanes into `out` (1024
// bytes): word j of every lane as the vector at out + 64j, transposed eight
// lanes at a time on 256-bit vectors, lanes 0-7 stored as its low half and
// lanes 8-15 as its high half. The words are little-endian, or big-endian
// with `BigEndian` (byte-swapped on the 256-bit halves: a byte shuffle of
// 512-bit vectors needs AVX-512BW).
template <bool BigEndian = false>
[[gnu::always_inline]] inline void load_transposed32x16(const std::uint8_t* const* blocks,
                                                        void* out) {
  auto* halves = static_cast<vec*>(out);
  for (unsigned h = 0; h < 2; ++h) {
    vec low[8];
    vec high[8];
    load_transposed32(blocks, h, low);
    load_transposed32(blocks + 8, h, high);
    for (unsigned j = 0; j < 8; ++j) {
      if constexpr (BigEndian) {
        low[j] = byte_swap32(low[j]);
        high[j] = byte_swap32(high[j]);
      }
      store(halves + 2 * (8 * h + j), low[j]);
      store(halves + 2 * (8 * h + j) + 1, high[j]);
    }
  }
}

// The four chaining words of sixteen lanes of MD4 or MD5.
struct four_wide {
  wide a, b, c, d;
};

// One compression of thirty-two lanes of MD4 or MD5 as two groups of
// sixteen: the blocks' words loaded (X[j] is bytes 4j..4j+3, little-endian,
// as x86 loads them; group g's at x + 16g), `steps(v0, v1, x0, x1)` running
// both groups' steps side by side (each step is one chain, so the one
// group's step runs while the other's waits), and the result added to the
// chaining words: word i of lanes 0-15 at from + 32i (state + 32i), of lanes
// 16-31 at from + 32i + 16.
template <class Steps>
[[gnu::always_inline]] inline void compress_two_wide_groups(const std::uint32_t* from,
                                                            std::uint32_t* state,
                                                            const std::uint8_t* const* blocks,
                                                            void* work, Steps steps) {
  wide* x = static_cast<wide*>(work);
  load_transposed32x16(blocks, x);
  load_transposed32x16(blocks + 16, x + 16);
  const four_wide h0 = {load_wide(from), load_wide(from + 32), load_wide(from + 64),
                        load_wide(from + 96)};
  const four_wide h1 = {load_wide(from + 16), load_wide(from + 48), load_wide(from + 80),
                        load_wide(from + 112)};
  four_wide v0 = h0;
  four_wide v1 = h1;
  steps(v0, v1, x, x + 16);
  store_wide(state, add32(h0.a, v0.a));
  store_wide(state + 32, add32(h0.b, v0.b));
  store_wide(state + 64, add32(h0.c, v0.c));
  store_wide(state + 96, add32(h0.d, v0.d));
  store_wide(state + 16, add32(h1.a, v1.a));
  store_wide(state + 48, add32(h1.b, v1.b));
  store_wide(state + 80, add32(h1.c, v1.c));
  store_wide(state + 112, add32(h1.d, v1.d));
}

}  // namespace schemehash::detail::lanes
