#pragma once

// bcrypt_make with its salt given as the 22 characters of a stored value,
// as the published vectors and the crypt library's settings give it.

#include <cstdint>

#include "schemehash/crypt/bcrypt.hpp"

namespace schemehash_test {

inline std::int32_t bcrypt_make_text(const std::uint8_t* password, std::uint32_t len,
                                     schemehash::bcrypt_variant variant, std::uint32_t cost,
                                     const char* salt_text, char* out, std::uint32_t outcap) {
  std::uint8_t salt[schemehash::bcrypt_salt_length];
  if (schemehash::bcrypt_salt_decode(salt_text, salt) != 0) {
    return -1;
  }
  return schemehash::bcrypt_make(password, len, variant, cost, salt, out, outcap);
}

}  // namespace schemehash_test
