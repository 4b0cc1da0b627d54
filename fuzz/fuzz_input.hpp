#pragma once

// Reads a fuzzer's input front to back: small numbers for parameters first,
// then the rest as payload.

#include <cstddef>
#include <cstdint>

namespace schemehash_fuzz {

struct Input {
  const std::uint8_t* data;
  std::size_t size;

  std::uint32_t take(unsigned bytes) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < bytes && size > 0; ++i, ++data, --size) v = (v << 8) | *data;
    return v;
  }
};

}  // namespace schemehash_fuzz
