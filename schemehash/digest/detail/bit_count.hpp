#pragma once

// The message bit count of the digests whose context keeps it in two 32-bit
// words (`count[0]` the low word, `count[1]` the high word), read and written
// as one 64-bit number in one access each. A load then takes its value
// straight from the store before it: a 4-byte load of a word that an 8-byte
// store wrote (compilers merge the two words' stores of an init into one)
// waits instead until that store reaches the cache, and with it for all the
// work before it, which keeps one message's digest from overlapping the
// next one's.

#include <bit>
#include <cstdint>

namespace schemehash::detail {

inline std::uint64_t load_bit_count(const std::uint32_t (&count)[2]) {
  std::uint64_t v;
  __builtin_memcpy(&v, count, sizeof v);
  if constexpr (std::endian::native == std::endian::little) {
    return v;
  } else {
    return (v << 32) | (v >> 32);
  }
}

inline void store_bit_count(std::uint32_t (&count)[2], std::uint64_t bits) {
  std::uint64_t v = bits;
  if constexpr (std::endian::native != std::endian::little) {
    v = (v << 32) | (v >> 32);
  }
  __builtin_memcpy(count, &v, sizeof v);
}

}  // namespace schemehash::detail
