// Argon2's compression function G (RFC 9106, section 3.5) on AVX2. This is
// the only file built with -mavx2, and only for x86 targets; argon2.cpp calls
// into it only after CPUID and XGETBV have reported AVX2 and the OS saving
// its registers.
//
// The block is 32 vectors of four words, vector j holding words 4j..4j+3.
// The permutation P works on sixteen words v_0..v_15; GB runs on four
// vectors at once, one GB per 64-bit lane.
//
// Rows: row r is words 16r..16r+15, the vectors 4r..4r+3 as they lie in
// memory, (v_0..v_3), (v_4..v_7), (v_8..v_11), (v_12..v_15). GB on them
// lane by lane is the column step of P; rotating the second, third and
// fourth vector by one, two and three lanes lines up the diagonals.
//
// Columns: column c is words 2c + 16k and 2c + 16k + 1 for k = 0..7. The
// vector 4k + m holds those words of columns 2m and 2m + 1 side by side, one
// column in each 128-bit half: (v_2k, v_2k+1 | v_2k, v_2k+1). Eight such
// vectors hold two whole columns, and GB on vectors 0, 2, 4, 6 and on
// 1, 3, 5, 7 is the column step of P for both. For the diagonals each half
// needs (v_5, v_6), (v_7, v_4), (v_15, v_12), (v_13, v_14), which VPALIGNR
// builds from two neighbouring vectors within each half, and (v_10, v_11),
// (v_8, v_9), which are vectors 5 and 4 as they are.

#include <immintrin.h>

#include "schemehash/digest/detail/vector_clear.hpp"
#include "schemehash/kdf/detail/argon2_kernel.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

namespace {

// a + b + 2 * trunc(a) * trunc(b) in each lane (RFC 9106, section 3.6).
[[gnu::always_inline]] inline __m256i mix_add(__m256i a, __m256i b) {
  const __m256i product = _mm256_mul_epu32(a, b);
  return _mm256_add_epi64(_mm256_add_epi64(a, b), _mm256_add_epi64(product, product));
}

[[gnu::always_inline]] inline __m256i rotr32(__m256i x) {
  return _mm256_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1));
}

[[gnu::always_inline]] inline __m256i rotr24(__m256i x) {
  const __m256i bytes = _mm256_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10, 3, 4,
                                         5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10);
  return _mm256_shuffle_epi8(x, bytes);
}

[[gnu::always_inline]] inline __m256i rotr16(__m256i x) {
  const __m256i bytes = _mm256_setr_epi8(2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9, 2, 3,
                                         4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9);
  return _mm256_shuffle_epi8(x, bytes);
}

[[gnu::always_inline]] inline __m256i rotr63(__m256i x) {
  return _mm256_xor_si256(_mm256_srli_epi64(x, 63), _mm256_add_epi64(x, x));
}

// GB(a, b, c, d) in each of the four lanes, on two independent sets at
// once, so that one set's latency is filled with the other's work.
[[gnu::always_inline]] inline void gb2(__m256i& a0, __m256i& b0, __m256i& c0, __m256i& d0,
                                       __m256i& a1, __m256i& b1, __m256i& c1, __m256i& d1) {
  a0 = mix_add(a0, b0);
  a1 = mix_add(a1, b1);
  d0 = rotr32(_mm256_xor_si256(d0, a0));
  d1 = rotr32(_mm256_xor_si256(d1, a1));
  c0 = mix_add(c0, d0);
  c1 = mix_add(c1, d1);
  b0 = rotr24(_mm256_xor_si256(b0, c0));
  b1 = rotr24(_mm256_xor_si256(b1, c1));
  a0 = mix_add(a0, b0);
  a1 = mix_add(a1, b1);
  d0 = rotr16(_mm256_xor_si256(d0, a0));
  d1 = rotr16(_mm256_xor_si256(d1, a1));
  c0 = mix_add(c0, d0);
  c1 = mix_add(c1, d1);
  b0 = rotr63(_mm256_xor_si256(b0, c0));
  b1 = rotr63(_mm256_xor_si256(b1, c1));
}

// P on two rows, (a0, b0, c0, d0) and (a1, b1, c1, d1).
[[gnu::always_inline]] inline void permute_rows(__m256i& a0, __m256i& b0, __m256i& c0, __m256i& d0,
                                                __m256i& a1, __m256i& b1, __m256i& c1,
                                                __m256i& d1) {
  gb2(a0, b0, c0, d0, a1, b1, c1, d1);
  b0 = _mm256_permute4x64_epi64(b0, _MM_SHUFFLE(0, 3, 2, 1));
  c0 = _mm256_permute4x64_epi64(c0, _MM_SHUFFLE(1, 0, 3, 2));
  d0 = _mm256_permute4x64_epi64(d0, _MM_SHUFFLE(2, 1, 0, 3));
  b1 = _mm256_permute4x64_epi64(b1, _MM_SHUFFLE(0, 3, 2, 1));
  c1 = _mm256_permute4x64_epi64(c1, _MM_SHUFFLE(1, 0, 3, 2));
  d1 = _mm256_permute4x64_epi64(d1, _MM_SHUFFLE(2, 1, 0, 3));
  gb2(a0, b0, c0, d0, a1, b1, c1, d1);
  b0 = _mm256_permute4x64_epi64(b0, _MM_SHUFFLE(2, 1, 0, 3));
  c0 = _mm256_permute4x64_epi64(c0, _MM_SHUFFLE(1, 0, 3, 2));
  d0 = _mm256_permute4x64_epi64(d0, _MM_SHUFFLE(0, 3, 2, 1));
  b1 = _mm256_permute4x64_epi64(b1, _MM_SHUFFLE(2, 1, 0, 3));
  c1 = _mm256_permute4x64_epi64(c1, _MM_SHUFFLE(1, 0, 3, 2));
  d1 = _mm256_permute4x64_epi64(d1, _MM_SHUFFLE(0, 3, 2, 1));
}

// P on two columns, p[k] = (v_2k, v_2k+1) of each in its 128-bit half.
[[gnu::always_inline]] inline void permute_columns(__m256i* p) {
  gb2(p[0], p[2], p[4], p[6], p[1], p[3], p[5], p[7]);
  // (v_5, v_6), (v_7, v_4), (v_15, v_12), (v_13, v_14) in each half.
  __m256i b0 = _mm256_alignr_epi8(p[3], p[2], 8);
  __m256i b1 = _mm256_alignr_epi8(p[2], p[3], 8);
  __m256i d0 = _mm256_alignr_epi8(p[6], p[7], 8);
  __m256i d1 = _mm256_alignr_epi8(p[7], p[6], 8);
  gb2(p[0], b0, p[5], d0, p[1], b1, p[4], d1);
  p[2] = _mm256_alignr_epi8(b0, b1, 8);
  p[3] = _mm256_alignr_epi8(b1, b0, 8);
  p[6] = _mm256_alignr_epi8(d1, d0, 8);
  p[7] = _mm256_alignr_epi8(d0, d1, 8);
}

}  // namespace

void argon2_compress_avx2(argon2_block* out, const argon2_block* x, const argon2_block* y,
                          bool xor_into) {
  argon2_block r;
  argon2_block q;
  auto* rv = reinterpret_cast<__m256i*>(r.v);
  auto* qv = reinterpret_cast<__m256i*>(q.v);
  const auto* xv = reinterpret_cast<const __m256i*>(x->v);
  const auto* yv = reinterpret_cast<const __m256i*>(y->v);
  auto* ov = reinterpret_cast<__m256i*>(out->v);

  // R = X ^ Y, and P on its rows, two at a time.
  for (unsigned row = 0; row < 8; row += 2) {
    __m256i v[8];
    for (unsigned k = 0; k < 8; ++k) {
      v[k] = _mm256_xor_si256(_mm256_load_si256(xv + 4 * row + k),
                              _mm256_load_si256(yv + 4 * row + k));
      _mm256_store_si256(rv + 4 * row + k, v[k]);
    }
    permute_rows(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    for (unsigned k = 0; k < 8; ++k) {
      _mm256_store_si256(qv + 4 * row + k, v[k]);
    }
  }

  // P on the columns, two at a time, and the result Z ^ R.
  for (unsigned m = 0; m < 4; ++m) {
    __m256i p[8];
    for (unsigned k = 0; k < 8; ++k) {
      p[k] = _mm256_load_si256(qv + 4 * k + m);
    }
    permute_columns(p);
    for (unsigned k = 0; k < 8; ++k) {
      __m256i z = _mm256_xor_si256(p[k], _mm256_load_si256(rv + 4 * k + m));
      if (xor_into) {
        z = _mm256_xor_si256(z, _mm256_load_si256(ov + 4 * k + m));
      }
      _mm256_store_si256(ov + 4 * k + m, z);
    }
  }
  mem_zero(&r, sizeof r);
  mem_zero(&q, sizeof q);
}

void argon2_clear_avx2() { clear_avx_registers(); }

}  // namespace schemehash::detail
