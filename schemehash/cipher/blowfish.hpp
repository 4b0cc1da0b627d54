#pragma once

// Blowfish, the 64-bit block cipher of Schneier (1993), and the expensive key
// schedule EksBlowfishSetup of Provos and Mazieres (1999) that bcrypt runs on.
//
// Every word of the cipher is big-endian: a block's first four bytes are its
// left half, most significant byte first, and a key is read four bytes at a
// time the same way. The state is a plain record owned by the caller; nothing
// allocates. The functions below wipe the key words and halves they keep on
// the stack; the state itself holds the key in expanded form, and the caller
// wipes it with mem_zero when done.

#include <cstdint>

namespace schemehash {

inline constexpr std::uint32_t blowfish_block_length = 8;
inline constexpr std::uint32_t blowfish_max_key_length = 72;  // 18 words of P
inline constexpr std::uint32_t blowfish_eks_salt_length = 16;

struct blowfish_ctx {
  std::uint32_t p[18];      // the subkeys P1..P18
  std::uint32_t s[4][256];  // the S-boxes S1..S4
};

// Schneier's key schedule: the state from the digits of pi, the P-array XORed
// with the key repeated as often as needed, then every P and S word replaced,
// in order, by the encryptions of the all-zero block chained through each
// other. `len` is 1 to 72 bytes; returns 0, or -1 (and leaves `ctx` as it
// was) for any other length.
std::int32_t blowfish_set_key(blowfish_ctx* ctx, const std::uint8_t* key, std::uint32_t len);

// Encrypts or decrypts one 8-byte block; `out` may equal `in`.
void blowfish_encrypt(const blowfish_ctx* ctx, std::uint8_t* out, const std::uint8_t* in);
void blowfish_decrypt(const blowfish_ctx* ctx, std::uint8_t* out, const std::uint8_t* in);

// Encrypts the block whose halves are `*left` and `*right`, in place.
void blowfish_encrypt_words(const blowfish_ctx* ctx, std::uint32_t* left, std::uint32_t* right);

// EksBlowfishSetup(cost, salt, key) of Provos and Mazieres: the state from
// pi, ExpandKey(state, salt, key), then 2^cost times ExpandKey(state, 0, key)
// followed by ExpandKey(state, 0, salt). The 16-byte salt is used as four
// words, the key (1 to 72 bytes, for bcrypt the password with its NUL) is
// repeated as in blowfish_set_key. `cost` is 0 to 31. Returns 0, or -1 with
// `ctx` untouched for a key length or cost out of range.
std::int32_t blowfish_eks_setup(blowfish_ctx* ctx, std::uint32_t cost, const std::uint8_t* salt,
                                const std::uint8_t* key, std::uint32_t len);

}  // namespace schemehash
