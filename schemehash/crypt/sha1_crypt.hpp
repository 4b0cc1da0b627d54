#pragma once

// sha1-crypt, NetBSD's password hash on HMAC-SHA-1 (RFC 2104), read and
// checked exactly as the system's crypt library (libxcrypt) checks it:
//
//   $sha1$ + rounds + $ + salt + $ + 28 hash characters
//
// The rounds are a decimal number without sign or leading zero (0 itself
// too); the salt is one or more characters of the crypt alphabet
// "./0-9A-Za-z". The first round is the HMAC, keyed with the password, of
// the salt, "$sha1$" and the rounds' decimal text; every further round is the
// HMAC of the round before it, so that a value of 0 or 1 rounds is one HMAC.
// The hash is the last round's 20 bytes as seven groups of three, (0, 1, 2)
// to (15, 16, 17) and then (18, 19, 0), each group the 24-bit number of its
// first byte times 65536, its second times 256 and its third, written as four
// characters of the crypt alphabet, the least significant six bits first.
//
// The crypt library writes values into a buffer of 384 bytes: a value of
// more than 383 characters (with rounds of one digit, a salt of more than 346
// characters) is no value it writes, and is not read.
//
// The password is any bytes but NUL, which crypt(3) cannot carry, and at most
// 511 of them, the crypt library's limit: make refuses others and check never
// matches them. Nothing allocates; every context, pad and round is wiped
// before a call returns, and so is the calling thread's SHA-1 workspace.

#include <cstdint>

namespace schemehash {

// The longest value read or written, NUL not counted.
inline constexpr std::uint32_t sha1_crypt_max_length = 383;

// The most rounds a value may ask for: a check at this count costs about ten
// seconds on one core of a current server (bench/legacy_crypt_bench.cpp). A
// value with more is unreadable, before any hashing.
inline constexpr std::uint32_t sha1_crypt_max_rounds = 90000000;

// Writes the value of `len` password bytes with `rounds` rounds (0 to
// sha1_crypt_max_rounds) and the salt that `salt` holds up to its NUL or its
// first '$', and a NUL, into `out`. Returns the number of characters before
// the NUL, or -1 with nothing written for rounds above the bound, an empty
// salt or one with a character outside the alphabet, a value longer than
// sha1_crypt_max_length, a password with a NUL byte or of more than 511
// bytes, or an `outcap` too small for the value and its NUL.
std::int32_t sha1_crypt_make(const std::uint8_t* password, std::uint32_t len, const char* salt,
                             std::uint32_t rounds, char* out, std::uint32_t outcap);

// What a stored value says, read without hashing.
struct sha1_crypt_setting {
  std::uint32_t rounds;       // 0 to sha1_crypt_max_rounds, as written
  std::uint32_t salt_offset;  // where the salt begins in the value
  std::uint32_t salt_length;  // 1 or more characters
};

// Reads the NUL-terminated `stored` value without hashing: 0 with `*setting`
// filled when sha1_crypt_check reads it, -1 when it does not: another
// prefix, rounds that are not the plain decimal of a count up to
// sha1_crypt_max_rounds followed by '$', an empty salt or one with a
// character outside the alphabet, no '$' after it, other than exactly 28
// characters of the alphabet after that, or more than sha1_crypt_max_length
// characters in all. The stored text is not read past its NUL.
std::int32_t sha1_crypt_read(const char* stored, sha1_crypt_setting* setting);

// Checks `len` password bytes against a stored value: 0 when it matches, 1
// when it does not (always for a password with a NUL byte or of more than
// 511 bytes), -1 when sha1_crypt_read does not read it. The hash is compared
// in constant time.
std::int32_t sha1_crypt_check(const std::uint8_t* password, std::uint32_t len, const char* stored);

}  // namespace schemehash
