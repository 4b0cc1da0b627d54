// MD5-crypt ("$1$") and Apache's variant ("$apr1$"): known values checked and
// remade, how the salt is read, the bounds of the output buffer, and every
// unreadable stored form. The comparison with the system's crypt library and
// with `openssl passwd -apr1` over random passwords is in
// crypt_differential_test.cpp.

#include "schemehash/crypt/md5_crypt.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "test_bytes.hpp"

namespace {

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash::md5_crypt_variant;

std::string make(const std::string& pw, md5_crypt_variant v, const char* salt) {
  char out[40];
  const std::int32_t n =
      schemehash::md5_crypt_make(bytes(pw), size32(pw), v, salt, out, sizeof out);
  return n > 0 && std::strlen(out) == static_cast<std::size_t>(n) ? std::string(out) : "(refused)";
}

struct Known {
  const char* source;
  std::string password;
  const char* stored;
};

// Apache's documentation of its password formats (the htpasswd -m example),
// values made by `openssl passwd -1` and `openssl passwd -apr1` with the salt
// given, and by `htpasswd -nbm` with its own random salts. The lengths 15, 16,
// 47 and 48 sit on the edges of one and two MD5 blocks in the 1000 rounds.
const Known known_values[] = {
    {"Apache docs", "myPassword", "$apr1$r31.....$HqJZimcKQFAMYayBlzkrA/"},
    {"openssl passwd -1", "correct horse", "$1$saltsalt$NuzA7WTAelpl95xgBGWN60"},
    {"openssl passwd -apr1", "correct horse", "$apr1$saltsalt$EGVZDNN6gOqijy.tv9axG/"},
    {"openssl passwd -1", "", "$1$saltsalt$5Jhcit4zN9UlGiA0txPkO0"},
    {"openssl passwd -apr1", "", "$apr1$saltsalt$a8ml/vK5HEjiZ5oypDWA7/"},
    {"openssl passwd -1", "p\xc3\xa4ssw\xc3\xb6rd", "$1$saltsalt$VReRfkQ8Hs1aayf/oxMkG/"},
    {"openssl passwd -apr1", "p\xc3\xa4ssw\xc3\xb6rd", "$apr1$saltsalt$i5XfNxJNeh2E8ljXycZFm0"},
    {"openssl passwd -apr1", "a", "$apr1$x$16j9.5e7KiXmuYFAYpPJM/"},
    {"openssl passwd -apr1", "correct horse", "$apr1$ab:c$XlCX/FSm2waA1iJdL0AQs0"},
    {"openssl passwd -apr1", "correct horse", "$apr1$$Kk3FVxmBymAi8nmLHdg0s/"},
    {"openssl passwd -apr1", std::string(100, 'A'), "$apr1$12345678$u5XQAWths3UVQqCVkNSzN0"},
    {"openssl passwd -1", std::string(60, 'x'), "$1$ab$f0p.i1oAvhIyGNgznsjuN1"},
    {"openssl passwd -1", std::string(47, 'y'), "$1$abcdefgh$anjtFz2NSQ2NkMKifzVB50"},
    {"openssl passwd -1", std::string(48, 'y'), "$1$abcdefgh$kcBihKu7OUkuaLtji7sD40"},
    {"openssl passwd -1", std::string(16, 'y'), "$1$abcdefgh$cv6vLqLx4vyw7Fqg8Fj0P."},
    {"openssl passwd -1", std::string(15, 'y'), "$1$abcdefgh$37Bvnm/AOE7b3X/vGOerl0"},
    {"htpasswd -nbm", "correct horse", "$apr1$vhe1Ba/.$eIFnTfwvNSRXGH5QMnlEz/"},
    {"htpasswd -nbm", "", "$apr1$xNBx/fCD$a3T1TkvqbD2fzFmK.FmtB/"},
};

TEST(Md5Crypt, KnownValuesCheckAndRemake) {
  for (const auto& k : known_values) {
    SCOPED_TRACE(std::string(k.source) + ": " + k.stored);
    const std::string stored = k.stored;
    EXPECT_EQ(schemehash::md5_crypt_check(bytes(k.password), size32(k.password), k.stored), 0);
    const bool apr1 = stored.compare(0, 6, "$apr1$") == 0;
    const std::string salt = stored.substr(apr1 ? 6 : 3);
    EXPECT_EQ(
        make(k.password, apr1 ? md5_crypt_variant::apr1 : md5_crypt_variant::md5, salt.c_str()),
        stored);
    std::string other = k.password + "x";
    EXPECT_EQ(schemehash::md5_crypt_check(bytes(other), size32(other), k.stored), 1);
    if (!k.password.empty()) {
      other = k.password;
      other.back() = static_cast<char>(other.back() ^ 1);
      EXPECT_EQ(schemehash::md5_crypt_check(bytes(other), size32(other), k.stored), 1);
    }
  }
}

// The prefix is part of what is hashed: the same password and salt give
// other hash characters under "$1$" and "$apr1$".
TEST(Md5Crypt, PrefixIsMixedIntoTheHash) {
  const std::string md5 = make("correct horse", md5_crypt_variant::md5, "saltsalt");
  const std::string apr1 = make("correct horse", md5_crypt_variant::apr1, "saltsalt");
  EXPECT_EQ(md5, "$1$saltsalt$NuzA7WTAelpl95xgBGWN60");
  EXPECT_EQ(apr1, "$apr1$saltsalt$EGVZDNN6gOqijy.tv9axG/");
}

// The salt is the text up to the first '$' or its end, at most 8 characters;
// for "$1$" every character of the text must be one the crypt library takes
// in a setting, also past the salt (as libxcrypt's crypt_rn has it), for
// "$apr1$" any byte.
TEST(Md5Crypt, SaltIsReadAsTheCryptLibraryAndApacheReadIt) {
  const std::string pw = "x";
  const struct {
    const char* why;
    md5_crypt_variant variant;
    const char* salt;
    const char* expected;  // from libxcrypt's crypt_rn and openssl passwd -apr1
  } rows[] = {
      {"longer than 8: cut", md5_crypt_variant::md5, "abcdefghijk",
       "$1$abcdefgh$znAnv9M.XU2pRYfmSs46h/"},
      {"8 and a '$'", md5_crypt_variant::md5, "abcdefgh$", "$1$abcdefgh$znAnv9M.XU2pRYfmSs46h/"},
      {"8 and a hash", md5_crypt_variant::md5, "abcdefgh$xxxx",
       "$1$abcdefgh$znAnv9M.XU2pRYfmSs46h/"},
      {"stops at '$'", md5_crypt_variant::md5, "abc$def", "$1$abc$OGyl6dDvZCDiGmIVbeuCq/"},
      {"empty", md5_crypt_variant::md5, "", "$1$$LP5.V3ajGqHDdXW6XwZQy."},
      {"just '$'", md5_crypt_variant::md5, "$", "$1$$LP5.V3ajGqHDdXW6XwZQy."},
      {"'-' is taken", md5_crypt_variant::md5, "ab-c", "$1$ab-c$wVvRpMi6dMiXNtZAMe9Mh."},
      {"'~' is taken", md5_crypt_variant::md5, "ab~c", "$1$ab~c$Ak8uH2SrzKoFZhDe4Temi."},
      {"':' refused", md5_crypt_variant::md5, "ab:c", "(refused)"},
      {"space refused", md5_crypt_variant::md5, "ab c", "(refused)"},
      {"'!' refused", md5_crypt_variant::md5, "ab!c", "(refused)"},
      {"'*' refused", md5_crypt_variant::md5, "ab*c", "(refused)"},
      {"';' refused", md5_crypt_variant::md5, "ab;c", "(refused)"},
      {"backslash refused", md5_crypt_variant::md5, "ab\\c", "(refused)"},
      {"line feed refused", md5_crypt_variant::md5, "ab\nc", "(refused)"},
      {"byte 0xff refused", md5_crypt_variant::md5, "ab\xff", "(refused)"},
      {"DEL refused", md5_crypt_variant::md5, "ab\x7f", "(refused)"},
      {"':' past the salt refused too", md5_crypt_variant::md5, "abc$d:", "(refused)"},
      {"':' past 8 characters refused too", md5_crypt_variant::md5, "abcdefgh:", "(refused)"},
      {"apr1: longer than 8: cut", md5_crypt_variant::apr1, "abcdefghijk",
       "$apr1$abcdefgh$82JubPF2dQkt1tVfvLnXS."},
      {"apr1: ':' is taken", md5_crypt_variant::apr1, "ab:c", "$apr1$ab:c$BokUEILqTlwLFQD/5GnQg/"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(make(pw, r.variant, r.salt), r.expected);
  }
}

TEST(Md5Crypt, MakeWritesTheValueAndItsNulOrNothing) {
  const std::string pw = "correct horse";
  for (const auto v : {md5_crypt_variant::md5, md5_crypt_variant::apr1}) {
    const std::string want = make(pw, v, "saltsalt");
    const auto len = static_cast<std::uint32_t>(want.size());
    ASSERT_EQ(len, v == md5_crypt_variant::md5 ? 34U : 37U);
    char buf[64];
    std::memset(buf, 0x5c, sizeof buf);
    EXPECT_EQ(schemehash::md5_crypt_make(bytes(pw), size32(pw), v, "saltsalt", buf, len), -1);
    EXPECT_EQ(std::string(buf, 64), std::string(64, 0x5c));
    EXPECT_EQ(schemehash::md5_crypt_make(bytes(pw), size32(pw), v, "saltsalt", buf, 0), -1);
    EXPECT_EQ(std::string(buf, 64), std::string(64, 0x5c));
    EXPECT_EQ(schemehash::md5_crypt_make(bytes(pw), size32(pw), v, "saltsalt", buf, len + 1),
              static_cast<std::int32_t>(len));
    EXPECT_EQ(std::string(buf), want);
    EXPECT_EQ(std::string(buf + len + 1, 64 - len - 1), std::string(64 - len - 1, 0x5c));
  }
  // A short salt gives a short value: "$1$" + "ab" + "$" + 22 characters.
  char buf[29];
  EXPECT_EQ(
      schemehash::md5_crypt_make(bytes(pw), size32(pw), md5_crypt_variant::md5, "ab", buf, 28), -1);
  EXPECT_EQ(
      schemehash::md5_crypt_make(bytes(pw), size32(pw), md5_crypt_variant::md5, "ab", buf, 29), 28);
  EXPECT_EQ(schemehash::md5_crypt_check(bytes(pw), size32(pw), buf), 0);
}

TEST(Md5Crypt, PasswordWithNulIsRefusedAndNeverMatches) {
  const std::string with_nul("correct\0horse", 13);
  char buf[40];
  std::memset(buf, 0x5c, sizeof buf);
  for (const auto v : {md5_crypt_variant::md5, md5_crypt_variant::apr1}) {
    EXPECT_EQ(schemehash::md5_crypt_make(bytes(with_nul), 13, v, "saltsalt", buf, sizeof buf), -1);
  }
  EXPECT_EQ(std::string(buf, 40), std::string(40, 0x5c));
  const std::string pw("correct horse\0", 14);
  EXPECT_EQ(schemehash::md5_crypt_check(bytes(pw), 14, "$1$saltsalt$NuzA7WTAelpl95xgBGWN60"), 1);
  EXPECT_EQ(schemehash::md5_crypt_check(bytes(pw), 13, "$1$saltsalt$NuzA7WTAelpl95xgBGWN60"), 0);
}

// "$1$" takes passwords of at most 511 bytes, as the crypt library does;
// "$apr1$", as Apache, any length.
TEST(Md5Crypt, PasswordsOver511BytesAreRefusedForMd5CryptOnly) {
  const std::string p511(511, 'k');
  const std::string p512(512, 'k');
  const std::string made = make(p511, md5_crypt_variant::md5, "saltsalt");
  ASSERT_NE(made, "(refused)");
  EXPECT_EQ(schemehash::md5_crypt_check(bytes(p511), size32(p511), made.c_str()), 0);
  EXPECT_EQ(make(p512, md5_crypt_variant::md5, "saltsalt"), "(refused)");
  const std::string apr1 = make(p512 + p512, md5_crypt_variant::apr1, "saltsalt");
  ASSERT_NE(apr1, "(refused)");
  EXPECT_EQ(schemehash::md5_crypt_check(bytes(p512 + p512), 1024, apr1.c_str()), 0);
  // A password of 512 bytes matches no "$1$" value.
  EXPECT_EQ(schemehash::md5_crypt_check(bytes(p512), size32(p512), made.c_str()), 1);
}

TEST(Md5Crypt, UnreadableStoredValues) {
  const std::string good = "$1$saltsalt$NuzA7WTAelpl95xgBGWN60";
  const std::string pw = "correct horse";
  ASSERT_EQ(schemehash::md5_crypt_check(bytes(pw), size32(pw), good.c_str()), 0);
  auto with = [&](std::size_t at, char c) {
    std::string s = good;
    s[at] = c;
    return s;
  };
  const struct {
    const char* why;
    std::string stored;
  } rows[] = {
      {"empty", ""},
      {"just the prefix", "$1$"},
      {"prefix and salt", "$1$saltsalt"},
      {"prefix, salt and '$'", "$1$saltsalt$"},
      {"$2$", with(1, '2')},
      {"$11$", "$11$saltsalt$NuzA7WTAelpl95xgBGWN60"},
      {"no leading $", with(0, '1')},
      {"$APR1$ in capitals", "$APR1$saltsalt$EGVZDNN6gOqijy.tv9axG/"},
      {"$apr$", "$apr$saltsalt$EGVZDNN6gOqijy.tv9axG/"},
      {"$md5$", "$md5$saltsalt$NuzA7WTAelpl95xgBGWN60"},
      {"salt of 9 characters", "$1$saltsalts$NuzA7WTAelpl95xgBGWN60"},
      {"no '$' after the salt", "$1$saltsaltNuzA7WTAelpl95xgBGWN60"},
      {"':' in the salt", with(5, ':')},
      {"space in the salt", with(5, ' ')},
      {"'*' in the salt", with(5, '*')},
      {"byte 0xc3 in the salt", with(5, '\xc3')},
      {"'$' in the hash", with(20, '$')},
      {"'+' in the hash", with(20, '+')},
      {"'=' as the last character", with(33, '=')},
      {"':' in the hash", with(12, ':')},
      {"hash one character short", good.substr(0, good.size() - 1)},
      {"hash one character long", good + "."},
      {"trailing line feed", good + "\n"},
      {"trailing '$'", good + "$"},
      {"leading space", " " + good},
      {"brace tag in front", "{CRYPT}" + good},
      {"apr1: salt of 9 bytes", "$apr1$saltsalts$EGVZDNN6gOqijy.tv9axG/"},
      {"apr1: hash short", "$apr1$saltsalt$EGVZDNN6gOqijy.tv9axG"},
      {"apr1: hash long", "$apr1$saltsalt$EGVZDNN6gOqijy.tv9axG/."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(schemehash::md5_crypt_check(bytes(pw), size32(pw), r.stored.c_str()), -1);
  }
}

// The last hash character carries 2 bits of the digest's last byte; with its
// unused bits set it is never written, and never matches.
TEST(Md5Crypt, UnusedBitsOfTheLastHashCharacterNeverMatch) {
  const std::string pw = "correct horse";
  std::string loose = "$1$saltsalt$NuzA7WTAelpl95xgBGWN60";
  loose.back() = '2';  // '0' is 2; '2' is 4, a bit past the digest's 8
  EXPECT_EQ(schemehash::md5_crypt_check(bytes(pw), size32(pw), loose.c_str()), 1);
}

// Round trips over random passwords of 0 to 100 bytes (every byte value but
// NUL) and random salts of the crypt alphabet, both prefixes (a few, which
// the slow targets run too; the differential test runs many natively).
TEST(Md5Crypt, MakeThenCheckRoundTrips) {
  std::mt19937_64 rng(20261224);
  const char alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int c = 0; c < 64; ++c) {
    std::string pw(static_cast<std::size_t>(rng() % 101), '\0');
    for (auto& ch : pw) ch = static_cast<char>(1 + rng() % 255);
    std::string salt(static_cast<std::size_t>(rng() % 9), '\0');
    for (auto& ch : salt) ch = alphabet[rng() % 64];
    const auto v = static_cast<md5_crypt_variant>(rng() % 2);
    const std::string stored = make(pw, v, salt.c_str());
    SCOPED_TRACE(stored);
    EXPECT_EQ(schemehash::md5_crypt_check(bytes(pw), size32(pw), stored.c_str()), 0);
    if (!pw.empty()) {
      pw[static_cast<std::size_t>(rng() % pw.size())] ^= 0x20;
      EXPECT_EQ(schemehash::md5_crypt_check(bytes(pw), size32(pw), stored.c_str()), 1);
    }
  }
}

}  // namespace
