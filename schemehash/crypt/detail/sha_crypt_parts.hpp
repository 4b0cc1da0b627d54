#pragma once

// Internal to SHA-crypt (sha_crypt.cpp, sha_crypt_many.cpp): the pieces of
// "Unix crypt using SHA-256 and SHA-512" (U. Drepper) that the one-value
// and the many-value paths share: the setting's text, the steps before the
// rounds, and the digest's text.

#include <cstddef>
#include <cstdint>

#include "schemehash/crypt/sha_crypt.hpp"
#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/detail/decimal.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

// The order in which the published algorithm encodes the digest's bytes:
// each group {x, y, z} is the 24-bit number x * 65536 + y * 256 + z, written
// as four characters, the low six bits first. The bytes left over form a
// last, shorter group (see sha_crypt_encode).
inline constexpr std::uint8_t sha256_crypt_groups[10][3] = {
    {0, 10, 20}, {21, 1, 11}, {12, 22, 2}, {3, 13, 23}, {24, 4, 14},
    {15, 25, 5}, {6, 16, 26}, {27, 7, 17}, {18, 28, 8}, {9, 19, 29}};
inline constexpr std::uint8_t sha512_crypt_groups[21][3] = {
    {0, 21, 42},  {22, 43, 1},  {44, 2, 23},  {3, 24, 45},  {25, 46, 4},  {47, 5, 26},
    {6, 27, 48},  {28, 49, 7},  {50, 8, 29},  {9, 30, 51},  {31, 52, 10}, {53, 11, 32},
    {12, 33, 54}, {34, 55, 13}, {56, 14, 35}, {15, 36, 57}, {37, 58, 16}, {59, 17, 38},
    {18, 39, 60}, {40, 61, 19}, {62, 20, 41}};

// `count` characters of the low bits of `w`, six at a time, low bits first.
inline char* sha_crypt_put_bits(char* p, std::uint32_t w, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    *p++ = crypt_alphabet[w & 63U];
    w >>= 6;
  }
  return p;
}

// The groups of `groups` over the digest `d` as text at `p`; returns the end.
template <std::size_t G>
char* sha_crypt_put_groups(char* p, const std::uint8_t* d, const std::uint8_t (&groups)[G][3]) {
  for (const auto& g : groups) {
    const std::uint32_t w =
        (std::uint32_t{d[g[0]]} << 16) | (std::uint32_t{d[g[1]]} << 8) | d[g[2]];
    p = sha_crypt_put_bits(p, w, 4);
  }
  return p;
}

// The digest `d` of `variant` as text at `p` (43 or 86 characters, no
// terminator); returns the end. SHA-256 ends with the group {0, 31, 30} in
// three characters, SHA-512 with {0, 0, 63} in two.
inline char* sha_crypt_encode(char* p, sha_crypt_variant variant, const std::uint8_t* d) {
  if (variant == sha_crypt_variant::sha256) {
    p = sha_crypt_put_groups(p, d, sha256_crypt_groups);
    return sha_crypt_put_bits(p, (std::uint32_t{d[31]} << 8) | d[30], 3);
  }
  p = sha_crypt_put_groups(p, d, sha512_crypt_groups);
  return sha_crypt_put_bits(p, d[63], 2);
}

// The digest's length in characters: 43 for SHA-256, 86 for SHA-512.
constexpr std::uint32_t sha_crypt_text_digest_length(sha_crypt_variant variant) {
  return variant == sha_crypt_variant::sha256 ? 43U : 86U;
}

// Whether sha_crypt_make takes the request: a known variant, rounds 0 or
// within the bounds, a password crypt(3) carries, a salt whose characters up
// to its NUL, its first `$` or the 16th are of the alphabet (their count
// into `*sl`).
inline bool sha_crypt_takes(const std::uint8_t* password, std::uint32_t len,
                            sha_crypt_variant variant, const char* salt, std::uint32_t rounds,
                            std::uint32_t* sl) {
  *sl = 0;
  bool readable =
      salt != nullptr &&
      (variant == sha_crypt_variant::sha256 || variant == sha_crypt_variant::sha512) &&
      (rounds == 0U || (rounds >= sha_crypt_min_rounds && rounds <= sha_crypt_max_rounds)) &&
      !crypt_cannot_carry(password, len);
  while (readable && *sl < sha_crypt_max_salt_length && salt[*sl] != '\0' && salt[*sl] != '$') {
    readable = is_crypt_char(salt[*sl]);
    ++*sl;
  }
  return readable;
}

// The value's text before its digest into `text`: the prefix, a rounds=
// field when `rounds_given`, the salt's `sl` characters and `$`. Returns the
// end.
inline char* sha_crypt_head(sha_crypt_variant variant, const char* salt, std::uint32_t sl,
                            std::uint32_t rounds, bool rounds_given, char* text) {
  char* p = text;
  *p++ = '$';
  *p++ = variant == sha_crypt_variant::sha256 ? '5' : '6';
  *p++ = '$';
  if (rounds_given) {
    constexpr char field[] = "rounds=";
    mem_copy(p, sizeof field - 1, field);
    p += sizeof field - 1;
    p += decimal_write(rounds, p);
    *p++ = '$';
  }
  mem_copy(p, sl, salt);
  p += sl;
  *p++ = '$';
  return p;
}

// `len` bytes of the digest `d` repeated: whole copies, then the first bytes
// of one more. This is how the published algorithm feeds both digest B
// (`len` the password's length) and the P sequence.
template <class D>
void sha_crypt_absorb_repeated(typename D::ctx* c, const std::uint8_t* d, std::uint32_t len) {
  std::uint32_t left = len;
  for (; left > D::digest_length; left -= D::digest_length) {
    D::update(c, d, D::digest_length);
  }
  D::update(c, d, left);
}

// The published algorithm's steps before its rounds, for the password `pw`
// (`pl` bytes) and the salt `salt` (`sl` bytes): digest A into `a`, the
// digest whose repetition is the P sequence into `dp`, and the digest whose
// first `sl` bytes are the S sequence into `ds` (each D::digest_length
// bytes). The context is wiped.
template <class D>
void sha_crypt_prelude(const std::uint8_t* pw, std::uint32_t pl, const std::uint8_t* salt,
                       std::uint32_t sl, std::uint8_t* a, std::uint8_t* dp, std::uint8_t* ds) {
  constexpr std::uint32_t n = D::digest_length;
  typename D::ctx c;
  std::uint8_t* b = ds;  // digest B, until the S sequence's digest takes its place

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
  sha_crypt_absorb_repeated<D>(&c, b, pl);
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
  D::final(ds, &c);
  mem_zero(&c, sizeof c);
}

}  // namespace schemehash::detail
