// SHA-256's compression in eight lanes of AVX2 vectors, one message per lane.
// This is the only file built with -mavx2 for SHA-256's batches; batch.cpp
// calls into it only after CPUID has reported AVX2. The steps are FIPS
// 180-4's (section 6.2.2), the schedule kept in 16 words, on vectors of one
// word per lane.

#include <utility>

#include "schemehash/detail/batch_kernel.hpp"
#include "schemehash/detail/lanes_avx2.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

// FIPS 180-4, section 4.2.2: the constants K(0)..K(63), the first 32 bits of
// the fractional parts of the cube roots of the first 64 primes.
constexpr std::uint32_t sha256_round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

struct sha256_vecs {
  vec a, b, c, d, e, f, g, h;
};

// FIPS 180-4, section 4.1.2: the four functions of rotations and shifts.
[[gnu::always_inline]] inline vec big_sigma0(vec x) {
  return bxor(bxor(rotr32<2>(x), rotr32<13>(x)), rotr32<22>(x));
}
[[gnu::always_inline]] inline vec big_sigma1(vec x) {
  return bxor(bxor(rotr32<6>(x), rotr32<11>(x)), rotr32<25>(x));
}
[[gnu::always_inline]] inline vec small_sigma0(vec x) {
  return bxor(bxor(rotr32<7>(x), rotr32<18>(x)), _mm256_srli_epi32(x, 3));
}
[[gnu::always_inline]] inline vec small_sigma1(vec x) {
  return bxor(bxor(rotr32<17>(x), rotr32<19>(x)), _mm256_srli_epi32(x, 10));
}

// FIPS 180-4, section 6.2.2: step T with W(t) in slot t mod 16,
//   W(t) = sigma1(W(t-2)) + W(t-7) + sigma0(W(t-15)) + W(t-16) for t >= 16,
//   T1 = h + Sigma1(e) + Ch(e, f, g) + K(t) + W(t),  T2 = Sigma0(a) + Maj(a, b, c),
//   h = g, g = f, f = e, e = d + T1, d = c, c = b, b = a, a = T1 + T2,
// with Ch = g ^ (e & (f ^ g)) and Maj = b ^ ((a ^ b) & (b ^ c)).
template <unsigned T>
[[gnu::always_inline]] inline void sha256_step(sha256_vecs& v, vec* w) {
  if constexpr (T >= 16) {
    w[T % 16] = add32(add32(small_sigma1(w[(T - 2) % 16]), w[(T - 7) % 16]),
                      add32(small_sigma0(w[(T - 15) % 16]), w[T % 16]));
  }
  vec t1 = add32(add32(v.h, w[T % 16]), word32(sha256_round_constants[T]));
  t1 = add32(t1, bxor(v.g, band(v.e, bxor(v.f, v.g))));
  t1 = add32(t1, big_sigma1(v.e));
  const vec t2 = add32(big_sigma0(v.a), bxor(v.b, band(bxor(v.a, v.b), bxor(v.b, v.c))));
  v = {add32(t1, t2), v.a, v.b, v.c, add32(v.d, t1), v.e, v.f, v.g};
}

template <unsigned... T>
[[gnu::always_inline]] inline void sha256_steps(sha256_vecs& v, vec* w,
                                                std::integer_sequence<unsigned, T...>) {
  (sha256_step<T>(v, w), ...);
}

}  // namespace

void sha256_compress_avx2(std::uint32_t* state, const std::uint8_t* const* blocks, void* work) {
  // FIPS 180-4, section 6.2.2: W(0)..W(15) are the block's big-endian words.
  vec* w = static_cast<vec*>(work);
  load_transposed32(blocks, 0, w);
  load_transposed32(blocks, 1, w + 8);
  for (unsigned j = 0; j < 16; ++j) {
    w[j] = byte_swap32(w[j]);
  }
  const sha256_vecs h = {load(state),      load(state + 8),  load(state + 16), load(state + 24),
                         load(state + 32), load(state + 40), load(state + 48), load(state + 56)};
  sha256_vecs v = h;
  sha256_steps(v, w, std::make_integer_sequence<unsigned, 64>{});
  store(state, add32(h.a, v.a));
  store(state + 8, add32(h.b, v.b));
  store(state + 16, add32(h.c, v.c));
  store(state + 24, add32(h.d, v.d));
  store(state + 32, add32(h.e, v.e));
  store(state + 40, add32(h.f, v.f));
  store(state + 48, add32(h.g, v.g));
  store(state + 56, add32(h.h, v.h));
}

}  // namespace schemehash::detail
