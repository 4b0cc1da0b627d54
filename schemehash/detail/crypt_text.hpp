#pragma once

// What every crypt(3) string shares: the alphabet its salts and hashes are
// written in, and the passwords that crypt(3) cannot be given.

#include <cstdint>

namespace schemehash::detail {

// The crypt alphabet: the character at index v stands for the 6-bit value v
// (MD5-crypt, SHA-crypt and the salts the library draws; bcrypt writes the
// same characters in another order).
inline constexpr char crypt_alphabet[] =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The 6-bit value of `c` in the crypt alphabet, or -1 for a character
// outside it.
constexpr int crypt_value(char c) {
  if (c == '.' || c == '/') return c - '.';
  if (c >= '0' && c <= '9') return c - '0' + 2;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 12;
  if (c >= 'a' && c <= 'z') return c - 'a' + 38;
  return -1;
}

constexpr bool is_crypt_char(char c) { return crypt_value(c) >= 0; }

// The longest password the system's crypt library takes.
inline constexpr std::uint32_t crypt_max_password_length = 511;

// Whether the password holds a NUL byte, which would end it early for
// crypt(3). Every byte is looked at, whatever the ones before held.
inline bool holds_nul(const std::uint8_t* password, std::uint32_t len) {
  std::uint32_t zero = 0;
  for (std::uint32_t i = 0; i < len; ++i) {
    zero |= password[i] == 0U ? 1U : 0U;
  }
  return zero != 0U;
}

// What crypt(3) cannot carry: a NUL inside, or more than
// crypt_max_password_length bytes.
inline bool crypt_cannot_carry(const std::uint8_t* password, std::uint32_t len) {
  return len > crypt_max_password_length || holds_nul(password, len);
}

}  // namespace schemehash::detail
