#pragma once

// What the processor offers, for choosing a block kernel. Each question runs
// CPUID (and XGETBV for the vector registers' state) anew; the kernel choice
// that asks it is made once, so nothing here is kept but the mask below.
//
// The environment variable SCHEMEHASH_CPU turns features off, as if the
// processor lacked them, so that every kernel path can be run, tested and
// timed on one machine: a comma-separated list of the words of
// `cpu_mask_words` (no-avx512, no-avx2, no-sha, no-bmi, no-ssse3, portable).
// It is read once, on the first question; an unknown word is ignored with one
// line on standard error. A word only removes features, so a kernel that
// needs several (the AVX-512 kernels need AVX2 too) stops as soon as one of
// them is off.

#include <cstdint>
#include <initializer_list>

namespace schemehash::detail {

enum class cpu_feature : std::uint32_t {
  sse2,      // 128-bit integer vectors (always there on x86-64)
  ssse3,     // PSHUFB and friends
  sse41,     // PEXTRD, PINSRD, PBLENDW
  sha,       // the SHA-1 and SHA-256 extensions
  avx2,      // 256-bit integer vectors, with the OS saving their registers
  bmi2,      // RORX, SHLX
  bmi1,      // BEXTR, ANDN
  avx512f,   // 512-bit integer vectors and mask registers, with the OS saving them
  avx512bw,  // byte and word operations on them
  avx512vl,  // the AVX-512 operations on 128- and 256-bit vectors
};

// The bit of `f` in a set of features.
constexpr std::uint32_t cpu_bit(cpu_feature f) { return 1U << static_cast<std::uint32_t>(f); }

// A word of SCHEMEHASH_CPU and the features it turns off.
struct cpu_mask_word {
  const char* word;
  std::uint32_t off;
};

inline constexpr cpu_mask_word cpu_mask_words[] = {
    {"no-avx512", cpu_bit(cpu_feature::avx512f) | cpu_bit(cpu_feature::avx512bw) |
                      cpu_bit(cpu_feature::avx512vl)},
    {"no-avx2", cpu_bit(cpu_feature::avx2)},
    {"no-sha", cpu_bit(cpu_feature::sha)},
    {"no-bmi", cpu_bit(cpu_feature::bmi1) | cpu_bit(cpu_feature::bmi2)},
    {"no-ssse3", cpu_bit(cpu_feature::ssse3)},
    {"portable", ~0U},
};

// The features that the mask text `text` turns off: the union of its words'
// (blanks around a word and empty words are skipped, a word may repeat);
// each unknown word is passed to `unknown` with its length, in the order of
// the text, and changes nothing. A null `text` turns nothing off.
std::uint32_t cpu_mask_parse(const char* text,
                             void (*unknown)(const char* word, std::uint32_t length));

// True when every feature in `features` is there and SCHEMEHASH_CPU leaves it
// on; always false on targets other than x86.
bool cpu_has(std::initializer_list<cpu_feature> features);

}  // namespace schemehash::detail
