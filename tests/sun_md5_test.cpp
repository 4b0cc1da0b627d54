// SunMD5 ("$md5$", "$md5,rounds=N$"): known values in every form the crypt
// library reads checked, the two forms this module writes remade, the "$$"
// quirk, the bound on the rounds, the bounds of the output buffer, what make
// refuses, and every unreadable stored form. The comparison with the
// system's crypt library over random passwords and settings is in
// legacy_crypt_differential_test.cpp, its own table of known answers in
// legacy_crypt_table_test.cpp.

#include "schemehash/crypt/sun_md5.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "test_bytes.hpp"

namespace {

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash::sun_md5_variant;

// The value of `pw` from the variant, salt and rounds that `like` holds.
std::string remake(const std::string& pw, const std::string& like) {
  schemehash::sun_md5_setting s;
  if (schemehash::sun_md5_read(like.c_str(), &s) != 0) return "(unreadable)";
  char out[schemehash::sun_md5_max_length + 1];
  const std::int32_t n = schemehash::sun_md5_make(
      bytes(pw), size32(pw), s.variant, like.c_str() + s.salt_offset, s.rounds, out, sizeof out);
  return n > 0 && std::strlen(out) == static_cast<std::size_t>(n) ? std::string(out) : "(refused)";
}

struct Known {
  const char* source;
  std::string password;
  std::string stored;
  bool written;  // a form sun_md5_make writes
};

// Values computed once with libxcrypt 4.4.33's crypt_rn from the setting
// that each stored value begins with (the "$$" forms from a setting ending
// in '$', the bare ones from one without), and rows of libxcrypt's own
// test/ka-table.inc. The salts of 354 and 355 characters make the longest
// values, 383 characters.
const Known known_values[] = {
    {"ka-table.inc", "", "$md5$9ZLwtuTO$RZCI6tPskaQD1XDK/Ffsr.", true},
    {"ka-table.inc", "", "$md5$9ZLwtuTO$$0XWUyO5foTuTHGCTvb49N1", true},
    {"crypt_rn", "passwd", "$md5,rounds=5000$GUBv0xjJ$$.CELi7blTxp3uq3U/gb171", true},
    {"crypt_rn", "passwd", "$md5,rounds=5000$GUBv0xjJ$mSwgIswdjlTY0YxV7HBVm0", true},
    {"crypt_rn", "passwd", "$md5$rounds=5000$GUBv0xjJ$$XKZKxk5mrBmgC/gf40HX2.", false},
    {"crypt_rn", "passwd", "$md5,GUBv0xjJ$$/2l1ETJlVvgKtxSJ.YA0p/", false},
    {"crypt_rn", "", "$md5$$WldUiaLsXEAe6EihMBzv7/", true},
    {"crypt_rn", "", "$md5$$$ummjNujowj2iszx7QOHUs0", true},
    {"crypt_rn", "x", "$md5$rounds$$oVrfD2wzz4hdyDCg2x1XL1", true},
    {"crypt_rn", "x", "$md5,rounds=5$$$/otjS5MlVpzZr8Ft0DgV//", true},
    {"crypt_rn", "x", "$md5,rounds=5$$17F2gWE14UvgHZQB7RPn/1", true},
    {"crypt_rn", std::string(100, 'x'), "$md5$saltsalt$$2AtRL8FpTMZhK6B.t3n0c1", true},
    {"crypt_rn", "p\xc3\xa4ssw\xc3\xb6rd", "$md5,rounds=1$ab$$Hy3KrPi6efplPyD1w6RH2.", true},
    {"crypt_rn", "correct horse", "$md5$" + std::string(354, 's') + "$$AO78YCZGiBwcckGd5h//V1",
     true},
    {"crypt_rn", "correct horse", "$md5$" + std::string(355, 's') + "$6IHy4aFcX3Bm6C6Hb7aPz.",
     true},
};

TEST(SunMd5, KnownValuesCheckAndRemake) {
  for (const auto& k : known_values) {
    SCOPED_TRACE(std::string(k.source) + ": " + k.stored);
    EXPECT_EQ(schemehash::sun_md5_check(bytes(k.password), size32(k.password), k.stored.c_str()),
              0);
    if (k.written) {
      EXPECT_EQ(remake(k.password, k.stored), k.stored);
    }
    const std::string other = k.password + "x";
    EXPECT_EQ(schemehash::sun_md5_check(bytes(other), size32(other), k.stored.c_str()), 1);
  }
}

// The "$$" form hashes the salt's closing '$' too: the same password and
// salt give other hash characters in the two forms, and the reader says
// which characters the first digest takes.
TEST(SunMd5, DoubledFormHashesTheClosingDollar) {
  schemehash::sun_md5_setting s;
  ASSERT_EQ(schemehash::sun_md5_read("$md5,rounds=5000$GUBv0xjJ$$.CELi7blTxp3uq3U/gb171", &s), 0);
  EXPECT_EQ(s.variant, sun_md5_variant::doubled);
  EXPECT_EQ(s.rounds, 5000U);
  EXPECT_EQ(s.salt_offset, 17U);
  EXPECT_EQ(s.salt_length, 8U);
  EXPECT_EQ(s.hashed_length, 26U);  // through the first '$' after the salt
  ASSERT_EQ(schemehash::sun_md5_read("$md5,rounds=5000$GUBv0xjJ$mSwgIswdjlTY0YxV7HBVm0", &s), 0);
  EXPECT_EQ(s.variant, sun_md5_variant::bare);
  EXPECT_EQ(s.hashed_length, 25U);
  ASSERT_EQ(schemehash::sun_md5_read("$md5$9ZLwtuTO$RZCI6tPskaQD1XDK/Ffsr.", &s), 0);
  EXPECT_EQ(s.rounds, 0U);
  EXPECT_EQ(s.salt_offset, 5U);

  char doubled[64];
  char bare[64];
  ASSERT_EQ(schemehash::sun_md5_make(bytes("passwd"), 6, sun_md5_variant::doubled, "GUBv0xjJ", 5000,
                                     doubled, sizeof doubled),
            49);
  ASSERT_EQ(schemehash::sun_md5_make(bytes("passwd"), 6, sun_md5_variant::bare, "GUBv0xjJ$", 5000,
                                     bare, sizeof bare),
            48);
  EXPECT_STREQ(doubled, "$md5,rounds=5000$GUBv0xjJ$$.CELi7blTxp3uq3U/gb171");
  EXPECT_STREQ(bare, "$md5,rounds=5000$GUBv0xjJ$mSwgIswdjlTY0YxV7HBVm0");
}

// The bound: sun_md5_max_rounds reads, one more is unreadable at once (the
// check returns without hashing); so is every count the crypt library takes
// above it, up to 4294967295.
TEST(SunMd5, RoundsAboveTheBoundAreUnreadable) {
  const std::string tail = "$ab$$Kgs.rDn7BoYYq2G6YpVeQ.";
  const std::string inside = "$md5,rounds=" + std::to_string(schemehash::sun_md5_max_rounds) + tail;
  const std::string outside =
      "$md5,rounds=" + std::to_string(schemehash::sun_md5_max_rounds + 1U) + tail;
  schemehash::sun_md5_setting s;
  ASSERT_EQ(schemehash::sun_md5_read(inside.c_str(), &s), 0);
  EXPECT_EQ(s.rounds, schemehash::sun_md5_max_rounds);
  EXPECT_EQ(schemehash::sun_md5_read(outside.c_str(), &s), -1);
  EXPECT_EQ(schemehash::sun_md5_check(bytes("x"), 1, outside.c_str()), -1);
  // crypt_rn reads this one, its count wrapping to 4095 rounds.
  EXPECT_EQ(schemehash::sun_md5_check(bytes("x"), 1, ("$md5,rounds=4294967295" + tail).c_str()),
            -1);
  char out[64];
  EXPECT_EQ(schemehash::sun_md5_make(bytes("x"), 1, sun_md5_variant::doubled, "ab",
                                     schemehash::sun_md5_max_rounds + 1U, out, sizeof out),
            -1);
}

// Make writes the value and its NUL and nothing past them, or nothing.
TEST(SunMd5, MakeWritesTheValueAndNulOrNothing) {
  char buf[64];
  std::memset(buf, 0x5c, sizeof buf);
  EXPECT_EQ(
      schemehash::sun_md5_make(bytes(""), 0, sun_md5_variant::doubled, "9ZLwtuTO", 0, buf, 37), -1);
  EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, 0x5c));
  ASSERT_EQ(
      schemehash::sun_md5_make(bytes(""), 0, sun_md5_variant::doubled, "9ZLwtuTO", 0, buf, 38), 37);
  EXPECT_STREQ(buf, "$md5$9ZLwtuTO$$0XWUyO5foTuTHGCTvb49N1");
  EXPECT_EQ(std::string(buf + 38, sizeof buf - 38), std::string(sizeof buf - 38, 0x5c));
}

// What make refuses, with nothing written.
TEST(SunMd5, MakeRefusesWhatTheSchemeCannotCarry) {
  const struct {
    const char* why;
    std::string password;
    sun_md5_variant variant;
    std::string salt;
  } rows[] = {
      {"NUL inside the password", std::string("pass\0word", 9), sun_md5_variant::doubled, "salt"},
      {"512 bytes", std::string(512, 'p'), sun_md5_variant::bare, "salt"},
      {"':' in the salt", "pw", sun_md5_variant::doubled, "sa:lt"},
      {"',' in the salt", "pw", sun_md5_variant::doubled, "sa,lt"},
      {"byte 0xc3 in the salt", "pw", sun_md5_variant::bare, "s\xc3\xa9"},
      {"a doubled value of 384 characters", "pw", sun_md5_variant::doubled, std::string(355, 's')},
      {"a bare value of 384 characters", "pw", sun_md5_variant::bare, std::string(356, 's')},
      {"no such variant", "pw", static_cast<sun_md5_variant>(2), "salt"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    char buf[400];
    std::memset(buf, 0x5c, sizeof buf);
    EXPECT_EQ(schemehash::sun_md5_make(bytes(r.password), size32(r.password), r.variant,
                                       r.salt.c_str(), 0, buf, sizeof buf),
              -1);
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, 0x5c));
  }
  // 511 bytes are made and match; 512 never match; nor does a NUL.
  const std::string p511(511, 'k');
  char out[64];
  ASSERT_GT(schemehash::sun_md5_make(bytes(p511), size32(p511), sun_md5_variant::doubled, "salt", 0,
                                     out, sizeof out),
            0);
  EXPECT_EQ(schemehash::sun_md5_check(bytes(p511), size32(p511), out), 0);
  const std::string p512 = p511 + "k";
  EXPECT_EQ(schemehash::sun_md5_check(bytes(p512), size32(p512), out), 1);
  EXPECT_EQ(schemehash::sun_md5_check(bytes(std::string("\0", 1)), 1,
                                      "$md5$9ZLwtuTO$RZCI6tPskaQD1XDK/Ffsr."),
            1);
}

// The last character carries two bits: one with the unused bits set is
// never written and never matches.
TEST(SunMd5, UnusedBitsOfTheLastCharacterNeverMatch) {
  // '.' is 0, so '2' (4) and 'Z' (37) set unused bits.
  for (const char* stored :
       {"$md5$9ZLwtuTO$RZCI6tPskaQD1XDK/Ffsr2", "$md5$9ZLwtuTO$RZCI6tPskaQD1XDK/FfsrZ"}) {
    SCOPED_TRACE(stored);
    EXPECT_EQ(schemehash::sun_md5_check(bytes(""), 0, stored), 1);
  }
}

// Every stored form that cannot be read: -1, never a match.
TEST(SunMd5, UnreadableStoredValues) {
  const std::string hash = "0XWUyO5foTuTHGCTvb49N1";
  const std::string good = "$md5$9ZLwtuTO$$" + hash;
  ASSERT_EQ(schemehash::sun_md5_check(bytes(""), 0, good.c_str()), 0);
  const struct {
    const char* why;
    std::string stored;
  } rows[] = {
      {"empty", ""},
      {"the prefix alone", "$md5"},
      {"a setting without a hash", "$md5$9ZLwtuTO$"},
      {"a setting without '$'", "$md5$9ZLwtuTO"},
      {"no separator after $md5", "$md5x$9ZLwtuTO$$" + hash},
      {"upper-case tag", "$MD5$9ZLwtuTO$$" + hash},
      {"MD5-crypt's prefix", "$1$9ZLwtuTO$" + hash},
      {"rounds 0", "$md5,rounds=0$9ZLwtuTO$$" + hash},
      {"rounds with a leading zero", "$md5,rounds=05$9ZLwtuTO$$" + hash},
      {"empty rounds", "$md5,rounds=$9ZLwtuTO$$" + hash},
      {"rounds with a sign", "$md5,rounds=+5$9ZLwtuTO$$" + hash},
      {"rounds without '$'", "$md5,rounds=5" + hash},
      {"rounds followed by salt", "$md5,rounds=5abc$$" + hash},
      {"':' in the salt", "$md5$9ZLw:uTO$$" + hash},
      {"three '$' before the hash", "$md5$9ZLwtuTO$$$" + hash},
      {"hash one character short", good.substr(0, good.size() - 1)},
      {"hash one character long", good + "."},
      {"'+' in the hash", "$md5$9ZLwtuTO$$" + hash.substr(0, 21) + "+"},
      {"trailing line feed", good + "\n"},
      {"a doubled value of 384 characters", "$md5$" + std::string(355, 's') + "$$" + hash},
      {"a bare value of 384 characters", "$md5$" + std::string(356, 's') + "$" + hash},
      {"brace tag in front", "{CRYPT}" + good},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    schemehash::sun_md5_setting s;
    EXPECT_EQ(schemehash::sun_md5_read(r.stored.c_str(), &s), -1);
    EXPECT_EQ(schemehash::sun_md5_check(bytes(""), 0, r.stored.c_str()), -1);
  }
}

// A value cut short at any point is read no further than its NUL: each
// prefix sits in a heap block of exactly its size.
TEST(SunMd5, ReadsNoFurtherThanTheNul) {
  const std::string good = "$md5,rounds=1$ab$$Hy3KrPi6efplPyD1w6RH2.";
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    auto* copy = new char[n + 1];
    std::memcpy(copy, good.data(), n);
    copy[n] = '\0';
    EXPECT_EQ(schemehash::sun_md5_check(bytes("x"), 1, copy), -1);
    delete[] copy;
  }
}

// Round trips over random passwords of 0 to 140 bytes (every byte but NUL),
// random salts of 0 to 16 characters, both forms, with and without rounds.
TEST(SunMd5, MakeThenCheckRoundTrips) {
  std::mt19937_64 rng(20261224);
  const char* alphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int c = 0; c < 12; ++c) {
    std::string pw(static_cast<std::size_t>(rng() % 141), '\0');
    for (auto& ch : pw) ch = static_cast<char>(1 + rng() % 255);
    std::string salt(static_cast<std::size_t>(rng() % 17), '\0');
    for (auto& ch : salt) ch = alphabet[rng() % 64];
    const auto variant = static_cast<sun_md5_variant>(c % 2);
    const auto rounds = c % 3 == 0 ? 0U : static_cast<std::uint32_t>(1 + rng() % 200);
    char out[schemehash::sun_md5_max_length + 1];
    ASSERT_GT(schemehash::sun_md5_make(bytes(pw), size32(pw), variant, salt.c_str(), rounds, out,
                                       sizeof out),
              0);
    SCOPED_TRACE(out);
    EXPECT_EQ(schemehash::sun_md5_check(bytes(pw), size32(pw), out), 0);
    EXPECT_EQ(remake(pw, out), out);
    pw += "!";
    EXPECT_EQ(schemehash::sun_md5_check(bytes(pw), size32(pw), out), 1);
  }
}

}  // namespace
