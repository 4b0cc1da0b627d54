#pragma once

// Copies of fewer than 128 bytes whose length is known only at run time,
// without a call: two copies of the largest fixed size (64, 32, 16, 8 or 4
// bytes) that the length holds, one from the start and one ending at its
// last byte, which overlap unless the length is twice that size; one to
// three bytes one by one. Fixed sizes compile to a few moves.

#include <cstdint>

#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

// The first `Size` of the `n` bytes at `from` and the last `Size` (n >= Size).
template <std::uint32_t Size>
inline void copy_ends(std::uint8_t* to, const std::uint8_t* from, std::uint32_t n) {
  mem_copy(to, Size, from);
  mem_copy(to + n - Size, Size, from + n - Size);
}

// Copies the `n` bytes at `from` (0 to 127) to `to`, which do not overlap.
inline void copy_short(std::uint8_t* to, const std::uint8_t* from, std::uint32_t n) {
  if (n >= 64U) {
    copy_ends<64>(to, from, n);
  } else if (n >= 32U) {
    copy_ends<32>(to, from, n);
  } else if (n >= 16U) {
    copy_ends<16>(to, from, n);
  } else if (n >= 8U) {
    copy_ends<8>(to, from, n);
  } else if (n >= 4U) {
    copy_ends<4>(to, from, n);
  } else if (n != 0U) {
    to[0] = from[0];
    to[n / 2U] = from[n / 2U];
    to[n - 1U] = from[n - 1U];
  }
}

}  // namespace schemehash::detail
