#include "schemehash/detail/cpu.hpp"

#include <cstdio>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace schemehash::detail {

namespace {

#if defined(__x86_64__) || defined(__i386__)

struct cpu_words {
  unsigned leaf1_ecx = 0;
  unsigned leaf1_edx = 0;
  unsigned leaf7_ebx = 0;
  bool ymm_saved = false;  // the OS saves and restores the AVX registers
  bool zmm_saved = false;  // and the AVX-512 ones
};

cpu_words read_cpu() {
  cpu_words w;
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
    return w;
  }
  w.leaf1_ecx = ecx;
  w.leaf1_edx = edx;
  // XGETBV is there when the OS has turned on OSXSAVE (leaf 1 ECX bit 27);
  // XCR0 bits 1 and 2 say that it saves the SSE and the AVX state, bits 5
  // to 7 the AVX-512 mask registers, upper halves and upper sixteen vectors.
  if ((ecx & bit_OSXSAVE) != 0U) {
    unsigned lo = 0;
    unsigned hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    w.ymm_saved = (lo & 6U) == 6U;
    w.zmm_saved = (lo & 0xe6U) == 0xe6U;
  }
  // __get_cpuid_count fails when the CPU has no leaf 7.
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
    w.leaf7_ebx = ebx;
  }
  return w;
}

bool has(const cpu_words& w, cpu_feature f) {
  switch (f) {
    case cpu_feature::sse2:
      return (w.leaf1_edx & bit_SSE2) != 0U;
    case cpu_feature::ssse3:
      return (w.leaf1_ecx & bit_SSSE3) != 0U;
    case cpu_feature::sse41:
      return (w.leaf1_ecx & bit_SSE4_1) != 0U;
    case cpu_feature::sha:
      return (w.leaf7_ebx & bit_SHA) != 0U;
    case cpu_feature::avx2:
      return w.ymm_saved && (w.leaf1_ecx & bit_AVX) != 0U && (w.leaf7_ebx & bit_AVX2) != 0U;
    case cpu_feature::bmi2:
      return (w.leaf7_ebx & bit_BMI2) != 0U;
    case cpu_feature::bmi1:
      return (w.leaf7_ebx & bit_BMI) != 0U;
    case cpu_feature::avx512f:
      return w.zmm_saved && (w.leaf7_ebx & bit_AVX512F) != 0U;
    case cpu_feature::avx512bw:
      return w.zmm_saved && (w.leaf7_ebx & bit_AVX512BW) != 0U;
    case cpu_feature::avx512vl:
      return w.zmm_saved && (w.leaf7_ebx & bit_AVX512VL) != 0U;
  }
  return false;
}

#endif

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether the `length` characters at `word` are `name` exactly.
bool same_word(const char* word, std::uint32_t length, const char* name) {
  std::uint32_t i = 0;
  for (; i < length; ++i) {
    if (name[i] != word[i]) {
      return false;
    }
  }
  return name[i] == '\0';
}

// One line per unknown word, so that a misspelt mask does not pass unseen.
void report_unknown(const char* word, std::uint32_t length) {
  std::fprintf(stderr, "SCHEMEHASH_CPU: unknown word \"%.*s\" ignored\n", static_cast<int>(length),
               word);
}

// The features SCHEMEHASH_CPU turns off in this process, read on the first
// call (a function-local static: threads that race on it wait for the one
// that reads it).
std::uint32_t masked_off() {
  static const std::uint32_t off = cpu_mask_parse(std::getenv("SCHEMEHASH_CPU"), report_unknown);
  return off;
}

}  // namespace

std::uint32_t cpu_mask_parse(const char* text,
                             void (*unknown)(const char* word, std::uint32_t length)) {
  std::uint32_t off = 0;
  if (text == nullptr) {
    return off;
  }
  const char* p = text;
  while (*p != '\0') {
    while (is_blank(*p)) {
      ++p;
    }
    const char* word = p;
    while (*p != '\0' && *p != ',') {
      ++p;
    }
    const char* end = p;
    while (end != word && is_blank(end[-1])) {
      --end;
    }
    if (*p == ',') {
      ++p;
    }
    const auto length = static_cast<std::uint32_t>(end - word);
    if (length == 0U) {
      continue;
    }
    bool known = false;
    for (const cpu_mask_word& w : cpu_mask_words) {
      if (same_word(word, length, w.word)) {
        off |= w.off;
        known = true;
      }
    }
    if (!known) {
      unknown(word, length);
    }
  }
  return off;
}

bool cpu_has(std::initializer_list<cpu_feature> features) {
#if defined(__x86_64__) || defined(__i386__)
  const std::uint32_t off = masked_off();
  const cpu_words w = read_cpu();
  for (const cpu_feature f : features) {
    if ((off & cpu_bit(f)) != 0U || !has(w, f)) {
      return false;
    }
  }
  return true;
#else
  // No kernel here asks, but a misspelt mask is reported all the same.
  static_cast<void>(masked_off());
  static_cast<void>(features);
  return false;
#endif
}

}  // namespace schemehash::detail
