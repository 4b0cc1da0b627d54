#pragma once

// MD5's step on vectors of one word a lane, for the AVX2 kernels that run
// MD5 in lanes (the batch digests, MD5-crypt's rounds). Included after
// lanes_avx2.hpp, by files built with -mavx2 only.

#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/lanes_avx2.hpp"

namespace schemehash::detail::lanes {

// RFC 1321, section 3.4: step T with its message word `word`,
// a = b + ((a + FUN(b, c, d) + X[k] + T[i]) <<< s), then
// (a, b, c, d) = (d, a, b, c); F = d ^ (b & (c ^ d)), G = (b & d) + (c & ~d)
// (the halves share no bit), H = b ^ c ^ d, I = c ^ (b | ~d).
template <unsigned T>
[[gnu::always_inline]] inline void md5_lane_step(four_words& v, const vec& word) {
  vec a = add32(add32(v.a, word), word32(md5_sines[T]));
  if constexpr (T < 16) {
    a = add32(a, bxor(v.d, band(v.b, bxor(v.c, v.d))));
  } else if constexpr (T < 32) {
    a = add32(add32(a, band_not(v.c, v.d)), band(v.b, v.d));
  } else if constexpr (T < 48) {
    a = add32(a, bxor(v.b, bxor(v.c, v.d)));
  } else {
    a = add32(a, bxor(v.c, bor(v.b, bnot(v.d))));
  }
  a = add32(rotl32<md5_rotations[T]>(a), v.b);
  v = {v.d, a, v.b, v.c};
}

}  // namespace schemehash::detail::lanes
