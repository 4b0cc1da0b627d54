#pragma once

// Internal to the batch functions (schemehash/digest/batch.hpp): their
// kernels, the lane compressions behind the vector ones, and the switch that
// tests and benchmarks use to run each kernel.
//
// The portable kernel of every digest runs the module's own one-shot once per
// message (with whichever block kernel the module itself has chosen) and
// exists on every target. The AVX2 kernel hashes several messages side by
// side, one per vector lane: eight (SHA-1, RIPEMD-160, SHA-256), four
// (SHA-512), or sixteen in two vectors of eight run step by step together
// (MD4, MD5, whose steps are one chain each); it is built where the build defines
// SCHEMEHASH_HAVE_<DIGEST>_BATCH_AVX2 and runs only where the CPU reports AVX2.
// SHA-1 and SHA-256 have a third, on the x86 SHA extensions, built where the
// build defines SCHEMEHASH_HAVE_<DIGEST>_BATCH_SHANI: four messages at a
// time, each lane's SHA1RNDS4 or SHA256RNDS2 chain issued beside the others'.
// MD4, MD5, SHA-1, RIPEMD-160 and SHA-512 have one on AVX-512
// (SCHEMEHASH_HAVE_<DIGEST>_BATCH_AVX512): thirty-two lanes in two groups
// of sixteen for the digests of one chain a step, sixteen for RIPEMD-160
// with its two lines, eight of 64-bit words for SHA-512; each rotation and
// each function of three words one instruction.
// The choice follows dispatch.hpp, with one dispatch per digest; its table
// lists the kernels in order of preference (batch.cpp says why).

#include <cstdint>

namespace schemehash::detail {

enum class batch_digest : std::uint32_t { md4, md5, rmd160, sha1, sha256, sha512 };

enum class batch_kernel : std::uint32_t {
  automatic,  // the fastest kernel this CPU can run
  portable,   // the module's one-shot per message, every target
  avx2,       // one message per lane of 256-bit vectors
  shani,      // SHA-1 and SHA-256: four messages at a time on the SHA extensions
  avx512,     // one message per lane of 512-bit vectors (not SHA-256)
};

// The lanes of the SHA-extension kernels: four chains of SHA1RNDS4 (or
// pairs of SHA256RNDS2) keep the unit busy while their working variables
// stay in registers, which eight would not fit.
inline constexpr std::uint32_t shani_lanes = 4;

// Whether this build and this CPU can run `kernel` for `digest`; automatic
// always can.
bool batch_kernel_available(batch_digest digest, batch_kernel kernel);

// Makes every later batch of `digest` run on `kernel` (automatic: the choice
// made afresh on the next batch) and returns true; returns false and changes
// nothing when the kernel is not available. For tests and benchmarks.
bool batch_force_kernel(batch_digest digest, batch_kernel kernel);

// The kernel that batches of `digest` run on now (never automatic); makes the
// automatic choice if no batch has run yet.
batch_kernel batch_active_kernel(batch_digest digest);

// One-block messages staged once for several digests of the same messages
// (scheme_make_batch_many makes the values of several digest schemes of
// one password at a time). Message i, at most staged_max_length bytes, is
// its padded block at blocks + i * staged_block_length (RFC 1320 and RFC 1321
// section 3.1-3.2, FIPS 180-4 section 5.1.1: the message, 0x80, zeros, the
// 64-bit bit length), the length field in the byte order `big_endian` says.
inline constexpr std::uint32_t staged_block_length = 64;
inline constexpr std::uint32_t staged_max_length = 55;
struct staged_blocks {
  std::uint8_t* blocks;
  const std::uint32_t* lengths;  // message i's length
  std::uint32_t count;
  bool big_endian;  // the byte order of the length fields now
};

// Stages `count` messages of at most staged_max_length bytes each into
// `out->blocks` (room for count blocks), their length fields little-endian,
// on the fastest staging this CPU runs (AVX-512, AVX2, bytes); records
// `lengths` and `count` in `*out`. A null message pointer is allowed for
// length 0. The caller wipes the blocks.
void batch_stage(const std::uint8_t* const* messages, const std::uint32_t* lengths,
                 std::uint32_t count, staged_blocks* out);

// Whether `digest` takes staged blocks: the digests of 64-byte blocks (not
// SHA-512).
constexpr bool batch_takes_staged(batch_digest digest) { return digest != batch_digest::sha512; }

// Writes the digest of every staged message, exactly as the batch function
// of `digest` does, on the kernel that batch function runs; first rewrites
// the length fields in the digest's byte order (big-endian for SHA-1 and
// SHA-256) where they hold the other. `digest` takes staged blocks.
void batch_of_staged(batch_digest digest, staged_blocks* staged, std::uint8_t* digests);

// Lane compressions: one block per lane through the digest's compression
// function, from the chaining words at `from` to those at `state` (the same
// array, or a constant one that holds every lane's initial value: every
// word of `from` is read before any of `state` is written). Both hold the
// chaining words lane by lane within each word (word i of lane l at
// state[i * lanes + l]); `blocks[l]` points at lane l's block (64 bytes, 128
// for SHA-512) at any alignment; `work` is scratch room for the message
// words of every lane (1024 bytes, or a block per lane where that is more,
// aligned to 64), which the caller wipes when the batch is done. Each
// returns with every vector register it wrote cleared (VZEROALL, and zmm16
// to zmm31 where it has AVX-512; xmm0 to xmm15 for the SHA-extension ones),
// so that no message word stays in one. Sixteen lanes for MD4 and MD5, eight
// for the other 32-bit digests, four of 64-bit words for SHA-512. Defined
// only where the build compiles them; called only after CPUID has reported
// AVX2.
void md4_compress_avx2(const std::uint32_t* from, std::uint32_t* state,
                       const std::uint8_t* const* blocks, void* work);
void md5_compress_avx2(const std::uint32_t* from, std::uint32_t* state,
                       const std::uint8_t* const* blocks, void* work);
void rmd160_compress_avx2(const std::uint32_t* from, std::uint32_t* state,
                          const std::uint8_t* const* blocks, void* work);
void sha1_compress_avx2(const std::uint32_t* from, std::uint32_t* state,
                        const std::uint8_t* const* blocks, void* work);
void sha256_compress_avx2(const std::uint32_t* from, std::uint32_t* state,
                          const std::uint8_t* const* blocks, void* work);
void sha512_compress_avx2(const std::uint64_t* from, std::uint64_t* state,
                          const std::uint8_t* const* blocks, void* work);

// MD4, MD5 and SHA-1 in thirty-two lanes (two groups of sixteen, step by
// step together), RIPEMD-160 in sixteen and SHA-512 in eight of 512-bit
// vectors, with the same contract (word i of lane l at state[i * lanes + l]);
// called only after CPUID has reported AVX2 and AVX-512F and XGETBV that the
// OS saves their registers.
// Stages `count` messages that each fit in one padded block, message m in
// the `block_length` bytes (64 or 128) at stage + m * block_length: its
// bytes, 0x80, zeros, and no length field (the caller writes it). A null
// message pointer is allowed for length 0. Called only after CPUID has
// reported AVX-512F, AVX-512BW and BMI2 and XGETBV that the OS saves the
// 512-bit registers, and always followed by an AVX-512 lane compression of
// the staged blocks, which clears the registers it leaves the messages in.
void stage_short_avx512(std::uint8_t* stage, std::uint32_t block_length,
                        const std::uint8_t* const* messages, const std::uint32_t* lengths,
                        std::uint32_t count);

// Stages `count` messages that each fit in one padded block, as
// stage_short_avx512 does, and writes the length field too (RFC 1320
// section 3.2, FIPS 180-4 section 5.1.1): 64-bit little-endian for 64-byte
// blocks unless `big_endian`, big-endian for 128-byte ones (128 bits). Each
// 32 bytes of a block are one store. Called only after CPUID has reported
// AVX2 and XGETBV that the OS saves the 256-bit registers; returns with
// every vector register it wrote cleared (VZEROALL).
void stage_one_block_avx2(std::uint8_t* stage, std::uint32_t block_length, bool big_endian,
                          const std::uint8_t* const* messages, const std::uint32_t* lengths,
                          std::uint32_t count);

void md4_compress_avx512(const std::uint32_t* from, std::uint32_t* state,
                         const std::uint8_t* const* blocks, void* work);
void md5_compress_avx512(const std::uint32_t* from, std::uint32_t* state,
                         const std::uint8_t* const* blocks, void* work);
void sha1_compress_avx512(const std::uint32_t* from, std::uint32_t* state,
                          const std::uint8_t* const* blocks, void* work);
void rmd160_compress_avx512(const std::uint32_t* from, std::uint32_t* state,
                            const std::uint8_t* const* blocks, void* work);
void sha512_compress_avx512(const std::uint64_t* from, std::uint64_t* state,
                            const std::uint8_t* const* blocks, void* work);

// SHA-1 and SHA-256 on the x86 SHA extensions, shani_lanes lanes, with the
// same contract but for the state: lane l's chaining words are kept as its
// digest is written, H0 first and each word big-endian (FIPS 180-4, sections
// 6.1.2 and 6.2.2), at state + 20 * l (SHA-1) or state + 32 * l (SHA-256),
// so that a lane starts from one copy and its digest is one copy. Called
// only after CPUID has reported SHA, SSSE3 and SSE4.1.
void sha1_compress_shani(const std::uint8_t* from, std::uint8_t* state,
                         const std::uint8_t* const* blocks, void* work);
void sha256_compress_shani(const std::uint8_t* from, std::uint8_t* state,
                           const std::uint8_t* const* blocks, void* work);

}  // namespace schemehash::detail
