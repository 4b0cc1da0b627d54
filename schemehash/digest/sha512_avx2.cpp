// The SHA-512 block kernel on AVX2, BMI1 and BMI2. This is the only file
// built with -mavx2 -mbmi -mbmi2, and only for x86 targets; sha512.cpp calls
// into it only after CPUID has reported all three (and XGETBV that the OS
// saves the AVX registers).
//
// The steps and both drivers are those of sha512_vector_kernel.hpp, the
// steps' rotations BMI2's RORX; here are the schedule's vector operations on
// AVX2, which has no vector rotation: a rotation by n is a right shift by n
// and a left shift by 64 - n, whose bits do not overlap, so they are XORed
// together with the rest of sigma0 and sigma1 (FIPS 180-4, section 4.1.3);
// the rotation by 8, a whole byte, is one byte shuffle. sigma1 is then four
// operations deep, and runs of blocks take the four-block driver (sixteen
// blocks or more) or the two-block one (eight to fifteen).

#include <immintrin.h>

#include "schemehash/digest/detail/sha512_kernel.hpp"
#include "schemehash/digest/detail/sha512_vector_kernel.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

// Each group of eight bytes reversed: big-endian words as x86 loads them.
[[gnu::always_inline]] inline __m128i byte_order_mask() {
  return _mm_set_epi64x(0x08090a0b0c0d0e0fLL, 0x0001020304050607LL);
}

// Each word's bytes moved one place down: ROTR^8.
[[gnu::always_inline]] inline __m128i rotr8_mask() {
  return _mm_set_epi64x(0x080f0e0d0c0b0a09LL, 0x0007060504030201LL);
}

// One block: 128-bit vectors.
struct avx2_lane {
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
  // ROTR^1(x) ^ ROTR^8(x) ^ SHR^7(x)
  [[gnu::always_inline]] static vec sigma0(vec x) {
    const vec rotr1 = _mm_xor_si128(_mm_srli_epi64(x, 1), _mm_slli_epi64(x, 63));
    const vec rest = _mm_xor_si128(_mm_shuffle_epi8(x, rotr8_mask()), _mm_srli_epi64(x, 7));
    return _mm_xor_si128(rotr1, rest);
  }
  // ROTR^19(x) ^ ROTR^61(x) ^ SHR^6(x)
  [[gnu::always_inline]] static vec sigma1(vec x) {
    const vec rotr19 = _mm_xor_si128(_mm_srli_epi64(x, 19), _mm_slli_epi64(x, 45));
    const vec rotr61 = _mm_xor_si128(_mm_srli_epi64(x, 61), _mm_slli_epi64(x, 3));
    return _mm_xor_si128(_mm_xor_si128(rotr19, rotr61), _mm_srli_epi64(x, 6));
  }
  [[gnu::always_inline]] static vec alignr8(vec hi, vec lo) { return _mm_alignr_epi8(hi, lo, 8); }
  [[gnu::always_inline]] static vec add(vec x, vec y) { return _mm_add_epi64(x, y); }
  [[gnu::always_inline]] static void store(std::uint64_t* p, vec x) {
    __builtin_memcpy(p, &x, sizeof x);
  }
};

// Two blocks: 256-bit vectors, one block in each 128-bit lane (AVX2's byte
// shuffles and VPALIGNR work lane by lane).
struct avx2_lanes {
  using vec = __m256i;

  [[gnu::always_inline]] static vec load_words(const std::uint8_t* p, const std::uint8_t* q) {
    __m128i lo;
    __m128i hi;
    __builtin_memcpy(&lo, p, sizeof lo);
    __builtin_memcpy(&hi, q, sizeof hi);
    const vec v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    return _mm256_shuffle_epi8(v, _mm256_broadcastsi128_si256(byte_order_mask()));
  }
  [[gnu::always_inline]] static vec load_k(const std::uint64_t* k) {
    __m128i v;
    __builtin_memcpy(&v, k, sizeof v);
    return _mm256_broadcastsi128_si256(v);
  }
  [[gnu::always_inline]] static vec sigma0(vec x) {
    const vec rotr1 = _mm256_xor_si256(_mm256_srli_epi64(x, 1), _mm256_slli_epi64(x, 63));
    const vec rest = _mm256_xor_si256(
        _mm256_shuffle_epi8(x, _mm256_broadcastsi128_si256(rotr8_mask())), _mm256_srli_epi64(x, 7));
    return _mm256_xor_si256(rotr1, rest);
  }
  [[gnu::always_inline]] static vec sigma1(vec x) {
    const vec rotr19 = _mm256_xor_si256(_mm256_srli_epi64(x, 19), _mm256_slli_epi64(x, 45));
    const vec rotr61 = _mm256_xor_si256(_mm256_srli_epi64(x, 61), _mm256_slli_epi64(x, 3));
    return _mm256_xor_si256(_mm256_xor_si256(rotr19, rotr61), _mm256_srli_epi64(x, 6));
  }
  [[gnu::always_inline]] static vec alignr8(vec hi, vec lo) {
    return _mm256_alignr_epi8(hi, lo, 8);
  }
  [[gnu::always_inline]] static vec add(vec x, vec y) { return _mm256_add_epi64(x, y); }
  [[gnu::always_inline]] static void store(std::uint64_t* p, vec x) {
    __builtin_memcpy(p, &x, sizeof x);
  }
};

// Four blocks: 256-bit vectors, block j in 64-bit lane j.
struct avx2_quads {
  using vec = __m256i;

  // Blocks 0 and 2 of the four into the low and high 128-bit lanes of one
  // vector, blocks 1 and 3 of another; unpacking their low and high words
  // puts the four blocks' first words in one vector and their second in
  // another, block j in lane j.
  [[gnu::always_inline]] static void load_words(const std::uint8_t* const* in, unsigned at,
                                                vec& even, vec& odd) {
    __m128i b0;
    __m128i b1;
    __m128i b2;
    __m128i b3;
    __builtin_memcpy(&b0, in[0] + at, sizeof b0);
    __builtin_memcpy(&b1, in[1] + at, sizeof b1);
    __builtin_memcpy(&b2, in[2] + at, sizeof b2);
    __builtin_memcpy(&b3, in[3] + at, sizeof b3);
    const vec order = _mm256_broadcastsi128_si256(byte_order_mask());
    const vec b02 =
        _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(b0), b2, 1), order);
    const vec b13 =
        _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(b1), b3, 1), order);
    even = _mm256_unpacklo_epi64(b02, b13);
    odd = _mm256_unpackhi_epi64(b02, b13);
  }
  [[gnu::always_inline]] static vec broadcast(const std::uint64_t* k) {
    return _mm256_set1_epi64x(static_cast<long long>(*k));
  }
  [[gnu::always_inline]] static vec load(const std::uint64_t* p) {
    vec v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
  }
  [[gnu::always_inline]] static vec sigma0(vec x) { return avx2_lanes::sigma0(x); }
  [[gnu::always_inline]] static vec sigma1(vec x) { return avx2_lanes::sigma1(x); }
  [[gnu::always_inline]] static vec add(vec x, vec y) { return _mm256_add_epi64(x, y); }
  [[gnu::always_inline]] static void store(std::uint64_t* p, vec x) {
    __builtin_memcpy(p, &x, sizeof x);
  }
};

}  // namespace

void sha512_blocks_avx2(std::uint64_t* state, const std::uint8_t* blocks, std::uint32_t count) {
  sha512_vector::blocks<avx2_lane, avx2_lanes, avx2_quads>(state, blocks, count);
  // The vectors held the last block's schedule, which may come from a password.
  clear_avx_registers();
}

}  // namespace schemehash::detail
