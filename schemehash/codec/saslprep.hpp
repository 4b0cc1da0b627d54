#pragma once

// SASLprep (RFC 4013, the stringprep profile of RFC 3454) of a SCRAM
// password, applied as PostgreSQL applies it before it hashes one:
//
//   - a password of ASCII bytes alone is hashed as it is;
//   - any other password is hashed as it is when it is not UTF-8, when
//     SASLprep refuses it (a prohibited character, a code point that
//     Unicode 3.2 leaves unassigned, RFC 3454's bidirectional rule broken)
//     or when it prepares to the empty string;
//   - else its prepared form is hashed: some spaces mapped to U+0020,
//     characters commonly mapped to nothing removed (RFC 3454, tables C.1.2
//     and B.1), then normalisation form KC.
//
// The Unicode work is GNU libidn's stringprep; a build of the library
// without it prepares ASCII passwords alone (saslprep_available()). libidn
// takes its NFKC step in memory of its own, which it frees without wiping:
// an ASCII password never reaches it.

#include <cstdint>

namespace schemehash {

// Whether this build of the library has SASLprep (GNU libidn).
bool saslprep_available();

// The longest password that is prepared, in bytes; an ASCII password of any
// length needs no preparing.
inline constexpr std::uint32_t saslprep_max_length = 1024;

// Room for the prepared form of any password of saslprep_max_length bytes:
// NFKC makes at most 18 code points of one (U+FDFA, three bytes of UTF-8),
// each at most four bytes of UTF-8.
inline constexpr std::uint32_t saslprep_max_code_points = saslprep_max_length / 3U * 18U + 18U;
inline constexpr std::uint32_t saslprep_prepared_capacity = 4U * saslprep_max_code_points;

// What PostgreSQL hashes for the `len` bytes at `password`: returns 0 when
// it hashes the password's own bytes (nothing is written), or the length of
// the prepared form written into `out` (never at or past `outcap`; no
// terminator). Returns -1, with nothing written, when the password is not
// ASCII and this build has no SASLprep, or is longer than
// saslprep_max_length bytes, or its prepared form does not fit `outcap`
// (saslprep_prepared_capacity always holds it). Every copy of the password
// in the library's own memory is wiped before the call returns.
std::int32_t saslprep_postgres(const std::uint8_t* password, std::uint32_t len, std::uint8_t* out,
                               std::uint32_t outcap);

}  // namespace schemehash
