#pragma once

// Internal to Blowfish: the round function, the 16 rounds and ExpandKey,
// written once and instantiated by each kernel with its own way of taking
// the bytes out of a word (`Bytes::b(x)` is bits 16..23 of x, the index into
// S2). Each kernel defines its `Bytes` in an unnamed namespace, so that no
// code built with one kernel's instruction-set flags is shared with another.

#include <cstdint>

#include "schemehash/cipher/blowfish.hpp"
#include "schemehash/cipher/detail/blowfish_eks.hpp"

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

// The same for `N` states side by side, each with its own S-boxes: `ctx`
// points at N consecutive states (so that one base register reaches every
// one of them), `key` and `salt_key` at their N sets of 18 words. Every round
// is taken in all N states before the next, so that while one state's
// S-box loads are on their way the others' run: each state's chain of
// dependent operations is unchanged, and each comes out exactly as
// blowfish_eks_loop leaves it. The loops over the states are unrolled, so
// that each state's halves live in registers of their own rather than in
// an array in memory.
template <class Bytes, unsigned N>
[[gnu::always_inline]] inline void blowfish_half_rounds(const blowfish_ctx* ctx, std::uint32_t* a,
                                                        std::uint32_t* b, unsigned i) {
#pragma GCC unroll 8
  for (unsigned k = 0; k < N; ++k) {
    b[k] ^= blowfish_f<Bytes>(ctx[k].s, a[k]) ^ ctx[k].p[i];
  }
}

template <class Bytes, unsigned N>
[[gnu::always_inline]] inline void blowfish_rounds_lanes(const blowfish_ctx* ctx, std::uint32_t* l,
                                                         std::uint32_t* r) {
#pragma GCC unroll 8
  for (unsigned k = 0; k < N; ++k) {
    l[k] ^= ctx[k].p[0];
  }
  blowfish_half_rounds<Bytes, N>(ctx, l, r, 1);
  blowfish_half_rounds<Bytes, N>(ctx, r, l, 2);
  blowfish_half_rounds<Bytes, N>(ctx, l, r, 3);
  blowfish_half_rounds<Bytes, N>(ctx, r, l, 4);
  blowfish_half_rounds<Bytes, N>(ctx, l, r, 5);
  blowfish_half_rounds<Bytes, N>(ctx, r, l, 6);
  blowfish_half_rounds<Bytes, N>(ctx, l, r, 7);
  blowfish_half_rounds<Bytes, N>(ctx, r, l, 8);
  blowfish_half_rounds<Bytes, N>(ctx, l, r, 9);
  blowfish_half_rounds<Bytes, N>(ctx, r, l, 10);
  blowfish_half_rounds<Bytes, N>(ctx, l, r, 11);
  blowfish_half_rounds<Bytes, N>(ctx, r, l, 12);
  blowfish_half_rounds<Bytes, N>(ctx, l, r, 13);
  blowfish_half_rounds<Bytes, N>(ctx, r, l, 14);
  blowfish_half_rounds<Bytes, N>(ctx, l, r, 15);
  blowfish_half_rounds<Bytes, N>(ctx, r, l, 16);
#pragma GCC unroll 8
  for (unsigned k = 0; k < N; ++k) {
    const std::uint32_t t = r[k] ^ ctx[k].p[17];
    r[k] = l[k];
    l[k] = t;
  }
}

template <class Bytes, unsigned N>
inline void blowfish_expand_lanes(blowfish_ctx* ctx, const std::uint32_t (*key)[18]) {
#pragma GCC unroll 8
  for (unsigned k = 0; k < N; ++k) {
    for (unsigned i = 0; i < 18; ++i) {
      ctx[k].p[i] ^= key[k][i];
    }
  }
  std::uint32_t l[N] = {};
  std::uint32_t r[N] = {};
  for (unsigned i = 0; i < 18; i += 2) {
    blowfish_rounds_lanes<Bytes, N>(ctx, l, r);
#pragma GCC unroll 8
    for (unsigned k = 0; k < N; ++k) {
      ctx[k].p[i] = l[k];
      ctx[k].p[i + 1] = r[k];
    }
  }
  for (unsigned b = 0; b < 4; ++b) {
    for (unsigned i = 0; i < 256; i += 2) {
      blowfish_rounds_lanes<Bytes, N>(ctx, l, r);
#pragma GCC unroll 8
      for (unsigned k = 0; k < N; ++k) {
        ctx[k].s[b][i] = l[k];
        ctx[k].s[b][i + 1] = r[k];
      }
    }
  }
}

template <class Bytes, unsigned N>
inline void blowfish_eks_loop_lanes(blowfish_ctx* ctx, std::uint32_t count,
                                    const std::uint32_t (*key)[18],
                                    const std::uint32_t (*salt_key)[18]) {
  for (std::uint32_t n = count; n != 0U; --n) {
    blowfish_expand_lanes<Bytes, N>(ctx, key);
    blowfish_expand_lanes<Bytes, N>(ctx, salt_key);
  }
}

// blowfish_eks_loop_lanes for 2 to blowfish_lanes_max states.
template <class Bytes>
inline void blowfish_eks_lanes(blowfish_ctx* ctx, std::uint32_t lanes, std::uint32_t count,
                               const std::uint32_t (*key)[18],
                               const std::uint32_t (*salt_key)[18]) {
  static_assert(blowfish_lanes_max == 6);
  switch (lanes) {
    case 2:
      blowfish_eks_loop_lanes<Bytes, 2>(ctx, count, key, salt_key);
      break;
    case 3:
      blowfish_eks_loop_lanes<Bytes, 3>(ctx, count, key, salt_key);
      break;
    case 4:
      blowfish_eks_loop_lanes<Bytes, 4>(ctx, count, key, salt_key);
      break;
    case 5:
      blowfish_eks_loop_lanes<Bytes, 5>(ctx, count, key, salt_key);
      break;
    default:
      blowfish_eks_loop_lanes<Bytes, 6>(ctx, count, key, salt_key);
      break;
  }
}

}  // namespace schemehash::detail
