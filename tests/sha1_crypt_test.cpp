// sha1-crypt ("$sha1$"): known values checked and remade, the rounds and
// salt as the crypt library reads them, the bound on the rounds, the bounds
// of the output buffer, what make refuses, and every unreadable stored form.
// The comparison with the system's crypt library over random passwords and
// settings is in legacy_crypt_differential_test.cpp, its own table of known
// answers in legacy_crypt_table_test.cpp.

#include "schemehash/crypt/sha1_crypt.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "schemehash/digest/detail/sha1_kernel.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash_test::bytes;
using schemehash_test::size32;

// The value of `pw` from the rounds and salt that `like` holds.
std::string remake(const std::string& pw, const std::string& like) {
  schemehash::sha1_crypt_setting s;
  if (schemehash::sha1_crypt_read(like.c_str(), &s) != 0) return "(unreadable)";
  char out[schemehash::sha1_crypt_max_length + 1];
  const std::int32_t n = schemehash::sha1_crypt_make(
      bytes(pw), size32(pw), like.c_str() + s.salt_offset, s.rounds, out, sizeof out);
  return n > 0 && std::strlen(out) == static_cast<std::size_t>(n) ? std::string(out) : "(refused)";
}

struct Known {
  const char* source;
  std::string password;
  std::string stored;
};

// Values computed once with libxcrypt 4.4.33's crypt_rn from the setting
// that each stored value begins with, and rows of libxcrypt's own
// test/ka-table.inc. 64 and 65 bytes are the edge of the HMAC key that is
// hashed first; the salt of 346 characters makes the longest value, 383.
const Known known_values[] = {
    {"ka-table.inc", "", "$sha1$12$GGXpNqoJvglVTkGU$24ApQz0YcjniaKRybMfRK5DJIz6n"},
    {"ka-table.inc", "", "$sha1$456$GGXpNqoJvglVTkGU$LzqiYdGaEExjTzfTk7H73qMJvK.o"},
    {"crypt_rn", "password", "$sha1$24680$saltsalt$cjWYY8m.GxzIaOChpqX.LIZkGuOY"},
    {"crypt_rn", "", "$sha1$0$a$F1BDsc6YuifNRZP1dq1Qb1KPwcQ4"},
    {"crypt_rn", "", "$sha1$1$a$IiA8ijRoiBxrFl8pfAAMdriIcIUJ"},
    {"crypt_rn", "x", "$sha1$1$a$MU5S8qsMaY0mEes1ioYxJsC5sVrr"},
    {"crypt_rn", std::string(64, 'k'), "$sha1$5$kkkk$a1pc8H2d72YVuu5/U.WSGR4/X8.y"},
    {"crypt_rn", std::string(65, 'k'), "$sha1$5$kkkk$.xi4uGJ7ZtWZuiYxrKJ6kpKTO2EW"},
    {"crypt_rn", "p\xc3\xa4ssw\xc3\xb6rd",
     "$sha1$21773$Ge2SkvYqfgsp8dfA$7LJHHHnE2kofT/8E34H770nJBBOy"},
    {"crypt_rn", "correct horse",
     "$sha1$5$" + std::string(64, 's') + "$Ax5x3XVoOl/vuavFcCpPRydno1l0"},
    {"crypt_rn", "correct horse",
     "$sha1$5$" + std::string(346, 's') + "$nrqLi.j9GgHn9q3/ziz1PZNaThGG"},
};

void check_and_remake_known_values() {
  for (const auto& k : known_values) {
    SCOPED_TRACE(std::string(k.source) + ": " + k.stored);
    EXPECT_EQ(schemehash::sha1_crypt_check(bytes(k.password), size32(k.password), k.stored.c_str()),
              0);
    EXPECT_EQ(remake(k.password, k.stored), k.stored);
    const std::string other = k.password + "x";
    EXPECT_EQ(schemehash::sha1_crypt_check(bytes(other), size32(other), k.stored.c_str()), 1);
  }
}

// Every value under every SHA-1 block kernel that this build and CPU run.
TEST(Sha1Crypt, KnownValuesCheckAndRemake) {
  using schemehash::detail::sha1_kernel;
  for (const auto kernel : {sha1_kernel::portable, sha1_kernel::shani}) {
    if (!schemehash::detail::sha1_force_kernel(kernel)) continue;
    SCOPED_TRACE(kernel == sha1_kernel::portable ? "portable kernel" : "SHA-NI kernel");
    check_and_remake_known_values();
  }
  schemehash::detail::sha1_force_kernel(sha1_kernel::automatic);
}

// The rounds' text is hashed: 0 and 1 rounds are both one HMAC, of other
// messages. The salt ends at '$' or the text's end.
TEST(Sha1Crypt, RoundsAndSaltAsTheCryptLibraryReadsThem) {
  char out[100];
  ASSERT_EQ(schemehash::sha1_crypt_make(bytes(""), 0, "a", 0, out, sizeof out), 38);
  EXPECT_STREQ(out, "$sha1$0$a$F1BDsc6YuifNRZP1dq1Qb1KPwcQ4");
  ASSERT_EQ(schemehash::sha1_crypt_make(bytes(""), 0, "a$whatever", 1, out, sizeof out), 38);
  EXPECT_STREQ(out, "$sha1$1$a$IiA8ijRoiBxrFl8pfAAMdriIcIUJ");
  schemehash::sha1_crypt_setting s;
  ASSERT_EQ(schemehash::sha1_crypt_read("$sha1$24680$saltsalt$cjWYY8m.GxzIaOChpqX.LIZkGuOY", &s),
            0);
  EXPECT_EQ(s.rounds, 24680U);
  EXPECT_EQ(s.salt_offset, 12U);
  EXPECT_EQ(s.salt_length, 8U);
}

// The bound: sha1_crypt_max_rounds reads, one more is unreadable at once
// (the check returns without hashing, which would take over ten seconds).
TEST(Sha1Crypt, RoundsAboveTheBoundAreUnreadable) {
  const std::string hash = "$saltsalt$cjWYY8m.GxzIaOChpqX.LIZkGuOY";
  const std::string inside = "$sha1$" + std::to_string(schemehash::sha1_crypt_max_rounds) + hash;
  const std::string outside =
      "$sha1$" + std::to_string(schemehash::sha1_crypt_max_rounds + 1U) + hash;
  schemehash::sha1_crypt_setting s;
  ASSERT_EQ(schemehash::sha1_crypt_read(inside.c_str(), &s), 0);
  EXPECT_EQ(s.rounds, schemehash::sha1_crypt_max_rounds);
  EXPECT_EQ(schemehash::sha1_crypt_read(outside.c_str(), &s), -1);
  EXPECT_EQ(schemehash::sha1_crypt_check(bytes("password"), 8, outside.c_str()), -1);
  for (const char* far : {"4294967295", "4294967296", "99999999999999999999"}) {
    SCOPED_TRACE(far);
    EXPECT_EQ(schemehash::sha1_crypt_check(bytes("password"), 8,
                                           ("$sha1$" + std::string(far) + hash).c_str()),
              -1);
  }
  char out[100];
  EXPECT_EQ(schemehash::sha1_crypt_make(bytes("x"), 1, "salt",
                                        schemehash::sha1_crypt_max_rounds + 1U, out, sizeof out),
            -1);
}

// Make writes the value and its NUL and nothing past them, or nothing.
TEST(Sha1Crypt, MakeWritesTheValueAndNulOrNothing) {
  char buf[64];
  std::memset(buf, 0x5c, sizeof buf);
  EXPECT_EQ(schemehash::sha1_crypt_make(bytes(""), 0, "a", 1, buf, 38), -1);
  EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, 0x5c));
  ASSERT_EQ(schemehash::sha1_crypt_make(bytes(""), 0, "a", 1, buf, 39), 38);
  EXPECT_STREQ(buf, "$sha1$1$a$IiA8ijRoiBxrFl8pfAAMdriIcIUJ");
  EXPECT_EQ(std::string(buf + 39, sizeof buf - 39), std::string(sizeof buf - 39, 0x5c));
}

// What make refuses, with nothing written.
TEST(Sha1Crypt, MakeRefusesWhatTheSchemeCannotCarry) {
  const struct {
    const char* why;
    std::string password;
    std::string salt;
  } rows[] = {
      {"NUL inside the password", std::string("pass\0word", 9), "salt"},
      {"512 bytes", std::string(512, 'p'), "salt"},
      {"empty salt", "pw", ""},
      {"salt of only '$'", "pw", "$salt"},
      {"':' in the salt", "pw", "sa:lt"},
      {"'_' in the salt", "pw", "sa_lt"},
      {"byte 0xc3 in the salt", "pw", "s\xc3\xa9"},
      {"a value of 384 characters", "pw", std::string(347, 's')},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    char buf[400];
    std::memset(buf, 0x5c, sizeof buf);
    EXPECT_EQ(schemehash::sha1_crypt_make(bytes(r.password), size32(r.password), r.salt.c_str(), 5,
                                          buf, sizeof buf),
              -1);
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, 0x5c));
  }
  // 511 bytes are made and match; 512 never match; nor does a NUL.
  const std::string p511(511, 'k');
  char out[100];
  ASSERT_GT(schemehash::sha1_crypt_make(bytes(p511), size32(p511), "salt", 3, out, sizeof out), 0);
  EXPECT_EQ(schemehash::sha1_crypt_check(bytes(p511), size32(p511), out), 0);
  const std::string p512 = p511 + "k";
  EXPECT_EQ(schemehash::sha1_crypt_check(bytes(p512), size32(p512), out), 1);
  EXPECT_EQ(schemehash::sha1_crypt_check(bytes(std::string("x\0", 2)), 2,
                                         "$sha1$1$a$MU5S8qsMaY0mEes1ioYxJsC5sVrr"),
            1);
}

// Every stored form that cannot be read: -1, never a match.
TEST(Sha1Crypt, UnreadableStoredValues) {
  const std::string hash = "cjWYY8m.GxzIaOChpqX.LIZkGuOY";
  const std::string good = "$sha1$24680$saltsalt$" + hash;
  ASSERT_EQ(schemehash::sha1_crypt_check(bytes("password"), 8, good.c_str()), 0);
  const struct {
    const char* why;
    std::string stored;
  } rows[] = {
      {"empty", ""},
      {"the prefix alone", "$sha1$"},
      {"setting without a hash", "$sha1$24680$saltsalt$"},
      {"setting without '$'", "$sha1$24680$saltsalt"},
      {"upper-case tag", "$SHA1$24680$saltsalt$" + hash},
      {"no '$' after the tag", "$sha124680$saltsalt$" + hash},
      {"empty rounds", "$sha1$$saltsalt$" + hash},
      {"rounds with a leading zero", "$sha1$024680$saltsalt$" + hash},
      {"rounds 00", "$sha1$00$saltsalt$" + hash},
      {"rounds with a sign", "$sha1$+24680$saltsalt$" + hash},
      {"negative rounds", "$sha1$-1$saltsalt$" + hash},
      {"rounds not a number", "$sha1$24e3$saltsalt$" + hash},
      {"space before the rounds", "$sha1$ 24680$saltsalt$" + hash},
      {"empty salt", "$sha1$24680$$" + hash},
      {"':' in the salt", "$sha1$24680$salt:alt$" + hash},
      {"hash one character short", good.substr(0, good.size() - 1)},
      {"hash one character long", good + "."},
      {"'+' in the hash", "$sha1$24680$saltsalt$" + hash.substr(0, 27) + "+"},
      {"a second '$' before the hash", "$sha1$24680$saltsalt$$" + hash},
      {"trailing line feed", good + "\n"},
      {"384 characters", "$sha1$5$" + std::string(347, 's') + "$" + hash},
      {"brace tag in front", "{CRYPT}" + good},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    schemehash::sha1_crypt_setting s;
    EXPECT_EQ(schemehash::sha1_crypt_read(r.stored.c_str(), &s), -1);
    EXPECT_EQ(schemehash::sha1_crypt_check(bytes("password"), 8, r.stored.c_str()), -1);
  }
}

// A value cut short at any point is read no further than its NUL: each
// prefix sits in a heap block of exactly its size.
TEST(Sha1Crypt, ReadsNoFurtherThanTheNul) {
  const std::string good = "$sha1$24680$saltsalt$cjWYY8m.GxzIaOChpqX.LIZkGuOY";
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    auto* copy = new char[n + 1];
    std::memcpy(copy, good.data(), n);
    copy[n] = '\0';
    EXPECT_EQ(schemehash::sha1_crypt_check(bytes("password"), 8, copy), -1);
    delete[] copy;
  }
}

// Round trips over random passwords of 0 to 140 bytes (every byte but NUL),
// random salts of 1 to 64 characters and low rounds.
TEST(Sha1Crypt, MakeThenCheckRoundTrips) {
  std::mt19937_64 rng(20261224);
  const char* alphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int c = 0; c < 40; ++c) {
    std::string pw(static_cast<std::size_t>(rng() % 141), '\0');
    for (auto& ch : pw) ch = static_cast<char>(1 + rng() % 255);
    std::string salt(static_cast<std::size_t>(1 + rng() % 64), '\0');
    for (auto& ch : salt) ch = alphabet[rng() % 64];
    const auto rounds = static_cast<std::uint32_t>(rng() % 100);
    char out[schemehash::sha1_crypt_max_length + 1];
    ASSERT_GT(
        schemehash::sha1_crypt_make(bytes(pw), size32(pw), salt.c_str(), rounds, out, sizeof out),
        0);
    SCOPED_TRACE(out);
    EXPECT_EQ(schemehash::sha1_crypt_check(bytes(pw), size32(pw), out), 0);
    EXPECT_EQ(remake(pw, out), out);
    pw += "!";
    EXPECT_EQ(schemehash::sha1_crypt_check(bytes(pw), size32(pw), out), 1);
  }
}

}  // namespace
