#include "schemehash/digest/md5.hpp"

#include <utility>

#include "schemehash/codec/base64.hpp"
#include "schemehash/detail/barrier.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/detail/hex.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::fence;
using detail::hold;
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

// RFC 1321, section 3.1: one 0x80 byte, then zeros; a finish uses 1 to 64 of them.
constexpr std::uint8_t md5_padding[64] = {0x80};

struct md5_vars {
  std::uint32_t a, b, c, d;
};

// RFC 1321, section 3.4: step T,
//   a = b + ((a + FUN(b, c, d) + X[k] + T[i]) <<< s),
// after which the words move one place, (a, b, c, d) = (d, a, b, c). FUN is
// F in steps 0-15, G in 16-31, H in 32-47 and I in 48-63, each written in an
// equal form that needs as few operations as possible once b, the word the
// previous step produced, is known; the message word and the constant, which
// do not wait for it, go in first and are held there:
//   F = (b & c) | (~b & d) picks c where b is 1 and d where it is 0, which is
//       d ^ (b & (c ^ d));
//   G = (b & d) | (c & ~d): the halves share no bit, so they may be added one
//       at a time, c & ~d before b is known;
//   H = b ^ c ^ d;
//   I = c ^ (b | ~d).
// Each round starts with a fence on X, so that its words are read from X and
// not from copies the compiler might spill where the wipe of X cannot reach.
template <unsigned T>
[[gnu::always_inline]] inline void md5_step(md5_vars& v, const std::uint32_t* x) {
  if constexpr (T % 16 == 0) {
    fence(x);
  }
  std::uint32_t a = v.a + x[md5_words[T]] + md5_sines[T];
  hold(a);
  if constexpr (T < 16) {
    a += v.d ^ (v.b & (v.c ^ v.d));
  } else if constexpr (T < 32) {
    a += v.c & ~v.d;
    hold(a);
    a += v.b & v.d;
  } else if constexpr (T < 48) {
    a += v.b ^ (v.c ^ v.d);
  } else {
    a += v.c ^ (v.b | ~v.d);
  }
  a = rotl32(a, md5_rotations[T]) + v.b;
  v = {v.d, a, v.b, v.c};
}

template <unsigned... T>
[[gnu::always_inline]] inline void md5_steps(md5_vars& v, const std::uint32_t* x,
                                             std::integer_sequence<unsigned, T...>) {
  (md5_step<T>(v, x), ...);
}

}  // namespace

namespace detail {

void md5_blocks_portable(std::uint32_t* state, const std::uint8_t* blocks, std::uint32_t count) {
  md5_vars h = {state[0], state[1], state[2], state[3]};
  // RFC 1321, section 3.4: X[j] is bytes 4j..4j+3 of the block, little-endian.
  std::uint32_t x[16];
  for (std::uint32_t n = 0; n < count; ++n) {
    for (unsigned j = 0; j < 16; ++j) {
      x[j] = load32_le(blocks + 64U * n + 4U * j);
    }
    md5_vars v = h;
    md5_steps(v, x, std::make_integer_sequence<unsigned, 64>{});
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
  detail::md5_blocks_portable(ctx->state, ctx->buffer, 1);
  // Whole blocks go straight from the caller's memory, all in one call.
  const std::uint32_t whole = (len - take) / 64U;
  if (whole != 0U) {
    detail::md5_blocks_portable(ctx->state, data + take, whole);
  }
  const std::uint32_t done = take + 64U * whole;
  mem_copy(ctx->buffer, len - done, data + done);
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
  detail::md5_blocks_portable(ctx->state, block, 1);
}

char* md5_final_hex(md5_ctx* ctx, char* buf) {
  if (buf == nullptr) {
    return nullptr;
  }
  std::uint8_t digest[md5_digest_length];
  md5_final(digest, ctx);
  detail::hex_lower(buf, digest, md5_digest_length);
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
  if (base64_encode(digest, md5_digest_length, out, outcap) < 0 && outcap != 0U) {
    out[0] = '\0';
  }
  mem_zero(&ctx, sizeof ctx);
  mem_zero(digest, sizeof digest);
  return out;
}

}  // namespace schemehash
