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
//   the same digest values under the mail server's other tags: {LDAP-MD5}
//       for {MD5}, {SHA1} for {SHA}, and {PLAIN-MD4} and {PLAIN-MD5} for the
//       MD4 and MD5 digests in hex (32 digits of either case);
//   a crypt value, bare ("$1$...", "$apr1$...", "$5$...", "$6$...", "$2a$",
//       "$2b$" or "$2y$..."), under {CRYPT} (all but "$apr1$", which crypt(3)
//       cannot read), or under the mail server's tag of its scheme
//       ({MD5-CRYPT} and {MD5} for "$1$", {SHA256-CRYPT} for "$5$",
//       {SHA512-CRYPT} for "$6$", {BLF-CRYPT} for bcrypt), read by its module
//       (md5_crypt.hpp, sha_crypt.hpp, bcrypt.hpp): a tag with another
//       scheme's value is unreadable;
//   an Argon2id or Argon2i PHC string ("$argon2id$v=19$m=...,t=...,p=...$salt$tag"),
//       bare, under {ARGON2} or under {ARGON2ID} or {ARGON2I} as its type,
//       read by argon2_phc_check: a memory cost above 2 GiB, more than 1000
//       passes or more than 255 lanes is unreadable before anything is
//       allocated;
//   PBKDF2 in OpenLDAP's layout, {PBKDF2}ROUNDS$SALT$KEY (also under
//       {PBKDF2-SHA1}), {PBKDF2-SHA256}... and {PBKDF2-SHA512}...: ROUNDS in
//       decimal without a leading zero, SALT 1 to 64 bytes and KEY the
//       digest's length, both in Base64 with "." for "+" and no pads;
//   the mail server's {PBKDF2}$1$SALT$ROUNDS$KEY: PBKDF2-HMAC-SHA-1 with the
//       bytes of SALT (1 to 64 characters of "./0-9A-Za-z") and KEY 20 bytes
//       in hex of either case;
//   389 Directory Server's {PBKDF2_SHA256} and Base64 of exactly a 4-byte
//       big-endian round count, a 64-byte salt and a 256-byte key;
//   in every PBKDF2 layout a count of 0 or above scheme_pbkdf2_max_rounds
//       (10,000,000) is unreadable before any round runs;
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
// crypt(3) ends a password at its first NUL, so a crypt value never matches
// a password that holds one (1, for a readable value). Argon2 and PBKDF2
// take any bytes.
//
// Nothing allocates but Argon2, which takes its memory cost once per check
// (argon2.hpp): no heap, no arena. A salt of any length is decoded in
// pieces into fixed buffers on the stack and digested as it is decoded. Every
// context, digest, decoded byte and local copy is wiped before the call
// returns, on every path. The digests are compared in full, so the time taken
// does not depend on where they differ.
//
// The SHA-1 forms ("{SHA}", "{SSHA}", PBKDF2-SHA1) transform their blocks in the calling
// thread's sha1_workspace and wipe it before the call returns, as sha1_final
// does. Nothing else is shared: checks may run in any number of threads at
// once.

#include <cstdint>

namespace schemehash {

// Checks the `len` bytes at `password` (any bytes, NUL included; null is
// allowed when `len` is 0; null with another length gives -1) against the
// NUL-terminated `stored` value.
// Returns 0 when the password matches, 1 when it does not, and -1 when
// `stored` is null or is none of the forms above (an unknown or unbalanced
// tag, malformed Base64, a digest of the wrong length, a salted form without
// salt, an untagged value that is not 64 characters long or does not begin
// with 32 lowercase hex digits, a crypt, Argon2 or PBKDF2 value that its
// module or layout cannot read: a bad salt character, cost or rounds field,
// a truncated hash, a parameter beyond its limit; or Argon2's memory could
// not be had). Callers test for 0 and nothing else: every
// other result means that the password is not accepted. `stored` is never
// read past its NUL.
std::int32_t scheme_verify(const std::uint8_t* password, std::uint32_t len, const char* stored);

}  // namespace schemehash
