#pragma once

// SunMD5, Solaris' password hash on MD5 (Alec Muffett's design), read and
// checked exactly as the system's crypt library (libxcrypt) checks it:
//
//   $md5$ + salt + $ + 22 hash characters                 no rounds field
//   $md5,rounds=N$ + salt + $ + 22 hash characters        4096 + N rounds
//
// and both with "$$" before the hash. The salt is zero or more characters of
// the crypt alphabet "./0-9A-Za-z"; N is a decimal number from 1 up, without
// leading zero. The crypt library also reads "$md5$rounds=N$" and "$md5,"
// without a rounds field, and so does this module; it writes neither.
//
// The first digest is MD5 of the password and the value's own text up to the
// end of the salt. That text takes the '$' after the salt too when another
// '$' follows it: this is the "$$" form, the one Solaris' own settings (which
// end in '$') give, and the one the crypt library's settings give; a setting
// without the closing '$' gives the bare form. Then come the rounds, 4096 of
// them plus N: round i digests the digest before it, then, as a coin that
// the digest's bits toss decides, a 1517-byte passage of Hamlet (its NUL
// included), then i in decimal. The hash is the last digest in MD5-crypt's
// order and alphabet (schemehash/crypt/md5_crypt.hpp); its last character
// carries two bits and four unused ones, which no value has set (a stored
// value with them set never matches).
//
// The crypt library writes values into a buffer of 384 bytes and refuses a
// setting whose value would not fit: a value of more than 383 characters is
// not read.
//
// The password is any bytes but NUL, which crypt(3) cannot carry, and at most
// 511 of them, the crypt library's limit: make refuses others and check never
// matches them. Nothing allocates; every digest and context is wiped before a
// call returns.

#include <cstdint>

namespace schemehash {

enum class sun_md5_variant : std::uint32_t {
  doubled,  // "...salt$$hash": the '$' after the salt is hashed with it
  bare,     // "...salt$hash": the salt alone
};

// The rounds every value runs, and the most that a rounds field may add to
// them: a check at this count costs about ten seconds on one core of a
// current server (bench/legacy_crypt_bench.cpp). A value asking for more is
// unreadable, before any hashing.
inline constexpr std::uint32_t sun_md5_basic_rounds = 4096;
inline constexpr std::uint32_t sun_md5_max_rounds = 11000000;

// The longest value read or written, NUL not counted.
inline constexpr std::uint32_t sun_md5_max_length = 383;

// Writes the value of `len` password bytes in `variant` with the salt that
// `salt` holds up to its NUL or first '$', and a NUL, into `out`: with
// `rounds` 0 the prefix "$md5$" and no rounds field, otherwise
// "$md5,rounds=<rounds>$" (rounds up to sun_md5_max_rounds). Returns the
// number of characters before the NUL, or -1 with nothing written for
// another variant, rounds above the bound, a salt character outside the
// alphabet, a value longer than sun_md5_max_length, a password with a NUL
// byte or of more than 511 bytes, or an `outcap` too small for the value and
// its NUL.
std::int32_t sun_md5_make(const std::uint8_t* password, std::uint32_t len, sun_md5_variant variant,
                          const char* salt, std::uint32_t rounds, char* out, std::uint32_t outcap);

// What a stored value says, read without hashing.
struct sun_md5_setting {
  sun_md5_variant variant;
  std::uint32_t rounds;         // N of the rounds field, 0 without one
  std::uint32_t salt_offset;    // where the salt begins in the value
  std::uint32_t salt_length;    // 0 or more characters
  std::uint32_t hashed_length;  // the characters of the value that the first digest takes
};

// Reads the NUL-terminated `stored` value without hashing: 0 with `*setting`
// filled when sun_md5_check reads it, -1 when it does not: a prefix other
// than "$md5$" or "$md5,", a rounds field that is not the plain decimal of a
// count from 1 to sun_md5_max_rounds followed by '$', a salt character
// outside the alphabet, no '$' after the salt, other than exactly 22
// characters of the alphabet after it (or after "$$"), or more than
// sun_md5_max_length characters in all. The stored text is not read past
// its NUL.
std::int32_t sun_md5_read(const char* stored, sun_md5_setting* setting);

// Checks `len` password bytes against a stored value: 0 when it matches, 1
// when it does not (always for a password with a NUL byte or of more than
// 511 bytes), -1 when sun_md5_read does not read it. The hash is compared in
// constant time.
std::int32_t sun_md5_check(const std::uint8_t* password, std::uint32_t len, const char* stored);

}  // namespace schemehash
