#pragma once

// The SHA-512 block kernels on vectors (schemehash/digest/sha512_avx2.cpp and
// sha512_avx512.cpp), written once over the vector operations that each of
// those files supplies. Included only by those files, which are built with
// their instruction-set flags and BMI2; everything here is inlined there,
// but for the loops of the two- and four-block drivers, functions of each
// such file's own (their policies are local to the file), so no copy is left
// for other code to link against.
//
// The 80 steps of FIPS 180-4, section 6.4.2, run on the general registers;
// the message schedule of its step 1,
//   W(t) = sigma1(W(t-2)) + W(t-7) + sigma0(W(t-15)) + W(t-16),
// runs beside them on the vector unit, two words to a 128-bit lane (the
// four-block driver below has a layout of its own): the two words of a
// pair, W(t) and W(t+1), need no other word of their own pair, and
// W(t+1) = sigma1(W(t-1)) + W(t-6) + sigma0(W(t-14)) + W(t-15). The
// vectors add K(t) and store W(t) + K(t) to the stack, where each step takes
// its word as the operand of its first addition.
//
// The schedule has a chain of its own, one sigma1 and one addition from a
// pair to the next. Three drivers share the steps:
// - `one_block` runs one block at a time, pair P + 8 of the schedule made
//   while the steps of pair P run, in a ring of 16 words; its chain keeps up
//   with the steps where sigma1 is two operations deep (AVX-512), not where
//   it is four (AVX2, whose rotations are two shifts each);
// - `block_pairs` runs blocks two at a time, one per 128-bit lane of 256-bit
//   vectors, and makes the schedule of the next two blocks while the steps of
//   these two run, so that its chain has the time of two blocks;
// - `block_quads` runs blocks four at a time, one per 64-bit lane of 256-bit
//   vectors, and makes the next four blocks' schedule while these four run.
// `blocks` takes runs of sixteen blocks or more by fours and runs of eight or
// more by pairs where the kernel has those policies, the rest one at a time.
//
// What a policy `Ops` of the first two drivers supplies, for its vector type
// `vec` of one or two 128-bit lanes, each lane holding two 64-bit words:
//   vec load_words(p)     16 bytes as two big-endian words (one lane), or
//   vec load_words(p, q)  16 bytes at p in the low lane and at q in the high
//   vec load_k(k)         K(t), K(t + 1) from k, in every lane
//   vec sigma0(x), sigma1(x), add(x, y)   FIPS 180-4, section 4.1.3, per word
//   vec alignr8(hi, lo)   per lane: lo's high word, then hi's low word
//   void store(p, x)      all lanes to p, lane by lane

#include <cstdint>
#include <type_traits>
#include <utility>

#include "schemehash/detail/barrier.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail::sha512_vector {

// The working variables a..h of section 6.4.2.
struct vars {
  std::uint64_t a, b, c, d, e, f, g, h;
};

// Step t of section 6.4.2 with wk = W(t) + K(t):
//   T1 = h + Sigma1(e) + Ch(e, f, g) + K(t) + W(t),  T2 = Sigma0(a) + Maj(a, b, c),
//   e' = d + T1,  a' = T1 + T2,
// the functions of section 4.1.3 in equal forms: Ch(e, f, g) = g ^ (e & (f ^ g)),
// Maj(a, b, c) = (b & c) + (a & (b ^ c)) (the two terms share no bit), and
// T1 = e' - d. Then e' = ((d + h + wk) + Ch) + Sigma1(e) waits on e for four
// operations (the two chains of a step are e to e' and a to a'), and
//   a' = ((e' + ((b & c) - d)) + (a & (b ^ c))) + Sigma0(a)
// waits on a for four: its first terms are ready long before a is. `hold`
// keeps each sum in that order.
[[gnu::always_inline]] inline void step(vars& v, std::uint64_t wk) {
  std::uint64_t dhw = v.h + wk;
  hold(dhw);
  dhw += v.d;
  hold(dhw);
  std::uint64_t e = dhw + (v.g ^ (v.e & (v.f ^ v.g)));
  hold(e);
  e += rotr64(v.e, 14) ^ rotr64(v.e, 18) ^ rotr64(v.e, 41);
  hold(e);
  std::uint64_t bc_d = (v.b & v.c) - v.d;
  hold(bc_d);
  std::uint64_t a = e + bc_d;
  hold(a);
  a += v.a & (v.b ^ v.c);
  hold(a);
  a += rotr64(v.a, 28) ^ rotr64(v.a, 34) ^ rotr64(v.a, 39);
  v = {a, v.a, v.b, v.c, e, v.e, v.f, v.g};
}

[[gnu::always_inline]] inline vars load_state(const std::uint64_t* state) {
  return {state[0], state[1], state[2], state[3], state[4], state[5], state[6], state[7]};
}

// Section 6.4.2, step 4: the block's result added to the chaining values.
[[gnu::always_inline]] inline void add_state(std::uint64_t* state, const vars& v) {
  state[0] += v.a;
  state[1] += v.b;
  state[2] += v.c;
  state[3] += v.d;
  state[4] += v.e;
  state[5] += v.f;
  state[6] += v.g;
  state[7] += v.h;
}

// Makes the compiler take the words of `wk` from memory, each as the operand
// of a step's first addition, instead of moving them out of the vectors one
// by one, which costs two instructions a word.
template <unsigned Words>
[[gnu::always_inline]] inline void through_memory(std::uint64_t* wk) {
  __asm__("" : "+m"(*reinterpret_cast<std::uint64_t(*)[Words]>(wk)));
}

// Schedule pair Q (8 <= Q < 40) from the eight before it, pair q kept in
// x[q % 8]: into x[Q % 8], which held pair Q - 8; returns it.
template <class Ops, unsigned Q>
[[gnu::always_inline]] inline typename Ops::vec next_pair(typename Ops::vec* x) {
  using vec = typename Ops::vec;
  const vec w15 = Ops::alignr8(x[(Q + 1) % 8], x[Q % 8]);
  const vec w7 = Ops::alignr8(x[(Q + 5) % 8], x[(Q + 4) % 8]);
  // Only sigma1 of the pair just made is on the schedule's own chain.
  const vec rest = Ops::add(Ops::add(x[Q % 8], Ops::sigma0(w15)), w7);
  x[Q % 8] = Ops::add(rest, Ops::sigma1(x[(Q + 7) % 8]));
  return x[Q % 8];
}

// One block at a time, W(t) + K(t) in a ring of 16 words (slot t mod 16).
template <class Ops>
struct one_block {
  using vec = typename Ops::vec;
  static constexpr unsigned ring = 16;

  template <unsigned Q>
  [[gnu::always_inline]] static void load(vec* x, std::uint64_t* wk, const std::uint8_t* block,
                                          const std::uint64_t* k) {
    x[Q] = Ops::load_words(block + 16 * Q);
    Ops::store(wk + 2 * Q, Ops::add(x[Q], Ops::load_k(k + 2 * Q)));
  }

  // Steps 2P and 2P + 1, then pair P + 8 of the schedule into the slots the
  // steps have just read.
  template <unsigned P>
  [[gnu::always_inline]] static void pair(vars& v, vec* x, std::uint64_t* wk,
                                          const std::uint64_t* k) {
    step(v, wk[(2 * P) % ring]);
    step(v, wk[(2 * P + 1) % ring]);
    if constexpr (P + 8 < 40) {
      const vec w = next_pair<Ops, P + 8>(x);
      Ops::store(wk + (2 * P) % ring, Ops::add(w, Ops::load_k(k + 2 * (P + 8))));
    }
    through_memory<ring>(wk);
  }

  template <unsigned... Q, unsigned... P>
  [[gnu::always_inline]] static void run(std::uint64_t* state, std::uint64_t* wk,
                                         const std::uint8_t* block, const std::uint64_t* k,
                                         std::integer_sequence<unsigned, Q...>,
                                         std::integer_sequence<unsigned, P...>) {
    vec x[8];
    (load<Q>(x, wk, block, k), ...);
    through_memory<ring>(wk);
    vars v = load_state(state);
    (pair<P>(v, x, wk, k), ...);
    add_state(state, v);
  }
};

// Blocks two at a time: block 0 of the two in the low lane of every vector,
// block 1 in the high lane; W(t) + K(t) of block j at wk[4 * (t / 2) + 2 * j
// + t % 2], 160 words for the two. The schedule words of the next two blocks
// live on the stack, pair q in x[q % 8] and again in x[q % 8 + 8], so that
// the eight pairs before any pair are x[q % 8] to x[q % 8 + 7]; only the last
// pair, the one on the schedule's chain, stays in a register (`last`): the
// others are read long after they are written. The steps run as a loop of
// sixteen, whose code stays small enough for the processor's cache of
// decoded instructions.
template <class Ops>
struct block_pairs {
  using vec = typename Ops::vec;
  static constexpr unsigned words = 160;

  enum class items { none, loads, schedule };

  // Pair q of the two blocks' schedule: loaded (q < 8), or made from the
  // eight before it; then W + K into `wk`.
  template <items Kind>
  [[gnu::always_inline]] static void item(unsigned q, vec* x, vec& last, std::uint64_t* wk,
                                          const std::uint8_t* blocks, const std::uint64_t* k) {
    if constexpr (Kind == items::loads) {
      last = Ops::load_words(blocks + 16U * q, blocks + 128U + 16U * q);
    } else {
      const vec* before = x + q % 8U;  // pairs q - 8 to q - 1
      const vec w15 = Ops::alignr8(before[1], before[0]);
      const vec w7 = Ops::alignr8(before[5], before[4]);
      const vec rest = Ops::add(Ops::add(before[0], Ops::sigma0(w15)), w7);
      last = Ops::add(rest, Ops::sigma1(last));
    }
    x[q % 8U] = last;
    x[q % 8U + 8U] = last;
    Ops::store(wk + 4U * q, Ops::add(last, Ops::load_k(k + 2U * q)));
  }

  // Sixteen steps of one block, their W + K at w[0], w[1], w[4], w[5], ...
  // (every other pair of the interleaved blocks); after every second step
  // pair, one item of the next two blocks' schedule, from pair q.
  template <items Kind>
  [[gnu::always_inline]] static void steps(vars& v, const std::uint64_t* w, unsigned q, vec* x,
                                           vec& last, std::uint64_t* next,
                                           const std::uint8_t* next_blocks,
                                           const std::uint64_t* k) {
    for (unsigned p = 0; p < 8U; p += 2U) {
      step(v, w[4U * p]);
      step(v, w[4U * p + 1U]);
      if constexpr (Kind != items::none) {
        item<Kind>(q + p / 2U, x, last, next, next_blocks, k);
      }
      step(v, w[4U * p + 4U]);
      step(v, w[4U * p + 5U]);
    }
  }

  // `pairs` (at least 1) pairs of blocks. While the 80 step pairs of two
  // blocks run, the 40 items of the next two: their loads in the first 16
  // steps, their pairs 8 to 39 in the rest. Wipes the schedule. A function of
  // its own, as the four-block driver's loop is, so that the compiler lays
  // out its registers, stack and code for this loop alone, and the one-block
  // driver's apart from it.
  [[gnu::noinline]] static void run(std::uint64_t* state, const std::uint8_t* blocks,
                                    std::uint32_t pairs, const std::uint64_t* k) {
    alignas(32) std::uint64_t wk[2 * words];
    vec x[16];
    vec last;
    for (unsigned q = 0; q < 8U; ++q) {
      item<items::loads>(q, x, last, wk, blocks, k);
    }
    for (unsigned q = 8; q < 40U; ++q) {
      item<items::schedule>(q, x, last, wk, blocks, k);
    }
    for (std::uint32_t n = 0; n < pairs; ++n) {
      std::uint64_t* cur = wk + words * (n & 1U);
      std::uint64_t* next = wk + words * ((n + 1U) & 1U);
      const std::uint8_t* next_blocks = blocks + 256U * (n + 1U);
      through_memory<2 * words>(wk);
      for (unsigned j = 0; j < 2U; ++j) {
        vars v = load_state(state);
        for (unsigned i = 0; i < 5U; ++i) {
          const std::uint64_t* w = cur + 2U * j + 32U * i;
          const unsigned q = 20U * j + 4U * i;
          if (n + 1U == pairs) {
            steps<items::none>(v, w, q, x, last, next, next_blocks, k);
          } else if (q < 8U) {
            steps<items::loads>(v, w, q, x, last, next, next_blocks, k);
          } else {
            steps<items::schedule>(v, w, q, x, last, next, next_blocks, k);
          }
        }
        add_state(state, v);
      }
    }
    mem_zero(x, sizeof x);
    mem_zero(wk, sizeof wk);
  }
};

// Blocks four at a time, "vertically": lane j of every 256-bit vector holds
// word t of block j, so that each schedule word of the four blocks takes one
// sigma0, one sigma1 and three additions, with no word of one lane needed by
// another. Two frames alternate: while the 320 steps of four blocks read
// W(t) + K(t) from one, the next four blocks' schedule fills the other: its
// 16 words loaded before the steps begin, then, after every four steps, one
// word of the four blocks made (words 16 to 79, then 80 to 95, which no step
// reads, so that every stretch of sixteen steps is the same code and the
// compiler keeps the working variables in registers across them). Every word
// is stored long before a step reads it. A last group of fewer than four
// blocks repeats its last block in the lanes left over, whose steps do not
// run.
//
// What the policy `Ops` supplies, for its vector `vec` of four 64-bit words:
//   void load_words(in, at, even, odd)   the 16 bytes at in[j] + at of four
//         blocks j as big-endian words: each block's first word into
//         `even`, its second into `odd`, block j in lane j
//   vec broadcast(k)         *k in every lane
//   vec load(p), store(p, x) four words of memory
//   vec sigma0(x), sigma1(x), add(x, y)   FIPS 180-4, section 4.1.3, per word
template <class Ops>
struct block_quads {
  using vec = typename Ops::vec;

  // Word t of block j at 4 * t + j of each array: W(t) + K(t), W(t) and
  // K(t), the last the same in every frame (K(0) past word 79). Every offset
  // that a step or the schedule uses is then a constant from one pointer
  // into the frame.
  struct frame {
    std::uint64_t wk[384];
    std::uint64_t w[384];
    std::uint64_t k[384];
  };
  static constexpr unsigned w_at = 384;  // w from wk, in words
  static constexpr unsigned k_at = 768;  // k from wk

  // Words 2Q and 2Q + 1 of the four blocks, loaded: 16 bytes at in[j] + 16Q.
  template <unsigned Q>
  [[gnu::always_inline]] static void load_pair(std::uint64_t* f, const std::uint8_t* const* in) {
    vec even;
    vec odd;
    Ops::load_words(in, 16U * Q, even, odd);
    std::uint64_t* t = f + 8U * Q;
    Ops::store(t + w_at, even);
    Ops::store(t + w_at + 4U, odd);
    Ops::store(t, Ops::add(even, Ops::load(t + k_at)));
    Ops::store(t + 4U, Ops::add(odd, Ops::load(t + k_at + 4U)));
  }

  // Word t + Q of the four blocks, made, with `f` at word t.
  template <unsigned Q>
  [[gnu::always_inline]] static void make(std::uint64_t* f) {
    std::uint64_t* t = f + 4U * Q;
    const vec w16 = Ops::load(t + w_at - 64U);
    const vec w15 = Ops::load(t + w_at - 60U);
    const vec w7 = Ops::load(t + w_at - 28U);
    const vec w2 = Ops::load(t + w_at - 8U);
    const vec x = Ops::add(Ops::add(Ops::add(w16, Ops::sigma0(w15)), w7), Ops::sigma1(w2));
    Ops::store(t + w_at, x);
    Ops::store(t, Ops::add(x, Ops::load(t + k_at)));
  }

  // Sixteen steps of one block, their W + K at s[0], s[4], s[8], ..., and
  // with `Made`, after every fourth step, one word of the next four blocks',
  // from the one at `f` on. The barrier before each four steps keeps the
  // compiler from loading their words early and holding them in registers
  // that the steps need.
  template <bool Made, unsigned... P>
  [[gnu::always_inline]] static void steps(vars& v, std::uint64_t* s, std::uint64_t* f,
                                           std::integer_sequence<unsigned, P...>) {
    ((through_memory<64>(s), step(v, s[16U * P]), step(v, s[16U * P + 4U]),
      step(v, s[16U * P + 8U]), step(v, s[16U * P + 12U]),
      [&] {
        if constexpr (Made) make<P>(f);
      }()),
     ...);
  }

  // The blocks of group n in four lanes: `count` blocks from `blocks`, the
  // last one again in lanes past the end.
  [[gnu::always_inline]] static void lanes(const std::uint8_t* blocks, std::uint32_t count,
                                           std::uint32_t n, const std::uint8_t** in) {
    const std::uint32_t first = 4U * n;
    for (std::uint32_t j = 0; j < 4U; ++j) {
      const std::uint32_t b = first + j < count ? first + j : count - 1U;
      in[j] = blocks + 128U * b;
    }
  }

  // Words 0 to 15 of the blocks at `in`.
  [[gnu::always_inline]] static void loads(frame& f, const std::uint8_t* const* in) {
    load_pair<0>(f.wk, in);
    load_pair<1>(f.wk, in);
    load_pair<2>(f.wk, in);
    load_pair<3>(f.wk, in);
    load_pair<4>(f.wk, in);
    load_pair<5>(f.wk, in);
    load_pair<6>(f.wk, in);
    load_pair<7>(f.wk, in);
  }

  // `count` (at least 1) blocks; wipes the schedule. A function of its own,
  // so that the compiler lays out its registers and code for this loop
  // alone.
  [[gnu::noinline]] static void run(std::uint64_t* state, const std::uint8_t* blocks,
                                    std::uint32_t count, const std::uint64_t* k) {
    alignas(32) frame frames[2];
    for (unsigned t = 0; t < 96U; ++t) {
      const vec kt = Ops::broadcast(k + (t < 80U ? t : 0U));
      Ops::store(frames[0].k + 4U * t, kt);
      Ops::store(frames[1].k + 4U * t, kt);
    }
    const std::uint8_t* in[4];
    lanes(blocks, count, 0, in);
    loads(frames[0], in);
    for (unsigned t = 16; t < 80U; t += 4U) {
      make<0>(frames[0].wk + 4U * t);
      make<1>(frames[0].wk + 4U * t);
      make<2>(frames[0].wk + 4U * t);
      make<3>(frames[0].wk + 4U * t);
    }

    const std::uint32_t groups = (count + 3U) / 4U;
    constexpr auto four = std::make_integer_sequence<unsigned, 4>{};
    for (std::uint32_t n = 0; n < groups; ++n) {
      frame& cur = frames[n & 1U];
      frame& next = frames[(n + 1U) & 1U];
      if (n + 1U < groups) {
        lanes(blocks, count, n + 1U, in);
        loads(next, in);
        // Words 16 to 95 of the next four blocks, four every sixteen steps.
        std::uint64_t* f = next.wk + 64U;
        for (unsigned j = 0; j < 4U; ++j) {
          vars v = load_state(state);
          for (unsigned i = 0; i < 5U; ++i, f += 16U) {
            steps<true>(v, cur.wk + j + 64U * i, f, four);
          }
          add_state(state, v);
        }
      } else {
        for (unsigned j = 0; j < count - 4U * n; ++j) {
          vars v = load_state(state);
          for (unsigned i = 0; i < 5U; ++i) {
            steps<false>(v, cur.wk + j + 64U * i, nullptr, four);
          }
          add_state(state, v);
        }
      }
    }
    // The frames that held schedule words: the second one from two groups on.
    for (std::uint32_t f = 0; f < 2U && f < groups; ++f) {
      mem_zero(frames[f].wk, sizeof frames[f].wk);
      mem_zero(frames[f].w, sizeof frames[f].w);
    }
  }
};

// The kernel: `count` (at least 1) blocks of 128 bytes at `blocks`, into the
// chaining values, one block at a time on the vectors of Ops1; where the
// kernel has the policies, runs of sixteen blocks or more four at a time on
// those of Ops4 and runs of eight or more two at a time on those of Ops2
// (below those lengths each driver's first schedule, made before any step,
// costs more than it saves). Wipes the schedule it wrote; the caller clears
// the vector registers.
template <class Ops1, class Ops2 = void, class Ops4 = void>
[[gnu::always_inline]] inline void blocks(std::uint64_t* state, const std::uint8_t* blocks,
                                          std::uint32_t count) {
  // The constants through an opaque pointer, so that the compiler loads each
  // where it is added instead of keeping them in vector registers across
  // blocks, which the schedule needs.
  const std::uint64_t* k = sha512_round_constants;
  __asm__("" : "+r"(k));
  if constexpr (!std::is_void_v<Ops4>) {
    if (count >= 16U) {
      block_quads<Ops4>::run(state, blocks, count, k);
      return;
    }
  }
  std::uint32_t n = 0;
  if constexpr (!std::is_void_v<Ops2>) {
    if (count >= 8U) {
      const std::uint32_t pairs = count / 2U;
      block_pairs<Ops2>::run(state, blocks, pairs, k);
      n = 2U * pairs;
    }
  }
  if (n < count) {
    alignas(16) std::uint64_t wk[one_block<Ops1>::ring];
    for (; n < count; ++n) {
      one_block<Ops1>::run(state, wk, blocks + 128U * n, k,
                           std::make_integer_sequence<unsigned, 8>{},
                           std::make_integer_sequence<unsigned, 40>{});
    }
    mem_zero(wk, sizeof wk);
  }
}

}  // namespace schemehash::detail::sha512_vector
