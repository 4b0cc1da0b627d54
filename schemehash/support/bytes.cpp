#include "schemehash/support/bytes.hpp"

#include "schemehash/detail/barrier.hpp"
#include "schemehash/detail/ct_compare.hpp"

namespace schemehash {

std::uint32_t str_length(const char* text) {
  std::uint32_t n = 0;
  while (text[n] != '\0') {
    ++n;
  }
  return n;
}

namespace detail {

std::int32_t ct_compare(const void* a, const void* b, std::uint32_t count) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  // The differences are gathered into one word, made opaque to the
  // optimiser at every step so that it cannot leave the loop at the first one.
  std::uint32_t differ = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    differ |= static_cast<std::uint32_t>(x[i] ^ y[i]);
    opaque(differ);
  }
  return differ == 0U ? 0 : 1;
}

}  // namespace detail

}  // namespace schemehash
