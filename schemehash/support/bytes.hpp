#pragma once

// Byte and text primitives shared by every module of the library. The library
// copies, clears and measures memory only through these, never through the
// platform's routines, so that their exact contracts hold on every host.

#include <cstdint>

namespace schemehash {

// Copies `count` bytes from `src` to `dst`, lowest address first. A count of 0
// touches neither area. The areas must not overlap.
void mem_copy(void* dst, std::uint32_t count, const void* src);

// Writes `count` zero bytes from `dst` upward. The stores survive the
// optimiser even when `dst` is a local that is never read again, so this is
// the library's one way to wipe secrets.
void mem_zero(void* dst, std::uint32_t count);

// Number of bytes before the first NUL of `text`, which must not be null.
std::uint32_t str_length(const char* text);

namespace detail {

// 0 when the `count` bytes at `a` and `b` are equal, 1 otherwise. Every pair
// is looked at whatever the ones before held, and the result is decided once
// at the end, so the time taken does not tell where two digests differ.
std::int32_t ct_compare(const void* a, const void* b, std::uint32_t count);

}  // namespace detail

}  // namespace schemehash
