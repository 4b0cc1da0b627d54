#pragma once

// Salted MD5 password digest and its check. The digest is MD5 (RFC 1321) of
// the salt, the first separator, the password, the second separator and the
// salt again, written as 32 lowercase hex digits. A stored value is exactly 64
// characters: that digest text, then the 32-character salt. This module makes
// no salts; callers supply them.
//
// One thread only: the message is built in a byte string whose storage comes
// from the arena allocator, which takes no lock.

#include <cstdint>

#include "schemehash/codec/hex.hpp"

namespace schemehash {

// The two bytes mixed into every salted digest, after the first copy of the
// salt and after the password. Values stored by this library verify only with
// these; changing either invalidates every stored value.
inline constexpr std::uint8_t salted_md5_first_separator = 0x24;   // "$"
inline constexpr std::uint8_t salted_md5_second_separator = 0x3a;  // ":"

// Writes the salted digest of `password` under `salt` as 32 lowercase hex
// digits and a NUL into `out` (33 bytes; nothing beyond them is written) and
// returns 0. Returns -1 when `out`, `salt` or `password` is null (errno
// EINVAL; nothing is allocated) or when storage for the message cannot be had
// (errno ENOMEM), and then `out` is untouched. Every copy of the message and
// of the raw digest is wiped before the call returns, and heap storage is
// given back; the arena blocks it used stay taken.
std::int32_t salted_md5_hex(char* out, const char* salt, const char* password);

// Returns 0 when `password` digested under the salt in the last 32 characters
// of `stored` gives the digest text in its first 32 characters, and nonzero
// otherwise; callers test for 0 and nothing else. -1 when `stored` is null or
// not exactly 64 characters long (then nothing is allocated) or the digest
// cannot be made (a null `password` included), 1 when the digest text does not
// match exactly (upper-case hex does not). The two digest texts are compared
// in full whatever they hold, so the time taken does not depend on how many
// leading characters match. The local copies of the salt and both digest
// texts are wiped before it returns.
std::int32_t salted_md5_check(const char* password, const char* stored);

// Compares at most `n` bytes of `a` and `b`, as unsigned values, stopping at
// the first pair that differs or where both are NUL; returns the byte of `a`
// minus the byte of `b` there, or 0 when the first `n` bytes are equal. Reads
// nothing when `n` is 0.
std::int32_t str_ncompare(const char* a, const char* b, std::uint32_t n);

}  // namespace schemehash
