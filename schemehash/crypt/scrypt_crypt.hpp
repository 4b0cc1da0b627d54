#pragma once

// scrypt (RFC 7914) in two stored forms:
//
//   $7$ <N> <r> <p> <salt> $ <43 hash characters>   the system's crypt library
//   $scrypt$ln=<log2 N>,r=<r>,p=<p>$<salt>$<hash>    Python's passlib
//
// `$7$`: N as one character of the crypt alphabet "./0-9A-Za-z" giving
// log2 N (2 to 31, as the crypt library computes it), r and p as five
// characters each (30 bits, the lowest six first); the salt is the text
// itself, taken as its bytes, up to the last `$`; the hash is the 32-byte
// key in the crypt alphabet, three bytes to four characters, the lowest
// bits first. Byte for byte what libxcrypt's crypt_rn computes.
//
// `$scrypt$`: the three numbers in decimal without leading zeros (ln 1 to
// 31, r and p from 1), salt (0 to 1024 bytes) and the 32-byte key in
// standard Base64 (RFC 4648) without pads, the unused bits of the last
// character zero; exactly the form passlib writes.
//
// The password is any bytes; for `$7$` none but NUL and at most 511 (what
// crypt(3) can carry): make refuses others and check never matches them.
// Values beyond scrypt_max_memory and scrypt_max_work (kdf/scrypt.hpp) are
// refused before anything is mapped.

#include <cstdint>

#include "schemehash/kdf/scrypt.hpp"

namespace schemehash {

enum class scrypt_crypt_variant : std::uint32_t {
  seven,    // "$7$"
  passlib,  // "$scrypt$"
};

inline constexpr std::uint32_t scrypt_crypt_max_password_length = 511;  // "$7$" only
inline constexpr std::uint32_t scrypt_crypt_hash_length = 32;           // key bytes
inline constexpr std::uint32_t scrypt_crypt_max_passlib_salt_length = 1024;
// The longest `$7$` setting the crypt library takes (as yescrypt.hpp's).
inline constexpr std::uint32_t scrypt_crypt_max_seven_length = 339;
inline constexpr std::uint32_t scrypt_crypt_seven_default_cost = 7;
inline constexpr std::uint32_t scrypt_crypt_seven_min_cost = 6;
inline constexpr std::uint32_t scrypt_crypt_seven_max_cost = 11;
inline constexpr std::uint32_t scrypt_crypt_passlib_default_ln = 16;
inline constexpr std::uint32_t scrypt_crypt_default_salt_length = 16;

// What a reader finds in a value or a setting.
struct scrypt_crypt_setting {
  scrypt_crypt_variant variant;
  std::uint32_t n_log2;
  std::uint32_t r;
  std::uint32_t p;
  std::uint32_t salt_offset;       // where the salt's text starts
  std::uint32_t salt_text_length;  // its characters
  std::uint32_t salt_length;       // its bytes: the text's own for "$7$", decoded for passlib
  bool complete;                   // a hash follows the salt's `$`
};

// Reads `text` without hashing: 0 and `*out` filled, or -1 when it is not
// of the forms above: for "$7$" also a character crypt(5) forbids, more than
// 339 characters, or a salt character outside the alphabet and `$` that
// does not follow a `$` (the crypt library's rule); for both r p of 2^30 or
// more, 128 r N p above scrypt_max_memory or N r p above scrypt_max_work.
// A setting stops after the salt (passlib's may end in `$`); a value is
// complete when the hash that follows is exactly 43 characters of its
// alphabet.
std::int32_t scrypt_crypt_read(const char* text, scrypt_crypt_setting* out);

// Writes a setting and a NUL into `out`. "$7$": as crypt_gensalt("$7$",
// cost, ...), cost 6 to 11 (0: 7) giving N = 2^(cost + 7), r = 32, p = 1,
// and the salt text of the first (at most 64) of at least 16 `salt` bytes.
// passlib: ln = cost (0: 16), r = 8, p = 1 as passlib's defaults, and the
// salt's Base64 (1 to 1024 bytes). A null `salt` asks for `salt_length` (0:
// 16) bytes from the kernel's random source. Returns the number of
// characters, or -1 with the empty text in `out` (when `outcap` is at least
// 1) for a cost out of range or over the limits, a salt of the wrong length,
// a failed random source or too small an `outcap`.
std::int32_t scrypt_crypt_setting_make(scrypt_crypt_variant variant, std::uint32_t cost,
                                       const std::uint8_t* salt, std::uint32_t salt_length,
                                       char* out, std::uint32_t outcap);

// The same with the salt given as its text: for "$7$" characters of the
// alphabet, for passlib its canonical unpadded Base64.
std::int32_t scrypt_crypt_setting_make_with_salt_text(scrypt_crypt_variant variant,
                                                      std::uint32_t cost, const char* salt_text,
                                                      char* out, std::uint32_t outcap);

// Writes the value of `len` password bytes under `setting` (a setting or a
// whole value; an old hash is ignored) and a NUL into `out`; for "$7$"
// exactly what crypt_rn(password, setting) gives. (As there, a "$7$" value
// whose salt is so long that the value has more than 339 characters is made
// but cannot be read back.) Returns the number of
// characters, or -1 with the empty text in `out` (when `outcap` is at least
// 1) for an unreadable setting, a password the form cannot carry, too small
// an `outcap` or memory that cannot be mapped. `region` keeps the memory
// between calls (null: mapped for this call alone).
std::int32_t scrypt_crypt_make(const std::uint8_t* password, std::uint32_t len, const char* setting,
                               char* out, std::uint32_t outcap);
std::int32_t scrypt_crypt_region_make(scrypt_region* region, const std::uint8_t* password,
                                      std::uint32_t len, const char* setting, char* out,
                                      std::uint32_t outcap);

// The values of `count` passwords (1 to scrypt_many_max) at once: password
// i, the `lengths[i]` bytes at `passwords[i]`, under `settings[i]`, into
// `outs[i]` (`outcap` bytes each) with a NUL, each exactly what
// scrypt_crypt_region_make gives it, computed side by side on one core
// (scrypt_many_width), value i in the memory of `regions[i]` (`regions`
// null: mapped for this call alone). The settings' salts and forms may
// differ; their N, r and p are those of the first. Returns 0, or -1 with the
// empty text in every `outs[i]` (when `outcap` is at least 1) when a setting
// is unreadable or of other parameters, a password is one its form cannot
// carry, `outcap` is too small, `count` is 0 or above scrypt_many_max or
// memory cannot be mapped.
std::int32_t scrypt_crypt_make_many(scrypt_region* regions, const std::uint8_t* const* passwords,
                                    const std::uint32_t* lengths, const char* const* settings,
                                    std::uint32_t count, char* const* outs, std::uint32_t outcap);

// Checks `len` password bytes against a stored value: 0 when it matches, 1
// when it does not (always for a "$7$" password that crypt(3) cannot carry,
// and for a hash whose last character has unused bits set), -1 when the
// value is unreadable or not complete, or the memory cannot be had. The
// hashes are compared in constant time.
std::int32_t scrypt_crypt_check(const std::uint8_t* password, std::uint32_t len,
                                const char* stored);
std::int32_t scrypt_crypt_region_check(scrypt_region* region, const std::uint8_t* password,
                                       std::uint32_t len, const char* stored);

}  // namespace schemehash
