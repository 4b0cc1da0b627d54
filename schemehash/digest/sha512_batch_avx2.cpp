// SHA-512's compression in four lanes of AVX2 vectors, one message per lane.
// This is the only file built with -mavx2 for SHA-512's batches; batch.cpp
// calls into it only after CPUID has reported AVX2. The steps are FIPS
// 180-4's (section 6.4.2), the schedule kept in 16 words, on vectors of one
// 64-bit word per lane.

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

}  // namespace schemehash::detail
