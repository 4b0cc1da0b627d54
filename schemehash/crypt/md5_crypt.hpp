#pragma once

// MD5-crypt, Poul-Henning Kamp's password hash on MD5, in the two forms that
// password files hold:
//
//   $1$    + salt + $ + 22 hash characters   (the system's crypt library)
//   $apr1$ + salt + $ + 22 hash characters   (Apache's htpasswd)
//
// Both run the same algorithm, which mixes the prefix itself ("$1$" or
// "$apr1$") into its first digest; then 1000 rounds of MD5. The hash is the
// 16 digest bytes in the crypt alphabet "./0-9A-Za-z", six bits at a time,
// least significant first, in the algorithm's own order of bytes.
//
// The salt is read from the text after the prefix up to the first '$' or
// the end, and at most 8 characters of it are taken; whatever follows is not
// part of it. For "$1$" every character of that text must be one that the
// crypt library accepts in a setting: printable ASCII other than space and
// the characters ! * : ; and backslash. For "$apr1$" any byte is taken, as
// Apache reads it.
//
// The password is any bytes but NUL, which crypt(3) and htpasswd cannot
// carry: make refuses it and check never matches it. For "$1$" it is also at
// most 511 bytes, the crypt library's limit; Apache sets none for "$apr1$". Nothing allocates;
// every digest, context and copy of the password is wiped before a call returns.

#include <cstdint>

namespace schemehash {

enum class md5_crypt_variant : std::uint32_t {
  md5,   // "$1$"
  apr1,  // "$apr1$"
};

inline constexpr std::uint32_t md5_crypt_max_salt_length = 8;
// The longest value, "$apr1$" with 8 salt characters, NUL not counted.
inline constexpr std::uint32_t md5_crypt_max_text_length = 37;

// Writes the value of `len` password bytes with the salt that `salt_text`
// gives (read as above) and a NUL into `out`. Returns the number of
// characters before the NUL (34 for "$1$" with an 8-character salt), or -1
// with nothing written when the password holds a NUL byte (or, for "$1$",
// is longer than 511 bytes), the salt text holds a character the variant
// does not take, or `outcap` is too small for the value and its NUL.
std::int32_t md5_crypt_make(const std::uint8_t* password, std::uint32_t len,
                            md5_crypt_variant variant, const char* salt_text, char* out,
                            std::uint32_t outcap);

// The most values md5_crypt_make_many takes at once.
inline constexpr std::uint32_t md5_crypt_many_max = 32;

// How many values md5_crypt_make_many computes side by side on this
// machine: 32 in AVX-512 lanes, 16 in AVX2 lanes, else 1.
std::uint32_t md5_crypt_many_width();

// The values of `count` passwords (1 to md5_crypt_many_max) of one variant,
// password i the lengths[i] bytes at passwords[i] with the salt that
// salt_texts[i] gives: value i, exactly what md5_crypt_make writes, into
// outs[i] (`outcap` bytes each). The rounds of the values whose messages
// fit two MD5 blocks (a password of up to 47 bytes with an 8-character
// salt) run side by side in vector lanes, the others one at a time. Returns
// 0, or -1 with nothing written when md5_crypt_make would refuse any of
// them.
std::int32_t md5_crypt_make_many(const std::uint8_t* const* passwords, const std::uint32_t* lengths,
                                 md5_crypt_variant variant, const char* const* salt_texts,
                                 std::uint32_t count, char* const* outs, std::uint32_t outcap);

// What a stored value says, read without hashing.
struct md5_crypt_setting {
  md5_crypt_variant variant;
  std::uint32_t salt_offset;  // where the salt begins: 3 or 6
  std::uint32_t salt_length;  // 0 to 8 characters
};

// Reads the NUL-terminated `stored` value without hashing: 0 with
// `*setting` filled when it is a value md5_crypt_check reads, -1 when it is
// not: a prefix other than "$1$" or "$apr1$", no '$' within the 9
// characters after it, a salt character that the variant does not take, or
// other than exactly 22 characters of the crypt alphabet after the salt's
// '$'. The stored text is not read past its NUL.
std::int32_t md5_crypt_read(const char* stored, md5_crypt_setting* setting);

// Checks `len` password bytes against a stored NUL-terminated value: 0 when
// it matches, 1 when it does not (always for a password with a NUL byte or,
// for "$1$", of more than 511 bytes, and for a hash whose last character
// has unused bits set, which is never written), -1 when md5_crypt_read does
// not read it. The hash is compared in full whatever it holds.
std::int32_t md5_crypt_check(const std::uint8_t* password, std::uint32_t len, const char* stored);

}  // namespace schemehash
