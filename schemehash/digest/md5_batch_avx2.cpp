// MD5's compression in sixteen lanes, two groups of eight in AVX2 vectors, one
// message per lane.
// This is the only file built with -mavx2 for MD5; batch.cpp calls into it
// only after CPUID has reported AVX2. The steps are RFC 1321's (section 3.4),
// each written as in md5.cpp, on vectors of one word per lane.

#include <utility>

#include "schemehash/detail/batch_kernel.hpp"
#include "schemehash/detail/digest_constants.hpp"
#include "schemehash/detail/lanes_avx2.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

struct md5_vecs {
  vec a, b, c, d;
};

// RFC 1321, section 3.4: step T, a = b + ((a + FUN(b, c, d) + X[k] + T[i]) <<< s),
// then (a, b, c, d) = (d, a, b, c); F = d ^ (b & (c ^ d)), G = (b & d) + (c & ~d)
// (the halves share no bit), H = b ^ c ^ d, I = c ^ (b | ~d).
template <unsigned T>
[[gnu::always_inline]] inline void md5_step(md5_vecs& v, const vec* x) {
  vec a = add32(add32(v.a, x[md5_words[T]]), word32(md5_sines[T]));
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

// Each step of the two groups side by side: the groups do not depend on each
// other, so the one's step runs while the other's waits for its previous
// step (a step's operations form one chain).
template <unsigned... T>
[[gnu::always_inline]] inline void md5_steps(md5_vecs& v0, md5_vecs& v1, const vec* x0,
                                             const vec* x1, std::integer_sequence<unsigned, T...>) {
  ((md5_step<T>(v0, x0), md5_step<T>(v1, x1)), ...);
}

}  // namespace

void md5_compress_avx2(const std::uint32_t* from, std::uint32_t* state,
                       const std::uint8_t* const* blocks, void* work) {
  // RFC 1321, section 3.4: X[j] is bytes 4j..4j+3 of the block, little-endian,
  // as x86 loads them.
  vec* x = static_cast<vec*>(work);
  load_transposed32(blocks, 0, x);
  load_transposed32(blocks, 1, x + 8);
  load_transposed32(blocks + 8, 0, x + 16);
  load_transposed32(blocks + 8, 1, x + 24);
  // Word i of lanes 0-7 at state + 16i, of lanes 8-15 at state + 16i + 8.
  const md5_vecs h0 = {load(from), load(from + 16), load(from + 32), load(from + 48)};
  const md5_vecs h1 = {load(from + 8), load(from + 24), load(from + 40), load(from + 56)};
  md5_vecs v0 = h0;
  md5_vecs v1 = h1;
  md5_steps(v0, v1, x, x + 16, std::make_integer_sequence<unsigned, 64>{});
  store(state, add32(h0.a, v0.a));
  store(state + 16, add32(h0.b, v0.b));
  store(state + 32, add32(h0.c, v0.c));
  store(state + 48, add32(h0.d, v0.d));
  store(state + 8, add32(h1.a, v1.a));
  store(state + 24, add32(h1.b, v1.b));
  store(state + 40, add32(h1.c, v1.c));
  store(state + 56, add32(h1.d, v1.d));
}

}  // namespace schemehash::detail
