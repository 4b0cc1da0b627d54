// SHA-256's compression in eight lanes of AVX2 vectors, one message per lane.
// This is the only file built with -mavx2 for SHA-256's batches; batch.cpp
// calls into it only after CPUID has reported AVX2. The steps are FIPS
// 180-4's (section 6.2.2), the schedule kept in 16 words, on vectors of one
// word per lane.

#include <utility>

#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/lanes_avx2.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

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

void sha256_compress_avx2(const std::uint32_t* from, std::uint32_t* state,
                          const std::uint8_t* const* blocks, void* work) {
  // FIPS 180-4, section 6.2.2: W(0)..W(15) are the block's big-endian words.
  vec* w = static_cast<vec*>(work);
  load_transposed32(blocks, 0, w);
  load_transposed32(blocks, 1, w + 8);
  for (unsigned j = 0; j < 16; ++j) {
    w[j] = byte_swap32(w[j]);
  }
  const sha256_vecs h = {load(from),      load(from + 8),  load(from + 16), load(from + 24),
                         load(from + 32), load(from + 40), load(from + 48), load(from + 56)};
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
  // The vectors held message words, which may come from a password.
  clear_avx_registers();
}

}  // namespace schemehash::detail
