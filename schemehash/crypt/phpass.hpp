#pragma once

// phpass's portable hash and Drupal 7's SHA-512 form of it, as the PHP
// applications that keep them write and read them:
//
//   $P$ + cost + 8 salt characters + 22 hash characters   (34 in all)
//   $S$ + cost + 8 salt characters + 43 hash characters   (55 in all)
//
// The cost is one character of the crypt alphabet "./0-9A-Za-z", the one at
// index K, 7 to 30: the hash is iterated 2^K times. "$P$" is phpass's
// portable hash, which WordPress wrote up to 6.7 with K = 13 (its
// PasswordHash(8, true): 8 and 5) and phpBB3 writes as "$H$", read here as
// the same hash. Its hash is MD5(salt || password), then 2^K times
// MD5(hash || password); the 16 bytes are written as groups of three bytes,
// the first the lowest, each as four characters of the alphabet, the lowest
// six bits first, and the lone last byte as two characters, whose unused
// high bits are zero. "$S$" is Drupal 7's _password_crypt over SHA-512: the
// same with SHA-512's 64 bytes, 86 characters, of which Drupal keeps the
// first 43 (a value of 55 characters); Drupal's own K is 15.
//
// The salt is the 8 characters as they stand, any of the alphabet. The
// password is any bytes, NUL included, as PHP strings carry them; phpass as
// WordPress ships it takes none of more than 4096 bytes, Drupal 7 none of
// more than 512: make refuses them and check never matches them. Nothing
// allocates; every context and hash is wiped before a call returns.

#include <cstdint>

namespace schemehash {

enum class phpass_variant : std::uint32_t {
  portable,  // "$P$" (and "$H$", read)
  drupal,    // "$S$"
};

inline constexpr std::uint32_t phpass_min_cost = 7;
inline constexpr std::uint32_t phpass_max_cost = 30;
// What WordPress's PasswordHash(8, true) writes, and Drupal 7's
// DRUPAL_HASH_COUNT.
inline constexpr std::uint32_t phpass_portable_default_cost = 13;
inline constexpr std::uint32_t phpass_drupal_default_cost = 15;
inline constexpr std::uint32_t phpass_salt_length = 8;  // characters
// The whole values, NUL not counted.
inline constexpr std::uint32_t phpass_portable_length = 34;
inline constexpr std::uint32_t phpass_drupal_length = 55;
// The longest passwords each takes: WordPress's class-phpass.php and Drupal
// 7's DRUPAL_MAX_PASSWORD_LENGTH.
inline constexpr std::uint32_t phpass_portable_max_password_length = 4096;
inline constexpr std::uint32_t phpass_drupal_max_password_length = 512;

// Writes the value of `len` password bytes (null allowed when `len` is 0)
// in `variant` with cost `cost` and the salt `salt` (exactly 8 characters of
// the alphabet and a NUL), and a NUL, into `out`. Returns 34 or 55, or -1
// with nothing written for another variant, a cost outside 7..30, another
// salt, a password longer than the variant takes, or an `outcap` too small
// for the value and its NUL.
std::int32_t phpass_make(const std::uint8_t* password, std::uint32_t len, phpass_variant variant,
                         std::uint32_t cost, const char* salt, char* out, std::uint32_t outcap);

// What a stored value says, read without hashing.
struct phpass_setting {
  phpass_variant variant;
  std::uint32_t cost;  // 7 to 30
};

// Reads `stored` without hashing: 0 with `*setting` filled when
// phpass_check reads it, -1 when it is not exactly one of the forms above:
// another prefix, a cost character outside 7..30, a salt or hash character
// outside the alphabet, another length, or (for "$P$" and "$H$") a last
// character with unused bits set, which no maker writes and no check
// matches. The stored text is not read past its NUL.
std::int32_t phpass_read(const char* stored, phpass_setting* setting);

// Checks `len` password bytes against a stored value: 0 when it matches, 1
// when it does not (always for a password longer than the variant takes),
// -1 when phpass_read does not read it. The hash characters are compared
// in full, in constant time.
std::int32_t phpass_check(const std::uint8_t* password, std::uint32_t len, const char* stored);

}  // namespace schemehash
