// scrypt (RFC 7914): the RFC's vectors under every SMix kernel, with and
// without a kept work area; the refused parameters and the limits, refused
// before anything is mapped; the work area's growth and its wiping; and
// OpenSSL's EVP_PBE_scrypt on random inputs where it is there.

#include "schemehash/kdf/scrypt.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hex_text.hpp"
#include "schemehash/kdf/detail/smix_kernel.hpp"
#include "test_bytes.hpp"

#if SCHEMEHASH_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

using schemehash::scrypt_derive;
using schemehash::scrypt_region;
using schemehash::detail::smix_kernel;
using schemehash_test::to_hex;

using schemehash_test::bytes;
using schemehash_test::size32;

struct ScryptVector {
  const char* name;
  std::string password;
  std::string salt;
  std::uint64_t n;
  std::uint32_t r;
  std::uint32_t p;
  const char* hex;
};

// RFC 7914, section 12, all but the N = 2^20 case (below).
const ScryptVector rfc7914[] = {
    {"RFC 7914: empty, N = 16", "", "", 16, 1, 1,
     "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442"
     "fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906"},
    {"RFC 7914: password/NaCl, N = 1024, r = 8, p = 16", "password", "NaCl", 1024, 8, 16,
     "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b373162"
     "2eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640"},
    {"RFC 7914: pleaseletmein/SodiumChloride, N = 16384", "pleaseletmein", "SodiumChloride", 16384,
     8, 1,
     "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2"
     "d5432955613f0fcf62d49705242a9af9e61e85dc0d651e40dfcf017b45575887"},
};

const smix_kernel kernels[] = {smix_kernel::portable, smix_kernel::sse2, smix_kernel::avx2,
                               smix_kernel::avx512};

const char* kernel_name(smix_kernel k) {
  switch (k) {
    case smix_kernel::portable:
      return "portable";
    case smix_kernel::sse2:
      return "sse2";
    case smix_kernel::avx2:
      return "avx2";
    case smix_kernel::avx512:
      return "avx512";
    case smix_kernel::automatic:
      break;
  }
  return "automatic";
}

// The key for `v` in `length` bytes, with guard bytes past it checked.
std::string derive(scrypt_region* region, const ScryptVector& v, std::uint32_t length) {
  std::string out(length + 8, '\xee');
  auto* o = reinterpret_cast<std::uint8_t*>(out.data());
  EXPECT_EQ(scrypt_derive(region, bytes(v.password), size32(v.password), bytes(v.salt),
                          size32(v.salt), v.n, v.r, v.p, o, length),
            0);
  EXPECT_EQ(out.substr(length), std::string(8, '\xee')) << "written past the key";
  return to_hex(o, length);
}

class ScryptKernels : public ::testing::Test {
 protected:
  void TearDown() override { schemehash::detail::smix_force_kernel(smix_kernel::automatic); }
};

TEST_F(ScryptKernels, Rfc7914VectorsUnderEveryKernel) {
  for (const smix_kernel k : kernels) {
    if (!schemehash::detail::smix_force_kernel(k)) {
      continue;
    }
    SCOPED_TRACE(kernel_name(k));
    scrypt_region region;
    schemehash::scrypt_region_init(&region);
    for (const auto& v : rfc7914) {
      SCOPED_TRACE(v.name);
      EXPECT_EQ(derive(nullptr, v, 64), v.hex);
      EXPECT_EQ(derive(&region, v, 64), v.hex);
      // A key shorter than one PBKDF2 block is its prefix.
      EXPECT_EQ(derive(&region, v, 5), std::string(v.hex, 10));
    }
    schemehash::scrypt_region_free(&region);
  }
}

// The automatic choice takes the most preferred kernel this CPU runs, which
// only happens when it gives the known answer.
TEST_F(ScryptKernels, AutomaticChoiceIsTheBestAvailableKernel) {
  ASSERT_TRUE(schemehash::detail::smix_force_kernel(smix_kernel::automatic));
  smix_kernel best = smix_kernel::portable;
  for (const smix_kernel k : {smix_kernel::sse2, smix_kernel::avx2, smix_kernel::avx512}) {
    if (schemehash::detail::smix_kernel_available(k)) best = k;
  }
  EXPECT_EQ(schemehash::detail::smix_active_kernel(), best);
  EXPECT_TRUE(schemehash::detail::smix_kernel_available(smix_kernel::portable));
}

// Distinct passwords and salts of 0 to 40 bytes, value i's own, so that two
// lanes swapped or mixed give other keys.
std::vector<std::string> distinct_texts(const char* stem, std::uint32_t count) {
  std::vector<std::string> texts;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string t;
    for (std::uint32_t k = 0; k < (i * 13) % 41; ++k)
      t += static_cast<char>(stem[k % 4] + static_cast<int>(i));
    texts.push_back(t);
  }
  return texts;
}

// Several values side by side: under every kernel and for every count up to
// scrypt_many_max (a kernel's groups of values and the rest one at a time),
// value i's key is exactly the one scrypt_derive gives it alone (which the
// RFC's vectors check), with and without kept work areas, and nothing is
// written past the last key.
TEST_F(ScryptKernels, ManyValuesEachTheKeyOfOneAlone) {
  const struct {
    std::uint64_t n;
    std::uint32_t r;
    std::uint32_t p;
    std::uint32_t length;
  } params[] = {{2, 1, 1, 32}, {16, 1, 1, 64}, {64, 3, 2, 17}};
  const std::uint32_t most = schemehash::scrypt_many_max;
  const std::vector<std::string> pw = distinct_texts("pass", most);
  const std::vector<std::string> salt = distinct_texts("NaCl", most);
  std::vector<schemehash::scrypt_input> in;
  for (std::uint32_t i = 0; i < most; ++i) {
    in.push_back({bytes(pw[i]), size32(pw[i]), bytes(salt[i]), size32(salt[i])});
  }
  for (const auto& q : params) {
    SCOPED_TRACE("N=" + std::to_string(q.n) + " r=" + std::to_string(q.r) +
                 " p=" + std::to_string(q.p));
    ASSERT_TRUE(schemehash::detail::smix_force_kernel(smix_kernel::portable));
    std::string alone;
    for (std::uint32_t i = 0; i < most; ++i) {
      std::string key(q.length, '\0');
      ASSERT_EQ(scrypt_derive(nullptr, in[i].password, in[i].password_length, in[i].salt,
                              in[i].salt_length, q.n, q.r, q.p,
                              reinterpret_cast<std::uint8_t*>(key.data()), q.length),
                0);
      alone += key;
    }
    for (const smix_kernel k : kernels) {
      if (!schemehash::detail::smix_force_kernel(k)) continue;
      SCOPED_TRACE(kernel_name(k));
      scrypt_region regions[schemehash::scrypt_many_max];
      for (auto& region : regions) schemehash::scrypt_region_init(&region);
      for (std::uint32_t count = 1; count <= most; ++count) {
        SCOPED_TRACE("count " + std::to_string(count));
        std::string out(std::size_t{count} * q.length + 8, '\xee');
        auto* o = reinterpret_cast<std::uint8_t*>(out.data());
        ASSERT_EQ(schemehash::scrypt_derive_many(count % 2 == 0 ? regions : nullptr, in.data(),
                                                 count, q.n, q.r, q.p, o, q.length),
                  0);
        EXPECT_EQ(to_hex(o, count * q.length), to_hex(bytes(alone), count * q.length));
        EXPECT_EQ(out.substr(std::size_t{count} * q.length), std::string(8, '\xee'));
      }
      for (auto& region : regions) schemehash::scrypt_region_free(&region);
    }
  }
}

// No values, or more than one call takes, are refused before anything is
// mapped or written; so are the parameters scrypt_derive refuses.
TEST(Scrypt, ManyRefusesBadCountsBeforeMapping) {
  const schemehash::scrypt_input in[schemehash::scrypt_many_max + 1] = {};
  scrypt_region regions[schemehash::scrypt_many_max + 1];
  for (auto& region : regions) schemehash::scrypt_region_init(&region);
  std::uint8_t out[4 * (schemehash::scrypt_many_max + 1)];
  std::memset(out, 0xee, sizeof out);
  EXPECT_EQ(schemehash::scrypt_derive_many(regions, in, 0, 16, 1, 1, out, 4), -1);
  EXPECT_EQ(schemehash::scrypt_derive_many(regions, in, schemehash::scrypt_many_max + 1, 16, 1, 1,
                                           out, 4),
            -1);
  EXPECT_EQ(schemehash::scrypt_derive_many(regions, in, 2, 24, 1, 1, out, 4), -1);
  for (const auto& region : regions) EXPECT_EQ(region.mapping, nullptr);
  EXPECT_EQ(std::count(out, out + sizeof out, 0xee), static_cast<long>(sizeof out));
  EXPECT_GE(schemehash::scrypt_many_width(), 1U);
  EXPECT_LE(schemehash::scrypt_many_width(), schemehash::scrypt_many_max);
}

// RFC 7914's fourth case (1 GiB, seconds) runs when SCHEMEHASH_LONG_TESTS is
// set.
TEST(Scrypt, Rfc7914OneGibibyteCase) {
  if (std::getenv("SCHEMEHASH_LONG_TESTS") == nullptr) {
    GTEST_SKIP() << "set SCHEMEHASH_LONG_TESTS=1 to run the N = 2^20 case";
  }
  const ScryptVector v = {"RFC 7914: N = 1048576",
                          "pleaseletmein",
                          "SodiumChloride",
                          1048576,
                          8,
                          1,
                          "2101cb9b6a511aaeaddbbe09cf70f881ec568d574a2ffd4dabe5ee9820adaa47"
                          "8e56fd8f4ba5d09ffa1c6d927c40f4c337304049e8a952fbcbf45c6fa77a41a4"};
  EXPECT_EQ(derive(nullptr, v, 64), v.hex);
}

TEST(Scrypt, RefusesBadParametersBeforeMapping) {
  const struct {
    const char* why;
    std::uint64_t n;
    std::uint32_t r;
    std::uint32_t p;
    std::uint32_t length;
  } rows[] = {
      {"N = 0", 0, 1, 1, 32},
      {"N = 1", 1, 1, 1, 32},
      {"N not a power of 2", 24, 1, 1, 32},
      {"r = 0", 16, 0, 1, 32},
      {"p = 0", 16, 1, 0, 32},
      {"r p = 2^30", 2, 1U << 15, 1U << 15, 32},
      {"no key", 16, 1, 1, 0},
      {"memory 2 GiB + 128 r N", 1U << 14, 1024, 2, 32},
      {"memory 2^32 by N", std::uint64_t{1} << 32, 1, 1, 32},
      {"memory far beyond by N", std::uint64_t{1} << 62, 8, 1, 32},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    scrypt_region region;
    schemehash::scrypt_region_init(&region);
    std::uint8_t out[4] = {0xee, 0xee, 0xee, 0xee};
    EXPECT_EQ(scrypt_derive(&region, nullptr, 0, nullptr, 0, row.n, row.r, row.p, out,
                            row.length < 4 ? row.length : 4),
              -1);
    EXPECT_EQ(region.mapping, nullptr) << "mapped before refusing";
    EXPECT_EQ(out[0], 0xee);
  }
}

// Just past the memory limit, 128 r N p = 2^31 + 2^30 (N = 2^23, r = 1,
// p = 3) and 2^32 (N = 2^25), refused before anything is mapped. (A value
// just inside needs 2 GiB and seconds; the crypt readers' tests take it.)
TEST(Scrypt, RefusesJustPastTheMemoryLimit) {
  EXPECT_EQ(schemehash::scrypt_max_memory, std::uint64_t{1} << 31);
  EXPECT_EQ(schemehash::scrypt_max_work, std::uint64_t{1} << 25);
  scrypt_region region;
  schemehash::scrypt_region_init(&region);
  std::uint8_t out[32];
  EXPECT_EQ(scrypt_derive(&region, nullptr, 0, nullptr, 0, std::uint64_t{1} << 23, 1, 3, out, 32),
            -1);
  EXPECT_EQ(scrypt_derive(&region, nullptr, 0, nullptr, 0, std::uint64_t{1} << 25, 1, 1, out, 32),
            -1);
  EXPECT_EQ(region.mapping, nullptr);
}

// The area grows to the largest value seen, keeps its mapping for smaller
// ones, and holds nothing but zeros between calls.
TEST(Scrypt, RegionGrowsOnceAndIsWipedBetweenCalls) {
  scrypt_region region;
  schemehash::scrypt_region_init(&region);
  const ScryptVector& big = rfc7914[2];
  const ScryptVector& small = rfc7914[0];
  EXPECT_EQ(derive(&region, big, 64), big.hex);
  void* const mapping = region.mapping;
  const std::uint64_t capacity = region.capacity;
  EXPECT_GE(capacity, std::uint64_t{128} * 8 * 16384);
  EXPECT_EQ(derive(&region, small, 64), small.hex);
  EXPECT_EQ(region.mapping, mapping);
  EXPECT_EQ(region.capacity, capacity);
  std::uint64_t nonzero = 0;
  for (std::uint64_t i = 0; i < capacity; ++i) {
    nonzero += region.memory[i] != 0 ? 1U : 0U;
  }
  EXPECT_EQ(nonzero, 0U) << "bytes left behind in the work area";
  schemehash::scrypt_region_free(&region);
  EXPECT_EQ(region.mapping, nullptr);
  EXPECT_EQ(region.capacity, 0U);
}

#if SCHEMEHASH_HAVE_OPENSSL
// Random passwords, salts and small parameters against OpenSSL's scrypt;
// SCHEMEHASH_DIFF_SEED picks the seed.
TEST(Scrypt, MatchesOpenSslOnRandomInputs) {
  const char* s = std::getenv("SCHEMEHASH_DIFF_SEED");
  const std::uint64_t seed = s != nullptr && *s != '\0' ? std::strtoull(s, nullptr, 0) : 20270104;
  std::printf("SCHEMEHASH_DIFF_SEED=%llu\n", static_cast<unsigned long long>(seed));
  std::mt19937_64 rng(seed);
  scrypt_region region;
  schemehash::scrypt_region_init(&region);
  for (int c = 0; c < 60; ++c) {
    std::string pw(rng() % 80, '\0');
    for (auto& ch : pw) ch = static_cast<char>(rng());
    std::string salt(rng() % 40, '\0');
    for (auto& ch : salt) ch = static_cast<char>(rng());
    const std::uint64_t n = std::uint64_t{2} << (rng() % 9);
    const auto r = static_cast<std::uint32_t>(1 + rng() % 9);
    const auto p = static_cast<std::uint32_t>(1 + rng() % 3);
    const auto length = static_cast<std::uint32_t>(1 + rng() % 100);
    SCOPED_TRACE("case " + std::to_string(c) + " N=" + std::to_string(n) +
                 " r=" + std::to_string(r) + " p=" + std::to_string(p));
    std::string ours(length, '\0');
    std::string theirs(length, '\0');
    ASSERT_EQ(scrypt_derive(&region, bytes(pw), size32(pw), bytes(salt), size32(salt), n, r, p,
                            reinterpret_cast<std::uint8_t*>(ours.data()), length),
              0);
    ASSERT_EQ(EVP_PBE_scrypt(pw.data(), pw.size(), bytes(salt), salt.size(), n, r, p, 0,
                             reinterpret_cast<unsigned char*>(theirs.data()), length),
              1);
    EXPECT_EQ(to_hex(bytes(ours), length), to_hex(bytes(theirs), length));
  }
  schemehash::scrypt_region_free(&region);
}
#endif

}  // namespace
