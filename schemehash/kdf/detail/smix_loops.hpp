#pragma once

// Internal to the SMix kernels (smix_kernel.hpp): yescrypt's SMix, SMix1 and
// SMix2 written once over a kernel's two block functions, so that every
// kernel runs the same loops. Each kernel's source includes this header and
// instantiates smix_loops with its own operations, which compute `lanes`
// independent values side by side (the jobs of smix_run_many, which share
// every parameter and so every branch and loop count; only the blocks that
// Integerify picks differ):
//
//   struct ops {
//     static constexpr std::uint32_t lanes = L;
//     // whether it has blockmix_pwxform; one without runs no read-write job
//     static constexpr bool has_pwxform = true;
//     // for each lane l: out[l] = BlockMix_salsa20/8(a[l] ^ b[l]), RFC 7914 section 4
//     static void blockmix_salsa8(const mix_lanes<L>& m, std::uint32_t r);
//     // for each lane l: out[l] = BlockMix_pwxform(a[l] ^ b[l]) with ctx[l],
//     // yescrypt's pwxform rounds and Salsa20/2
//     static void blockmix_pwxform(const mix_lanes<L>& m, std::uint32_t r,
//                                  pwxform_context* ctx);
//   };
//
// `b` is null in every lane or in none (nothing is XORed in); where `save`
// is not null (in every lane or in none), a ^ b is also written there, block
// by block after that block of `b` was read, so `save` may be `b`. `out` is
// neither `a` nor `b`. Blocks are in the held order of smix_kernel.hpp.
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

// The blocks of one BlockMix call in each of L lanes.
template <std::uint32_t L>
struct mix_lanes {
  const std::uint32_t* a[L];
  const std::uint32_t* b[L];
  std::uint32_t* save[L];
  std::uint32_t* out[L];
};

template <class Ops>
struct smix_loops {
  static constexpr std::uint32_t lanes = Ops::lanes;
  using mix = mix_lanes<lanes>;

  static void blockmix(const mix& m, std::uint32_t r, pwxform_context* ctx) {
    if constexpr (Ops::has_pwxform) {
      if (ctx != nullptr) {
        Ops::blockmix_pwxform(m, r, ctx);
        return;
      }
    }
    Ops::blockmix_salsa8(m, r);
  }

  // SMix1: V_i = X, then X = H(X), in the read-write mode X ^ V_j before H
  // for j = Wrap(Integerify(X), i) from i = 2 on. The blocks of V are
  // written in place, each from the one before it; the last H goes to X.
  // Lane l works on b[l], v[l] and xy[l].
  static void smix1(std::uint8_t* const* b, std::uint32_t r, std::uint32_t n, bool rw,
                    std::uint32_t* const* v, std::uint32_t* const* xy, pwxform_context* ctx) {
    const std::uint32_t s = 32 * r;
    for (std::uint32_t l = 0; l < lanes; ++l) {
      smix_load(v[l], b[l], r);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      mix m;
      for (std::uint32_t l = 0; l < lanes; ++l) {
        const std::uint32_t* x = v[l] + std::uint64_t{i} * s;
        m.a[l] = x;
        m.b[l] =
            rw && i > 1 ? v[l] + std::uint64_t{smix_wrap(smix_integerify(x, r), i)} * s : nullptr;
        m.save[l] = nullptr;
        m.out[l] = i + 1 < n ? v[l] + std::uint64_t{i + 1} * s : xy[l];
      }
      blockmix(m, r, ctx);
    }
    for (std::uint32_t l = 0; l < lanes; ++l) {
      smix_store(b[l], xy[l], r);
    }
  }

  // SMix2: `loops` times X = H(X ^ V_j), j = Integerify(X) mod N, and in
  // the read-write mode V_j = X ^ V_j as well.
  static void smix2(std::uint8_t* const* b, std::uint32_t r, std::uint32_t n, std::uint64_t loops,
                    bool rw, std::uint32_t* const* v, std::uint32_t* const* xy,
                    pwxform_context* ctx) {
    const std::uint32_t s = 32 * r;
    std::uint32_t* x[lanes];
    std::uint32_t* y[lanes];
    for (std::uint32_t l = 0; l < lanes; ++l) {
      x[l] = xy[l];
      y[l] = xy[l] + s;
      smix_load(x[l], b[l], r);
    }
    for (std::uint64_t i = 0; i < loops; ++i) {
      mix m;
      for (std::uint32_t l = 0; l < lanes; ++l) {
        std::uint32_t* vj = v[l] + std::uint64_t{smix_integerify(x[l], r) & (n - 1)} * s;
        m.a[l] = x[l];
        m.b[l] = vj;
        m.save[l] = rw ? vj : nullptr;
        m.out[l] = y[l];
      }
      blockmix(m, r, ctx);
      for (std::uint32_t l = 0; l < lanes; ++l) {
        std::uint32_t* t = x[l];
        x[l] = y[l];
        y[l] = t;
      }
    }
    for (std::uint32_t l = 0; l < lanes; ++l) {
      smix_store(b[l], x[l], r);
    }
  }

  // yescrypt's SMix over p blocks of B sharing V (p is 1 outside the
  // read-write mode), in each lane: the loop counts from N, p and t, then
  // for each block its S-boxes, SMix1 and the read-write SMix2 over its own
  // part of V, and for each block the rest of SMix2 over all of V, reading V
  // only. Lane l's B starts at b[l] (offset by `block` blocks of 128 r).
  static void smix(const smix_job* const* jobs, std::uint32_t block, std::uint32_t n,
                   std::uint32_t p) {
    const smix_job& job = *jobs[0];
    const std::uint32_t r = job.r;
    const std::uint32_t t = job.t;
    const bool rw = (job.flags & yescrypt_flag_rw) != 0U;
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

    std::uint32_t* xy[lanes];
    for (std::uint32_t l = 0; l < lanes; ++l) {
      xy[l] = jobs[l]->xy;
    }
    for (std::uint32_t i = 0; i < p; ++i) {
      const std::uint32_t start = i * chunk;
      const std::uint32_t np = i + 1 < p ? chunk : n - start;
      std::uint8_t* bi[lanes];
      std::uint32_t* vi[lanes];
      std::uint32_t* si[lanes];
      pwxform_context ctx[lanes];
      for (std::uint32_t l = 0; l < lanes; ++l) {
        bi[l] = jobs[l]->b + std::uint64_t{128} * r * (block + i);
        vi[l] = jobs[l]->v + std::uint64_t{32} * r * start;
        si[l] = rw ? jobs[l]->s + std::uint64_t{pwxform_lane_words} * i : nullptr;
      }
      pwxform_context* c = nullptr;
      if (rw) {
        // The S-boxes: SMix1 with r = 1 over 96 blocks of 128 bytes, no
        // flags; S2 is the first third, S1 the second, S0 the last.
        smix1(bi, 1, pwxform_sbox_words / 32, false, si, xy, nullptr);
        c = ctx;
        for (std::uint32_t l = 0; l < lanes; ++l) {
          ctx[l].s2 = si[l];
          ctx[l].s1 = si[l] + pwxform_sbox_words / 3;
          ctx[l].s0 = si[l] + pwxform_sbox_words / 3 * 2;
          ctx[l].w = 0;
          if (i == 0) {
            // The key of the final PBKDF2: HMAC-SHA-256 keyed with the
            // last 64 bytes of B_0, over itself.
            std::uint8_t mac[hmac_sha256_length];
            hmac_sha256(bi[l] + 128 * r - 64, 64, jobs[l]->prehash, 32, mac);
            mem_copy(jobs[l]->prehash, 32, mac);
            mem_zero(mac, sizeof mac);
          }
        }
      }
      smix1(bi, r, np, rw, vi, xy, c);
      smix2(bi, r, smix_p2floor(np), loops_rw, rw, vi, xy, c);
      if (rw) {
        for (std::uint32_t l = 0; l < lanes; ++l) {
          keep_context(&ctx[l], si[l]);
        }
      }
    }
    if (loops_all > loops_rw) {
      for (std::uint32_t i = 0; i < p; ++i) {
        std::uint8_t* bi[lanes];
        std::uint32_t* v[lanes];
        pwxform_context ctx[lanes];
        pwxform_context* c = rw ? ctx : nullptr;
        for (std::uint32_t l = 0; l < lanes; ++l) {
          bi[l] = jobs[l]->b + std::uint64_t{128} * r * (block + i);
          v[l] = jobs[l]->v;
          if (rw) {
            take_context(&ctx[l], jobs[l]->s + std::uint64_t{pwxform_lane_words} * i);
          }
        }
        smix2(bi, r, n, loops_all - loops_rw, false, v, xy, c);
      }
    }
  }

  // `lanes` jobs with the same parameters, side by side, each as
  // yescrypt_kdf_body runs it: in the read-write mode one SMix over all p
  // blocks; otherwise each block through SMix of its own, one after the
  // other over the same V.
  static void run(const smix_job* const* jobs) {
    const smix_job& job = *jobs[0];
    if ((job.flags & yescrypt_flag_rw) != 0U) {
      smix(jobs, 0, job.n, job.p);
      return;
    }
    for (std::uint32_t i = 0; i < job.p; ++i) {
      smix(jobs, i, job.n, 1);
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

// As many groups of Ops::lanes jobs from `jobs[*next]` on as `count` holds,
// each side by side; `*next` is moved past them.
template <class Ops>
void smix_run_groups(const smix_job* jobs, std::uint32_t count, std::uint32_t* next) {
  for (; count - *next >= Ops::lanes; *next += Ops::lanes) {
    const smix_job* group[Ops::lanes];
    for (std::uint32_t l = 0; l < Ops::lanes; ++l) {
      group[l] = &jobs[*next + l];
    }
    smix_loops<Ops>::run(group);
  }
}

// The jobs of smix_run_many on a kernel's operations, widest first: as many
// groups of the first's lanes as there are, then of the next's, down to the
// last, which takes one value at a time.
template <class... Ops>
constexpr std::uint32_t smix_last_lanes() {
  std::uint32_t lanes = 0;
  ((lanes = Ops::lanes), ...);
  return lanes;
}

template <class... Ops>
void smix_run_lanes(const smix_job* jobs, std::uint32_t count) {
  static_assert(smix_last_lanes<Ops...>() == 1, "the last operations take one value");
  std::uint32_t next = 0;
  (smix_run_groups<Ops>(jobs, count, &next), ...);
}

}  // namespace

}  // namespace schemehash::detail
