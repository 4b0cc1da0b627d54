#pragma once

// yescrypt (A. Peslyak), the key derivation behind `$y$` and `$gy$`, as the
// system's crypt library computes it: the three flavors it accepts (classic
// scrypt, the write-once mode, and the read-write mode with its one defined
// pwxform setting), N, r, p and the time factor t. Upgrades (g) and a
// shared ROM (NROM) are not computed, as the crypt library computes none.
//
// The memory lives in a scrypt_region (kdf/scrypt.hpp), kept between calls
// or mapped around one; scrypt_max_memory and scrypt_max_work bound what a
// value may ask for, and a value beyond them is refused before anything is
// mapped.

#include <cstdint>

#include "schemehash/kdf/scrypt.hpp"

namespace schemehash {

// The flavors, numbered as yescrypt's own flags.
enum class yescrypt_flavor : std::uint32_t {
  classic = 0x000,  // scrypt itself (t must be 0)
  worm = 0x001,     // write once: scrypt's SMix inside yescrypt's pre- and post-hashing
  rw = 0x0b6,       // read-write, pwxform with 6 rounds, 4 lanes of 2 halves, 12 KiB S-boxes
};

struct yescrypt_params {
  yescrypt_flavor flavor;
  std::uint32_t n;  // a power of 2, at least 4 (and N / p at least 4 for rw)
  std::uint32_t r;  // at least 1
  std::uint32_t p;  // at least 1, r p below 2^30
  std::uint32_t t;  // the time factor, 0 for the default amount of work
};

// The `out_length` bytes of yescrypt for the password and salt under
// `params` into `out`, with the memory of `region` (null: mapped and
// unmapped around this one call). Returns 0; or -1 with nothing written and
// nothing mapped when a parameter is out of range, 128 r N p is above
// scrypt_max_memory, N r p (t + 1) above scrypt_max_work or `out_length` is
// 0; or -1 with nothing written when the memory cannot be mapped.
// `password` and `salt` may be null when their lengths are 0.
std::int32_t yescrypt_derive(scrypt_region* region, const yescrypt_params* params,
                             const std::uint8_t* password, std::uint32_t password_length,
                             const std::uint8_t* salt, std::uint32_t salt_length, std::uint8_t* out,
                             std::uint32_t out_length);

// How many values of `flavor` this machine computes side by side on one
// core (1 to scrypt_many_max), as scrypt_many_width says for scrypt.
std::uint32_t yescrypt_many_width(yescrypt_flavor flavor);

// For each i below `count` (1 to scrypt_many_max), the `out_length` bytes of
// yescrypt for inputs[i] under `params` at `out + i * out_length`, exactly
// what yescrypt_derive gives, value i in the memory of `regions[i]`
// (`regions` null: each mapped and unmapped around this call), the values
// side by side as yescrypt_many_width says. Returns 0; or -1 with nothing
// written and nothing mapped when yescrypt_derive would refuse the
// parameters or `count` is 0 or above scrypt_many_max; or -1 with nothing
// written when a memory cannot be mapped.
std::int32_t yescrypt_derive_many(scrypt_region* regions, const yescrypt_params* params,
                                  const scrypt_input* inputs, std::uint32_t count,
                                  std::uint8_t* out, std::uint32_t out_length);

}  // namespace schemehash
