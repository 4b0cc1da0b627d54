#pragma once

// Internal to MD5-crypt: the 1000 rounds of many values side by side, one
// per lane, and the switch that tests and benchmarks use to run each kernel.
//
// Round i digests (i odd ? password : digest) (i % 3 ? salt : "")
// (i % 7 ? password : "") (i odd ? digest : password), so a value's round
// takes one of eight messages, the pattern of i:
//   pattern = (i odd) | (i % 3 != 0) << 1 | (i % 7 != 0) << 2.
// Of each pattern's message only the previous digest changes from round to
// round. md5_crypt.cpp writes every lane's padded message of every pattern
// once, lane by lane within each word (word j of lane l at words[p][j][l]),
// with zeros where the digest goes; a kernel then keeps the digests in the
// same form and writes each round's digest into its pattern's message in
// place. In an even round the digest is words 0 to 3. In an odd round it
// starts at a byte offset of each lane's own, so that its four words land
// shifted in five message words: part k (0 to 4) of a lane's digest is
// (D[k] << s) | (D[k-1] >> (32 - s)), D[-1] = D[4] = 0 and s eight times
// the offset modulo 4, and the plan lists, for each message word a part
// lands in, which bytes of it the part fills in each lane.
//
// A value goes into a lane only where every message of its rounds fits two
// blocks (at most 119 bytes: 16 + 2 * password + salt); md5_crypt.cpp makes
// the others one at a time. A lane whose message takes one block has its digest after the
// first; the second block's result is kept only in the lanes that take one.
//
// A plan holds sixteen lanes. The portable kernel runs each lane in turn
// and exists on every target; the AVX2 kernel (SCHEMEHASH_HAVE_MD5_CRYPT_AVX2)
// runs a plan's sixteen lanes as two groups of eight step by step together,
// the AVX-512 one (SCHEMEHASH_HAVE_MD5_CRYPT_AVX512) two plans as two
// vectors of sixteen step by step together (a step's operations form one
// chain, so the one group's step runs while the other's waits), or one
// plan as one vector. The choice follows dispatch.hpp. md5_crypt_make_many
// runs its lanes on the kernel in use, the portable one too;
// md5_crypt_many_width says 32 on the AVX-512 kernel, 16 on the AVX2 one
// and 1 on the portable one.

#include <cstdint>

namespace schemehash::detail {

inline constexpr std::uint32_t md5_crypt_lanes = 16;
// The most plans a kernel takes at once.
inline constexpr std::uint32_t md5_crypt_max_plans = 2;
inline constexpr std::uint32_t md5_crypt_patterns = 8;
// The most (word, part) pairs of an odd pattern: five parts for each lane.
inline constexpr std::uint32_t md5_crypt_max_pieces = 5U * md5_crypt_lanes;

// Where an odd pattern's digest goes in each lane.
struct md5_crypt_odd_plan {
  std::uint32_t shift[md5_crypt_lanes];  // s: 0, 8, 16 or 24
  // Piece n: the bytes of message word word[n] that digest part part[n]
  // fills, in each lane (all ones, the high bytes, the low bytes or none).
  std::uint32_t fill[md5_crypt_max_pieces][md5_crypt_lanes];
  std::uint8_t word[md5_crypt_max_pieces];
  std::uint8_t part[md5_crypt_max_pieces];
  std::uint32_t pieces;
};

struct alignas(64) md5_crypt_plan {
  // Each pattern's two padded blocks, word j of lane l at words[p][j][l].
  std::uint32_t words[md5_crypt_patterns][32][md5_crypt_lanes];
  // All ones in the lanes whose message of pattern p takes two blocks;
  // two_block_lanes[p] has bit l set for each of them.
  std::uint32_t two_blocks[md5_crypt_patterns][md5_crypt_lanes];
  std::uint32_t two_block_lanes[md5_crypt_patterns];
  md5_crypt_odd_plan odd[md5_crypt_patterns / 2];  // pattern p at odd[p >> 1]
  // The digests: the first on the way in, the last on the way out.
  std::uint32_t digest[4][md5_crypt_lanes];
  // Room for a kernel's five parts of the digest.
  std::uint32_t parts[5][md5_crypt_lanes];
};

// Runs the 1000 rounds over the `count` (1 or 2) plans at `plans`, leaving
// every lane's last digest in its plan's `digest` and the plans' messages
// holding digests (the caller wipes them). The vector kernels clear every
// vector register they wrote before returning; they are called only after
// CPUID has reported AVX2 (and AVX-512F, with XGETBV saying the OS saves
// its registers).
using md5_crypt_rounds_fn = void (*)(md5_crypt_plan* plans, std::uint32_t count);
void md5_crypt_rounds_portable(md5_crypt_plan* plans, std::uint32_t count);
void md5_crypt_rounds_avx2(md5_crypt_plan* plans, std::uint32_t count);
void md5_crypt_rounds_avx512(md5_crypt_plan* plans, std::uint32_t count);

enum class md5_crypt_kernel : std::uint32_t {
  automatic,  // the fastest kernel this CPU can run
  portable,   // each lane in turn, every target
  avx2,       // a plan as two groups of eight lanes of 256-bit vectors
  avx512,     // two plans as two groups of sixteen lanes of 512-bit vectors
};

// Whether this build and this CPU can run `kernel`; automatic always can.
bool md5_crypt_kernel_available(md5_crypt_kernel kernel);

// Makes every later md5_crypt_make_many run on `kernel` (automatic: the
// choice made afresh on the next call) and returns true; returns false and
// changes nothing when the kernel is not available. For tests and
// benchmarks.
bool md5_crypt_force_kernel(md5_crypt_kernel kernel);

// The kernel in use now (never automatic); makes the choice if none is made.
md5_crypt_kernel md5_crypt_active_kernel();

}  // namespace schemehash::detail
