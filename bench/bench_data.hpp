#pragma once

// Reproducible message bytes for the benchmarks: a linear congruential
// sequence from `seed`, the same bytes on every run.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace schemehash_bench {

inline std::vector<std::uint8_t> pseudo_random_bytes(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> m(n);
  std::uint32_t x = seed;
  for (auto& b : m) {
    x = x * 1664525U + 1013904223U;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return m;
}

}  // namespace schemehash_bench
