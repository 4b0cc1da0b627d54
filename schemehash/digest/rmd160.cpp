#include "schemehash/digest/rmd160.hpp"

#include <utility>

#include "schemehash/codec/base64.hpp"
#include "schemehash/detail/barrier.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/detail/hex.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::hold;
using detail::load32_le;
using detail::rotl32;
using detail::store32_le;

// RIPEMD-160 (Dobbertin, Bosselaers, Preneel, 1996), appendix A: initial h0..h4.
constexpr std::uint32_t rmd160_initial_state[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476,
                                                   0xc3d2e1f0};

// RIPEMD-160 paper, appendix A: r(j), the message word of left-line step j.
constexpr std::uint8_t rmd160_left_words[80] = {
    0, 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15,  //
    7, 4,  13, 1,  10, 6,  15, 3,  12, 0, 9,  5,  2,  14, 11, 8,   //
    3, 10, 14, 4,  9,  15, 8,  1,  2,  7, 0,  6,  13, 11, 5,  12,  //
    1, 9,  11, 10, 0,  8,  12, 4,  13, 3, 7,  15, 14, 5,  6,  2,   //
    4, 0,  5,  9,  7,  12, 2,  10, 14, 1, 3,  8,  11, 6,  15, 13,
};

// RIPEMD-160 paper, appendix A: r'(j), the message word of right-line step j.
constexpr std::uint8_t rmd160_right_words[80] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,  //
    6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,   //
    15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,  //
    8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14,  //
    12, 15, 10, 4, 1, 5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11,
};

// RIPEMD-160 paper, appendix A: s(j), the left rotation of left-line step j.
constexpr std::uint8_t rmd160_left_rotations[80] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,   //
    7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,  //
    11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,   //
    11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12,  //
    9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6,
};

// RIPEMD-160 paper, appendix A: s'(j), the left rotation of right-line step j.
constexpr std::uint8_t rmd160_right_rotations[80] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,   //
    9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,  //
    9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,   //
    15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8,   //
    8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11,
};

// RIPEMD-160 paper, appendix A: K(j) and K'(j), one constant per round of 16 steps.
constexpr std::uint32_t rmd160_left_constants[5] = {0x00000000, 0x5a827999, 0x6ed9eba1, 0x8f1bbcdc,
                                                    0xa953fd4e};
constexpr std::uint32_t rmd160_right_constants[5] = {0x50a28be6, 0x5c4dd124, 0x6d703ef3, 0x7a6d76e9,
                                                     0x00000000};

// RIPEMD-160 paper: padding as in MD4, a 0x80 byte, zeros, then the bit length.
constexpr std::uint8_t rmd160_pad_marker = 0x80;

// The five working words of one line.
struct rmd160_line {
  std::uint32_t a, b, c, d, e;
};

// RIPEMD-160 paper, appendix A: one step of a line with f(j, x, y, z) of
// round F (0 to 4; the right line runs them in reverse order) and the left
// rotation S,
//   T = rol_S(A + f(B, C, D) + X[r] + K) + E; A = E; E = D; D = rol_10(C);
//   C = B; B = T.
// `xk` is X[r] + K, which does not depend on the previous step and goes in
// first; each f is written in an equal form that needs as few operations as
// possible once B, the word the previous step produced, is known:
//   f0 = B ^ C ^ D;
//   f1 = (B & C) | (~B & D) picks C where B is 1 and D where it is 0, which
//        is D ^ (B & (C ^ D));
//   f2 = (B | ~C) ^ D;
//   f3 = (B & D) | (C & ~D): the halves share no bit, so they may be added
//        one at a time, C & ~D before B is known;
//   f4 = B ^ (C | ~D).
template <unsigned F, unsigned S>
[[gnu::always_inline]] inline void rmd160_step(rmd160_line& v, std::uint32_t xk) {
  std::uint32_t t = v.a + xk;
  hold(t);
  if constexpr (F == 0) {
    t += v.b ^ (v.c ^ v.d);
  } else if constexpr (F == 1) {
    t += v.d ^ (v.b & (v.c ^ v.d));
  } else if constexpr (F == 2) {
    t += (v.b | ~v.c) ^ v.d;
  } else if constexpr (F == 3) {
    t += v.c & ~v.d;
    hold(t);
    t += v.b & v.d;
  } else {
    t += v.b ^ (v.c | ~v.d);
  }
  t = rotl32(t, S) + v.e;
  v.a = v.e;
  v.e = v.d;
  v.d = rotl32(v.c, 10);
  v.c = v.b;
  v.b = t;
}

// Step J of both lines, interleaved so that the two independent chains
// overlap.
template <unsigned J>
[[gnu::always_inline]] inline void rmd160_step_pair(rmd160_line& left, rmd160_line& right,
                                                    const std::uint32_t* x) {
  constexpr unsigned round = J / 16;
  rmd160_step<round, rmd160_left_rotations[J]>(
      left, x[rmd160_left_words[J]] + rmd160_left_constants[round]);
  rmd160_step<4 - round, rmd160_right_rotations[J]>(
      right, x[rmd160_right_words[J]] + rmd160_right_constants[round]);
}

template <unsigned... J>
[[gnu::always_inline]] inline void rmd160_steps(rmd160_line& left, rmd160_line& right,
                                                const std::uint32_t* x,
                                                std::integer_sequence<unsigned, J...>) {
  (rmd160_step_pair<J>(left, right, x), ...);
}

// Word i of a block is its bytes 4i..4i+3, least significant first.
inline void rmd160_load_block(std::uint32_t* words, const std::uint8_t* bytes) {
  for (unsigned i = 0; i < 16; ++i) {
    words[i] = load32_le(bytes + 4 * i);
  }
}

}  // namespace

void rmd160_init(rmd160_ctx* ctx) {
  for (unsigned i = 0; i < 5; ++i) {
    ctx->state[i] = rmd160_initial_state[i];
  }
  ctx->bytes_lo = 0;
  ctx->bytes_hi = 0;
  ctx->fill = 0;
}

void rmd160_compress(std::uint32_t* state, const std::uint32_t* words) {
  rmd160_line left = {state[0], state[1], state[2], state[3], state[4]};
  rmd160_line right = left;

  rmd160_steps(left, right, words, std::make_integer_sequence<unsigned, 80>{});

  // Combine both lines with the old chaining values, each word rotated one place.
  const std::uint32_t t = state[1] + left.c + right.d;
  state[1] = state[2] + left.d + right.e;
  state[2] = state[3] + left.e + right.a;
  state[3] = state[4] + left.a + right.b;
  state[4] = state[0] + left.b + right.c;
  state[0] = t;
}

void rmd160_update(rmd160_ctx* ctx, const std::uint8_t* data, std::uint32_t len) {
  // The byte count grows by len modulo 2^64: a wrap of the low word carries
  // one into the high word.
  ctx->bytes_lo += len;
  if (ctx->bytes_lo < len) {
    ++ctx->bytes_hi;
  }

  if (len <= 63U - ctx->fill) {
    mem_copy(ctx->buffer + ctx->fill, len, data);
    ctx->fill += len;
    return;
  }

  // Complete the pending block, then take whole blocks from `data`; every
  // block is compressed from the local word array.
  std::uint32_t block[16];
  const std::uint32_t take = 64U - ctx->fill;
  mem_copy(ctx->buffer + ctx->fill, take, data);
  rmd160_load_block(block, ctx->buffer);
  rmd160_compress(ctx->state, block);

  std::uint32_t i = take;
  for (; len - i >= 64U; i += 64U) {
    rmd160_load_block(block, data + i);
    rmd160_compress(ctx->state, block);
  }

  ctx->fill = len - i;
  mem_copy(ctx->buffer, ctx->fill, data + i);

  // The block holds message words, which may be a password.
  mem_zero(block, sizeof block);
}

void rmd160_final(std::uint8_t* digest, rmd160_ctx* ctx) {
  // The pending bytes, 0x80, zeros to the end of the block.
  ctx->buffer[ctx->fill] = rmd160_pad_marker;
  mem_zero(ctx->buffer + ctx->fill + 1, 63U - ctx->fill);

  std::uint32_t block[16];
  rmd160_load_block(block, ctx->buffer);
  if (ctx->fill > 55U) {
    // No room for the 8-byte length: it goes into a block of its own.
    rmd160_compress(ctx->state, block);
    mem_zero(block, sizeof block);
  }

  // The bit length, 8 * the byte count modulo 2^64, low word first.
  block[14] = ctx->bytes_lo << 3;
  block[15] = (ctx->bytes_lo >> 29) | (ctx->bytes_hi << 3);
  rmd160_compress(ctx->state, block);

  if (digest != nullptr) {
    for (unsigned i = 0; i < 5; ++i) {
      store32_le(digest + 4 * i, ctx->state[i]);
    }
  }
  mem_zero(block, sizeof block);
}

char* rmd160_final_hex(rmd160_ctx* ctx, char* buf) {
  if (buf == nullptr) {
    return nullptr;
  }
  std::uint8_t digest[rmd160_digest_length];
  rmd160_final(digest, ctx);
  detail::hex_lower(buf, digest, rmd160_digest_length);
  buf[2 * rmd160_digest_length] = '\0';
  mem_zero(digest, sizeof digest);
  return buf;
}

char* rmd160_hex(const std::uint8_t* data, std::uint32_t len, char* buf) {
  rmd160_ctx ctx;
  rmd160_init(&ctx);
  rmd160_update(&ctx, data, len);
  char* result = rmd160_final_hex(&ctx, buf);
  // rmd160_final leaves the message's tail in the buffer; this context is ours.
  mem_zero(&ctx, sizeof ctx);
  return result;
}

char* rmd160_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap) {
  rmd160_ctx ctx;
  std::uint8_t digest[rmd160_digest_length];
  rmd160_init(&ctx);
  rmd160_update(&ctx, data, len);
  rmd160_final(digest, &ctx);
  if (base64_encode(digest, rmd160_digest_length, out, outcap) < 0 && outcap != 0U) {
    out[0] = '\0';
  }
  mem_zero(&ctx, sizeof ctx);
  mem_zero(digest, sizeof digest);
  return out;
}

}  // namespace schemehash
