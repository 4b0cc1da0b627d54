#include "schemehash/digest/blake2b.hpp"

#include <utility>

#include "schemehash/codec/base64.hpp"
#include "schemehash/codec/hex.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::load64_le;
using detail::rotr64;
using detail::store64_le;

// RFC 7693, section 2.6: the initialisation vector IV[0..7] (the first 64
// bits of the fractional parts of the square roots of the first eight primes).
constexpr std::uint64_t blake2b_initial_state[8] = {
    0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
    0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179,
};

// RFC 7693, section 2.7: the message word permutation SIGMA[r mod 10] of
// round r, for the twelve rounds of BLAKE2b.
constexpr std::uint8_t blake2b_sigma[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
};

// RFC 7693, section 3.1: the mixing function G on words a, b, c, d of the
// work vector with the message words x and y, rotations R1..R4 = 32, 24, 16,
// 63 to the right.
template <unsigned A, unsigned B, unsigned C, unsigned D>
[[gnu::always_inline]] inline void blake2b_mix(std::uint64_t* v, std::uint64_t x, std::uint64_t y) {
  v[A] = v[A] + v[B] + x;
  v[D] = rotr64(v[D] ^ v[A], 32);
  v[C] = v[C] + v[D];
  v[B] = rotr64(v[B] ^ v[C], 24);
  v[A] = v[A] + v[B] + y;
  v[D] = rotr64(v[D] ^ v[A], 16);
  v[C] = v[C] + v[D];
  v[B] = rotr64(v[B] ^ v[C], 63);
}

// Message word J of the block, little-endian (RFC 7693, section 2.4), read
// where it is used, so that the block's words are never copied into a local
// array that would need wiping.
template <unsigned J>
[[gnu::always_inline]] inline std::uint64_t blake2b_word(const std::uint8_t* block) {
  return load64_le(block + 8 * J);
}

// RFC 7693, section 3.2: round R, G on the four columns and then the four
// diagonals of the work vector.
template <unsigned R>
[[gnu::always_inline]] inline void blake2b_round(std::uint64_t* v, const std::uint8_t* m) {
  constexpr const std::uint8_t* s = blake2b_sigma[R];
  blake2b_mix<0, 4, 8, 12>(v, blake2b_word<s[0]>(m), blake2b_word<s[1]>(m));
  blake2b_mix<1, 5, 9, 13>(v, blake2b_word<s[2]>(m), blake2b_word<s[3]>(m));
  blake2b_mix<2, 6, 10, 14>(v, blake2b_word<s[4]>(m), blake2b_word<s[5]>(m));
  blake2b_mix<3, 7, 11, 15>(v, blake2b_word<s[6]>(m), blake2b_word<s[7]>(m));
  blake2b_mix<0, 5, 10, 15>(v, blake2b_word<s[8]>(m), blake2b_word<s[9]>(m));
  blake2b_mix<1, 6, 11, 12>(v, blake2b_word<s[10]>(m), blake2b_word<s[11]>(m));
  blake2b_mix<2, 7, 8, 13>(v, blake2b_word<s[12]>(m), blake2b_word<s[13]>(m));
  blake2b_mix<3, 4, 9, 14>(v, blake2b_word<s[14]>(m), blake2b_word<s[15]>(m));
}

template <unsigned... R>
[[gnu::always_inline]] inline void blake2b_rounds(std::uint64_t* v, const std::uint8_t* m,
                                                  std::integer_sequence<unsigned, R...>) {
  (blake2b_round<R>(v, m), ...);
}

// The work vector's first half from the chaining values and its second from
// the IV, and at the end h[i] ^= v[i] ^ v[i + 8], written out word by word
// (-O2 unrolls no loop), so that the work vector lives in registers and not
// in a stack array, and the compiler packs none of it into vector stores.
template <unsigned... I>
[[gnu::always_inline]] inline void blake2b_load_work(std::uint64_t* v, const std::uint64_t* h,
                                                     std::integer_sequence<unsigned, I...>) {
  ((v[I] = h[I], v[I + 8] = blake2b_initial_state[I]), ...);
}

template <unsigned... I>
[[gnu::always_inline]] inline void blake2b_fold_work(std::uint64_t* h, const std::uint64_t* v,
                                                     std::integer_sequence<unsigned, I...>) {
  ((h[I] ^= v[I] ^ v[I + 8]), ...);
}

// RFC 7693, section 3.2: F(h, m, t, f) on the 128-byte block `m`; `last` is
// the final-block flag, 0 or all ones.
[[gnu::always_inline]] inline void blake2b_compress_block(std::uint64_t* h, const std::uint8_t* m,
                                                          std::uint64_t t0, std::uint64_t t1,
                                                          std::uint64_t last) {
  std::uint64_t v[16];
  blake2b_load_work(v, h, std::make_integer_sequence<unsigned, 8>{});
  v[12] ^= t0;
  v[13] ^= t1;
  v[14] ^= last;
  blake2b_rounds(v, m, std::make_integer_sequence<unsigned, 12>{});
  blake2b_fold_work(h, v, std::make_integer_sequence<unsigned, 8>{});
}

// t grows by `n` bytes modulo 2^128.
[[gnu::always_inline]] inline void blake2b_advance(std::uint64_t* count, std::uint64_t n) {
  count[0] += n;
  if (count[0] < n) {
    ++count[1];
  }
}

}  // namespace

namespace detail {

// `n` blocks that are not the last of the message: t grows by 128 before
// each is compressed.
void blake2b_blocks_portable(std::uint64_t* state, std::uint64_t* count, const std::uint8_t* blocks,
                             std::uint32_t n) {
  for (std::uint32_t k = 0; k < n; ++k) {
    blake2b_advance(count, 128);
    blake2b_compress_block(state, blocks + 128U * k, count[0], count[1], 0);
  }
}

}  // namespace detail

void blake2b_init(blake2b_ctx* ctx) {
  static_cast<void>(blake2b_init_keyed(ctx, blake2b_digest_length, nullptr, 0));
}

std::int32_t blake2b_init_keyed(blake2b_ctx* ctx, std::uint32_t digest_length,
                                const std::uint8_t* key, std::uint32_t key_length) {
  if (digest_length == 0 || digest_length > blake2b_digest_length ||
      key_length > blake2b_max_key_length) {
    return -1;
  }
  // RFC 7693, section 2.5: h[0] takes the parameter block's first word,
  // 0x0101kknn (fanout 1, depth 1, key length kk, digest length nn).
  for (unsigned i = 0; i < 8; ++i) {
    ctx->state[i] = blake2b_initial_state[i];
  }
  ctx->state[0] ^= 0x01010000U ^ (key_length << 8) ^ digest_length;
  ctx->count[0] = 0;
  ctx->count[1] = 0;
  ctx->buffered = 0;
  ctx->digest_length = digest_length;
  if (key_length != 0) {
    // The key, padded with zeros to a whole block, is the first block; it is
    // also the last when no message follows (RFC 7693, section 3.3).
    mem_zero(ctx->buffer, sizeof ctx->buffer);
    mem_copy(ctx->buffer, key_length, key);
    ctx->buffered = blake2b_block_length;
  }
  return 0;
}

namespace {

// The whole of blake2b_update. `index` is the number of bytes waiting in
// `buffer`, `take` the number taken from the input to fill it. A block is
// compressed only once a byte past it has arrived, since the last block of
// the message is compressed with the final-block flag.
[[gnu::always_inline]] inline void blake2b_absorb(blake2b_ctx* ctx, const std::uint8_t* data,
                                                  std::uint32_t len) {
  const std::uint32_t index = ctx->buffered;
  const std::uint32_t take = blake2b_block_length - index;
  if (len <= take) {
    mem_copy(ctx->buffer + index, len, data);
    ctx->buffered = index + len;
    return;
  }
  mem_copy(ctx->buffer + index, take, data);
  detail::blake2b_blocks_portable(ctx->state, ctx->count, ctx->buffer, 1);
  // Whole blocks go straight from the caller's memory, all in one call,
  // except the last one or more bytes, which stay in the buffer.
  const std::uint32_t rest = len - take;
  const std::uint32_t whole = (rest - 1U) / blake2b_block_length;
  if (whole != 0U) {
    detail::blake2b_blocks_portable(ctx->state, ctx->count, data + take, whole);
  }
  const std::uint32_t done = take + blake2b_block_length * whole;
  mem_copy(ctx->buffer, len - done, data + done);
  ctx->buffered = len - done;
}

}  // namespace

void blake2b_update(blake2b_ctx* ctx, const std::uint8_t* data, std::uint32_t len) {
  blake2b_absorb(ctx, data, len);
}

void blake2b_final(std::uint8_t* digest, blake2b_ctx* ctx) {
  if (digest == nullptr) {
    return;
  }
  // RFC 7693, section 3.3: t counts the last block's bytes only, and the
  // block is padded with zeros.
  blake2b_advance(ctx->count, ctx->buffered);
  mem_zero(ctx->buffer + ctx->buffered, blake2b_block_length - ctx->buffered);
  blake2b_compress(ctx, ctx->buffer, true);

  std::uint8_t out[blake2b_digest_length];
  for (unsigned i = 0; i < 8; ++i) {
    store64_le(out + 8 * i, ctx->state[i]);
  }
  mem_copy(digest, ctx->digest_length, out);
  mem_zero(out, sizeof out);
  mem_zero(ctx, sizeof *ctx);
}

void blake2b_compress(blake2b_ctx* ctx, const std::uint8_t* block, bool last) {
  blake2b_compress_block(ctx->state, block, ctx->count[0], ctx->count[1],
                         last ? ~std::uint64_t{0} : 0);
}

char* blake2b_final_hex(blake2b_ctx* ctx, char* buf) {
  if (buf == nullptr) {
    return nullptr;
  }
  const std::uint32_t n = ctx->digest_length;
  std::uint8_t digest[blake2b_digest_length];
  blake2b_final(digest, ctx);
  hex_encode(buf, digest, static_cast<std::int32_t>(n));
  buf[2 * n] = '\0';
  mem_zero(digest, sizeof digest);
  return buf;
}

char* blake2b_hex(const std::uint8_t* data, std::uint32_t len, char* buf) {
  blake2b_ctx ctx;
  blake2b_init(&ctx);
  blake2b_update(&ctx, data, len);
  char* result = blake2b_final_hex(&ctx, buf);
  // With a null `buf` the context still holds the message's tail.
  mem_zero(&ctx, sizeof ctx);
  return result;
}

char* blake2b_base64(const std::uint8_t* data, std::uint32_t len, char* out, std::uint32_t outcap) {
  blake2b_ctx ctx;
  std::uint8_t digest[blake2b_digest_length];
  blake2b_init(&ctx);
  blake2b_update(&ctx, data, len);
  blake2b_final(digest, &ctx);
  if (base64_encode(digest, blake2b_digest_length, out, outcap) < 0 && outcap != 0U) {
    out[0] = '\0';
  }
  mem_zero(&ctx, sizeof ctx);
  mem_zero(digest, sizeof digest);
  return out;
}

}  // namespace schemehash
