// The portable SMix kernel of scrypt and yescrypt (smix_kernel.hpp), and the
// choice among the kernels.

#include <cstdint>

#include "schemehash/detail/cpu.hpp"
#include "schemehash/detail/dispatch.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/kdf/detail/smix_kernel.hpp"
#include "schemehash/kdf/detail/smix_loops.hpp"
#include "schemehash/kdf/scrypt.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::pwxform_context;
using detail::rotl32;
using detail::salsa20_core;
using detail::scalar_combine;
using detail::smix_held;

// pwxform's entry count mask: S-box offsets are (x & 4080) bytes, entries
// of two words, so (x & 4080) / 4 words.
constexpr std::uint32_t pwxform_mask = 4080;

// pwxform on one 64-byte block: 6 rounds over 4 lanes of 2 64-bit halves,
// each half x = hi(x) * lo(x) + S0[p0] ^ S1[p1] with p0 and p1 from the low
// and high words of the lane's first half; rounds 1 to 4 also write each
// result to S2. Then the S-boxes turn (S0, S1, S2) = (S2, S0, S1) and w
// wraps to the box.
void pwxform(std::uint32_t* x, pwxform_context* ctx) {
  const std::uint32_t* s0 = ctx->s0;
  const std::uint32_t* s1 = ctx->s1;
  std::uint32_t* s2 = ctx->s2;
  std::uint32_t w = ctx->w;
  for (unsigned round = 0; round < 6; ++round) {
    for (std::uint32_t j = 0; j < 4; ++j) {
      std::uint32_t* lane = x + 4 * j;
      const std::uint32_t* p0 = s0 + (lane[0] & pwxform_mask) / 4;
      const std::uint32_t* p1 = s1 + (lane[1] & pwxform_mask) / 4;
      for (std::uint32_t k = 0; k < 2; ++k) {
        std::uint64_t v = std::uint64_t{lane[2 * k + 1]} * lane[2 * k];
        v += (std::uint64_t{p0[2 * k + 1]} << 32) | p0[2 * k];
        v ^= (std::uint64_t{p1[2 * k + 1]} << 32) | p1[2 * k];
        lane[2 * k] = static_cast<std::uint32_t>(v);
        lane[2 * k + 1] = static_cast<std::uint32_t>(v >> 32);
        if (round != 0 && round != 5) {
          s2[2 * w] = lane[2 * k];
          s2[2 * w + 1] = lane[2 * k + 1];
          ++w;
        }
      }
    }
  }
  ctx->s0 = s2;
  ctx->s1 = const_cast<std::uint32_t*>(s0);
  ctx->s2 = const_cast<std::uint32_t*>(s1);
  ctx->w = w & 511U;
}

struct portable_ops {
  static constexpr std::uint32_t lanes = 1;
  static constexpr bool has_pwxform = true;

  static void blockmix_salsa8(const detail::mix_lanes<1>& m, std::uint32_t r) {
    detail::scalar_blockmix_salsa8(m.a[0], m.b[0], m.save[0], m.out[0], r);
  }

  // yescrypt's BlockMix_pwxform with 64-byte pwxform blocks: X = B_{2r-1};
  // X = pwxform(X ^ B_i), written to B_i, for each i; then Salsa20/2 on the
  // last block.
  static void blockmix_pwxform(const detail::mix_lanes<1>& m, std::uint32_t r,
                               pwxform_context* ctx) {
    const std::uint32_t* a = m.a[0];
    const std::uint32_t* b = m.b[0];
    std::uint32_t* out = m.out[0];
    std::uint32_t x[16];
    std::uint32_t t[16];
    const std::uint32_t last = 2 * r - 1;
    for (std::uint32_t i = 0; i < 16; ++i) {
      x[i] = a[16 * last + i] ^ (b != nullptr ? b[16 * last + i] : 0U);
    }
    for (std::uint32_t k = 0; k < 2 * r; ++k) {
      scalar_combine(t, a, b, m.save[0], k);
      for (std::uint32_t i = 0; i < 16; ++i) {
        x[i] ^= t[i];
      }
      pwxform(x, ctx);
      for (std::uint32_t i = 0; i < 16; ++i) {
        out[16 * k + i] = x[i];
      }
    }
    salsa20_core<2>(out + 16 * last);
    mem_zero(x, sizeof x);
    mem_zero(t, sizeof t);
  }
};

}  // namespace

namespace detail {

void smix_portable(const smix_job* jobs, std::uint32_t count) {
  smix_run_lanes<portable_ops>(jobs, count);
}

}  // namespace detail

namespace {

using smix_fn = void (*)(const detail::smix_job*, std::uint32_t);

constexpr detail::kernel_entry<detail::smix_kernel, smix_fn> smix_kernels[] = {
    {detail::smix_kernel::portable, detail::smix_portable, nullptr},
#if defined(SCHEMEHASH_HAVE_SMIX_AVX512)
    {detail::smix_kernel::avx512, detail::smix_avx512,
     [] {
       return detail::cpu_has({detail::cpu_feature::avx2, detail::cpu_feature::avx512f,
                               detail::cpu_feature::avx512vl});
     }},
#endif
#if defined(SCHEMEHASH_HAVE_SMIX_AVX2)
    {detail::smix_kernel::avx2, detail::smix_avx2,
     [] { return detail::cpu_has({detail::cpu_feature::avx2}); }},
#endif
#if defined(SCHEMEHASH_HAVE_SMIX_SSE2)
    {detail::smix_kernel::sse2, detail::smix_sse2,
     [] { return detail::cpu_has({detail::cpu_feature::sse2}); }},
#endif
};

// The known answer: small jobs from bytes of their own, run together, so
// that a kernel's widest groups of values side by side and its one value at
// a time both run: nine classic ones (N = 8, r = 1, p = 2: each block of B
// through its own SMix) and five read-write ones (N = 8, r = 1, t = 1,
// p = 2: the S-boxes, both SMix loops, both BlockMix functions, the lanes'
// split of V). The folded results must be the ones the portable kernel
// gives, which the published yescrypt and scrypt vectors check. The memory,
// 142 KiB, is mapped rather than taken from the stack of whichever thread
// makes the choice; a kernel is not chosen when it cannot be mapped.
constexpr std::uint32_t known_classic = detail::smix_max_width + 1;
constexpr std::uint32_t known_rw = 5;

struct known_memory {
  std::uint32_t v[known_classic + known_rw][32 * 8];
  std::uint32_t xy[known_classic + known_rw][64];
  std::uint32_t s[known_rw][2 * detail::pwxform_lane_words];
  std::uint8_t b[known_classic + known_rw][256];
  std::uint8_t key[known_rw][32];
};

bool smix_known_answer(smix_fn kernel) {
  scrypt_region region;
  scrypt_region_init(&region);
  std::uint8_t* m = detail::scrypt_region_reserve(&region, sizeof(known_memory));
  if (m == nullptr) {
    return false;
  }
  auto* k = reinterpret_cast<known_memory*>(m);
  detail::smix_job jobs[known_classic + known_rw];
  for (std::uint32_t j = 0; j < known_classic + known_rw; ++j) {
    for (std::uint32_t i = 0; i < sizeof k->b[j]; ++i) {
      k->b[j][i] = static_cast<std::uint8_t>(i * 7 + 3 + j * 29);
    }
    if (j < known_classic) {
      jobs[j] = {k->b[j], k->v[j], k->xy[j], nullptr, nullptr, 8, 1, 2, 0, 0};
      continue;
    }
    const std::uint32_t w = j - known_classic;
    for (std::uint32_t i = 0; i < sizeof k->key[w]; ++i) {
      k->key[w][i] = static_cast<std::uint8_t>(0xa5 ^ i ^ (j << 3));
    }
    jobs[j] = {k->b[j], k->v[j], k->xy[j], k->s[w], k->key[w],
               8,       1,       2,        1,       detail::yescrypt_flag_rw_defaults};
  }
  kernel(jobs, known_classic);
  kernel(jobs + known_classic, known_rw);
  std::uint32_t fold = 0;
  for (std::uint32_t j = 0; j < known_classic + known_rw; ++j) {
    for (std::uint32_t i = 0; i < sizeof k->b[j]; i += 4) {
      fold = rotl32(fold, 5) ^ detail::load32_le(k->b[j] + i);
    }
  }
  for (std::uint32_t w = 0; w < known_rw; ++w) {
    for (std::uint32_t i = 0; i < sizeof k->key[w]; i += 4) {
      fold = rotl32(fold, 5) ^ detail::load32_le(k->key[w] + i);
    }
  }
  detail::scrypt_region_wipe(&region, sizeof(known_memory));
  scrypt_region_free(&region);
  return fold == 0xb874a33dU;
}

constinit detail::kernel_dispatch smix_dispatch{smix_kernels, smix_known_answer};

}  // namespace

namespace detail {

void smix_run(const smix_job* job) { smix_dispatch.kernel()(job, 1); }

void smix_run_many(const smix_job* jobs, std::uint32_t count) {
  smix_dispatch.kernel()(jobs, count);
}

std::uint32_t smix_width(std::uint32_t flags) {
  smix_widths w = smix_portable_widths;
  switch (smix_dispatch.active()) {
    case smix_kernel::sse2:
      w = smix_sse2_widths;
      break;
    case smix_kernel::avx2:
      w = smix_avx2_widths;
      break;
    case smix_kernel::avx512:
      w = smix_avx512_widths;
      break;
    case smix_kernel::automatic:
    case smix_kernel::portable:
      break;
  }
  return (flags & yescrypt_flag_rw) != 0U ? w.rw : w.salsa;
}

bool smix_kernel_available(smix_kernel kernel) { return smix_dispatch.available(kernel); }

bool smix_force_kernel(smix_kernel kernel) { return smix_dispatch.force(kernel); }

smix_kernel smix_active_kernel() { return smix_dispatch.active(); }

}  // namespace detail

}  // namespace schemehash
