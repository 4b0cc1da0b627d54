// MD5's compression in sixteen lanes, two groups of eight in AVX2 vectors, one
// message per lane.
// This is the only file built with -mavx2 for MD5; batch.cpp calls into it
// only after CPUID has reported AVX2. The steps are RFC 1321's (section 3.4),
// each written as in md5.cpp, on vectors of one word per lane.

#include <utility>

#include "schemehash/detail/batch_kernel.hpp"
#include "schemehash/detail/lanes_avx2.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

// RFC 1321, section 3.4: T[i] = floor(2^32 * abs(sin(i))) for i = 1..64.
constexpr std::uint32_t md5_sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// RFC 1321, section 3.4: the message word X[k] that step i reads.
constexpr std::uint8_t md5_words[64] = {
    0, 1, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  //
    1, 6, 11, 0,  5,  10, 15, 4,  9,  14, 3,  8,  13, 2,  7,  12,  //
    5, 8, 11, 14, 1,  4,  7,  10, 13, 0,  3,  6,  9,  12, 15, 2,   //
    0, 7, 14, 5,  12, 3,  10, 1,  8,  15, 6,  13, 4,  11, 2,  9,
};

// RFC 1321, section 3.4: the left rotation s of step i.
constexpr std::uint8_t md5_rotations[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,  //
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,  //
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,  //
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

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

void md5_compress_avx2(std::uint32_t* state, const std::uint8_t* const* blocks, void* work) {
  // RFC 1321, section 3.4: X[j] is bytes 4j..4j+3 of the block, little-endian,
  // as x86 loads them.
  vec* x = static_cast<vec*>(work);
  load_transposed32(blocks, 0, x);
  load_transposed32(blocks, 1, x + 8);
  load_transposed32(blocks + 8, 0, x + 16);
  load_transposed32(blocks + 8, 1, x + 24);
  // Word i of lanes 0-7 at state + 16i, of lanes 8-15 at state + 16i + 8.
  const md5_vecs h0 = {load(state), load(state + 16), load(state + 32), load(state + 48)};
  const md5_vecs h1 = {load(state + 8), load(state + 24), load(state + 40), load(state + 56)};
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
