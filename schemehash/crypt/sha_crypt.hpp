#pragma once

// SHA-256-crypt and SHA-512-crypt, the `$5$` and `$6$` password hashes of
// "Unix crypt using SHA-256 and SHA-512" (U. Drepper), on the library's
// SHA-256 and SHA-512 modules.
//
// A value reads `$5$` (or `$6$`), an optional `rounds=N$`, the salt, `$` and
// the digest in the scheme's own Base-64 (43 characters for SHA-256, 86 for
// SHA-512). Nothing allocates; every context, digest and intermediate value
// is wiped before the functions return.
//
// The password is hashed byte for byte. One that crypt(3) cannot carry, with
// a NUL byte inside (it would see a shorter password) or of more than 511
// bytes (the crypt library takes none of 512 or more), is refused by
// sha_crypt_make and never matches in sha_crypt_check. The bound also bounds the
// work, which grows with the square of the password's length.

#include <cstdint>

namespace schemehash {

enum class sha_crypt_variant : std::uint32_t {
  sha256,  // "$5$"
  sha512,  // "$6$"
};

// The longest value: `$6$rounds=999999999$`, 16 salt characters, `$` and 86
// digest characters; a buffer of sha_crypt_max_length + 1 bytes holds any
// value and its NUL.
inline constexpr std::uint32_t sha_crypt_max_length = 123;
inline constexpr std::uint32_t sha_crypt_max_salt_length = 16;

// The rounds used when a value gives none, and the bounds of given rounds.
inline constexpr std::uint32_t sha_crypt_default_rounds = 5000;
inline constexpr std::uint32_t sha_crypt_min_rounds = 1000;
inline constexpr std::uint32_t sha_crypt_max_rounds = 999999999;

// Writes the value for the `len` bytes at `password`, NUL-terminated, into
// `out` and returns its length. The salt is the text of `salt` up to its NUL
// or its first `$`, of which the first 16 characters are used, as the
// published algorithm takes them; each must be one of `./0-9A-Za-z`.
// `rounds` 0 means none given: 5000 rounds, and no `rounds=` field; any
// other count must lie within sha_crypt_min_rounds..sha_crypt_max_rounds
// and is written out. Returns -1 for another variant, rounds outside those
// bounds, a salt character outside the alphabet, a password with a NUL byte
// or of more than 511 bytes, or a capacity too small for the value and its
// NUL; then `out` holds the empty text when `outcap` is at least 1.
std::int32_t sha_crypt_make(const std::uint8_t* password, std::uint32_t len,
                            sha_crypt_variant variant, const char* salt, std::uint32_t rounds,
                            char* out, std::uint32_t outcap);

// The most values sha_crypt_make_many takes at once.
inline constexpr std::uint32_t sha_crypt_many_max = 16;

// How many values of `variant` sha_crypt_make_many computes side by side on
// this machine: sha_crypt_many_max where a vector kernel runs them in its
// lanes, 1 where they are made one after the other.
std::uint32_t sha_crypt_many_width(sha_crypt_variant variant);

// The values of `count` passwords (1 to sha_crypt_many_max) of one variant
// and one rounds count at once: password i, the `lengths[i]` bytes at
// `passwords[i]`, with the salt text `salts[i]`, into `outs[i]` (`outcap`
// bytes each) with its NUL, each exactly what sha_crypt_make writes for it.
// The rounds of every value run side by side in the lanes of a vector
// kernel where the CPU has one (sha_crypt_many_width), the values of
// passwords of different lengths too. Returns 0, or -1 with the empty text
// in every `outs[i]` (when `outcap` is at least 1) when `count` is 0 or
// above sha_crypt_many_max or sha_crypt_make would refuse any one of them.
// Nothing allocates: the lanes' round messages, laid out for the longest
// passwords, take up to 96 KiB of the calling thread's stack, and are wiped.
std::int32_t sha_crypt_make_many(const std::uint8_t* const* passwords, const std::uint32_t* lengths,
                                 std::uint32_t count, sha_crypt_variant variant,
                                 const char* const* salts, std::uint32_t rounds, char* const* outs,
                                 std::uint32_t outcap);

// What a stored value says, read without hashing.
struct sha_crypt_setting {
  sha_crypt_variant variant;
  std::uint32_t rounds;       // the rounds it is hashed with: 5000 without a field
  bool rounds_given;          // whether it has a rounds= field
  std::uint32_t salt_offset;  // where the salt begins in the value
  std::uint32_t salt_length;  // 0 to 16 characters
};

// Reads `stored` without hashing: 0 with `*setting` filled when it is a
// value this module could have written, -1 when it is not: another prefix,
// a rounds field that is not the plain decimal (no leading zero) of a count
// within the bounds above, a salt longer than 16 characters or with one
// outside the alphabet, a digest of the wrong length or with a character
// outside the alphabet.
std::int32_t sha_crypt_read(const char* stored, sha_crypt_setting* setting);

// Checks a password against a stored value: 0 when it matches, 1 when it
// does not, -1 when sha_crypt_read does not read it. A password with a NUL
// byte or of more than 511 bytes never matches (1). The digests are compared
// in constant time.
std::int32_t sha_crypt_check(const std::uint8_t* password, std::uint32_t len, const char* stored);

}  // namespace schemehash
