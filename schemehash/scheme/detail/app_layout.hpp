#pragma once

// The web applications' layouts: phpass and Drupal 7 (phpass_layout.cpp),
// bcrypt over a pre-hash as WordPress 6.8, Django and passlib keep it
// (prehash_layout.cpp), Django's PBKDF2, Argon2, scrypt and old digests
// (django_layout.cpp), Werkzeug's PBKDF2 and scrypt (werkzeug_layout.cpp)
// and the bare hex digests of old applications. Each value is bare, in the
// plain form only: no directory or mail server reads these layouts, so the
// other forms have no name for them. Their text is what the application
// compares a fresh value with, so each row reads its layout exactly: one
// spelling of every number, the Base64 and the hex of exactly the key's
// length, nothing before or after.

#include <cstdint>

#include "schemehash/scheme/detail/row.hpp"

namespace schemehash::detail {

extern const scheme_family phpass_family;
extern const scheme_family prehash_bcrypt_family;
extern const scheme_family django_pbkdf2_family;
extern const scheme_family django_argon2_family;
extern const scheme_family django_scrypt_family;
extern const scheme_family hex_digest_family;
extern const scheme_family werkzeug_pbkdf2_family;
extern const scheme_family werkzeug_scrypt_family;

// The pre-hashes of prehash_bcrypt_family's rows (their variant).
enum class prehash_kind : std::uint32_t {
  wordpress,      // $wp + bcrypt of Base64(HMAC-SHA-384("wp-sha384", password))
  django_sha256,  // bcrypt_sha256$ + bcrypt of hex(SHA-256(password))
  django_none,    // bcrypt$ + bcrypt of the password itself
  passlib,        // $bcrypt-sha256$, passlib's own text
};

// The digests of hex_digest_family's rows (their variant).
enum class hex_digest_kind : std::uint32_t {
  md5,
  sha1,
};

// Salts of the applications' own alphabets: Django's and Werkzeug's fresh
// salts are letters and digits (Django's RANDOM_STRING_CHARS, Werkzeug's
// SALT_CHARS), 22 and 16 of them; a salt they read is any printable
// character but "$" and the space, up to app_max_salt_length of them.
inline constexpr std::uint32_t app_max_salt_length = 64;
inline constexpr std::uint32_t django_salt_length = 22;
inline constexpr std::uint32_t werkzeug_salt_length = 16;

// An application's row: bare in the plain form and no name in the others,
// its values beginning with `prefix` (or `read_prefix`, read only), at most
// `longest` characters.
constexpr scheme_row app_row(scheme_id id, const char* name, const scheme_family* family,
                             std::uint32_t variant, const char* prefix, const char* read_prefix,
                             std::uint32_t longest) {
  scheme_row r = empty_row(id, name, family);
  r.form_tags[0] = "";
  r.variant = variant;
  r.prefix = prefix;
  r.read_prefix = read_prefix;
  r.longest = longest;
  return r;
}

// A row of an old layout: read, never made (a name in no form), with the
// scheme to make instead.
constexpr scheme_row app_read_only_row(scheme_row r, const char* successor) {
  r.form_tags[0] = nullptr;
  r.read_only = true;
  r.successor = successor;
  return r;
}

constexpr scheme_row with_pbkdf2(scheme_row r, pbkdf2_fn derive, std::uint32_t key_length,
                                 std::uint64_t rate) {
  r.pbkdf2 = derive;
  r.digest_length = key_length;
  r.rate = rate;
  return r;
}

// --- what the families share (app_layout.cpp) ---------------------------------

// Whether an application's row reads `body`: no tag, and the row's prefix
// or read prefix.
bool app_reads(const scheme_row& row, const char* tag, const char* body, scheme_form* form,
               std::uint32_t* layout);

// Rows that make nothing and refuse every request: make.cpp never reaches
// them, as a read-only row has a name in no form.
std::uint32_t app_read_only_takes(const scheme_row& row, scheme_form form);
bool app_read_only_range(const scheme_row& row, scheme_form form, scheme_param param,
                         scheme_range* range);
bool app_read_only_check(const scheme_row& row, const make_request& r, scheme_error* error);
bool app_read_only_make(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                        std::uint32_t* length, scheme_error* error);
void app_read_only_planned(const make_request& r, scheme_info* info);

// The salt of a request: the salt text given, or `n` fresh letters and
// digits in work->salt_text. False with `*error` set when the random
// source fails.
bool app_salt_or_fresh(const make_request& r, make_work* work, std::uint32_t n, const char** salt,
                       scheme_error* error);

// A salt as the applications read it at `text`, up to the first "$": 1 to
// app_max_salt_length printable characters (not the space), or none when
// `empty` allows it. True with `*length` and `*end` at the "$".
bool read_app_salt(const char* text, bool empty, std::uint32_t* length, const char** end);

// Exactly the padded Base64 (RFC 4648) of `n` bytes and the NUL at `text`:
// true with the bytes in `out` (room for n + 1: the pads need one more).
bool read_base64_exactly(const char* text, std::uint8_t* out, std::uint32_t n);

// Exactly 2n lowercase hex digits and the NUL at `text`: true with the
// bytes in `out`.
bool read_lower_hex_exactly(const char* text, std::uint8_t* out, std::uint32_t n);

// A decimal number at `*text` in its one spelling, 1 to `max`, followed by
// `end`: true with `*value` and `*text` past `end`.
bool read_number(const char** text, std::uint32_t max, char end, std::uint32_t* value);

// Padded Base64 and lowercase hex of `n` bytes, appended.
void put_base64(text_out* t, const std::uint8_t* bytes, std::uint32_t n);
void put_lower_hex(text_out* t, const std::uint8_t* bytes, std::uint32_t n);

// log2 of a power of 2.
std::uint32_t log2_of(std::uint64_t n);

// scrypt's parameters in `*info` as its rows report them: the cost (N =
// 2^cost), N r p blocks of 128 bytes of memory, p lanes, one pass; and
// what a check takes, by scheme_rate_scrypt.
void app_scrypt_info(std::uint64_t n, std::uint32_t r, std::uint32_t p, std::uint32_t salt_length,
                     scheme_info* info);
std::uint64_t app_scrypt_work(const scheme_row& row, const scheme_info& info);

// The length of the key of the applications' scrypt values (Django's and
// Werkzeug's: 64 bytes).
inline constexpr std::uint32_t app_scrypt_key_length = 64;

// An application's stored scrypt value as its layout's reader took it: N,
// r, p, the salt text (within the value) and the key, with one byte to
// spare for a Base64 decoder's last group.
struct app_scrypt_stored {
  std::uint32_t n;
  std::uint32_t r;
  std::uint32_t p;
  const char* salt;
  std::uint32_t salt_length;
  std::uint8_t key[app_scrypt_key_length + 1U];
};

// A layout's reader: true when the value is readable and within scrypt's
// limits, with `*s` filled.
using app_scrypt_reader = bool (*)(const reading& at, app_scrypt_stored* s);

// A family's identify and verify over its layout's reader: the parameters
// by app_scrypt_info, and the check of the salt text's bytes as the salt
// (0 match, 1 no match, -1 unreadable), wiping what was read and derived.
bool app_scrypt_identify(const reading& at, app_scrypt_reader read, scheme_info* info);
std::int32_t app_scrypt_verify(const reading& at, app_scrypt_reader read,
                               const std::uint8_t* password, std::uint32_t len);

}  // namespace schemehash::detail
