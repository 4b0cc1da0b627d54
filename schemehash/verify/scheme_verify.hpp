#pragma once

// Checks a password against a stored scheme value, the kind that directory
// servers, htpasswd files and this library keep.
//
// Accepted stored values:
//   the value of any scheme of the scheme table (scheme.hpp), as scheme_make
//       writes it: for an unsalted scheme ("{MD4}", "{MD5}", "{RMD160}",
//       "{SHA}", "{SHA256}", "{SHA384}", "{SHA512}") the tag and padded Base64
//       of the raw digest of the password, exactly the digest's length of
//       decoded bytes (16, 16, 20, 20, 32, 48 and 64; the first four are the
//       lines that the schemehash program prints); for a salted one
//       ("{SMD5}", "{SSHA}", "{SSHA256}", "{SSHA384}", "{SSHA512}") the tag
//       and Base64 of the digest of password || salt (MD5, SHA-1, SHA-256,
//       SHA-384, SHA-512) followed by the salt, which may be of any length
//       from 1 byte up;
//   a 64-character value of the salted MD5 module, with no tag: the 32
//       lowercase hex digits of salted_md5_hex's digest, then the 32-character
//       salt (any characters). A value whose first 32 characters are not all
//       lowercase hex digits ("0"-"9", "a"-"f"; an upper-case digit is not
//       one) is not of this form.
// Tags are read without regard to case ("{sha}", "{Sha}" and "{SHA}" alike); a
// value that begins with "{" is always read as tagged, one that does not as
// the 64-character form. The Base64 is read by base64_decode's rules over the
// whole text: white space (space, tab, line feed, carriage return) may stand
// anywhere after the tag, pads may only close the last group, nothing but
// white space may follow them, and the unused low bits of the last character
// before the pads must be zero.
//
// Nothing allocates: no heap, no arena. A salt of any length is decoded in
// pieces into fixed buffers on the stack and digested as it is decoded. Every
// context, digest, decoded byte and local copy is wiped before the call
// returns, on every path. The digests are compared in full, so the time taken
// does not depend on where they differ.
//
// The SHA-1 forms ("{SHA}", "{SSHA}") transform their blocks in the calling
// thread's sha1_workspace and wipe it before the call returns, as sha1_final
// does. Nothing else is shared: checks may run in any number of threads at
// once.

#include <cstdint>

namespace schemehash {

// Checks the `len` bytes at `password` (any bytes, NUL included; null is
// allowed when `len` is 0) against the NUL-terminated `stored` value.
// Returns 0 when the password matches, 1 when it does not, and -1 when
// `stored` is null or is none of the forms above (an unknown or unbalanced
// tag, malformed Base64, a digest of the wrong length, a salted form without
// salt, an untagged value that is not 64 characters long or does not begin
// with 32 lowercase hex digits). Callers test for 0 and nothing else: every
// other result means that the password is not accepted. `stored` is never
// read past its NUL.
std::int32_t scheme_verify(const std::uint8_t* password, std::uint32_t len, const char* stored);

}  // namespace schemehash
