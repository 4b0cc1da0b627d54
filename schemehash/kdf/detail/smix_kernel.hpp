#pragma once

// Internal to scrypt (RFC 7914) and yescrypt: the memory-hard part, SMix,
// written once over a kernel's block operations, and the switch that tests
// and benchmarks use to run each kernel.
//
// A block of 64 bytes is held as 16 words in the order the vector kernels
// want: word i of a held block is word 5i mod 16 of RFC 7914's block (its
// diagonals side by side). pwxform reads the held words as they stand, four
// lanes of two 64-bit halves each; that order is part of yescrypt's
// definition, so every kernel keeps it.
//
// The portable kernel exists on every target; the SSE2 kernel where the
// build defines SCHEMEHASH_HAVE_SMIX_SSE2 and the CPU has SSE2. The choice
// follows dispatch.hpp.

#include <cstdint>

namespace schemehash {
struct scrypt_region;
}

namespace schemehash::detail {

// yescrypt's flags as its own interface numbers them: the two modes, and
// the one pwxform setting that is defined (6 rounds, 4 lanes of 2 halves,
// 12 KiB of S-boxes) together with the read-write mode, and the pre-hash.
inline constexpr std::uint32_t yescrypt_flag_worm = 0x001;
inline constexpr std::uint32_t yescrypt_flag_rw = 0x002;
inline constexpr std::uint32_t yescrypt_flag_rw_defaults = 0x0b6;
inline constexpr std::uint32_t yescrypt_flag_prehash = 0x10000000;

// pwxform's three S-boxes of 512 entries of 8 bytes each, as words, and the
// room a lane of p takes: its S-boxes and 64 bytes that keep its pwxform
// state between SMix's two loops over the lanes.
inline constexpr std::uint32_t pwxform_sbox_words = 3 * 512 * 2;
inline constexpr std::uint32_t pwxform_lane_words = pwxform_sbox_words + 16;

// The work of one SMix over the p blocks of B, as yescrypt_kdf_body runs it
// (classic scrypt is flags 0 and t 0). The caller has checked the
// parameters: N a power of 2 of at least 4 (2 for classic scrypt), r and p
// at least 1, N / p at least 4 in the read-write mode.
struct smix_job {
  std::uint8_t* b;        // 128 r p bytes, PBKDF2's output; replaced by SMix's
  std::uint32_t* v;       // 32 r N words, 64-byte aligned
  std::uint32_t* xy;      // 64 r words, 64-byte aligned
  std::uint32_t* s;       // pwxform_lane_words p words (read-write mode only)
  std::uint8_t* prehash;  // 32 bytes; the read-write mode rekeys it by HMAC
  std::uint32_t n;
  std::uint32_t r;
  std::uint32_t p;
  std::uint32_t t;
  std::uint32_t flags;
};

// The first `bytes` bytes of the region's memory, 64-byte aligned, mapping
// it anew (the old mapping unmapped) when it holds less; null when the
// mapping fails, and then the region is empty.
std::uint8_t* scrypt_region_reserve(scrypt_region* region, std::uint64_t bytes);

// Wipes the first `bytes` bytes of the region's memory.
void scrypt_region_wipe(scrypt_region* region, std::uint64_t bytes);

enum class smix_kernel : std::uint32_t {
  automatic,  // the fastest kernel this CPU can run
  portable,   // plain C++, every target
  sse2,       // x86 SSE2
};

// Runs `job` on the kernel in use.
void smix_run(const smix_job* job);

// Whether this build and this CPU can run `kernel`; automatic always can.
bool smix_kernel_available(smix_kernel kernel);

// Makes every later SMix run on `kernel` (automatic: the choice made afresh
// by the next one) and returns true; returns false and changes nothing when
// the kernel is not available. For tests and benchmarks.
bool smix_force_kernel(smix_kernel kernel);

// The kernel that SMix runs on now (never automatic).
smix_kernel smix_active_kernel();

// The kernels; the SSE2 one is defined only where the build compiles it.
void smix_portable(const smix_job* job);
void smix_sse2(const smix_job* job);

}  // namespace schemehash::detail
