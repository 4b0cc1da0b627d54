#include "schemehash/crypt/sha_crypt.hpp"

#include <cstddef>

#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/detail/decimal.hpp"
#include "schemehash/digest/detail/digest_traits.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

// The published algorithm writes its digests in the crypt alphabet; a
// character carries six bits.
using detail::crypt_alphabet;
using detail::is_crypt_char;

// The order in which the published algorithm encodes the digest's bytes:
// each group {x, y, z} is the 24-bit number x * 65536 + y * 256 + z, written
// as four characters, the low six bits first. The bytes left over form a
// last, shorter group (see sha_crypt_encode).
constexpr std::uint8_t sha256_crypt_groups[10][3] = {
    {0, 10, 20}, {21, 1, 11}, {12, 22, 2}, {3, 13, 23}, {24, 4, 14},
    {15, 25, 5}, {6, 16, 26}, {27, 7, 17}, {18, 28, 8}, {9, 19, 29}};
constexpr std::uint8_t sha512_crypt_groups[21][3] = {
    {0, 21, 42},  {22, 43, 1},  {44, 2, 23},  {3, 24, 45},  {25, 46, 4},  {47, 5, 26},
    {6, 27, 48},  {28, 49, 7},  {50, 8, 29},  {9, 30, 51},  {31, 52, 10}, {53, 11, 32},
    {12, 33, 54}, {34, 55, 13}, {56, 14, 35}, {15, 36, 57}, {37, 58, 16}, {59, 17, 38},
    {18, 39, 60}, {40, 61, 19}, {62, 20, 41}};

// `count` characters of the low bits of `w`, six at a time, low bits first.
char* put_bits(char* p, std::uint32_t w, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    *p++ = crypt_alphabet[w & 63U];
    w >>= 6;
  }
  return p;
}

// The groups of `groups` over the digest `d` as text at `p`; returns the end.
template <std::size_t G>
char* put_groups(char* p, const std::uint8_t* d, const std::uint8_t (&groups)[G][3]) {
  for (const auto& g : groups) {
    const std::uint32_t w =
        (std::uint32_t{d[g[0]]} << 16) | (std::uint32_t{d[g[1]]} << 8) | d[g[2]];
    p = put_bits(p, w, 4);
  }
  return p;
}

// The digests as text at `p` (43 or 86 characters, no terminator); each
// returns the end. SHA-256 ends with the group {0, 31, 30} in three
// characters, SHA-512 with {0, 0, 63} in two.
char* sha256_crypt_encode(char* p, const std::uint8_t* d) {
  p = put_groups(p, d, sha256_crypt_groups);
  return put_bits(p, (std::uint32_t{d[31]} << 8) | d[30], 3);
}

char* sha512_crypt_encode(char* p, const std::uint8_t* d) {
  p = put_groups(p, d, sha512_crypt_groups);
  return put_bits(p, d[63], 2);
}

// `len` bytes of the digest `d` repeated: whole copies, then the first bytes
// of one more. This is how the published algorithm feeds both digest B
// (`len` the password's length) and the P sequence.
template <class D>
void absorb_repeated(typename D::ctx* c, const std::uint8_t* d, std::uint32_t len) {
  std::uint32_t left = len;
  for (; left > D::digest_length; left -= D::digest_length) {
    D::update(c, d, D::digest_length);
  }
  D::update(c, d, left);
}

// The published algorithm's digest of the password `pw` (`pl` bytes) with
// the salt `salt` (`sl` bytes) over `rounds` rounds, into `out`.
template <class D>
void sha_crypt_digest(const std::uint8_t* pw, std::uint32_t pl, const std::uint8_t* salt,
                      std::uint32_t sl, std::uint32_t rounds, std::uint8_t* out) {
  constexpr std::uint32_t n = D::digest_length;
  typename D::ctx c;
  std::uint8_t b[n];   // digest B, then the digest of the salt sequence
  std::uint8_t a[n];   // digest A, then C of each round
  std::uint8_t dp[n];  // the digest whose repetition is the P sequence

  // Digest B: password, salt, password.
  D::init(&c);
  D::update(&c, pw, pl);
  D::update(&c, salt, sl);
  D::update(&c, pw, pl);
  D::final(b, &c);

  // Digest A: password, salt, `pl` bytes of B repeated, then for each bit of
  // pl from the lowest one up, B for a 1 and the password for a 0.
  D::init(&c);
  D::update(&c, pw, pl);
  D::update(&c, salt, sl);
  absorb_repeated<D>(&c, b, pl);
  for (std::uint32_t k = pl; k != 0; k >>= 1) {
    if ((k & 1U) != 0U) {
      D::update(&c, b, n);
    } else {
      D::update(&c, pw, pl);
    }
  }
  D::final(a, &c);

  // The P sequence repeats the digest of the password taken `pl` times.
  D::init(&c);
  for (std::uint32_t i = 0; i < pl; ++i) {
    D::update(&c, pw, pl);
  }
  D::final(dp, &c);

  // The S sequence is the first `sl` bytes of the digest of the salt taken
  // 16 + A[0] times (sl is at most 16, less than one digest).
  D::init(&c);
  for (std::uint32_t i = 0; i < 16U + a[0]; ++i) {
    D::update(&c, salt, sl);
  }
  D::final(b, &c);

  // Each round digests, from the previous round's C (A before the first):
  // P or C for an odd or even round, S unless the round is a multiple of 3,
  // P unless it is a multiple of 7, then C or P for an odd or even round.
  for (std::uint32_t r = 0; r < rounds; ++r) {
    D::init(&c);
    if ((r & 1U) != 0U) {
      absorb_repeated<D>(&c, dp, pl);
    } else {
      D::update(&c, a, n);
    }
    if (r % 3U != 0U) {
      D::update(&c, b, sl);
    }
    if (r % 7U != 0U) {
      absorb_repeated<D>(&c, dp, pl);
    }
    if ((r & 1U) != 0U) {
      D::update(&c, a, n);
    } else {
      absorb_repeated<D>(&c, dp, pl);
    }
    D::final(a, &c);
  }

  mem_copy(out, n, a);
  mem_zero(&c, sizeof c);
  mem_zero(b, sizeof b);
  mem_zero(a, sizeof a);
  mem_zero(dp, sizeof dp);
}

// The digest's length in characters: 43 for SHA-256, 86 for SHA-512.
constexpr std::uint32_t text_digest_length(sha_crypt_variant variant) {
  return variant == sha_crypt_variant::sha256 ? 43U : 86U;
}

// The whole value into `text` (sha_crypt_max_length bytes at least, no
// terminator); returns its length. `rounds_given` writes a rounds= field.
// The salt's `sl` characters are from the alphabet, the rounds within the
// module's bounds.
std::uint32_t sha_crypt_text(const std::uint8_t* pw, std::uint32_t pl, sha_crypt_variant variant,
                             const char* salt, std::uint32_t sl, std::uint32_t rounds,
                             bool rounds_given, char* text) {
  char* p = text;
  *p++ = '$';
  *p++ = variant == sha_crypt_variant::sha256 ? '5' : '6';
  *p++ = '$';
  if (rounds_given) {
    constexpr char field[] = "rounds=";
    mem_copy(p, sizeof field - 1, field);
    p += sizeof field - 1;
    p += detail::decimal_write(rounds, p);
    *p++ = '$';
  }
  mem_copy(p, sl, salt);
  p += sl;
  *p++ = '$';

  const auto* salt_bytes = reinterpret_cast<const std::uint8_t*>(salt);
  std::uint8_t digest[64];
  if (variant == sha_crypt_variant::sha256) {
    sha_crypt_digest<detail::sha256_traits>(pw, pl, salt_bytes, sl, rounds, digest);
    p = sha256_crypt_encode(p, digest);
  } else {
    sha_crypt_digest<detail::sha512_traits>(pw, pl, salt_bytes, sl, rounds, digest);
    p = sha512_crypt_encode(p, digest);
  }
  mem_zero(digest, sizeof digest);
  return static_cast<std::uint32_t>(p - text);
}

}  // namespace

std::int32_t sha_crypt_make(const std::uint8_t* password, std::uint32_t len,
                            sha_crypt_variant variant, const char* salt, std::uint32_t rounds,
                            char* out, std::uint32_t outcap) {
  std::uint32_t sl = 0;
  bool readable =
      salt != nullptr &&
      (variant == sha_crypt_variant::sha256 || variant == sha_crypt_variant::sha512) &&
      (rounds == 0U || (rounds >= sha_crypt_min_rounds && rounds <= sha_crypt_max_rounds)) &&
      !detail::crypt_cannot_carry(password, len);
  while (readable && sl < sha_crypt_max_salt_length && salt[sl] != '\0' && salt[sl] != '$') {
    readable = is_crypt_char(salt[sl]);
    ++sl;
  }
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
  const std::uint32_t n = text_digest_length(variant);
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
  const std::uint32_t n = text_digest_length(setting.variant);
  const std::int32_t result = detail::ct_compare(text + total - n, stored + total - n, n);
  mem_zero(text, sizeof text);
  return result;
}

}  // namespace schemehash
