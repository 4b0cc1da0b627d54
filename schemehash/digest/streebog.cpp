#include "schemehash/digest/streebog.hpp"

#include <cstdint>

#include "schemehash/detail/endian.hpp"
#include "schemehash/kdf/detail/hmac.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::load64_le;
using detail::store64_le;

// RFC 6986, section 6.6: the iteration constants C_1 .. C_12, each as eight
// 64-bit words, the least significant first.
constexpr std::uint64_t streebog_round_constants[12][8] = {
    {0xdd806559f2a64507, 0x05767436cc744d23, 0xa2422a08a460d315, 0x4b7ce09192676901,
     0x714eb88d7585c4fc, 0x2f6a76432e45d016, 0xebcb2f81c0657c1f, 0xb1085bda1ecadae9},
    {0xe679047021b19bb7, 0x55dda21bd7cbcd56, 0x5cb561c2db0aa7ca, 0x9ab5176b12d69958,
     0x61d55e0f16b50131, 0xf3feea720a232b98, 0x4fe39d460f70b5d7, 0x6fa3b58aa99d2f1a},
    {0x991e96f50aba0ab2, 0xc2b6f443867adb31, 0xc1c93a376062db09, 0xd3e20fe490359eb1,
     0xf2ea7514b1297b7b, 0x06f15e5f529c1f8b, 0x0a39fc286a3d8435, 0xf574dcac2bce2fc7},
    {0x220cbebc84e3d12e, 0x3453eaa193e837f1, 0xd8b71333935203be, 0xa9d72c82ed03d675,
     0x9d721cad685e353f, 0x488e857e335c3c7d, 0xf948e1a05d71e4dd, 0xef1fdfb3e81566d2},
    {0x601758fd7c6cfe57, 0x7a56a27ea9ea63f5, 0xdfff00b723271a16, 0xbfcd1747253af5a3,
     0x359e35d7800fffbd, 0x7f151c1f1686104a, 0x9a3f410c6ca92363, 0x4bea6bacad474799},
    {0xfa68407a46647d6e, 0xbf71c57236904f35, 0x0af21f66c2bec6b6, 0xcffaa6b71c9ab7b4,
     0x187f9ab49af08ec6, 0x2d66c4f95142a46c, 0x6fa4c33b7a3039c0, 0xae4faeae1d3ad3d9},
    {0x8886564d3a14d493, 0x3517454ca23c4af3, 0x06476983284a0504, 0x0992abc52d822c37,
     0xd3473e33197a93c9, 0x399ec6c7e6bf87c9, 0x51ac86febf240954, 0xf4c70e16eeaac5ec},
    {0xa47f0dd4bf02e71e, 0x36acc2355951a8d9, 0x69d18d2bd1a5c42f, 0xf4892bcb929b0690,
     0x89b4443b4ddbc49a, 0x4eb7f8719c36de1e, 0x03e7aa020c6e4141, 0x9b1f5b424d93c9a7},
    {0x7261445183235adb, 0x0e38dc92cb1f2a60, 0x7b2b8a9aa6079c54, 0x800a440bdbb2ceb1,
     0x3cd955b7e00d0984, 0x3a7d3a1b25894224, 0x944c9ad8ec165fde, 0x378f5a541631229b},
    {0x74b4c7fb98459ced, 0x3698fad1153bb6c3, 0x7a1e6c303b7652f4, 0x9fe76702af69334b,
     0x1fffe18a1b336103, 0x8941e71cff8a78db, 0x382ae548b2e4f3f3, 0xabbedea680056f52},
    {0x6bcaa4cd81f32d1b, 0xdea2594ac06fd85d, 0xefbacd1d7d476e98, 0x8a1d71efea48b9ca,
     0x2001802114846679, 0xd8fa6bbbebab0761, 0x3002c6cd635afe94, 0x7bcd9ed0efc889fb},
    {0x48bc924af11bd720, 0xfaf417d5d9b21b99, 0xe71da4aa88e12852, 0x5d80ef9d1891cc86,
     0xf82012d430219f9b, 0xcda43c32bcdf1d77, 0xd21380b00449b17a, 0x378ee767f11631ba},

    // RFC 6986, section 6.1: the substitution Pi of the transformation S.
};
constexpr std::uint8_t streebog_pi[256] = {
    252, 238, 221, 17,  207, 110, 49,  22,  251, 196, 250, 218, 35,  197, 4,   77,  233, 119, 240,
    219, 147, 46,  153, 186, 23,  54,  241, 187, 20,  205, 95,  193, 249, 24,  101, 90,  226, 92,
    239, 33,  129, 28,  60,  66,  139, 1,   142, 79,  5,   132, 2,   174, 227, 106, 143, 160, 6,
    11,  237, 152, 127, 212, 211, 31,  235, 52,  44,  81,  234, 200, 72,  171, 242, 42,  104, 162,
    253, 58,  206, 204, 181, 112, 14,  86,  8,   12,  118, 18,  191, 114, 19,  71,  156, 183, 93,
    135, 21,  161, 150, 41,  16,  123, 154, 199, 243, 145, 120, 111, 157, 158, 178, 177, 50,  117,
    25,  61,  255, 53,  138, 126, 109, 84,  198, 128, 195, 189, 13,  87,  223, 245, 36,  169, 62,
    168, 67,  201, 215, 121, 214, 246, 124, 34,  185, 3,   224, 15,  236, 222, 122, 148, 176, 188,
    220, 232, 40,  80,  78,  51,  10,  74,  167, 151, 96,  115, 30,  0,   98,  68,  26,  184, 56,
    130, 100, 159, 38,  65,  173, 69,  70,  146, 39,  94,  85,  47,  140, 163, 165, 125, 105, 213,
    149, 59,  7,   88,  179, 64,  134, 172, 29,  247, 48,  55,  107, 228, 136, 217, 231, 137, 225,
    27,  131, 73,  76,  63,  248, 254, 141, 83,  170, 144, 202, 216, 133, 97,  32,  113, 103, 164,
    45,  43,  9,   91,  203, 155, 37,  208, 190, 229, 108, 82,  89,  166, 116, 210, 230, 244, 180,
    192, 209, 102, 175, 194, 57,  75,  99,  182,

    // RFC 6986, section 6.3: the rows A_0 .. A_63 of the matrix of the linear
    // transformation l: l(a_63 .. a_0) is the XOR of A_{63-i} over the bits a_i
    // that are set.
};
constexpr std::uint64_t streebog_linear_rows[64] = {
    0x8e20faa72ba0b470, 0x47107ddd9b505a38, 0xad08b0e0c3282d1c, 0xd8045870ef14980e,
    0x6c022c38f90a4c07, 0x3601161cf205268d, 0x1b8e0b0e798c13c8, 0x83478b07b2468764,
    0xa011d380818e8f40, 0x5086e740ce47c920, 0x2843fd2067adea10, 0x14aff010bdd87508,
    0x0ad97808d06cb404, 0x05e23c0468365a02, 0x8c711e02341b2d01, 0x46b60f011a83988e,
    0x90dab52a387ae76f, 0x486dd4151c3dfdb9, 0x24b86a840e90f0d2, 0x125c354207487869,
    0x092e94218d243cba, 0x8a174a9ec8121e5d, 0x4585254f64090fa0, 0xaccc9ca9328a8950,
    0x9d4df05d5f661451, 0xc0a878a0a1330aa6, 0x60543c50de970553, 0x302a1e286fc58ca7,
    0x18150f14b9ec46dd, 0x0c84890ad27623e0, 0x0642ca05693b9f70, 0x0321658cba93c138,
    0x86275df09ce8aaa8, 0x439da0784e745554, 0xafc0503c273aa42a, 0xd960281e9d1d5215,
    0xe230140fc0802984, 0x71180a8960409a42, 0xb60c05ca30204d21, 0x5b068c651810a89e,
    0x456c34887a3805b9, 0xac361a443d1c8cd2, 0x561b0d22900e4669, 0x2b838811480723ba,
    0x9bcf4486248d9f5d, 0xc3e9224312c8c1a0, 0xeffa11af0964ee50, 0xf97d86d98a327728,
    0xe4fa2054a80b329c, 0x727d102a548b194e, 0x39b008152acb8227, 0x9258048415eb419d,
    0x492c024284fbaec0, 0xaa16012142f35760, 0x550b8e9e21f7a530, 0xa48b474f9ef5dc18,
    0x70a6a56e2440598e, 0x3853dc371220a247, 0x1ca76e95091051ad, 0x0edd37c48a08a6d8,
    0x07e095624504536c, 0x8d70c431ac02a736, 0xc83862965601dd1b, 0x641c314b2b8ee083,
};

// LPS (RFC 6986, section 5: S, then P, then L) folded into eight tables:
// P's permutation tau (section 6.2) sends byte j of word b to byte b of
// word j, so word j of LPS(x) is the XOR over b of the l-image of
// Pi(byte j of x's word b) standing at byte b, which is
// streebog_lps_table[b][byte]. Made at compile time from Pi and A.
struct streebog_lps_tables {
  std::uint64_t t[8][256];
};

constexpr streebog_lps_tables make_lps_tables() {
  streebog_lps_tables tables{};
  for (std::uint32_t b = 0; b < 8; ++b) {
    for (std::uint32_t v = 0; v < 256; ++v) {
      const std::uint32_t y = streebog_pi[v];
      std::uint64_t acc = 0;
      for (std::uint32_t bit = 0; bit < 8; ++bit) {
        if (((y >> bit) & 1U) != 0U) {
          acc ^= streebog_linear_rows[63 - (8 * b + bit)];
        }
      }
      tables.t[b][v] = acc;
    }
  }
  return tables;
}

constexpr streebog_lps_tables streebog_lps = make_lps_tables();

// out = LPS(a ^ b); `out` may be either input.
[[gnu::always_inline]] inline void lps_xor(std::uint64_t* out, const std::uint64_t* a,
                                           const std::uint64_t* b) {
  std::uint64_t x[8];
  for (std::uint32_t i = 0; i < 8; ++i) {
    x[i] = a[i] ^ b[i];
  }
  for (std::uint32_t j = 0; j < 8; ++j) {
    const unsigned shift = 8 * j;
    std::uint64_t w = 0;
    for (std::uint32_t k = 0; k < 8; ++k) {
      w ^= streebog_lps.t[k][(x[k] >> shift) & 0xffU];
    }
    out[j] = w;
  }
}

// RFC 6986, section 8: h = E(LPS(h ^ N), m) ^ h ^ m, where E(K, m) runs
// twelve rounds state = LPS(K_i ^ state), K_{i+1} = LPS(K_i ^ C_i), and ends
// with state ^ K_13. N is a 512-bit count whose high words are zero.
void streebog_compress(std::uint64_t* h, const std::uint64_t* m, std::uint64_t count) {
  std::uint64_t k[8];
  std::uint64_t s[8];
  const std::uint64_t n[8] = {count, 0, 0, 0, 0, 0, 0, 0};
  lps_xor(k, h, n);
  for (std::uint32_t i = 0; i < 8; ++i) {
    s[i] = m[i];
  }
  for (std::uint32_t round = 0; round < 12; ++round) {
    lps_xor(s, k, s);
    lps_xor(k, k, streebog_round_constants[round]);
  }
  for (std::uint32_t i = 0; i < 8; ++i) {
    h[i] ^= s[i] ^ k[i] ^ m[i];
  }
  mem_zero(k, sizeof k);
  mem_zero(s, sizeof s);
}

// Sigma = Sigma + m modulo 2^512, word by word with the carry.
void add512(std::uint64_t* sigma, const std::uint64_t* m) {
  std::uint64_t carry = 0;
  for (std::uint32_t i = 0; i < 8; ++i) {
    const std::uint64_t sum = sigma[i] + m[i];
    const std::uint64_t c1 = sum < sigma[i] ? 1U : 0U;
    sigma[i] = sum + carry;
    carry = c1 | (sigma[i] < sum ? 1U : 0U);
  }
}

// Section 8, stage 2, for one whole block after `before` message bits:
// h = g_N(h, m) with N = before, and Sigma += m.
void streebog_block(streebog_ctx* ctx, const std::uint8_t* block, std::uint64_t before) {
  std::uint64_t m[8];
  for (std::uint32_t i = 0; i < 8; ++i) {
    m[i] = load64_le(block + 8 * i);
  }
  streebog_compress(ctx->state, m, before);
  add512(ctx->sigma, m);
  mem_zero(m, sizeof m);
}

void streebog_start(streebog_ctx* ctx, std::uint8_t iv_byte, std::uint32_t digest_length) {
  const std::uint64_t iv = 0x0101010101010101U * iv_byte;
  for (std::uint32_t i = 0; i < 8; ++i) {
    ctx->state[i] = iv;
    ctx->sigma[i] = 0;
  }
  ctx->count = 0;
  mem_zero(ctx->buffer, sizeof ctx->buffer);
  ctx->digest_length = digest_length;
}

// The whole of update: `index` is the number of bytes waiting in `buffer`,
// `take` the number taken from the input to fill it; each whole block runs
// with N the bits before it.
void streebog_absorb(streebog_ctx* ctx, const std::uint8_t* data, std::uint32_t len) {
  const std::uint32_t index = static_cast<std::uint32_t>(ctx->count >> 3) & 63U;
  std::uint64_t before = ctx->count - 8U * index;
  ctx->count += std::uint64_t{len} << 3;
  std::uint32_t done = 0;
  if (index != 0U) {
    const std::uint32_t take = len < 64U - index ? len : 64U - index;
    mem_copy(ctx->buffer + index, take, data);
    done = take;
    if (index + take < 64U) {
      return;
    }
    streebog_block(ctx, ctx->buffer, before);
    before += 512;
  }
  for (; len - done >= 64U; done += 64U, before += 512) {
    streebog_block(ctx, data + done, before);
  }
  mem_copy(ctx->buffer, len - done, data + done);
}

}  // namespace

void streebog512_init(streebog_ctx* ctx) { streebog_start(ctx, 0x00, streebog512_digest_length); }

void streebog256_init(streebog_ctx* ctx) { streebog_start(ctx, 0x01, streebog256_digest_length); }

void streebog_update(streebog_ctx* ctx, const std::uint8_t* data, std::uint32_t len) {
  streebog_absorb(ctx, data, len);
}

// Section 8, stage 3: the last 0 to 63 bytes padded with 0x01 and zeros
// through g_N, then h = g_0(h, N) and h = g_0(h, Sigma), N counting every
// message bit.
void streebog_final(std::uint8_t* digest, streebog_ctx* ctx) {
  const std::uint32_t index = static_cast<std::uint32_t>(ctx->count >> 3) & 63U;
  ctx->buffer[index] = 0x01;
  mem_zero(ctx->buffer + index + 1, 63U - index);
  streebog_block(ctx, ctx->buffer, ctx->count - 8U * index);
  std::uint64_t n[8] = {ctx->count, 0, 0, 0, 0, 0, 0, 0};
  streebog_compress(ctx->state, n, 0);
  streebog_compress(ctx->state, ctx->sigma, 0);
  std::uint8_t h[64];
  for (std::uint32_t i = 0; i < 8; ++i) {
    store64_le(h + 8 * i, ctx->state[i]);
  }
  // The 256-bit hash is the most significant half, bytes 32 to 63.
  const std::uint32_t length = ctx->digest_length;
  mem_copy(digest, length, h + 64 - length);
  mem_zero(h, sizeof h);
  mem_zero(n, sizeof n);
  mem_zero(ctx, sizeof *ctx);
}

void streebog_transform(streebog_ctx* ctx, const std::uint8_t* block) {
  std::uint64_t m[8];
  for (std::uint32_t i = 0; i < 8; ++i) {
    m[i] = load64_le(block + 8 * i);
  }
  streebog_compress(ctx->state, m, ctx->count);
  mem_zero(m, sizeof m);
}

void streebog512(const std::uint8_t* data, std::uint32_t len, std::uint8_t* digest) {
  streebog_ctx c;
  streebog512_init(&c);
  streebog_update(&c, data, len);
  streebog_final(digest, &c);
}

void streebog256(const std::uint8_t* data, std::uint32_t len, std::uint8_t* digest) {
  streebog_ctx c;
  streebog256_init(&c);
  streebog_update(&c, data, len);
  streebog_final(digest, &c);
}

namespace {

struct streebog256_traits {
  using ctx = streebog_ctx;
  static constexpr std::uint32_t digest_length = streebog256_digest_length;
  static constexpr std::uint32_t block_length = 64;
  static void init(ctx* c) { streebog256_init(c); }
  static void update(ctx* c, const std::uint8_t* data, std::uint32_t len) {
    streebog_update(c, data, len);
  }
  static void final(std::uint8_t* digest, ctx* c) { streebog_final(digest, c); }
};

}  // namespace

void hmac_streebog256(const std::uint8_t* key, std::uint32_t key_length, const std::uint8_t* data,
                      std::uint32_t len, std::uint8_t* mac) {
  detail::hmac<streebog256_traits>(key, key_length, data, len, mac);
}

}  // namespace schemehash
