#pragma once

// Internal to the SMix kernels (smix_kernel.hpp): yescrypt's SMix, SMix1 and
// SMix2 written once over a kernel's two block functions, so that every
// kernel runs the same loops. Each kernel's source includes this header and
// instantiates smix_all with its own operations:
//
//   struct ops {
//     // out = BlockMix_salsa20/8(a ^ b), RFC 7914 section 4
//     static void blockmix_salsa8(const std::uint32_t* a, const std::uint32_t* b,
//                                 std::uint32_t* save, std::uint32_t* out, std::uint32_t r);
//     // out = BlockMix_pwxform(a ^ b), yescrypt's pwxform rounds and Salsa20/2
//     static void blockmix_pwxform(const std::uint32_t* a, const std::uint32_t* b,
//                                  std::uint32_t* save, std::uint32_t* out, std::uint32_t r,
//                                  pwxform_context* ctx);
//   };
//
// `b` may be null (nothing is XORed in); where `save` is not null, a ^ b is
// also written there, block by block after that block of `b` was read, so
// `save` may be `b`. `out` is neither `a` nor `b`. Blocks are in the held
// order of smix_kernel.hpp.
//
// Everything here has internal linkage: each kernel's file is compiled with
// its own instruction-set flags, and no copy may stand in for another.

#include <cstdint>

#include "schemehash/detail/endian.hpp"
#include "schemehash/kdf/detail/smix_kernel.hpp"
#include "schemehash/kdf/hmac.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

namespace {

// pwxform's state for one lane of p: the S-boxes S0, S1 and S2 (512 entries
// of two words each), and w, the next entry of S2 to write.
struct pwxform_context {
  std::uint32_t* s0;
  std::uint32_t* s1;
  std::uint32_t* s2;
  std::uint32_t w;
};

// The held position of word i of a block: word 5i mod 16 of RFC 7914's.
constexpr std::uint32_t smix_held(std::uint32_t i) { return (i * 5U) & 15U; }

// 128 r bytes of B (little-endian words) into held blocks, and back.
inline void smix_load(std::uint32_t* x, const std::uint8_t* b, std::uint32_t r) {
  for (std::uint32_t k = 0; k < 2 * r; ++k) {
    for (std::uint32_t i = 0; i < 16; ++i) {
      x[16 * k + i] = load32_le(b + 64 * k + 4 * smix_held(i));
    }
  }
}

inline void smix_store(std::uint8_t* b, const std::uint32_t* x, std::uint32_t r) {
  for (std::uint32_t k = 0; k < 2 * r; ++k) {
    for (std::uint32_t i = 0; i < 16; ++i) {
      store32_le(b + 64 * k + 4 * smix_held(i), x[16 * k + i]);
    }
  }
}

// Integerify(X) mod 2^32: the first word of the last 64-byte block, held
// first in its block too. Every N here is at most 2^31, so no higher bit of
// the integer ever counts.
inline std::uint32_t smix_integerify(const std::uint32_t* x, std::uint32_t r) {
  return x[16 * (2 * r - 1)];
}

// The largest power of 2 not above x (x at least 1).
constexpr std::uint32_t smix_p2floor(std::uint32_t x) {
  while ((x & (x - 1)) != 0U) {
    x &= x - 1;
  }
  return x;
}

// yescrypt's Wrap(x, i): x into 0..i-1, the low bits of x below the largest
// power of 2 n not above i, plus i - n.
constexpr std::uint32_t smix_wrap(std::uint32_t x, std::uint32_t i) {
  const std::uint32_t n = smix_p2floor(i);
  return (x & (n - 1)) + (i - n);
}

// The Salsa20 core (RFC 7914 section 3, with `Rounds` rounds: 8 for scrypt,
// 2 inside yescrypt's BlockMix_pwxform) on a held block: its words are put
// back in RFC 7914's order, the rounds run, and the input is added. Every
// kernel runs this one: a block's four quarter-rounds side by side in
// general registers, each step an add, a rotation and an XOR, make a shorter
// chain than the same steps in vector lanes, where a rotation is two shifts
// and an OR.
template <unsigned Rounds>
[[gnu::always_inline]] inline void salsa20_core(std::uint32_t* b) {
  std::uint32_t x[16];
  for (std::uint32_t i = 0; i < 16; ++i) {
    x[smix_held(i)] = b[i];
  }
  for (unsigned round = 0; round < Rounds; round += 2) {
    // The columns,
    x[4] ^= rotl32(x[0] + x[12], 7);
    x[8] ^= rotl32(x[4] + x[0], 9);
    x[12] ^= rotl32(x[8] + x[4], 13);
    x[0] ^= rotl32(x[12] + x[8], 18);
    x[9] ^= rotl32(x[5] + x[1], 7);
    x[13] ^= rotl32(x[9] + x[5], 9);
    x[1] ^= rotl32(x[13] + x[9], 13);
    x[5] ^= rotl32(x[1] + x[13], 18);
    x[14] ^= rotl32(x[10] + x[6], 7);
    x[2] ^= rotl32(x[14] + x[10], 9);
    x[6] ^= rotl32(x[2] + x[14], 13);
    x[10] ^= rotl32(x[6] + x[2], 18);
    x[3] ^= rotl32(x[15] + x[11], 7);
    x[7] ^= rotl32(x[3] + x[15], 9);
    x[11] ^= rotl32(x[7] + x[3], 13);
    x[15] ^= rotl32(x[11] + x[7], 18);
    // then the rows.
    x[1] ^= rotl32(x[0] + x[3], 7);
    x[2] ^= rotl32(x[1] + x[0], 9);
    x[3] ^= rotl32(x[2] + x[1], 13);
    x[0] ^= rotl32(x[3] + x[2], 18);
    x[6] ^= rotl32(x[5] + x[4], 7);
    x[7] ^= rotl32(x[6] + x[5], 9);
    x[4] ^= rotl32(x[7] + x[6], 13);
    x[5] ^= rotl32(x[4] + x[7], 18);
    x[11] ^= rotl32(x[10] + x[9], 7);
    x[8] ^= rotl32(x[11] + x[10], 9);
    x[9] ^= rotl32(x[8] + x[11], 13);
    x[10] ^= rotl32(x[9] + x[8], 18);
    x[12] ^= rotl32(x[15] + x[14], 7);
    x[13] ^= rotl32(x[12] + x[15], 9);
    x[14] ^= rotl32(x[13] + x[12], 13);
    x[15] ^= rotl32(x[14] + x[13], 18);
  }
  for (std::uint32_t i = 0; i < 16; ++i) {
    b[i] += x[smix_held(i)];
  }
}

// Block k of a ^ b (b may be null) into `t`, and into `save` when given.
[[gnu::always_inline]] inline void scalar_combine(std::uint32_t* t, const std::uint32_t* a,
                                                  const std::uint32_t* b, std::uint32_t* save,
                                                  std::uint32_t k) {
  for (std::uint32_t i = 0; i < 16; ++i) {
    t[i] = a[16 * k + i] ^ (b != nullptr ? b[16 * k + i] : 0U);
  }
  if (save != nullptr) {
    for (std::uint32_t i = 0; i < 16; ++i) {
      save[16 * k + i] = t[i];
    }
  }
}

// RFC 7914 section 4, BlockMix with Salsa20/8 on `a` ^ `b` (see above): X =
// B_{2r-1}; X = Salsa20/8(X ^ B_i) for each i, the even results to the
// first half of the output, the odd ones to the second. Every kernel's.
inline void scalar_blockmix_salsa8(const std::uint32_t* a, const std::uint32_t* b,
                                   std::uint32_t* save, std::uint32_t* out, std::uint32_t r) {
  std::uint32_t x[16];
  std::uint32_t t[16];
  const std::uint32_t last = 2 * r - 1;
  for (std::uint32_t i = 0; i < 16; ++i) {
    x[i] = a[16 * last + i] ^ (b != nullptr ? b[16 * last + i] : 0U);
  }
  for (std::uint32_t k = 0; k < 2 * r; ++k) {
    scalar_combine(t, a, b, save, k);
    for (std::uint32_t i = 0; i < 16; ++i) {
      x[i] ^= t[i];
    }
    salsa20_core<8>(x);
    std::uint32_t* o = out + 16 * (k / 2 + (k & 1U) * r);
    for (std::uint32_t i = 0; i < 16; ++i) {
      o[i] = x[i];
    }
  }
  mem_zero(x, sizeof x);
  mem_zero(t, sizeof t);
}

template <class Ops>
struct smix_loops {
  static void blockmix(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* save,
                       std::uint32_t* out, std::uint32_t r, pwxform_context* ctx) {
    if (ctx != nullptr) {
      Ops::blockmix_pwxform(a, b, save, out, r, ctx);
    } else {
      Ops::blockmix_salsa8(a, b, save, out, r);
    }
  }

  // SMix1: V_i = X, then X = H(X), in the read-write mode X ^ V_j before H
  // for j = Wrap(Integerify(X), i) from i = 2 on. The blocks of V are
  // written in place, each from the one before it; the last H goes to X.
  static void smix1(std::uint8_t* b, std::uint32_t r, std::uint32_t n, bool rw, std::uint32_t* v,
                    std::uint32_t* xy, pwxform_context* ctx) {
    const std::uint32_t s = 32 * r;
    smix_load(v, b, r);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t* x = v + std::uint64_t{i} * s;
      const std::uint32_t* vj = nullptr;
      if (rw && i > 1) {
        vj = v + std::uint64_t{smix_wrap(smix_integerify(x, r), i)} * s;
      }
      std::uint32_t* out = i + 1 < n ? v + std::uint64_t{i + 1} * s : xy;
      blockmix(x, vj, nullptr, out, r, ctx);
    }
    smix_store(b, xy, r);
  }

  // SMix2: `loops` times X = H(X ^ V_j), j = Integerify(X) mod N, and in
  // the read-write mode V_j = X ^ V_j as well.
  static void smix2(std::uint8_t* b, std::uint32_t r, std::uint32_t n, std::uint64_t loops, bool rw,
                    std::uint32_t* v, std::uint32_t* xy, pwxform_context* ctx) {
    const std::uint32_t s = 32 * r;
    std::uint32_t* x = xy;
    std::uint32_t* y = xy + s;
    smix_load(x, b, r);
    for (std::uint64_t i = 0; i < loops; ++i) {
      std::uint32_t* vj = v + std::uint64_t{smix_integerify(x, r) & (n - 1)} * s;
      blockmix(x, vj, rw ? vj : nullptr, y, r, ctx);
      std::uint32_t* t = x;
      x = y;
      y = t;
    }
    smix_store(b, x, r);
  }

  // yescrypt's SMix over p blocks of B sharing V (p is 1 outside the
  // read-write mode): the loop counts from N, p and t, then for each block
  // its S-boxes, SMix1 and the read-write SMix2 over its own part of V, and
  // for each block the rest of SMix2 over all of V, reading V only.
  static void smix(std::uint8_t* b, std::uint32_t n, std::uint32_t p, const smix_job* job) {
    const std::uint32_t r = job->r;
    const std::uint32_t t = job->t;
    const bool rw = (job->flags & yescrypt_flag_rw) != 0U;
    std::uint32_t chunk = n / p;
    std::uint64_t loops_all = chunk;
    if (rw) {
      if (t <= 1) {
        if (t != 0U) {
          loops_all *= 2;
        }
        loops_all = (loops_all + 2) / 3;
      } else {
        loops_all *= t - 1;
      }
    } else if (t != 0U) {
      if (t == 1) {
        loops_all += (loops_all + 1) / 2;
      }
      loops_all *= t;
    }
    std::uint64_t loops_rw = rw ? loops_all / p : 0;
    chunk &= ~1U;
    loops_all = (loops_all + 1) & ~std::uint64_t{1};
    loops_rw = (loops_rw + 1) & ~std::uint64_t{1};

    for (std::uint32_t i = 0; i < p; ++i) {
      const std::uint32_t start = i * chunk;
      const std::uint32_t np = i + 1 < p ? chunk : n - start;
      std::uint8_t* bi = b + std::uint64_t{128} * r * i;
      std::uint32_t* vi = job->v + std::uint64_t{32} * r * start;
      pwxform_context ctx;
      pwxform_context* c = nullptr;
      if (rw) {
        std::uint32_t* si = job->s + std::uint64_t{pwxform_lane_words} * i;
        // The S-boxes: SMix1 with r = 1 over 96 blocks of 128 bytes, no
        // flags; S2 is the first third, S1 the second, S0 the last.
        smix1(bi, 1, pwxform_sbox_words / 32, false, si, job->xy, nullptr);
        c = &ctx;
        c->s2 = si;
        c->s1 = si + pwxform_sbox_words / 3;
        c->s0 = si + pwxform_sbox_words / 3 * 2;
        c->w = 0;
        if (i == 0) {
          // The key of the final PBKDF2: HMAC-SHA-256 keyed with the last
          // 64 bytes of B_0, over itself.
          std::uint8_t mac[hmac_sha256_length];
          hmac_sha256(bi + 128 * r - 64, 64, job->prehash, 32, mac);
          mem_copy(job->prehash, 32, mac);
          mem_zero(mac, sizeof mac);
        }
      }
      smix1(bi, r, np, rw, vi, job->xy, c);
      smix2(bi, r, smix_p2floor(np), loops_rw, rw, vi, job->xy, c);
      if (rw) {
        keep_context(c, job->s + std::uint64_t{pwxform_lane_words} * i);
      }
    }
    if (loops_all > loops_rw) {
      for (std::uint32_t i = 0; i < p; ++i) {
        std::uint8_t* bi = b + std::uint64_t{128} * r * i;
        pwxform_context ctx;
        pwxform_context* c = nullptr;
        if (rw) {
          c = &ctx;
          take_context(c, job->s + std::uint64_t{pwxform_lane_words} * i);
        }
        smix2(bi, r, n, loops_all - loops_rw, false, job->v, job->xy, c);
      }
    }
  }

  // The whole job, as yescrypt_kdf_body runs it: in the read-write mode one
  // SMix over all p blocks; otherwise each block through SMix of its own,
  // one after the other over the same V.
  static void run(const smix_job* job) {
    if ((job->flags & yescrypt_flag_rw) != 0U) {
      smix(job->b, job->n, job->p, job);
      return;
    }
    for (std::uint32_t i = 0; i < job->p; ++i) {
      smix(job->b + std::uint64_t{128} * job->r * i, job->n, 1, job);
    }
  }

  // A lane's pwxform state between the two loops over the lanes, in the
  // words after its S-boxes: which third each S-box is, and w.
  static void keep_context(const pwxform_context* c, std::uint32_t* lane) {
    std::uint32_t* tail = lane + pwxform_sbox_words;
    tail[0] = static_cast<std::uint32_t>(c->s0 - lane);
    tail[1] = static_cast<std::uint32_t>(c->s1 - lane);
    tail[2] = static_cast<std::uint32_t>(c->s2 - lane);
    tail[3] = c->w;
  }

  static void take_context(pwxform_context* c, std::uint32_t* lane) {
    const std::uint32_t* tail = lane + pwxform_sbox_words;
    c->s0 = lane + tail[0];
    c->s1 = lane + tail[1];
    c->s2 = lane + tail[2];
    c->w = tail[3];
  }
};

}  // namespace

}  // namespace schemehash::detail
