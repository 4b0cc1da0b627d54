// SHA-512 and SHA-384 (FIPS 180-4): the shared digest contract for both
// digests under every block kernel (the portable one and, where the CPU has
// them, AVX2 with BMI2 and AVX-512), the 128-bit bit count, and kernels that
// agree word for word.

#include "schemehash/digest/sha512.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "digest_contract.hpp"
#include "schemehash/digest/detail/sha512_kernel.hpp"
#include "vector_registers.hpp"

namespace {

using schemehash::sha512_ctx;
using schemehash::detail::sha512_force_kernel;
using schemehash::detail::sha512_kernel;
using schemehash_test::bytes;
using schemehash_test::DigestVector;
using schemehash_test::pattern;
using schemehash_test::size32;

// The example messages of FIPS 180-4 (NIST's worked examples for SHA-512 and
// SHA-384: "abc", the 896-bit message, and one million "a").
const DigestVector sha512_fips180_4[] = {
    {"FIPS 180-4 example: abc", "abc", 1,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {"FIPS 180-4 example: 896-bit abcdefghbcdefghi...nopqrstu",
     "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
     "qrs"
     "mnopqrstnopqrstu",
     1,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
     "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    {"FIPS 180-4 example: 1000000 x a", "a", 1000000,
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
     "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
};
const DigestVector sha384_fips180_4[] = {
    {"FIPS 180-4 example: abc", "abc", 1,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded163"
     "1a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {"FIPS 180-4 example: 896-bit abcdefghbcdefghi...nopqrstu",
     "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
     "qrs"
     "mnopqrstnopqrstu",
     1,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d2"
     "2fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
    {"FIPS 180-4 example: 1000000 x a", "a", 1000000,
     "9d0e1809716474cb086e834e310a4a1ced149e9c00f24852"
     "7972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},
};

// The kernel the CPU picks by itself.
struct Automatic {
  static bool prepare() { return sha512_force_kernel(sha512_kernel::automatic); }
};
// One block kernel forced.
template <sha512_kernel K>
struct Forced {
  static bool prepare() { return sha512_force_kernel(K); }
};

template <class Kernel>
struct Sha512 : schemehash_test::Sha512, Kernel {
  static std::vector<DigestVector> vectors() {
    return {std::begin(sha512_fips180_4), std::end(sha512_fips180_4)};
  }
};

template <class Kernel>
struct Sha384 : schemehash_test::Sha384, Kernel {
  static std::vector<DigestVector> vectors() {
    return {std::begin(sha384_fips180_4), std::end(sha384_fips180_4)};
  }
};

using Sha512Auto = Sha512<Automatic>;
using Sha512Portable = Sha512<Forced<sha512_kernel::portable>>;
using Sha512Avx2 = Sha512<Forced<sha512_kernel::avx2>>;
using Sha512Avx512 = Sha512<Forced<sha512_kernel::avx512>>;
using Sha384Auto = Sha384<Automatic>;
using Sha384Portable = Sha384<Forced<sha512_kernel::portable>>;
using Sha384Avx2 = Sha384<Forced<sha512_kernel::avx2>>;
using Sha384Avx512 = Sha384<Forced<sha512_kernel::avx512>>;

}  // namespace

namespace schemehash_test {
INSTANTIATE_TYPED_TEST_SUITE_P(Sha512, DigestContract, ::Sha512Auto);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha512Portable, DigestContract, ::Sha512Portable);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha512Avx2, DigestContract, ::Sha512Avx2);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha512Avx512, DigestContract, ::Sha512Avx512);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha384, DigestContract, ::Sha384Auto);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha384Portable, DigestContract, ::Sha384Portable);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha384Avx2, DigestContract, ::Sha384Avx2);
INSTANTIATE_TYPED_TEST_SUITE_P(Sha384Avx512, DigestContract, ::Sha384Avx512);
// The 64-bit count's contract does not fit a 128-bit count: Sha512BitCount
// below is its equivalent.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BitCountContract);
}  // namespace schemehash_test

namespace {

// ---------------------------------------------------------------------------
// The 128-bit bit count, in the manner of the 64-bit modules' BitCountContract:
// 128-byte blocks, padding to 112 bytes modulo 128 and a 16-byte length field.

// `m`, 0x80, zeros up to 112 bytes modulo 128, and the 128-bit bit count
// (`high`, `low`), big-endian.
std::string with_padding(const std::string& m, std::uint64_t low, std::uint64_t high) {
  std::string p = m;
  p += '\x80';
  while (p.size() % 128 != 112) p += '\0';
  for (const std::uint64_t word : {high, low}) {
    for (unsigned i = 0; i < 8; ++i) p += static_cast<char>((word >> (56 - 8 * i)) & 0xff);
  }
  return p;
}

// The first state words as digest bytes, big-endian.
template <class D>
std::string state_hex(const sha512_ctx& c) {
  std::uint8_t out[64];
  for (std::uint32_t i = 0; i < D::state_words; ++i) {
    for (unsigned k = 0; k < 8; ++k)
      out[8 * i + k] = static_cast<std::uint8_t>(c.state[i] >> (56 - 8 * k));
  }
  return schemehash_test::to_hex(out, 8 * D::state_words);
}

template <class D>
class Sha512BitCount : public schemehash_test::DigestFixture<D> {};
using Sha512Paths = ::testing::Types<Sha512Auto, Sha512Portable, Sha512Avx2, Sha512Avx512,
                                     Sha384Auto, Sha384Portable, Sha384Avx2, Sha384Avx512>;
TYPED_TEST_SUITE(Sha512BitCount, Sha512Paths);

// The low word wraps into the high word, the high word wraps modulo 2^64 (the
// whole count modulo 2^128), and bits past 2^32 stay in the low word; every
// block that the update completes is transformed.
TYPED_TEST(Sha512BitCount, CountCarriesBetweenItsWords) {
  using D = TypeParam;
  constexpr std::uint64_t top = ~std::uint64_t{0};
  struct Case {
    const char* name;
    std::uint64_t low, high;
    std::uint32_t len;
    std::uint64_t low_after, high_after;
  };
  const Case cases[] = {
      {"128 bytes on a block edge wrap the low word", top - 1023, 5, 128, 0, 6},
      {"1 byte completes the block and wraps", top - 7, 5, 1, 0, 6},
      {"5 bytes carry past the wrap", top - 7, 7, 5, 32, 8},
      {"the whole count wraps", top - 7, top, 1, 0, 0},
      {"no carry just short of the wrap", top - 15, 3, 1, top - 7, 3},
      {"a long update carries once", top - 0xffff, 0, 8448, 0x800, 1},
      {"bits past 2^32 stay in the low word", 0xfffffff8U, 0, 1, std::uint64_t{1} << 32, 0},
      {"a 2^32 byte count is only 2^35 bits", (std::uint64_t{1} << 35) - 8, 9, 9,
       (std::uint64_t{1} << 35) + 64, 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = schemehash_test::fresh_context<D>();
    c.count[0] = k.low;
    c.count[1] = k.high;
    const auto index = static_cast<std::uint32_t>(k.low >> 3) & 127;
    const std::string pending = pattern(index);
    std::memcpy(c.buffer, pending.data(), index);
    const std::string data = pattern(k.len + 1).substr(1);

    // What the update must do: transform every whole block of pending + data.
    auto model = c;
    const std::string stream = pending + data;
    std::size_t at = 0;
    for (; stream.size() - at >= 128; at += 128)
      schemehash::sha512_transform(&model, bytes(stream) + at);

    D::update(&c, bytes(data), k.len);
    EXPECT_EQ(c.count[0], k.low_after);
    EXPECT_EQ(c.count[1], k.high_after);
    EXPECT_EQ(std::memcmp(c.state, model.state, sizeof c.state), 0) << "blocks transformed";
    EXPECT_EQ(std::memcmp(c.buffer, stream.data() + at, stream.size() - at), 0) << "tail kept";
  }
}

// A null-digest final pads the context in place: the count covers the
// padding and length field (one more block with up to 111 bytes pending, two
// from 112 on), the state holds the message's digest, the buffer the last
// block, and a second final digests the padded message.
TYPED_TEST(Sha512BitCount, FinalWithNullDigestLeavesThePaddedMessage) {
  using D = TypeParam;
  struct Case {
    std::uint32_t length, padded_length;
  };
  const Case cases[] = {{0, 128},   {3, 128},   {111, 128}, {112, 256}, {127, 256},
                        {128, 256}, {200, 256}, {239, 256}, {240, 384}, {256, 384}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.length);
    const std::string m = pattern(k.length);
    const std::string padded = with_padding(m, 8 * std::uint64_t{k.length}, 0);
    ASSERT_EQ(padded.size(), k.padded_length);
    char message_hex[129];
    char padded_hex[129];
    D::hex(bytes(m), size32(m), message_hex);
    D::hex(bytes(padded), size32(padded), padded_hex);

    auto c = schemehash_test::fresh_context<D>();
    D::update(&c, bytes(m), size32(m));
    ASSERT_EQ(c.count[0], 8 * k.length);
    D::final(nullptr, &c);
    EXPECT_EQ(c.count[0], 8 * k.padded_length);
    EXPECT_EQ(c.count[1], 0U);
    EXPECT_EQ(state_hex<D>(c), message_hex) << "the state holds the digest, unwiped";
    EXPECT_EQ(std::memcmp(c.buffer, padded.data() + padded.size() - 128, 128), 0)
        << "the buffer holds the last block";

    EXPECT_EQ(schemehash_test::finish_hex<D>(&c), padded_hex)
        << "a second final digests the padded message";
    sha512_ctx zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&c, &zero, sizeof c), 0) << "the second final wipes";
  }
}

// The length field carries both count words: final digests pending bytes,
// 0x80, zeros and the 128-bit count as they stand, whatever the high word.
TYPED_TEST(Sha512BitCount, FinalEncodesBothCountWordsInTheLengthField) {
  using D = TypeParam;
  struct Case {
    const char* name;
    std::uint64_t low, high;
  };
  const Case cases[] = {
      {"3 bytes pending, high word 5", 24, 5},
      {"111 bytes pending, high word 1", 888, 1},
      {"127 bytes pending, both words full", ~std::uint64_t{7}, 0x0123456789abcdefU},
      {"low word past 2^32, high word zero", (std::uint64_t{0x89abcdef} << 32) | 0x1f8, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = schemehash_test::fresh_context<D>();
    D::update(&c, reinterpret_cast<const std::uint8_t*>("abcdefgh"), 8);  // any state
    c.count[0] = k.low;
    c.count[1] = k.high;
    const auto index = static_cast<std::uint32_t>(k.low >> 3) & 127;
    const std::string pending = pattern(index);
    std::memcpy(c.buffer, pending.data(), index);

    const std::string tail = with_padding(pending, k.low, k.high);
    auto model = c;
    for (std::size_t at = 0; at < tail.size(); at += 128)
      schemehash::sha512_transform(&model, bytes(tail) + at);

    EXPECT_EQ(schemehash_test::finish_hex<D>(&c), state_hex<D>(model));
  }
}

// ---------------------------------------------------------------------------

// The kernels are interchangeable: the same transforms, one block at a time
// from random chaining values and as runs of whole blocks through
// sha512_update (runs of one to fifteen blocks, so that the vector kernels
// take whole runs two blocks at a time, with and without one block left
// over, and shorter runs one at a time), leave the same state after every
// call, and the same context after a final that pads in place. Each vector
// kernel this CPU runs against the portable one.
TEST(Sha512, KernelsLeaveIdenticalState) {
  const struct {
    const char* name;
    sha512_kernel kernel;
  } vector_kernels[] = {{"AVX2", sha512_kernel::avx2}, {"AVX-512", sha512_kernel::avx512}};
  bool any = false;
  for (const auto& k : vector_kernels) {
    SCOPED_TRACE(k.name);
    if (!schemehash::detail::sha512_kernel_available(k.kernel)) continue;
    any = true;
    std::mt19937_64 rng(20261224);
    std::vector<std::uint8_t> data(128 * 64);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());

    // `step` applies the same operation to each context under its kernel.
    auto on_both = [&](sha512_ctx& portable, sha512_ctx& vector, auto step) {
      ASSERT_TRUE(sha512_force_kernel(sha512_kernel::portable));
      step(portable);
      ASSERT_TRUE(sha512_force_kernel(k.kernel));
      step(vector);
      EXPECT_EQ(std::memcmp(portable.state, vector.state, sizeof vector.state), 0);
    };

    sha512_ctx portable{};
    for (auto& w : portable.state) w = rng();
    sha512_ctx vector = portable;
    for (std::size_t at = 0; at + 128 <= 128 * 40; at += 128) {
      SCOPED_TRACE(::testing::Message() << "transform of block " << at / 128);
      on_both(portable, vector,
              [&](sha512_ctx& c) { schemehash::sha512_transform(&c, data.data() + at); });
    }

    for (const auto init : {schemehash::sha512_init, schemehash::sha384_init}) {
      std::memset(&portable, 0x5c, sizeof portable);
      init(&portable);
      vector = portable;
      // Whole blocks: 10, 14, 7, 9 and 6 in the runs of 1280, 2000, 1024,
      // 1279 and 896 bytes.
      const std::uint32_t pieces[] = {1,    128, 127, 256, 0,    1280, 1, 2000,
                                      1024, 3,   384, 640, 1279, 896,  7};
      std::size_t at = 0;
      for (const std::uint32_t n : pieces) {
        SCOPED_TRACE(::testing::Message() << "update of " << n << " bytes at " << at);
        ASSERT_LE(at + n, data.size());
        on_both(portable, vector,
                [&](sha512_ctx& c) { schemehash::sha512_update(&c, data.data() + at, n); });
        at += n;
      }
      on_both(portable, vector, [&](sha512_ctx& c) { schemehash::sha512_final(nullptr, &c); });
      EXPECT_EQ(std::memcmp(&portable, &vector, sizeof vector), 0);
    }
  }
  sha512_force_kernel(sha512_kernel::automatic);
  if (!any) {
    GTEST_SKIP() << "no vector kernel on this build or CPU; only the portable kernel runs here";
  }
}

// Every run length through every driver of the vector kernels: runs of 1 to
// 9 blocks (one at a time, and by pairs from 8), 14 to 27 (by fours from 16,
// the last group one to four blocks) and 40, each straight from the
// caller's memory at an odd address or after 5 pending bytes, with tails of
// 0, 1, 111 and 127 bytes; the digest and the context after the update match
// the portable kernel's, and the bytes after the message stay as they were.
TEST(Sha512, VectorKernelsAgreeOnEveryRunLength) {
  const struct {
    const char* name;
    sha512_kernel kernel;
  } vector_kernels[] = {{"AVX2", sha512_kernel::avx2}, {"AVX-512", sha512_kernel::avx512}};
  std::vector<std::uint32_t> runs = {1, 2, 3, 4, 5, 6, 7, 8, 9, 40};
  for (std::uint32_t n = 14; n <= 27; ++n) runs.push_back(n);
  std::mt19937_64 rng(20270104);
  std::vector<std::uint8_t> data(128 * 41 + 256);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  const std::vector<std::uint8_t> original = data;
  bool any = false;
  for (const auto& k : vector_kernels) {
    if (!schemehash::detail::sha512_kernel_available(k.kernel)) continue;
    any = true;
    for (const std::uint32_t blocks : runs) {
      for (const std::uint32_t pending : {0U, 5U}) {
        for (const std::uint32_t tail : {0U, 1U, 111U, 127U}) {
          SCOPED_TRACE(::testing::Message() << k.name << ", " << blocks << " blocks, " << pending
                                            << " pending, tail " << tail);
          const std::uint8_t* message = data.data() + 3;
          const std::uint32_t len = 128 * blocks + tail;
          sha512_ctx expected;
          sha512_ctx got;
          std::memset(&expected, 0x5c, sizeof expected);
          std::memset(&got, 0x5c, sizeof got);
          // Each context's update and final under its own kernel.
          auto on = [&](sha512_kernel kernel, sha512_ctx& c, auto call) {
            ASSERT_TRUE(sha512_force_kernel(kernel));
            call(c);
          };
          for (sha512_ctx* c : {&expected, &got}) {
            on(c == &got ? k.kernel : sha512_kernel::portable, *c, [&](sha512_ctx& x) {
              schemehash::sha512_init(&x);
              schemehash::sha512_update(&x, message + len, pending);
              schemehash::sha512_update(&x, message, len);
            });
          }
          EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "the context";
          std::uint8_t expected_digest[64];
          std::uint8_t got_digest[64];
          on(sha512_kernel::portable, expected,
             [&](sha512_ctx& x) { schemehash::sha512_final(expected_digest, &x); });
          on(k.kernel, got, [&](sha512_ctx& x) { schemehash::sha512_final(got_digest, &x); });
          EXPECT_EQ(schemehash_test::to_hex(got_digest, 64),
                    schemehash_test::to_hex(expected_digest, 64));
        }
      }
    }
  }
  sha512_force_kernel(sha512_kernel::automatic);
  EXPECT_EQ(data, original) << "the message is only read";
  if (!any) {
    GTEST_SKIP() << "no vector kernel on this build or CPU; only the portable kernel runs here";
  }
}

// The block function reads and writes only the state of its context; the
// count and the buffer keep whatever they held. Under every kernel.
TEST(Sha512, TransformTouchesOnlyTheState) {
  const struct {
    const char* name;
    sha512_kernel kernel;
  } kernels[] = {{"portable", sha512_kernel::portable},
                 {"AVX2", sha512_kernel::avx2},
                 {"AVX-512", sha512_kernel::avx512}};
  for (const auto& k : kernels) {
    SCOPED_TRACE(k.name);
    if (!sha512_force_kernel(k.kernel)) continue;  // not on this build or CPU
    sha512_ctx c;
    std::memset(&c, 0x5c, sizeof c);
    const std::uint64_t initial[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                      0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                      0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
    std::memcpy(c.state, initial, sizeof initial);

    // "abc" padded: a single block (FIPS 180-4's first example).
    const std::string block = with_padding("abc", 24, 0);
    ASSERT_EQ(block.size(), 128U);
    schemehash::sha512_transform(&c, bytes(block));

    const std::uint64_t abc[8] = {0xddaf35a193617aba, 0xcc417349ae204131, 0x12e6fa4e89a97ea2,
                                  0x0a9eeee64b55d39a, 0x2192992a274fc1a8, 0x36ba3c23a3feebbd,
                                  0x454d4423643ce80e, 0x2a9ac94fa54ca49f};
    EXPECT_EQ(std::memcmp(c.state, abc, sizeof abc), 0);
    EXPECT_EQ(c.count[0], 0x5c5c5c5c5c5c5c5cU);
    EXPECT_EQ(c.count[1], 0x5c5c5c5c5c5c5c5cU);
    for (const std::uint8_t b : c.buffer) ASSERT_EQ(b, 0x5c);
  }
  sha512_force_kernel(sha512_kernel::automatic);
}

// The vector kernels return with every vector register they wrote cleared
// (VZEROALL; the AVX-512 kernel also clears zmm16-31): filled with junk
// before a transform and read right after it, every byte is zero or junk.
// Runs of one block, of ten and of seventeen, so that every driver ends a
// call (the four-block one with a group of one block).
TEST(Sha512, VectorKernelsClearTheVectorRegistersTheyWrote) {
  const schemehash_test::VectorRegisters regs = schemehash_test::vector_registers();
  if (regs.count == 0U) {
    GTEST_SKIP() << "no vector registers to read (not x86, or AddressSanitizer)";
  }
  std::uint8_t junk[64];
  std::memset(junk, 0x5c, sizeof junk);
  std::vector<std::uint8_t> dump(32 * 64);
  std::mt19937_64 rng(20261225);
  std::vector<std::uint8_t> data(128 * 17);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  struct Kernel {
    const char* name;
    sha512_kernel kernel;
    void (*blocks)(std::uint64_t*, const std::uint8_t*, std::uint32_t);
  };
  const std::vector<Kernel> kernels = {
#if defined(SCHEMEHASH_HAVE_SHA512_AVX2)
    {"AVX2", sha512_kernel::avx2, schemehash::detail::sha512_blocks_avx2},
#endif
#if defined(SCHEMEHASH_HAVE_SHA512_AVX512)
    {"AVX-512", sha512_kernel::avx512, schemehash::detail::sha512_blocks_avx512},
#endif
  };
  for (const auto& k : kernels) {
    if (!schemehash::detail::sha512_kernel_available(k.kernel)) continue;
    for (const std::uint32_t count : {1U, 10U, 17U}) {
      SCOPED_TRACE(::testing::Message() << k.name << ", " << count << " blocks");
      std::uint64_t state[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      schemehash_test::fill_vector_registers(regs, junk);
      k.blocks(state, data.data(), count);
      schemehash_test::read_vector_registers(regs, dump.data());
      EXPECT_EQ(schemehash_test::bytes_left(dump.data(), regs, 0x5c), 0U);
    }
  }
}

}  // namespace
