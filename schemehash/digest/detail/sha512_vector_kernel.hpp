#pragma once

// The SHA-512 block kernels on vectors (schemehash/digest/sha512_avx2.cpp and
// sha512_avx512.cpp), written once over the vector operations that each of
// those files supplies. Included only by those files, which are built with
// their instruction-set flags and BMI2; everything here is always inlined,
// so no copy is left for other code to link against.
//
// The 80 steps of FIPS 180-4, section 6.4.2, run on the general registers;
// the message schedule of its step 1,
//   W(t) = sigma1(W(t-2)) + W(t-7) + sigma0(W(t-15)) + W(t-16),
// runs beside them on the vector unit, two words to a 128-bit lane: the two
// words of a pair, W(t) and W(t+1), need no other word of their own pair,
// and W(t+1) = sigma1(W(t-1)) + W(t-6) + sigma0(W(t-14)) + W(t-15). The
// vectors add K(t) and store W(t) + K(t) to the stack, where each step takes
// its word as the operand of its first addition.
//
// The schedule has a chain of its own, one sigma1 and one addition from a
// pair to the next. Two drivers share the steps:
// - `one_block` runs one block at a time, pair P + 8 of the schedule made
//   while the steps of pair P run, in a ring of 16 words; its chain keeps up
//   with the steps where sigma1 is two operations deep (AVX-512), not where
//   it is four (AVX2, whose rotations are two shifts each);
// - `block_pairs` runs blocks two at a time, one per 128-bit lane of 256-bit
//   vectors, and makes the schedule of the next two blocks while the steps of
//   these two run, so that its chain has the time of two blocks.
// `blocks` takes runs of eight blocks or more by pairs where the kernel has a
// policy of two lanes, the rest one at a time.
//
// What a policy `Ops` supplies, for its vector type `vec` of one or two
// 128-bit lanes, each lane holding two 64-bit words:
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

  // `pairs` (at least 1) pairs of blocks; `wk` holds 2 * 160 words. While
  // the 80 step pairs of two blocks run, the 40 items of the next two: their
  // loads in the first 16 steps, their pairs 8 to 39 in the rest.
  [[gnu::always_inline]] static void run(std::uint64_t* state, const std::uint8_t* blocks,
                                         std::uint32_t pairs, std::uint64_t* wk,
                                         const std::uint64_t* k) {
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
  }
};

// The kernel: `count` (at least 1) blocks of 128 bytes at `blocks`, into the
// chaining values, one block at a time on the vectors of Ops1, or with the
// two-block vectors of Ops2 (unless void) for runs of eight blocks or more.
// Wipes the schedule it wrote; the caller clears the vector registers.
template <class Ops1, class Ops2 = void>
[[gnu::always_inline]] inline void blocks(std::uint64_t* state, const std::uint8_t* blocks,
                                          std::uint32_t count) {
  // The constants through an opaque pointer, so that the compiler loads each
  // where it is added instead of keeping them in vector registers across
  // blocks, which the schedule needs.
  const std::uint64_t* k = sha512_round_constants;
  __asm__("" : "+r"(k));
  std::uint32_t n = 0;
  if constexpr (!std::is_void_v<Ops2>) {
    if (count >= 8U) {
      alignas(32) std::uint64_t wk[2 * block_pairs<Ops2>::words];
      const std::uint32_t pairs = count / 2U;
      block_pairs<Ops2>::run(state, blocks, pairs, wk, k);
      mem_zero(wk, sizeof wk);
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
