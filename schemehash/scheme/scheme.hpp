#pragma once

// The password schemes that the library makes and reads, behind one table:
// each scheme is a row that alone knows its names, its tags in each output
// form, its parameters and the layout of its stored values.
//
//   scheme_lookup, scheme_name     a scheme by its name, and its name
//   scheme_takes, scheme_param_range
//                                  what a scheme takes, and within what range
//   scheme_check                   every rule that needs no password
//   scheme_make                    the stored value of a password
//   scheme_make_batch              the values of many passwords at once
//   scheme_make_batch_many         ... of several digest schemes at once
//   scheme_identify                what a stored value is, without hashing
//   scheme_verify                  whether a password matches a stored value
//
// The stored values, in the plain form:
//   the digest schemes ({MD4} ... {SSHA512}): the tag in braces followed by
//       padded Base64 (RFC 4648) of the raw digest of the password, or, for
//       a salted scheme, of the digest of the password followed by the salt
//       and then the salt: the layout that LDAP directory servers, htpasswd
//       files and mail servers keep ("{SSHA}" and Base64 of
//       SHA-1(password || salt) || salt);
//   the crypt schemes, each in the crypt(3) text form of its module:
//       MD5-CRYPT $1$salt$hash, APR1 $apr1$salt$hash (md5_crypt.hpp),
//       SHA256-CRYPT $5$[rounds=N$]salt$hash, SHA512-CRYPT $6$...
//       (sha_crypt.hpp), BCRYPT $2b$cost$salthash (bcrypt.hpp; BLF-CRYPT is
//       another name), BCRYPT-2Y $2y$ (the same hash as Apache's htpasswd
//       writes it);
//   ARGON2ID, ARGON2I: the PHC string $argon2id$v=19$m=M,t=T,p=P$salt$tag
//       (argon2.hpp), with a 32-byte tag;
//   PBKDF2-SHA1, PBKDF2-SHA256, PBKDF2-SHA512: {PBKDF2-SHA256}ROUNDS$SALT$KEY,
//       the layout of OpenLDAP's pw-pbkdf2 module: SALT and KEY in Base64
//       with "." for "+" and no pads, a 16-byte salt, a key of the digest's
//       length; PBKDF2-SHA1 under {PBKDF2}, the tag that module and passlib
//       share; in the dovecot form it is the mail server's
//       {PBKDF2}$1$SALT$ROUNDS$KEY, SALT text and KEY 20 bytes in hex;
//   PBKDF2_SHA256: {PBKDF2_SHA256} and Base64 of a 4-byte big-endian round
//       count, a 64-byte salt and a 256-byte PBKDF2-HMAC-SHA-256 key (389
//       Directory Server);
//   SALTED-MD5, read only: the 64-character value of salted_md5.hpp, 32
//       lowercase hex digits of its digest and then the 32-character salt;
//   SCRAM-SHA-1, SCRAM-SHA-256: the StoredKey and ServerKey of RFC 5802 and
//       RFC 7677 (scram.hpp), as PostgreSQL and RFC 5803 keep them,
//       SCRAM-SHA-256$ROUNDS:SALT$STOREDKEY:SERVERKEY in padded Base64, the
//       password prepared as PostgreSQL prepares it (saslprep.hpp); in the
//       dovecot form the mail server's {SCRAM-SHA-256}ROUNDS,SALT,STOREDKEY,
//       SERVERKEY of the password's own bytes; a 16-byte salt;
//   PG-MD5: PostgreSQL's md5 and 32 lowercase hex digits of MD5 of the
//       password followed by the role's name (scheme_params::user);
//   MYSQL-NATIVE: MariaDB's and MySQL's native "*" and 40 uppercase hex
//       digits of SHA-1(SHA-1(password));
//   NT: the NT hash, MD4 of the password as UTF-16LE: in the plain form the
//       crypt library's $3$$ and 32 lowercase hex digits, each password byte
//       widened to one UTF-16 unit as crypt(3) widens it; in the ldap form
//       Samba's sambaNTPassword, 32 uppercase hex digits, of the password
//       read as UTF-8;
//   the web applications' layouts, bare, in the plain form only: PHPASS
//       $P$ and DRUPAL7 $S$ (phpass.hpp), WORDPRESS $wp$2y$ (bcrypt of
//       Base64 of HMAC-SHA-384 keyed with "wp-sha384"), Django's
//       pbkdf2_sha256$, pbkdf2_sha1$, argon2$argon2id$, bcrypt_sha256$ and
//       scrypt$, Werkzeug's pbkdf2:sha256: and scrypt:; and, read only,
//       their old layouts: the bare lowercase hex of MD5 and SHA-1, Django's
//       md5$, sha1$ and bcrypt$, passlib's $bcrypt-sha256$;
//   PASSLIB-PBKDF2-SHA1, PASSLIB-PBKDF2-SHA256, PASSLIB-PBKDF2-SHA512: the
//       layouts of Python's passlib, bare: $pbkdf2$ROUNDS$SALT$KEY,
//       $pbkdf2-sha256$... and $pbkdf2-sha512$..., SALT (16 bytes drawn, 1
//       to 64 given) and KEY in Base64 with "." for "+" and no pads;
//   PASSLIB-SCRYPT: passlib's $scrypt$ln=COST,r=8,p=1$SALT$KEY (COST log2
//       of N, 1 to 21, 16 by default), SALT and the 32-byte KEY in Base64
//       without pads.
//
// The output forms (scheme_form) put a value under the tag that its store
// reads it by: plain (the digest and PBKDF2 schemes in braces, the crypt and
// Argon2 schemes bare), ldap (the crypt schemes as {CRYPT}$..., Argon2 as
// {ARGON2}$argon2id$..., for OpenLDAP's slapd) and dovecot ({MD5-CRYPT},
// {SHA512-CRYPT}, {BLF-CRYPT}, {ARGON2ID}, {LDAP-MD5} for Base64 MD5 ...).
// A scheme that a form has no name for is refused in that form.
//
// Nothing here allocates but Argon2, which allocates its memory cost once per
// value (see argon2.hpp), yescrypt and scrypt, which map theirs for each
// value or take it from a scheme_workspace the caller keeps, and SCRAM's
// SASLprep of a password that is not ASCII, whose NFKC step GNU libidn takes
// in memory of its own (see saslprep.hpp); calls may run in any number of
// threads at once (each with a workspace of its own).
// The SHA-1 schemes transform their blocks in the calling thread's
// sha1_workspace and wipe it before the call returns, as sha1_final does.

#include <cstdint>

#include "schemehash/kdf/scrypt.hpp"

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
  yescrypt,           // YESCRYPT: $y$, the shadow files' default
  gost_yescrypt,      // GOST-YESCRYPT: $gy$
  scrypt,             // SCRYPT: $7$ (RFC 7914)
  // The old crypt(3) schemes, read only:
  des_crypt,   // DES-CRYPT: traditional DES, 13 characters
  bsdi_crypt,  // BSDI-CRYPT: BSDi's extended DES, "_"
  bigcrypt,    // BIGCRYPT: DES a piece of 8 password bytes
  sha1_crypt,  // SHA1-CRYPT: NetBSD's $sha1$
  sun_md5,     // SUN-MD5: Solaris' $md5$
  bcrypt_2x,   // BCRYPT-2X: $2x$, the sign-extension bug
  salted_md5,  // SALTED-MD5: the untagged 64-character value, read only
  // The database and protocol stores:
  scram_sha1,    // SCRAM-SHA-1: SCRAM-SHA-1$4096:salt$storedkey:serverkey (RFC 5802, 5803)
  scram_sha256,  // SCRAM-SHA-256: PostgreSQL's SCRAM-SHA-256$... (RFC 7677)
  pg_md5,        // PG-MD5: PostgreSQL's md5 and hex MD5(password || user)
  mysql_native,  // MYSQL-NATIVE: "*" and hex SHA-1(SHA-1(password))
  nt,            // NT: $3$$ and hex MD4 (crypt(3)); sambaNTPassword in the ldap form
  // The web applications' stores, each in its own layout, in the plain form
  // only:
  phpass,                // PHPASS: $P$, phpass's portable hash (phpBB's $H$ read)
  drupal7,               // DRUPAL7: $S$, Drupal 7's SHA-512 phpass
  wordpress,             // WORDPRESS: $wp$2y$, bcrypt of WordPress 6.8's HMAC-SHA-384
  django_pbkdf2_sha256,  // DJANGO-PBKDF2-SHA256: pbkdf2_sha256$
  django_pbkdf2_sha1,    // DJANGO-PBKDF2-SHA1: pbkdf2_sha1$
  django_argon2,         // DJANGO-ARGON2: argon2$argon2id$ (argon2$argon2i$ read)
  django_bcrypt_sha256,  // DJANGO-BCRYPT-SHA256: bcrypt_sha256$$2b$
  django_scrypt,         // DJANGO-SCRYPT: scrypt$N$salt$r$p$hash
  werkzeug_pbkdf2,       // WERKZEUG-PBKDF2: pbkdf2:sha256:N$salt$hex
  werkzeug_scrypt,       // WERKZEUG-SCRYPT: scrypt:N:r:p$salt$hex
  // The applications' old layouts, read only:
  hex_md5,                // HEX-MD5: 32 lowercase hex digits of MD5
  hex_sha1,               // HEX-SHA1: 40 lowercase hex digits of SHA-1
  django_md5,             // DJANGO-MD5: md5$salt$hex (and md5$$hex, unsalted)
  django_sha1,            // DJANGO-SHA1: sha1$salt$hex (and sha1$$hex, unsalted)
  django_bcrypt,          // DJANGO-BCRYPT: bcrypt$$2b$, bcrypt of the password itself
  passlib_bcrypt_sha256,  // PASSLIB-BCRYPT-SHA256: $bcrypt-sha256$
  // passlib's own layouts, bare:
  passlib_pbkdf2_sha1,    // PASSLIB-PBKDF2-SHA1: $pbkdf2$
  passlib_pbkdf2_sha256,  // PASSLIB-PBKDF2-SHA256: $pbkdf2-sha256$
  passlib_pbkdf2_sha512,  // PASSLIB-PBKDF2-SHA512: $pbkdf2-sha512$
  passlib_scrypt,         // PASSLIB-SCRYPT: $scrypt$ln=...,r=...,p=...$
};

// The forms a value can be written in; see above.
enum class scheme_form : std::uint32_t {
  plain,
  ldap,
  dovecot,
};

// The salt lengths, in bytes, that the library's programs take for a given
// or fresh salt of a digest scheme, and the one a digest scheme draws when
// none is asked for. scheme_make itself takes a digest scheme's salt of any
// length from one byte up, as scheme_verify reads one.
inline constexpr std::uint32_t scheme_salt_min_length = 4;
inline constexpr std::uint32_t scheme_salt_max_length = 64;
inline constexpr std::uint32_t scheme_salt_default_length = 8;

// Room for the stored value of any scheme in any form with a salt of up to
// scheme_salt_max_length bytes and any parameters, its NUL included (checked
// against every row when the library is built).
inline constexpr std::uint32_t scheme_value_capacity = 512;

// bcrypt's cost when none is given: 2^10 rounds of the key schedule, about
// 50 ms on a current x86 core.
inline constexpr std::uint32_t scheme_bcrypt_default_cost = 10;
// Argon2's defaults: RFC 9106's second recommended option (section 4),
// 64 MiB, 3 passes, 4 lanes, for a machine that cannot spare 2 GiB a login.
inline constexpr std::uint32_t scheme_argon2_default_memory_kib = 65536;
inline constexpr std::uint32_t scheme_argon2_default_passes = 3;
inline constexpr std::uint32_t scheme_argon2_default_lanes = 4;
// PBKDF2's default rounds, by digest: the OWASP Password Storage Cheat
// Sheet's counts for PBKDF2-HMAC-SHA-1, -SHA-256 and -SHA-512, which the
// built-in policy (policy.hpp) asks of every PBKDF2 value. They are far above
// OpenLDAP's pw-pbkdf2 default (10000), the mail server's (5000) and 389
// Directory Server's (30000). PBKDF2_SHA256's 256-byte key costs its store
// eight PBKDF2 blocks where a guess needs only the first, so it pays eight
// times what an attacker pays.
inline constexpr std::uint32_t scheme_pbkdf2_sha1_default_rounds = 1300000;
inline constexpr std::uint32_t scheme_pbkdf2_sha256_default_rounds = 600000;
inline constexpr std::uint32_t scheme_pbkdf2_sha512_default_rounds = 210000;
// scrypt's ($7$) cost when none is given: N r = 2^(cost + 12), so 8 is the
// OWASP Password Storage Cheat Sheet's N = 2^17 with r = 8 (128 MiB), one
// above crypt_gensalt's default.
inline constexpr std::uint32_t scheme_scrypt_default_cost = 8;
// passlib's scrypt ($scrypt$) cost when none is given: log2 N with r = 8,
// so 17 is the same N = 2^17 (passlib's own default is 16).
inline constexpr std::uint32_t scheme_passlib_scrypt_default_cost = 17;
// The most rounds of a PBKDF2 value that scheme_make writes and
// scheme_verify reads.
inline constexpr std::uint32_t scheme_pbkdf2_max_rounds = 10000000;
// SCRAM's iterations when none are given: 4096, the default of PostgreSQL
// and of the mail server, and the fewest the mail server reads. SCRAM takes
// PBKDF2's range of iterations, and the mail server's form at least these.
inline constexpr std::uint32_t scheme_scram_default_rounds = 4096;
inline constexpr std::uint32_t scheme_scram_dovecot_min_rounds = 4096;
// The longest password in bytes that SCRAM's plain form prepares with
// SASLprep (a password that is not ASCII: saslprep.hpp); an ASCII password
// of any length is hashed as it is.
inline constexpr std::uint32_t scheme_saslprep_max_length = 1024;
// PostgreSQL's longest role name in bytes (NAMEDATALEN - 1): a longer name
// is cut to this length by the server, so no role has one.
inline constexpr std::uint32_t scheme_user_max_length = 63;

// The web applications' defaults, what their current versions write:
// Django 6.1's PBKDF2 iterations, its bcrypt cost (BCryptSHA256PasswordHasher's
// rounds), its Argon2 (time_cost 2, memory_cost 102400, parallelism 8, a
// 16-byte tag) and scrypt (N = 2^14, r = 8, p = 5, Django 5.1's and later);
// Werkzeug 3.1's PBKDF2-HMAC-SHA-256 iterations and scrypt (N = 2^15, r = 8,
// p = 1). WordPress 6.8 writes bcrypt at PHP's default cost,
// scheme_bcrypt_default_cost (PHP 8.2's); phpass's and Drupal 7's costs are
// phpass.hpp's.
inline constexpr std::uint32_t scheme_django_pbkdf2_default_rounds = 1500000;
inline constexpr std::uint32_t scheme_django_bcrypt_default_cost = 12;
inline constexpr std::uint32_t scheme_django_argon2_default_memory_kib = 102400;
inline constexpr std::uint32_t scheme_django_argon2_default_passes = 2;
inline constexpr std::uint32_t scheme_django_argon2_default_lanes = 8;
inline constexpr std::uint32_t scheme_django_scrypt_default_cost = 14;
inline constexpr std::uint32_t scheme_werkzeug_pbkdf2_default_rounds = 1000000;
inline constexpr std::uint32_t scheme_werkzeug_scrypt_default_cost = 15;

// The work budget: no value is checked, and none made, whose check would
// take longer than this on one core of a current server (an AMD EPYC with
// the SHA extensions), so that a value that a store did not write itself
// (an imported file, a hash posted to a form) cannot tie a service up. The
// time is decided from the value's parameters alone, before any work
// starts, by the fixed rates below, never measured at run time, so that the
// same value gets the same answer on every machine.
inline constexpr std::uint64_t scheme_default_work_budget_ms = 10000;
// The rates, per second on one core:
inline constexpr std::uint64_t scheme_rate_bcrypt = 25000;  // rounds of the key schedule (2^cost)
inline constexpr std::uint64_t scheme_rate_sha256_crypt = 12000000;  // rounds
inline constexpr std::uint64_t scheme_rate_sha512_crypt = 6000000;   // rounds
// PBKDF2: iterations of one block of the derived key (a key longer than
// the digest costs one iteration per block: 389 Directory Server's
// 256-byte key, eight blocks of SHA-256, costs eight).
inline constexpr std::uint64_t scheme_rate_pbkdf2_sha1 = 12000000;
inline constexpr std::uint64_t scheme_rate_pbkdf2_sha256 = 12000000;
inline constexpr std::uint64_t scheme_rate_pbkdf2_sha512 = 4000000;
// SCRAM: PBKDF2's iterations of one block, at the rates above (the two
// HMACs and the hash after them cost next to nothing).
// Argon2: 1 KiB blocks of memory, once per pass (memory_kib * passes).
inline constexpr std::uint64_t scheme_rate_argon2 = 1000000;
// yescrypt and scrypt: 128-byte blocks of BlockMix, N r p (t + 1) of them.
inline constexpr std::uint64_t scheme_rate_yescrypt = 12000000;
inline constexpr std::uint64_t scheme_rate_scrypt = 5000000;
// The old crypt(3) schemes, read only: DES encryptions (25 a piece of a
// traditional or bigcrypt value, BSDi's count), SHA-1-crypt's HMAC rounds,
// SunMD5's MD5 rounds (4096 and the value's own).
inline constexpr std::uint64_t scheme_rate_des = 10000000;
inline constexpr std::uint64_t scheme_rate_sha1_crypt = 9000000;
inline constexpr std::uint64_t scheme_rate_sun_md5 = 1100000;
// phpass and Drupal 7: iterations of MD5 and of SHA-512 over the hash
// before and the password (one block each for a password of up to 39 and 47
// bytes).
inline constexpr std::uint64_t scheme_rate_phpass = 12000000;
inline constexpr std::uint64_t scheme_rate_drupal7 = 6000000;

// What a scheme takes in a form, as flags (scheme_takes); the same flags say
// which parameters a stored value carries (scheme_info::params).
inline constexpr std::uint32_t scheme_takes_rounds = 1;      // scheme_params::rounds
inline constexpr std::uint32_t scheme_takes_cost = 2;        // scheme_params::cost
inline constexpr std::uint32_t scheme_takes_argon2 = 4;      // memory_kib, passes, lanes
inline constexpr std::uint32_t scheme_takes_salt_bytes = 8;  // a salt as bytes
inline constexpr std::uint32_t scheme_takes_salt_text = 16;  // a salt as text of an alphabet
// The password must hold no NUL byte (the crypt schemes: crypt(3) ends a
// password at its first NUL, so no store could check it).
inline constexpr std::uint32_t scheme_takes_no_nul = 32;
// The password must be at most 511 bytes (the crypt schemes but APR1: the
// system's crypt library takes none longer; Apache sets no limit).
inline constexpr std::uint32_t scheme_takes_crypt_length = 64;
// The length of a fresh salt to draw (the digest schemes).
inline constexpr std::uint32_t scheme_takes_salt_length = 128;
// The user name the value is made for (PG-MD5: scheme_params::user); in
// scheme_info::params, that the check of the value needs it
// (scheme_verify_params::user).
inline constexpr std::uint32_t scheme_takes_user = 256;
// The password must not be empty (SCRAM, PG-MD5, MYSQL-NATIVE: the servers
// take no empty password and never accept one).
inline constexpr std::uint32_t scheme_takes_nonempty = 512;
// The password must be UTF-8 (RFC 3629): NT in the ldap form, whose
// UTF-16LE is hashed.
inline constexpr std::uint32_t scheme_takes_utf8 = 1024;

// The most values that scheme_make_many computes side by side (MD5-crypt's
// thirty-two AVX-512 lanes; the scrypt family's rows take at most
// scrypt_many_max of them), and so the most work areas a scheme_workspace
// holds.
inline constexpr std::uint32_t scheme_workspace_max_lanes = 32;
static_assert(scheme_workspace_max_lanes >= scrypt_many_max);

// Memory kept between calls of scheme_make and scheme_make_many for the
// schemes that need much of it (YESCRYPT, GOST-YESCRYPT, SCRYPT: 16 MiB and
// 64 MiB at their default costs), so that a program making many values maps
// it once rather than for every value. Each of its `lanes` areas is mapped
// by the first value that needs it and grown by any that needs more, holds
// the memory of one value being made, and is wiped before the call that
// used it returns; scheme_make uses the first, scheme_make_many up to
// `lanes` of them at once. A workspace is for one thread at a time; its
// areas stay mapped (and count in the process's memory) until
// scheme_workspace_free.
struct scheme_workspace {
  std::uint32_t lanes;  // 1 to scheme_workspace_max_lanes
  scrypt_region regions[scheme_workspace_max_lanes];
};

// Sets up an empty workspace of `lanes` areas (0 is 1; above
// scheme_workspace_max_lanes is scheme_workspace_max_lanes). Maps nothing.
void scheme_workspace_init(scheme_workspace* workspace, std::uint32_t lanes);

// Unmaps every area (their contents are already wiped); the workspace is
// then empty and may be used again.
void scheme_workspace_free(scheme_workspace* workspace);

// The parameters of scheme_check and scheme_make. A member left 0 (or null)
// takes the scheme's default; a member that is not 0 for a scheme that has
// no such parameter is refused.
struct scheme_params {
  scheme_form form;
  // SHA-crypt: 1000 to 999999999, written as a rounds= field; 0 writes none
  // (5000 rounds). PBKDF2: 1 to scheme_pbkdf2_max_rounds; 0 is the digest's
  // scheme_pbkdf2_*_default_rounds (Django's and Werkzeug's own for theirs).
  // SCRAM: 1 (the dovecot form scheme_scram_dovecot_min_rounds) to
  // scheme_pbkdf2_max_rounds; 0 is scheme_scram_default_rounds.
  std::uint32_t rounds;
  // bcrypt: 4 to 31; 0 is scheme_bcrypt_default_cost (Django's own for
  // DJANGO-BCRYPT-SHA256). phpass and Drupal 7: 7 to 30, 2^cost
  // iterations. Django's and Werkzeug's scrypt: N = 2^cost, 1 to 14 and 7
  // to 20. yescrypt and scrypt's $7$: their crypt_gensalt cost.
  std::uint32_t cost;
  std::uint32_t memory_kib;  // Argon2: 8 * lanes to 2097152 (2 GiB); 0 is 65536
  std::uint32_t passes;      // Argon2: 1 to 1000; 0 is 3
  std::uint32_t lanes;       // Argon2: 1 to 255; 0 is 4
  // The salt, one of
  //   `salt_length` bytes at `salt`, for a scheme that takes salt bytes: a
  //       digest scheme (any length from 1), Argon2 (8 to 64), PBKDF2 in
  //       OpenLDAP's layout (16), PBKDF2_SHA256 (64), bcrypt (16), passlib's
  //       PBKDF2 and scrypt layouts (1 to 64);
  //   a fresh salt of `salt_length` random bytes (`salt` null), for a
  //       scheme that takes a salt length: a digest scheme;
  //   the NUL-terminated `salt_text`, for a scheme that takes salt text,
  //       every character one of "./0-9A-Za-z": MD5-CRYPT and APR1 1 to 8 of
  //       them, SHA-crypt 1 to 16, bcrypt exactly 22 (its own alphabet, the
  //       last one of ".Oeu", whose unused bits are zero), the mail server's
  //       PBKDF2 1 to 64, phpass and Drupal 7 exactly 8, Django's and
  //       Werkzeug's 1 to 64 (DJANGO-ARGON2 8 to 64), the salt text being
  //       their salt, and WordPress's and Django's bcrypt as bcrypt's;
  //   neither (null, 0 and null): a fresh salt of the scheme's full length
  //       from random_fill: 8 bytes for a digest scheme, 8 characters for
  //       MD5-crypt, phpass and Drupal 7, 16 for SHA-crypt and the mail
  //       server's PBKDF2, 16 bytes for bcrypt, Argon2 and OpenLDAP's PBKDF2,
  //       64 for PBKDF2_SHA256 and passlib's layouts' 16 bytes, 22 letters
  //       and digits for Django's schemes and 16 for Werkzeug's, as those
  //       applications draw them.
  const std::uint8_t* salt;
  std::uint32_t salt_length;
  const char* salt_text;
  // The work budget in milliseconds: 0 is scheme_default_work_budget_ms. A
  // value whose check would take longer is not made.
  std::uint64_t work_budget_ms;
  // The NUL-terminated user name, for a scheme that takes one (PG-MD5: the
  // role's name as PostgreSQL keeps it, 1 to scheme_user_max_length bytes);
  // null for every other scheme.
  const char* user = nullptr;
  // Memory kept between calls (see scheme_workspace), or null: each value
  // that needs memory maps it and unmaps it before the call returns.
  scheme_workspace* workspace = nullptr;
};

// The parameters, for the reason of a refusal and for scheme_param_range.
enum class scheme_param : std::uint32_t {
  none,
  form,
  rounds,
  cost,
  memory,  // scheme_params::memory_kib
  passes,
  lanes,
  salt,         // the salt bytes given (their length)
  salt_text,    // the salt text given (its length in characters)
  salt_length,  // the length of a fresh salt
  password,     // the password's length
  user,         // scheme_params::user (its length in bytes)
};

// An inclusive range of a parameter.
struct scheme_range {
  std::uint32_t low;
  std::uint32_t high;
};

// Why scheme_check or scheme_make refused, for the caller to put in words.
enum class scheme_status : std::uint32_t {
  ok,
  unknown_scheme,    // the id is none of the table
  no_name_in_form,   // the form has no name for the scheme (or is none of the three)
  read_only,         // the scheme's values are read, never made
  not_taken,         // `param` is given to a scheme that has no such parameter
  out_of_range,      // `param` lies outside `range`
  memory_per_lane,   // Argon2's memory is less than `range.low` KiB for its lanes
  bad_salt,          // the salt (`param` salt or salt_text) is of a length
                     // outside `range` or holds a character the scheme does
                     // not take
  password_has_nul,  // a crypt scheme's password holds a NUL byte
  // The password is longer than `range.high` bytes: a crypt scheme's
  // limit (`range.low` 0), or SCRAM's plain form, whose SASLprep prepares
  // no password of more bytes that is not ASCII (`range.low` 1).
  password_too_long,
  random_failed,      // the random source failed; `error_number` says why
  memory_failed,      // Argon2's memory could not be had; `error_number` says why
  output_too_small,   // the value and its NUL do not fit the capacity
  bad_argument,       // a null pointer with a length, or a null output
  over_work_budget,   // the value's check would take `work_ms`, over the budget
  password_empty,     // the scheme takes no empty password
  password_not_utf8,  // the scheme hashes the password's UTF-16, and it is no UTF-8
  // The password is not ASCII, and SASLprep, which PostgreSQL applies to
  // it, is not in this build of the library (saslprep_available()).
  saslprep_unavailable,
  needs_user,  // the scheme needs a user name (scheme_params::user), and none is given
  unreadable,  // scheme_verify_with: the stored value is none of the forms below
};

struct scheme_error {
  scheme_status status;
  scheme_param param;
  scheme_range range;
  // bad_salt for a salt text: the characters the scheme takes, in words
  // ("./0-9A-Za-z"); read_only: the name of the scheme to make instead;
  // else null.
  const char* alphabet;
  int error_number;  // the errno value for random_failed and memory_failed, else 0
  // over_work_budget: what the check would take and the budget, in
  // milliseconds; else 0.
  std::uint64_t work_ms;
  std::uint64_t work_budget_ms;
};

// Finds the scheme that `name` names: its name with or without the braces,
// in any case ("SSHA", "ssha", "{SSHA}", "{sSha}"), with nothing before or
// after it. Returns 0 and sets `*id`, or returns -1 and leaves `*id` as it
// was when `name` or `id` is null or `name` names no scheme. `name` is never
// read past its NUL.
std::int32_t scheme_lookup(const char* name, scheme_id* id);

// The name of `id` in upper case without the braces ("SSHA"), or null when
// `id` is none of the table.
const char* scheme_name(scheme_id id);

// The scheme_takes_ flags of `id` in `form`, or -1 when `id` is none of the
// table or `form` has no name for it (a read-only scheme has a name in none).
std::int32_t scheme_takes(scheme_id id, scheme_form form);

// The range that `id` takes `param` in, in `form`: 0 with `*range` set, or
// -1 when the scheme has no name in the form or does not take the
// parameter. For the salts it is the length in bytes or characters.
std::int32_t scheme_param_range(scheme_id id, scheme_form form, scheme_param param,
                                scheme_range* range);

// The widest range of `param` over every scheme, for a program that reads a
// parameter before it knows the schemes: 0 with `*range`, or -1 when no
// scheme takes the parameter.
std::int32_t scheme_param_range_any(scheme_param param, scheme_range* range);

// What a stored value is, as scheme_identify reads it.
struct scheme_info {
  scheme_id id;
  // The form whose tag the value stands under: ldap for a tag the directory
  // servers read ({SSHA}, {CRYPT}$6$..., {PBKDF2-SHA256}...), dovecot for one
  // only the mail server reads ({SHA512-CRYPT}, {PLAIN-MD5}, {PBKDF2}$1$...),
  // plain for a bare value ($6$..., $argon2id$..., the 64-character value).
  scheme_form form;
  // The scheme_takes_ flags of the members below that the value carries:
  // rounds, cost, argon2 (memory_kib, passes, lanes), salt_bytes or
  // salt_text (salt_length).
  std::uint32_t params;
  std::uint32_t rounds;  // SHA-crypt: 5000 where the value has no rounds field
  std::uint32_t cost;
  std::uint32_t memory_kib;
  std::uint32_t passes;
  std::uint32_t lanes;
  std::uint32_t salt_length;  // bytes, or characters of a salt text
  // What its check takes on one core by the fixed rates above, in
  // milliseconds (0 for the digest schemes and what takes less), and the
  // memory its check allocates, in bytes (Argon2's; 0 for the rest).
  std::uint64_t work_ms;
  std::uint64_t memory_bytes;
};

// Checks `params` (null: the plain form and every default) for `id`
// without a password and without making anything: 0 when scheme_make would
// take them, or -1 with `*error` (when not null) saying why, for every
// reason but those of the password, the random source, the memory and the
// output.
std::int32_t scheme_check(scheme_id id, const scheme_params* params, scheme_error* error);

// What a value of `id` made with `params` (null: the plain form and every
// default) would be, as scheme_identify would read it: 0 with `*info` set,
// its work and memory included, or -1 with `*error` (when not null) saying
// why scheme_check refuses the parameters. For programs that budget many
// values before they make them.
std::int32_t scheme_plan(scheme_id id, const scheme_params* params, scheme_info* info,
                         scheme_error* error);

// Writes the stored value of `id` in the form and with the parameters of
// `params` (null: the plain form and every default) for the `len` bytes at
// `password` (any bytes; NUL included where the scheme takes it; null is
// allowed when `len` is 0) and a NUL into `out`, never writing at or beyond
// `outcap`, and returns the number of characters before the NUL. Returns
// -1, with `*error` (when not null) saying why, `out` holding the empty
// string when `outcap` is at least 1 and nothing else written, when
// scheme_check refuses, the password is one the scheme cannot carry, the
// random source or Argon2's memory fails, the value and its NUL do not fit
// `outcap`, `out` is null, or `password` is null with a length that is not
// 0. Every digest, key, salt and copy of the password is wiped before the
// call returns, on every path.
std::int32_t scheme_make(scheme_id id, const scheme_params* params, const std::uint8_t* password,
                         std::uint32_t len, char* out, std::uint32_t outcap, scheme_error* error);

// Writes the stored values of `id` with `params` for `count` passwords,
// password i the `lengths[i]` bytes at `passwords[i]` (null allowed when
// its length is 0): value i, exactly what scheme_make writes for that
// password (a fresh salt of its own where `params` gives none), and a NUL
// into `outs[i]` (`outcap` bytes), its length into `value_lengths[i]`.
// Where the scheme can (YESCRYPT, GOST-YESCRYPT, SCRYPT, MD5-CRYPT, APR1), the values are
// computed several at a time side by side on the calling thread's core, as
// many as scheme_make_lanes says and `params->workspace` has lanes for
// (without a workspace, one at a time), each in a workspace area of its
// own; the others are made one by one. Returns the number of values made,
// from the first: `count` when all are; when fewer, `*error` (when not null)
// says why the next could not be made (as scheme_make would say), that
// value and every one after it hold the empty text (where `outcap` is at
// least 1), and nothing of a password after it was read. 0 is also returned,
// with `*error` set, when scheme_check refuses `params` or `outs`, an
// entry of it, `passwords` or `lengths` is null (with `count` above 0), or
// `value_lengths` is null. Every digest, key, salt and copy of a password
// is wiped before the call returns.
std::uint32_t scheme_make_many(scheme_id id, const scheme_params* params,
                               const std::uint8_t* const* passwords, const std::uint32_t* lengths,
                               std::uint32_t count, char* const* outs, std::uint32_t outcap,
                               std::uint32_t* value_lengths, scheme_error* error);

// How many values of `id` scheme_make_many computes side by side on this
// machine, given a workspace of as many lanes: 1 for a scheme that makes
// one at a time or an `id` that is none of the table.
std::uint32_t scheme_make_lanes(scheme_id id);

// Writes the stored values of the digest scheme `id` in `form` for `count`
// passwords at once, many side by side through the digest's batch function
// (batch.hpp) where it has one. Password i is the `lengths[i]` bytes at
// `passwords[i]` (null allowed when its length is 0); its salt, for a salted
// scheme, the `salt_length` bytes at `salts + i * salt_length`. Value i,
// exactly what scheme_make writes for that password and salt in that form,
// goes to `values + i * stride` without a NUL; the bytes between the values
// are left as they are, for the caller's separators. Returns the length of
// the values, which all have the same; with `count` 0 nothing is read or
// written and the length is returned all the same. Returns -1 and writes
// nothing when `id` is no digest scheme, the form has no name for it,
// `salt_length` is 0 for a salted scheme or not 0 for an unsalted one,
// `stride` is less than the length, or `passwords`, `lengths`, `values`,
// `salts` (for a salt) or a password with a length that is not 0 is null.
// Nothing allocates; every digest and copy of a password or salt is wiped
// before the call returns.
std::int32_t scheme_make_batch(scheme_id id, scheme_form form, const std::uint8_t* const* passwords,
                               const std::uint32_t* lengths, std::uint32_t count,
                               const std::uint8_t* salts, std::uint32_t salt_length, char* values,
                               std::uint32_t stride);

// Writes the values of scheme_make_batch for `scheme_count` digest schemes
// of the same `count` passwords: scheme k is `ids[k]` in `form` with the
// salts of `salt_lengths[k]` bytes each at `salts[k]` (as scheme_make_batch
// takes them; `salts` may be null where every salt length is 0), and its
// value for password i goes to `values + offsets[k] + i * stride`, exactly
// what scheme_make_batch writes there. The passwords that fit one block of
// a digest are read and padded once for all the unsalted schemes of MD4,
// MD5, RIPEMD-160, SHA-1 and SHA-256. Returns 0 (with `count` or
// `scheme_count` 0, nothing read or written), or -1 with nothing written
// where scheme_make_batch would refuse one of the schemes, a value would
// pass the stride (`offsets[k]` plus its length above `stride`), or `ids`,
// `salt_lengths` or `offsets` is null with `scheme_count` above 0. Nothing
// allocates; every digest and copy of a password is wiped before the call
// returns.
std::int32_t scheme_make_batch_many(const scheme_id* ids, std::uint32_t scheme_count,
                                    scheme_form form, const std::uint8_t* const* passwords,
                                    const std::uint32_t* lengths, std::uint32_t count,
                                    const std::uint8_t* const* salts,
                                    const std::uint32_t* salt_lengths, char* values,
                                    const std::uint32_t* offsets, std::uint32_t stride);

// Reads the NUL-terminated `stored` value without computing anything: 0
// with `*info` set when scheme_verify reads it (a value over the work
// budget included: its `work_ms` says so), -1 (and `*info` as it was) when
// it is unreadable or `stored` or `info` is null. Every decoded byte is
// wiped before the call returns; nothing allocates.
std::int32_t scheme_identify(const char* stored, scheme_info* info);

// Accepted stored values:
//   the value of any scheme of the table, as scheme_make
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
//   SCRAM as PostgreSQL keeps it, SCRAM-SHA-256$ROUNDS:SALT$STOREDKEY:SERVERKEY
//       (and SCRAM-SHA-1$...), the prefix in that case only, and as the mail
//       server keeps it, {SCRAM-SHA-256}ROUNDS,SALT,STOREDKEY,SERVERKEY: the
//       rounds in decimal without a leading zero (1 to 10,000,000; at least
//       4096 under the mail server's tag), the salt 1 to 64 bytes and each
//       key exactly its digest's length, in padded Base64 without white
//       space; PostgreSQL's checked with the password prepared as
//       saslprep_postgres prepares it (-1 when it cannot be: no SASLprep in
//       this build, or more than saslprep_max_length bytes that are not
//       ASCII), never matching an empty password or one with a NUL;
//   PostgreSQL's md5 and 32 lowercase hex digits (checked with
//       scheme_verify_params::user, -1 without one), MariaDB's "*" and 40
//       uppercase hex digits, the crypt library's $3$$ and 32 lowercase hex
//       digits and Samba's 32 uppercase hex digits, untagged: their hex in
//       the other case, or mixed, is unreadable;
//   passlib's bare layouts: $pbkdf2$, $pbkdf2-sha256$ and $pbkdf2-sha512$
//       with ROUNDS in decimal without a leading zero, SALT 0 to 1024
//       bytes, KEY the digest's length, in Base64 with "." for "+", no pads
//       and no bits left over; $scrypt$ln=L,r=R,p=P$SALT$KEY as
//       scrypt_crypt_read reads it (any r and p within its limits);
//   a 64-character value of the salted MD5 module (SALTED-MD5), with no tag: the 32
//       lowercase hex digits of salted_md5_hex's digest, then the 32-character
//       salt (any characters). A value whose first 32 characters are not all
//       lowercase hex digits ("0"-"9", "a"-"f"; an upper-case digit is not
//       one) is not of this form;
//   the web applications' values, with no tag, each only in the one text
//       its application writes (numbers without a sign or a leading zero,
//       padded Base64 or lowercase hex of exactly the key's length, a salt
//       of 1 to 64 printable characters but the space and "$"): phpass's
//       $P$ and phpBB's $H$ and Drupal 7's $S$ (phpass.hpp); WordPress's
//       $wp$2y$ and $wp$2b$, checked as wp_check_password checks them, the
//       password untrimmed, none of more than 4096 bytes; Django's
//       pbkdf2_sha256$ and pbkdf2_sha1$, argon2$argon2id$ and
//       argon2$argon2i$ (the PHC string after "argon2"), bcrypt_sha256$$2b$
//       and $2a$ (bcrypt of the hex SHA-256), scrypt$N$salt$r$p$key within
//       scrypt's limits, and its old md5$salt$hex, sha1$salt$hex (an empty
//       salt its unsalted hashers') and bcrypt$$2b$ (of the password itself,
//       as Python's bcrypt: a NUL never matches, 72 bytes count); Werkzeug's
//       pbkdf2:sha256:N$, pbkdf2:sha1:N$ and pbkdf2:sha512:N$ (and each
//       without N: Werkzeug 3.1's 1,000,000) and scrypt:N:r:p$; passlib's
//       $bcrypt-sha256$ of versions 1 and 2 (none of more than 4096 bytes);
//       and 32 or 40 lowercase hex digits, the bare MD5 or SHA-1.
// Tags are read without regard to case ("{sha}", "{Sha}" and "{SHA}" alike); a
// value that begins with "{" is always read as tagged, one that does not as
// the 64-character form. The Base64 is read by base64_decode's rules over the
// whole text: white space (space, tab, line feed, carriage return) may stand
// anywhere after the tag, pads may only close the last group, nothing but
// white space may follow them, and the unused low bits of the last character
// before the pads must be zero.
//
// crypt(3) ends a password at its first NUL, so a crypt value never matches
// a password that holds one (1, for a readable value). Argon2, PBKDF2 and
// the web applications' layouts (but Django's bcrypt$) take any bytes.
//
// Nothing allocates but Argon2, which takes its memory cost once per check
// (argon2.hpp), and the scrypt of yescrypt's and the applications'
// layouts, which maps its memory for the check and unmaps it (scrypt.hpp):
// no heap, no arena. A salt of any length is decoded in
// pieces into fixed buffers on the stack and digested as it is decoded. Every
// context, digest, decoded byte and local copy is wiped before the call
// returns, on every path. The digests are compared in full, so the time taken
// does not depend on where they differ.
//
// The SHA-1 forms ("{SHA}", "{SSHA}", PBKDF2-SHA1) transform their blocks in the calling
// thread's sha1_workspace and wipe it before the call returns, as sha1_final
// does. Nothing else is shared: checks may run in any number of threads at
// once.

// Checks the `len` bytes at `password` (any bytes, NUL included; null is
// allowed when `len` is 0; null with another length gives -1) against the
// NUL-terminated `stored` value, of the forms above.
// Returns 0 when the password matches, 1 when it does not, and -1 when
// `stored` is null or unreadable (as scheme_identify tells), its check
// would take longer than scheme_default_work_budget_ms (decided before any
// work starts), or Argon2's memory could not be had. Callers test for 0 and
// nothing else: every other result means that the password is not
// accepted. `stored` is never read past its NUL.
std::int32_t scheme_verify(const std::uint8_t* password, std::uint32_t len, const char* stored);

// The parameters of scheme_verify_with.
struct scheme_verify_params {
  // The work budget in milliseconds; 0 is scheme_default_work_budget_ms.
  std::uint64_t work_budget_ms;
  // The NUL-terminated user name that a value needs (PG-MD5: its role's
  // name), or null. A value that needs none ignores it, so that a caller
  // may give every value its user's name; a PG-MD5 value without one is
  // not checked (-1).
  const char* user = nullptr;
  // When not null, why -1 was returned: bad_argument, unreadable (the
  // value; also Argon2's memory that could not be had), over_work_budget
  // (with work_ms and work_budget_ms), needs_user (a PG-MD5 value without
  // a user), saslprep_unavailable or password_too_long (a password that
  // SCRAM's plain form cannot prepare: saslprep.hpp); ok for 0 and 1.
  scheme_error* error = nullptr;
};

// scheme_verify with the parameters of `params` (null: every default).
std::int32_t scheme_verify_with(const std::uint8_t* password, std::uint32_t len, const char* stored,
                                const scheme_verify_params* params);

}  // namespace schemehash
