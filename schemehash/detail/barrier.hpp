#pragma once

// Compiler barriers of the block functions. They emit no instruction; each
// only takes a freedom away from the optimiser, where using that freedom
// measurably costs speed or leaves a secret behind.

#include <cstdint>

namespace schemehash::detail {

// Keeps `v` exactly as computed so far. Round steps add the message word and
// the constant first, `hold` the sum, then add the round function: without
// it clang reassociates the additions so that all of them wait for the word
// the previous step produced, and merges split forms of a round function
// (MD5's G, MD4's majority) back into the longer expression.
template <class Word>
[[gnu::always_inline]] inline void hold(Word& v) {
  __asm__("" : "+r"(v));
}

// Claims to read and write the memory at `p`: after it the compiler must take
// every word from there again instead of keeping copies in registers that it
// might spill to stack slots of its own, which a later wipe of `p` would not
// reach. A block function puts one before each round that reads its message
// words once, so it costs no extra load.
[[gnu::always_inline]] inline void fence(const void* p) {
  __asm__ __volatile__("" : : "r"(p) : "memory");
}

// Makes `v` opaque: the compiler may not reason about its value, so a loop
// that gathers differences into it cannot stop at the first one.
[[gnu::always_inline]] inline void opaque(std::uint32_t& v) { __asm__ __volatile__("" : "+r"(v)); }

}  // namespace schemehash::detail
