#pragma once

// What the processor offers, for choosing a block kernel. Each question runs
// CPUID (and XGETBV for the vector registers' state) anew; the kernel choice
// that asks it is made once, so nothing here is kept.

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
};

// True when every feature in `features` is there; always false on targets
// other than x86.
bool cpu_has(std::initializer_list<cpu_feature> features);

}  // namespace schemehash::detail
