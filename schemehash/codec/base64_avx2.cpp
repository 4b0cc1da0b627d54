// Base64 (RFC 4648) of many strings of 16 to 24 bytes, one string a 256-bit
// vector: the first twelve bytes in the low half, the rest in the high half,
// each half encoded as the SSSE3 kernel encodes twelve bytes (the group b a c
// b spread over a 32-bit lane, its four 6-bit values moved to their bytes by
// two multiplies, each value moved to its character by the distance of its
// range). The digests that the batch functions make (16 and 20 bytes) are
// such strings. Other lengths go to the SSSE3 kernel, which every CPU with
// AVX2 has; this one runs only where CPUID has reported both.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "schemehash/detail/base64_put.hpp"

namespace schemehash::detail {

namespace {

// The characters of the 6-bit values in each byte of `values`.
inline __m256i characters(__m256i values) {
  // The range of each value as an index 0 to 13: 13 below 26, 0 for 26 to
  // 51, 1 to 12 for 52 to 63; then the distance to its character.
  __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
  range = _mm256_or_si256(range, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), values),
                                                  _mm256_set1_epi8(13)));
  const __m256i distance =
      _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                       'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  return _mm256_add_epi8(values, _mm256_shuffle_epi8(distance, range));
}

// The 6-bit values of the groups spread as b a c b in each 32-bit lane, one
// value a byte (see base64_ssse3.cpp).
inline __m256i six_bit_values(__m256i spread) {
  const __m256i first_third = _mm256_mulhi_epu16(
      _mm256_and_si256(spread, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040));
  const __m256i second_fourth = _mm256_mullo_epi16(
      _mm256_and_si256(spread, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010));
  return _mm256_or_si256(first_third, second_fourth);
}

// `Rest` characters (8, 12 or 16) of the high half at `dst`.
template <std::uint32_t Rest>
inline void put_rest(char* dst, __m128i high) {
  if constexpr (Rest == 16U) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), high);
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), high);
    if constexpr (Rest == 12U) {
      const auto word = static_cast<std::uint32_t>(_mm_extract_epi32(high, 2));
      __builtin_memcpy(dst + 8, &word, sizeof word);
    }
  }
}

// Strings of n bytes, 16 <= n <= 24, whose text is 16 + Rest characters.
template <std::uint32_t Rest>
void put_strings(const std::uint8_t* src, std::uint32_t n, std::uint32_t count,
                 std::uint32_t src_stride, char* dst, std::uint32_t dst_stride) {
  // The byte shuffle of the two halves: the low half spreads bytes 0-11 of
  // the first sixteen; the high half bytes 12 to n-1, which lie at 28 - n
  // onwards in the last sixteen, and zeros past them.
  alignas(32) std::uint8_t order[32];
  constexpr std::uint8_t spread[16] = {1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10};
  for (std::uint32_t i = 0; i < 16U; ++i) {
    order[i] = spread[i];
    const std::uint32_t byte = 12U + spread[i];
    order[16U + i] = byte < n ? static_cast<std::uint8_t>(byte + 16U - n) : 0x80U;
  }
  const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(order));
  // RFC 4648, section 4: the characters past the ceil(8n / 6) that carry
  // the bytes' bits are "=".
  const std::uint32_t carried = (4U * n + 2U) / 3U;
  alignas(32) std::uint8_t pad[32];
  for (std::uint32_t i = 0; i < 32U; ++i) {
    pad[i] = i >= carried ? 0xffU : 0U;
  }
  const __m256i pad_mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(pad));
  const __m256i equals = _mm256_set1_epi8('=');
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint8_t* s = src + std::size_t{k} * src_stride;
    char* d = dst + std::size_t{k} * dst_stride;
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16U));
    const __m256i in = _mm256_inserti128_si256(_mm256_castsi128_si256(first), last, 1);
    __m256i text = characters(six_bit_values(_mm256_shuffle_epi8(in, shuffle)));
    text = _mm256_blendv_epi8(text, equals, pad_mask);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(text));
    put_rest<Rest>(d + 16, _mm256_extracti128_si256(text, 1));
  }
}

}  // namespace

void base64_put_many_avx2(const std::uint8_t* src, std::uint32_t n, std::uint32_t count,
                          std::uint32_t src_stride, char* dst, std::uint32_t dst_stride) {
  if (n >= 16U && n <= 18U) {
    put_strings<8>(src, n, count, src_stride, dst, dst_stride);
  } else if (n >= 19U && n <= 21U) {
    put_strings<12>(src, n, count, src_stride, dst, dst_stride);
  } else if (n >= 22U && n <= 24U) {
    put_strings<16>(src, n, count, src_stride, dst, dst_stride);
  } else {
    base64_put_many_ssse3(src, n, count, src_stride, dst, dst_stride);
  }
}

}  // namespace schemehash::detail
