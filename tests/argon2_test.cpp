// Argon2 (RFC 9106): the published vectors and the reference library's tags
// under every kernel of G, the parameter limits, the work area's allocation
// and wipe, and the PHC string form.
//
// The work area's aligned nothrow operator new and its delete are replaced
// in this binary, so that a test sees what the library allocates and what
// the memory holds when it is given back.

#include "schemehash/kdf/argon2.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "hex_text.hpp"
#include "schemehash/kdf/detail/argon2_kernel.hpp"
#include "test_bytes.hpp"
#include "vector_registers.hpp"

namespace {

using schemehash_test::bytes;
using schemehash_test::size32;

struct Heap {
  std::uint32_t allocations = 0;
  void* last = nullptr;
  std::size_t last_size = 0;
  bool freed = false;
  bool wiped_before_free = false;
};
Heap heap;

}  // namespace

void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  const auto a = static_cast<std::size_t>(align);
  void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
  ++heap.allocations;
  heap.last = p;
  heap.last_size = size;
  heap.freed = false;
  return p;
}

void operator delete(void* p, std::align_val_t) noexcept {
  if (p != nullptr && p == heap.last) {
    const auto* b = static_cast<const unsigned char*>(p);
    heap.wiped_before_free = true;
    for (std::size_t i = 0; i < heap.last_size; ++i) {
      if (b[i] != 0) {
        heap.wiped_before_free = false;
        break;
      }
    }
    heap.freed = true;
  }
  std::free(p);
}

void operator delete(void* p, std::size_t, std::align_val_t align) noexcept {
  operator delete(p, align);
}

namespace {

using schemehash::argon2_params;
using schemehash::argon2_type;
using schemehash::detail::argon2_kernel;
using schemehash_test::to_hex;

// The salt is a string literal or outlives the record.
argon2_params params_of(argon2_type type, std::uint32_t m, std::uint32_t t, std::uint32_t p,
                        const char* salt) {
  return {type,
          m,
          t,
          p,
          reinterpret_cast<const std::uint8_t*>(salt),
          static_cast<std::uint32_t>(std::strlen(salt)),
          nullptr,
          0,
          nullptr,
          0};
}

// The tag as hex, with the bytes past it checked untouched.
std::string derive_hex(const argon2_params& params, const std::string& password,
                       std::uint32_t tag_length) {
  std::string tag(tag_length + 8, '\xee');
  auto* out = reinterpret_cast<std::uint8_t*>(tag.data());
  EXPECT_EQ(schemehash::argon2_derive(&params, bytes(password), size32(password), out, tag_length),
            0);
  EXPECT_EQ(tag.substr(tag_length), std::string(8, '\xee')) << "written past the tag";
  return to_hex(out, tag_length);
}

// Every test of this fixture runs once per kernel of G, forced.
class Argon2Kernel : public ::testing::TestWithParam<argon2_kernel> {
 protected:
  void SetUp() override {
    if (!schemehash::detail::argon2_force_kernel(GetParam())) {
      GTEST_SKIP() << "this machine cannot run the kernel under test";
    }
  }
  void TearDown() override { schemehash::detail::argon2_force_kernel(argon2_kernel::automatic); }
};

// RFC 9106, sections 5.1 to 5.3: m = 32, t = 3, p = 4, T = 32, P = 32 bytes
// 0x01, S = 16 bytes 0x02, K = 8 bytes 0x03, X = 12 bytes 0x04.
TEST_P(Argon2Kernel, Rfc9106Vectors) {
  const std::string password(32, '\x01');
  const std::string salt(16, '\x02');
  const std::string secret(8, '\x03');
  const std::string associated(12, '\x04');
  const struct {
    const char* name;
    argon2_type type;
    const char* tag;
  } cases[] = {
      {"RFC 9106 5.1: Argon2d", argon2_type::d,
       "512b391b6f1162975371d30919734294f868e3be3984f3c1a13a4db9fabe4acb"},
      {"RFC 9106 5.2: Argon2i", argon2_type::i,
       "c814d9d1dc7f37aa13f0d77f2494bda1c8de6b016dd388d29952a4c4672b6ce8"},
      {"RFC 9106 5.3: Argon2id", argon2_type::id,
       "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const argon2_params params = {k.type,
                                  32,
                                  3,
                                  4,
                                  bytes(salt),
                                  size32(salt),
                                  bytes(secret),
                                  size32(secret),
                                  bytes(associated),
                                  size32(associated)};
    EXPECT_EQ(derive_hex(params, password, 32), k.tag);
  }
}

// A derivation returns with no block data in the vector registers that its
// kernels and the compiler's code use (xmm or ymm 0-15): filled with junk
// before the call (one lane, so that the calling thread does all the work)
// and read right after it, every byte is zero or junk. The C library's own
// copies on an AVX-512 machine use registers 16-31, which are not read.
TEST_P(Argon2Kernel, LeavesNoBlockDataInTheVectorRegisters) {
#if defined(__i386__) && !defined(__SSE2__)
  GTEST_SKIP() << "built for x86 without SSE2: the library clears no vector register, and the "
                  "C library's own SSE2 copies leave bytes in them";
#endif
  schemehash_test::VectorRegisters regs = schemehash_test::vector_registers();
  regs.count = regs.count < 16U ? regs.count : 16U;
  if (regs.count == 0U) {
    GTEST_SKIP() << "no vector registers to read (AddressSanitizer, or not x86)";
  }
  const std::string password = "correct horse";
  const std::string salt = "sixteen byte salt";
  const argon2_params params = {argon2_type::id, 64,      2, 1,       bytes(salt),
                                size32(salt),    nullptr, 0, nullptr, 0};
  std::uint8_t junk[64];
  std::memset(junk, 0x5c, sizeof junk);
  std::vector<std::uint8_t> dump(32 * 64);
  std::uint8_t tag[32];
  schemehash_test::fill_vector_registers(regs, junk);
  const std::int32_t derived =
      schemehash::argon2_derive(&params, bytes(password), size32(password), tag, sizeof tag);
  schemehash_test::read_vector_registers(regs, dump.data());
  ASSERT_EQ(derived, 0);
  EXPECT_EQ(schemehash_test::bytes_left(dump.data(), regs, 0x5c), 0U);
}

// Tags that the reference library (Debian's libargon2 0~20171227,
// argon2_hash) gives: memory sizes that round down to a multiple of 4p,
// tags short and long (H' with one and with several BLAKE2b calls), one to
// four lanes, several passes, and Argon2i and Argon2id segments that need a
// second address block.
TEST_P(Argon2Kernel, MatchesTheReferenceLibrary) {
  const struct {
    const char* name;
    argon2_type type;
    std::uint32_t m, t, p;
    const char* password;
    const char* salt;
    const char* tag;
  } cases[] = {
      {"smallest: m = 8, T = 4, empty password", argon2_type::id, 8, 1, 1, "", "saltsalt",
       "477bbdbc"},
      {"m = 9 rounds down to 8 blocks, T = 64", argon2_type::i, 9, 2, 1, "password", "somesalt",
       "5f806ae08d6f628e625218359df754c10aca512c247d391df39b2250462ac0e2"
       "0dd23bfc2a86faef24088656da797e48019f78124aa7d867abbd7d2e2b4083ca"},
      {"two lanes, m = 17 rounds down to 16, T = 65", argon2_type::d, 17, 1, 2, "password",
       "somesalt",
       "d02ff2c1ff988faf1d5b875f5634f7af0d743e648a200ad050a758e9937a79df"
       "43e3f27d3e20f2a42df6d6af2c97e1bdba6c8919d4bda9b48f75e47f641a2cdf7a"},
      {"three lanes, three passes, T = 100", argon2_type::id, 48, 3, 3, "password",
       "0123456789abcdef",
       "b15536e75151e646f2ebf26a03046a37ecbc31acf632983bff81618947a5549b"
       "e67aaa0d1495646091968b047647e2c8f0f9501c27e98813e3e0fc66d54aae70"
       "1cf66b8a1589e3535106c62eedeec68c02eab7c3885387ece52191700b89088b"
       "8d0c955e"},
      {"four lanes, T = 32", argon2_type::i, 256, 1, 4, "correct horse", "0123456789abcdef",
       "70857112293df1305ae017b43b018acece9fddbeeae06d5379c39bb819dedfc5"},
      {"Argon2i, two address blocks per segment", argon2_type::i, 1024, 1, 1, "password",
       "somesalt", "95466cc4f92f874954617eec0aa1195d22980abd625e5cac44763ae3a9cb6ab7"},
      {"Argon2id, two address blocks per segment, two passes", argon2_type::id, 1024, 2, 1,
       "password", "somesalt", "ec57ec9c0eaf51eeea2e92ffdcaa9cdee478f1927215b515b7b8d66657f41ed9"},
      {"Argon2d, two passes, two lanes", argon2_type::d, 64, 2, 2, "pass", "saltsaltsalt",
       "48ef543bd7de723a06956c53c672375f"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const argon2_params params = params_of(k.type, k.m, k.t, k.p, k.salt);
    EXPECT_EQ(derive_hex(params, k.password, static_cast<std::uint32_t>(std::strlen(k.tag) / 2)),
              k.tag);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Argon2Kernel,
                         ::testing::Values(argon2_kernel::portable, argon2_kernel::avx2),
                         [](const ::testing::TestParamInfo<argon2_kernel>& param) {
                           return param.param == argon2_kernel::portable ? std::string("portable")
                                                                         : std::string("avx2");
                         });

#if defined(SCHEMEHASH_HAVE_ARGON2_AVX2)
// The kernels compute the same G, word for word, with and without the XOR
// into the output and with the output standing for either input.
TEST(Argon2, KernelsAgreeBlockForBlock) {
  if (!schemehash::detail::argon2_kernel_available(argon2_kernel::avx2)) {
    GTEST_SKIP() << "only the portable kernel runs here";
  }
  using schemehash::detail::argon2_block;
  std::mt19937_64 rng(20261224);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    argon2_block x;
    argon2_block y;
    argon2_block out;
    for (auto& w : x.v) w = rng();
    for (auto& w : y.v) w = rng();
    for (auto& w : out.v) w = rng();
    const bool xor_into = (round & 1) != 0;
    argon2_block a[3] = {out, x, y};
    argon2_block b[3] = {out, x, y};
    // round % 3 picks the output: a separate block, the block x or y.
    const int o = (round / 2) % 3;
    schemehash::detail::argon2_compress_portable(&a[o], &a[1], &a[2], xor_into);
    schemehash::detail::argon2_compress_avx2(&b[o], &b[1], &b[2], xor_into);
    ASSERT_EQ(std::memcmp(a, b, sizeof a), 0);
  }
}
#endif

// Each limit is refused before anything is allocated or written, just
// beyond it; just within it the derivation runs (m = 8p, p = 255 lanes of 8
// blocks; the largest memory and pass counts are only refused).
TEST(Argon2, RefusesParametersOutOfRangeWithoutAllocating) {
  const std::string salt = "saltsalt";
  const struct {
    const char* name;
    argon2_params params;
    std::uint32_t tag_length;
    std::int32_t result;
  } cases[] = {
      {"memory over 2 GiB", params_of(argon2_type::id, 2097153, 1, 1, salt.c_str()), 32, -1},
      {"memory at the 32-bit limit", params_of(argon2_type::id, 0xffffffffU, 1, 1, salt.c_str()),
       32, -1},
      {"memory below 8p", params_of(argon2_type::id, 31, 1, 4, salt.c_str()), 32, -1},
      {"memory 0", params_of(argon2_type::id, 0, 1, 1, salt.c_str()), 32, -1},
      {"no passes", params_of(argon2_type::id, 8, 0, 1, salt.c_str()), 32, -1},
      {"1001 passes", params_of(argon2_type::id, 8, 1001, 1, salt.c_str()), 32, -1},
      {"no lanes", params_of(argon2_type::id, 8, 1, 0, salt.c_str()), 32, -1},
      {"256 lanes", params_of(argon2_type::id, 2048, 1, 256, salt.c_str()), 32, -1},
      {"tag of 3 bytes", params_of(argon2_type::id, 8, 1, 1, salt.c_str()), 3, -1},
      {"type 3", params_of(static_cast<argon2_type>(3), 8, 1, 1, salt.c_str()), 32, -1},
      {"memory exactly 8p", params_of(argon2_type::id, 32, 1, 4, salt.c_str()), 32, 0},
      {"255 lanes", params_of(argon2_type::d, 2040, 1, 255, salt.c_str()), 4, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::uint8_t tag[40];
    std::memset(tag, 0xee, sizeof tag);
    const std::uint32_t before = heap.allocations;
    EXPECT_EQ(schemehash::argon2_derive(&k.params, bytes("pw"), 2, tag, k.tag_length), k.result);
    EXPECT_EQ(heap.allocations - before, k.result == 0 ? 1U : 0U);
    if (k.result != 0) {
      for (const std::uint8_t b : tag) EXPECT_EQ(b, 0xee);
    }
  }
}

// One allocation of m' blocks (m rounded down to a multiple of 4p), given
// back wiped.
TEST(Argon2, AllocatesTheWorkAreaOnceAndWipesItBeforeFreeing) {
  const argon2_params params = params_of(argon2_type::id, 70, 2, 4, "saltsalt");
  std::uint8_t tag[16];
  const std::uint32_t before = heap.allocations;
  ASSERT_EQ(schemehash::argon2_derive(&params, bytes("pw"), 2, tag, sizeof tag), 0);
  EXPECT_EQ(heap.allocations - before, 1U);
  EXPECT_EQ(heap.last_size, 64U * 1024U);
  EXPECT_TRUE(heap.freed);
  EXPECT_TRUE(heap.wiped_before_free);
}

// The PHC strings that the reference library's argon2*_hash_encoded makes
// (m = 64, salt "somesaltsomesalt"): made exactly, and checked.
TEST(Argon2Phc, MakesAndChecksTheReferenceLibraryStrings) {
  const std::string salt = "somesaltsomesalt";
  const struct {
    argon2_type type;
    std::uint32_t t, p, tag_length;
    const char* phc;
  } cases[] = {
      {argon2_type::id, 2, 1, 32,
       "$argon2id$v=19$m=64,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$"
       "Gpj7qOY5RCXJvcMzqcdQqvgR3wcPX7SleI4c9NtXk6E"},
      {argon2_type::i, 2, 2, 24,
       "$argon2i$v=19$m=64,t=2,p=2$c29tZXNhbHRzb21lc2FsdA$QlCET4S3jJOtqm4kp+Egu/RjPKyDP/8m"},
      {argon2_type::d, 2, 2, 24,
       "$argon2d$v=19$m=64,t=2,p=2$c29tZXNhbHRzb21lc2FsdA$lnGifpLTntChFsb6ducAKoh+ix8d7eH5"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.phc);
    const argon2_params params = params_of(k.type, 64, k.t, k.p, salt.c_str());
    char out[200];
    std::memset(out, '#', sizeof out);
    const auto n = static_cast<std::int32_t>(std::strlen(k.phc));
    EXPECT_EQ(
        schemehash::argon2_phc_make(&params, bytes("password"), 8, k.tag_length, out, sizeof out),
        n);
    EXPECT_STREQ(out, k.phc);
    EXPECT_EQ(out[n + 1], '#');
    EXPECT_EQ(schemehash::argon2_phc_check(bytes("password"), 8, k.phc), 0);
    EXPECT_EQ(schemehash::argon2_phc_check(bytes("passwore"), 8, k.phc), 1);
    EXPECT_EQ(schemehash::argon2_phc_check(bytes("password"), 7, k.phc), 1);
  }
}

// The text and its NUL fit exactly, or -1 leaves the empty text, writes
// nothing at or past the capacity and derives nothing.
TEST(Argon2Phc, MakeHonoursTheCapacity) {
  const argon2_params params = params_of(argon2_type::id, 64, 2, 1, "somesaltsomesalt");
  const std::string phc =
      "$argon2id$v=19$m=64,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$"
      "Gpj7qOY5RCXJvcMzqcdQqvgR3wcPX7SleI4c9NtXk6E";
  char out[200];
  std::memset(out, '#', sizeof out);
  const auto exact = static_cast<std::uint32_t>(phc.size() + 1);
  EXPECT_EQ(schemehash::argon2_phc_make(&params, bytes("password"), 8, 32, out, exact),
            static_cast<std::int32_t>(phc.size()));
  EXPECT_EQ(std::string(out), phc);
  for (const std::uint32_t cap : {exact - 1, exact - 2, 30U, 1U}) {
    SCOPED_TRACE(cap);
    std::memset(out, '#', sizeof out);
    const std::uint32_t before = heap.allocations;
    EXPECT_EQ(schemehash::argon2_phc_make(&params, bytes("password"), 8, 32, out, cap), -1);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[cap], '#');
    EXPECT_EQ(heap.allocations, before) << "derived although the text could not fit";
  }
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(schemehash::argon2_phc_make(&params, bytes("password"), 8, 32, out, 0), -1);
  EXPECT_EQ(out[0], '#');
}

// What the form has no place for, or what a store never holds, is refused:
// secret or associated data, no salt, a tag too short or too long.
TEST(Argon2Phc, MakeRefusesWhatTheFormCannotHold) {
  const std::string salt = "somesaltsomesalt";
  argon2_params with_secret = params_of(argon2_type::id, 64, 1, 1, salt.c_str());
  with_secret.secret = bytes("k");
  with_secret.secret_length = 1;
  argon2_params with_data = params_of(argon2_type::id, 64, 1, 1, salt.c_str());
  with_data.associated_data = bytes("x");
  with_data.associated_data_length = 1;
  const struct {
    const char* name;
    argon2_params params;
    std::uint32_t tag_length;
  } cases[] = {
      {"secret", with_secret, 32},
      {"associated data", with_data, 32},
      {"no salt", params_of(argon2_type::id, 64, 1, 1, ""), 32},
      {"a salt of 7 bytes, below RFC 9106's 8", params_of(argon2_type::id, 64, 1, 1, "saltsal"),
       32},
      {"tag of 3 bytes", params_of(argon2_type::id, 64, 1, 1, salt.c_str()), 3},
      {"tag of 1025 bytes", params_of(argon2_type::id, 64, 1, 1, salt.c_str()), 1025},
      {"memory over 2 GiB", params_of(argon2_type::id, 2097153, 1, 1, salt.c_str()), 32},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    char out[2000];
    std::memset(out, '#', sizeof out);
    const std::uint32_t before = heap.allocations;
    EXPECT_EQ(schemehash::argon2_phc_make(&k.params, bytes("pw"), 2, k.tag_length, out, sizeof out),
              -1);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(heap.allocations, before);
  }
}

// Every type, several lanes and passes, salts and tags of lengths that
// leave each remainder modulo 3 in Base64: what make writes, check accepts,
// and only for the right password.
TEST(Argon2Phc, RoundTrips) {
  const struct {
    argon2_type type;
    std::uint32_t m, t, p;
    const char* salt;
    std::uint32_t tag_length;
  } cases[] = {
      {argon2_type::id, 64, 3, 4, "0123456789abcdef", 32},
      {argon2_type::i, 16, 1, 2, "01234567", 4},
      {argon2_type::d, 24, 2, 3, "012345678", 17},
      {argon2_type::id, 8, 1, 1, "0123456789", 64},
  };
  for (const auto& k : cases) {
    const argon2_params params = params_of(k.type, k.m, k.t, k.p, k.salt);
    char out[300];
    ASSERT_GT(
        schemehash::argon2_phc_make(&params, bytes("hunter2"), 7, k.tag_length, out, sizeof out),
        0);
    SCOPED_TRACE(out);
    EXPECT_EQ(schemehash::argon2_phc_check(bytes("hunter2"), 7, out), 0);
    EXPECT_EQ(schemehash::argon2_phc_check(bytes("hunter3"), 7, out), 1);
    EXPECT_EQ(schemehash::argon2_phc_check(nullptr, 0, out), 1);
  }
}

// Strings that are not exactly the form are unreadable (-1), each before
// anything is allocated; every row is one change to a valid string.
TEST(Argon2Phc, RefusesMalformedStringsWithoutAllocating) {
  const struct {
    const char* why;
    const char* phc;
  } cases[] = {
      {"empty", ""},
      {"no leading $", "argon2id$v=19$m=64,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"unknown type", "$argon2x$v=19$m=64,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"type in upper case",
       "$Argon2id$v=19$m=64,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"version 1.0", "$argon2id$v=16$m=64,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"no version", "$argon2id$m=64,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"parameters out of order",
       "$argon2id$v=19$t=2,m=64,p=1$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"a leading zero",
       "$argon2id$v=19$m=064,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"a sign", "$argon2id$v=19$m=+64,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"an extra parameter",
       "$argon2id$v=19$m=64,t=2,p=1,keyid=x$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"memory over 2 GiB",
       "$argon2id$v=19$m=2097153,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"memory past 32 bits",
       "$argon2id$v=19$m=4294967296,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"memory below 8p",
       "$argon2id$v=19$m=31,t=1,p=4$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"1001 passes",
       "$argon2id$v=19$m=64,t=1001,p=1$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"no passes", "$argon2id$v=19$m=64,t=0,p=1$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"256 lanes",
       "$argon2id$v=19$m=4096,t=1,p=256$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"no lanes", "$argon2id$v=19$m=64,t=1,p=0$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"no salt", "$argon2id$v=19$m=64,t=2,p=1$$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"a salt of 4 bytes", "$argon2id$v=19$m=64,t=2,p=1$c2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"a salt of 7 bytes", "$argon2id$v=19$m=64,t=2,p=1$c2FsdHNhbA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"a padded salt",
       "$argon2id$v=19$m=64,t=2,p=1$c29tZXNhbHRzb21lc2FsdA==$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"a character outside the alphabet",
       "$argon2id$v=19$m=64,t=2,p=1$c29tZXNhbHRzb21lc2Fsd-$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"a lone last character",
       "$argon2id$v=19$m=64,t=2,p=1$c29tZXNhbHRzb21lc2FsdAAAA$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"leftover bits set",
       "$argon2id$v=19$m=64,t=2,p=1$c29tZXNhbHRzb21lc2FsdB$Gpj7qOY5RCXJvcMzqcdQqg"},
      {"a tag of 3 bytes", "$argon2id$v=19$m=64,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$Gpj7"},
      {"no tag", "$argon2id$v=19$m=64,t=2,p=1$c29tZXNhbHRzb21lc2FsdA"},
      {"a $ after the tag",
       "$argon2id$v=19$m=64,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg$"},
      {"white space",
       "$argon2id$v=19$m=64,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg\n"},
      {"a blank", "$argon2id$v=19$m=64, t=2,p=1$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.why);
    const std::uint32_t before = heap.allocations;
    EXPECT_EQ(schemehash::argon2_phc_check(bytes("password"), 8, k.phc), -1);
    EXPECT_EQ(heap.allocations, before);
  }
  // The unchanged string is readable (a 16-byte tag that does not match).
  EXPECT_EQ(schemehash::argon2_phc_check(
                bytes("password"), 8,
                "$argon2id$v=19$m=64,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$Gpj7qOY5RCXJvcMzqcdQqg"),
            1);
}

}  // namespace
