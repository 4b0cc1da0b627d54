#pragma once

// Argon2 (RFC 9106), version 0x13: Argon2id, Argon2i and Argon2d from one
// code, and the PHC string form that password stores keep,
//
//   $argon2id$v=19$m=65536,t=3,p=4$<salt>$<tag>
//
// with salt and tag in standard Base64 without pads.
//
// Each computation allocates its memory (m' blocks of 1024 bytes, m rounded
// down to a multiple of 4p KiB) once, with operator new, and wipes it before
// it is freed. With p > 1 the lanes of each slice run on std::threads (as
// many as the lanes, at most as many as the machine has hardware threads),
// joined at the end of every slice. Parameters beyond the limits below are
// refused before anything is allocated, so that a hostile stored value
// cannot take the machine's memory or time.

#include <cstdint>

namespace schemehash {

// RFC 9106, section 3.1: the type y.
enum class argon2_type : std::uint32_t {
  d = 0,
  i = 1,
  id = 2,
};

inline constexpr std::uint32_t argon2_version = 0x13;
// 2 GiB, RFC 9106's first recommended option (section 4) and the most any
// sane store asks for.
inline constexpr std::uint32_t argon2_max_memory_kib = 2097152;
inline constexpr std::uint32_t argon2_max_passes = 1000;
inline constexpr std::uint32_t argon2_max_lanes = 255;
inline constexpr std::uint32_t argon2_min_tag_length = 4;
// The shortest salt of the PHC form, made or read: RFC 9106, section 3.1,
// asks for at least 8 bytes (16 recommended), and libargon2 refuses less.
inline constexpr std::uint32_t argon2_phc_min_salt_length = 8;
// The PHC form's salt and tag, decoded, for the fixed buffers of the check.
inline constexpr std::uint32_t argon2_phc_max_salt_length = 1024;
inline constexpr std::uint32_t argon2_phc_max_tag_length = 1024;

struct argon2_params {
  argon2_type type;
  std::uint32_t memory_kib;  // m: 8 * lanes to argon2_max_memory_kib
  std::uint32_t passes;      // t: 1 to argon2_max_passes
  std::uint32_t lanes;       // p: 1 to argon2_max_lanes
  const std::uint8_t* salt;  // S; may be null when salt_length is 0
  std::uint32_t salt_length;
  const std::uint8_t* secret;  // K, optional: null and 0 when absent
  std::uint32_t secret_length;
  const std::uint8_t* associated_data;  // X, optional: null and 0 when absent
  std::uint32_t associated_data_length;
};

// The tag of `tag_length` bytes (at least 4) for the password into `tag`.
// Returns 0; or -1 with nothing written and nothing allocated when a
// parameter is out of range, or with nothing written when the memory cannot
// be had.
std::int32_t argon2_derive(const argon2_params* params, const std::uint8_t* password,
                           std::uint32_t password_length, std::uint8_t* tag,
                           std::uint32_t tag_length);

// The PHC string of the password's tag under `params` (whose salt must be
// argon2_phc_min_salt_length to argon2_phc_max_salt_length bytes, and which
// must have no secret and no
// associated data, as the form has no place for them) and a NUL into `out`.
// Returns the number of characters before the NUL; or -1 when argon2_derive
// fails, the tag length is out of 4..argon2_phc_max_tag_length or the text
// and its NUL do not fit in `outcap`, and then `out` holds the empty text
// (nothing when `outcap` is 0).
std::int32_t argon2_phc_make(const argon2_params* params, const std::uint8_t* password,
                             std::uint32_t password_length, std::uint32_t tag_length, char* out,
                             std::uint32_t outcap);

// What a PHC string says, read without deriving anything.
struct argon2_phc_setting {
  argon2_type type;
  std::uint32_t memory_kib;
  std::uint32_t passes;
  std::uint32_t lanes;
  std::uint32_t salt_length;  // decoded bytes
  std::uint32_t tag_length;   // decoded bytes
};

// Reads a PHC string without deriving anything: 0 with `*setting` filled
// when it is exactly the form above (type argon2id, argon2i or argon2d;
// v=19; m, t and p in that order, in decimal without leading zeros and
// within the limits; salt and tag of the lengths above in canonical
// unpadded Base64), -1 when it is not.
std::int32_t argon2_phc_read(const char* phc, argon2_phc_setting* setting);

// Checks the password against a PHC string: 0 when it matches, 1 when it
// does not, -1 when argon2_phc_read does not read it or the memory cannot be
// had. A value beyond the limits is refused before anything is allocated.
// The tags are compared in constant time, and everything derived is wiped.
std::int32_t argon2_phc_check(const std::uint8_t* password, std::uint32_t password_length,
                              const char* phc);

}  // namespace schemehash
