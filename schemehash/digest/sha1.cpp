#include "schemehash/digest/sha1.hpp"

#include <utility>

#include "schemehash/codec/base64.hpp"
#include "schemehash/codec/hex.hpp"
#include "schemehash/detail/cpu.hpp"
#include "schemehash/detail/dispatch.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/digest/detail/bit_count.hpp"
#include "schemehash/digest/detail/copy_short.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/final_block.hpp"
#include "schemehash/digest/detail/sha1_kernel.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

constinit thread_local std::uint32_t sha1_workspace[16];

namespace {

using detail::load32_be;
using detail::rotl32;
using detail::sha1_initial_state;
using detail::sha1_kernel;
using detail::sha1_round_constants;
using detail::store32_be;

struct sha1_vars {
  std::uint32_t a, b, c, d, e;
};

// Step T of FIPS 180-1 on one block, the schedule kept in the workspace `w`
// as the alternate method of section 8 prescribes: W(t) lives in slot t mod
// 16; steps 0 to 15 store the block's big-endian words there, and from step
// 16 on W(t) = S^1(W(t-3) ^ W(t-8) ^ W(t-14) ^ W(t-16)) replaces W(t-16).
//
// TEMP = S^5(A) + f(t; B, C, D) + E + W(t) + K(t); E = D; D = C; C = S^30(B);
// B = A; A = TEMP. The functions of section 5 appear in equal forms with
// fewer operations: f = (B & C) | (~B & D) as D ^ (B & (C ^ D)), and the
// majority (B & C) | (B & D) | (C & D) as (B & C) + (D & (B ^ C)), whose two
// terms share no bit.
template <unsigned T>
[[gnu::always_inline]] inline void sha1_step(sha1_vars& v, std::uint32_t* w,
                                             const std::uint8_t* block) {
  std::uint32_t wt = 0;
  if constexpr (T < 16) {
    wt = load32_be(block + 4 * T);
  } else {
    wt = rotl32(w[(T - 3) & 15U] ^ w[(T - 8) & 15U] ^ w[(T - 14) & 15U] ^ w[T & 15U], 1);
  }
  w[T & 15U] = wt;

  std::uint32_t f = 0;
  if constexpr (T < 20) {
    f = v.d ^ (v.b & (v.c ^ v.d));
  } else if constexpr (T < 40 || T >= 60) {
    f = v.b ^ v.c ^ v.d;
  } else {
    f = (v.b & v.c) + (v.d & (v.b ^ v.c));
  }
  const std::uint32_t temp = rotl32(v.a, 5) + f + v.e + wt + sha1_round_constants[T / 20];
  v.e = v.d;
  v.d = v.c;
  v.c = rotl32(v.b, 30);
  v.b = v.a;
  v.a = temp;
}

template <unsigned... T>
[[gnu::always_inline]] inline void sha1_steps(sha1_vars& v, std::uint32_t* w,
                                              const std::uint8_t* block,
                                              std::integer_sequence<unsigned, T...>) {
  (sha1_step<T>(v, w, block), ...);
}

}  // namespace

namespace detail {

void sha1_blocks_portable(std::uint32_t* state, const std::uint8_t* blocks, std::uint32_t count) {
  sha1_vars h = {state[0], state[1], state[2], state[3], state[4]};
  for (std::uint32_t n = 0; n < count; ++n) {
    sha1_vars v = h;
    sha1_steps(v, sha1_workspace, blocks + 64U * n, std::make_integer_sequence<unsigned, 80>{});
    h.a += v.a;
    h.b += v.b;
    h.c += v.c;
    h.d += v.d;
    h.e += v.e;
  }
  state[0] = h.a;
  state[1] = h.b;
  state[2] = h.c;
  state[3] = h.d;
  state[4] = h.e;
}

}  // namespace detail

namespace {

using sha1_blocks_fn = void (*)(std::uint32_t*, const std::uint8_t*, std::uint32_t);

constexpr detail::kernel_entry<sha1_kernel, sha1_blocks_fn> sha1_kernels[] = {
    {sha1_kernel::portable, detail::sha1_blocks_portable, nullptr},
#if defined(SCHEMEHASH_HAVE_SHA1_SHANI)
    {sha1_kernel::shani, detail::sha1_blocks_shani,
     [] {
       using detail::cpu_feature;
       return detail::cpu_has({cpu_feature::sha, cpu_feature::ssse3, cpu_feature::sse41});
     }},
#endif
};

// FIPS 180-1, appendix A: the one block of "abc" takes the initial values
// to the digest A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D.
bool sha1_known_answer(sha1_blocks_fn blocks) {
  std::uint8_t block[64] = {'a', 'b', 'c', 0x80};
  block[63] = 24;
  std::uint32_t state[5];
  for (unsigned i = 0; i < 5; ++i) {
    state[i] = sha1_initial_state[i];
  }
  blocks(state, block, 1);
  return state[0] == 0xa9993e36U && state[1] == 0x4706816aU && state[2] == 0xba3e2571U &&
         state[3] == 0x7850c26cU && state[4] == 0x9cd0d89dU;
}

constinit detail::kernel_dispatch sha1_dispatch{sha1_kernels, sha1_known_answer};

}  // namespace

namespace detail {

bool sha1_kernel_available(sha1_kernel kernel) { return sha1_dispatch.available(kernel); }

bool sha1_force_kernel(sha1_kernel kernel) { return sha1_dispatch.force(kernel); }

sha1_kernel sha1_active_kernel() { return sha1_dispatch.active(); }

}  // namespace detail

void sha1_init(sha1_ctx* ctx) {
  for (unsigned i = 0; i < 5; ++i) {
    ctx->state[i] = sha1_initial_state[i];
  }
  detail::store_bit_count(ctx->count, 0);
}

namespace {

// The whole of sha1_update, inlined into sha1_final as well, where the
// compiler then knows the lengths.
[[gnu::always_inline]] inline void sha1_absorb(sha1_ctx* ctx, const std::uint8_t* data,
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
  const auto blocks = sha1_dispatch.kernel();
  if (index == 0U) {
    // Nothing pending: every whole block straight from the caller's memory.
    const std::uint32_t whole = len / 64U;
    blocks(ctx->state, data, whole);
    mem_copy(ctx->buffer, len - 64U * whole, data + 64U * whole);
    return;
  }
  mem_copy(ctx->buffer + index, take, data);
  blocks(ctx->state, ctx->buffer, 1);
  // Whole blocks go straight from the caller's memory, all in one call of
  // the kernel; the workspace ends up as the last of them leaves it.
  const std::uint32_t whole = (len - take) / 64U;
  if (whole != 0U) {
    blocks(ctx->state, data + take, whole);
  }
  const std::uint32_t done = take + 64U * whole;
  mem_copy(ctx->buffer, len - done, data + done);
}

}  // namespace

void sha1_update(sha1_ctx* ctx, const std::uint8_t* data, std::uint32_t len) {
  sha1_absorb(ctx, data, len);
}

void sha1_final(std::uint8_t* digest, sha1_ctx* ctx) {
  // FIPS 180-1, section 4: the message, 0x80, zeros until 56 bytes of the
  // last block are taken, then the bit length before padding as a big-endian
  // 64-bit number. The padding goes straight into the buffer, and the count
  // grows by the 1 to 64 padding bytes and the 8 of the length, so that the
  // context ends exactly as if they had gone through sha1_update.
  const std::uint64_t count = detail::load_bit_count(ctx->count);
  const auto index = static_cast<std::uint32_t>(count >> 3) & 63U;
  const std::uint64_t length = detail::big_endian_word(count);
  const std::uint32_t pad = index < 56U ? 56U - index : 120U - index;
  detail::store_bit_count(ctx->count, count + (std::uint64_t{pad + 8U} << 3));

  const auto blocks = sha1_dispatch.kernel();
  detail::pad_final_block<64>(ctx->buffer, index, 0, length,
                              [&](const std::uint8_t* b) { blocks(ctx->state, b, 1); });

  if (digest == nullptr) {
    return;
  }
  store32_be(digest, ctx->state[0]);
  store32_be(digest + 4, ctx->state[1]);
  store32_be(digest + 8, ctx->state[2]);
  store32_be(digest + 12, ctx->state[3]);
  store32_be(digest + 16, ctx->state[4]);
  mem_zero(ctx, sizeof *ctx);
  // The workspace's 16 schedule words determine the last block, which may
  // hold the end of a password.
  mem_zero(sha1_workspace, sizeof sha1_workspace);
}

void sha1_transform(sha1_ctx* ctx, const std::uint8_t* block) {
  sha1_dispatch.kernel()(ctx->state, block, 1);
}

char* sha1_final_hex(sha1_ctx* ctx, char* buf) {
  if (buf == nullptr) {
    return nullptr;
  }
  std::uint8_t digest[sha1_digest_length];
  sha1_final(digest, ctx);
  hex_encode(buf, digest, static_cast<std::int32_t>(sha1_digest_length));
  buf[2 * sha1_digest_length] = '\0';
  mem_zero(digest, sizeof digest);
  return buf;
}

char* sha1_hex(const std::uint8_t* data, std::uint32_t len, char* buf) {
  sha1_ctx ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, data, len);
  char* result = sha1_final_hex(&ctx, buf);
  // With a null `buf` the context and the workspace still hold the message's
  // tail.
  mem_zero(&ctx, sizeof ctx);
  mem_zero(sha1_workspace, sizeof sha1_workspace);
  return result;
}

char* sha1_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap) {
  sha1_ctx ctx;
  std::uint8_t digest[sha1_digest_length];
  sha1_init(&ctx);
  sha1_update(&ctx, data, len);
  sha1_final(digest, &ctx);
  if (base64_encode(digest, sha1_digest_length, out, outcap) < 0 && outcap != 0U) {
    out[0] = '\0';
  }
  mem_zero(&ctx, sizeof ctx);
  mem_zero(digest, sizeof digest);
  return out;
}

}  // namespace schemehash
