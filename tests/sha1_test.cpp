// SHA-1 (FIPS 180-1): the shared digest contract, the bit-count contract,
// and the per-thread workspace, each under every block kernel (the portable
// one and, where the CPU has them, the x86 SHA extensions), which must also
// agree word for word.

#include "schemehash/digest/sha1.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "digest_contract.hpp"
#include "schemehash/codec/base64.hpp"
#include "schemehash/digest/detail/sha1_kernel.hpp"
#include "vector_registers.hpp"

namespace {

using schemehash::sha1_ctx;
using schemehash::sha1_workspace;
using schemehash::detail::sha1_force_kernel;
using schemehash::detail::sha1_kernel;
using schemehash_test::bytes;
using schemehash_test::DigestVector;
using schemehash_test::size32;

// FIPS 180-1, appendices A, B and C: the three sample messages.
const DigestVector sha1_fips180_1[] = {
    {"FIPS 180-1 A: abc", "abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"FIPS 180-1 B: abcdbcde...nopq", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"FIPS 180-1 C: 1000000 x a", "a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
};

struct Sha1 : schemehash_test::Sha1 {
  static std::vector<DigestVector> vectors() {
    return {std::begin(sha1_fips180_1), std::end(sha1_fips180_1)};
  }

  // The kernel the CPU picks by itself.
  static bool prepare() { return sha1_force_kernel(sha1_kernel::automatic); }
};

// The same module with one block kernel forced.
template <sha1_kernel K>
struct Sha1On : Sha1 {
  static bool prepare() { return sha1_force_kernel(K); }
};
using Sha1Portable = Sha1On<sha1_kernel::portable>;
using Sha1ShaNi = Sha1On<sha1_kernel::shani>;

// Every kernel, with the name a failure shows.
struct NamedKernel {
  const char* name;
  sha1_kernel kernel;
};
constexpr NamedKernel sha1_kernels[] = {{"portable", sha1_kernel::portable},
                                        {"SHA extensions", sha1_kernel::shani}};

}  // namespace

namespace schemehash_test {
INSTANTIATE_TYPED_TEST_SUITE_P(Sha1, DigestContract, ::Sha1);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha1, BitCountContract, ::Sha1);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha1Portable, DigestContract, ::Sha1Portable);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha1Portable, BitCountContract, ::Sha1Portable);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha1ShaNi, DigestContract, ::Sha1ShaNi);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha1ShaNi, BitCountContract, ::Sha1ShaNi);
}  // namespace schemehash_test

namespace {

// W(0)..W(79) of one block by FIPS 180-1's first method (section 7): an
// 80-word array, independent of the module's 16-word circular one.
std::vector<std::uint32_t> full_schedule(const std::uint8_t* block) {
  std::vector<std::uint32_t> w(80);
  for (unsigned t = 0; t < 16; ++t) {
    w[t] = (std::uint32_t{block[4 * t]} << 24) | (std::uint32_t{block[4 * t + 1]} << 16) |
           (std::uint32_t{block[4 * t + 2]} << 8) | std::uint32_t{block[4 * t + 3]};
  }
  for (unsigned t = 16; t < 80; ++t) {
    const std::uint32_t x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    w[t] = (x << 1) | (x >> 31);
  }
  return w;
}

// After a block the workspace holds W(64)..W(79) of that block in slots
// 0..15, under every kernel; whatever it held before does not change the
// digest. A final with a null digest keeps it, as the block function does.
struct WorkspaceCase {
  const char* name;
  std::string message;
  const char* hex;
};
const WorkspaceCase workspace_cases[] = {
    {"empty, one block", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc, one block", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"56 bytes, two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"120 bytes, three blocks", std::string(120, 'a'), "f34c1488385346a55709ba056ddd08280dd4c6d6"},
};

// The schedule words W(64)..W(79) of the last block of `message` padded.
std::vector<std::uint32_t> last_schedule_words(const std::string& message) {
  const std::string padded = schemehash_test::padded_message(message, true);
  const std::vector<std::uint32_t> w = full_schedule(bytes(padded) + padded.size() - 64);
  return {w.begin() + 64, w.end()};
}

TEST(Sha1, WorkspaceHoldsTheLastScheduleWordsOfTheLastBlock) {
  for (const auto& kernel : sha1_kernels) {
    SCOPED_TRACE(kernel.name);
    if (!sha1_force_kernel(kernel.kernel)) continue;  // not on this CPU
    for (const auto& k : workspace_cases) {
      SCOPED_TRACE(k.name);
      std::memset(sha1_workspace, 0x5c, sizeof sha1_workspace);
      sha1_ctx c = schemehash_test::fresh_context<Sha1>();
      schemehash::sha1_update(&c, bytes(k.message), size32(k.message));
      schemehash::sha1_final(nullptr, &c);
      const std::vector<std::uint32_t> w = last_schedule_words(k.message);
      for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(sha1_workspace[i], w[i]) << "slot " << i;
    }
  }
  sha1_force_kernel(sha1_kernel::automatic);
}

// The words left behind determine the block, password included, so every
// operation that finishes a digest wipes them before it returns.
TEST(Sha1, FinishingADigestWipesTheWorkspace) {
  const std::string m = "correct horseNaCl";
  const std::string expected = "2a2f90f518bc367d903758d46dc6aa7ec80afe92";
  const struct {
    const char* name;
    std::function<std::string()> finish;
  } finishers[] = {
      {"sha1_final",
       [&] {
         sha1_ctx c = schemehash_test::fresh_context<Sha1>();
         schemehash::sha1_update(&c, bytes(m), size32(m));
         std::uint8_t d[20];
         schemehash::sha1_final(d, &c);
         return schemehash_test::to_hex(d, 20);
       }},
      {"sha1_final_hex",
       [&] {
         sha1_ctx c = schemehash_test::fresh_context<Sha1>();
         schemehash::sha1_update(&c, bytes(m), size32(m));
         char buf[41];
         return std::string(schemehash::sha1_final_hex(&c, buf));
       }},
      {"sha1_hex",
       [&] {
         char buf[41];
         return std::string(schemehash::sha1_hex(bytes(m), size32(m), buf));
       }},
      {"sha1_hex, null buffer",
       [&] {
         EXPECT_EQ(schemehash::sha1_hex(bytes(m), size32(m), nullptr), nullptr);
         return expected;
       }},
      {"sha1_base64",
       [&] {
         char out[29];
         schemehash::sha1_base64(bytes(m), size32(m), out, sizeof out);
         std::uint8_t raw[21];  // the decoder wants room for one byte more with a pad
         EXPECT_EQ(schemehash::base64_decode(out, raw, sizeof raw), 20);
         return schemehash_test::to_hex(raw, 20);
       }},
  };
  for (const auto& kernel : sha1_kernels) {
    SCOPED_TRACE(kernel.name);
    if (!sha1_force_kernel(kernel.kernel)) continue;
    for (const auto& f : finishers) {
      SCOPED_TRACE(f.name);
      std::memset(sha1_workspace, 0x5c, sizeof sha1_workspace);
      EXPECT_EQ(f.finish(), expected);
      for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(sha1_workspace[i], 0U) << "slot " << i;
    }
  }
  sha1_force_kernel(sha1_kernel::automatic);
}

// Each thread has a workspace of its own: threads hashing different messages
// at the same time each find the words of their own last block.
TEST(Sha1, EachThreadHasItsOwnWorkspace) {
  std::atomic<int> ready{0};
  std::atomic<int> mismatches{0};
  auto run = [&](const WorkspaceCase& k) {
    const std::vector<std::uint32_t> w = last_schedule_words(k.message);
    ready.fetch_add(1);
    while (ready.load() < 2) {
    }
    for (int round = 0; round < 2000; ++round) {
      sha1_ctx c;
      schemehash::sha1_init(&c);
      schemehash::sha1_update(&c, bytes(k.message), size32(k.message));
      schemehash::sha1_final(nullptr, &c);
      if (std::memcmp(sha1_workspace, w.data(), sizeof sha1_workspace) != 0) {
        mismatches.fetch_add(1);
      }
    }
  };
  std::thread a(run, std::cref(workspace_cases[1]));
  std::thread b(run, std::cref(workspace_cases[3]));
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// The kernels are interchangeable: the same transforms, one block at a time
// and as runs of whole blocks through sha1_update, leave the same state and
// the same workspace after every call, from any chaining values.
TEST(Sha1, KernelsLeaveIdenticalStateAndWorkspace) {
  if (!schemehash::detail::sha1_kernel_available(sha1_kernel::shani)) {
    GTEST_SKIP() << "the CPU has no SHA extensions; only the portable kernel runs here";
  }
  std::mt19937 rng(20261223);
  std::vector<std::uint8_t> data(64 * 40);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());

  struct Run {
    sha1_ctx ctx;
    std::uint32_t workspace[16];
  };
  // `step` applies the same operation to a context under the kernel that is
  // in force; the workspace starts from the same junk on both sides.
  auto both = [&](Run& portable, Run& shani, auto step) {
    ASSERT_TRUE(sha1_force_kernel(sha1_kernel::portable));
    std::memset(sha1_workspace, 0xa5, sizeof sha1_workspace);
    step(portable.ctx);
    std::memcpy(portable.workspace, sha1_workspace, sizeof sha1_workspace);
    ASSERT_TRUE(sha1_force_kernel(sha1_kernel::shani));
    std::memset(sha1_workspace, 0xa5, sizeof sha1_workspace);
    step(shani.ctx);
    std::memcpy(shani.workspace, sha1_workspace, sizeof sha1_workspace);
    EXPECT_EQ(std::memcmp(portable.ctx.state, shani.ctx.state, sizeof shani.ctx.state), 0);
    EXPECT_EQ(std::memcmp(portable.workspace, shani.workspace, sizeof shani.workspace), 0);
  };

  Run portable{};
  Run shani{};
  for (unsigned i = 0; i < 5; ++i) portable.ctx.state[i] = static_cast<std::uint32_t>(rng());
  shani.ctx = portable.ctx;
  for (std::size_t at = 0; at + 64 <= data.size(); at += 64) {
    SCOPED_TRACE(::testing::Message() << "transform of block " << at / 64);
    both(portable, shani, [&](sha1_ctx& c) { schemehash::sha1_transform(&c, data.data() + at); });
  }

  portable.ctx = schemehash_test::fresh_context<Sha1>();
  shani.ctx = portable.ctx;
  const std::uint32_t pieces[] = {1, 64, 63, 128, 0, 640, 1, 1000, 3};
  std::size_t at = 0;
  for (const std::uint32_t n : pieces) {
    SCOPED_TRACE(::testing::Message() << "update of " << n << " bytes at " << at);
    both(portable, shani, [&](sha1_ctx& c) { schemehash::sha1_update(&c, data.data() + at, n); });
    at += n;
  }
  both(portable, shani, [&](sha1_ctx& c) { schemehash::sha1_final(nullptr, &c); });
  EXPECT_EQ(std::memcmp(&portable.ctx, &shani.ctx, sizeof shani.ctx), 0);
  sha1_force_kernel(sha1_kernel::automatic);
}

// The block function reads and writes only the state of its context; the
// count and the buffer keep whatever they held.
TEST(Sha1, TransformTouchesOnlyTheState) {
  sha1_ctx c;
  std::memset(&c, 0x5c, sizeof c);
  const std::uint32_t initial[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  std::memcpy(c.state, initial, sizeof initial);

  // "abc" padded: a single block (FIPS 180-1, appendix A).
  const std::string block = schemehash_test::padded_message("abc", true);
  ASSERT_EQ(block.size(), 64U);
  schemehash::sha1_transform(&c, bytes(block));

  const std::uint32_t abc[5] = {0xa9993e36, 0x4706816a, 0xba3e2571, 0x7850c26c, 0x9cd0d89d};
  EXPECT_EQ(std::memcmp(c.state, abc, sizeof abc), 0);
  EXPECT_EQ(c.count[0], 0x5c5c5c5cU);
  EXPECT_EQ(c.count[1], 0x5c5c5c5cU);
  for (const std::uint8_t b : c.buffer) ASSERT_EQ(b, 0x5c);
}

// One thread may drive several contexts in turn: each gets its own digest,
// and the caller's bytes are only read.
TEST(Sha1, TwoContextsFedAlternatelyGiveTheirOwnDigests) {
  const std::string a(1000000, 'a');
  const std::string b = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const std::string a_copy = a;
  const std::string b_copy = b;

  sha1_ctx ca = schemehash_test::fresh_context<Sha1>();
  sha1_ctx cb = schemehash_test::fresh_context<Sha1>();
  std::size_t at_a = 0;
  std::size_t at_b = 0;
  while (at_a < a.size() || at_b < b.size()) {
    const std::size_t na = std::min<std::size_t>(997, a.size() - at_a);
    schemehash::sha1_update(&ca, bytes(a) + at_a, static_cast<std::uint32_t>(na));
    at_a += na;
    const std::size_t nb = std::min<std::size_t>(1, b.size() - at_b);
    schemehash::sha1_update(&cb, bytes(b) + at_b, static_cast<std::uint32_t>(nb));
    at_b += nb;
  }
  EXPECT_EQ(schemehash_test::finish_hex<Sha1>(&ca), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  EXPECT_EQ(schemehash_test::finish_hex<Sha1>(&cb), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(a, a_copy);
  EXPECT_EQ(b, b_copy);
}

// The SHA-extensions kernel returns with xmm0-15 cleared: filled with junk
// before a transform and read right after it, every byte is zero or junk.
TEST(Sha1, ShaExtensionsKernelClearsTheVectorRegistersItWrote) {
#if defined(SCHEMEHASH_HAVE_SHA1_SHANI)
  const schemehash_test::VectorRegisters regs = schemehash_test::vector_registers();
  if (regs.count == 0U) {
    GTEST_SKIP() << "no vector registers to read (AddressSanitizer)";
  }
  if (!schemehash::detail::sha1_kernel_available(schemehash::detail::sha1_kernel::shani)) {
    GTEST_SKIP() << "no SHA extensions on this CPU";
  }
  std::uint8_t junk[64];
  std::memset(junk, 0x5c, sizeof junk);
  std::vector<std::uint8_t> dump(32 * 64);
  const std::string block = schemehash_test::pattern(64);
  std::uint32_t state[5] = {1, 2, 3, 4, 5};
  schemehash_test::fill_vector_registers(regs, junk);
  schemehash::detail::sha1_blocks_shani(state, schemehash_test::bytes(block), 1);
  schemehash_test::read_vector_registers(regs, dump.data());
  EXPECT_EQ(schemehash_test::bytes_left(dump.data(), regs, 0x5c), 0U);
#else
  GTEST_SKIP() << "no SHA-extensions kernel in this build";
#endif
}

}  // namespace
