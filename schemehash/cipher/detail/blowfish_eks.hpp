#pragma once

// Internal to bcrypt: the expensive key schedule on a key already cut into
// Blowfish's 18 words, so that a caller may change the words that the first
// expansion takes (bcrypt's "$2a$" countermeasure flips one bit of P1 there
// and only there), for one state or for several side by side.

#include <cstdint>

#include "schemehash/cipher/blowfish.hpp"

namespace schemehash::detail {

// Blowfish's key words: `len` (1 or more) key bytes repeated as often as
// needed, four at a time, the first most significant.
void blowfish_key_words(std::uint32_t* words, const std::uint8_t* key, std::uint32_t len);

// EksBlowfishSetup with the key as its 18 words: `first` for the first
// ExpandKey(state, salt, key), `key` for the 2^cost ones that follow. `cost`
// is 0 to 31 (not checked here).
void blowfish_eks_setup_words(blowfish_ctx* ctx, std::uint32_t cost, const std::uint8_t* salt,
                              const std::uint32_t* first, const std::uint32_t* key);

// The most states that blowfish_eks_setup_lanes computes side by side.
inline constexpr std::uint32_t blowfish_lanes_max = 6;

// blowfish_eks_setup_words for `lanes` (1 to blowfish_lanes_max) states at
// once, all of one cost: state k, ctx[k], from salts[k], first[k] and
// key[k], each exactly what blowfish_eks_setup_words makes of them. The
// expensive loops of the states run interleaved on one core.
void blowfish_eks_setup_lanes(blowfish_ctx* ctx, std::uint32_t lanes, std::uint32_t cost,
                              const std::uint8_t* const* salts, const std::uint32_t (*first)[18],
                              const std::uint32_t (*key)[18]);

}  // namespace schemehash::detail
