// SHA-256 and SHA-224 (FIPS 180-4): the shared digest contract and the
// bit-count contract for both digests under every block kernel (the portable
// one and, where the CPU has them, the x86 SHA extensions), which must also
// agree word for word, and the reentrancy that having no workspace gives.

#include "schemehash/digest/sha256.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "digest_contract.hpp"
#include "schemehash/digest/detail/sha256_kernel.hpp"
#include "vector_registers.hpp"

namespace {

using schemehash::sha256_ctx;
using schemehash::detail::sha256_force_kernel;
using schemehash::detail::sha256_kernel;
using schemehash_test::bytes;
using schemehash_test::DigestVector;
using schemehash_test::size32;

// The example messages of FIPS 180-4 (NIST's worked examples for SHA-256 and
// SHA-224: "abc", the 448-bit message, and one million "a").
const DigestVector sha256_fips180_4[] = {
    {"FIPS 180-4 example: abc", "abc", 1,
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"FIPS 180-4 example: 448-bit abcdbcde...nopq",
     "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"FIPS 180-4 example: 1000000 x a", "a", 1000000,
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};
const DigestVector sha224_fips180_4[] = {
    {"FIPS 180-4 example: abc", "abc", 1,
     "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {"FIPS 180-4 example: 448-bit abcdbcde...nopq",
     "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
    {"FIPS 180-4 example: 1000000 x a", "a", 1000000,
     "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"},
};

// The kernel the CPU picks by itself.
struct Automatic {
  static bool prepare() { return sha256_force_kernel(sha256_kernel::automatic); }
};
// One block kernel forced.
template <sha256_kernel K>
struct Forced {
  static bool prepare() { return sha256_force_kernel(K); }
};

template <class Kernel>
struct Sha256 : schemehash_test::Sha256, Kernel {
  static std::vector<DigestVector> vectors() {
    return {std::begin(sha256_fips180_4), std::end(sha256_fips180_4)};
  }
};

template <class Kernel>
struct Sha224 : schemehash_test::Sha224, Kernel {
  static std::vector<DigestVector> vectors() {
    return {std::begin(sha224_fips180_4), std::end(sha224_fips180_4)};
  }
};

using Sha256Auto = Sha256<Automatic>;
using Sha256Portable = Sha256<Forced<sha256_kernel::portable>>;
using Sha256ShaNi = Sha256<Forced<sha256_kernel::shani>>;
using Sha224Auto = Sha224<Automatic>;
using Sha224Portable = Sha224<Forced<sha256_kernel::portable>>;
using Sha224ShaNi = Sha224<Forced<sha256_kernel::shani>>;

}  // namespace

// The bit-count contract once per kernel (the automatic choice is one of
// them) and for SHA-224's final once: its 2^29-byte update costs a minute
// under qemu, and SHA-224 shares SHA-256's update.
namespace schemehash_test {
INSTANTIATE_TYPED_TEST_SUITE_P(Sha256, DigestContract, ::Sha256Auto);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha256Portable, DigestContract, ::Sha256Portable);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha256Portable, BitCountContract, ::Sha256Portable);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha256ShaNi, DigestContract, ::Sha256ShaNi);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha256ShaNi, BitCountContract, ::Sha256ShaNi);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha224, DigestContract, ::Sha224Auto);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha224Portable, DigestContract, ::Sha224Portable);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha224ShaNi, DigestContract, ::Sha224ShaNi);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha224ShaNi, BitCountContract, ::Sha224ShaNi);
}  // namespace schemehash_test

namespace {

// The kernels are interchangeable: the same transforms, one block at a time
// from random chaining values and as runs of whole blocks through
// sha256_update, leave the same state after every call, and the same context
// after a final that pads in place.
TEST(Sha256, KernelsLeaveIdenticalState) {
  if (!schemehash::detail::sha256_kernel_available(sha256_kernel::shani)) {
    GTEST_SKIP() << "the CPU has no SHA extensions; only the portable kernel runs here";
  }
  std::mt19937 rng(20261224);
  std::vector<std::uint8_t> data(64 * 40);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());

  // `step` applies the same operation to each context under its kernel.
  auto on_both = [&](sha256_ctx& portable, sha256_ctx& shani, auto step) {
    ASSERT_TRUE(sha256_force_kernel(sha256_kernel::portable));
    step(portable);
    ASSERT_TRUE(sha256_force_kernel(sha256_kernel::shani));
    step(shani);
    EXPECT_EQ(std::memcmp(portable.state, shani.state, sizeof shani.state), 0);
  };

  sha256_ctx portable{};
  for (auto& w : portable.state) w = static_cast<std::uint32_t>(rng());
  sha256_ctx shani = portable;
  for (std::size_t at = 0; at + 64 <= data.size(); at += 64) {
    SCOPED_TRACE(::testing::Message() << "transform of block " << at / 64);
    on_both(portable, shani,
            [&](sha256_ctx& c) { schemehash::sha256_transform(&c, data.data() + at); });
  }

  for (const auto init : {schemehash::sha256_init, schemehash::sha224_init}) {
    std::memset(&portable, 0x5c, sizeof portable);
    init(&portable);
    shani = portable;
    const std::uint32_t pieces[] = {1, 64, 63, 128, 0, 640, 1, 1000, 3};
    std::size_t at = 0;
    for (const std::uint32_t n : pieces) {
      SCOPED_TRACE(::testing::Message() << "update of " << n << " bytes at " << at);
      on_both(portable, shani,
              [&](sha256_ctx& c) { schemehash::sha256_update(&c, data.data() + at, n); });
      at += n;
    }
    on_both(portable, shani, [&](sha256_ctx& c) { schemehash::sha256_final(nullptr, &c); });
    EXPECT_EQ(std::memcmp(&portable, &shani, sizeof shani), 0);
  }
  sha256_force_kernel(sha256_kernel::automatic);
}

// The block function reads and writes only the state of its context; the
// count and the buffer keep whatever they held. Under every kernel.
TEST(Sha256, TransformTouchesOnlyTheState) {
  const struct {
    const char* name;
    sha256_kernel kernel;
  } kernels[] = {{"portable", sha256_kernel::portable}, {"SHA extensions", sha256_kernel::shani}};
  for (const auto& k : kernels) {
    SCOPED_TRACE(k.name);
    if (!sha256_force_kernel(k.kernel)) continue;  // not on this CPU
    sha256_ctx c;
    std::memset(&c, 0x5c, sizeof c);
    const std::uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(c.state, initial, sizeof initial);

    // "abc" padded: a single block (FIPS 180-4's first example).
    const std::string block = schemehash_test::padded_message("abc", true);
    ASSERT_EQ(block.size(), 64U);
    schemehash::sha256_transform(&c, bytes(block));

    const std::uint32_t abc[8] = {0xba7816bf, 0x8f01cfea, 0x414140de, 0x5dae2223,
                                  0xb00361a3, 0x96177a9c, 0xb410ff61, 0xf20015ad};
    EXPECT_EQ(std::memcmp(c.state, abc, sizeof abc), 0);
    EXPECT_EQ(c.count[0], 0x5c5c5c5cU);
    EXPECT_EQ(c.count[1], 0x5c5c5c5cU);
    for (const std::uint8_t b : c.buffer) ASSERT_EQ(b, 0x5c);
  }
  sha256_force_kernel(sha256_kernel::automatic);
}

// No state outside the context: threads hashing different messages at the
// same time each get their own digest, and so do two contexts fed in turn.
TEST(Sha256, ConcurrentContextsGetTheirOwnDigests) {
  const std::string a(100000, 'a');
  const std::string b = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  char a_hex[65];
  char b_hex[65];
  schemehash::sha256_hex(bytes(a), size32(a), a_hex);
  ASSERT_STREQ(schemehash::sha256_hex(bytes(b), size32(b), b_hex),
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");

  std::atomic<int> ready{0};
  std::atomic<int> mismatches{0};
  auto run = [&](const std::string& m, const char* expected) {
    ready.fetch_add(1);
    while (ready.load() < 2) {
    }
    for (int round = 0; round < 200; ++round) {
      sha256_ctx c;
      schemehash::sha256_init(&c);
      for (std::size_t at = 0; at < m.size(); at += 61) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(61, m.size() - at));
        schemehash::sha256_update(&c, bytes(m) + at, n);
      }
      char hex[65];
      if (std::strcmp(schemehash::sha256_final_hex(&c, hex), expected) != 0) {
        mismatches.fetch_add(1);
      }
    }
  };
  std::thread ta(run, std::cref(a), a_hex);
  std::thread tb(run, std::cref(b), b_hex);
  ta.join();
  tb.join();
  EXPECT_EQ(mismatches.load(), 0);

  sha256_ctx ca = schemehash_test::fresh_context<Sha256Auto>();
  sha256_ctx cb = schemehash_test::fresh_context<Sha224Auto>();
  for (std::size_t at = 0; at < b.size(); ++at) {
    schemehash::sha256_update(&ca, bytes(b) + at, 1);
    schemehash::sha256_update(&cb, bytes(b) + at, 1);
  }
  EXPECT_EQ(schemehash_test::finish_hex<Sha256Auto>(&ca), b_hex);
  EXPECT_EQ(schemehash_test::finish_hex<Sha224Auto>(&cb),
            "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525");
}

// The SHA-extensions kernel returns with xmm0-15 cleared: filled with junk
// before a transform and read right after it, every byte is zero or junk.
TEST(Sha256, ShaExtensionsKernelClearsTheVectorRegistersItWrote) {
#if defined(SCHEMEHASH_HAVE_SHA256_SHANI)
  const schemehash_test::VectorRegisters regs = schemehash_test::vector_registers();
  if (regs.count == 0U) {
    GTEST_SKIP() << "no vector registers to read (AddressSanitizer)";
  }
  if (!schemehash::detail::sha256_kernel_available(schemehash::detail::sha256_kernel::shani)) {
    GTEST_SKIP() << "no SHA extensions on this CPU";
  }
  std::uint8_t junk[64];
  std::memset(junk, 0x5c, sizeof junk);
  std::vector<std::uint8_t> dump(32 * 64);
  const std::string block = schemehash_test::pattern(64);
  std::uint32_t state[8] = {1, 2, 3, 4, 5};
  schemehash_test::fill_vector_registers(regs, junk);
  schemehash::detail::sha256_blocks_shani(state, schemehash_test::bytes(block), 1);
  schemehash_test::read_vector_registers(regs, dump.data());
  EXPECT_EQ(schemehash_test::bytes_left(dump.data(), regs, 0x5c), 0U);
#else
  GTEST_SKIP() << "no SHA-extensions kernel in this build";
#endif
}

}  // namespace
