#include "schemehash/support/bytes.hpp"

namespace schemehash {

void mem_copy(void* dst, std::uint32_t count, const void* src) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  for (std::uint32_t i = 0; i < count; ++i) {
    d[i] = s[i];
  }
}

void mem_zero(void* dst, std::uint32_t count) {
  auto* d = static_cast<unsigned char*>(dst);
  for (std::uint32_t i = 0; i < count; ++i) {
    d[i] = 0;
  }
  // The empty asm claims to read the memory behind `dst`, so the compiler must
  // keep every store above even when the caller never looks at the area again.
  __asm__ __volatile__("" : : "r"(dst) : "memory");
}

std::uint32_t str_length(const char* text) {
  std::uint32_t n = 0;
  while (text[n] != '\0') {
    ++n;
  }
  return n;
}

}  // namespace schemehash
