// Argon2 against the reference library (libargon2's argon2_hash): random
// passwords, salts, memory sizes of 8 to 256 KiB, 1 to 3 passes, 1 to 4
// lanes, tag lengths and all three types, under each kernel of G.
//
// Reproducible: SCHEMEHASH_DIFF_SEED picks the seed (printed by every test
// and named in every failure), SCHEMEHASH_ARGON2_DIFF_CASES the number of
// cases per kernel.

#include <argon2.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "hex_text.hpp"
#include "schemehash/kdf/argon2.hpp"
#include "schemehash/kdf/detail/argon2_kernel.hpp"

namespace {

using schemehash::detail::argon2_kernel;
using schemehash_test::to_hex;

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 0) : fallback;
}

std::vector<std::uint8_t> random_bytes(std::mt19937_64& rng, std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

void matches_reference_library(argon2_kernel kernel, const char* name) {
  if (!schemehash::detail::argon2_force_kernel(kernel)) {
    GTEST_SKIP() << "this machine cannot run the kernel under test";
  }
  const std::uint64_t seed = env_number("SCHEMEHASH_DIFF_SEED", 20261224);
  const std::uint64_t n = env_number("SCHEMEHASH_ARGON2_DIFF_CASES", 150);
  std::printf("Argon2, %s: %llu cases, SCHEMEHASH_DIFF_SEED=%llu\n", name,
              static_cast<unsigned long long>(n), static_cast<unsigned long long>(seed));
  std::mt19937_64 rng(seed);
  const argon2_type reference_types[] = {Argon2_d, Argon2_i, Argon2_id};
  for (std::uint64_t c = 0; c < n; ++c) {
    const auto type = static_cast<std::uint32_t>(rng() % 3);
    const auto lanes = static_cast<std::uint32_t>(1 + rng() % 4);
    const auto memory = static_cast<std::uint32_t>(8 * lanes + rng() % (257 - 8 * lanes));
    const auto passes = static_cast<std::uint32_t>(1 + rng() % 3);
    const auto tag_length = static_cast<std::uint32_t>(4 + rng() % 125);
    const auto password = random_bytes(rng, rng() % 80);
    const auto salt = random_bytes(rng, 8 + rng() % 40);

    std::vector<std::uint8_t> want(tag_length);
    ASSERT_EQ(argon2_hash(passes, memory, lanes, password.data(), password.size(), salt.data(),
                          salt.size(), want.data(), want.size(), nullptr, 0, reference_types[type],
                          ARGON2_VERSION_13),
              ARGON2_OK);
    const schemehash::argon2_params params = {
        static_cast<schemehash::argon2_type>(type), memory,  passes, lanes,   salt.data(),
        static_cast<std::uint32_t>(salt.size()),    nullptr, 0,      nullptr, 0};
    std::vector<std::uint8_t> got(tag_length + 1, 0xee);
    ASSERT_EQ(schemehash::argon2_derive(&params, password.data(),
                                        static_cast<std::uint32_t>(password.size()), got.data(),
                                        tag_length),
              0);
    ASSERT_EQ(to_hex(got.data(), tag_length + 1), to_hex(want.data(), tag_length) + "ee")
        << "seed " << seed << " case " << c << ": type " << type << " m " << memory << " t "
        << passes << " p " << lanes << " T " << tag_length << " password " << password.size()
        << " salt " << salt.size();
  }
  schemehash::detail::argon2_force_kernel(argon2_kernel::automatic);
}

TEST(Argon2Differential, PortableKernelMatchesReferenceLibrary) {
  matches_reference_library(argon2_kernel::portable, "portable kernel");
}

TEST(Argon2Differential, Avx2KernelMatchesReferenceLibrary) {
  matches_reference_library(argon2_kernel::avx2, "AVX2 kernel");
}

}  // namespace
