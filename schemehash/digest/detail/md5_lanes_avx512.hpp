#pragma once

// MD5's step on vectors of one word a lane, for the AVX-512 kernels that run
// MD5 in lanes (the batch digests, MD5-crypt's rounds). Included after
// lanes_avx512.hpp, by files built with the AVX-512 flags only.

#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/lanes_avx512.hpp"

namespace schemehash::detail::lanes {

// RFC 1321, section 3.4: F(x, y, z) = (x & y) | (~x & z),
// G(x, y, z) = (x & z) | (y & ~z), H = x ^ y ^ z, I = y ^ (x | ~z), each
// one VPTERNLOGD.
inline constexpr int md5_round_tables[4] = {
    logic_table((tx & ty) | (~tx & tz)),
    logic_table((tx & tz) | (ty & ~tz)),
    logic_table(tx ^ ty ^ tz),
    logic_table(ty ^ (tx | ~tz)),
};

// Step T with its message word `word`:
// a = b + ((a + FUN(b, c, d) + X[k] + T[i]) <<< s), then
// (a, b, c, d) = (d, a, b, c).
template <unsigned T>
[[gnu::always_inline]] inline void md5_lane_step(four_wide& v, wide word) {
  wide a = add32(add32(v.a, word), wide32(md5_sines[T]));
  a = add32(a, logic32<md5_round_tables[T / 16]>(v.b, v.c, v.d));
  a = add32(rotl32<md5_rotations[T]>(a), v.b);
  v = {v.d, a, v.b, v.c};
}

}  // namespace schemehash::detail::lanes
