#include "schemehash/digest/md5.hpp"

#include "schemehash/codec/base64.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::load32_le;
using detail::rotl32;
using detail::store32_le;

// RFC 1321, section 3.3: the initial words A, B, C, D.
constexpr std::uint32_t md5_initial_state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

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

// RFC 1321, section 3.1: one 0x80 byte, then zeros; a finish uses 1 to 64 of them.
constexpr std::uint8_t md5_padding[64] = {0x80};

// Lowercase hex digits of the hex text form.
constexpr char md5_hex_digits[] = "0123456789abcdef";

// Keeps the sum so far as it is: without it clang adds the constant after
// the function, and merges the two halves of G back into one expression,
// both on the path that waits for b.
inline void md5_hold(std::uint32_t& a) { __asm__("" : "+r"(a)); }

// RFC 1321, section 3.4: one step of each round,
//   a = b + ((a + FUN(b, c, d) + X[k] + T[i]) <<< s),
// with FUN one of the auxiliary functions F, G, H, I. The message word and
// the constant, which do not depend on the previous step, go in first; each
// function is written in an equal form that needs as few operations as
// possible once b, the word the previous step produced, is known.

// F(b, c, d) = (b & c) | (~b & d) picks c where b is 1 and d where it is 0,
// which is d ^ (b & (c ^ d)).
inline void md5_ff(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t x, unsigned s, std::uint32_t t) {
  a += x + t;
  md5_hold(a);
  a += d ^ (b & (c ^ d));
  a = rotl32(a, s) + b;
}
// G(b, c, d) = (b & d) | (c & ~d): the two halves share no bit, so they may
// be added one at a time, c & ~d before b is known.
inline void md5_gg(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t x, unsigned s, std::uint32_t t) {
  a += x + t;
  md5_hold(a);
  a += c & ~d;
  md5_hold(a);
  a += b & d;
  a = rotl32(a, s) + b;
}
// H(b, c, d) = b ^ c ^ d.
inline void md5_hh(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t x, unsigned s, std::uint32_t t) {
  a += x + t;
  md5_hold(a);
  a += b ^ (c ^ d);
  a = rotl32(a, s) + b;
}
// I(b, c, d) = c ^ (b | ~d).
inline void md5_ii(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t x, unsigned s, std::uint32_t t) {
  a += x + t;
  md5_hold(a);
  a += c ^ (b | ~d);
  a = rotl32(a, s) + b;
}

// An empty asm that may read and write X: after it the compiler must take
// each word from X again instead of keeping copies, which it might spill to
// stack slots of its own that the wipe of X would not reach. A round uses
// every word once, so it costs no extra load.
inline void md5_fence(std::uint32_t* x) { __asm__ __volatile__("" : : "r"(x) : "memory"); }

}  // namespace

void md5_init(md5_ctx* ctx) {
  for (unsigned i = 0; i < 4; ++i) {
    ctx->state[i] = md5_initial_state[i];
  }
  ctx->count[0] = 0;
  ctx->count[1] = 0;
}

namespace {

// The whole of md5_update, inlined into md5_final as well, where the
// compiler then knows the lengths.
[[gnu::always_inline]] inline void md5_absorb(md5_ctx* ctx, const std::uint8_t* data,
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
    md5_transform(ctx, ctx->buffer);
    // Whole blocks go straight from the caller's memory.
    for (i = part; len - i >= 64U; i += 64U) {
      md5_transform(ctx, data + i);
    }
    index = 0;
  }
  mem_copy(ctx->buffer + index, len - i, data + i);
}

}  // namespace

void md5_update(md5_ctx* ctx, const std::uint8_t* data, std::uint32_t len) {
  md5_absorb(ctx, data, len);
}

void md5_final(std::uint8_t* digest, md5_ctx* ctx) {
  // The length field is the bit count before padding, low word first, each
  // word little-endian (RFC 1321, section 3.2).
  std::uint8_t length[8];
  store32_le(length, ctx->count[0]);
  store32_le(length + 4, ctx->count[1]);

  // Pad to 56 bytes modulo 64: one more block when fewer than 56 bytes wait,
  // two otherwise.
  const std::uint32_t index = (ctx->count[0] >> 3) & 63U;
  const std::uint32_t pad = index < 56U ? 56U - index : 120U - index;
  md5_absorb(ctx, md5_padding, pad);
  md5_absorb(ctx, length, 8);

  if (digest == nullptr) {
    return;
  }
  for (unsigned i = 0; i < 4; ++i) {
    store32_le(digest + 4 * i, ctx->state[i]);
  }
  mem_zero(ctx, sizeof *ctx);
}

void md5_transform(md5_ctx* ctx, const std::uint8_t* block) {
  std::uint32_t a = ctx->state[0];
  std::uint32_t b = ctx->state[1];
  std::uint32_t c = ctx->state[2];
  std::uint32_t d = ctx->state[3];

  // RFC 1321, section 3.4: X[j] is bytes 4j..4j+3 of the block, little-endian.
  std::uint32_t x[16];
  for (unsigned j = 0; j < 16; ++j) {
    x[j] = load32_le(block + 4 * j);
  }

  md5_fence(x);
  // Round 1.
  md5_ff(a, b, c, d, x[0], 7, md5_sines[0]);
  md5_ff(d, a, b, c, x[1], 12, md5_sines[1]);
  md5_ff(c, d, a, b, x[2], 17, md5_sines[2]);
  md5_ff(b, c, d, a, x[3], 22, md5_sines[3]);
  md5_ff(a, b, c, d, x[4], 7, md5_sines[4]);
  md5_ff(d, a, b, c, x[5], 12, md5_sines[5]);
  md5_ff(c, d, a, b, x[6], 17, md5_sines[6]);
  md5_ff(b, c, d, a, x[7], 22, md5_sines[7]);
  md5_ff(a, b, c, d, x[8], 7, md5_sines[8]);
  md5_ff(d, a, b, c, x[9], 12, md5_sines[9]);
  md5_ff(c, d, a, b, x[10], 17, md5_sines[10]);
  md5_ff(b, c, d, a, x[11], 22, md5_sines[11]);
  md5_ff(a, b, c, d, x[12], 7, md5_sines[12]);
  md5_ff(d, a, b, c, x[13], 12, md5_sines[13]);
  md5_ff(c, d, a, b, x[14], 17, md5_sines[14]);
  md5_ff(b, c, d, a, x[15], 22, md5_sines[15]);

  md5_fence(x);
  // Round 2.
  md5_gg(a, b, c, d, x[1], 5, md5_sines[16]);
  md5_gg(d, a, b, c, x[6], 9, md5_sines[17]);
  md5_gg(c, d, a, b, x[11], 14, md5_sines[18]);
  md5_gg(b, c, d, a, x[0], 20, md5_sines[19]);
  md5_gg(a, b, c, d, x[5], 5, md5_sines[20]);
  md5_gg(d, a, b, c, x[10], 9, md5_sines[21]);
  md5_gg(c, d, a, b, x[15], 14, md5_sines[22]);
  md5_gg(b, c, d, a, x[4], 20, md5_sines[23]);
  md5_gg(a, b, c, d, x[9], 5, md5_sines[24]);
  md5_gg(d, a, b, c, x[14], 9, md5_sines[25]);
  md5_gg(c, d, a, b, x[3], 14, md5_sines[26]);
  md5_gg(b, c, d, a, x[8], 20, md5_sines[27]);
  md5_gg(a, b, c, d, x[13], 5, md5_sines[28]);
  md5_gg(d, a, b, c, x[2], 9, md5_sines[29]);
  md5_gg(c, d, a, b, x[7], 14, md5_sines[30]);
  md5_gg(b, c, d, a, x[12], 20, md5_sines[31]);

  md5_fence(x);
  // Round 3.
  md5_hh(a, b, c, d, x[5], 4, md5_sines[32]);
  md5_hh(d, a, b, c, x[8], 11, md5_sines[33]);
  md5_hh(c, d, a, b, x[11], 16, md5_sines[34]);
  md5_hh(b, c, d, a, x[14], 23, md5_sines[35]);
  md5_hh(a, b, c, d, x[1], 4, md5_sines[36]);
  md5_hh(d, a, b, c, x[4], 11, md5_sines[37]);
  md5_hh(c, d, a, b, x[7], 16, md5_sines[38]);
  md5_hh(b, c, d, a, x[10], 23, md5_sines[39]);
  md5_hh(a, b, c, d, x[13], 4, md5_sines[40]);
  md5_hh(d, a, b, c, x[0], 11, md5_sines[41]);
  md5_hh(c, d, a, b, x[3], 16, md5_sines[42]);
  md5_hh(b, c, d, a, x[6], 23, md5_sines[43]);
  md5_hh(a, b, c, d, x[9], 4, md5_sines[44]);
  md5_hh(d, a, b, c, x[12], 11, md5_sines[45]);
  md5_hh(c, d, a, b, x[15], 16, md5_sines[46]);
  md5_hh(b, c, d, a, x[2], 23, md5_sines[47]);

  md5_fence(x);
  // Round 4.
  md5_ii(a, b, c, d, x[0], 6, md5_sines[48]);
  md5_ii(d, a, b, c, x[7], 10, md5_sines[49]);
  md5_ii(c, d, a, b, x[14], 15, md5_sines[50]);
  md5_ii(b, c, d, a, x[5], 21, md5_sines[51]);
  md5_ii(a, b, c, d, x[12], 6, md5_sines[52]);
  md5_ii(d, a, b, c, x[3], 10, md5_sines[53]);
  md5_ii(c, d, a, b, x[10], 15, md5_sines[54]);
  md5_ii(b, c, d, a, x[1], 21, md5_sines[55]);
  md5_ii(a, b, c, d, x[8], 6, md5_sines[56]);
  md5_ii(d, a, b, c, x[15], 10, md5_sines[57]);
  md5_ii(c, d, a, b, x[6], 15, md5_sines[58]);
  md5_ii(b, c, d, a, x[13], 21, md5_sines[59]);
  md5_ii(a, b, c, d, x[4], 6, md5_sines[60]);
  md5_ii(d, a, b, c, x[11], 10, md5_sines[61]);
  md5_ii(c, d, a, b, x[2], 15, md5_sines[62]);
  md5_ii(b, c, d, a, x[9], 21, md5_sines[63]);

  ctx->state[0] += a;
  ctx->state[1] += b;
  ctx->state[2] += c;
  ctx->state[3] += d;

  // X holds message words, which may be a password.
  mem_zero(x, sizeof x);
}

char* md5_final_hex(md5_ctx* ctx, char* buf) {
  if (buf == nullptr) {
    return nullptr;
  }
  std::uint8_t digest[md5_digest_length];
  md5_final(digest, ctx);
  for (std::uint32_t i = 0; i < md5_digest_length; ++i) {
    buf[2 * i] = md5_hex_digits[digest[i] >> 4];
    buf[2 * i + 1] = md5_hex_digits[digest[i] & 0x0fU];
  }
  buf[2 * md5_digest_length] = '\0';
  mem_zero(digest, sizeof digest);
  return buf;
}

char* md5_hex(const std::uint8_t* data, std::uint32_t len, char* buf) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, data, len);
  char* result = md5_final_hex(&ctx, buf);
  // With a null `buf` the context still holds the message's tail.
  mem_zero(&ctx, sizeof ctx);
  return result;
}

char* md5_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap) {
  md5_ctx ctx;
  std::uint8_t digest[md5_digest_length];
  md5_init(&ctx);
  md5_update(&ctx, data, len);
  md5_final(digest, &ctx);
  static_cast<void>(base64_encode(digest, md5_digest_length, out, outcap));
  mem_zero(&ctx, sizeof ctx);
  mem_zero(digest, sizeof digest);
  return out;
}

}  // namespace schemehash
