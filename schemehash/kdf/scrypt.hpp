#pragma once

// scrypt (RFC 7914): PBKDF2-HMAC-SHA-256 with one iteration, ROMix over
// BlockMix with Salsa20/8 on each of the p blocks, PBKDF2 again.
//
// Its memory, 128 r N bytes for V besides 128 r p for B and 256 r for X
// and Y, lives in a work area that the caller may keep between calls
// (scrypt_region): it is mapped once, as large as the largest value seen,
// asked to be backed by huge pages, and wiped at the end of every call, so
// that a batch of values maps its memory once and no password's blocks stay
// behind for the next one. Parameters beyond the limits below are refused
// before anything is mapped, so that a hostile stored value cannot take the
// machine's memory or time.

#include <cstdint>

namespace schemehash {

// The most memory a value may ask for: 128 r N p bytes, 2 GiB.
inline constexpr std::uint64_t scrypt_max_memory = std::uint64_t{1} << 31;
// The most work a value may ask for, in 128-byte BlockMix blocks: N r p
// (times t + 1 for yescrypt) at most four times that of the crypt library's
// highest yescrypt cost (11: N = 2^18, r = 32, p = 1).
inline constexpr std::uint64_t scrypt_max_work = std::uint64_t{4} << 23;

// A work area kept between calls: empty (all zero) after
// scrypt_region_init, mapped by the first call that needs memory and grown
// by any that needs more. Not for two threads at once.
struct scrypt_region {
  void* mapping;               // the mapping, null while there is none
  std::uint64_t mapping_size;  // its length in bytes
  std::uint8_t* memory;        // the usable part, 64-byte aligned
  std::uint64_t capacity;      // its length in bytes
};

void scrypt_region_init(scrypt_region* region);

// Unmaps the area (its contents are already wiped) and leaves it empty.
void scrypt_region_free(scrypt_region* region);

// One value of the calls that derive several at once.
struct scrypt_input {
  const std::uint8_t* password;  // may be null when its length is 0
  std::uint32_t password_length;
  const std::uint8_t* salt;  // may be null when its length is 0
  std::uint32_t salt_length;
};

// The most values one call of scrypt_derive_many or yescrypt_derive_many
// takes.
inline constexpr std::uint32_t scrypt_many_max = 8;

// How many values of scrypt this machine computes side by side on one core
// (1 to scrypt_many_max): the count worth handing to one call of
// scrypt_derive_many, whose values then take little more than the time of
// one. Independent values have no order between their steps, so one value's
// chain of steps runs in the gaps of another's and in the other lanes of
// its vectors. (yescrypt_many_width says the same for yescrypt.)
std::uint32_t scrypt_many_width();

// Whether scrypt_derive takes these parameters: 0 when N is a power of 2
// of at least 2, r and p are not 0, r p is below 2^30 (RFC 7914, section 6)
// and the memory and the work are within the limits above; -1 otherwise.
// The readers of stored values ask it before anything is mapped.
std::int32_t scrypt_params_check(std::uint64_t n, std::uint32_t r, std::uint32_t p);

// The `out_length` bytes of scrypt(P, S, N, r, p) into `out`, with the
// memory of `region` (null: mapped and unmapped around this one call).
// Returns 0; or -1 with nothing written and nothing mapped when
// scrypt_params_check refuses N, r and p or `out_length` is 0; or -1 with nothing
// written when the memory cannot be mapped. `password` and `salt` may be
// null when their lengths are 0.
std::int32_t scrypt_derive(scrypt_region* region, const std::uint8_t* password,
                           std::uint32_t password_length, const std::uint8_t* salt,
                           std::uint32_t salt_length, std::uint64_t n, std::uint32_t r,
                           std::uint32_t p, std::uint8_t* out, std::uint32_t out_length);

// For each i below `count` (1 to scrypt_many_max), the `out_length` bytes of
// scrypt(inputs[i], N, r, p) at `out + i * out_length`, exactly what
// scrypt_derive gives, value i in the memory of `regions[i]` (`regions`
// null: each mapped and unmapped around this call), the values side by side
// as scrypt_many_width says. Returns 0; or -1 with nothing written and
// nothing mapped when a parameter is one scrypt_derive refuses or `count` is
// 0 or above scrypt_many_max; or -1 with nothing written when a memory
// cannot be mapped.
std::int32_t scrypt_derive_many(scrypt_region* regions, const scrypt_input* inputs,
                                std::uint32_t count, std::uint64_t n, std::uint32_t r,
                                std::uint32_t p, std::uint8_t* out, std::uint32_t out_length);

}  // namespace schemehash
