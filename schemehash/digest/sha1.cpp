#include "schemehash/digest/sha1.hpp"

#include "schemehash/codec/base64.hpp"
#include "schemehash/support/bytes.hpp"
#include "schemehash/support/endian.hpp"

namespace schemehash {

std::uint32_t sha1_workspace[16];

namespace {

using detail::load32_be;
using detail::rotl32;
using detail::store32_be;

// FIPS 180-1, section 7: the initial values H0..H4.
constexpr std::uint32_t sha1_initial_state[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476,
                                                 0xc3d2e1f0};

// FIPS 180-1, section 6: K(t) for steps 0-19, 20-39, 40-59 and 60-79.
constexpr std::uint32_t sha1_round_constants[4] = {0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xca62c1d6};

// FIPS 180-1, section 4: the padding, one 0x80 byte and then zeros. They are
// absorbed one byte per update.
constexpr std::uint8_t sha1_padding[64] = {0x80};

// Lowercase hex digits of the hex text form.
constexpr char sha1_hex_digits[] = "0123456789abcdef";

// FIPS 180-1, section 5: f(t; B, C, D) for the four groups of 20 steps.
constexpr std::uint32_t sha1_choose(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return (b & c) | (~b & d);
}
constexpr std::uint32_t sha1_parity(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return b ^ c ^ d;
}
constexpr std::uint32_t sha1_majority(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return (b & c) | (b & d) | (c & d);
}

// FIPS 180-1, section 8 (alternate method): W(t) lives in slot t mod 16 of
// the workspace; from step 16 on it replaces W(t-16) there.
inline std::uint32_t sha1_schedule(std::uint32_t* w, unsigned t) {
  if (t >= 16) {
    w[t & 15U] = rotl32(w[(t - 3) & 15U] ^ w[(t - 8) & 15U] ^ w[(t - 14) & 15U] ^ w[t & 15U], 1);
  }
  return w[t & 15U];
}

struct sha1_vars {
  std::uint32_t a, b, c, d, e;
};

// TEMP = S^5(A) + f(t; B, C, D) + E + W(t) + K(t); E = D; D = C; C = S^30(B); B = A; A = TEMP.
inline void sha1_step(sha1_vars& v, std::uint32_t f, std::uint32_t w, std::uint32_t k) {
  const std::uint32_t temp = rotl32(v.a, 5) + f + v.e + w + k;
  v.e = v.d;
  v.d = v.c;
  v.c = rotl32(v.b, 30);
  v.b = v.a;
  v.a = temp;
}

}  // namespace

void sha1_init(sha1_ctx* ctx) {
  for (unsigned i = 0; i < 5; ++i) {
    ctx->state[i] = sha1_initial_state[i];
  }
  ctx->count[0] = 0;
  ctx->count[1] = 0;
}

void sha1_transform(sha1_ctx* ctx, const std::uint8_t* block) {
  std::uint32_t* w = sha1_workspace;
  // W(0)..W(15): the block's words, most significant byte first.
  for (unsigned t = 0; t < 16; ++t) {
    w[t] = load32_be(block + 4 * t);
  }

  sha1_vars v = {ctx->state[0], ctx->state[1], ctx->state[2], ctx->state[3], ctx->state[4]};
  unsigned t = 0;
  for (; t < 20; ++t) {
    sha1_step(v, sha1_choose(v.b, v.c, v.d), sha1_schedule(w, t), sha1_round_constants[0]);
  }
  for (; t < 40; ++t) {
    sha1_step(v, sha1_parity(v.b, v.c, v.d), sha1_schedule(w, t), sha1_round_constants[1]);
  }
  for (; t < 60; ++t) {
    sha1_step(v, sha1_majority(v.b, v.c, v.d), sha1_schedule(w, t), sha1_round_constants[2]);
  }
  for (; t < 80; ++t) {
    sha1_step(v, sha1_parity(v.b, v.c, v.d), sha1_schedule(w, t), sha1_round_constants[3]);
  }

  ctx->state[0] += v.a;
  ctx->state[1] += v.b;
  ctx->state[2] += v.c;
  ctx->state[3] += v.d;
  ctx->state[4] += v.e;
}

void sha1_update(sha1_ctx* ctx, const std::uint8_t* data, std::uint32_t len) {
  const std::uint32_t j = (ctx->count[0] >> 3) & 63U;

  // The bit count grows by 8 * len modulo 2^64: a wrap of the low word
  // carries one into the high word, which also takes the bits of 8 * len
  // that the shift pushed out.
  const std::uint32_t old_lo = ctx->count[0];
  ctx->count[0] += len << 3;
  if (ctx->count[0] < old_lo) {
    ++ctx->count[1];
  }
  ctx->count[1] += len >> 29;

  if (len <= 63U - j) {
    mem_copy(ctx->buffer + j, len, data);
    return;
  }

  mem_copy(ctx->buffer + j, 64U - j, data);
  sha1_transform(ctx, ctx->buffer);
  // Whole blocks go straight from the caller's memory.
  std::uint32_t i = 64U - j;
  for (; len - i >= 64U; i += 64U) {
    sha1_transform(ctx, data + i);
  }
  mem_copy(ctx->buffer, len - i, data + i);
}

void sha1_final(std::uint8_t* digest, sha1_ctx* ctx) {
  // The message's bit length, big-endian 64-bit, taken before any padding.
  std::uint8_t length[8];
  store32_be(length, ctx->count[1]);
  store32_be(length + 4, ctx->count[0]);

  // 0x80, then zeros until 56 bytes are pending, one byte per update.
  sha1_update(ctx, sha1_padding, 1);
  for (std::uint32_t i = 1; (ctx->count[0] & 504U) != 448U; ++i) {
    sha1_update(ctx, sha1_padding + i, 1);
  }
  sha1_update(ctx, length, 8);

  if (digest == nullptr) {
    return;
  }
  for (unsigned i = 0; i < 5; ++i) {
    store32_be(digest + 4 * i, ctx->state[i]);
  }
  mem_zero(ctx, sizeof *ctx);
}

char* sha1_final_hex(sha1_ctx* ctx, char* buf) {
  if (buf == nullptr) {
    return nullptr;
  }
  std::uint8_t digest[sha1_digest_length];
  sha1_final(digest, ctx);
  for (std::uint32_t i = 0; i < sha1_digest_length; ++i) {
    buf[2 * i] = sha1_hex_digits[digest[i] >> 4];
    buf[2 * i + 1] = sha1_hex_digits[digest[i] & 0x0fU];
  }
  buf[2 * sha1_digest_length] = '\0';
  mem_zero(digest, sizeof digest);
  return buf;
}

char* sha1_hex(const std::uint8_t* data, std::uint32_t len, char* buf) {
  sha1_ctx ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, data, len);
  char* result = sha1_final_hex(&ctx, buf);
  // With a null `buf` the context still holds the message's tail.
  mem_zero(&ctx, sizeof ctx);
  return result;
}

char* sha1_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap) {
  sha1_ctx ctx;
  std::uint8_t digest[sha1_digest_length];
  sha1_init(&ctx);
  sha1_update(&ctx, data, len);
  sha1_final(digest, &ctx);
  static_cast<void>(base64_encode(digest, sha1_digest_length, out, outcap));
  mem_zero(&ctx, sizeof ctx);
  mem_zero(digest, sizeof digest);
  return out;
}

}  // namespace schemehash
