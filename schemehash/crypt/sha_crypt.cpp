#include "schemehash/crypt/sha_crypt.hpp"

#include "schemehash/crypt/detail/sha_crypt_parts.hpp"
#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/detail/decimal.hpp"
#include "schemehash/digest/detail/digest_traits.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::is_crypt_char;
using detail::sha_crypt_absorb_repeated;
using detail::sha_crypt_text_digest_length;

// The published algorithm's digest of the password `pw` (`pl` bytes) with
// the salt `salt` (`sl` bytes) over `rounds` rounds, into `out`.
template <class D>
void sha_crypt_digest(const std::uint8_t* pw, std::uint32_t pl, const std::uint8_t* salt,
                      std::uint32_t sl, std::uint32_t rounds, std::uint8_t* out) {
  constexpr std::uint32_t n = D::digest_length;
  typename D::ctx c;
  std::uint8_t b[n];   // the digest of the salt sequence
  std::uint8_t a[n];   // digest A, then C of each round
  std::uint8_t dp[n];  // the digest whose repetition is the P sequence
  detail::sha_crypt_prelude<D>(pw, pl, salt, sl, a, dp, b);

  // Each round digests, from the previous round's C (A before the first):
  // P or C for an odd or even round, S unless the round is a multiple of 3,
  // P unless it is a multiple of 7, then C or P for an odd or even round.
  for (std::uint32_t r = 0; r < rounds; ++r) {
    D::init(&c);
    if ((r & 1U) != 0U) {
      sha_crypt_absorb_repeated<D>(&c, dp, pl);
    } else {
      D::update(&c, a, n);
    }
    if (r % 3U != 0U) {
      D::update(&c, b, sl);
    }
    if (r % 7U != 0U) {
      sha_crypt_absorb_repeated<D>(&c, dp, pl);
    }
    if ((r & 1U) != 0U) {
      D::update(&c, a, n);
    } else {
      sha_crypt_absorb_repeated<D>(&c, dp, pl);
    }
    D::final(a, &c);
  }

  mem_copy(out, n, a);
  mem_zero(&c, sizeof c);
  mem_zero(b, sizeof b);
  mem_zero(a, sizeof a);
  mem_zero(dp, sizeof dp);
}

// The whole value into `text` (sha_crypt_max_length bytes at least, no
// terminator); returns its length. `rounds_given` writes a rounds= field.
// The salt's `sl` characters are from the alphabet, the rounds within the
// module's bounds.
std::uint32_t sha_crypt_text(const std::uint8_t* pw, std::uint32_t pl, sha_crypt_variant variant,
                             const char* salt, std::uint32_t sl, std::uint32_t rounds,
                             bool rounds_given, char* text) {
  char* p = detail::sha_crypt_head(variant, salt, sl, rounds, rounds_given, text);
  const auto* salt_bytes = reinterpret_cast<const std::uint8_t*>(salt);
  std::uint8_t digest[64];
  if (variant == sha_crypt_variant::sha256) {
    sha_crypt_digest<detail::sha256_traits>(pw, pl, salt_bytes, sl, rounds, digest);
  } else {
    sha_crypt_digest<detail::sha512_traits>(pw, pl, salt_bytes, sl, rounds, digest);
  }
  p = detail::sha_crypt_encode(p, variant, digest);
  mem_zero(digest, sizeof digest);
  return static_cast<std::uint32_t>(p - text);
}

}  // namespace

std::int32_t sha_crypt_make(const std::uint8_t* password, std::uint32_t len,
                            sha_crypt_variant variant, const char* salt, std::uint32_t rounds,
                            char* out, std::uint32_t outcap) {
  std::uint32_t sl = 0;
  const bool readable = detail::sha_crypt_takes(password, len, variant, salt, rounds, &sl);
  char text[sha_crypt_max_length];
  const std::uint32_t n =
      readable
          ? sha_crypt_text(password, len, variant, salt, sl,
                           rounds != 0U ? rounds : sha_crypt_default_rounds, rounds != 0U, text)
          : 0;
  if (!readable || n >= outcap) {
    if (outcap != 0U) {
      out[0] = '\0';
    }
    mem_zero(text, sizeof text);
    return -1;
  }
  mem_copy(out, n, text);
  out[n] = '\0';
  mem_zero(text, sizeof text);
  return static_cast<std::int32_t>(n);
}

std::int32_t sha_crypt_read(const char* stored, sha_crypt_setting* setting) {
  if (stored == nullptr || stored[0] != '$' || (stored[1] != '5' && stored[1] != '6') ||
      stored[2] != '$') {
    return -1;
  }
  const sha_crypt_variant variant =
      stored[1] == '5' ? sha_crypt_variant::sha256 : sha_crypt_variant::sha512;
  const char* p = stored + 3;

  // `rounds=` and the plain decimal of a count this module writes.
  std::uint32_t rounds = sha_crypt_default_rounds;
  bool rounds_given = false;
  constexpr char field[] = "rounds=";
  std::uint32_t k = 0;
  while (k < sizeof field - 1 && p[k] == field[k]) {
    ++k;
  }
  if (k == sizeof field - 1) {
    p += k;
    if (!detail::decimal_read(&p, sha_crypt_max_rounds, &rounds) || *p != '$' ||
        rounds < sha_crypt_min_rounds) {
      return -1;
    }
    rounds_given = true;
    ++p;
  }

  // The salt: up to 16 characters of the alphabet, then `$`.
  const char* salt = p;
  std::uint32_t sl = 0;
  for (; salt[sl] != '$'; ++sl) {
    if (sl == sha_crypt_max_salt_length || !is_crypt_char(salt[sl])) {
      return -1;
    }
  }

  // The digest: exactly 43 or 86 characters of the alphabet.
  const char* digest = salt + sl + 1;
  const std::uint32_t n = sha_crypt_text_digest_length(variant);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!is_crypt_char(digest[i])) {
      return -1;
    }
  }
  if (digest[n] != '\0') {
    return -1;
  }
  setting->variant = variant;
  setting->rounds = rounds;
  setting->rounds_given = rounds_given;
  setting->salt_offset = static_cast<std::uint32_t>(salt - stored);
  setting->salt_length = sl;
  return 0;
}

std::int32_t sha_crypt_check(const std::uint8_t* password, std::uint32_t len, const char* stored) {
  sha_crypt_setting setting;
  if (sha_crypt_read(stored, &setting) != 0) {
    return -1;
  }
  if (detail::crypt_cannot_carry(password, len)) {
    return 1;
  }
  char text[sha_crypt_max_length];
  const std::uint32_t total =
      sha_crypt_text(password, len, setting.variant, stored + setting.salt_offset,
                     setting.salt_length, setting.rounds, setting.rounds_given, text);
  // The prefix, rounds and salt come out as they were read; the digests are
  // the last n characters of both.
  const std::uint32_t n = sha_crypt_text_digest_length(setting.variant);
  const std::int32_t result = detail::ct_compare(text + total - n, stored + total - n, n);
  mem_zero(text, sizeof text);
  return result;
}

}  // namespace schemehash
