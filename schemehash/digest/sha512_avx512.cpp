// The SHA-512 block kernel on AVX-512 (F, BW and VL), BMI1 and BMI2. This is
// the only file built with those flags for SHA-512, and only for x86
// targets; sha512.cpp calls into it only after CPUID has reported them and
// AVX2 (and XGETBV that the OS saves the 512-bit registers).
//
// The steps and the one-block driver are those of sha512_vector_kernel.hpp;
// here are the schedule's vector operations with AVX-512VL on 128-bit
// vectors: VPRORQ rotates each word in one operation, and VPTERNLOGQ XORs
// three words in one (its table 0x96 is x ^ y ^ z), so that sigma0 and sigma1
// (FIPS 180-4, section 4.1.3) are four operations each and two deep, against
// nine and four deep on AVX2. The schedule's chain then keeps up with the
// steps one block at a time, and the kernel needs no two-block driver.

#include <immintrin.h>

#include "schemehash/digest/detail/sha512_kernel.hpp"
#include "schemehash/digest/detail/sha512_vector_kernel.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

constexpr int xor3 = 0x96;

[[gnu::always_inline]] inline __m128i byte_order_mask() {
  return _mm_set_epi64x(0x08090a0b0c0d0e0fLL, 0x0001020304050607LL);
}

struct avx512_lane {
  using vec = __m128i;

  [[gnu::always_inline]] static vec load_words(const std::uint8_t* p) {
    vec v;
    __builtin_memcpy(&v, p, sizeof v);
    return _mm_shuffle_epi8(v, byte_order_mask());
  }
  [[gnu::always_inline]] static vec load_k(const std::uint64_t* k) {
    vec v;
    __builtin_memcpy(&v, k, sizeof v);
    return v;
  }
  [[gnu::always_inline]] static vec sigma0(vec x) {
    return _mm_ternarylogic_epi64(_mm_ror_epi64(x, 1), _mm_ror_epi64(x, 8), _mm_srli_epi64(x, 7),
                                  xor3);
  }
  [[gnu::always_inline]] static vec sigma1(vec x) {
    return _mm_ternarylogic_epi64(_mm_ror_epi64(x, 19), _mm_ror_epi64(x, 61), _mm_srli_epi64(x, 6),
                                  xor3);
  }
  [[gnu::always_inline]] static vec alignr8(vec hi, vec lo) { return _mm_alignr_epi8(hi, lo, 8); }
  [[gnu::always_inline]] static vec add(vec x, vec y) { return _mm_add_epi64(x, y); }
  [[gnu::always_inline]] static void store(std::uint64_t* p, vec x) {
    __builtin_memcpy(p, &x, sizeof x);
  }
};

}  // namespace

void sha512_blocks_avx512(std::uint64_t* state, const std::uint8_t* blocks, std::uint32_t count) {
  sha512_vector::blocks<avx512_lane>(state, blocks, count);
  // The vectors held the last block's schedule, which may come from a
  // password, in any of the thirty-two registers.
  clear_avx512_registers();
}

}  // namespace schemehash::detail
