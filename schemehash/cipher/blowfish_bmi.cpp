// The expensive loops of EksBlowfishSetup on x86 BMI1; the only file built
// with -mbmi, and called only where the CPU reports BMI1.

#include <x86intrin.h>

#include "schemehash/cipher/detail/blowfish_kernel.hpp"
#include "schemehash/cipher/detail/blowfish_rounds.hpp"

namespace schemehash {

namespace {

// BEXTR with start 16 and length 8: bits 16..23 in one instruction.
struct bmi_bytes {
  [[gnu::always_inline]] static std::uint32_t b(std::uint32_t x) { return _bextr_u32(x, 16, 8); }
};

}  // namespace

namespace detail {

void blowfish_eks_loop_bmi(blowfish_ctx* ctx, std::uint32_t count, const std::uint32_t* key,
                           const std::uint32_t* salt_key) {
  blowfish_eks_loop<bmi_bytes>(ctx, count, key, salt_key);
}

void blowfish_eks_lanes_bmi(blowfish_ctx* ctx, std::uint32_t lanes, std::uint32_t count,
                            const std::uint32_t (*key)[18], const std::uint32_t (*salt_key)[18]) {
  blowfish_eks_lanes<bmi_bytes>(ctx, lanes, count, key, salt_key);
}

}  // namespace detail

}  // namespace schemehash
