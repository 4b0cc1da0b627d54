#pragma once

// The digest schemes' layout: "{TAG}" and padded Base64 (RFC 4648) of the
// digest of the password, or of the password and salt followed by the salt;
// and the mail server's hex of the unsalted digest under its own tags.

#include <cstdint>
#include <type_traits>

#include "schemehash/digest/batch.hpp"
#include "schemehash/digest/detail/digest_traits.hpp"
#include "schemehash/scheme/detail/row.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

extern const scheme_family digest_family;

// The layouts of a digest row's values.
inline constexpr std::uint32_t digest_base64 = 0;
inline constexpr std::uint32_t digest_hex = 1;

// The digest of the password followed by every piece of `more`, on the
// digest module `D`.
template <class D>
void digest_password_then(const std::uint8_t* password, std::uint32_t len, byte_source* more,
                          std::uint8_t* digest) {
  typename D::ctx ctx;
  D::init(&ctx);
  D::update(&ctx, password, len);
  const std::uint8_t* bytes = nullptr;
  std::uint32_t n = 0;
  while (more->next(more->state, &bytes, &n)) {
    D::update(&ctx, bytes, n);
  }
  D::final(digest, &ctx);
  mem_zero(&ctx, sizeof ctx);
}

// The batch function of the digest module `D`, or null where it has none
// (SHA-384).
template <class D>
constexpr batch_fn batch_of() {
  if constexpr (std::is_same_v<D, md4_traits>) {
    return md4_batch;
  } else if constexpr (std::is_same_v<D, md5_traits>) {
    return md5_batch;
  } else if constexpr (std::is_same_v<D, rmd160_traits>) {
    return rmd160_batch;
  } else if constexpr (std::is_same_v<D, sha1_traits>) {
    return sha1_batch;
  } else if constexpr (std::is_same_v<D, sha256_traits>) {
    return sha256_batch;
  } else if constexpr (std::is_same_v<D, sha512_traits>) {
    return sha512_batch;
  } else {
    return nullptr;
  }
}

// The length of a digest row's value (NUL not counted) under `tag` for a
// salt of `salt_length` bytes: true with `*length`, false when the salt
// length does not suit the row or the value would be longer than a signed
// 32-bit count.
constexpr bool digest_value_length(const scheme_row& row, const char* tag,
                                   std::uint32_t salt_length, std::uint32_t* length) {
  if (row.salted ? salt_length == 0U : salt_length != 0U) {
    return false;
  }
  const std::uint64_t raw = std::uint64_t{row.digest_length} + salt_length;
  const std::uint64_t chars = name_length(tag) + 2U + 4U * ((raw + 2U) / 3U);
  if (chars > 0x7fffffffU) {
    return false;
  }
  *length = static_cast<std::uint32_t>(chars);
  return true;
}

// A digest scheme: {NAME} in the plain and ldap forms, `dovecot` (or none)
// in the mail server's, and `more` also read.
template <class D>
constexpr scheme_row digest_row(scheme_id id, const char* name, bool salted, const char* dovecot,
                                read_tag more = {nullptr, scheme_form::plain, 0}) {
  scheme_row r = empty_row(id, name, &digest_family);
  r.form_tags[0] = name;
  r.form_tags[1] = name;
  r.form_tags[2] = dovecot;
  r.more_tags[0] = more;
  r.digest_length = D::digest_length;
  r.salted = salted;
  r.digest = digest_password_then<D>;
  r.batch = batch_of<D>();
  std::uint32_t length = 0;
  r.longest = digest_value_length(r, name, salted ? scheme_salt_max_length : 0U, &length)
                  ? longest_tag(r) - name_length(name) - 2U + length
                  : 0xffffffffU;
  return r;
}

// The Base64 of the digest and the salt after "{tag}", for a batch of
// values: the salt as one piece after the password.
struct whole_salt {
  const std::uint8_t* bytes;
  std::uint32_t length;
  bool handed;
};
bool next_of_whole_salt(void* state, const std::uint8_t** bytes, std::uint32_t* n);

}  // namespace schemehash::detail
