#pragma once

// Clearing the vector registers at the end of a kernel whose vectors held
// message words (a password, in this system). Each helper is included only
// by files built with the instruction set it names, and each is one asm
// statement that the compiler may neither drop nor move: it is volatile, and
// its "memory" clobber keeps every store of the kernel before it. The
// registers it names as clobbered hold nothing the caller keeps across the
// call: the x86 ABIs of this system save no vector register for the caller.

namespace schemehash::detail {

#if defined(__x86_64__) || defined(__i386__)

#if defined(__x86_64__)
#define SCHEMEHASH_VECTOR_CLOBBERS_0_15                                                    \
  "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", \
      "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"
#else
// 32-bit x86 has eight vector registers.
#define SCHEMEHASH_VECTOR_CLOBBERS_0_15 \
  "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"
#endif

#if defined(__SSE2__)
// Code built for SSE (the SHA extensions) writes the low 128 bits of
// xmm0-15 only: PXOR of each with itself clears them.
[[gnu::always_inline]] inline void clear_sse_registers() {
  __asm__ __volatile__(
      "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\t"
      "pxor %%xmm3, %%xmm3\n\tpxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\t"
      "pxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\t"
#if defined(__x86_64__)
      "pxor %%xmm8, %%xmm8\n\tpxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\t"
      "pxor %%xmm11, %%xmm11\n\tpxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\t"
      "pxor %%xmm14, %%xmm14\n\tpxor %%xmm15, %%xmm15\n\t"
#endif
      :
      :
      : SCHEMEHASH_VECTOR_CLOBBERS_0_15, "memory");
}
#endif

#if defined(__AVX__)
// Code built for AVX or AVX2 (VEX encoding) reaches ymm0-15 only: VZEROALL
// clears all of them, whole (VZEROUPPER would leave their low halves).
[[gnu::always_inline]] inline void clear_avx_registers() {
  __asm__ __volatile__("vzeroall" : : : SCHEMEHASH_VECTOR_CLOBBERS_0_15, "memory");
}
#endif

#if defined(__AVX512F__)
// Code built for AVX-512 may also use zmm16-31 (64-bit mode only), which
// VZEROALL leaves alone: each is cleared by a VPXORD with itself, which
// clears the whole 512 bits.
[[gnu::always_inline]] inline void clear_avx512_registers() {
  __asm__ __volatile__(
      "vzeroall\n\t"
#if defined(__x86_64__)
      "vpxord %%zmm16, %%zmm16, %%zmm16\n\tvpxord %%zmm17, %%zmm17, %%zmm17\n\t"
      "vpxord %%zmm18, %%zmm18, %%zmm18\n\tvpxord %%zmm19, %%zmm19, %%zmm19\n\t"
      "vpxord %%zmm20, %%zmm20, %%zmm20\n\tvpxord %%zmm21, %%zmm21, %%zmm21\n\t"
      "vpxord %%zmm22, %%zmm22, %%zmm22\n\tvpxord %%zmm23, %%zmm23, %%zmm23\n\t"
      "vpxord %%zmm24, %%zmm24, %%zmm24\n\tvpxord %%zmm25, %%zmm25, %%zmm25\n\t"
      "vpxord %%zmm26, %%zmm26, %%zmm26\n\tvpxord %%zmm27, %%zmm27, %%zmm27\n\t"
      "vpxord %%zmm28, %%zmm28, %%zmm28\n\tvpxord %%zmm29, %%zmm29, %%zmm29\n\t"
      "vpxord %%zmm30, %%zmm30, %%zmm30\n\tvpxord %%zmm31, %%zmm31, %%zmm31\n\t"
#endif
      :
      :
      : SCHEMEHASH_VECTOR_CLOBBERS_0_15,
#if defined(__x86_64__)
        "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24", "xmm25",
        "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31",
#endif
        "memory");
}
#endif

#undef SCHEMEHASH_VECTOR_CLOBBERS_0_15

#endif

}  // namespace schemehash::detail
