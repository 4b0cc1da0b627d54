#include "vector_registers.hpp"

#include "schemehash/detail/cpu.hpp"

namespace schemehash_test {

#if defined(__x86_64__) || defined(__i386__)

// What the fills write: every vector register there is.
#if defined(__x86_64__)
#define SCHEMEHASH_ALL_VECTORS                                                                  \
  "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",      \
      "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", \
      "xmm21", "xmm22", "xmm23", "xmm24", "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", \
      "xmm31"
#else
#define SCHEMEHASH_ALL_VECTORS "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"
#endif

#if defined(__SANITIZE_ADDRESS__)
#define SCHEMEHASH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCHEMEHASH_ASAN 1
#endif
#endif

VectorRegisters vector_registers() {
#if defined(SCHEMEHASH_ASAN)
  return {0, 0};
#endif
  using schemehash::detail::cpu_feature;
  using schemehash::detail::cpu_has;
#if defined(__x86_64__)
  constexpr std::uint32_t vex = 16;
  constexpr std::uint32_t evex = 32;
#else
  constexpr std::uint32_t vex = 8;
  constexpr std::uint32_t evex = 8;
#endif
  if (cpu_has({cpu_feature::avx512f})) return {evex, 64};
  if (cpu_has({cpu_feature::avx2})) return {vex, 32};
  return {vex, 16};
}

// Every register loaded from the same 64 bytes.
void fill_vector_registers(VectorRegisters regs, const std::uint8_t* junk) {
  if (regs.width == 64U) {
#if defined(__x86_64__)
    __asm__ __volatile__(
        "vmovdqu64 (%0), %%zmm0\n\t"
        "vmovdqu64 (%0), %%zmm1\n\t"
        "vmovdqu64 (%0), %%zmm2\n\t"
        "vmovdqu64 (%0), %%zmm3\n\t"
        "vmovdqu64 (%0), %%zmm4\n\t"
        "vmovdqu64 (%0), %%zmm5\n\t"
        "vmovdqu64 (%0), %%zmm6\n\t"
        "vmovdqu64 (%0), %%zmm7\n\t"
        "vmovdqu64 (%0), %%zmm8\n\t"
        "vmovdqu64 (%0), %%zmm9\n\t"
        "vmovdqu64 (%0), %%zmm10\n\t"
        "vmovdqu64 (%0), %%zmm11\n\t"
        "vmovdqu64 (%0), %%zmm12\n\t"
        "vmovdqu64 (%0), %%zmm13\n\t"
        "vmovdqu64 (%0), %%zmm14\n\t"
        "vmovdqu64 (%0), %%zmm15\n\t"
        "vmovdqu64 (%0), %%zmm16\n\t"
        "vmovdqu64 (%0), %%zmm17\n\t"
        "vmovdqu64 (%0), %%zmm18\n\t"
        "vmovdqu64 (%0), %%zmm19\n\t"
        "vmovdqu64 (%0), %%zmm20\n\t"
        "vmovdqu64 (%0), %%zmm21\n\t"
        "vmovdqu64 (%0), %%zmm22\n\t"
        "vmovdqu64 (%0), %%zmm23\n\t"
        "vmovdqu64 (%0), %%zmm24\n\t"
        "vmovdqu64 (%0), %%zmm25\n\t"
        "vmovdqu64 (%0), %%zmm26\n\t"
        "vmovdqu64 (%0), %%zmm27\n\t"
        "vmovdqu64 (%0), %%zmm28\n\t"
        "vmovdqu64 (%0), %%zmm29\n\t"
        "vmovdqu64 (%0), %%zmm30\n\t"
        "vmovdqu64 (%0), %%zmm31\n\t"
        :
        : "r"(junk)
        : SCHEMEHASH_ALL_VECTORS, "memory");
#else
    __asm__ __volatile__(
        "vmovdqu64 (%0), %%zmm0\n\t"
        "vmovdqu64 (%0), %%zmm1\n\t"
        "vmovdqu64 (%0), %%zmm2\n\t"
        "vmovdqu64 (%0), %%zmm3\n\t"
        "vmovdqu64 (%0), %%zmm4\n\t"
        "vmovdqu64 (%0), %%zmm5\n\t"
        "vmovdqu64 (%0), %%zmm6\n\t"
        "vmovdqu64 (%0), %%zmm7\n\t"
        :
        : "r"(junk)
        : SCHEMEHASH_ALL_VECTORS, "memory");
#endif
  } else if (regs.width == 32U) {
#if defined(__x86_64__)
    __asm__ __volatile__(
        "vmovdqu (%0), %%ymm0\n\t"
        "vmovdqu (%0), %%ymm1\n\t"
        "vmovdqu (%0), %%ymm2\n\t"
        "vmovdqu (%0), %%ymm3\n\t"
        "vmovdqu (%0), %%ymm4\n\t"
        "vmovdqu (%0), %%ymm5\n\t"
        "vmovdqu (%0), %%ymm6\n\t"
        "vmovdqu (%0), %%ymm7\n\t"
        "vmovdqu (%0), %%ymm8\n\t"
        "vmovdqu (%0), %%ymm9\n\t"
        "vmovdqu (%0), %%ymm10\n\t"
        "vmovdqu (%0), %%ymm11\n\t"
        "vmovdqu (%0), %%ymm12\n\t"
        "vmovdqu (%0), %%ymm13\n\t"
        "vmovdqu (%0), %%ymm14\n\t"
        "vmovdqu (%0), %%ymm15\n\t"
        :
        : "r"(junk)
        : SCHEMEHASH_ALL_VECTORS, "memory");
#else
    __asm__ __volatile__(
        "vmovdqu (%0), %%ymm0\n\t"
        "vmovdqu (%0), %%ymm1\n\t"
        "vmovdqu (%0), %%ymm2\n\t"
        "vmovdqu (%0), %%ymm3\n\t"
        "vmovdqu (%0), %%ymm4\n\t"
        "vmovdqu (%0), %%ymm5\n\t"
        "vmovdqu (%0), %%ymm6\n\t"
        "vmovdqu (%0), %%ymm7\n\t"
        :
        : "r"(junk)
        : SCHEMEHASH_ALL_VECTORS, "memory");
#endif
  } else {
#if defined(__x86_64__)
    __asm__ __volatile__(
        "movdqu (%0), %%xmm0\n\t"
        "movdqu (%0), %%xmm1\n\t"
        "movdqu (%0), %%xmm2\n\t"
        "movdqu (%0), %%xmm3\n\t"
        "movdqu (%0), %%xmm4\n\t"
        "movdqu (%0), %%xmm5\n\t"
        "movdqu (%0), %%xmm6\n\t"
        "movdqu (%0), %%xmm7\n\t"
        "movdqu (%0), %%xmm8\n\t"
        "movdqu (%0), %%xmm9\n\t"
        "movdqu (%0), %%xmm10\n\t"
        "movdqu (%0), %%xmm11\n\t"
        "movdqu (%0), %%xmm12\n\t"
        "movdqu (%0), %%xmm13\n\t"
        "movdqu (%0), %%xmm14\n\t"
        "movdqu (%0), %%xmm15\n\t"
        :
        : "r"(junk)
        : SCHEMEHASH_ALL_VECTORS, "memory");
#else
    __asm__ __volatile__(
        "movdqu (%0), %%xmm0\n\t"
        "movdqu (%0), %%xmm1\n\t"
        "movdqu (%0), %%xmm2\n\t"
        "movdqu (%0), %%xmm3\n\t"
        "movdqu (%0), %%xmm4\n\t"
        "movdqu (%0), %%xmm5\n\t"
        "movdqu (%0), %%xmm6\n\t"
        "movdqu (%0), %%xmm7\n\t"
        :
        : "r"(junk)
        : SCHEMEHASH_ALL_VECTORS, "memory");
#endif
  }
}

void read_vector_registers(VectorRegisters regs, std::uint8_t* out) {
  if (regs.width == 64U) {
#if defined(__x86_64__)
    __asm__ __volatile__(
        "vmovdqu64 %%zmm0, 0(%0)\n\t"
        "vmovdqu64 %%zmm1, 64(%0)\n\t"
        "vmovdqu64 %%zmm2, 128(%0)\n\t"
        "vmovdqu64 %%zmm3, 192(%0)\n\t"
        "vmovdqu64 %%zmm4, 256(%0)\n\t"
        "vmovdqu64 %%zmm5, 320(%0)\n\t"
        "vmovdqu64 %%zmm6, 384(%0)\n\t"
        "vmovdqu64 %%zmm7, 448(%0)\n\t"
        "vmovdqu64 %%zmm8, 512(%0)\n\t"
        "vmovdqu64 %%zmm9, 576(%0)\n\t"
        "vmovdqu64 %%zmm10, 640(%0)\n\t"
        "vmovdqu64 %%zmm11, 704(%0)\n\t"
        "vmovdqu64 %%zmm12, 768(%0)\n\t"
        "vmovdqu64 %%zmm13, 832(%0)\n\t"
        "vmovdqu64 %%zmm14, 896(%0)\n\t"
        "vmovdqu64 %%zmm15, 960(%0)\n\t"
        "vmovdqu64 %%zmm16, 1024(%0)\n\t"
        "vmovdqu64 %%zmm17, 1088(%0)\n\t"
        "vmovdqu64 %%zmm18, 1152(%0)\n\t"
        "vmovdqu64 %%zmm19, 1216(%0)\n\t"
        "vmovdqu64 %%zmm20, 1280(%0)\n\t"
        "vmovdqu64 %%zmm21, 1344(%0)\n\t"
        "vmovdqu64 %%zmm22, 1408(%0)\n\t"
        "vmovdqu64 %%zmm23, 1472(%0)\n\t"
        "vmovdqu64 %%zmm24, 1536(%0)\n\t"
        "vmovdqu64 %%zmm25, 1600(%0)\n\t"
        "vmovdqu64 %%zmm26, 1664(%0)\n\t"
        "vmovdqu64 %%zmm27, 1728(%0)\n\t"
        "vmovdqu64 %%zmm28, 1792(%0)\n\t"
        "vmovdqu64 %%zmm29, 1856(%0)\n\t"
        "vmovdqu64 %%zmm30, 1920(%0)\n\t"
        "vmovdqu64 %%zmm31, 1984(%0)\n\t"
        :
        : "r"(out)
        : "memory");
#else
    __asm__ __volatile__(
        "vmovdqu64 %%zmm0, 0(%0)\n\t"
        "vmovdqu64 %%zmm1, 64(%0)\n\t"
        "vmovdqu64 %%zmm2, 128(%0)\n\t"
        "vmovdqu64 %%zmm3, 192(%0)\n\t"
        "vmovdqu64 %%zmm4, 256(%0)\n\t"
        "vmovdqu64 %%zmm5, 320(%0)\n\t"
        "vmovdqu64 %%zmm6, 384(%0)\n\t"
        "vmovdqu64 %%zmm7, 448(%0)\n\t"
        :
        : "r"(out)
        : "memory");
#endif
  } else if (regs.width == 32U) {
#if defined(__x86_64__)
    __asm__ __volatile__(
        "vmovdqu %%ymm0, 0(%0)\n\t"
        "vmovdqu %%ymm1, 32(%0)\n\t"
        "vmovdqu %%ymm2, 64(%0)\n\t"
        "vmovdqu %%ymm3, 96(%0)\n\t"
        "vmovdqu %%ymm4, 128(%0)\n\t"
        "vmovdqu %%ymm5, 160(%0)\n\t"
        "vmovdqu %%ymm6, 192(%0)\n\t"
        "vmovdqu %%ymm7, 224(%0)\n\t"
        "vmovdqu %%ymm8, 256(%0)\n\t"
        "vmovdqu %%ymm9, 288(%0)\n\t"
        "vmovdqu %%ymm10, 320(%0)\n\t"
        "vmovdqu %%ymm11, 352(%0)\n\t"
        "vmovdqu %%ymm12, 384(%0)\n\t"
        "vmovdqu %%ymm13, 416(%0)\n\t"
        "vmovdqu %%ymm14, 448(%0)\n\t"
        "vmovdqu %%ymm15, 480(%0)\n\t"
        :
        : "r"(out)
        : "memory");
#else
    __asm__ __volatile__(
        "vmovdqu %%ymm0, 0(%0)\n\t"
        "vmovdqu %%ymm1, 32(%0)\n\t"
        "vmovdqu %%ymm2, 64(%0)\n\t"
        "vmovdqu %%ymm3, 96(%0)\n\t"
        "vmovdqu %%ymm4, 128(%0)\n\t"
        "vmovdqu %%ymm5, 160(%0)\n\t"
        "vmovdqu %%ymm6, 192(%0)\n\t"
        "vmovdqu %%ymm7, 224(%0)\n\t"
        :
        : "r"(out)
        : "memory");
#endif
  } else {
#if defined(__x86_64__)
    __asm__ __volatile__(
        "movdqu %%xmm0, 0(%0)\n\t"
        "movdqu %%xmm1, 16(%0)\n\t"
        "movdqu %%xmm2, 32(%0)\n\t"
        "movdqu %%xmm3, 48(%0)\n\t"
        "movdqu %%xmm4, 64(%0)\n\t"
        "movdqu %%xmm5, 80(%0)\n\t"
        "movdqu %%xmm6, 96(%0)\n\t"
        "movdqu %%xmm7, 112(%0)\n\t"
        "movdqu %%xmm8, 128(%0)\n\t"
        "movdqu %%xmm9, 144(%0)\n\t"
        "movdqu %%xmm10, 160(%0)\n\t"
        "movdqu %%xmm11, 176(%0)\n\t"
        "movdqu %%xmm12, 192(%0)\n\t"
        "movdqu %%xmm13, 208(%0)\n\t"
        "movdqu %%xmm14, 224(%0)\n\t"
        "movdqu %%xmm15, 240(%0)\n\t"
        :
        : "r"(out)
        : "memory");
#else
    __asm__ __volatile__(
        "movdqu %%xmm0, 0(%0)\n\t"
        "movdqu %%xmm1, 16(%0)\n\t"
        "movdqu %%xmm2, 32(%0)\n\t"
        "movdqu %%xmm3, 48(%0)\n\t"
        "movdqu %%xmm4, 64(%0)\n\t"
        "movdqu %%xmm5, 80(%0)\n\t"
        "movdqu %%xmm6, 96(%0)\n\t"
        "movdqu %%xmm7, 112(%0)\n\t"
        :
        : "r"(out)
        : "memory");
#endif
  }
}

void leave_in_vector_registers(VectorRegisters regs, const std::uint8_t* p) {
  if (regs.width == 64U) {
    __asm__ __volatile__(
        "vmovdqu64 (%0), %%zmm1\n\t"
#if defined(__x86_64__)
        "vmovdqu64 (%0), %%zmm31\n\t"
#else
        "vmovdqu64 (%0), %%zmm7\n\t"
#endif
        :
        : "r"(p)
        : SCHEMEHASH_ALL_VECTORS, "memory");
  } else if (regs.width == 32U) {
    __asm__ __volatile__(
        "vmovdqu (%0), %%ymm1\n\t"
#if defined(__x86_64__)
        "vmovdqu (%0), %%ymm15\n\t"
#else
        "vmovdqu (%0), %%ymm7\n\t"
#endif
        :
        : "r"(p)
        : SCHEMEHASH_ALL_VECTORS, "memory");
  } else {
    __asm__ __volatile__(
        "movdqu (%0), %%xmm1\n\t"
#if defined(__x86_64__)
        "movdqu (%0), %%xmm15\n\t"
#else
        "movdqu (%0), %%xmm7\n\t"
#endif
        :
        : "r"(p)
        : SCHEMEHASH_ALL_VECTORS, "memory");
  }
}

#undef SCHEMEHASH_ALL_VECTORS

#else

VectorRegisters vector_registers() { return {0, 0}; }
void fill_vector_registers(VectorRegisters, const std::uint8_t*) {}
void read_vector_registers(VectorRegisters, std::uint8_t*) {}
void leave_in_vector_registers(VectorRegisters, const std::uint8_t*) {}

#endif

std::uint32_t bytes_left(const std::uint8_t* dump, VectorRegisters regs, std::uint8_t junk) {
  std::uint32_t left = 0;
  for (std::uint32_t i = 0; i < regs.count * regs.width; ++i) {
    left += dump[i] != 0U && dump[i] != junk ? 1U : 0U;
  }
  return left;
}

}  // namespace schemehash_test
