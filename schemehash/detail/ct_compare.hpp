#pragma once

// Comparison of secrets in time that does not depend on their contents.

#include <cstdint>

namespace schemehash::detail {

// 0 when the `count` bytes at `a` and `b` are equal, 1 otherwise. Every pair
// is looked at whatever the ones before held, and the result is decided once
// at the end, so the time taken does not tell where two digests differ.
std::int32_t ct_compare(const void* a, const void* b, std::uint32_t count);

}  // namespace schemehash::detail
