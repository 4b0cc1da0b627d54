#pragma once

// bcrypt (Provos and Mazieres 1999) in its crypt(3) text form, as the
// system's crypt library (libxcrypt) writes and reads it:
//
//   $2b$10$ + 22 salt characters + 31 hash characters      (60 in all)
//
// The two digits are the cost, 04 to 31: the expensive key schedule runs
// 2^cost rounds. Salt and hash are written in bcrypt's own base-64 alphabet
// "./A-Za-z0-9", three bytes to four characters, most significant bits
// first: the 16 salt bytes take 22 characters, of which the last carries 2
// bits and 4 unused ones, and the first 23 of the 24 bytes that the 64-fold
// encryption of "OrpheanBeholderScryDoubt" gives take 31, the last of them
// with 2 unused bits. Characters whose unused bits are not zero are read as
// if they were and always written with zeros, as the crypt library does.
//
// The key is the password with its terminating NUL, cut to 72 bytes: a
// password of 72 bytes or more is the same as its first 72. A password that
// holds a NUL byte cannot be given to crypt(3), and the crypt library takes
// none of 512 bytes or more; make refuses both and check never matches them.
//
// The prefixes: "$2b$" and "$2y$" (the one Apache's htpasswd writes) hash
// the same way. "$2a$" hashes the same way too, except for the crypt
// library's countermeasure against the old sign-extension bug: when some
// byte with its top bit set stands in a key word after that word's first
// byte, and yet the words come out the same whether the bytes are taken as
// unsigned or sign-extended, the first expansion of the key runs with bit 16
// of P1 flipped. So a "$2a$" hash that the buggy form could have matched for
// another password matches neither.
//
// "$2x$" is the buggy form itself, kept so that old values can be read and
// checked: each key byte is widened as a signed byte (0x80 and up fill the
// 24 bits above them with ones) and ORed into its word, so that a byte with
// its top bit set wipes the bytes before it in that word; no countermeasure.
// bcrypt_read and bcrypt_check take it; bcrypt_make does not write it, as
// the crypt library writes no new "$2x$" setting (its crypt_gensalt refuses
// the prefix) and computes the form only from a setting that names it.
//
// Nothing allocates; every key word, cipher state and hash byte is wiped
// before a call returns. bcrypt_make_many makes several values at once,
// each the same as bcrypt_make's.

#include <cstdint>

namespace schemehash {

enum class bcrypt_variant : std::uint32_t {
  a,  // "$2a$"
  b,  // "$2b$"
  y,  // "$2y$"
  x,  // "$2x$", read and checked only
};

inline constexpr std::uint32_t bcrypt_salt_length = 16;       // raw salt bytes
inline constexpr std::uint32_t bcrypt_salt_text_length = 22;  // salt characters
inline constexpr std::uint32_t bcrypt_text_length = 60;       // the whole value, NUL not counted
inline constexpr std::uint32_t bcrypt_min_cost = 4;
inline constexpr std::uint32_t bcrypt_max_cost = 31;

// The 64 characters of bcrypt's base-64 alphabet and a NUL; the character at
// index v stands for the 6-bit value v.
extern const char bcrypt_alphabet[65];

// Writes the bcrypt value of `len` password bytes for the 16 `salt` bytes,
// with the prefix of `variant` and the given cost, and a NUL into `out`.
// Returns 60, or -1 when the variant is x or none of the others, the
// password holds a NUL byte or is longer than 511 bytes, the cost is outside
// 4..31 or `outcap` is less than 61; then nothing is written.
std::int32_t bcrypt_make(const std::uint8_t* password, std::uint32_t len, bcrypt_variant variant,
                         std::uint32_t cost, const std::uint8_t* salt, char* out,
                         std::uint32_t outcap);

// The values of `count` (1 or more) passwords of one variant and cost:
// password i, the `lengths[i]` bytes at `passwords[i]`, with the 16 bytes at
// `salts[i]`, into `outs[i]` (`outcap` bytes each), each exactly what
// bcrypt_make writes for it. Up to bcrypt_many_width() of them are computed
// side by side on one core, their Blowfish rounds interleaved so that one
// value's S-box loads wait while the others' compute. Returns 0, or -1 with
// the empty text in every `outs[i]` (when `outcap` is at least 1) and no
// value written when `count` is 0 or bcrypt_make would refuse any of them.
std::int32_t bcrypt_make_many(const std::uint8_t* const* passwords, const std::uint32_t* lengths,
                              bcrypt_variant variant, std::uint32_t cost,
                              const std::uint8_t* const* salts, std::uint32_t count,
                              char* const* outs, std::uint32_t outcap);

// How many values bcrypt_make_many computes side by side: for a caller that
// groups its passwords, the size of a group that loses nothing.
std::uint32_t bcrypt_many_width();

// The 16 salt bytes of a salt text: exactly 22 characters of the alphabet
// and a NUL, the unused bits of the last character dropped. Returns 0, or
// -1 with `salt` untouched for a text of another length or with a
// character outside the alphabet.
std::int32_t bcrypt_salt_decode(const char* salt_text, std::uint8_t* salt);

// What a stored value says, read without hashing.
struct bcrypt_setting {
  bcrypt_variant variant;
  std::uint32_t cost;  // 4 to 31
};

// Reads `stored` without hashing: 0 with `*setting` filled when
// bcrypt_check reads it, -1 when it cannot be read: a prefix other than
// "$2a$", "$2b$", "$2y$", "$2x$", a cost that is not two digits from 04 to 31
// followed by "$", a character outside the alphabet, or other than exactly
// 53 characters after the cost. The stored text is not read past its NUL.
std::int32_t bcrypt_read(const char* stored, bcrypt_setting* setting);

// Checks `len` password bytes against a stored NUL-terminated bcrypt value:
// 0 when it matches, 1 when it does not (always for a password with a NUL
// byte or of more than 511 bytes, and for a value whose salt or hash has
// unused bits set, which the crypt library never writes), -1 when
// bcrypt_read does not read it. The 60 characters are compared in full
// whatever they hold.
std::int32_t bcrypt_check(const std::uint8_t* password, std::uint32_t len, const char* stored);

}  // namespace schemehash
