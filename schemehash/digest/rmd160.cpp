#include "schemehash/digest/rmd160.hpp"

#include <utility>

#include "schemehash/codec/base64.hpp"
#include "schemehash/codec/hex.hpp"
#include "schemehash/detail/barrier.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::hold;
using detail::load32_le;
using detail::rmd160_initial_state;
using detail::rmd160_left_constants;
using detail::rmd160_left_rotations;
using detail::rmd160_left_words;
using detail::rmd160_right_constants;
using detail::rmd160_right_rotations;
using detail::rmd160_right_words;
using detail::rotl32;
using detail::store32_le;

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
  hex_encode(buf, digest, static_cast<std::int32_t>(rmd160_digest_length));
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
