#pragma once

// DES, the 64-bit block cipher of FIPS 46-3, in encryption only, and the
// form that crypt(3)'s DES schemes run it in: the expansion E of every round
// perturbed by a salt, and many encryptions of one block in a row.
//
// Bits are numbered as FIPS 46-3 numbers them: bit 1 of a block or key is the
// most significant bit of its first byte. A key is 8 bytes, of which the
// least significant bit of each (a parity bit in FIPS 46-3) is not used.
//
// The S-box and key-schedule lookups are indexed by bits of the key and the
// block, so their timing depends on both: this module serves the old
// password schemes read for migration, not new secrets. The state holds the
// key in expanded form; the caller wipes it with mem_zero when done.
// Nothing allocates.

#include <cstdint>

namespace schemehash {

inline constexpr std::uint32_t des_block_length = 8;
inline constexpr std::uint32_t des_key_length = 8;

struct des_ctx {
  // The round keys K1..K16 of FIPS 46-3's key schedule, each 48 bits as two
  // 24-bit halves: [n][0] holds bits 1..24 of K(n+1), [n][1] bits 25..48,
  // bit 1 and bit 25 the most significant of their halves.
  std::uint32_t subkeys[16][2];
};

// FIPS 46-3's key schedule KS for the 8 bytes at `key`.
void des_set_key(des_ctx* ctx, const std::uint8_t* key);

// Encrypts one 8-byte block; `out` may equal `in`.
void des_encrypt(const des_ctx* ctx, std::uint8_t* out, const std::uint8_t* in);

// Encrypts the block `count` times in a row (each output the next input),
// with every round's expansion E perturbed by the 24-bit `salt`: where bit i
// of `salt` (i = 0..23, least significant first) is set, bits i + 1 and
// i + 25 of E's 48-bit output trade places. A salt of 0 is plain DES; a
// count of 0 copies the block unchanged. `out` may equal `in`.
void des_encrypt_salted(const des_ctx* ctx, std::uint32_t salt, std::uint32_t count,
                        std::uint8_t* out, const std::uint8_t* in);

}  // namespace schemehash
