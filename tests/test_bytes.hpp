#pragma once

// Text as the library's byte arguments: the bytes of a string and their
// count, embedded NUL bytes included.

#include <cstdint>
#include <string>

namespace schemehash_test {

inline const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

inline const std::uint8_t* bytes(const char* s) { return reinterpret_cast<const std::uint8_t*>(s); }

inline std::uint32_t size32(const std::string& s) { return static_cast<std::uint32_t>(s.size()); }

}  // namespace schemehash_test
