#include "schemehash/digest/md4.hpp"

#include <utility>

#include "schemehash/codec/base64.hpp"
#include "schemehash/codec/hex.hpp"
#include "schemehash/detail/barrier.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::fence;
using detail::hold;
using detail::load32_le;
using detail::md4_initial_state;
using detail::md4_rotations;
using detail::md4_round_constants;
using detail::md4_words;
using detail::rotl32;
using detail::store32_le;

// RFC 1320, section 3.1: one 0x80 byte, then zeros; a finish uses 1 to 64 of them.
constexpr std::uint8_t md4_padding[64] = {0x80};

struct md4_vars {
  std::uint32_t a, b, c, d;
};

// RFC 1320, section 3.4: step T,
//   a = (a + FUN(b, c, d) + X[k] + constant) <<< s,
// after which the words move one place, (a, b, c, d) = (d, a, b, c). FUN is
// F in steps 0-15, G in 16-31 and H in 32-47, each written in an equal form
// that needs as few operations as possible once b, the word the previous
// step produced, is known; the message word and the constant, which do not
// wait for it, go in first and are held there:
//   F = (b & c) | (~b & d) picks c where b is 1 and d where it is 0, which is
//       d ^ (b & (c ^ d));
//   G = (b & c) | (b & d) | (c & d), the majority: c & d where c and d agree,
//       b where they differ; the two cases share no bit, so they may be added
//       one at a time, c & d before b is known;
//   H = b ^ c ^ d.
// Each round starts with a fence on X, so that its words are read from X and
// not from copies the compiler might spill where the wipe of X cannot reach.
template <unsigned T>
[[gnu::always_inline]] inline void md4_step(md4_vars& v, const std::uint32_t* x) {
  if constexpr (T % 16 == 0) {
    fence(x);
  }
  std::uint32_t a = v.a + x[md4_words[T]];
  if constexpr (T >= 16) {
    a += md4_round_constants[T / 16];
  }
  hold(a);
  if constexpr (T < 16) {
    a += v.d ^ (v.b & (v.c ^ v.d));
  } else if constexpr (T < 32) {
    a += v.c & v.d;
    hold(a);
    a += v.b & (v.c ^ v.d);
  } else {
    a += v.b ^ (v.c ^ v.d);
  }
  a = rotl32(a, md4_rotations[T]);
  v = {v.d, a, v.b, v.c};
}

template <unsigned... T>
[[gnu::always_inline]] inline void md4_steps(md4_vars& v, const std::uint32_t* x,
                                             std::integer_sequence<unsigned, T...>) {
  (md4_step<T>(v, x), ...);
}

}  // namespace

namespace detail {

void md4_blocks_portable(std::uint32_t* state, const std::uint8_t* blocks, std::uint32_t count) {
  md4_vars h = {state[0], state[1], state[2], state[3]};
  // RFC 1320, section 3.4: X[j] is bytes 4j..4j+3 of the block, little-endian.
  std::uint32_t x[16];
  for (std::uint32_t n = 0; n < count; ++n) {
    for (unsigned j = 0; j < 16; ++j) {
      x[j] = load32_le(blocks + 64U * n + 4U * j);
    }
    md4_vars v = h;
    md4_steps(v, x, std::make_integer_sequence<unsigned, 48>{});
    h.a += v.a;
    h.b += v.b;
    h.c += v.c;
    h.d += v.d;
  }
  state[0] = h.a;
  state[1] = h.b;
  state[2] = h.c;
  state[3] = h.d;
  // X holds message words, which may be a password.
  mem_zero(x, sizeof x);
}

}  // namespace detail

void md4_init(md4_ctx* ctx) {
  for (unsigned i = 0; i < 4; ++i) {
    ctx->state[i] = md4_initial_state[i];
  }
  ctx->count[0] = 0;
  ctx->count[1] = 0;
}

namespace {

// The whole of md4_update, inlined into md4_final as well, where the
// compiler then knows the lengths.
[[gnu::always_inline]] inline void md4_absorb(md4_ctx* ctx, const std::uint8_t* data,
                                              std::uint32_t len) {
  const std::uint32_t index = (ctx->count[0] >> 3) & 63U;

  // The bit count grows by 8 * len modulo 2^64: the low word takes len << 3
  // (a wrap carries one into the high word), the high word takes the bits of
  // 8 * len that the shift pushed out.
  const std::uint32_t bits = len << 3;
  ctx->count[0] += bits;
  if (ctx->count[0] < bits) {
    ++ctx->count[1];
  }
  ctx->count[1] += len >> 29;

  const std::uint32_t take = 64U - index;
  if (len < take) {
    mem_copy(ctx->buffer + index, len, data);
    return;
  }
  mem_copy(ctx->buffer + index, take, data);
  detail::md4_blocks_portable(ctx->state, ctx->buffer, 1);
  // Whole blocks go straight from the caller's memory, all in one call.
  const std::uint32_t whole = (len - take) / 64U;
  if (whole != 0U) {
    detail::md4_blocks_portable(ctx->state, data + take, whole);
  }
  const std::uint32_t done = take + 64U * whole;
  mem_copy(ctx->buffer, len - done, data + done);
}

}  // namespace

void md4_update(md4_ctx* ctx, const std::uint8_t* data, std::uint32_t len) {
  md4_absorb(ctx, data, len);
}

void md4_final(std::uint8_t* digest, md4_ctx* ctx) {
  // The length field is the bit count before padding, low word first, each
  // word little-endian (RFC 1320, section 3.2).
  std::uint8_t length[8];
  store32_le(length, ctx->count[0]);
  store32_le(length + 4, ctx->count[1]);

  // Pad to 56 bytes modulo 64: one more block when fewer than 56 bytes wait,
  // two otherwise.
  const std::uint32_t index = (ctx->count[0] >> 3) & 63U;
  const std::uint32_t pad = index < 56U ? 56U - index : 120U - index;
  md4_absorb(ctx, md4_padding, pad);
  md4_absorb(ctx, length, 8);

  if (digest == nullptr) {
    return;
  }
  for (unsigned i = 0; i < 4; ++i) {
    store32_le(digest + 4 * i, ctx->state[i]);
  }
  mem_zero(ctx, sizeof *ctx);
}

void md4_transform(md4_ctx* ctx, const std::uint8_t* block) {
  detail::md4_blocks_portable(ctx->state, block, 1);
}

char* md4_final_hex(md4_ctx* ctx, char* buf) {
  if (buf == nullptr) {
    return nullptr;
  }
  std::uint8_t digest[md4_digest_length];
  md4_final(digest, ctx);
  hex_encode(buf, digest, static_cast<std::int32_t>(md4_digest_length));
  buf[2 * md4_digest_length] = '\0';
  mem_zero(digest, sizeof digest);
  return buf;
}

char* md4_hex(const std::uint8_t* data, std::uint32_t len, char* buf) {
  md4_ctx ctx;
  md4_init(&ctx);
  md4_update(&ctx, data, len);
  char* result = md4_final_hex(&ctx, buf);
  // With a null `buf` the context still holds the message's tail.
  mem_zero(&ctx, sizeof ctx);
  return result;
}

char* md4_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap) {
  md4_ctx ctx;
  std::uint8_t digest[md4_digest_length];
  md4_init(&ctx);
  md4_update(&ctx, data, len);
  md4_final(digest, &ctx);
  if (base64_encode(digest, md4_digest_length, out, outcap) < 0 && outcap != 0U) {
    out[0] = '\0';
  }
  mem_zero(&ctx, sizeof ctx);
  mem_zero(digest, sizeof digest);
  return out;
}

}  // namespace schemehash
