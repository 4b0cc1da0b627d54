// SHA-512's compression in four lanes of AVX2 vectors, one message per lane,
// and in eight lanes as two groups of four run step by step together. This
// is the only file built with -mavx2 for SHA-512's batches; batch.cpp and
// sha_crypt_many.cpp call into it only after CPUID has reported AVX2. The
// steps are FIPS 180-4's (section 6.4.2), the schedule kept in 16 words, on
// vectors of one 64-bit word per lane.

#include <utility>

#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/lanes_avx2.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

struct sha512_vecs {
  vec a, b, c, d, e, f, g, h;
};

// FIPS 180-4, section 4.1.3: the four functions of rotations and shifts.
[[gnu::always_inline]] inline vec big_sigma0(vec x) {
  return bxor(bxor(rotr64<28>(x), rotr64<34>(x)), rotr64<39>(x));
}
[[gnu::always_inline]] inline vec big_sigma1(vec x) {
  return bxor(bxor(rotr64<14>(x), rotr64<18>(x)), rotr64<41>(x));
}
[[gnu::always_inline]] inline vec small_sigma0(vec x) {
  return bxor(bxor(rotr64<1>(x), rotr64<8>(x)), _mm256_srli_epi64(x, 7));
}
[[gnu::always_inline]] inline vec small_sigma1(vec x) {
  return bxor(bxor(rotr64<19>(x), rotr64<61>(x)), _mm256_srli_epi64(x, 6));
}

// FIPS 180-4, section 6.4.2: step T with W(t) in slot t mod 16,
//   W(t) = sigma1(W(t-2)) + W(t-7) + sigma0(W(t-15)) + W(t-16) for t >= 16,
//   T1 = h + Sigma1(e) + Ch(e, f, g) + K(t) + W(t),  T2 = Sigma0(a) + Maj(a, b, c),
//   h = g, g = f, f = e, e = d + T1, d = c, c = b, b = a, a = T1 + T2,
// with Ch = g ^ (e & (f ^ g)) and Maj = b ^ ((a ^ b) & (b ^ c)).
template <unsigned T>
[[gnu::always_inline]] inline void sha512_step(sha512_vecs& v, vec* w) {
  if constexpr (T >= 16) {
    w[T % 16] = add64(add64(small_sigma1(w[(T - 2) % 16]), w[(T - 7) % 16]),
                      add64(small_sigma0(w[(T - 15) % 16]), w[T % 16]));
  }
  vec t1 = add64(add64(v.h, w[T % 16]), word64(sha512_round_constants[T]));
  t1 = add64(t1, bxor(v.g, band(v.e, bxor(v.f, v.g))));
  t1 = add64(t1, big_sigma1(v.e));
  const vec t2 = add64(big_sigma0(v.a), bxor(v.b, band(bxor(v.a, v.b), bxor(v.b, v.c))));
  v = {add64(t1, t2), v.a, v.b, v.c, add64(v.d, t1), v.e, v.f, v.g};
}

template <unsigned... T>
[[gnu::always_inline]] inline void sha512_steps(sha512_vecs& v, vec* w,
                                                std::integer_sequence<unsigned, T...>) {
  (sha512_step<T>(v, w), ...);
}

// The eight-lane kernel: K(t) in every element of a vector, so that each
// addition of it takes its operand from memory (AVX2 has no broadcast
// operand). FIPS 180-4, section 4.2.3.
struct sha512_constants_x4 {
  std::uint64_t k[80][4];
};
alignas(32) constexpr sha512_constants_x4 sha512_round_constants_x4 = [] {
  sha512_constants_x4 out{};
  for (unsigned t = 0; t < 80; ++t) {
    for (unsigned l = 0; l < 4; ++l) {
      out.k[t][l] = sha512_round_constants[t];
    }
  }
  return out;
}();

// The working variables of one group, with b ^ c, which is the step
// before's a ^ b (Maj below).
struct sha512_group {
  vec a, b, c, d, e, f, g, h, bc;
};

// ROTR 8 moves whole bytes: one byte shuffle where shifts take three operations.
[[gnu::always_inline]] inline vec rotr64_8(vec x) {
  return _mm256_shuffle_epi8(
      x, _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8, 1, 2, 3, 4, 5, 6, 7,
                          0, 9, 10, 11, 12, 13, 14, 15, 8));
}

// Step J (mod 16) of a run of sixteen from step t0, K(t0 + J) at k[J]:
//   T1 = h + Sigma1(e) + Ch(e, f, g) + K(t) + W(t),  T2 = Sigma0(a) + Maj(a, b, c),
//   e' = d + T1,  a' = T1 + T2,
// with Ch = g ^ (e & (f ^ g)) and Maj = b ^ ((a ^ b) & (b ^ c)); with
// `Schedule`, W(t) = sigma1(W(t-2)) + W(t-7) + sigma0(W(t-15)) + W(t-16)
// first, into its slot J.
template <unsigned J, bool Schedule>
[[gnu::always_inline]] inline void sha512_group_step(sha512_group& v, vec* w,
                                                     const std::uint64_t (*k)[4]) {
  if constexpr (Schedule) {
    const vec x15 = w[(J + 1) % 16];
    const vec s0 = bxor(bxor(rotr64<1>(x15), rotr64_8(x15)), _mm256_srli_epi64(x15, 7));
    w[J] = add64(add64(small_sigma1(w[(J + 14) % 16]), w[(J + 9) % 16]), add64(s0, w[J]));
  }
  vec t1 = add64(add64(v.h, w[J]), load(k[J]));
  t1 = add64(t1, bxor(v.g, band(v.e, bxor(v.f, v.g))));
  t1 = add64(t1, big_sigma1(v.e));
  const vec ab = bxor(v.a, v.b);
  const vec t2 = add64(big_sigma0(v.a), bxor(v.b, band(ab, v.bc)));
  v = {add64(t1, t2), v.a, v.b, v.c, add64(v.d, t1), v.e, v.f, v.g, ab};
}

// Sixteen steps of both groups, step by step together: each step is one
// chain, and the other group's step runs while it waits.
template <bool Schedule, unsigned... J>
[[gnu::always_inline]] inline void sha512_group_steps(sha512_group& v0, sha512_group& v1, vec* w0,
                                                      vec* w1, const std::uint64_t (*k)[4],
                                                      std::integer_sequence<unsigned, J...>) {
  ((sha512_group_step<J, Schedule>(v0, w0, k), sha512_group_step<J, Schedule>(v1, w1, k)), ...);
}

// The eight chaining words of group g (lanes 4g to 4g + 3) at `from`.
[[gnu::always_inline]] inline sha512_group load_group(const std::uint64_t* from, unsigned g) {
  sha512_group v{};
  v.a = load(from + 4 * g);
  v.b = load(from + 8 + 4 * g);
  v.c = load(from + 16 + 4 * g);
  v.d = load(from + 24 + 4 * g);
  v.e = load(from + 32 + 4 * g);
  v.f = load(from + 40 + 4 * g);
  v.g = load(from + 48 + 4 * g);
  v.h = load(from + 56 + 4 * g);
  v.bc = bxor(v.b, v.c);
  return v;
}

// Section 6.4.2, step 4: group g's result added to its chaining words.
[[gnu::always_inline]] inline void store_group(const std::uint64_t* from, std::uint64_t* state,
                                               unsigned g, const sha512_group& v) {
  const vec* words[8] = {&v.a, &v.b, &v.c, &v.d, &v.e, &v.f, &v.g, &v.h};
  for (unsigned i = 0; i < 8; ++i) {
    store(state + 8 * i + 4 * g, add64(load(from + 8 * i + 4 * g), *words[i]));
  }
}

}  // namespace

void sha512_compress_avx2(const std::uint64_t* from, std::uint64_t* state,
                          const std::uint8_t* const* blocks, void* work) {
  // FIPS 180-4, section 6.4.2: W(0)..W(15) are the block's big-endian words.
  vec* w = static_cast<vec*>(work);
  for (unsigned part = 0; part < 4; ++part) {
    load_transposed64(blocks, part, w + 4 * part);
  }
  for (unsigned j = 0; j < 16; ++j) {
    w[j] = byte_swap64(w[j]);
  }
  const sha512_vecs h = {load(from),      load(from + 4),  load(from + 8),  load(from + 12),
                         load(from + 16), load(from + 20), load(from + 24), load(from + 28)};
  sha512_vecs v = h;
  sha512_steps(v, w, std::make_integer_sequence<unsigned, 80>{});
  store(state, add64(h.a, v.a));
  store(state + 4, add64(h.b, v.b));
  store(state + 8, add64(h.c, v.c));
  store(state + 12, add64(h.d, v.d));
  store(state + 16, add64(h.e, v.e));
  store(state + 20, add64(h.f, v.f));
  store(state + 24, add64(h.g, v.g));
  store(state + 28, add64(h.h, v.h));
  // The vectors held message words, which may come from a password.
  clear_avx_registers();
}

void sha512_compress_avx2_two(const std::uint64_t* from, std::uint64_t* state,
                              const std::uint8_t* const* blocks, void* work) {
  // FIPS 180-4, section 6.4.2: W(0)..W(15) of group g, its lanes' blocks'
  // big-endian words, at work + 16g vectors.
  vec* w = static_cast<vec*>(work);
  for (unsigned g = 0; g < 2; ++g) {
    for (unsigned part = 0; part < 4; ++part) {
      load_transposed64(blocks + 4 * g, part, w + 16 * g + 4 * part);
    }
  }
  for (unsigned j = 0; j < 32; ++j) {
    w[j] = byte_swap64(w[j]);
  }
  sha512_group v0 = load_group(from, 0);
  sha512_group v1 = load_group(from, 1);
  const auto* k = sha512_round_constants_x4.k;
  // The first sixteen steps take the block's words; the others, in a loop
  // of sixteen that stays small enough for the cache of decoded
  // instructions, make theirs first.
  sha512_group_steps<false>(v0, v1, w, w + 16, k, std::make_integer_sequence<unsigned, 16>{});
  for (unsigned t0 = 16; t0 < 80; t0 += 16) {
    sha512_group_steps<true>(v0, v1, w, w + 16, k + t0, std::make_integer_sequence<unsigned, 16>{});
  }
  store_group(from, state, 0, v0);
  store_group(from, state, 1, v1);
  // The vectors held message words, which may come from a password.
  clear_avx_registers();
}

}  // namespace schemehash::detail
