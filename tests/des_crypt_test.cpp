// The DES crypt(3) schemes (traditional, BSDi, bigcrypt): known values
// checked and remade, how each treats long passwords and bytes with the top
// bit set, the bounds of the output buffer, what make refuses, the BSDi count
// bound, and every unreadable stored form. The comparison with the system's
// crypt library over random passwords and settings is in
// legacy_crypt_differential_test.cpp, its own table of known answers in
// legacy_crypt_table_test.cpp.

#include "schemehash/crypt/des_crypt.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "test_bytes.hpp"

namespace {

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash::des_crypt_variant;

// The value of `pw` made in `variant` from the salt (and count) that the
// stored value `like` holds, or "(refused)".
std::string remake(const std::string& pw, const std::string& like) {
  schemehash::des_crypt_setting s;
  if (schemehash::des_crypt_read(like.c_str(), &s) != 0) return "(unreadable)";
  const bool bsdi = s.variant == des_crypt_variant::bsdi;
  char out[schemehash::des_crypt_max_length + 1];
  const std::int32_t n =
      schemehash::des_crypt_make(bytes(pw), size32(pw), s.variant, like.c_str() + (bsdi ? 5 : 0),
                                 bsdi ? s.count : 0, out, sizeof out);
  return n > 0 && std::strlen(out) == static_cast<std::size_t>(n) ? std::string(out) : "(refused)";
}

struct Known {
  const char* source;
  std::string password;
  const char* stored;
};

// Values computed once with libxcrypt 4.4.33's crypt_rn from the setting
// that the stored value begins with (bigcrypt from the salt and twelve
// dots, which makes crypt_rn take bigcrypt), and rows of libxcrypt's own
// test/ka-table.inc.
const Known known_values[] = {
    {"ka-table.inc", "", "abmF1QH4PEr.E"},
    {"ka-table.inc", "", "_J9..CCCCBeguG7nmIew"},
    {"crypt_rn", "test", "abgOeLfPimXQo"},
    {"crypt_rn", "password", "Xy2PtsPf0839Y"},
    {"crypt_rn", "12345678", "./qw5JW./79Vg"},
    {"crypt_rn", "ab", "zzVy/und7Mtqk"},
    {"crypt_rn", "", "..X8NBuQ4l6uQ"},
    {"crypt_rn", "test", "_J9..abcdx/cgK8gMibw"},
    {"crypt_rn", "a long password of many bytes, more than eight", "_zz..saltB4SsG/HFbh2"},
    {"crypt_rn", "", "_/...abcdoj0PMidvoVc"},
    {"crypt_rn", "12345678", "_J9..abcdqpSb0NAI0Ik"},
    {"crypt_rn", "12345678\x80", "_J9..abcdLlw2RjcjUPI"},
    {"crypt_rn", "test", "_....abcdYia5nGzk8ns"},
    {"crypt_rn", "test", "_/...abcdYia5nGzk8ns"},
    {"crypt_rn", "123456789", "ab1iBa.N.U2C6L/YRXS3klt2"},
    {"crypt_rn", "0123456789abcdef", "ab2wHQ4RTFVKI3cyxPgr4a7Q"},
    {"crypt_rn", "0123456789abcdefg", "ab2wHQ4RTFVKI3cyxPgr4a7QOxJuxjTxBC6"},
    {"crypt_rn", std::string(128, 'x'),
     "abzDJoqKYZJww0zSKj5k64o2KGYXTMSqrvsDznszBtJLScPwkrenZB/"
     "XAZcar2VNV9E.EKPPD8D3d92NH7JuT5TQPMPhMu9"
     "V1To9shV4JpEhjBCUEoKkNcpIlv.DqruC6odhIcSX2n0EpqVrcqX/7pn7SZuUwAQJmut1G2gpZwTXlloM7g"},
    {"crypt_rn", std::string(121, 'x'),
     "abzDJoqKYZJww0zSKj5k64o2KGYXTMSqrvsDznszBtJLScPwkrenZB/"
     "XAZcar2VNV9E.EKPPD8D3d92NH7JuT5TQPMPhMu9"
     "V1To9shV4JpEhjBCUEoKkNcpIlv.DqruC6odhIcSX2n0EpqVrcqX/7pn7SZuUwAQJmut1G2gvsXJhJ3D41k"},
    {"crypt_rn", "\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8", "ZzqwAdCneYRs6VJ6OnapoDxo"},
};

TEST(DesCrypt, KnownValuesCheckAndRemake) {
  for (const auto& k : known_values) {
    SCOPED_TRACE(std::string(k.source) + ": " + k.stored);
    EXPECT_EQ(schemehash::des_crypt_check(bytes(k.password), size32(k.password), k.stored), 0);
    EXPECT_EQ(remake(k.password, k.stored), k.stored);
    // One byte more: traditional DES does not see a ninth byte, bigcrypt a
    // 129th.
    const std::string longer = k.password + "x";
    const std::size_t n = std::strlen(k.stored);
    const bool unseen = (n == 13 && k.password.size() >= 8) || (n > 20 && k.password.size() >= 128);
    EXPECT_EQ(schemehash::des_crypt_check(bytes(longer), size32(longer), k.stored), unseen ? 0 : 1);
    if (!k.password.empty()) {
      std::string other = k.password;
      other[0] = static_cast<char>(other[0] ^ 2);
      EXPECT_EQ(schemehash::des_crypt_check(bytes(other), size32(other), k.stored), 1);
    }
  }
}

// Each byte is shifted left by one into the key, so its top bit is lost: a
// byte 0x80 counts as the zero that fills the key after the password, and
// 0xe1 as 'a'. Traditional DES stops at 8 bytes, bigcrypt at 128; BSDi uses
// every byte, and a ninth byte 0x80 still adds a fold.
TEST(DesCrypt, PasswordsAsTheCryptLibraryTakesThem) {
  const struct {
    const char* why;
    std::string password;
    const char* stored;  // from crypt_rn, the stored value of another password
    std::int32_t expected;
  } rows[] = {
      {"0x80 ends the key like NUL padding", "\x80", "..X8NBuQ4l6uQ", 0},
      {"0x80 0x80 is the empty BSDi password", "\x80\x80", "_/...abcdoj0PMidvoVc", 0},
      {"top bits dropped", "\xe1\xe2", "zzVy/und7Mtqk", 0},
      {"top bits dropped in every bigcrypt piece", "pqrstuvwx", "ZzqwAdCneYRs6VJ6OnapoDxo", 0},
      {"traditional: bytes past 8 ignored", "12345678abc", "./qw5JW./79Vg", 0},
      {"BSDi: the ninth byte counts", "12345678", "_J9..abcdLlw2RjcjUPI", 1},
      {"BSDi: bytes past 8 count", "a long password of many bytes, more than eighT",
       "_zz..saltB4SsG/HFbh2", 1},
      {"bigcrypt: bytes past 128 ignored", std::string(200, 'x'),
       "abzDJoqKYZJww0zSKj5k64o2KGYXTMSqrvsDznszBtJLScPwkrenZB/XAZcar2VNV9E.EKPPD8D3d92NH7JuT5TQPMP"
       "hMu9V1To9shV4JpEhjBCUEoKkNcpIlv.DqruC6odhIcSX2n0EpqVrcqX/7pn7SZuUwAQJmut1G2gpZwTXlloM7g",
       0},
      {"bigcrypt: 8 bytes make one piece, not two", "01234567", "ab2wHQ4RTFVKI3cyxPgr4a7Q", 1},
      {"bigcrypt: 17 bytes make three pieces", "0123456789abcdefg", "ab2wHQ4RTFVKI3cyxPgr4a7Q", 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(schemehash::des_crypt_check(bytes(r.password), size32(r.password), r.stored),
              r.expected);
  }
}

// A bigcrypt value's first 13 characters are the traditional value of the
// password's first 8 bytes; each piece after is salted by the one before.
TEST(DesCrypt, BigcryptHeadIsTheTraditionalValue) {
  const std::string pw = "0123456789abcdefg";
  char big[schemehash::des_crypt_max_length + 1];
  char head[schemehash::des_crypt_max_length + 1];
  ASSERT_EQ(schemehash::des_crypt_make(bytes(pw), size32(pw), des_crypt_variant::bigcrypt, "ab", 0,
                                       big, sizeof big),
            35);
  ASSERT_EQ(schemehash::des_crypt_make(bytes(pw), size32(pw), des_crypt_variant::traditional, "ab",
                                       0, head, sizeof head),
            13);
  EXPECT_EQ(std::string(big, 13), head);
  // The second piece alone, "89abcdef", salted with the head's first two
  // hash characters.
  const std::string piece = pw.substr(8, 8);
  char second[14];
  const char salt[2] = {big[2], big[3]};
  ASSERT_EQ(schemehash::des_crypt_make(bytes(piece), 8, des_crypt_variant::traditional, salt, 0,
                                       second, sizeof second),
            13);
  EXPECT_EQ(std::string(big + 13, 11), std::string(second + 2, 11));
}

// Make writes the value and its NUL and nothing past them, or nothing at all
// when the capacity is short by one byte.
TEST(DesCrypt, MakeWritesTheValueAndNulOrNothing) {
  const std::string pw = "0123456789abcdefg";
  const struct {
    des_crypt_variant variant;
    const char* salt;
    std::uint32_t count;
    std::size_t length;
  } rows[] = {{des_crypt_variant::traditional, "ab", 0, 13},
              {des_crypt_variant::bsdi, "abcd", 725, 20},
              {des_crypt_variant::bigcrypt, "ab", 0, 35}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.length);
    char buf[64];
    std::memset(buf, 0x5c, sizeof buf);
    const auto exact = static_cast<std::uint32_t>(r.length + 1);
    EXPECT_EQ(schemehash::des_crypt_make(bytes(pw), size32(pw), r.variant, r.salt, r.count, buf,
                                         exact - 1),
              -1);
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, 0x5c));
    ASSERT_EQ(
        schemehash::des_crypt_make(bytes(pw), size32(pw), r.variant, r.salt, r.count, buf, exact),
        static_cast<std::int32_t>(r.length));
    EXPECT_EQ(std::strlen(buf), r.length);
    EXPECT_EQ(std::string(buf + exact, sizeof buf - exact), std::string(sizeof buf - exact, 0x5c));
    EXPECT_EQ(schemehash::des_crypt_check(bytes(pw), size32(pw), buf), 0);
  }
  char buf[32];
  ASSERT_EQ(schemehash::des_crypt_make(bytes(pw), size32(pw), des_crypt_variant::bsdi, "abcd", 725,
                                       buf, sizeof buf),
            20);
  EXPECT_EQ(std::string(buf, 9), "_J9..abcd");  // 725 = 21 + 11 * 64
}

// What make refuses, with nothing written.
TEST(DesCrypt, MakeRefusesWhatTheSchemesCannotCarry) {
  const std::string pw = "password";
  const struct {
    const char* why;
    std::string password;
    des_crypt_variant variant;
    const char* salt;
    std::uint32_t count;
  } rows[] = {
      {"NUL inside the password", std::string("pass\0word", 9), des_crypt_variant::traditional,
       "ab", 0},
      {"NUL as the ninth byte, which DES does not use", std::string("password\0", 9),
       des_crypt_variant::traditional, "ab", 0},
      {"512 bytes", std::string(512, 'p'), des_crypt_variant::bsdi, "abcd", 1},
      {"one salt character", pw, des_crypt_variant::traditional, "a", 0},
      {"empty salt", pw, des_crypt_variant::bigcrypt, "", 0},
      {"three BSDi salt characters", pw, des_crypt_variant::bsdi, "abc", 1},
      {"'$' in the salt", pw, des_crypt_variant::traditional, "a$", 0},
      {"'_' in the salt", pw, des_crypt_variant::bsdi, "ab_d", 1},
      {"byte 0xc3 in the salt", pw, des_crypt_variant::traditional, "\xc3\xa9", 0},
      {"a count for traditional DES", pw, des_crypt_variant::traditional, "ab", 25},
      {"a count for bigcrypt", pw, des_crypt_variant::bigcrypt, "ab", 1},
      {"BSDi count above 24 bits", pw, des_crypt_variant::bsdi, "abcd", 0x1000000},
      {"no such variant", pw, static_cast<des_crypt_variant>(3), "ab", 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    char buf[200];
    std::memset(buf, 0x5c, sizeof buf);
    EXPECT_EQ(schemehash::des_crypt_make(bytes(r.password), size32(r.password), r.variant, r.salt,
                                         r.count, buf, sizeof buf),
              -1);
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, 0x5c));
  }
  // 511 bytes are made and match; 512 never match.
  const std::string p511(511, 'k');
  char out[200];
  ASSERT_EQ(schemehash::des_crypt_make(bytes(p511), size32(p511), des_crypt_variant::bsdi, "abcd",
                                       1, out, sizeof out),
            20);
  EXPECT_EQ(schemehash::des_crypt_check(bytes(p511), size32(p511), out), 0);
  const std::string p512 = p511 + "k";
  EXPECT_EQ(schemehash::des_crypt_check(bytes(p512), size32(p512), out), 1);
  // A NUL never matches, not even the value of the part before it.
  EXPECT_EQ(schemehash::des_crypt_check(bytes(std::string("test\0", 5)), 5, "abgOeLfPimXQo"), 1);
}

// Every count the four BSDi characters can carry is read: "zzzz" is the
// largest, des_crypt_bsdi_max_count, so no value lies past the bound. A
// count of 0 ("....") is read and encrypts once, as 1 does.
TEST(DesCrypt, EveryBsdiCountIsReadUpToTheBound) {
  schemehash::des_crypt_setting s;
  ASSERT_EQ(schemehash::des_crypt_read("_zzzzabcdf8.0iv8W0SM", &s), 0);
  EXPECT_EQ(s.variant, des_crypt_variant::bsdi);
  EXPECT_EQ(s.count, schemehash::des_crypt_bsdi_max_count);
  EXPECT_EQ(s.salt, 38U + 39U * 64U + 40U * 4096U + 41U * 262144U);
  ASSERT_EQ(schemehash::des_crypt_read("_....abcdYia5nGzk8ns", &s), 0);
  EXPECT_EQ(s.count, 0U);
  char out[32];
  EXPECT_EQ(schemehash::des_crypt_make(bytes("test"), 4, des_crypt_variant::bsdi, "abcd", 0, out,
                                       sizeof out),
            20);
  EXPECT_STREQ(out, "_....abcdYia5nGzk8ns");
}

// What the reader says of each form.
TEST(DesCrypt, ReadGivesVariantSaltAndPieces) {
  schemehash::des_crypt_setting s;
  ASSERT_EQ(schemehash::des_crypt_read("abgOeLfPimXQo", &s), 0);
  EXPECT_EQ(s.variant, des_crypt_variant::traditional);
  EXPECT_EQ(s.salt, 38U + 39U * 64U);
  EXPECT_EQ(s.count, 25U);
  EXPECT_EQ(s.pieces, 1U);
  ASSERT_EQ(schemehash::des_crypt_read("ab2wHQ4RTFVKI3cyxPgr4a7QOxJuxjTxBC6", &s), 0);
  EXPECT_EQ(s.variant, des_crypt_variant::bigcrypt);
  EXPECT_EQ(s.pieces, 3U);
  ASSERT_EQ(schemehash::des_crypt_read("_J9..abcdx/cgK8gMibw", &s), 0);
  EXPECT_EQ(s.variant, des_crypt_variant::bsdi);
  EXPECT_EQ(s.count, 725U);
}

// A hash whose last character has its two unused bits set is never written,
// and never matches (the stored value is compared in full).
TEST(DesCrypt, UnusedBitsOfTheLastCharacterNeverMatch) {
  // 'E' is 16, so 'F' and 'H' set unused bits; 'w' is 60, 'x' 61.
  for (const char* stored : {"abmF1QH4PEr.F", "abmF1QH4PEr.H", "_J9..CCCCBeguG7nmIex"}) {
    SCOPED_TRACE(stored);
    EXPECT_EQ(schemehash::des_crypt_check(bytes(""), 0, stored), 1);
  }
}

// Every stored form that cannot be read: -1, never a match.
TEST(DesCrypt, UnreadableStoredValues) {
  const std::string trad = "abmF1QH4PEr.E";
  const std::string bsdi = "_J9..CCCCBeguG7nmIew";
  const std::string big = "ab2wHQ4RTFVKI3cyxPgr4a7Q";
  const struct {
    const char* why;
    std::string stored;
  } rows[] = {
      {"empty", ""},
      {"salt only", "ab"},
      {"12 characters", trad.substr(0, 12)},
      {"14 characters", trad + "."},
      {"23 characters", big.substr(0, 23)},
      {"25 characters", big + "."},
      {"17 pieces of bigcrypt", "ab" + std::string(11 * 17, '.')},
      {"'$' inside", "ab$F1QH4PEr.E"},
      {"'_' after the first character", "a_mF1QH4PEr.E"},
      {"byte 0x80 inside", "abmF1QH4P\x80r.E"},
      {"trailing line feed", trad + "\n"},
      {"leading space", " " + trad},
      {"'*' as a locked account", "*"},
      {"'!' before a value", "!" + trad},
      {"BSDi, 19 characters", bsdi.substr(0, 19)},
      {"BSDi, 21 characters", bsdi + "."},
      {"BSDi, '$' in the count", "_J9.$CCCCBeguG7nmIew"},
      {"BSDi, '_' in the salt", "_J9..CC_CBeguG7nmIew"},
      {"BSDi, setting only", "_J9..CCCC"},
      {"two underscores", "__J9..CCCCBeguG7nmIew"},
      {"brace tag in front", "{CRYPT}" + trad},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    schemehash::des_crypt_setting s;
    EXPECT_EQ(schemehash::des_crypt_read(r.stored.c_str(), &s), -1);
    EXPECT_EQ(schemehash::des_crypt_check(bytes(""), 0, r.stored.c_str()), -1);
  }
}

// A value cut short at any point is read no further than its NUL: each
// prefix sits in a heap block of exactly its size, which the sanitizers
// watch.
TEST(DesCrypt, ReadsNoFurtherThanTheNul) {
  for (const std::string good :
       {"abmF1QH4PEr.E", "_J9..CCCCBeguG7nmIew", "ab2wHQ4RTFVKI3cyxPgr4a7QOxJuxjTxBC6"}) {
    for (std::size_t n = 0; n < good.size(); ++n) {
      SCOPED_TRACE(good.substr(0, n));
      auto* copy = new char[n + 1];
      std::memcpy(copy, good.data(), n);
      copy[n] = '\0';
      const std::int32_t r = schemehash::des_crypt_check(bytes(""), 0, copy);
      delete[] copy;
      // Only the bigcrypt value's first 13 and 24 characters are values of
      // their own (of other passwords).
      EXPECT_EQ(r, (n == 13 || n == 24) && good.size() == 35 ? 1 : -1);
    }
  }
}

// Round trips over random passwords of 0 to 140 bytes (every byte but NUL),
// random salts and counts, in every variant.
TEST(DesCrypt, MakeThenCheckRoundTrips) {
  std::mt19937_64 rng(20261224);
  const char* alphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int c = 0; c < 60; ++c) {
    std::string pw(static_cast<std::size_t>(rng() % 141), '\0');
    for (auto& ch : pw) ch = static_cast<char>(1 + rng() % 255);
    const auto v = static_cast<des_crypt_variant>(c % 3);
    char salt[5] = {};
    for (int i = 0; i < 4; ++i) salt[i] = alphabet[rng() % 64];
    const auto count = v == des_crypt_variant::bsdi ? static_cast<std::uint32_t>(rng() % 2000) : 0U;
    char out[schemehash::des_crypt_max_length + 1];
    ASSERT_GT(schemehash::des_crypt_make(bytes(pw), size32(pw), v, salt, count, out, sizeof out),
              0);
    SCOPED_TRACE(out);
    EXPECT_EQ(schemehash::des_crypt_check(bytes(pw), size32(pw), out), 0);
    EXPECT_EQ(remake(pw, out), out);
    if (!pw.empty() && (v != des_crypt_variant::traditional || pw.size() <= 8)) {
      // A key bit proper of the first byte changes the first piece.
      pw[0] = static_cast<char>(pw[0] ^ 0x10);
      EXPECT_EQ(schemehash::des_crypt_check(bytes(pw), size32(pw), out), 1);
    }
  }
}

}  // namespace
