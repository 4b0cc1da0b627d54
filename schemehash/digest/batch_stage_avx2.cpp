// The one-block staging of the batch kernels on CPUs with AVX2. This is the
// only file built with -mavx2 for it; batch.cpp calls into it only after
// CPUID has reported AVX2 and XGETBV that the OS saves the 256-bit
// registers.
//
// A message that fits one padded block is staged with no branch on its
// length but one (fewer than four bytes): its whole 32-bit words come in
// by masked loads (VPMASKMOVD reads none of the masked-off words, so no
// byte past the message's last whole word is touched and none can fault),
// its last 0 to 3 bytes and the 0x80 byte after them form one word, read
// from the message's last four bytes and put in place by a compare and a
// blend, and the bit length is ORed into its field, which no message byte
// reaches. Each 32 bytes of the block are then one store, which the lane
// compressions' 32-byte loads take whole.

#include <immintrin.h>

#include "schemehash/detail/endian.hpp"
#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

// Read in place of a null message of length 0, whose words are all masked off.
alignas(32) constexpr std::uint8_t no_message[4] = {};

// The word that holds the message's last n % 4 bytes (n >= 1 of them at
// `p`), in their places, and the 0x80 byte right after them (RFC 1320 and
// RFC 1321 section 3.1, FIPS 180-4 section 5.1).
inline std::uint32_t last_word(const std::uint8_t* p, std::uint32_t n) {
  const std::uint32_t tail = n & 3U;
  std::uint32_t bytes = 0;
  if (n >= 4U) {
    // The last four bytes, the tail's at the top: shifted down into place
    // (a shift of 32, for no tail, leaves none).
    bytes = static_cast<std::uint32_t>(std::uint64_t{load32_le(p + n - 4U)} >> (32U - 8U * tail));
  } else if (n != 0U) {
    // One to three bytes: the first, the middle and the last.
    bytes = std::uint32_t{p[0]} | (std::uint32_t{p[n / 2U]} << (8U * (n / 2U))) |
            (std::uint32_t{p[n - 1U]} << (8U * (n - 1U)));
  }
  return bytes | (0x80U << (8U * tail));
}

template <std::uint32_t BlockLength, bool BigEndian>
void stage_blocks(std::uint8_t* stage, const std::uint8_t* const* messages,
                  const std::uint32_t* lengths, std::uint32_t count) {
  constexpr std::uint32_t words = BlockLength / 4U;
  const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // The length field's last word, the only one the bit length of a message
  // of one block fills (below 2^10): the least significant word of a
  // little-endian field sits 8 bytes before the block's end, of a
  // big-endian field in its last 4 bytes, byte-swapped.
  constexpr std::uint32_t length_word = BigEndian ? words - 1U : words - 2U;
  for (std::uint32_t m = 0; m < count; ++m) {
    const std::uint32_t n = lengths[m];
    const std::uint8_t* p = messages[m] != nullptr ? messages[m] : no_message;
    const std::uint32_t bits = n << 3;
    const __m256i whole = _mm256_set1_epi32(static_cast<int>(n >> 2));
    const __m256i last = _mm256_set1_epi32(static_cast<int>(last_word(p, n)));
    const __m256i field =
        _mm256_set1_epi32(static_cast<int>(BigEndian ? __builtin_bswap32(bits) : bits));
    std::uint8_t* st = stage + std::size_t{m} * BlockLength;
    for (std::uint32_t part = 0; part < words; part += 8U) {
      const __m256i at = _mm256_add_epi32(index, _mm256_set1_epi32(static_cast<int>(part)));
      // Words wholly inside the message; the word of the last bytes.
      const __m256i take = _mm256_cmpgt_epi32(whole, at);
      __m256i v = _mm256_maskload_epi32(reinterpret_cast<const int*>(p + 4U * part), take);
      v = _mm256_blendv_epi8(v, last, _mm256_cmpeq_epi32(at, whole));
      if (part + 8U == words) {
        const __m256i place =
            _mm256_cmpeq_epi32(at, _mm256_set1_epi32(static_cast<int>(length_word)));
        v = _mm256_or_si256(v, _mm256_and_si256(place, field));
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(st + 4U * part), v);
    }
  }
  // The registers that held message bytes cleared, whole: no SSE code after
  // this pays for dirty upper halves, and a message stays in none of them
  // whatever kernel runs next.
  clear_avx_registers();
}

}  // namespace

void stage_one_block_avx2(std::uint8_t* stage, std::uint32_t block_length, bool big_endian,
                          const std::uint8_t* const* messages, const std::uint32_t* lengths,
                          std::uint32_t count) {
  if (block_length == 128U) {
    stage_blocks<128, true>(stage, messages, lengths, count);
  } else if (big_endian) {
    stage_blocks<64, true>(stage, messages, lengths, count);
  } else {
    stage_blocks<64, false>(stage, messages, lengths, count);
  }
}

}  // namespace schemehash::detail
