// bcrypt in its crypt(3) form: published vectors checked and remade, the
// prefixes, the 72-byte key, the salt's unused bits, the bounds of the output
// buffer, every unreadable stored form, and many values made at once (each
// what bcrypt_make writes, a bad one refusing its group). The comparison
// with the system's crypt library over random passwords is in
// crypt_differential_test.cpp.

#include "schemehash/crypt/bcrypt.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bcrypt_text.hpp"
#include "schemehash/cipher/detail/blowfish_kernel.hpp"
#include "test_bytes.hpp"
#include "vector_registers.hpp"

namespace {

using schemehash_test::bcrypt_make_text;

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash::bcrypt_variant;

bcrypt_variant variant_of(const std::string& stored) {
  return stored[2] == 'a'   ? bcrypt_variant::a
         : stored[2] == 'b' ? bcrypt_variant::b
                            : bcrypt_variant::y;
}

// Makes the value from the stored value's own variant, cost and salt text.
std::string remake(const std::string& password, const std::string& stored) {
  const auto cost = static_cast<std::uint32_t>(std::stoul(stored.substr(4, 2)));
  const std::string salt = stored.substr(7, 22);
  char out[61];
  const std::int32_t n = bcrypt_make_text(bytes(password), size32(password), variant_of(stored),
                                          cost, salt.c_str(), out, sizeof out);
  return n == 60 ? std::string(out) : "(refused)";
}

struct Vector {
  const char* source;
  std::string password;
  const char* stored;
};

// Two published sets, each row also confirmed with libxcrypt's crypt_rn:
// the test strings of the OpenBSD bcrypt regression suite (Provos), and the
// test strings of Openwall's crypt_blowfish, which include the 8-bit
// passwords that tell "$2a$" from "$2b$"/"$2y$" and the 72-byte limit.
const Vector bcrypt_vectors[] = {
    {"OpenBSD", "", "$2a$06$DCq7YPn5Rq63x1Lad4cll.TV4S6ytwfsfvkgY8jIucDrjc8deX1s."},
    {"OpenBSD", "", "$2a$08$HqWuK6/Ng6sg9gQzbLrgb.Tl.ZHfXLhvt/SgVyWhQqgqcZ7ZuUtye"},
    {"OpenBSD", "", "$2a$10$k1wbIrmNyFAPwPVPSVa/zecw2BCEnBwVS2GbrmgzxFUOqW9dk4TCW"},
    {"OpenBSD", "a", "$2a$06$m0CrhHm10qJ3lXRY.5zDGO3rS2KdeeWLuGmsfGlMfOxih58VYVfxe"},
    {"OpenBSD", "a", "$2a$08$cfcvVd2aQ8CMvoMpP2EBfeodLEkkFJ9umNEfPD18.hUF62qqlC/V."},
    {"OpenBSD", "abc", "$2a$06$If6bvum7DFjUnE9p2uDeDu0YHzrHM6tf.iqN8.yx.jNN1ILEf7h0i"},
    {"OpenBSD", "abc", "$2a$08$Ro0CUfOqk6cXEKf3dyaM7OhSCvnwM9s4wIX9JeLapehKK5YdLxKcm"},
    {"OpenBSD", "abcdefghijklmnopqrstuvwxyz",
     "$2a$08$aTsUwsyowQuzRrDqFflhgekJ8d9/7Z3GV3UcgvzQW3J5zMyrTvlz."},
    {"OpenBSD", "~!@#$%^&*()      ~!@#$%^&*()PNBFRD",
     "$2a$06$fPIsBO8qRqkjj273rfaOI.HtSV9jLDpTbZn782DC6/t7qT67P6FfO"},
    {"OpenBSD", "~!@#$%^&*()      ~!@#$%^&*()PNBFRD",
     "$2a$08$Eq2r4G/76Wv39MzSX262huzPz612MZiYHVUJe/OcOql2jo4.9UxTW"},
    {"Openwall", "U*U", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
    {"Openwall", "U*U*", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.VGOzA784oUp/Z0DY336zx7pLYAy0lwK"},
    {"Openwall", "U*U*U", "$2a$05$XXXXXXXXXXXXXXXXXXXXXOAcXxm9kjPGEMsLznoKqmqw7tc8WCx4a"},
    {"Openwall",
     "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789chars after 72 are "
     "ignored",
     "$2a$05$abcdefghijklmnopqrstuu5s2v8.iXieOjg/.AySBTTZIIVFJeBui"},
    {"Openwall", "", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.7uG0VCzI2bS7j6ymqJi9CdcdxiRTWNy"},
    {"Openwall", "\xa3", "$2y$05$/OK.fbVrR/bpIqNJ5ianF.Sa7shbm4.OzKpvFnX1pQLmQW96oUlCq"},
    {"Openwall", "\xa3", "$2a$05$/OK.fbVrR/bpIqNJ5ianF.Sa7shbm4.OzKpvFnX1pQLmQW96oUlCq"},
    {"Openwall", "\xff\xff\xa3", "$2y$05$/OK.fbVrR/bpIqNJ5ianF.CE5elHaaO4EbggVDjb8P19RukzXSM3e"},
    {"Openwall", "\xff\xff\xa3", "$2b$05$/OK.fbVrR/bpIqNJ5ianF.CE5elHaaO4EbggVDjb8P19RukzXSM3e"},
    {"Openwall", "\xff\xff\xa3", "$2a$05$/OK.fbVrR/bpIqNJ5ianF.nqd1wy.pTMdcvrRWxyiGL2eMz.2a85."},
    {"Openwall",
     "\xff\xa3"
     "34\xff\xff\xff\xa3"
     "345",
     "$2y$05$/OK.fbVrR/bpIqNJ5ianF.o./n25XVfn6oAPaUvHe.Csk4zRfsYPi"},
    {"Openwall",
     "\xff\xa3"
     "34\xff\xff\xff\xa3"
     "345",
     "$2a$05$/OK.fbVrR/bpIqNJ5ianF.ZC1JEJ8Z4gPfpe1JOr/oyPXTWl9EFd."},
    {"Openwall",
     "\xff\xa3"
     "345",
     "$2y$05$/OK.fbVrR/bpIqNJ5ianF.nRht2l/HRhr6zmCp9vYUvvsqynflf9e"},
    {"Openwall",
     "\xff\xa3"
     "345",
     "$2a$05$/OK.fbVrR/bpIqNJ5ianF.nRht2l/HRhr6zmCp9vYUvvsqynflf9e"},
    {"Openwall",
     "\xa3"
     "ab",
     "$2a$05$/OK.fbVrR/bpIqNJ5ianF.6IflQkJytoRVc1yuaNtHfiuq.FRlSIS"},
    {"Openwall",
     "\xa3"
     "ab",
     "$2y$05$/OK.fbVrR/bpIqNJ5ianF.6IflQkJytoRVc1yuaNtHfiuq.FRlSIS"},
};

void check_and_remake_published_vectors();

// Every vector under every kernel of the expensive key schedule that this
// build and CPU run.
TEST(Bcrypt, PublishedVectorsCheckAndRemake) {
  using schemehash::detail::blowfish_kernel;
  for (const auto kernel : {blowfish_kernel::portable, blowfish_kernel::bmi}) {
    if (!schemehash::detail::blowfish_force_kernel(kernel)) continue;
    SCOPED_TRACE(kernel == blowfish_kernel::portable ? "portable kernel" : "BMI1 kernel");
    check_and_remake_published_vectors();
  }
  schemehash::detail::blowfish_force_kernel(blowfish_kernel::automatic);
}

void check_and_remake_published_vectors() {
  for (const auto& v : bcrypt_vectors) {
    SCOPED_TRACE(std::string(v.source) + ": " + v.stored);
    EXPECT_EQ(schemehash::bcrypt_check(bytes(v.password), size32(v.password), v.stored), 0);
    EXPECT_EQ(remake(v.password, v.stored), v.stored);
    // One byte more, one byte less, or the last byte changed: no match
    // (checked at the low costs only, to keep the slow targets quick).
    if (std::string(v.stored).substr(4, 2) != "05") continue;
    std::string other = v.password + "x";
    EXPECT_EQ(schemehash::bcrypt_check(bytes(other), size32(other), v.stored),
              v.password.size() >= 72 ? 0 : 1);
    if (!v.password.empty()) {
      other = v.password.substr(0, v.password.size() - 1);
      EXPECT_EQ(schemehash::bcrypt_check(bytes(other), size32(other), v.stored),
                v.password.size() > 72 ? 0 : 1);
      other = v.password;
      other.back() = static_cast<char>(other.back() ^ 1);
      EXPECT_EQ(schemehash::bcrypt_check(bytes(other), size32(other), v.stored),
                v.password.size() > 72 ? 0 : 1);
    }
  }
}

// The key is the password and its NUL, cut to 72 bytes: 71 bytes and 72
// differ (the NUL is the 72nd key byte of the first), 72 and anything
// longer with the same first 72 bytes agree.
TEST(Bcrypt, KeyIsPasswordAndNulCutTo72Bytes) {
  const std::string salt = "abcdefghijklmnopqrstuu";
  auto make = [&](const std::string& pw) {
    char out[61];
    EXPECT_EQ(bcrypt_make_text(bytes(pw), size32(pw), bcrypt_variant::b, 4, salt.c_str(), out,
                               sizeof out),
              60);
    return std::string(out);
  };
  const std::string p72(72, 'q');
  EXPECT_NE(make(p72.substr(0, 71)), make(p72));
  EXPECT_EQ(make(p72), make(p72 + "r"));
  EXPECT_EQ(make(p72), make(p72 + std::string(300, 's')));
  EXPECT_NE(make(p72.substr(0, 70)), make(p72.substr(0, 71)));
}

// "$2b$" and "$2y$" hash alike; "$2a$" too, but for the passwords where its
// countermeasure applies ("\xff\xff\xa3": the top bits of the second and
// third byte change nothing when sign-extended over 0xff bytes).
TEST(Bcrypt, PrefixesDifferOnlyInTheirLetterAndTheCountermeasure) {
  const std::uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  auto make = [&](const std::string& pw, bcrypt_variant v) {
    char out[61];
    EXPECT_EQ(schemehash::bcrypt_make(bytes(pw), size32(pw), v, 4, salt, out, sizeof out), 60);
    return std::string(out);
  };
  for (const std::string pw : {"", "plain ascii", "\xa3",
                               "\xff\xa3"
                               "345",
                               "\xd0\xc1\xd2"}) {
    SCOPED_TRACE(pw);
    const std::string b = make(pw, bcrypt_variant::b);
    EXPECT_EQ(b.substr(0, 4), "$2b$");
    EXPECT_EQ(make(pw, bcrypt_variant::y), "$2y$" + b.substr(4));
    EXPECT_EQ(make(pw, bcrypt_variant::a), "$2a$" + b.substr(4));
  }
  const std::string pw = "\xff\xff\xa3";
  const std::string b = make(pw, bcrypt_variant::b);
  EXPECT_EQ(make(pw, bcrypt_variant::y), "$2y$" + b.substr(4));
  EXPECT_NE(make(pw, bcrypt_variant::a).substr(29), b.substr(29));
}

// The salt text's last character carries 2 bits: the crypt library reads it
// with the other 4 bits dropped and writes it with them cleared; a stored
// value with those bits set (in the salt or in the hash) is never a match.
TEST(Bcrypt, UnusedBitsOfTheLastSaltCharacterAreClearedOnOutput) {
  const std::string pw = "U*U";
  const std::string canonical = "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";
  for (const char* salt : {"CCCCCCCCCCCCCCCCCCCCC.", "CCCCCCCCCCCCCCCCCCCCC/",
                           "CCCCCCCCCCCCCCCCCCCCCD", "CCCCCCCCCCCCCCCCCCCCCN"}) {
    SCOPED_TRACE(salt);
    char out[61];
    ASSERT_EQ(bcrypt_make_text(bytes(pw), size32(pw), bcrypt_variant::a, 5, salt, out, sizeof out),
              60);
    EXPECT_EQ(std::string(out), canonical);
  }
  EXPECT_EQ(schemehash::bcrypt_check(bytes(pw), size32(pw), canonical.c_str()), 0);
  std::string loose = canonical;
  loose[28] = 'D';  // the salt's last character, two unused bits set
  EXPECT_EQ(schemehash::bcrypt_check(bytes(pw), size32(pw), loose.c_str()), 1);
  loose = canonical;
  loose[59] = 'X';  // the hash's last character 'W' with its low unused bit set
  EXPECT_EQ(schemehash::bcrypt_check(bytes(pw), size32(pw), loose.c_str()), 1);
}

// The output is 60 characters and a NUL: 61 bytes of capacity are enough and
// nothing beyond them is written; with 60 nothing at all is.
TEST(Bcrypt, MakeWritesExactly61BytesOrNothing) {
  const std::uint8_t salt[16] = {};
  const std::string pw = "password";
  char buf[80];
  std::memset(buf, 0x5c, sizeof buf);
  EXPECT_EQ(schemehash::bcrypt_make(bytes(pw), size32(pw), bcrypt_variant::b, 4, salt, buf, 60),
            -1);
  EXPECT_EQ(std::string(buf, 80), std::string(80, 0x5c));
  EXPECT_EQ(schemehash::bcrypt_make(bytes(pw), size32(pw), bcrypt_variant::b, 4, salt, buf, 0), -1);
  EXPECT_EQ(std::string(buf, 80), std::string(80, 0x5c));

  ASSERT_EQ(schemehash::bcrypt_make(bytes(pw), size32(pw), bcrypt_variant::b, 4, salt, buf, 61),
            60);
  EXPECT_EQ(std::strlen(buf), 60U);
  EXPECT_EQ(std::string(buf, 29), "$2b$04$......................");
  EXPECT_EQ(std::string(buf + 61, 19), std::string(19, 0x5c));
  EXPECT_EQ(schemehash::bcrypt_check(bytes(pw), size32(pw), buf), 0);
}

// What make refuses, with nothing written: a NUL inside the password (crypt(3)
// would see a shorter one), a cost outside 4..31, a salt text that is not 22
// characters of the alphabet.
TEST(Bcrypt, MakeRefusesWhatCryptCannotCarry) {
  const std::uint8_t salt[16] = {};
  const std::string with_nul("pass\0word", 9);
  const std::string pw = "password";
  const struct {
    const char* why;
    std::string password;
    std::uint32_t cost;
    const char* salt_text;
  } rows[] = {
      {"NUL inside the password", with_nul, 4, "CCCCCCCCCCCCCCCCCCCCC."},
      {"NUL as the last byte", std::string("pw\0", 3), 4, "CCCCCCCCCCCCCCCCCCCCC."},
      {"cost 3", pw, 3, "CCCCCCCCCCCCCCCCCCCCC."},
      {"cost 32", pw, 32, "CCCCCCCCCCCCCCCCCCCCC."},
      {"cost 0", pw, 0, "CCCCCCCCCCCCCCCCCCCCC."},
      {"salt of 21 characters", pw, 4, "CCCCCCCCCCCCCCCCCCCCC"},
      {"salt of 23 characters", pw, 4, "CCCCCCCCCCCCCCCCCCCCC.."},
      {"empty salt", pw, 4, ""},
      {"'$' in the salt", pw, 4, "CCCCCCCCCC$CCCCCCCCCC."},
      {"'+' (standard Base64) in the salt", pw, 4, "CCCCCCCCCCCCCCCCCCCCC+"},
      {"'=' in the salt", pw, 4, "CCCCCCCCCCCCCCCCCCCC=="},
      {"byte 0xc3 in the salt", pw, 4, "CCCCCCCCCCCCCCCCCCCC\xc3\xa9"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    char buf[64];
    std::memset(buf, 0x5c, sizeof buf);
    EXPECT_EQ(bcrypt_make_text(bytes(r.password), size32(r.password), bcrypt_variant::b, r.cost,
                               r.salt_text, buf, 61),
              -1);
    if (std::strcmp(r.salt_text, "CCCCCCCCCCCCCCCCCCCCC.") == 0) {
      EXPECT_EQ(schemehash::bcrypt_make(bytes(r.password), size32(r.password), bcrypt_variant::b,
                                        r.cost, salt, buf, 61),
                -1);
    }
    EXPECT_EQ(std::string(buf, 64), std::string(64, 0x5c));
  }
  // "$2x$", which is read but never made, and a variant that names no prefix.
  for (const auto v : {bcrypt_variant::x, static_cast<bcrypt_variant>(4)}) {
    char buf[61];
    std::memset(buf, 0x5c, sizeof buf);
    EXPECT_EQ(schemehash::bcrypt_make(bytes(pw), size32(pw), v, 4, salt, buf, 61), -1);
    EXPECT_EQ(std::string(buf, 61), std::string(61, 0x5c));
  }
}

// "$2x$", the sign-extension bug, read and checked: a key byte with its top
// bit set, widened as a signed byte, fills the word above it with ones, so
// that every password ending a word in the same such byte hashes alike.
// Values from Openwall's crypt_blowfish tests ("\xa3"), libxcrypt's
// test/ka-table.inc and libxcrypt 4.4.33's crypt_rn; none is remade.
TEST(Bcrypt, SignExtensionFormIsReadAndCheckedButNotMade) {
  const struct {
    const char* source;
    std::string password;
    const char* stored;
  } rows[] = {
      {"Openwall", "\xa3", "$2x$05$/OK.fbVrR/bpIqNJ5ianF.CE5elHaaO4EbggVDjb8P19RukzXSM3e"},
      {"ka-table.inc", "\xd0\xc1\xd2\xcf\xcc\xd8",
       "$2x$05$CCCCCCCCCCCCCCCCCCCCC.j72N2Fi2j3pGalOZvTqtyH3bYGotuju"},
      {"crypt_rn",
       "\xff\xa3"
       "34\xff\xff\xff\xa3"
       "345",
       "$2x$05$/OK.fbVrR/bpIqNJ5ianF.o./n25XVfn6oAPaUvHe.Csk4zRfsYPi"},
      {"crypt_rn: ASCII hashes as in $2a$", "U*U",
       "$2x$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.source) + ": " + r.stored);
    schemehash::bcrypt_setting setting;
    ASSERT_EQ(schemehash::bcrypt_read(r.stored, &setting), 0);
    EXPECT_EQ(setting.variant, bcrypt_variant::x);
    EXPECT_EQ(setting.cost, 5U);
    EXPECT_EQ(schemehash::bcrypt_check(bytes(r.password), size32(r.password), r.stored), 0);
    const std::string other = r.password + "x";
    EXPECT_EQ(schemehash::bcrypt_check(bytes(other), size32(other), r.stored), 1);
  }
  // The bytes before 0xa3 in its word are lost in "$2x$", kept in "$2b$"
  // (crypt_rn's values for "ab\xa3").
  const char* x = "$2x$05$/OK.fbVrR/bpIqNJ5ianF.CE5elHaaO4EbggVDjb8P19RukzXSM3e";
  const char* b = "$2b$05$/OK.fbVrR/bpIqNJ5ianF.Xu9CCUJWVQZ1zJm1IrpPetuxbybR80K";
  for (const std::string pw : {"ab\xa3", "zz\xa3", "\xff\xff\xa3"}) {
    SCOPED_TRACE(pw);
    EXPECT_EQ(schemehash::bcrypt_check(bytes(pw), size32(pw), x), 0);
    EXPECT_EQ(schemehash::bcrypt_check(bytes(pw), size32(pw), b), pw == "ab\xa3" ? 0 : 1);
  }
}

// A password with a NUL never matches, not even the value of its part
// before the NUL.
TEST(Bcrypt, PasswordWithNulNeverMatches) {
  const char* stored = "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";  // "U*U"
  const std::string pw("U*U\0", 4);
  EXPECT_EQ(schemehash::bcrypt_check(bytes(pw), 4, stored), 1);
  EXPECT_EQ(schemehash::bcrypt_check(bytes(pw), 3, stored), 0);
  EXPECT_EQ(schemehash::bcrypt_check(bytes(std::string("U\0*U", 4)), 4, stored), 1);
}

// The crypt library takes passwords of at most 511 bytes: 511 are made and
// match; 512 are refused and never match, not even the value that their
// first 72 bytes (all that the hash sees) give.
TEST(Bcrypt, PasswordsOver511BytesAreRefusedAndNeverMatch) {
  const std::string salt = "abcdefghijklmnopqrstuu";
  const std::string p511(511, 'k');
  const std::string p512(512, 'k');
  char out[61];
  ASSERT_EQ(bcrypt_make_text(bytes(p511), size32(p511), bcrypt_variant::b, 4, salt.c_str(), out,
                             sizeof out),
            60);
  EXPECT_EQ(schemehash::bcrypt_check(bytes(p511), size32(p511), out), 0);
  EXPECT_EQ(schemehash::bcrypt_check(bytes(p512), size32(p512), out), 1);
  char refused[61];
  std::memset(refused, 0x5c, sizeof refused);
  EXPECT_EQ(bcrypt_make_text(bytes(p512), size32(p512), bcrypt_variant::b, 4, salt.c_str(), refused,
                             sizeof refused),
            -1);
  EXPECT_EQ(std::string(refused, 61), std::string(61, 0x5c));
}

// Every stored form that cannot be read, each next to a readable neighbour:
// the check returns -1 and never a match.
TEST(Bcrypt, UnreadableStoredValues) {
  const std::string good = "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";
  const std::string pw = "U*U";
  ASSERT_EQ(schemehash::bcrypt_check(bytes(pw), size32(pw), good.c_str()), 0);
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
      {"just the prefix", "$2a$"},
      {"prefix and cost", "$2a$05$"},
      {"$2c$", with(2, 'c')},
      {"$2$ without a letter", "$2$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
      {"$3a$", with(1, '3')},
      {"no leading $", with(0, 'x')},
      {"upper-case letter", with(2, 'A')},
      {"no $ after the letter", with(3, '-')},
      {"cost 03", with(5, '3')},
      {"cost 00", with(5, '0')},
      {"cost 32", "$2a$32$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
      {"cost 99", "$2a$99$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
      {"one-digit cost", "$2a$5$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
      {"three-digit cost", "$2a$005$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
      {"cost not a digit", with(4, 'a')},
      {"space in the cost", with(4, ' ')},
      {"no $ after the cost", with(6, '.')},
      {"'!' in the salt", with(10, '!')},
      {"'$' in the salt", with(28, '$')},
      {"'+' in the hash", with(40, '+')},
      {"'=' as the last character", with(59, '=')},
      {"byte 0x80 in the hash", with(50, '\x80')},
      {"hash one character short", good.substr(0, 59)},
      {"hash one character long", good + "."},
      {"salt only", good.substr(0, 29)},
      {"trailing line feed", good + "\n"},
      {"trailing space", good + " "},
      {"leading space", " " + good},
      {"brace tag in front", "{CRYPT}" + good},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(schemehash::bcrypt_check(bytes(pw), size32(pw), r.stored.c_str()), -1);
  }
}

// A string that stops early is not read past its NUL: the stored value sits
// at the end of a page-sized buffer whose last byte is that NUL.
TEST(Bcrypt, CheckReadsNoFurtherThanTheNul) {
  const std::string good = "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    std::string copy = good.substr(0, n);  // std::string keeps the NUL at [n]
    EXPECT_EQ(schemehash::bcrypt_check(bytes(std::string("U*U")), 3, copy.c_str()), -1);
  }
}

// Round trips over random passwords of 0 to 100 bytes (all byte values but
// NUL), random salts and the three prefixes.
TEST(Bcrypt, MakeThenCheckRoundTrips) {
  std::mt19937_64 rng(20261224);
  for (int c = 0; c < 24; ++c) {
    std::string pw(static_cast<std::size_t>(rng() % 101), '\0');
    for (auto& ch : pw) ch = static_cast<char>(1 + rng() % 255);
    std::uint8_t salt[16];
    for (auto& b : salt) b = static_cast<std::uint8_t>(rng());
    const auto v = static_cast<bcrypt_variant>(rng() % 3);
    char out[61];
    ASSERT_EQ(schemehash::bcrypt_make(bytes(pw), size32(pw), v, 4, salt, out, sizeof out), 60);
    SCOPED_TRACE(out);
    EXPECT_EQ(schemehash::bcrypt_check(bytes(pw), size32(pw), out), 0);
    EXPECT_EQ(remake(pw, out), out);
    if (!pw.empty() && pw.size() <= 72) {
      pw[static_cast<std::size_t>(rng() % pw.size())] ^= 0x20;
      EXPECT_EQ(schemehash::bcrypt_check(bytes(pw), size32(pw), out), 1);
    }
  }
}

}  // namespace

// --- bcrypt_make_many -------------------------------------------------------

namespace {

using schemehash::detail::blowfish_kernel;

// The kernels of the expensive key schedule that this build and CPU run,
// each forced in turn; the automatic choice is restored after the last.
template <class Body>
void under_every_kernel(Body body) {
  for (const auto kernel : {blowfish_kernel::portable, blowfish_kernel::bmi}) {
    if (!schemehash::detail::blowfish_force_kernel(kernel)) continue;
    SCOPED_TRACE(kernel == blowfish_kernel::portable ? "portable kernel" : "BMI1 kernel");
    body();
  }
  schemehash::detail::blowfish_force_kernel(blowfish_kernel::automatic);
}

using Salt = std::array<std::uint8_t, 16>;
constexpr std::size_t many_guard = 16;

// bcrypt_make_many of `pw` with `salts` into buffers of `outcap` bytes and
// 16 more, all 0x5c first: what each buffer holds up to its NUL, the result
// in `*result`; nothing may be written past any NUL.
std::vector<std::string> make_many(const std::vector<std::string>& pw,
                                   const std::vector<Salt>& salts, bcrypt_variant variant,
                                   std::uint32_t cost, std::int32_t* result,
                                   std::uint32_t outcap = 61) {
  std::vector<std::vector<char>> out(pw.size(), std::vector<char>(outcap + many_guard, 0x5c));
  std::vector<char*> outs;
  std::vector<const std::uint8_t*> passwords;
  std::vector<std::uint32_t> lengths;
  std::vector<const std::uint8_t*> salt_of;
  for (std::size_t i = 0; i < pw.size(); ++i) {
    outs.push_back(out[i].data());
    passwords.push_back(bytes(pw[i]));
    lengths.push_back(size32(pw[i]));
    salt_of.push_back(salts[i].data());
  }
  *result =
      schemehash::bcrypt_make_many(passwords.data(), lengths.data(), variant, cost, salt_of.data(),
                                   static_cast<std::uint32_t>(pw.size()), outs.data(), outcap);
  std::vector<std::string> values;
  for (std::size_t i = 0; i < pw.size(); ++i) {
    const std::size_t n = outcap == 0U ? 0U : std::strlen(out[i].data());
    const std::size_t past = outcap == 0U ? 0U : n + 1U;
    EXPECT_EQ(std::string(out[i].data() + past, outcap + many_guard - past),
              std::string(outcap + many_guard - past, 0x5c))
        << "written past value " << i;
    values.emplace_back(out[i].data(), n);
  }
  return values;
}

Salt salt_of_text(const std::string& text) {
  Salt salt{};
  EXPECT_EQ(schemehash::bcrypt_salt_decode(text.c_str(), salt.data()), 0) << text;
  return salt;
}

}  // namespace

// The published vectors of one prefix and cost made all at once, each with
// its own salt: every group (of 1 to 9 values, so one or several rounds of
// the side-by-side loop, a full one and a short one) gives each stored
// value, under every kernel.
TEST(Bcrypt, MakeManyRemakesThePublishedVectorsInGroups) {
  std::vector<std::string> heads;
  for (const auto& v : bcrypt_vectors) {
    const std::string head = std::string(v.stored).substr(0, 7);
    if (std::find(heads.begin(), heads.end(), head) == heads.end()) heads.push_back(head);
  }
  under_every_kernel([&] {
    for (const std::string& head : heads) {
      SCOPED_TRACE(head);
      std::vector<std::string> pw;
      std::vector<Salt> salts;
      std::vector<std::string> want;
      for (const auto& v : bcrypt_vectors) {
        if (std::string(v.stored).substr(0, 7) != head) continue;
        pw.push_back(v.password);
        salts.push_back(salt_of_text(std::string(v.stored).substr(7, 22)));
        want.emplace_back(v.stored);
      }
      std::int32_t result = -2;
      EXPECT_EQ(make_many(pw, salts, variant_of(head),
                          static_cast<std::uint32_t>(std::stoul(head.substr(4, 2))), &result),
                want);
      EXPECT_EQ(result, 0);
    }
  });
}

// One value and a group return with no Blowfish state in the vector
// registers that the kernels and the compiler's code use (xmm or ymm 0-15):
// filled with junk before the call and read right after it, every byte is
// zero or junk.
TEST(Bcrypt, LeavesNoStateInTheVectorRegisters) {
#if defined(__i386__) && !defined(__SSE2__)
  GTEST_SKIP() << "built for x86 without SSE2: the library clears no vector register, and the "
                  "C library's own SSE2 copies leave bytes in them";
#endif
  schemehash_test::VectorRegisters regs = schemehash_test::vector_registers();
  regs.count = regs.count < 16U ? regs.count : 16U;
  if (regs.count == 0U) {
    GTEST_SKIP() << "no vector registers to read (AddressSanitizer, or not x86)";
  }
  std::uint8_t junk[64];
  std::memset(junk, 0x5c, sizeof junk);
  std::vector<std::uint8_t> dump(32 * 64);
  const std::string pw = "correct horse battery staple";
  const std::uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  under_every_kernel([&] {
    char out[64];
    schemehash_test::fill_vector_registers(regs, junk);
    const std::int32_t one =
        schemehash::bcrypt_make(bytes(pw), size32(pw), bcrypt_variant::b, 4, salt, out, sizeof out);
    schemehash_test::read_vector_registers(regs, dump.data());
    ASSERT_EQ(one, 60);
    EXPECT_EQ(schemehash_test::bytes_left(dump.data(), regs, 0x5c), 0U) << "one value";

    const std::uint8_t* passwords[3] = {bytes(pw), bytes(pw), bytes(pw)};
    const std::uint32_t lengths[3] = {size32(pw), 3, 9};
    const std::uint8_t* salts[3] = {salt, salt, salt};
    char values[3][64];
    char* outs[3] = {values[0], values[1], values[2]};
    schemehash_test::fill_vector_registers(regs, junk);
    const std::int32_t many =
        schemehash::bcrypt_make_many(passwords, lengths, bcrypt_variant::b, 4, salts, 3, outs, 64);
    schemehash_test::read_vector_registers(regs, dump.data());
    ASSERT_EQ(many, 0);
    EXPECT_EQ(schemehash_test::bytes_left(dump.data(), regs, 0x5c), 0U) << "a group";
  });
}

// Groups of every size from 1 to 9, of passwords of mixed lengths (0, 1,
// around a key word, 71 to 73 around the key's end, 511, the longest
// taken) and bytes (any but NUL, or runs of top bits, where "$2a$" parts
// from "$2b$"), each value with a salt of its own: each is what bcrypt_make
// writes, for every variant that is made, under every kernel.
TEST(Bcrypt, MakeManyIsMakeForMixedPasswordsAndGroupSizes) {
  const std::uint32_t lengths[] = {0, 1, 3, 4, 5, 8, 71, 72, 73, 100, 511};
  const bcrypt_variant variants[] = {bcrypt_variant::a, bcrypt_variant::b, bcrypt_variant::y};
  under_every_kernel([&] {
    std::mt19937_64 rng(20270104);
    std::size_t next_length = 0;
    for (std::uint32_t count = 1; count <= 9; ++count) {
      SCOPED_TRACE(count);
      const bcrypt_variant variant = variants[count % 3];
      std::vector<std::string> pw;
      std::vector<Salt> salts;
      std::vector<std::string> want;
      for (std::uint32_t i = 0; i < count; ++i) {
        std::string p(lengths[next_length++ % std::size(lengths)], '\0');
        const bool top_bits = rng() % 2 == 0;
        for (auto& c : p) {
          c = static_cast<char>(top_bits ? (rng() % 4 == 0 ? 0x80 + rng() % 128 : 0xff)
                                         : 1 + rng() % 255);
        }
        Salt salt;
        for (auto& b : salt) b = static_cast<std::uint8_t>(rng());
        char out[61];
        ASSERT_EQ(
            schemehash::bcrypt_make(bytes(p), size32(p), variant, 4, salt.data(), out, sizeof out),
            60);
        pw.push_back(p);
        salts.push_back(salt);
        want.emplace_back(out);
      }
      std::int32_t result = -2;
      EXPECT_EQ(make_many(pw, salts, variant, 4, &result), want);
      EXPECT_EQ(result, 0);
    }
  });
}

// A group that bcrypt_make would refuse for any one value is refused whole:
// -1, the empty text in every buffer and nothing past it (nothing at all
// with no room).
TEST(Bcrypt, MakeManyRefusesTheWholeGroupOfAnyBadValue) {
  const std::vector<std::string> good = {"alpha", "beta", "gamma", "delta", "epsilon"};
  const std::vector<Salt> salts(good.size(), Salt{});
  std::vector<std::string> with_nul = good;
  with_nul[3] = std::string("del\0ta", 6);
  std::vector<std::string> too_long = good;
  too_long[4] = std::string(512, 'p');
  const struct {
    const char* why;
    std::vector<std::string> pw;
    bcrypt_variant variant;
    std::uint32_t cost;
    std::uint32_t outcap;
  } cases[] = {
      {"a NUL in the fourth password", with_nul, bcrypt_variant::b, 4, 61},
      {"512 bytes in the last password", too_long, bcrypt_variant::b, 4, 61},
      {"cost 3", good, bcrypt_variant::b, 3, 61},
      {"cost 32", good, bcrypt_variant::y, 32, 61},
      {"the $2x$ variant", good, bcrypt_variant::x, 4, 61},
      {"no variant", good, static_cast<bcrypt_variant>(7), 4, 61},
      {"60 bytes of room", good, bcrypt_variant::a, 4, 60},
      {"no room", good, bcrypt_variant::a, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::int32_t result = 0;
    EXPECT_EQ(make_many(c.pw, salts, c.variant, c.cost, &result, c.outcap),
              std::vector<std::string>(good.size(), ""));
    EXPECT_EQ(result, -1);
  }
  std::int32_t result = 0;
  EXPECT_EQ(make_many({}, {}, bcrypt_variant::b, 4, &result), std::vector<std::string>{});
  EXPECT_EQ(result, -1);
}
