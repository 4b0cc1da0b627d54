#pragma once

// Internal to Blowfish: the round function, the 16 rounds and ExpandKey,
// written once and instantiated by each kernel with its own way of taking
// the bytes out of a word (`Bytes::b(x)` is bits 16..23 of x, the index into
// S2). Each kernel defines its `Bytes` in an unnamed namespace, so that no
// code built with one kernel's instruction-set flags is shared with another.

#include <cstdint>

#include "schemehash/cipher/blowfish.hpp"

namespace schemehash::detail {

// Schneier (1993): F splits its input into the bytes a, b, c, d, most
// significant first, and gives ((S1[a] + S2[b]) ^ S3[c]) + S4[d].
template <class Bytes>
[[gnu::always_inline]] inline std::uint32_t blowfish_f(const std::uint32_t (*s)[256],
                                                       std::uint32_t x) {
  return ((s[0][x >> 24] + s[1][Bytes::b(x)]) ^ s[2][(x >> 8) & 0xffU]) + s[3][x & 0xffU];
}

// The 16 rounds, written out. Round i XORs P[i] into the left half and F of
// the left half into the right, then swaps the halves; after the last round
// the swap is undone and P17, P18 are XORed in. Written here with each P[i]
// merged into the XOR of the round before, so that the halves take turns
// without moving.
template <class Bytes>
[[gnu::always_inline]] inline void blowfish_rounds(const std::uint32_t* p,
                                                   const std::uint32_t (*s)[256],
                                                   std::uint32_t& left, std::uint32_t& right) {
  std::uint32_t l = left ^ p[0];
  std::uint32_t r = right;
  r ^= blowfish_f<Bytes>(s, l) ^ p[1];
  l ^= blowfish_f<Bytes>(s, r) ^ p[2];
  r ^= blowfish_f<Bytes>(s, l) ^ p[3];
  l ^= blowfish_f<Bytes>(s, r) ^ p[4];
  r ^= blowfish_f<Bytes>(s, l) ^ p[5];
  l ^= blowfish_f<Bytes>(s, r) ^ p[6];
  r ^= blowfish_f<Bytes>(s, l) ^ p[7];
  l ^= blowfish_f<Bytes>(s, r) ^ p[8];
  r ^= blowfish_f<Bytes>(s, l) ^ p[9];
  l ^= blowfish_f<Bytes>(s, r) ^ p[10];
  r ^= blowfish_f<Bytes>(s, l) ^ p[11];
  l ^= blowfish_f<Bytes>(s, r) ^ p[12];
  r ^= blowfish_f<Bytes>(s, l) ^ p[13];
  l ^= blowfish_f<Bytes>(s, r) ^ p[14];
  r ^= blowfish_f<Bytes>(s, l) ^ p[15];
  l ^= blowfish_f<Bytes>(s, r) ^ p[16];
  left = r ^ p[17];
  right = l;
}

// ExpandKey(state, 0, key) of Provos and Mazieres, which is also the second
// half of Schneier's key schedule: P XORed with the 18 key words, then every
// P and S word, in order, replaced by the chained encryptions of the zero
// block.
template <class Bytes>
inline void blowfish_expand(blowfish_ctx* ctx, const std::uint32_t* key) {
  std::uint32_t* const p = ctx->p;
  for (unsigned i = 0; i < 18; ++i) {
    p[i] ^= key[i];
  }
  std::uint32_t l = 0;
  std::uint32_t r = 0;
  for (unsigned i = 0; i < 18; i += 2) {
    blowfish_rounds<Bytes>(p, ctx->s, l, r);
    p[i] = l;
    p[i + 1] = r;
  }
  for (unsigned b = 0; b < 4; ++b) {
    std::uint32_t* const box = ctx->s[b];
    for (unsigned i = 0; i < 256; i += 2) {
      blowfish_rounds<Bytes>(p, ctx->s, l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

// The expensive part of EksBlowfishSetup: `count` times ExpandKey(state, 0,
// key) and then ExpandKey(state, 0, salt), the salt given as 18 key words.
template <class Bytes>
inline void blowfish_eks_loop(blowfish_ctx* ctx, std::uint32_t count, const std::uint32_t* key,
                              const std::uint32_t* salt_key) {
  for (std::uint32_t n = count; n != 0U; --n) {
    blowfish_expand<Bytes>(ctx, key);
    blowfish_expand<Bytes>(ctx, salt_key);
  }
}

}  // namespace schemehash::detail
