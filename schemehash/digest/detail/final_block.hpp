#pragma once

// The last block of the SHA digests' padding (FIPS 180-4, sections 5.1.1 and
// 5.1.2; FIPS 180-1, section 4), written straight into the context's
// buffer: the pending message bytes, 0x80, zeros, and the big-endian bit
// length in the block's last 8 (SHA-1, SHA-256) or 16 bytes (SHA-512).
// Each 16-byte chunk of the buffer is written by a single store, which the
// kernel's 16-byte loads can take straight from the store buffer instead of
// waiting for narrower stores to reach the cache.

#include <cstdint>

#include "schemehash/detail/endian.hpp"

namespace schemehash::detail {

// Sixteen bytes as one value, and as two words. Vectors stay local (no
// vector is passed or returned), so targets without vector registers keep
// their calling convention.
using block_chunk = std::uint8_t __attribute__((vector_size(16)));
using block_words = std::uint64_t __attribute__((vector_size(16)));

// From offset 16 - k: k bytes 0xff and then zeros (keep the first k bytes
// of a chunk).
inline constexpr std::uint8_t chunk_keep_bytes[32] = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
// From offset 32 - m: 0x80 at byte m for m in 0..15 (the padding's first
// byte), and only zeros for m = -1 and m = 16.
inline constexpr std::uint8_t chunk_marker_bytes[64] = {
    0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0x80};

// Pads the buffer of `Block` bytes (64 or 128) that holds `index` message
// bytes (less than `Block`) and hands each finished block to `compress`:
// one block when the length field still fits after the 0x80 byte, else two.
// `high` and `low` are the block's last 16 bytes as they are to end (zeros
// and the big-endian bit length: 8 bytes for 64-byte blocks, 16 for 128),
// as two words in the host's byte order (what a copy of those bytes into
// two words gives). The buffer ends holding the last block, as updates of
// the padding would leave it.
//
// Each chunk is loaded once and written once from the tables, so that the
// compiler cannot turn a run of zeros into stores of other sizes.
template <std::uint32_t Block, class Compress>
inline void pad_final_block(std::uint8_t* buffer, std::uint32_t index, std::uint64_t high,
                            std::uint64_t low, Compress compress) {
  constexpr std::uint32_t chunks = Block / 16U;
  constexpr std::uint32_t length_bytes = Block / 8U;
  const block_words length_words = {high, low};
  block_chunk length;
  __builtin_memcpy(&length, &length_words, sizeof length);
  const bool one_block = index < Block - length_bytes;
  for (std::uint32_t c = 0; c < chunks; ++c) {
    // Byte m of chunk c is where the padding starts: bytes before it kept,
    // 0x80 at it, zeros after; m = 16 keeps the chunk whole, m = -1 clears it.
    std::int32_t m = static_cast<std::int32_t>(index) - static_cast<std::int32_t>(16U * c);
    m = m < -1 ? -1 : m > 16 ? 16 : m;
    const auto kept = static_cast<std::uint32_t>(m < 0 ? 0 : m);
    block_chunk v;
    block_chunk marker;
    __builtin_memcpy(&marker, chunk_marker_bytes + 32 - m, sizeof marker);
    if (kept == 16U && !(c + 1U == chunks && one_block)) {
      continue;
    }
    if (kept == 0U) {
      // No message byte in the chunk: no load of what it held.
      v = marker;
    } else {
      block_chunk keep;
      __builtin_memcpy(&v, buffer + 16U * c, sizeof v);
      __builtin_memcpy(&keep, chunk_keep_bytes + 16U - kept, sizeof keep);
      v = (v & keep) | marker;
    }
    if (c + 1U == chunks && one_block) {
      v |= length;  // the length field's bytes are zero here
    }
    __builtin_memcpy(buffer + 16U * c, &v, sizeof v);
  }
  if (!one_block) {
    // No room for the length: the padding fills this block and the next.
    compress(buffer);
    const block_chunk zero = {};
    for (std::uint32_t c = 0; c + 1U < chunks; ++c) {
      __builtin_memcpy(buffer + 16U * c, &zero, sizeof zero);
    }
    __builtin_memcpy(buffer + Block - 16U, &length, sizeof length);
  }
  compress(buffer);
}

// The big-endian 8 bytes of `v` as a word in the host's byte order.
inline std::uint64_t big_endian_word(std::uint64_t v) {
  std::uint8_t bytes[8];
  store64_be(bytes, v);
  std::uint64_t w;
  __builtin_memcpy(&w, bytes, sizeof w);
  return w;
}

}  // namespace schemehash::detail
