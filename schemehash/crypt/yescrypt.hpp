#pragma once

// yescrypt and gost-yescrypt in their crypt(3) text forms, byte for byte as
// the system's crypt library (libxcrypt) writes and reads them:
//
//   $y$  <params> $ <salt> $ <43 hash characters>
//   $gy$ <params> $ <salt> $ <43 hash characters>
//
// <params> are variable fields of the crypt alphabet (schemehash/detail's
// crypt64.hpp describes them): the flavor (0 classic scrypt, 1 write-once,
// 47 read-write: "j"), log2 N from 1, r from 1, and, when anything but `$`
// follows, a mask of optional fields from 1 and then the fields it names:
// bit 0 p (from 2), bit 1 t (from 1), bit 2 g, bit 3 log2 NROM. Bits above
// 3 name nothing and are kept as written. The crypt library computes no
// value with g or NROM, so neither is read here. <salt> is text of the
// crypt alphabet that decodes to at most 64 bytes (possibly none), three
// bytes to four characters, the lowest bits first; the hash is the 32-byte
// result in the same form.
//
// gost-yescrypt runs yescrypt on the same setting and then takes
// HMAC-Streebog-256 (RFC 6986, HMAC as in RFC 2104) twice:
// HMAC(HMAC(Streebog-256(password), "$gy$<params>$<salt>"), yescrypt's
// 32 bytes).
//
// A setting is a value without its hash; making a value from a full stored
// value ignores the old hash, as crypt(3) does. The password is any bytes
// but NUL, at most 511 (what crypt(3) can carry): make refuses others and
// check never matches them. Each make and check maps its memory or takes
// it from a scrypt_region kept between calls, and wipes it; values beyond
// scrypt_max_memory and scrypt_max_work (kdf/scrypt.hpp) are refused before
// anything is mapped.

#include <cstdint>

#include "schemehash/kdf/scrypt.hpp"
#include "schemehash/kdf/yescrypt.hpp"

namespace schemehash {

enum class yescrypt_variant : std::uint32_t {
  y,     // "$y$"
  gost,  // "$gy$"
};

inline constexpr std::uint32_t yescrypt_max_password_length = 511;  // the crypt library's limit
inline constexpr std::uint32_t yescrypt_max_salt_length = 64;       // decoded bytes
inline constexpr std::uint32_t yescrypt_hash_text_length = 43;
// The longest text the crypt library takes as a setting (its 384-byte
// output less `$`, the hash and a NUL); a buffer of this plus 45 holds any
// value made from it and its NUL.
inline constexpr std::uint32_t yescrypt_max_setting_length = 339;
inline constexpr std::uint32_t yescrypt_default_cost = 5;
inline constexpr std::uint32_t yescrypt_max_cost = 11;
inline constexpr std::uint32_t yescrypt_default_salt_length = 16;

// What a reader finds in a value or a setting.
struct yescrypt_setting {
  yescrypt_variant variant;
  yescrypt_params params;  // flavor, N, r, p (1 when absent), t (0 when absent)
  std::uint32_t n_log2;
  std::uint32_t optional_mask;  // as written, 0 when there is none
  std::uint32_t salt_length;    // decoded bytes, 0 to 64
  std::uint8_t salt[yescrypt_max_salt_length];
  std::uint32_t prefix_length;  // characters up to the salt, its `$` included
  std::uint32_t salt_text_length;
  bool complete;  // the salt is followed by `$` and 43 characters of the alphabet
};

// Reads `text` without hashing: 0 and `*out` filled, or -1 when the crypt
// library computes no value from it: another prefix, a character crypt(5)
// forbids, more than 339 characters, a field out of the alphabet, a flavor
// other than 0, 1 or 47, log2 N outside 2..31, g or NROM present, no `$`
// after the fields, a salt that does not decode, a classic value with t, r p
// of 2^30 or more, N / p below 4 in the read-write flavor; and, for this
// library, 128 r N p above scrypt_max_memory or N r p (t + 1) above
// scrypt_max_work. The salt is the text after the fields' `$` up to the last
// `$` (or the end); what follows the last `$` is the hash, and the value is
// complete when that is 43 characters of the alphabet.
std::int32_t yescrypt_read(const char* text, yescrypt_setting* out);

// Writes the setting that crypt_gensalt("$y$" or "$gy$", cost, ...) makes
// and a NUL: flavor 47, p = 1, and for cost 1 and 2 r = 8 and N = 2^(cost +
// 9), for 3 to 11 r = 32 and N = 2^(cost + 7) (cost 0 is 5: `$y$j9T$`), the
// salt from the first (at most 64) of `salt_length` bytes at `salt`, at
// least 16; a null `salt` asks for `salt_length` (0: 16) bytes from the
// kernel's random source. Returns the number of characters, or -1 with the
// empty text in `out` (when `outcap` is at least 1) for a cost above 11, too
// few salt bytes, a failed random source or too small an `outcap`.
std::int32_t yescrypt_setting_make(yescrypt_variant variant, std::uint32_t cost,
                                   const std::uint8_t* salt, std::uint32_t salt_length, char* out,
                                   std::uint32_t outcap);

// The same with the salt given as its text, which must decode as a value's
// salt does (at most 64 bytes).
std::int32_t yescrypt_setting_make_with_salt_text(yescrypt_variant variant, std::uint32_t cost,
                                                  const char* salt_text, char* out,
                                                  std::uint32_t outcap);

// Writes the value of `len` password bytes under `setting` (a setting or a
// whole value, read as yescrypt_read reads it) and a NUL into `out`:
// exactly what crypt_rn(password, setting) gives. Returns the number of
// characters, or -1 with the empty text in `out` (when `outcap` is at least
// 1) for an unreadable setting, a password that crypt(3) cannot carry, too
// small an `outcap` or memory that cannot be mapped. `region` keeps the
// memory between calls (null: mapped for this call alone).
std::int32_t yescrypt_make(const std::uint8_t* password, std::uint32_t len, const char* setting,
                           char* out, std::uint32_t outcap);
std::int32_t yescrypt_region_make(scrypt_region* region, const std::uint8_t* password,
                                  std::uint32_t len, const char* setting, char* out,
                                  std::uint32_t outcap);

// The values of `count` passwords (1 to scrypt_many_max) at once: password
// i, the `lengths[i]` bytes at `passwords[i]`, under `settings[i]`, into
// `outs[i]` (`outcap` bytes each) with a NUL, each exactly what
// yescrypt_region_make gives it, computed side by side on one core
// (yescrypt_many_width), value i in the memory of `regions[i]` (`regions`
// null: mapped for this call alone). The settings' salts and variants may
// differ; their flavor, N, r, p and t are those of the first. Returns 0, or
// -1 with the empty text in every `outs[i]` (when `outcap` is at least 1)
// when a setting is unreadable or of other parameters, a password is one
// crypt(3) cannot carry, `outcap` is too small, `count` is 0 or above
// scrypt_many_max or memory cannot be mapped.
std::int32_t yescrypt_make_many(scrypt_region* regions, const std::uint8_t* const* passwords,
                                const std::uint32_t* lengths, const char* const* settings,
                                std::uint32_t count, char* const* outs, std::uint32_t outcap);

// Checks `len` password bytes against a stored value: 0 when it matches, 1
// when it does not (always for a password that crypt(3) cannot carry, and
// for a hash whose last character has unused bits set, which is never
// written), -1 when the value is unreadable or not complete, or the memory
// cannot be had. The hashes are compared in constant time.
std::int32_t yescrypt_check(const std::uint8_t* password, std::uint32_t len, const char* stored);
std::int32_t yescrypt_region_check(scrypt_region* region, const std::uint8_t* password,
                                   std::uint32_t len, const char* stored);

}  // namespace schemehash
