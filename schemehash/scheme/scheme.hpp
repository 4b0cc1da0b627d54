#pragma once

// The password schemes that the library makes and reads. Each scheme is one
// row of one table, which alone knows its names, its tags in each output
// form, its digest or algorithm and its parameters; scheme_make and
// scheme_make_with here and scheme_verify read that table.
//
// The digest schemes ({MD4} ... {SSHA}): a stored value is the tag in braces
// followed by padded Base64 (RFC 4648) of
//   an unsalted scheme: the raw digest of the password;
//   a salted scheme:    the raw digest of the password followed by the salt,
//                       and then the salt,
// the layout that LDAP directory servers, htpasswd files and mail servers
// keep ("{SSHA}" and Base64 of SHA-1(password || salt) || salt).
//
// The crypt schemes, each in the crypt(3) text form of its module:
//   MD5-CRYPT     $1$salt$hash                 (md5_crypt.hpp)
//   APR1          $apr1$salt$hash              (md5_crypt.hpp, Apache's variant)
//   SHA256-CRYPT  $5$[rounds=N$]salt$hash      (sha_crypt.hpp)
//   SHA512-CRYPT  $6$[rounds=N$]salt$hash      (sha_crypt.hpp)
//   BCRYPT        $2b$cost$salthash            (bcrypt.hpp; BLF-CRYPT is another name)
//   BCRYPT-2Y     $2y$cost$salthash            (the same hash as Apache's htpasswd writes it)
// The key derivation schemes:
//   ARGON2ID, ARGON2I  $argon2id$v=19$m=M,t=T,p=P$salt$tag, the PHC string
//                      (argon2.hpp), with a 32-byte tag;
//   PBKDF2-SHA1, PBKDF2-SHA256, PBKDF2-SHA512
//                      {PBKDF2-SHA256}ROUNDS$SALT$KEY, the layout of OpenLDAP's
//                      pw-pbkdf2 module: SALT and KEY in Base64 with "." for
//                      "+" and no pads, a 16-byte salt, a key of the digest's
//                      length; PBKDF2-SHA1 under {PBKDF2}, the tag that
//                      module and passlib share; in the dovecot form it is the mail
//                      server's {PBKDF2}$1$SALT$ROUNDS$KEY, SALT text and KEY
//                      20 bytes in hex;
//   PBKDF2_SHA256      {PBKDF2_SHA256} and Base64 of a 4-byte big-endian
//                      round count, a 64-byte salt and a 256-byte
//                      PBKDF2-HMAC-SHA-256 key (389 Directory Server).
//
// The output forms (scheme_form) put a value under the tag that its store
// reads it by: plain (the digest and PBKDF2 schemes in braces, the crypt and
// Argon2 schemes bare), ldap (the crypt schemes as {CRYPT}$..., Argon2 as
// {ARGON2}$argon2id$..., for OpenLDAP's slapd) and dovecot ({MD5-CRYPT},
// {SHA512-CRYPT}, {BLF-CRYPT}, {ARGON2ID}, {LDAP-MD5} for Base64 MD5 ...).
// A scheme that a form has no name for is refused in that form.
//
// Nothing here allocates but Argon2, which allocates its memory cost once per
// value (see argon2.hpp), so calls may run in any number of threads at once.
// The SHA-1 schemes transform their blocks in the calling thread's
// sha1_workspace and wipe it before the call returns, as sha1_final does.

#include <cstdint>

namespace schemehash {

// The schemes, in the order of the table.
enum class scheme_id : std::uint32_t {
  md4,                // {MD4}: MD4 (RFC 1320)
  md5,                // {MD5}: MD5 (RFC 1321)
  smd5,               // {SMD5}: MD5, salted
  rmd160,             // {RMD160}: RIPEMD-160
  sha,                // {SHA}: SHA-1 (FIPS 180-1)
  ssha,               // {SSHA}: SHA-1, salted
  sha256,             // {SHA256}: SHA-256 (FIPS 180-4)
  ssha256,            // {SSHA256}: SHA-256, salted
  sha384,             // {SHA384}: SHA-384 (FIPS 180-4)
  ssha384,            // {SSHA384}: SHA-384, salted
  sha512,             // {SHA512}: SHA-512 (FIPS 180-4)
  ssha512,            // {SSHA512}: SHA-512, salted
  md5_crypt,          // MD5-CRYPT: $1$
  apr1,               // APR1: $apr1$
  sha256_crypt,       // SHA256-CRYPT: $5$
  sha512_crypt,       // SHA512-CRYPT: $6$
  bcrypt,             // BCRYPT (also BLF-CRYPT): $2b$
  bcrypt_2y,          // BCRYPT-2Y: $2y$
  argon2id,           // ARGON2ID: $argon2id$
  argon2i,            // ARGON2I: $argon2i$
  pbkdf2_sha1,        // PBKDF2-SHA1: {PBKDF2} (also read as {PBKDF2-SHA1})
  pbkdf2_sha256,      // PBKDF2-SHA256: {PBKDF2-SHA256}
  pbkdf2_sha512,      // PBKDF2-SHA512: {PBKDF2-SHA512}
  pbkdf2_sha256_389,  // PBKDF2_SHA256: {PBKDF2_SHA256}, 389 Directory Server's layout
};

// The salt lengths, in bytes, that the library's programs take for a salted
// scheme, and the one they use when none is asked for. scheme_make itself
// takes a salt of any length from one byte up, as scheme_verify reads one.
inline constexpr std::uint32_t scheme_salt_min_length = 4;
inline constexpr std::uint32_t scheme_salt_max_length = 64;
inline constexpr std::uint32_t scheme_salt_default_length = 8;

// Room for the stored value of any scheme in any form with a salt of up to
// scheme_salt_max_length bytes and any parameters, its NUL included (checked
// against every row when the library is built).
inline constexpr std::uint32_t scheme_value_capacity = 512;

// The forms a value can be written in; see above.
enum class scheme_form : std::uint32_t {
  plain,
  ldap,
  dovecot,
};

// The parameters of scheme_make_with. A member left 0 takes its default; a
// member that is not 0 for a scheme that has no such parameter is refused.
struct scheme_options {
  scheme_form form;
  // SHA-crypt: 1000 to 999999999, written as a rounds= field; 0 writes none
  // (5000 rounds). PBKDF2: 1 to scheme_pbkdf2_max_rounds; 0 is the row's
  // default below.
  std::uint32_t rounds;
  std::uint32_t cost;        // bcrypt: 4 to 31; 0 is scheme_bcrypt_default_cost
  std::uint32_t memory_kib;  // Argon2: 8 * lanes to 2097152 (2 GiB); 0 is 65536
  std::uint32_t passes;      // Argon2: 1 to 1000; 0 is 3
  std::uint32_t lanes;       // Argon2: 1 to 255; 0 is 4
};

// bcrypt's cost when none is given: 2^10 rounds of the key schedule, about
// 50 ms on a current x86 core.
inline constexpr std::uint32_t scheme_bcrypt_default_cost = 10;
// Argon2's defaults: RFC 9106's second recommended option (section 4),
// 64 MiB, 3 passes, 4 lanes, for a machine that cannot spare 2 GiB a login.
inline constexpr std::uint32_t scheme_argon2_default_memory_kib = 65536;
inline constexpr std::uint32_t scheme_argon2_default_passes = 3;
inline constexpr std::uint32_t scheme_argon2_default_lanes = 4;
// PBKDF2's default rounds, for every PBKDF2 scheme: ten times OpenLDAP's
// pw-pbkdf2 default (10000), twenty times the mail server's (5000), more
// than three times 389 Directory Server's (30000). PBKDF2_SHA256's 256-byte
// key costs its store eight PBKDF2 blocks where a guess needs only the
// first, so it pays eight times what an attacker pays.
inline constexpr std::uint32_t scheme_pbkdf2_default_rounds = 100000;
// The most rounds of a PBKDF2 value that scheme_make_with writes and
// scheme_verify reads.
inline constexpr std::uint32_t scheme_pbkdf2_max_rounds = 10000000;

// What scheme_make_with takes for a scheme in a form, as flags.
inline constexpr std::uint32_t scheme_takes_rounds = 1;      // scheme_options::rounds
inline constexpr std::uint32_t scheme_takes_cost = 2;        // scheme_options::cost
inline constexpr std::uint32_t scheme_takes_argon2 = 4;      // memory_kib, passes, lanes
inline constexpr std::uint32_t scheme_takes_salt_bytes = 8;  // a salt as bytes
inline constexpr std::uint32_t scheme_takes_salt_text = 16;  // a salt as text of an alphabet
// The password must hold no NUL byte (the crypt schemes: crypt(3) ends a
// password at its first NUL, so no store could check it).
inline constexpr std::uint32_t scheme_takes_no_nul = 32;
// The password must be at most scheme_crypt_max_password_length bytes (the
// crypt schemes but APR1: the system's crypt library takes none longer;
// Apache sets no limit).
inline constexpr std::uint32_t scheme_takes_crypt_length = 64;
inline constexpr std::uint32_t scheme_crypt_max_password_length = 511;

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

// The scheme_takes_ flags of `id` in `form`, or -1 when `id` is none of the
// table or `form` has no name for it.
std::int32_t scheme_takes(scheme_id id, scheme_form form);

// Whether scheme_make_with takes this salt for `id` in `form`: 0 when it
// does, -1 when it does not (see scheme_make_with for each scheme's salts);
// `salt_length` bytes when `salt_text` is null, else the text. For programs
// that check a salt once before they make many values with it.
std::int32_t scheme_salt_fits(scheme_id id, scheme_form form, std::uint32_t salt_length,
                              const char* salt_text);

// The number of characters (NUL not counted) of the stored value of `id`
// with a salt of `salt_length` bytes, exactly what scheme_make writes; -1
// when `id` is none of the table or no digest scheme, when `salt_length` is 0
// for a salted scheme or not 0 for an unsalted one, or when the length does
// not fit the result.
std::int32_t scheme_stored_length(scheme_id id, std::uint32_t salt_length);

// Writes the stored value of `id` for the `len` bytes at `password` (any
// bytes, NUL included; null is allowed when `len` is 0) and the `salt_length`
// bytes at `salt` (any bytes), and a NUL, into `out`, never writing at or
// beyond `cap`, and returns the number of characters before the NUL.
// Returns -1 when `out` is null, `id` is none of the table, a salt is given
// (`salt_length` not 0) for an unsalted scheme or none (`salt_length` 0) for
// a salted one, `password` or `salt` is null with a length that is not 0, or
// the value and its NUL do not fit `cap`; and for every scheme but the digest
// schemes, which scheme_make_with makes. On failure `out` holds the empty
// string when `cap` is at least 1, and nothing else is written. The digest
// context, the raw digest and every copy of salt bytes are wiped before the
// call returns, on every path.
std::int32_t scheme_make(scheme_id id, const std::uint8_t* password, std::uint32_t len,
                         const std::uint8_t* salt, std::uint32_t salt_length, char* out,
                         std::uint32_t cap);

// Writes the stored values of the digest scheme `id` in `form` for `count`
// passwords at once, many side by side through the digest's batch function
// (batch.hpp) where it has one. Password i is the `lengths[i]` bytes at
// `passwords[i]` (null allowed when its length is 0); its salt, for a salted
// scheme, the `salt_length` bytes at `salts + i * salt_length`. Value i,
// exactly what scheme_make_with writes for that password and salt in that
// form, goes to `values + i * stride` without a NUL; the bytes between the
// values are left as they are, for the caller's separators. Returns the
// length of the values, which all have the same; with `count` 0 nothing is
// read or written and the length is returned all the same. Returns -1 and
// writes nothing when `id` is no digest scheme, the form has no name for
// it, `salt_length` is 0 for a salted scheme or not 0 for an unsalted one,
// `stride` is less than the length, or `passwords`, `lengths`, `values`,
// `salts` (for a salt) or a password with a length that is not 0 is null.
// Nothing allocates; every digest and copy of a password or salt is wiped
// before the call returns.
std::int32_t scheme_make_batch(scheme_id id, scheme_form form, const std::uint8_t* const* passwords,
                               const std::uint32_t* lengths, std::uint32_t count,
                               const std::uint8_t* salts, std::uint32_t salt_length, char* values,
                               std::uint32_t stride);

// Writes the stored value of `id` in the form and with the parameters of
// `options` (null: the plain form and every default) for the `len` bytes at
// `password`, and a NUL, into `out`, never writing at or beyond `cap`, and
// returns the number of characters before the NUL. The salt is one of
//   `salt_length` bytes at `salt`, for a scheme that takes salt bytes: a
//       digest scheme (any length from 1), Argon2 (8 to 64), PBKDF2 in
//       OpenLDAP's layout (16), PBKDF2_SHA256 (64), bcrypt (16);
//   the NUL-terminated `salt_text`, for a scheme that takes salt text, every
//       character one of "./0-9A-Za-z": MD5-CRYPT and APR1 1 to 8 of them,
//       SHA-crypt 1 to 16, bcrypt exactly 22 (its own alphabet, the last
//       one of ".Oeu", whose unused bits are zero), the mail server's PBKDF2
//       1 to 64;
//   neither (null and 0, null): a fresh salt of the scheme's full length
//       from random_fill: 8 bytes for a digest scheme, 8 characters for
//       MD5-crypt, 16 for SHA-crypt and the mail server's PBKDF2, 16 bytes
//       for bcrypt, Argon2 and OpenLDAP's PBKDF2, 64 for PBKDF2_SHA256.
// Returns -1, with `out` holding the empty string when `cap` is at least 1
// and nothing else written, when `out` is null, `id` is none of the table,
// the form has no name for it, a parameter is out of its range or given to
// a scheme without it, the salt is given both ways, the wrong way or of a
// length or with a character that the scheme does not take, a password for
// a crypt scheme holds a NUL byte, `password` or `salt` is null with a length
// that is not 0, a password for a crypt scheme but APR1 is longer than
// scheme_crypt_max_password_length bytes, the random source or Argon2's
// memory fails, or the value and
// its NUL do not fit `cap`. Every digest, key, salt and copy of the password
// is wiped before the call returns, on every path.
std::int32_t scheme_make_with(scheme_id id, const scheme_options* options,
                              const std::uint8_t* password, std::uint32_t len,
                              const std::uint8_t* salt, std::uint32_t salt_length,
                              const char* salt_text, char* out, std::uint32_t cap);

}  // namespace schemehash
