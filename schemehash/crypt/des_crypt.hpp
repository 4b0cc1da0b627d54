#pragma once

// The DES-based crypt(3) schemes of old Unix password files, read and checked
// exactly as the system's crypt library (libxcrypt) checks them, on the
// library's DES (schemehash/cipher/des.hpp):
//
//   SS + 11 hash characters                            traditional, 13 in all
//   _ + CCCC + SSSS + 11 hash characters               BSDi extended DES, 20
//   SS + 11 hash characters for each 8 password bytes  bigcrypt, 24 to 178
//
// Every character is of the crypt alphabet "./0-9A-Za-z". The salt is 12 bits
// (two characters) or 24 (BSDi's four), the BSDi count 24 bits (four
// characters), each character six bits, the first the least significant.
// Where bit i of the salt is set, bits i + 1 and i + 25 of every round's
// expansion E trade places. The hash is the 64 bits of the last encryption,
// six at a time, most significant first; the eleventh character carries four
// bits and two unused ones, which are zero in every value these schemes
// write (a stored value with them set never matches).
//
// Traditional: the key is the first 8 password bytes, each shifted left by
// one (so the top bit of a byte is lost: 0xe1 counts as 'a', and 0x80 as the
// end of the password), zero-filled; the all-zero block is encrypted 25
// times. Bytes past the eighth are not used.
//
// bigcrypt: the password in pieces of 8 bytes, the last zero-filled, at most
// 16 (bytes past the 128th are not used); each piece is hashed as a
// traditional password, the first with the value's salt, each later one with
// the salt that the first two hash characters of the piece before it spell.
// A password of up to 8 bytes gives a 13-character value, which is a
// traditional one and is read as such; a bigcrypt value of k pieces matches
// only passwords of 8k - 7 to 8k bytes (more than 120 for 16 pieces).
//
// BSDi: the password is folded into one key 8 bytes at a time: each piece,
// shifted and zero-filled as above, XORed into the key so far (at first zero)
// becomes the key, and while password bytes remain the key encrypts itself
// (salt 0, once) into the key so far. Then the zero block is encrypted
// `count` times (a count of 0 once) with the value's salt. Every password
// byte is used.
//
// The password is any bytes but NUL, which crypt(3) cannot carry, and at most
// 511 of them, the crypt library's limit: make refuses others and check never
// matches them. The DES lookups are not constant-time (see des.hpp); the
// final comparison with a stored value is. Nothing allocates; every key,
// block and copy of the password's hash is wiped before a call returns.

#include <cstdint>

namespace schemehash {

enum class des_crypt_variant : std::uint32_t {
  traditional,  // 2 salt and 11 hash characters
  bsdi,         // '_', 4 count, 4 salt and 11 hash characters
  bigcrypt,     // 2 salt and 11 hash characters for each piece of 8 password bytes
};

inline constexpr std::uint32_t des_crypt_traditional_length = 13;
inline constexpr std::uint32_t des_crypt_bsdi_length = 20;
inline constexpr std::uint32_t des_crypt_bigcrypt_max_pieces = 16;
// The longest value, bigcrypt's 16 pieces, NUL not counted.
inline constexpr std::uint32_t des_crypt_max_length = 2 + 11 * des_crypt_bigcrypt_max_pieces;

// The largest BSDi count, all four count characters 'z'. A check at this
// count costs well under ten seconds on one core of a current server, so
// every count the layout can carry is read.
inline constexpr std::uint32_t des_crypt_bsdi_max_count = 0xffffff;

// Writes the value of `len` password bytes in `variant` with the salt that
// the first 2 characters of `salt` spell (4 for BSDi; what follows them is not
// read) and, for BSDi, `count` (0 to des_crypt_bsdi_max_count), and a NUL,
// into `out`. Returns the number of characters before the NUL, or -1 with
// nothing written for another variant, a salt character outside the
// alphabet (a NUL among them too), a count other than 0 for traditional or
// bigcrypt, a password with a NUL byte or of more than 511 bytes, or an
// `outcap` too small for the value and its NUL.
std::int32_t des_crypt_make(const std::uint8_t* password, std::uint32_t len,
                            des_crypt_variant variant, const char* salt, std::uint32_t count,
                            char* out, std::uint32_t outcap);

// What a stored value says, read without hashing.
struct des_crypt_setting {
  des_crypt_variant variant;
  std::uint32_t salt;    // 12 bits, or 24 for BSDi
  std::uint32_t count;   // BSDi's count as written (0 to 0xffffff); 25 for the others
  std::uint32_t pieces;  // pieces of 11 hash characters: 1, or 2 to 16 for bigcrypt
};

// Reads the NUL-terminated `stored` value without hashing: 0 with `*setting`
// filled when des_crypt_check reads it, -1 when it does not: other than
// exactly 13 or 2 + 11k (k = 2..16) characters of the crypt alphabet, or '_'
// and exactly 19 of them. The stored text is not read past its NUL.
std::int32_t des_crypt_read(const char* stored, des_crypt_setting* setting);

// Checks `len` password bytes against a stored value: 0 when it matches, 1
// when it does not (always for a password with a NUL byte or of more than
// 511 bytes, a bigcrypt value whose number of pieces is not the password's,
// and a value with unused bits set), -1 when des_crypt_read does not read it.
// The whole value is compared in constant time.
std::int32_t des_crypt_check(const std::uint8_t* password, std::uint32_t len, const char* stored);

}  // namespace schemehash
