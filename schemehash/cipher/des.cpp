#include "schemehash/cipher/des.hpp"

#include "schemehash/detail/endian.hpp"

namespace schemehash {

namespace {

using detail::rotr32;

// FIPS 46-3, "Initial permutation IP": bit j of the permuted block is bit
// des_initial_permutation[j - 1] of the input.
constexpr std::uint8_t des_initial_permutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

// FIPS 46-3, "Inverse of the initial permutation IP-1".
constexpr std::uint8_t des_final_permutation[64] = {
    40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
    62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
    51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25};

// FIPS 46-3, "E bit-selection table": the eight 6-bit groups of E(R).
constexpr std::uint8_t des_expansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

// FIPS 46-3, "Primitive function P".
constexpr std::uint8_t des_permutation_p[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                                26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                                3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

// FIPS 46-3, "Primitive functions S1, ..., S8": [box][row][column].
constexpr std::uint8_t des_sboxes[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// FIPS 46-3, "Permuted choice 1": C0 is bits 1..28 of the result, D0 bits
// 29..56.
constexpr std::uint8_t des_permuted_choice_1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// FIPS 46-3, "Permuted choice 2": K(n) from the 56 bits of C(n) D(n).
constexpr std::uint8_t des_permuted_choice_2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// FIPS 46-3, the key schedule's table of left shifts of C and D per round.
constexpr std::uint8_t des_key_shifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// The rounds below take E's group k as bits 4k .. 4k + 5 of R, bit 0 being
// bit 32 and bit 33 bit 1: exactly the table above.
constexpr bool expansion_is_groups_of_six_stepping_by_four() {
  for (unsigned k = 0; k < 8; ++k) {
    for (unsigned m = 0; m < 6; ++m) {
      if (des_expansion[6 * k + m] != (4 * k + m + 31) % 32 + 1) return false;
    }
  }
  return true;
}
static_assert(expansion_is_groups_of_six_stepping_by_four());

// The key schedule below takes the first 24 bits of K(n) from C(n) alone and
// the last 24 from D(n) alone, and never reads a key byte's last bit.
constexpr bool choices_split_as_the_schedule_reads_them() {
  for (unsigned j = 0; j < 48; ++j) {
    if ((des_permuted_choice_2[j] <= 28) != (j < 24)) return false;
  }
  for (const std::uint8_t b : des_permuted_choice_1) {
    if (b % 8 == 0) return false;
  }
  return true;
}
static_assert(choices_split_as_the_schedule_reads_them());

// Each row of each S-box is a permutation of 0..15.
constexpr bool sbox_rows_are_permutations() {
  for (const auto& box : des_sboxes) {
    for (const auto& row : box) {
      unsigned seen = 0;
      for (const std::uint8_t v : row) seen |= 1U << v;
      if (seen != 0xffffU) return false;
    }
  }
  return true;
}
static_assert(sbox_rows_are_permutations());

// The S-boxes and P in one lookup: sp[i][x] is P applied to the 32 bits
// that hold S(i+1)(x) in bits 4i + 1 .. 4i + 4 and zeros elsewhere, so that
// P(S1(B1) ... S8(B8)) is the OR of the eight lookups.
struct des_sp_tables {
  std::uint32_t sp[8][64];
  constexpr des_sp_tables() : sp{} {
    for (unsigned i = 0; i < 8; ++i) {
      for (unsigned x = 0; x < 64; ++x) {
        // FIPS 46-3: the first and last bit of B pick the row, the middle
        // four the column.
        const unsigned row = ((x >> 4) & 2U) | (x & 1U);
        const unsigned column = (x >> 1) & 15U;
        const std::uint32_t before = std::uint32_t{des_sboxes[i][row][column]} << (28 - 4 * i);
        std::uint32_t after = 0;
        for (unsigned j = 0; j < 32; ++j) {
          after |= ((before >> (32 - des_permutation_p[j])) & 1U) << (31 - j);
        }
        sp[i][x] = after;
      }
    }
  }
};
constexpr des_sp_tables des_sp{};

// Permuted choice 1 by key byte: pc1[c][b >> 1] is C0 D0 (56 bits, C0 the
// high 28) with only the bits that key byte c holding b contributes.
struct des_pc1_tables {
  std::uint64_t pc1[8][128];
  constexpr des_pc1_tables() : pc1{} {
    for (unsigned c = 0; c < 8; ++c) {
      for (unsigned v = 0; v < 128; ++v) {
        std::uint64_t out = 0;
        for (unsigned j = 0; j < 56; ++j) {
          const unsigned b = des_permuted_choice_1[j] - 1U;  // 0-based key bit
          if (b / 8 == c) {
            out |= std::uint64_t{(v >> (6 - b % 8)) & 1U} << (55 - j);
          }
        }
        pc1[c][v] = out;
      }
    }
  }
};
constexpr des_pc1_tables des_pc1{};

// Permuted choice 2 by 7-bit piece of C(n) and of D(n): c[p][v] is the
// first half of K(n) (24 bits) that piece p of C(n), holding v, gives;
// d[p][v] the second half from D(n).
struct des_pc2_tables {
  std::uint32_t c[4][128];
  std::uint32_t d[4][128];
  constexpr des_pc2_tables() : c{}, d{} {
    for (unsigned p = 0; p < 4; ++p) {
      for (unsigned v = 0; v < 128; ++v) {
        std::uint32_t left = 0;
        std::uint32_t right = 0;
        for (unsigned j = 0; j < 24; ++j) {
          const unsigned bc = des_permuted_choice_2[j] - 1U;        // bit of C, 0-based
          const unsigned bd = des_permuted_choice_2[j + 24] - 29U;  // bit of D, 0-based
          if (bc / 7 == p) left |= ((v >> (6 - bc % 7)) & 1U) << (23 - j);
          if (bd / 7 == p) right |= ((v >> (6 - bd % 7)) & 1U) << (23 - j);
        }
        c[p][v] = left;
        d[p][v] = right;
      }
    }
  }
};
constexpr des_pc2_tables des_pc2{};

// The 64 bits of `in` rearranged by a FIPS 46-3 permutation of 64 bits.
std::uint64_t permute64(std::uint64_t in, const std::uint8_t (&table)[64]) {
  std::uint64_t out = 0;
  for (const std::uint8_t b : table) {
    out = (out << 1) | ((in >> (64 - b)) & 1U);
  }
  return out;
}

constexpr std::uint32_t rotate28(std::uint32_t x, unsigned n) {
  return ((x << n) | (x >> (28 - n))) & 0x0fffffffU;
}

// The salt as the mask of E's first 24 bits whose partners 24 bits on trade
// places with them: bit i of the salt is bit i + 1 of E, held in bit
// 23 - i of the mask.
std::uint32_t salt_mask(std::uint32_t salt) {
  std::uint32_t mask = 0;
  for (unsigned i = 0; i < 24; ++i) {
    mask |= ((salt >> i) & 1U) << (23 - i);
  }
  return mask;
}

// FIPS 46-3's cipher function f(R, K) with the salt's exchange inside E:
// E(R) as two 24-bit halves, group k the six bits of R from bit 4k on
// (R rotated right by one puts bit 32 before bit 1), then the exchange, the
// round key, and the S-boxes and P through des_sp.
inline std::uint32_t des_f(std::uint32_t r, const std::uint32_t* k, std::uint32_t mask) {
  const std::uint32_t t = rotr32(r, 1);
  std::uint32_t left =
      ((t >> 26) << 18) | (((t >> 22) & 63U) << 12) | (((t >> 18) & 63U) << 6) | ((t >> 14) & 63U);
  std::uint32_t right = (((t >> 10) & 63U) << 18) | (((t >> 6) & 63U) << 12) |
                        (((t >> 2) & 63U) << 6) | (((t & 15U) << 2) | (t >> 30));
  const std::uint32_t swap = (left ^ right) & mask;
  left ^= swap ^ k[0];
  right ^= swap ^ k[1];
  const auto& sp = des_sp.sp;
  return sp[0][left >> 18] | sp[1][(left >> 12) & 63U] | sp[2][(left >> 6) & 63U] |
         sp[3][left & 63U] | sp[4][right >> 18] | sp[5][(right >> 12) & 63U] |
         sp[6][(right >> 6) & 63U] | sp[7][right & 63U];
}

}  // namespace

void des_set_key(des_ctx* ctx, const std::uint8_t* key) {
  std::uint64_t cd = 0;
  for (unsigned i = 0; i < 8; ++i) {
    cd |= des_pc1.pc1[i][key[i] >> 1];
  }
  auto c = static_cast<std::uint32_t>(cd >> 28);
  auto d = static_cast<std::uint32_t>(cd) & 0x0fffffffU;
  for (unsigned n = 0; n < 16; ++n) {
    c = rotate28(c, des_key_shifts[n]);
    d = rotate28(d, des_key_shifts[n]);
    ctx->subkeys[n][0] = des_pc2.c[0][c >> 21] | des_pc2.c[1][(c >> 14) & 127U] |
                         des_pc2.c[2][(c >> 7) & 127U] | des_pc2.c[3][c & 127U];
    ctx->subkeys[n][1] = des_pc2.d[0][d >> 21] | des_pc2.d[1][(d >> 14) & 127U] |
                         des_pc2.d[2][(d >> 7) & 127U] | des_pc2.d[3][d & 127U];
  }
}

void des_encrypt_salted(const des_ctx* ctx, std::uint32_t salt, std::uint32_t count,
                        std::uint8_t* out, const std::uint8_t* in) {
  const std::uint32_t mask = salt_mask(salt);
  const std::uint64_t x = permute64(detail::load64_be(in), des_initial_permutation);
  auto l = static_cast<std::uint32_t>(x >> 32);
  auto r = static_cast<std::uint32_t>(x);
  for (std::uint32_t i = 0; i < count; ++i) {
    for (unsigned n = 0; n < 16; ++n) {
      const std::uint32_t f = des_f(r, ctx->subkeys[n], mask) ^ l;
      l = r;
      r = f;
    }
    // The preoutput is R16 L16. IP of IP-1 of it is itself, so the next
    // encryption starts from these halves as they stand.
    const std::uint32_t t = l;
    l = r;
    r = t;
  }
  detail::store64_be(out, permute64((std::uint64_t{l} << 32) | r, des_final_permutation));
}

void des_encrypt(const des_ctx* ctx, std::uint8_t* out, const std::uint8_t* in) {
  des_encrypt_salted(ctx, 0, 1, out, in);
}

}  // namespace schemehash
