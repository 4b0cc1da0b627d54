// SHA-512's compression in eight lanes of AVX-512 vectors, one message per
// lane. This is the only file built with -mavx512f for SHA-512's batches;
// batch.cpp calls into it only after CPUID has reported AVX2 and AVX-512F
// and XGETBV that the OS saves the 512-bit registers. The steps are FIPS
// 180-4's (section 6.4.2), the schedule kept in 16 words, on vectors of one
// 64-bit word per lane; where the AVX2 kernel spends three operations on
// each rotation and two on each three-way XOR, VPRORQ rotates in one and
// VPTERNLOGQ computes any function of three words in one.

#include <utility>

#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/lanes_avx512.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"

namespace schemehash::detail {

namespace {

using namespace lanes;

struct sha512_wide {
  wide a, b, c, d, e, f, g, h;
};

constexpr int xor3 = logic_table(tx ^ ty ^ tz);
constexpr int choose = logic_table((tx & ty) | (~tx & tz));               // Ch(x, y, z)
constexpr int majority = logic_table((tx & ty) | (tx & tz) | (ty & tz));  // Maj(x, y, z)

// FIPS 180-4, section 4.1.3: the four functions of rotations and shifts.
[[gnu::always_inline]] inline wide big_sigma0(wide x) {
  return logic64<xor3>(rotr64<28>(x), rotr64<34>(x), rotr64<39>(x));
}
[[gnu::always_inline]] inline wide big_sigma1(wide x) {
  return logic64<xor3>(rotr64<14>(x), rotr64<18>(x), rotr64<41>(x));
}
[[gnu::always_inline]] inline wide small_sigma0(wide x) {
  return logic64<xor3>(rotr64<1>(x), rotr64<8>(x), shr64<7>(x));
}
[[gnu::always_inline]] inline wide small_sigma1(wide x) {
  return logic64<xor3>(rotr64<19>(x), rotr64<61>(x), shr64<6>(x));
}

// FIPS 180-4, section 6.4.2: step T with W(t) in slot t mod 16,
//   W(t) = sigma1(W(t-2)) + W(t-7) + sigma0(W(t-15)) + W(t-16) for t >= 16,
//   T1 = h + Sigma1(e) + Ch(e, f, g) + K(t) + W(t),  T2 = Sigma0(a) + Maj(a, b, c),
//   h = g, g = f, f = e, e = d + T1, d = c, c = b, b = a, a = T1 + T2.
template <unsigned T>
[[gnu::always_inline]] inline void sha512_step(sha512_wide& v, wide* w) {
  if constexpr (T >= 16) {
    w[T % 16] = add64(add64(small_sigma1(w[(T - 2) % 16]), w[(T - 7) % 16]),
                      add64(small_sigma0(w[(T - 15) % 16]), w[T % 16]));
  }
  wide t1 = add64(add64(v.h, w[T % 16]), wide64(sha512_round_constants[T]));
  t1 = add64(t1, logic64<choose>(v.e, v.f, v.g));
  t1 = add64(t1, big_sigma1(v.e));
  const wide t2 = add64(big_sigma0(v.a), logic64<majority>(v.a, v.b, v.c));
  v = {add64(t1, t2), v.a, v.b, v.c, add64(v.d, t1), v.e, v.f, v.g};
}

template <unsigned... T>
[[gnu::always_inline]] inline void sha512_steps(sha512_wide& v, wide* w,
                                                std::integer_sequence<unsigned, T...>) {
  (sha512_step<T>(v, w), ...);
}

}  // namespace

void sha512_compress_avx512(const std::uint64_t* from, std::uint64_t* state,
                            const std::uint8_t* const* blocks, void* work) {
  // FIPS 180-4, section 6.4.2: W(0)..W(15) are the block's big-endian words,
  // transposed four lanes at a time and byte-swapped on 256-bit vectors
  // (a byte shuffle of 512-bit vectors needs AVX-512BW), lanes 0-3 of word
  // j stored as the low half of w[j], lanes 4-7 as its high half. The
  // schedule runs in the work area too, which the caller wipes.
  wide* w = static_cast<wide*>(work);
  auto* halves = static_cast<lanes::vec*>(work);
  for (unsigned part = 0; part < 4; ++part) {
    lanes::vec low[4];
    lanes::vec high[4];
    lanes::load_transposed64(blocks, part, low);
    lanes::load_transposed64(blocks + 4, part, high);
    for (unsigned j = 0; j < 4; ++j) {
      lanes::store(halves + 2 * (4 * part + j), lanes::byte_swap64(low[j]));
      lanes::store(halves + 2 * (4 * part + j) + 1, lanes::byte_swap64(high[j]));
    }
  }
  // Word i of every lane at from + 8i.
  const sha512_wide h = {load_wide(from),      load_wide(from + 8),  load_wide(from + 16),
                         load_wide(from + 24), load_wide(from + 32), load_wide(from + 40),
                         load_wide(from + 48), load_wide(from + 56)};
  sha512_wide v = h;
  sha512_steps(v, w, std::make_integer_sequence<unsigned, 80>{});
  store_wide(state, add64(h.a, v.a));
  store_wide(state + 8, add64(h.b, v.b));
  store_wide(state + 16, add64(h.c, v.c));
  store_wide(state + 24, add64(h.d, v.d));
  store_wide(state + 32, add64(h.e, v.e));
  store_wide(state + 40, add64(h.f, v.f));
  store_wide(state + 48, add64(h.g, v.g));
  store_wide(state + 56, add64(h.h, v.h));
  // The vectors held message words, which may come from a password.
  clear_avx512_registers();
}

}  // namespace schemehash::detail
