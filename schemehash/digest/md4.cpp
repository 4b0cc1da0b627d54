#include "schemehash/digest/md4.hpp"

#include "schemehash/codec/base64.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::load32_le;
using detail::rotl32;
using detail::store32_le;

// RFC 1320, section 3.3: the initial words A, B, C, D.
constexpr std::uint32_t md4_initial_state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// RFC 1320, section 3.4: the additive constants of rounds 2 and 3
// (square roots of 2 and of 3, scaled by 2^30).
constexpr std::uint32_t md4_round2_constant = 0x5a827999;
constexpr std::uint32_t md4_round3_constant = 0x6ed9eba1;

// RFC 1320, section 3.1: one 0x80 byte, then zeros; a finish uses 1 to 64 of them.
constexpr std::uint8_t md4_padding[64] = {0x80};

// Lowercase hex digits of the hex text form.
constexpr char md4_hex_digits[] = "0123456789abcdef";

// Keeps the sum so far as it is: without it clang adds the constant after
// the function, and merges the two halves of G back into one expression,
// both on the path that waits for b.
inline void md4_hold(std::uint32_t& a) { __asm__("" : "+r"(a)); }

// RFC 1320, section 3.4: one step of each round,
//   a = (a + FUN(b, c, d) + X[k] + constant) <<< s,
// with FUN one of the auxiliary functions F, G, H. The message word and the
// constant, which do not depend on the previous step, go in first; each
// function is written in an equal form that needs as few operations as
// possible once b, the word the previous step produced, is known.

// F(b, c, d) = (b & c) | (~b & d) picks c where b is 1 and d where it is 0,
// which is d ^ (b & (c ^ d)).
inline void md4_ff(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t x, unsigned s) {
  a += x;
  md4_hold(a);
  a += d ^ (b & (c ^ d));
  a = rotl32(a, s);
}
// G(b, c, d) = (b & c) | (b & d) | (c & d), the majority: c & d where c and d
// agree, b where they differ. The two cases share no bit, so they may be
// added one at a time, c & d before b is known.
inline void md4_gg(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t x, unsigned s) {
  a += x + md4_round2_constant;
  md4_hold(a);
  a += c & d;
  md4_hold(a);
  a += b & (c ^ d);
  a = rotl32(a, s);
}
// H(b, c, d) = b ^ c ^ d.
inline void md4_hh(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t x, unsigned s) {
  a += x + md4_round3_constant;
  md4_hold(a);
  a += b ^ (c ^ d);
  a = rotl32(a, s);
}

// An empty asm that may read and write X: after it the compiler must take
// each word from X again instead of keeping copies, which it might spill to
// stack slots of its own that the wipe of X would not reach. A round uses
// every word once, so it costs no extra load.
inline void md4_fence(std::uint32_t* x) { __asm__ __volatile__("" : : "r"(x) : "memory"); }

}  // namespace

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
  std::uint32_t index = (ctx->count[0] >> 3) & 63U;

  // The bit count grows by 8 * len modulo 2^64: the low word takes len << 3
  // (a wrap carries one into the high word), the high word takes the bits of
  // 8 * len that the shift pushed out.
  const std::uint32_t bits = len << 3;
  ctx->count[0] += bits;
  if (ctx->count[0] < bits) {
    ++ctx->count[1];
  }
  ctx->count[1] += len >> 29;

  const std::uint32_t part = 64U - index;
  std::uint32_t i = 0;
  if (len >= part) {
    mem_copy(ctx->buffer + index, part, data);
    md4_transform(ctx, ctx->buffer);
    // Whole blocks go straight from the caller's memory.
    for (i = part; len - i >= 64U; i += 64U) {
      md4_transform(ctx, data + i);
    }
    index = 0;
  }
  mem_copy(ctx->buffer + index, len - i, data + i);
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
  std::uint32_t a = ctx->state[0];
  std::uint32_t b = ctx->state[1];
  std::uint32_t c = ctx->state[2];
  std::uint32_t d = ctx->state[3];

  // RFC 1320, section 3.4: X[j] is bytes 4j..4j+3 of the block, little-endian.
  std::uint32_t x[16];
  for (unsigned j = 0; j < 16; ++j) {
    x[j] = load32_le(block + 4 * j);
  }

  md4_fence(x);
  // Round 1.
  md4_ff(a, b, c, d, x[0], 3);
  md4_ff(d, a, b, c, x[1], 7);
  md4_ff(c, d, a, b, x[2], 11);
  md4_ff(b, c, d, a, x[3], 19);
  md4_ff(a, b, c, d, x[4], 3);
  md4_ff(d, a, b, c, x[5], 7);
  md4_ff(c, d, a, b, x[6], 11);
  md4_ff(b, c, d, a, x[7], 19);
  md4_ff(a, b, c, d, x[8], 3);
  md4_ff(d, a, b, c, x[9], 7);
  md4_ff(c, d, a, b, x[10], 11);
  md4_ff(b, c, d, a, x[11], 19);
  md4_ff(a, b, c, d, x[12], 3);
  md4_ff(d, a, b, c, x[13], 7);
  md4_ff(c, d, a, b, x[14], 11);
  md4_ff(b, c, d, a, x[15], 19);

  md4_fence(x);
  // Round 2.
  md4_gg(a, b, c, d, x[0], 3);
  md4_gg(d, a, b, c, x[4], 5);
  md4_gg(c, d, a, b, x[8], 9);
  md4_gg(b, c, d, a, x[12], 13);
  md4_gg(a, b, c, d, x[1], 3);
  md4_gg(d, a, b, c, x[5], 5);
  md4_gg(c, d, a, b, x[9], 9);
  md4_gg(b, c, d, a, x[13], 13);
  md4_gg(a, b, c, d, x[2], 3);
  md4_gg(d, a, b, c, x[6], 5);
  md4_gg(c, d, a, b, x[10], 9);
  md4_gg(b, c, d, a, x[14], 13);
  md4_gg(a, b, c, d, x[3], 3);
  md4_gg(d, a, b, c, x[7], 5);
  md4_gg(c, d, a, b, x[11], 9);
  md4_gg(b, c, d, a, x[15], 13);

  md4_fence(x);
  // Round 3.
  md4_hh(a, b, c, d, x[0], 3);
  md4_hh(d, a, b, c, x[8], 9);
  md4_hh(c, d, a, b, x[4], 11);
  md4_hh(b, c, d, a, x[12], 15);
  md4_hh(a, b, c, d, x[2], 3);
  md4_hh(d, a, b, c, x[10], 9);
  md4_hh(c, d, a, b, x[6], 11);
  md4_hh(b, c, d, a, x[14], 15);
  md4_hh(a, b, c, d, x[1], 3);
  md4_hh(d, a, b, c, x[9], 9);
  md4_hh(c, d, a, b, x[5], 11);
  md4_hh(b, c, d, a, x[13], 15);
  md4_hh(a, b, c, d, x[3], 3);
  md4_hh(d, a, b, c, x[11], 9);
  md4_hh(c, d, a, b, x[7], 11);
  md4_hh(b, c, d, a, x[15], 15);

  ctx->state[0] += a;
  ctx->state[1] += b;
  ctx->state[2] += c;
  ctx->state[3] += d;

  // X holds message words, which may be a password.
  mem_zero(x, sizeof x);
}

char* md4_final_hex(md4_ctx* ctx, char* buf) {
  if (buf == nullptr) {
    return nullptr;
  }
  std::uint8_t digest[md4_digest_length];
  md4_final(digest, ctx);
  for (std::uint32_t i = 0; i < md4_digest_length; ++i) {
    buf[2 * i] = md4_hex_digits[digest[i] >> 4];
    buf[2 * i + 1] = md4_hex_digits[digest[i] & 0x0fU];
  }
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
  static_cast<void>(base64_encode(digest, md4_digest_length, out, outcap));
  mem_zero(&ctx, sizeof ctx);
  mem_zero(digest, sizeof digest);
  return out;
}

}  // namespace schemehash
