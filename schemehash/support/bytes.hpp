#pragma once

// Byte and text primitives shared by every module of the library. The library
// copies, clears and measures memory only through these, never through the
// platform's routines, so that their exact contracts hold on every host.

#include <cstdint>

namespace schemehash {

// Copies `count` bytes from `src` to `dst`. A count of 0 touches neither area
// (either pointer may then be null). The areas must not overlap; for areas
// that do not, the result is that of a copy one byte at a time, lowest address
// first. Defined here so that the compiler sees fixed counts and copies them
// inline.
inline void mem_copy(void* dst, std::uint32_t count, const void* src) {
  if (count != 0) {
    __builtin_memcpy(dst, src, count);
  }
}

// Writes `count` zero bytes from `dst` upward. The stores survive the
// optimiser even when `dst` is a local that is never read again, so this is
// the library's one way to wipe secrets.
inline void mem_zero(void* dst, std::uint32_t count) {
  // Thirty-two bytes at a time, so that no count becomes one `rep stos`
  // (g++ 12 at -O2 emits it for one memset of a fixed 96 to 216 bytes, a
  // digest context), whose start-up costs more than the whole wipe in plain
  // stores; bench/wipe_bench.cpp times both.
  auto* d = static_cast<unsigned char*>(dst);
  for (; count >= 32U; count -= 32U, d += 32) {
    __builtin_memset(d, 0, 32);
  }
  if (count != 0) {
    __builtin_memset(d, 0, count);
  }
  // The empty asm claims to read the memory behind `dst`, so the compiler must
  // keep every store above even when the caller never looks at the area again.
  __asm__ __volatile__("" : : "r"(dst) : "memory");
}

// Number of bytes before the first NUL of `text`, which must not be null.
std::uint32_t str_length(const char* text);

}  // namespace schemehash
