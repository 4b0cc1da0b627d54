#pragma once

// The rows of the scheme table (schemehash/scheme/scheme.cpp), for the
// modules that make and read stored values. A digest row names its digest
// module once, through the module's traits (digest_traits.hpp): its digest
// function is the one template instantiated for that module. The other rows
// name the module that makes and checks their values by their kind.

#include <cstdint>

#include "schemehash/scheme/scheme.hpp"

namespace schemehash::detail {

// Bytes that a digest takes after the password, handed over piece by piece:
// `next` points `*bytes` at the next piece and sets `*n`, and returns false
// when there is none left.
struct byte_source {
  bool (*next)(void* state, const std::uint8_t** bytes, std::uint32_t* n);
  void* state;
};

// The module behind a row.
enum class scheme_kind : std::uint32_t {
  digest,      // a digest of the password (and salt) in Base64 after the tag
  md5_crypt,   // md5_crypt.hpp; `variant` is the md5_crypt_variant
  sha_crypt,   // sha_crypt.hpp; `variant` is 256 or 512
  bcrypt,      // bcrypt.hpp; `variant` is the bcrypt_variant
  argon2,      // argon2.hpp; `variant` is the argon2_type
  pbkdf2,      // OpenLDAP's layout; in the dovecot form the mail server's
  pbkdf2_389,  // 389 Directory Server's layout
};

struct scheme_row {
  scheme_id id;
  const char* name;        // the scheme's name, upper case, without braces
  const char* other_name;  // one more name that scheme_lookup takes, or null
  scheme_kind kind;
  // The tag, without braces, that each scheme_form writes the value under:
  // "" writes it bare, null means that the form has no name for the scheme.
  const char* form_tags[3];
  // One more tag that scheme_verify reads the same body under, or null.
  const char* read_tag;
  // A digest row: a tag under which scheme_verify reads the digest in hex
  // (the mail server's {PLAIN-MD5}), or null.
  const char* hex_tag;
  // A crypt or Argon2 row: the prefix its module writes ("$6$"), and one
  // more that its check reads ("$2a$") or null; null for the other rows.
  const char* prefix;
  const char* read_prefix;
  std::uint32_t variant;
  std::uint32_t digest_length;  // a digest row's digest, a PBKDF2 row's key
  bool salted;                  // a digest row: the Base64 holds digest, then salt
  // A digest row: writes the row's digest of the `len` bytes at `password`
  // followed by every piece of `more` (digest_length bytes at `digest`). The
  // context lives in the function's frame and is wiped there.
  void (*digest)(const std::uint8_t* password, std::uint32_t len, byte_source* more,
                 std::uint8_t* digest);
  // A PBKDF2 row: its PBKDF2 function (pbkdf2.hpp).
  std::int32_t (*pbkdf2)(const std::uint8_t* password, std::uint32_t password_length,
                         const std::uint8_t* salt, std::uint32_t salt_length,
                         std::uint32_t iterations, std::uint8_t* out, std::uint32_t out_length);
  // A digest row whose digest has a batch function (batch.hpp): that
  // function, for scheme_make_batch; null for the others.
  void (*batch)(const std::uint8_t* const* messages, const std::uint32_t* lengths,
                std::uint32_t count, std::uint8_t* digests);
};

// The row of `id`: true with `*row` set, false when `id` is none of the table.
bool scheme_find(scheme_id id, const scheme_row** row);

// Every row, for the check that looks a value's tag up.
void scheme_rows_all(const scheme_row** rows, std::uint32_t* count);

// The length of `name` when `text` begins with it in any case (ASCII), else
// 0. Nothing past the NUL of `text` is read.
std::uint32_t scheme_name_prefix(const char* text, const char* name);

}  // namespace schemehash::detail
