#pragma once

// Internal to bcrypt: the expensive key schedule on a key already cut into
// Blowfish's 18 words, so that a caller may change the words that the first
// expansion takes (bcrypt's "$2a$" countermeasure flips one bit of P1 there
// and only there).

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

}  // namespace schemehash::detail
