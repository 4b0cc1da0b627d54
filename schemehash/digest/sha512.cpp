#include "schemehash/digest/sha512.hpp"

#include <utility>

#include "schemehash/codec/base64.hpp"
#include "schemehash/codec/hex.hpp"
#include "schemehash/detail/barrier.hpp"
#include "schemehash/detail/cpu.hpp"
#include "schemehash/detail/dispatch.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/digest/detail/copy_short.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/final_block.hpp"
#include "schemehash/digest/detail/sha512_kernel.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::hold;
using detail::load64_be;
using detail::rotr64;
using detail::sha384_initial_state;
using detail::sha512_initial_state;
using detail::sha512_kernel;
using detail::sha512_round_constants;
using detail::store64_be;

// The working variables a..h of section 6.4.2, and b ^ c, which the majority
// below reuses from the step before.
struct sha512_vars {
  std::uint64_t a, b, c, d, e, f, g, h;
  std::uint64_t b_xor_c;
};

// Step T of FIPS 180-4, section 6.4.2, the schedule kept in the 16 words `w`
// (W(t) lives in slot t mod 16): steps 0 to 15 store the block's big-endian
// words there, and from step 16 on
//   W(t) = sigma1(W(t-2)) + W(t-7) + sigma0(W(t-15)) + W(t-16)
// replaces W(t-16). Then
//   T1 = h + Sigma1(e) + Ch(e, f, g) + K(t) + W(t),  T2 = Sigma0(a) + Maj(a, b, c),
//   h = g, g = f, f = e, e = d + T1, d = c, c = b, b = a, a = T1 + T2,
// with the functions of section 4.1.3 in the equal forms of the SHA-256
// module: Ch as g ^ (e & (f ^ g)), Maj as b ^ ((a ^ b) & (b ^ c)), whose
// a ^ b is the next step's b ^ c. h + K(t) + W(t) does not wait for the step
// before, so it goes in first and is held there.
template <unsigned T>
[[gnu::always_inline]] inline void sha512_step(sha512_vars& v, std::uint64_t* w,
                                               const std::uint8_t* block) {
  std::uint64_t wt = 0;
  if constexpr (T < 16) {
    wt = load64_be(block + 8 * T);
  } else {
    const std::uint64_t w2 = w[(T - 2) & 15U];
    const std::uint64_t w15 = w[(T - 15) & 15U];
    wt = (rotr64(w2, 19) ^ rotr64(w2, 61) ^ (w2 >> 6)) + w[(T - 7) & 15U] +
         (rotr64(w15, 1) ^ rotr64(w15, 8) ^ (w15 >> 7)) + w[T & 15U];
  }
  w[T & 15U] = wt;

  std::uint64_t t1 = v.h + sha512_round_constants[T] + wt;
  hold(t1);
  t1 += (rotr64(v.e, 14) ^ rotr64(v.e, 18) ^ rotr64(v.e, 41)) + (v.g ^ (v.e & (v.f ^ v.g)));
  const std::uint64_t a_xor_b = v.a ^ v.b;
  const std::uint64_t t2 =
      (rotr64(v.a, 28) ^ rotr64(v.a, 34) ^ rotr64(v.a, 39)) + (v.b ^ (a_xor_b & v.b_xor_c));
  v = {t1 + t2, v.a, v.b, v.c, v.d + t1, v.e, v.f, v.g, a_xor_b};
}

template <unsigned... T>
[[gnu::always_inline]] inline void sha512_steps(sha512_vars& v, std::uint64_t* w,
                                                const std::uint8_t* block,
                                                std::integer_sequence<unsigned, T...>) {
  (sha512_step<T>(v, w, block), ...);
}

}  // namespace

namespace detail {

void sha512_blocks_portable(std::uint64_t* state, const std::uint8_t* blocks, std::uint32_t count) {
  std::uint64_t w[16];
  for (std::uint32_t n = 0; n < count; ++n) {
    sha512_vars v = {state[0], state[1], state[2], state[3],           state[4],
                     state[5], state[6], state[7], state[1] ^ state[2]};
    sha512_steps(v, w, blocks + 128U * n, std::make_integer_sequence<unsigned, 80>{});
    state[0] += v.a;
    state[1] += v.b;
    state[2] += v.c;
    state[3] += v.d;
    state[4] += v.e;
    state[5] += v.f;
    state[6] += v.g;
    state[7] += v.h;
  }
  // The schedule determines the last block, which may hold a password.
  mem_zero(w, sizeof w);
}

}  // namespace detail

namespace {

using sha512_blocks_fn = void (*)(std::uint64_t*, const std::uint8_t*, std::uint32_t);

constexpr detail::kernel_entry<sha512_kernel, sha512_blocks_fn> sha512_kernels[] = {
    {sha512_kernel::portable, detail::sha512_blocks_portable, nullptr},
#if defined(SCHEMEHASH_HAVE_SHA512_AVX512)
    {sha512_kernel::avx512, detail::sha512_blocks_avx512,
     [] {
       using detail::cpu_feature;
       return detail::cpu_has({cpu_feature::avx2, cpu_feature::avx512f, cpu_feature::avx512bw,
                               cpu_feature::avx512vl, cpu_feature::bmi1, cpu_feature::bmi2});
     }},
#endif
#if defined(SCHEMEHASH_HAVE_SHA512_AVX2)
    {sha512_kernel::avx2, detail::sha512_blocks_avx2,
     [] {
       using detail::cpu_feature;
       return detail::cpu_has({cpu_feature::avx2, cpu_feature::bmi1, cpu_feature::bmi2});
     }},
#endif
};

// FIPS 180-4's example "abc" (one block) takes the initial values to the
// digest DDAF35A193617ABA CC417349AE204131 12E6FA4E89A97EA2 0A9EEEE64B55D39A
// 2192992A274FC1A8 36BA3C23A3FEEBBD 454D4423643CE80E 2A9AC94FA54CA49F.
bool sha512_known_answer(sha512_blocks_fn blocks) {
  std::uint8_t block[128] = {'a', 'b', 'c', 0x80};
  block[127] = 24;
  std::uint64_t state[8];
  for (unsigned i = 0; i < 8; ++i) {
    state[i] = sha512_initial_state[i];
  }
  blocks(state, block, 1);
  constexpr std::uint64_t expected[8] = {0xddaf35a193617aba, 0xcc417349ae204131, 0x12e6fa4e89a97ea2,
                                         0x0a9eeee64b55d39a, 0x2192992a274fc1a8, 0x36ba3c23a3feebbd,
                                         0x454d4423643ce80e, 0x2a9ac94fa54ca49f};
  bool same = true;
  for (unsigned i = 0; i < 8; ++i) {
    same = same && state[i] == expected[i];
  }
  return same;
}

constinit detail::kernel_dispatch sha512_dispatch{sha512_kernels, sha512_known_answer};

}  // namespace

namespace detail {

bool sha512_kernel_available(sha512_kernel kernel) { return sha512_dispatch.available(kernel); }

bool sha512_force_kernel(sha512_kernel kernel) { return sha512_dispatch.force(kernel); }

sha512_kernel sha512_active_kernel() { return sha512_dispatch.active(); }

}  // namespace detail

namespace {

void sha512_start(sha512_ctx* ctx, const std::uint64_t (&initial)[8]) {
  for (unsigned i = 0; i < 8; ++i) {
    ctx->state[i] = initial[i];
  }
  ctx->count[0] = 0;
  ctx->count[1] = 0;
}

}  // namespace

void sha512_init(sha512_ctx* ctx) { sha512_start(ctx, sha512_initial_state); }

void sha384_init(sha512_ctx* ctx) { sha512_start(ctx, sha384_initial_state); }

namespace {

// The whole of sha512_update.
[[gnu::always_inline]] inline void sha512_absorb(sha512_ctx* ctx, const std::uint8_t* data,
                                                 std::uint32_t len) {
  const auto index = static_cast<std::uint32_t>(ctx->count[0] >> 3) & 127U;

  // The bit count grows by 8 * len modulo 2^128: the low word takes
  // 8 * len, which a 64-bit word holds whole for any 32-bit len (nothing is
  // pushed out), and a wrap carries one into the high word.
  const std::uint64_t bits = std::uint64_t{len} << 3;
  ctx->count[0] += bits;
  if (ctx->count[0] < bits) {
    ++ctx->count[1];
  }

  const std::uint32_t take = 128U - index;
  if (len < take) {
    detail::copy_short(ctx->buffer + index, data, len);
    return;
  }
  const auto blocks = sha512_dispatch.kernel();
  if (index == 0U) {
    // Nothing pending: every whole block straight from the caller's memory.
    const std::uint32_t whole = len / 128U;
    blocks(ctx->state, data, whole);
    mem_copy(ctx->buffer, len - 128U * whole, data + 128U * whole);
    return;
  }
  mem_copy(ctx->buffer + index, take, data);
  blocks(ctx->state, ctx->buffer, 1);
  // Whole blocks go straight from the caller's memory, all in one call.
  const std::uint32_t whole = (len - take) / 128U;
  if (whole != 0U) {
    blocks(ctx->state, data + take, whole);
  }
  const std::uint32_t done = take + 128U * whole;
  mem_copy(ctx->buffer, len - done, data + done);
}

// sha512_final and sha384_final: the digest is the first `Words` state words.
template <unsigned Words>
void sha512_finish(std::uint8_t* digest, sha512_ctx* ctx) {
  // Section 5.1.2: the message, 0x80, zeros until 112 bytes of the last block
  // are taken, then the bit length before padding as a big-endian 128-bit
  // number. The padding goes straight into the buffer, and the count grows
  // by the 1 to 128 padding bytes and the 16 of the length, so that the
  // context ends exactly as if they had gone through sha512_update.
  const auto index = static_cast<std::uint32_t>(ctx->count[0] >> 3) & 127U;
  const std::uint64_t high = detail::big_endian_word(ctx->count[1]);
  const std::uint64_t low = detail::big_endian_word(ctx->count[0]);
  const std::uint32_t pad = index < 112U ? 112U - index : 240U - index;
  const std::uint64_t bits = std::uint64_t{pad + 16U} << 3;
  ctx->count[0] += bits;
  if (ctx->count[0] < bits) {
    ++ctx->count[1];
  }

  const auto blocks = sha512_dispatch.kernel();
  detail::pad_final_block<128>(ctx->buffer, index, high, low,
                               [&](const std::uint8_t* b) { blocks(ctx->state, b, 1); });

  if (digest == nullptr) {
    return;
  }
  for (unsigned i = 0; i < Words; ++i) {
    store64_be(digest + 8 * i, ctx->state[i]);
  }
  mem_zero(ctx, sizeof *ctx);
}

}  // namespace

void sha512_update(sha512_ctx* ctx, const std::uint8_t* data, std::uint32_t len) {
  sha512_absorb(ctx, data, len);
}

void sha384_update(sha512_ctx* ctx, const std::uint8_t* data, std::uint32_t len) {
  sha512_absorb(ctx, data, len);
}

void sha512_final(std::uint8_t* digest, sha512_ctx* ctx) { sha512_finish<8>(digest, ctx); }

void sha384_final(std::uint8_t* digest, sha512_ctx* ctx) { sha512_finish<6>(digest, ctx); }

void sha512_transform(sha512_ctx* ctx, const std::uint8_t* block) {
  sha512_dispatch.kernel()(ctx->state, block, 1);
}

namespace {

// _final_hex, _hex and _base64 of both digests, through their init and final.
template <std::uint32_t Length, void (*Init)(sha512_ctx*),
          void (*Update)(sha512_ctx*, const std::uint8_t*, std::uint32_t),
          void (*Final)(std::uint8_t*, sha512_ctx*)>
struct sha512_text {
  static char* final_hex(sha512_ctx* ctx, char* buf) {
    if (buf == nullptr) {
      return nullptr;
    }
    std::uint8_t digest[Length];
    Final(digest, ctx);
    hex_encode(buf, digest, static_cast<std::int32_t>(Length));
    buf[2 * Length] = '\0';
    mem_zero(digest, sizeof digest);
    return buf;
  }

  static char* hex(const std::uint8_t* data, std::uint32_t len, char* buf) {
    sha512_ctx ctx;
    Init(&ctx);
    Update(&ctx, data, len);
    char* result = final_hex(&ctx, buf);
    // With a null `buf` the context still holds the message's tail.
    mem_zero(&ctx, sizeof ctx);
    return result;
  }

  static char* base64(const std::uint8_t* data, std::uint32_t len, char* out,
                      std::uint32_t outcap) {
    sha512_ctx ctx;
    std::uint8_t digest[Length];
    Init(&ctx);
    Update(&ctx, data, len);
    Final(digest, &ctx);
    if (base64_encode(digest, Length, out, outcap) < 0 && outcap != 0U) {
      out[0] = '\0';
    }
    mem_zero(&ctx, sizeof ctx);
    mem_zero(digest, sizeof digest);
    return out;
  }
};

using sha512_text_ops = sha512_text<sha512_digest_length, sha512_init, sha512_update, sha512_final>;
using sha384_text_ops = sha512_text<sha384_digest_length, sha384_init, sha384_update, sha384_final>;

}  // namespace

char* sha512_final_hex(sha512_ctx* ctx, char* buf) { return sha512_text_ops::final_hex(ctx, buf); }

char* sha512_hex(const std::uint8_t* data, std::uint32_t len, char* buf) {
  return sha512_text_ops::hex(data, len, buf);
}

char* sha512_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap) {
  return sha512_text_ops::base64(data, len, out, outcap);
}

char* sha384_final_hex(sha512_ctx* ctx, char* buf) { return sha384_text_ops::final_hex(ctx, buf); }

char* sha384_hex(const std::uint8_t* data, std::uint32_t len, char* buf) {
  return sha384_text_ops::hex(data, len, buf);
}

char* sha384_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap) {
  return sha384_text_ops::base64(data, len, out, outcap);
}

}  // namespace schemehash
