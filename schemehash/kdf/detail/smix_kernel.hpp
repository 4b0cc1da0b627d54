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
// The portable kernel exists on every target; each x86 kernel where the
// build defines its SCHEMEHASH_HAVE_SMIX_ macro and the CPU has its
// instructions. The choice follows dispatch.hpp.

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

// The first `bytes` bytes of each of `count` regions into `memory`: those of
// `regions` or, when it is null, of `own` (initialised here). False, with
// every region of `own` unmapped, when a mapping fails.
bool scrypt_regions_reserve(scrypt_region* regions, scrypt_region* own, std::uint32_t count,
                            std::uint64_t bytes, std::uint8_t** memory);

// Wipes the first `bytes` bytes of each region that scrypt_regions_reserve
// gave, and unmaps those of `own`.
void scrypt_regions_release(scrypt_region* regions, scrypt_region* own, std::uint32_t count,
                            std::uint64_t bytes);

enum class smix_kernel : std::uint32_t {
  automatic,  // the fastest kernel this CPU can run
  portable,   // plain C++, every target
  sse2,       // x86 SSE2: values side by side in groups of 128-bit vectors
  avx2,       // x86 AVX2: Salsa20/8 of two values in each 256-bit vector
  avx512,     // x86 AVX-512 (F and VL): four in each 512-bit vector, rotations in one step
};

// Runs `job` on the kernel in use.
void smix_run(const smix_job* job);

// Runs the `count` jobs on the kernel in use, as many side by side as it
// takes (smix_width), each with the result smix_run gives it. Every job has
// the same n, r, p, t and flags and memory of its own.
void smix_run_many(const smix_job* jobs, std::uint32_t count);

// How many jobs with these flags the kernel in use runs side by side: the
// number of values worth computing at once on one core.
std::uint32_t smix_width(std::uint32_t flags);

// Whether this build and this CPU can run `kernel`; automatic always can.
bool smix_kernel_available(smix_kernel kernel);

// Makes every later SMix run on `kernel` (automatic: the choice made afresh
// by the next one) and returns true; returns false and changes nothing when
// the kernel is not available. For tests and benchmarks.
bool smix_force_kernel(smix_kernel kernel);

// The kernel that SMix runs on now (never automatic).
smix_kernel smix_active_kernel();

// The kernels, each over `count` jobs as smix_run_many; the x86 ones are
// defined only where the build compiles them.
void smix_portable(const smix_job* jobs, std::uint32_t count);
void smix_sse2(const smix_job* jobs, std::uint32_t count);
void smix_avx2(const smix_job* jobs, std::uint32_t count);
void smix_avx512(const smix_job* jobs, std::uint32_t count);

// How many jobs each kernel runs side by side at most: for BlockMix with
// Salsa20/8 (classic scrypt and the write-once mode) and for the read-write
// mode, whose pwxform is bound by its S-box lookups rather than its
// arithmetic and whose values, each its S-boxes and V, share the caches.
struct smix_widths {
  std::uint32_t salsa;
  std::uint32_t rw;
};
inline constexpr smix_widths smix_portable_widths = {1, 1};
inline constexpr smix_widths smix_sse2_widths = {4, 2};
inline constexpr smix_widths smix_avx2_widths = {8, 2};
inline constexpr smix_widths smix_avx512_widths = {8, 4};

// The most jobs any kernel runs side by side.
inline constexpr std::uint32_t smix_max_width = 8;

}  // namespace schemehash::detail
