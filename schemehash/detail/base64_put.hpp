#pragma once

// RFC 4648 Base64 for code that knows its lengths: the table of character
// pairs behind base64_encode, and encoders with no capacity test and no NUL
// for callers that have sized their output themselves (scheme_make_batch
// writes values at fixed places): base64_put of two byte strings taken as
// one, and base64_put_many of many strings of one length, on the fastest
// kernel this CPU runs.

#include <cstdint>

namespace schemehash::detail {

// RFC 4648, table 1, two characters at a time: entry v holds the characters
// of the 6-bit values v >> 6 and v & 63, so that a group of three bytes, a
// 24-bit number, is written with two lookups of its 12-bit halves.
struct base64_pair_table {
  char pair[4096][2];
};

constexpr base64_pair_table make_base64_pairs() {
  constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  base64_pair_table t{};
  for (std::uint32_t v = 0; v < 4096; ++v) {
    t.pair[v][0] = alphabet[v >> 6];
    t.pair[v][1] = alphabet[v & 0x3fU];
  }
  return t;
}

inline constexpr base64_pair_table base64_pairs = make_base64_pairs();

// The four characters of the 24-bit group `v`.
inline void base64_put_group(std::uint32_t v, char* dst) {
  const char* high = base64_pairs.pair[(v >> 12) & 0xfffU];
  const char* low = base64_pairs.pair[v & 0xfffU];
  dst[0] = high[0];
  dst[1] = high[1];
  dst[2] = low[0];
  dst[3] = low[1];
}

// Writes the padded Base64 of the `na` bytes at `a` followed by the `nb`
// bytes at `b`, 4 * ceil((na + nb) / 3) characters and nothing more, at
// `dst`.
inline void base64_put(const std::uint8_t* a, std::uint32_t na, const std::uint8_t* b,
                       std::uint32_t nb, char* dst) {
  // The whole groups of `a`, then one group of a's last bytes and b's first
  // ones, then the whole groups of the rest of `b`, then its last bytes.
  std::uint32_t i = 0;
  for (; na - i >= 3U; i += 3U, dst += 4) {
    base64_put_group((std::uint32_t{a[i]} << 16) | (std::uint32_t{a[i + 1]} << 8) | a[i + 2], dst);
  }
  std::uint8_t group[3] = {0, 0, 0};
  std::uint32_t held = 0;
  for (; i < na; ++i) {
    group[held++] = a[i];
  }
  std::uint32_t j = 0;
  if (held != 0U) {
    for (; held < 3U && j < nb; ++j) {
      group[held++] = b[j];
    }
    if (held == 3U) {
      base64_put_group((std::uint32_t{group[0]} << 16) | (std::uint32_t{group[1]} << 8) | group[2],
                       dst);
      dst += 4;
      held = 0;
    }
  }
  for (; nb - j >= 3U; j += 3U, dst += 4) {
    base64_put_group((std::uint32_t{b[j]} << 16) | (std::uint32_t{b[j + 1]} << 8) | b[j + 2], dst);
  }
  for (; j < nb; ++j) {
    group[held++] = b[j];
  }
  if (held != 0U) {
    // RFC 4648, section 4: the last one or two bytes, zero bits after them,
    // and "=" for each character that carries none of theirs.
    const std::uint32_t v =
        (std::uint32_t{group[0]} << 16) | (held == 2U ? std::uint32_t{group[1]} << 8 : 0U);
    base64_put_group(v, dst);
    dst[3] = '=';
    if (held == 1U) {
      dst[2] = '=';
    }
  }
}

// The kernels of base64_put_many: the portable one runs base64_put on each
// string; the SSSE3 one, built where the build defines
// SCHEMEHASH_HAVE_BASE64_SSSE3, encodes twelve bytes at a time in 128-bit
// vectors; the AVX2 one (SCHEMEHASH_HAVE_BASE64_AVX2) encodes a string of 16
// to 24 bytes in one 256-bit vector and hands other lengths to the SSSE3
// one. Chosen as dispatch.hpp chooses, with a known answer.
enum class base64_kernel : std::uint32_t { automatic, portable, ssse3, avx2 };

// Writes the padded Base64 of `count` strings of `n` bytes each, string i at
// `src + i * src_stride`, its 4 * ceil(n / 3) characters and nothing more at
// `dst + i * dst_stride`.
void base64_put_many(const std::uint8_t* src, std::uint32_t n, std::uint32_t count,
                     std::uint32_t src_stride, char* dst, std::uint32_t dst_stride);

// The test switch: every later base64_put_many runs on `kernel` (automatic:
// the choice made afresh); false, changing nothing, where it cannot run.
bool base64_force_kernel(base64_kernel kernel);
base64_kernel base64_active_kernel();

// The SSSE3 kernel; called only after CPUID has reported SSSE3.
void base64_put_many_ssse3(const std::uint8_t* src, std::uint32_t n, std::uint32_t count,
                           std::uint32_t src_stride, char* dst, std::uint32_t dst_stride);

// The AVX2 kernel; called only after CPUID has reported AVX2 and SSSE3.
void base64_put_many_avx2(const std::uint8_t* src, std::uint32_t n, std::uint32_t count,
                          std::uint32_t src_stride, char* dst, std::uint32_t dst_stride);

}  // namespace schemehash::detail
