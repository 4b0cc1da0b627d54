// SHA-512's compression in four lanes of AVX2 vectors, one message per lane.
// This is the only file built with -mavx2 for SHA-512's batches; batch.cpp
// calls into it only after CPUID has reported AVX2. The steps are FIPS
// 180-4's (section 6.4.2), the schedule kept in 16 words, on vectors of one
// 64-bit word per lane.

#include <utility>

#include "schemehash/detail/batch_kernel.hpp"
#include "schemehash/detail/lanes_avx2.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

// FIPS 180-4, section 4.2.3: the constants K(0)..K(79), the first 64 bits of
// the fractional parts of the cube roots of the first 80 primes.
constexpr std::uint64_t sha512_round_constants[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
    0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
    0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
    0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
    0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
    0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
    0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
    0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
    0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
    0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
    0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
    0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
    0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
    0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
    0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
    0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
    0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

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

}  // namespace

void sha512_compress_avx2(std::uint64_t* state, const std::uint8_t* const* blocks, void* work) {
  // FIPS 180-4, section 6.4.2: W(0)..W(15) are the block's big-endian words.
  vec* w = static_cast<vec*>(work);
  for (unsigned part = 0; part < 4; ++part) {
    load_transposed64(blocks, part, w + 4 * part);
  }
  for (unsigned j = 0; j < 16; ++j) {
    w[j] = byte_swap64(w[j]);
  }
  const sha512_vecs h = {load(state),      load(state + 4),  load(state + 8),  load(state + 12),
                         load(state + 16), load(state + 20), load(state + 24), load(state + 28)};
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
}

}  // namespace schemehash::detail
