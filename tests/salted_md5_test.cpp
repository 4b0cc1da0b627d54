#include "schemehash/scheme/salted_md5.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#if SCHEMEHASH_HAVE_OPENSSL
#include <openssl/md5.h>
#endif

#include "heap_switch.hpp"
#include "schemehash/support/arena.hpp"

namespace {

using schemehash::hex_encode;
using schemehash::salted_md5_check;
using schemehash::salted_md5_hex;
using schemehash::str_ncompare;

const char salt32[] = "7c1f9a2e4b6d8035a1c3e5f7092b4d6e";

// Runs salted_md5_hex into a '#'-filled buffer and returns the text, after
// checking that nothing past its 33 bytes was written.
std::string digest_of(const std::string& salt, const std::string& password) {
  char out[40];
  std::memset(out, '#', sizeof out);
  const std::int32_t r = salted_md5_hex(out, salt.c_str(), password.c_str());
  EXPECT_EQ(r, 0);
  EXPECT_EQ(out[32], '\0');
  EXPECT_EQ(out[33], '#');
  return std::string(out, 32);
}

bool holds(const unsigned char* area, std::size_t n, const std::string& what) {
  return std::string(reinterpret_cast<const char*>(area), n).find(what) != std::string::npos;
}

// The arena never resets: each case runs in a process of its own and starts
// from the program's start state.
class SaltedMd5Arena : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(schemehash::arena_remaining, 4096U) << "run each case in a fresh process";
  }
};

// The arena taken whole up front (arena_alloc(4095) rounds to 4096), so that
// the message is built on the heap, which the cases can watch and refuse.
class SaltedMd5OnHeap : public SaltedMd5Arena {
 protected:
  void SetUp() override {
    SaltedMd5Arena::SetUp();
    ASSERT_EQ(schemehash::arena_alloc(4095), schemehash::arena);
  }
};

// Values computed with python3's hashlib.md5 (and checked with `openssl md5`)
// over salt + "$" + password + ":" + salt: they pin the two separators, so
// that changing either cannot pass unnoticed.
TEST(SaltedMd5, KnownValuesFixTheSeparators) {
  EXPECT_EQ(schemehash::salted_md5_first_separator, 0x24);
  EXPECT_EQ(schemehash::salted_md5_second_separator, 0x3a);
  struct Case {
    const char* salt;
    const char* password;
    const char* digest;
  };
  const Case cases[] = {
      {"", "", "9932d195db61a92e45fe6b5bca0d2b23"},  // the two separators alone
      {"NaCl", "password", "0f45c10cb193803cbcd66620705846ea"},
      {salt32, "", "fee24530622d05d677d25d9b0fe49045"},
      {salt32, "correct horse battery staple", "aaa968e7830a41f5cd33b6572ff476f5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "salt \"" << c.salt << "\" password \"" << c.password << '"');
    EXPECT_EQ(digest_of(c.salt, c.password), c.digest);
  }
  EXPECT_EQ(salted_md5_check("correct horse battery staple",
                             (std::string("aaa968e7830a41f5cd33b6572ff476f5") + salt32).c_str()),
            0);
}

#if SCHEMEHASH_HAVE_OPENSSL
// The message put together by hand, digested by OpenSSL.
TEST(SaltedMd5, MatchesMd5OfTheHandBuiltMessage) {
  std::string high;
  for (int b = 0x80; b < 0x100; ++b) high += static_cast<char>(b);
  const std::string long_salt(100, 's');
  struct Case {
    std::string salt;
    std::string password;
  };
  const Case cases[] = {
      {"", ""},
      {"", "password"},
      {"x", ""},
      {salt32, "hunter2"},
      {high.substr(0, 32), high.substr(32)},
      {long_salt, std::string(200, 'p')},
      {"$:$", ":$:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "salt length " << c.salt.size() << " password length " << c.password.size());
    const std::string message = c.salt + static_cast<char>(schemehash::salted_md5_first_separator) +
                                c.password +
                                static_cast<char>(schemehash::salted_md5_second_separator) + c.salt;
    unsigned char md[MD5_DIGEST_LENGTH];
    MD5(reinterpret_cast<const unsigned char*>(message.data()), message.size(), md);
    std::string want;
    for (const unsigned char b : md) {
      want += "0123456789abcdef"[b >> 4];
      want += "0123456789abcdef"[b & 15];
    }
    EXPECT_EQ(digest_of(c.salt, c.password), want);
  }
}
#endif

// Any 32 non-NUL characters serve as the salt, hex or not.
TEST(SaltedMd5, CheckAcceptsEveryValueItMade) {
  std::mt19937 rng(20260517U);
  for (int round = 0; round < 40; ++round) {
    std::string salt(32, ' ');
    for (char& c : salt) c = static_cast<char>(1 + rng() % 255);
    std::string password(rng() % 80, ' ');
    for (char& c : password) c = static_cast<char>(1 + rng() % 255);
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const std::string stored = digest_of(salt, password) + salt;
    EXPECT_EQ(salted_md5_check(password.c_str(), stored.c_str()), 0);
  }
}

TEST(SaltedMd5, CheckRejectsWhatDoesNotMatch) {
  const std::string digest = "aaa968e7830a41f5cd33b6572ff476f5";
  const std::string password = "correct horse battery staple";
  const std::string stored = digest + salt32;
  ASSERT_EQ(salted_md5_check(password.c_str(), stored.c_str()), 0);

  std::string upper = stored;
  upper[0] = 'A';
  std::string first = stored;
  first[0] = 'b';
  std::string last = stored;
  last[31] = '6';
  struct Case {
    const char* why;
    std::string password;
    std::string stored;
  };
  const Case cases[] = {
      {"halves swapped", password, salt32 + digest},
      {"upper-case hex", password, upper},
      {"first character differs", password, first},
      {"last character differs", password, last},
      {"wrong password", "correct horse battery stapl", stored},
      {"empty password", "", stored},
      {"salt changed", password, digest + "7c1f9a2e4b6d8035a1c3e5f7092b4d6f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(salted_md5_check(c.password.c_str(), c.stored.c_str()), 1);
  }
}

// A stored value of any other length than 64 is refused before anything is
// allocated or digested.
TEST_F(SaltedMd5Arena, CheckRefusesOtherLengthsWithoutAllocating) {
  const std::string stored = std::string("aaa968e7830a41f5cd33b6572ff476f5") + salt32;
  for (const std::string& s : {stored.substr(0, 63), stored + "0", std::string()}) {
    SCOPED_TRACE(s.size());
    {
      heap_switch::scope watch;
      EXPECT_EQ(salted_md5_check("correct horse battery staple", s.c_str()), -1);
    }
    EXPECT_EQ(heap_switch::seen.malloc_calls, 0U);
    EXPECT_EQ(schemehash::arena_remaining, 4096U);
  }
}

TEST_F(SaltedMd5OnHeap, RefusedStorageLeavesTheOutputUntouched) {
  char out[40];
  std::memset(out, '#', sizeof out);
  const std::string stored = std::string("aaa968e7830a41f5cd33b6572ff476f5") + salt32;
  errno = 0;
  {
    heap_switch::scope refuse(0);
    EXPECT_EQ(salted_md5_hex(out, salt32, "hunter2"), -1);
    EXPECT_EQ(salted_md5_check("correct horse battery staple", stored.c_str()), -1);
  }
  EXPECT_EQ(errno, ENOMEM);
  for (std::size_t i = 0; i < sizeof out; ++i) ASSERT_EQ(out[i], '#') << "at " << i;
}

// A null output, salt or password is refused like a refused allocation:
// -1, errno EINVAL, nothing allocated, the output untouched.
TEST_F(SaltedMd5Arena, NullArgumentsAreRefusedAndTheOutputUntouched) {
  char out[40];
  struct Case {
    const char* why;
    char* out;
    const char* salt;
    const char* password;
  };
  const Case cases[] = {
      {"null salt", out, nullptr, "hunter2"},
      {"null password", out, salt32, nullptr},
      {"null salt and password", out, nullptr, nullptr},
      {"null output", nullptr, salt32, "hunter2"},
      {"all null", nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::memset(out, '#', sizeof out);
    errno = 0;
    {
      heap_switch::scope watch;
      EXPECT_EQ(salted_md5_hex(c.out, c.salt, c.password), -1);
    }
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(heap_switch::seen.malloc_calls, 0U);
    EXPECT_EQ(schemehash::arena_remaining, 4096U);
    for (std::size_t i = 0; i < sizeof out; ++i) ASSERT_EQ(out[i], '#') << "at " << i;
  }
  const std::string stored = std::string("aaa968e7830a41f5cd33b6572ff476f5") + salt32;
  EXPECT_EQ(salted_md5_check(nullptr, stored.c_str()), -1);
  EXPECT_EQ(salted_md5_check("correct horse battery staple", nullptr), -1);
  EXPECT_EQ(schemehash::arena_remaining, 4096U);
}

// The first block (the salt's 33 bytes) is granted, its growth refused: the
// digest fails, and the block it did get is wiped and handed back.
TEST_F(SaltedMd5OnHeap, RefusedGrowthWipesAndReleasesWhatItHad) {
  char out[40];
  std::memset(out, '#', sizeof out);
  {
    heap_switch::scope refuse(1);
    EXPECT_EQ(salted_md5_hex(out, salt32, "hunter2"), -1);
  }
  EXPECT_EQ(heap_switch::seen.malloc_calls, 2U);
  ASSERT_EQ(heap_switch::seen.blocks_logged, 1);
  const heap_switch::block& b = heap_switch::seen.blocks[0];
  EXPECT_EQ(b.size, 48U);
  ASSERT_TRUE(b.freed);
  for (std::size_t i = 0; i < 33; ++i) ASSERT_EQ(b.at_free[i], 0) << "at " << i;
  for (std::size_t i = 0; i < sizeof out; ++i) ASSERT_EQ(out[i], '#') << "at " << i;
}

// Every heap block the message lived in goes back to free, none of them with
// the password in it, and the last one wiped over the whole message. With a
// 100-character salt the closing salt would not fit the storage grown for the
// password; it is made room for before the password goes in.
TEST_F(SaltedMd5OnHeap, LeavesNoPasswordInFreedStorage) {
  const std::string password = "hunter2-is-the-secret";
  for (const std::string& salt : {std::string(salt32), std::string(100, 's')}) {
    SCOPED_TRACE(::testing::Message() << "salt length " << salt.size());
    char out[33];
    {
      heap_switch::scope watch;
      ASSERT_EQ(salted_md5_hex(out, salt.c_str(), password.c_str()), 0);
    }
    const auto& seen = heap_switch::seen;
    ASSERT_GE(seen.blocks_logged, 1);
    EXPECT_EQ(seen.free_calls, static_cast<std::size_t>(seen.blocks_logged));
    for (int i = 0; i < seen.blocks_logged; ++i) {
      const heap_switch::block& b = seen.blocks[i];
      ASSERT_TRUE(b.freed) << "block " << i;
      const std::size_t n = b.size < heap_switch::max_capture ? b.size : heap_switch::max_capture;
      EXPECT_FALSE(holds(b.at_free, n, password)) << "block " << i;
    }
    const heap_switch::block& last = seen.blocks[seen.blocks_logged - 1];
    const std::size_t message = 2 * salt.size() + password.size() + 3;
    for (std::size_t k = 0; k < message; ++k) ASSERT_EQ(last.at_free[k], 0) << "at " << k;
  }
}

// With a 32-character salt and a password of up to 10 bytes each digest takes
// two arena blocks, 48 bytes for the salt and 80 once the password is in, so
// a fresh arena serves 32 digests and the 33rd goes to the heap.
TEST_F(SaltedMd5Arena, EachShortDigestTakes128ArenaBytes) {
  const std::string passwords = "0123456789";
  char out[33];
  for (std::uint32_t k = 0; k < 32; ++k) {
    SCOPED_TRACE(::testing::Message() << "digest " << k);
    {
      heap_switch::scope watch;
      ASSERT_EQ(salted_md5_hex(out, salt32, passwords.substr(0, k % 11).c_str()), 0);
    }
    EXPECT_EQ(heap_switch::seen.malloc_calls, 0U);
    EXPECT_EQ(schemehash::arena_remaining, 4096U - 128U * (k + 1));
  }
  {
    heap_switch::scope watch;
    ASSERT_EQ(salted_md5_hex(out, salt32, "0123456789"), 0);
  }
  ASSERT_EQ(heap_switch::seen.blocks_logged, 2);
  EXPECT_EQ(heap_switch::seen.blocks[0].size, 48U);
  EXPECT_EQ(heap_switch::seen.blocks[1].size, 80U);
  EXPECT_TRUE(heap_switch::seen.blocks[0].freed);
  EXPECT_TRUE(heap_switch::seen.blocks[1].freed);
}

TEST(HexEncode, WritesTwoLowercaseDigitsPerByteAndNoTerminator) {
  const std::uint8_t in[5] = {0x00, 0x0f, 0xf0, 0xff, 0xa5};
  char out[12];
  std::memset(out, '#', sizeof out);
  hex_encode(out, in, 5);
  EXPECT_EQ(std::string(out, sizeof out), "000ff0ffa5##");
  for (const std::int32_t n : {0, -1}) {
    std::memset(out, '#', sizeof out);
    hex_encode(out, in, n);
    EXPECT_EQ(std::string(out, sizeof out), "############") << "n " << n;
  }
}

TEST(StrNcompare, ReturnsTheDifferenceOfTheFirstUnequalBytes) {
  struct Case {
    const char* a;
    const char* b;
    std::uint32_t n;
    std::int32_t result;
  };
  const Case cases[] = {
      {"abc", "xyz", 0, 0},        // nothing read
      {"abc\0x", "abc\0y", 6, 0},  // equal up to a NUL
      {"", "", 5, 0},
      {"\x80", "\x01", 1, 127},  // bytes are unsigned
      {"\x01", "\x80", 1, -127},
      {"abcd", "abc", 4, 'd'},  // the prefix's NUL counts as 0
      {"abc", "abcd", 4, -'d'},
      {"abcd", "abc", 3, 0},
      {"abcdefgX", "abcdefgY", 7, 0},
      {"abcdefgX", "abcdefgY", 8, 'X' - 'Y'},
      {"\xff", "", 1, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.a << "\" \"" << c.b << "\" n " << c.n);
    EXPECT_EQ(str_ncompare(c.a, c.b, c.n), c.result);
  }
}

}  // namespace
