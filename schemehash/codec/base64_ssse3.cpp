// Base64 (RFC 4648) twelve bytes at a time in 128-bit vectors. Each group
// of three bytes a, b, c is spread over a 32-bit lane as b a c b, the four
// 6-bit values are moved to the four bytes of the lane by one multiply
// each pair (the high and low halves of 16-bit products shift two fields
// at once), and each value becomes its character by adding the distance
// from the value to its character, looked up by range: 0-25 'A', 26-51
// 'a', 52-61 '0', 62 '+', 63 '/'.

#include <tmmintrin.h>

#include <cstddef>
#include <cstdint>

#include "schemehash/detail/base64_put.hpp"

namespace schemehash::detail {

namespace {

// The sixteen characters of the first twelve bytes at `src`.
__m128i encode12(__m128i in) {
  // Bytes 1 0 2 1 of each group of three, group after group.
  const __m128i spread =
      _mm_shuffle_epi8(in, _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
  // In each lane (b a c b as a little-endian word): the first value is the
  // top six bits of a, the second the low two of a and the top four of b,
  // the third the low four of b and the top two of c, the fourth the low
  // six of c. Masked and multiplied, each lands in its own byte.
  const __m128i first_third = _mm_mulhi_epu16(_mm_and_si128(spread, _mm_set1_epi32(0x0fc0fc00)),
                                              _mm_set1_epi32(0x04000040));
  const __m128i second_fourth = _mm_mullo_epi16(_mm_and_si128(spread, _mm_set1_epi32(0x003f03f0)),
                                                _mm_set1_epi32(0x01000010));
  const __m128i values = _mm_or_si128(first_third, second_fourth);
  // The range of each value as an index 0 to 13: 13 below 26, 0 for 26 to
  // 51, 1 to 12 for 52 to 63; then the distance to its character.
  __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
  range = _mm_or_si128(range,
                       _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), values), _mm_set1_epi8(13)));
  const __m128i distance =
      _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                    '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  return _mm_add_epi8(values, _mm_shuffle_epi8(distance, range));
}

}  // namespace

// Indices for _mm_shuffle_epi8 that take bytes o, o+1, ... of a vector and
// zeros once past its end: the sixteen bytes from entry o.
constexpr std::uint8_t window[32] = {
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

namespace {

void put_one(const std::uint8_t* src, std::uint32_t n, char* dst) {
  if (n < 16U) {
    base64_put(src, n, nullptr, 0, dst);
    return;
  }
  // Whole blocks while sixteen bytes can be read for the twelve encoded.
  std::uint32_t i = 0;
  for (; n - i >= 16U; i += 12U) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i / 3U * 4U), encode12(in));
  }
  // The rest from the last sixteen bytes of the source, shifted into place
  // with zeros past its end (never a byte store that a vector load would
  // have to wait for): a block at i if more than four groups are left, then
  // the block of the last four groups, which ends where the text ends and
  // writes again what the blocks before it wrote there.
  const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 16U));
  const std::uint32_t groups = (n + 2U) / 3U;
  const auto block_at = [&](std::uint32_t t) {
    const __m128i take = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + (t + 16U - n)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + t / 3U * 4U),
                     encode12(_mm_shuffle_epi8(last, take)));
  };
  if (3U * groups - i > 12U) {
    block_at(i);
  }
  block_at(3U * groups - 12U);
  // RFC 4648, section 4: "=" for each character of the last group that
  // carries none of the bytes.
  if (n % 3U != 0U) {
    dst[4U * groups - 1U] = '=';
    if (n % 3U == 1U) {
      dst[4U * groups - 2U] = '=';
    }
  }
}

}  // namespace

void base64_put_many_ssse3(const std::uint8_t* src, std::uint32_t n, std::uint32_t count,
                           std::uint32_t src_stride, char* dst, std::uint32_t dst_stride) {
  for (std::uint32_t i = 0; i < count; ++i) {
    put_one(src + std::size_t{i} * src_stride, n, dst + std::size_t{i} * dst_stride);
  }
}

}  // namespace schemehash::detail
