#include "schemehash/crypt/sha1_crypt.hpp"

#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/detail/decimal.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/digest/detail/digest_traits.hpp"
#include "schemehash/digest/sha1.hpp"
#include "schemehash/kdf/detail/hmac.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::crypt_alphabet;
using detail::is_crypt_char;
using detail::sha1_traits;

constexpr char sha1_crypt_magic[] = "$sha1$";
constexpr std::uint32_t sha1_crypt_magic_length = sizeof sha1_crypt_magic - 1;
constexpr std::uint32_t sha1_crypt_hash_text_length = 28;
// The longest salt text that the salt loop below looks at: the whole value
// holds the magic, a one-digit count, two '$' and the hash besides.
constexpr std::uint32_t sha1_crypt_max_salt_length =
    sha1_crypt_max_length - sha1_crypt_magic_length - 1U - 2U - sha1_crypt_hash_text_length;

// The value's length for a salt of `sl` characters and `rounds`.
std::uint32_t value_length(std::uint32_t sl, std::uint32_t rounds) {
  char digits[detail::decimal_max_chars];
  return sha1_crypt_magic_length + detail::decimal_write(rounds, digits) + 1U + sl + 1U +
         sha1_crypt_hash_text_length;
}

// The last round's 20 bytes into `digest`. The first round's message is the
// salt, the magic and the rounds' text; each further round is one block of
// the inner and one of the outer hash on the keyed states, as PBKDF2's
// rounds are (RFC 8018, section 5.2, without the XOR of the rounds).
void sha1_crypt_rounds(std::uint8_t* digest, const std::uint8_t* pw, std::uint32_t len,
                       const char* salt, std::uint32_t sl, std::uint32_t rounds) {
  detail::hmac_state<sha1_traits> keyed;
  detail::hmac_init(&keyed, pw, len);

  // One block of each hash: a digest's room, then the padding and the
  // big-endian bit length of a block and a digest.
  std::uint8_t inner_block[64] = {};
  std::uint8_t outer_block[64] = {};
  inner_block[sha1_digest_length] = 0x80;
  outer_block[sha1_digest_length] = 0x80;
  detail::store32_be(inner_block + 60, (64U + sha1_digest_length) * 8U);
  detail::store32_be(outer_block + 60, (64U + sha1_digest_length) * 8U);

  char digits[detail::decimal_max_chars];
  const std::uint32_t nd = detail::decimal_write(rounds, digits);
  detail::hmac_state<sha1_traits> first = keyed;
  detail::hmac_update(&first, reinterpret_cast<const std::uint8_t*>(salt), sl);
  detail::hmac_update(&first, reinterpret_cast<const std::uint8_t*>(sha1_crypt_magic),
                      sha1_crypt_magic_length);
  detail::hmac_update(&first, reinterpret_cast<const std::uint8_t*>(digits), nd);
  detail::hmac_final(inner_block, &first);

  sha1_ctx work;
  for (std::uint32_t j = 1; j < rounds; ++j) {
    mem_copy(work.state, sizeof work.state, keyed.inner.state);
    sha1_transform(&work, inner_block);
    for (unsigned k = 0; k < 5; ++k) {
      detail::store32_be(outer_block + 4 * k, work.state[k]);
    }
    mem_copy(work.state, sizeof work.state, keyed.outer.state);
    sha1_transform(&work, outer_block);
    for (unsigned k = 0; k < 5; ++k) {
      detail::store32_be(inner_block + 4 * k, work.state[k]);
    }
  }
  mem_copy(digest, sha1_digest_length, inner_block);

  mem_zero(&keyed, sizeof keyed);
  mem_zero(&work, sizeof work);
  mem_zero(inner_block, sizeof inner_block);
  mem_zero(outer_block, sizeof outer_block);
  // The rounds call the block function, which keeps the workspace.
  mem_zero(sha1_workspace, sizeof sha1_workspace);
}

// The 20 bytes as 28 characters: groups (0, 1, 2) .. (15, 16, 17), then
// (18, 19, 0), four characters each, the low six bits first.
void put_hash(char* out, const std::uint8_t* d) {
  for (unsigned g = 0; g < 7; ++g) {
    const unsigned i = 3 * g;
    std::uint32_t v = (std::uint32_t{d[i]} << 16) | (std::uint32_t{d[i + 1]} << 8) |
                      d[(i + 2) % sha1_digest_length];
    for (unsigned k = 0; k < 4; ++k, v >>= 6) {
      *out++ = crypt_alphabet[v & 63U];
    }
  }
}

// The whole value (value_length characters, no terminator) into `out`; the
// salt's `sl` characters are of the alphabet.
void sha1_crypt_text(char* out, const std::uint8_t* pw, std::uint32_t len, const char* salt,
                     std::uint32_t sl, std::uint32_t rounds) {
  char* p = out;
  mem_copy(p, sha1_crypt_magic_length, sha1_crypt_magic);
  p += sha1_crypt_magic_length;
  p += detail::decimal_write(rounds, p);
  *p++ = '$';
  mem_copy(p, sl, salt);
  p += sl;
  *p++ = '$';
  std::uint8_t digest[sha1_digest_length];
  sha1_crypt_rounds(digest, pw, len, salt, sl, rounds);
  put_hash(p, digest);
  mem_zero(digest, sizeof digest);
}

// The salt's length: the characters of the alphabet from `salt` on, at most
// sha1_crypt_max_salt_length + 1 of them (one more than any value holds).
std::uint32_t salt_run(const char* salt) {
  std::uint32_t sl = 0;
  while (sl <= sha1_crypt_max_salt_length && is_crypt_char(salt[sl])) {
    ++sl;
  }
  return sl;
}

}  // namespace

std::int32_t sha1_crypt_make(const std::uint8_t* password, std::uint32_t len, const char* salt,
                             std::uint32_t rounds, char* out, std::uint32_t outcap) {
  const std::uint32_t sl = salt_run(salt);
  if (sl == 0U || (salt[sl] != '\0' && salt[sl] != '$') || rounds > sha1_crypt_max_rounds ||
      detail::crypt_cannot_carry(password, len)) {
    return -1;
  }
  const std::uint32_t length = value_length(sl, rounds);
  if (length > sha1_crypt_max_length || outcap <= length) {
    return -1;
  }
  sha1_crypt_text(out, password, len, salt, sl, rounds);
  out[length] = '\0';
  return static_cast<std::int32_t>(length);
}

std::int32_t sha1_crypt_read(const char* stored, sha1_crypt_setting* setting) {
  for (std::uint32_t i = 0; i < sha1_crypt_magic_length; ++i) {
    if (stored[i] != sha1_crypt_magic[i]) {
      return -1;
    }
  }
  const char* p = stored + sha1_crypt_magic_length;
  std::uint32_t rounds = 0;
  if (!detail::decimal_read(&p, sha1_crypt_max_rounds, &rounds) || *p != '$') {
    return -1;
  }
  const char* salt = p + 1;
  const std::uint32_t sl = salt_run(salt);
  if (sl == 0U || salt[sl] != '$') {
    return -1;
  }
  const char* hash = salt + sl + 1;
  for (std::uint32_t i = 0; i < sha1_crypt_hash_text_length; ++i) {
    if (!is_crypt_char(hash[i])) {
      return -1;
    }
  }
  if (hash[sha1_crypt_hash_text_length] != '\0' ||
      value_length(sl, rounds) > sha1_crypt_max_length) {
    return -1;
  }
  setting->rounds = rounds;
  setting->salt_offset = static_cast<std::uint32_t>(salt - stored);
  setting->salt_length = sl;
  return 0;
}

std::int32_t sha1_crypt_check(const std::uint8_t* password, std::uint32_t len, const char* stored) {
  sha1_crypt_setting setting;
  if (sha1_crypt_read(stored, &setting) != 0) {
    return -1;
  }
  if (detail::crypt_cannot_carry(password, len)) {
    return 1;
  }
  char fresh[sha1_crypt_max_length + 1];
  sha1_crypt_text(fresh, password, len, stored + setting.salt_offset, setting.salt_length,
                  setting.rounds);
  // The prefix, rounds and salt come out as they were read; the hashes are
  // the last 28 characters of both.
  const std::uint32_t at = setting.salt_offset + setting.salt_length + 1U;
  const std::int32_t result =
      detail::ct_compare(fresh + at, stored + at, sha1_crypt_hash_text_length);
  mem_zero(fresh, sizeof fresh);
  return result;
}

}  // namespace schemehash
