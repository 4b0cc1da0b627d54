#include "schemehash/digest/sha256.hpp"

#include <utility>

#include "schemehash/codec/base64.hpp"
#include "schemehash/codec/hex.hpp"
#include "schemehash/detail/barrier.hpp"
#include "schemehash/detail/cpu.hpp"
#include "schemehash/detail/dispatch.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/digest/detail/bit_count.hpp"
#include "schemehash/digest/detail/copy_short.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/final_block.hpp"
#include "schemehash/digest/detail/sha256_kernel.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::hold;
using detail::load32_be;
using detail::rotr32;
using detail::sha224_initial_state;
using detail::sha256_initial_state;
using detail::sha256_kernel;
using detail::sha256_round_constants;
using detail::store32_be;

// The working variables a..h of section 6.2.2, and b ^ c, which the majority
// below reuses from the step before.
struct sha256_vars {
  std::uint32_t a, b, c, d, e, f, g, h;
  std::uint32_t b_xor_c;
};

// Step T of FIPS 180-4, section 6.2.2, the schedule kept in the 16 words `w`
// (W(t) lives in slot t mod 16): steps 0 to 15 store the block's big-endian
// words there, and from step 16 on
//   W(t) = sigma1(W(t-2)) + W(t-7) + sigma0(W(t-15)) + W(t-16)
// replaces W(t-16). Then
//   T1 = h + Sigma1(e) + Ch(e, f, g) + K(t) + W(t),  T2 = Sigma0(a) + Maj(a, b, c),
//   h = g, g = f, f = e, e = d + T1, d = c, c = b, b = a, a = T1 + T2,
// with the functions of section 4.1.2 in equal forms of fewer operations:
// Ch = (e & f) ^ (~e & g) picks f where e is 1 and g where it is 0, which is
// g ^ (e & (f ^ g)); Maj = (a & b) ^ (a & c) ^ (b & c) is b where a and b
// agree and c where they differ, b ^ ((a ^ b) & (b ^ c)), and a ^ b is the
// next step's b ^ c. h + K(t) + W(t) does not wait for the step before, so
// it goes in first and is held there.
template <unsigned T>
[[gnu::always_inline]] inline void sha256_step(sha256_vars& v, std::uint32_t* w,
                                               const std::uint8_t* block) {
  std::uint32_t wt = 0;
  if constexpr (T < 16) {
    wt = load32_be(block + 4 * T);
  } else {
    const std::uint32_t w2 = w[(T - 2) & 15U];
    const std::uint32_t w15 = w[(T - 15) & 15U];
    wt = (rotr32(w2, 17) ^ rotr32(w2, 19) ^ (w2 >> 10)) + w[(T - 7) & 15U] +
         (rotr32(w15, 7) ^ rotr32(w15, 18) ^ (w15 >> 3)) + w[T & 15U];
  }
  w[T & 15U] = wt;

  std::uint32_t t1 = v.h + sha256_round_constants[T] + wt;
  hold(t1);
  t1 += (rotr32(v.e, 6) ^ rotr32(v.e, 11) ^ rotr32(v.e, 25)) + (v.g ^ (v.e & (v.f ^ v.g)));
  const std::uint32_t a_xor_b = v.a ^ v.b;
  const std::uint32_t t2 =
      (rotr32(v.a, 2) ^ rotr32(v.a, 13) ^ rotr32(v.a, 22)) + (v.b ^ (a_xor_b & v.b_xor_c));
  v = {t1 + t2, v.a, v.b, v.c, v.d + t1, v.e, v.f, v.g, a_xor_b};
}

template <unsigned... T>
[[gnu::always_inline]] inline void sha256_steps(sha256_vars& v, std::uint32_t* w,
                                                const std::uint8_t* block,
                                                std::integer_sequence<unsigned, T...>) {
  (sha256_step<T>(v, w, block), ...);
}

}  // namespace

namespace detail {

void sha256_blocks_portable(std::uint32_t* state, const std::uint8_t* blocks, std::uint32_t count) {
  std::uint32_t w[16];
  for (std::uint32_t n = 0; n < count; ++n) {
    sha256_vars v = {state[0], state[1], state[2], state[3],           state[4],
                     state[5], state[6], state[7], state[1] ^ state[2]};
    sha256_steps(v, w, blocks + 64U * n, std::make_integer_sequence<unsigned, 64>{});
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

using sha256_blocks_fn = void (*)(std::uint32_t*, const std::uint8_t*, std::uint32_t);

constexpr detail::kernel_entry<sha256_kernel, sha256_blocks_fn> sha256_kernels[] = {
    {sha256_kernel::portable, detail::sha256_blocks_portable, nullptr},
#if defined(SCHEMEHASH_HAVE_SHA256_SHANI)
    {sha256_kernel::shani, detail::sha256_blocks_shani,
     [] {
       using detail::cpu_feature;
       return detail::cpu_has({cpu_feature::sha, cpu_feature::ssse3, cpu_feature::sse41});
     }},
#endif
};

// FIPS 180-4's example "abc" (one block) takes the initial values to the
// digest BA7816BF 8F01CFEA 414140DE 5DAE2223 B00361A3 96177A9C B410FF61 F20015AD.
bool sha256_known_answer(sha256_blocks_fn blocks) {
  std::uint8_t block[64] = {'a', 'b', 'c', 0x80};
  block[63] = 24;
  std::uint32_t state[8];
  for (unsigned i = 0; i < 8; ++i) {
    state[i] = sha256_initial_state[i];
  }
  blocks(state, block, 1);
  constexpr std::uint32_t expected[8] = {0xba7816bf, 0x8f01cfea, 0x414140de, 0x5dae2223,
                                         0xb00361a3, 0x96177a9c, 0xb410ff61, 0xf20015ad};
  bool same = true;
  for (unsigned i = 0; i < 8; ++i) {
    same = same && state[i] == expected[i];
  }
  return same;
}

constinit detail::kernel_dispatch sha256_dispatch{sha256_kernels, sha256_known_answer};

}  // namespace

namespace detail {

bool sha256_kernel_available(sha256_kernel kernel) { return sha256_dispatch.available(kernel); }

bool sha256_force_kernel(sha256_kernel kernel) { return sha256_dispatch.force(kernel); }

sha256_kernel sha256_active_kernel() { return sha256_dispatch.active(); }

}  // namespace detail

namespace {

void sha256_start(sha256_ctx* ctx, const std::uint32_t (&initial)[8]) {
  for (unsigned i = 0; i < 8; ++i) {
    ctx->state[i] = initial[i];
  }
  detail::store_bit_count(ctx->count, 0);
}

}  // namespace

void sha256_init(sha256_ctx* ctx) { sha256_start(ctx, sha256_initial_state); }

void sha224_init(sha256_ctx* ctx) { sha256_start(ctx, sha224_initial_state); }

namespace {

// The whole of sha256_update.
[[gnu::always_inline]] inline void sha256_absorb(sha256_ctx* ctx, const std::uint8_t* data,
                                                 std::uint32_t len) {
  // The bit count grows by 8 * len modulo 2^64, as one 64-bit number.
  const std::uint64_t count = detail::load_bit_count(ctx->count);
  const auto index = static_cast<std::uint32_t>(count >> 3) & 63U;
  detail::store_bit_count(ctx->count, count + (std::uint64_t{len} << 3));

  const std::uint32_t take = 64U - index;
  if (len < take) {
    detail::copy_short(ctx->buffer + index, data, len);
    return;
  }
  const auto blocks = sha256_dispatch.kernel();
  if (index == 0U) {
    // Nothing pending: every whole block straight from the caller's memory.
    const std::uint32_t whole = len / 64U;
    blocks(ctx->state, data, whole);
    mem_copy(ctx->buffer, len - 64U * whole, data + 64U * whole);
    return;
  }
  mem_copy(ctx->buffer + index, take, data);
  blocks(ctx->state, ctx->buffer, 1);
  // Whole blocks go straight from the caller's memory, all in one call.
  const std::uint32_t whole = (len - take) / 64U;
  if (whole != 0U) {
    blocks(ctx->state, data + take, whole);
  }
  const std::uint32_t done = take + 64U * whole;
  mem_copy(ctx->buffer, len - done, data + done);
}

// sha256_final and sha224_final: the digest is the first `Words` state words.
template <unsigned Words>
void sha256_finish(std::uint8_t* digest, sha256_ctx* ctx) {
  // Section 5.1.1: the message, 0x80, zeros until 56 bytes of the last block
  // are taken, then the bit length before padding as a big-endian 64-bit
  // number. The padding goes straight into the buffer, and the count grows
  // by the 1 to 64 padding bytes and the 8 of the length, so that the
  // context ends exactly as if they had gone through sha256_update.
  const std::uint64_t count = detail::load_bit_count(ctx->count);
  const auto index = static_cast<std::uint32_t>(count >> 3) & 63U;
  const std::uint64_t length = detail::big_endian_word(count);
  const std::uint32_t pad = index < 56U ? 56U - index : 120U - index;
  detail::store_bit_count(ctx->count, count + (std::uint64_t{pad + 8U} << 3));

  const auto blocks = sha256_dispatch.kernel();
  detail::pad_final_block<64>(ctx->buffer, index, 0, length,
                              [&](const std::uint8_t* b) { blocks(ctx->state, b, 1); });

  if (digest == nullptr) {
    return;
  }
  for (unsigned i = 0; i < Words; ++i) {
    store32_be(digest + 4 * i, ctx->state[i]);
  }
  mem_zero(ctx, sizeof *ctx);
}

}  // namespace

void sha256_update(sha256_ctx* ctx, const std::uint8_t* data, std::uint32_t len) {
  sha256_absorb(ctx, data, len);
}

void sha224_update(sha256_ctx* ctx, const std::uint8_t* data, std::uint32_t len) {
  sha256_absorb(ctx, data, len);
}

void sha256_final(std::uint8_t* digest, sha256_ctx* ctx) { sha256_finish<8>(digest, ctx); }

void sha224_final(std::uint8_t* digest, sha256_ctx* ctx) { sha256_finish<7>(digest, ctx); }

void sha256_transform(sha256_ctx* ctx, const std::uint8_t* block) {
  sha256_dispatch.kernel()(ctx->state, block, 1);
}

namespace {

// _final_hex, _hex and _base64 of both digests, through their init and final.
template <std::uint32_t Length, void (*Init)(sha256_ctx*),
          void (*Update)(sha256_ctx*, const std::uint8_t*, std::uint32_t),
          void (*Final)(std::uint8_t*, sha256_ctx*)>
struct sha256_text {
  static char* final_hex(sha256_ctx* ctx, char* buf) {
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
    sha256_ctx ctx;
    Init(&ctx);
    Update(&ctx, data, len);
    char* result = final_hex(&ctx, buf);
    // With a null `buf` the context still holds the message's tail.
    mem_zero(&ctx, sizeof ctx);
    return result;
  }

  static char* base64(const std::uint8_t* data, std::uint32_t len, char* out,
                      std::uint32_t outcap) {
    sha256_ctx ctx;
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

using sha256_text_ops = sha256_text<sha256_digest_length, sha256_init, sha256_update, sha256_final>;
using sha224_text_ops = sha256_text<sha224_digest_length, sha224_init, sha224_update, sha224_final>;

}  // namespace

char* sha256_final_hex(sha256_ctx* ctx, char* buf) { return sha256_text_ops::final_hex(ctx, buf); }

char* sha256_hex(const std::uint8_t* data, std::uint32_t len, char* buf) {
  return sha256_text_ops::hex(data, len, buf);
}

char* sha256_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap) {
  return sha256_text_ops::base64(data, len, out, outcap);
}

char* sha224_final_hex(sha256_ctx* ctx, char* buf) { return sha224_text_ops::final_hex(ctx, buf); }

char* sha224_hex(const std::uint8_t* data, std::uint32_t len, char* buf) {
  return sha224_text_ops::hex(data, len, buf);
}

char* sha224_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap) {
  return sha224_text_ops::base64(data, len, out, outcap);
}

}  // namespace schemehash
