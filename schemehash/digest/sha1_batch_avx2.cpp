// SHA-1's compression in eight lanes of AVX2 vectors, one message per lane.
// This is the only file built with -mavx2 for SHA-1; batch.cpp calls into it
// only after CPUID has reported AVX2. The steps are FIPS 180-1's (sections 5
// to 7), the schedule kept in 16 words as its alternate method (section 8)
// prescribes, on vectors of one word per lane.

#include <utility>

#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/lanes_avx2.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

struct sha1_vecs {
  vec a, b, c, d, e;
};

// FIPS 180-1, section 7: step T with W(t) in slot t mod 16,
//   W(t) = S^1(W(t-3) ^ W(t-8) ^ W(t-14) ^ W(t-16)) for t >= 16,
//   TEMP = S^5(A) + f(t; B, C, D) + E + W(t) + K(t),
//   E = D; D = C; C = S^30(B); B = A; A = TEMP,
// with f = D ^ (B & (C ^ D)) in steps 0-19, B ^ C ^ D in 20-39 and 60-79,
// and the majority (B & C) | (D & (B | C)) in 40-59.
template <unsigned T>
[[gnu::always_inline]] inline void sha1_step(sha1_vecs& v, vec* w) {
  if constexpr (T >= 16) {
    w[T % 16] =
        rotl32<1>(bxor(bxor(w[(T - 3) % 16], w[(T - 8) % 16]), bxor(w[(T - 14) % 16], w[T % 16])));
  }
  vec t = add32(add32(v.e, w[T % 16]), word32(sha1_round_constants[T / 20]));
  if constexpr (T < 20) {
    t = add32(t, bxor(v.d, band(v.b, bxor(v.c, v.d))));
  } else if constexpr (T < 40 || T >= 60) {
    t = add32(t, bxor(v.b, bxor(v.c, v.d)));
  } else {
    t = add32(t, bor(band(v.b, v.c), band(v.d, bor(v.b, v.c))));
  }
  t = add32(t, rotl32<5>(v.a));
  v = {t, v.a, rotl32<30>(v.b), v.c, v.d};
}

template <unsigned... T>
[[gnu::always_inline]] inline void sha1_steps(sha1_vecs& v, vec* w,
                                              std::integer_sequence<unsigned, T...>) {
  (sha1_step<T>(v, w), ...);
}

}  // namespace

void sha1_compress_avx2(const std::uint32_t* from, std::uint32_t* state,
                        const std::uint8_t* const* blocks, void* work) {
  // FIPS 180-1, section 7: W(0)..W(15) are the block's big-endian words.
  vec* w = static_cast<vec*>(work);
  load_transposed32(blocks, 0, w);
  load_transposed32(blocks, 1, w + 8);
  for (unsigned j = 0; j < 16; ++j) {
    w[j] = byte_swap32(w[j]);
  }
  const sha1_vecs h = {load(from), load(from + 8), load(from + 16), load(from + 24),
                       load(from + 32)};
  sha1_vecs v = h;
  sha1_steps(v, w, std::make_integer_sequence<unsigned, 80>{});
  store(state, add32(h.a, v.a));
  store(state + 8, add32(h.b, v.b));
  store(state + 16, add32(h.c, v.c));
  store(state + 24, add32(h.d, v.d));
  store(state + 32, add32(h.e, v.e));
  // The vectors held message words, which may come from a password.
  clear_avx_registers();
}

}  // namespace schemehash::detail
