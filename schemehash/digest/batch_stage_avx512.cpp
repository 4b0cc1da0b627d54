// The one-block staging of the AVX-512 batch kernels. This is the only file
// built with -mavx512bw; batch.cpp calls into it only for the kernels that
// run after CPUID has reported AVX-512F, AVX-512BW and BMI2 and XGETBV that
// the OS saves the 512-bit registers.
//
// A message of a few bytes is staged in its padded block with no branch on
// its length: a masked load takes exactly its bytes (the CPU reads none of
// the masked-off bytes, so nothing past the message is touched, and none of
// them can fault), a masked move puts the 0x80 byte after them, and the rest
// of the block is zero. Copying the same bytes in pieces sized by the length
// costs a mispredicted branch or two per message at mixed lengths.

#include <immintrin.h>

#include "schemehash/digest/detail/batch_kernel.hpp"

namespace schemehash::detail {

namespace {

// The mask of bytes 0..n-1 of a 64-byte part, all of them from n = 64 up:
// one BZHI on x86-64; 32-bit x86 has no 64-bit BZHI.
inline __mmask64 first_bytes(std::uint64_t n) {
#if defined(__x86_64__)
  return _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n));
#else
  return n >= 64U ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1U;
#endif
}

template <std::uint32_t BlockLength>
void stage_blocks(std::uint8_t* stage, const std::uint8_t* const* messages,
                  const std::uint32_t* lengths, std::uint32_t count) {
  const __m512i pad = _mm512_set1_epi8(static_cast<char>(0x80));
  for (std::uint32_t m = 0; m < count; ++m) {
    const std::uint8_t* message = messages[m];
    const std::uint64_t length = lengths[m];
    std::uint8_t* st = stage + std::size_t{m} * BlockLength;
    for (std::uint32_t part = 0; part < BlockLength; part += 64U) {
      // This part's share of the message, and the 0x80 byte if it falls in
      // this part.
      const std::uint64_t in = length > part ? length - part : 0U;
      const __mmask64 take = first_bytes(in);
      const __mmask64 mark = static_cast<std::uint64_t>(in < 64U && length >= part) << (in & 63U);
      __m512i v = _mm512_maskz_loadu_epi8(take, message + part);
      v = _mm512_mask_mov_epi8(v, mark, pad);
      _mm512_storeu_si512(st + part, v);
    }
  }
}

}  // namespace

void stage_short_avx512(std::uint8_t* stage, std::uint32_t block_length,
                        const std::uint8_t* const* messages, const std::uint32_t* lengths,
                        std::uint32_t count) {
  if (block_length == 64U) {
    stage_blocks<64>(stage, messages, lengths, count);
  } else {
    stage_blocks<128>(stage, messages, lengths, count);
  }
}

}  // namespace schemehash::detail
