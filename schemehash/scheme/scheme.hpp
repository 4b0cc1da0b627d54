#pragma once

// The password schemes that the library makes and reads. Each scheme is one
// row of one table, which alone knows its tag, its digest and whether it is
// salted; scheme_make here and scheme_verify read that table. A stored value
// is the tag in braces followed by padded Base64 (RFC 4648) of
//   an unsalted scheme: the raw digest of the password;
//   a salted scheme:    the raw digest of the password followed by the salt,
//                       and then the salt,
// the layout that LDAP directory servers, htpasswd files and mail servers
// keep ("{SSHA}" and Base64 of SHA-1(password || salt) || salt).
//
// Nothing here allocates or keeps state, so calls may run in any number of
// threads at once. The SHA-1 schemes transform their blocks in the calling
// thread's sha1_workspace and wipe it before scheme_make returns, as
// sha1_final does.

#include <cstdint>

namespace schemehash {

// The schemes, in the order of the table.
enum class scheme_id : std::uint32_t {
  md4,      // {MD4}: MD4 (RFC 1320)
  md5,      // {MD5}: MD5 (RFC 1321)
  smd5,     // {SMD5}: MD5, salted
  rmd160,   // {RMD160}: RIPEMD-160
  sha,      // {SHA}: SHA-1 (FIPS 180-1)
  ssha,     // {SSHA}: SHA-1, salted
  sha256,   // {SHA256}: SHA-256 (FIPS 180-4)
  ssha256,  // {SSHA256}: SHA-256, salted
  sha384,   // {SHA384}: SHA-384 (FIPS 180-4)
  ssha384,  // {SSHA384}: SHA-384, salted
  sha512,   // {SHA512}: SHA-512 (FIPS 180-4)
  ssha512,  // {SSHA512}: SHA-512, salted
};

// The salt lengths, in bytes, that the library's programs take for a salted
// scheme, and the one they use when none is asked for. scheme_make itself
// takes a salt of any length from one byte up, as scheme_verify reads one.
inline constexpr std::uint32_t scheme_salt_min_length = 4;
inline constexpr std::uint32_t scheme_salt_max_length = 64;
inline constexpr std::uint32_t scheme_salt_default_length = 8;

// Room for the stored value of any scheme with a salt of up to
// scheme_salt_max_length bytes, its NUL included (checked against every row
// when the library is built).
inline constexpr std::uint32_t scheme_value_capacity = 256;

// Finds the scheme that `name` names: its tag with or without the braces, in
// any case ("SSHA", "ssha", "{SSHA}", "{sSha}"), with nothing before or after
// it. Returns 0 and sets `*id`, or returns -1 and leaves `*id` as it was when
// `name` or `id` is null or `name` names no scheme. `name` is never read past
// its NUL.
std::int32_t scheme_lookup(const char* name, scheme_id* id);

// The tag of `id` in upper case without the braces ("SSHA"), or null when
// `id` is none of the table.
const char* scheme_name(scheme_id id);

// Whether the values of `id` carry a salt; false for an `id` outside the
// table.
bool scheme_salted(scheme_id id);

// The number of characters (NUL not counted) of the stored value of `id`
// with a salt of `salt_length` bytes, exactly what scheme_make writes; -1
// when `id` is none of the table, when `salt_length` is 0 for a salted scheme
// or not 0 for an unsalted one, or when the length does not fit the result.
std::int32_t scheme_stored_length(scheme_id id, std::uint32_t salt_length);

// Writes the stored value of `id` for the `len` bytes at `password` (any
// bytes, NUL included; null is allowed when `len` is 0) and the `salt_length`
// bytes at `salt` (any bytes), and a NUL, into `out`, never writing at or
// beyond `cap`, and returns the number of characters before the NUL.
// Returns -1 when `out` is null, `id` is none of the table, a salt is given
// (`salt_length` not 0) for an unsalted scheme or none (`salt_length` 0) for
// a salted one, `password` or `salt` is null with a length that is not 0, or
// the value and its NUL do not fit `cap`. On failure `out` holds the empty
// string when `cap` is at least 1, and nothing else is written. The digest
// context, the raw digest and every copy of salt bytes are wiped before the
// call returns, on every path.
std::int32_t scheme_make(scheme_id id, const std::uint8_t* password, std::uint32_t len,
                         const std::uint8_t* salt, std::uint32_t salt_length, char* out,
                         std::uint32_t cap);

}  // namespace schemehash
