// yescrypt and gost-yescrypt: the yescrypt authors' published values and a
// table of values that libxcrypt's crypt_rn computed, under every SMix
// kernel (these run on every target, also where there is no libxcrypt); the
// settings crypt_gensalt makes; the reader's fields; the unreadable values;
// the memory and work limits, refused before anything is mapped; round trips
// and the passwords crypt(3) cannot carry; capacities.

#include "schemehash/crypt/yescrypt.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "hex_text.hpp"
#include "schemehash/kdf/detail/smix_kernel.hpp"
#include "schemehash/kdf/scrypt.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash::scrypt_region;
using schemehash::yescrypt_check;
using schemehash::yescrypt_flavor;
using schemehash::yescrypt_make;
using schemehash::yescrypt_read;
using schemehash::yescrypt_setting;
using schemehash::yescrypt_variant;
using schemehash::detail::smix_kernel;

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash_test::text_of_hex;

std::string make(const std::string& password, const std::string& setting) {
  char out[512];
  const std::int32_t n =
      yescrypt_make(bytes(password), size32(password), setting.c_str(), out, sizeof out);
  return n < 0 ? std::string("(-1)") : std::string(out, static_cast<std::size_t>(n));
}

std::int32_t check(const std::string& password, const std::string& stored) {
  return yescrypt_check(bytes(password), size32(password), stored.c_str());
}

struct Expected {
  std::int32_t result;  // of a check with "pleaseletmein"
  const char* value;
};

// openwall/yescrypt TESTS-OK at 10354f7dcc3878c89d5df0cd3f29e675e3479cef, as
// gathered in the project's peer vectors (yescrypt.tsv): each "Plaintext"
// value is yescrypt("pleaseletmein", setting); each "Encrypted" one was
// re-encrypted with a key and must not match without it. (Its two "$7$"
// values are in scrypt_crypt_test.cpp.)
const Expected published[] = {
    {0, "$y$jD5.7$LdJMENpBABJJ3hIHjB1Bi.$HboGM6qPrsK.StKYGt6KErmUYtioHreJd98oIugoNB6"},
    {1, "$y$jD5.7$BkbiDbyWZnzlLWOAcru671$zLAHafRUyp9n9XZWnltUbj3ULWUtMN4fteTltjWkARC"},
    {0, "$y$jC4$LdJMENpBABJJ3hIHjB1B$jVg4HoqqpbmQv/NCpin.QCMagJ8o4QX7lXdzvVV0xFC"},
    {1, "$y$jC4$qiyh2SQgE5vrF3ORvFho$HurI7MuukXHz..TpxrwKuakji/j9VKDh2WVUK4DIsq5"},
    {0, "$y$/B3.6$LdJMENpBABJJ3hIHjB1$h8sE4hJo.BsdlfJr0.d8bNJNPZymH7Y3kLj4aY1Rfc8"},
    {1, "$y$/B3.6$YiN5s/dKpjNrdKm9ND0$lBNMoUaAsw.JR0zMq9IBKIi/VPxj7lD7Sg64nB5LFw2"},
    {0, "$y$/A2$LdJMENpBABJJ3hIHj/$5IEld1eWdmh5lylrqHLF5dvA3ISpimEM9J1Dd05n/.3"},
    {1, "$y$/A2$TqjvmGXoqnsNU/8Y40$ZB43..7UnMt6ySU7XbpPyvyahahHSkJJgztkLWp6/IC"},
    {0, "$y$j91.5$LdJMENpBABJJ3hIH$ebKnn23URD5vyLgF9cP2EvVosrUXf7UErGRV0KmC6e6"},
    {1, "$y$j91.5$bICydADAaInC9UR/$rpsDDkULkr1caCVYV9PNAsiZxijoQ2/gDcbonlowRi7"},
    {0, "$y$j80$LdJMENpBABJJ3h2$ysXVVJwuaVlI1BWoEKt/Bz3WNDDmdOWz/8KTQaHL1cC"},
    {1, "$y$j80$fmxyeGYOC34lh19$mm9FRBs0iHLTHfSNznm1kJVchXN4PaS8hoNI6TTAlB7"},
    {0, "$y$/7/.4$LdJMENpBABJJ3/$lXHleh7bIZMGNtJVxGVrsIWkEIXfBedlfPui/PITflC"},
    {1, "$y$/7/.4$EuTbL3Wtm3khW0$1jvKQzIcAqYnYxfb4TEs.FeAZ7rLDl5vNQEkPPcj2KC"},
    {0, "$y$/6.$LdJMENpBABJJ$zQITmYSih5.CTY47x0IuE4wl.b3HzYGKKCSggakaQ22"},
    {1, "$y$/6.$x0G/jIr053ui$4O.aVGTPptkjx6eXrW8fdvqcPEV28w7a1PSos6CXV31"},
    {0, "$y$j5..3$LdJMENpBAB3$xi27PTUNd8NsChHeLOz85JFnUOyibRHkWzprowRlR5/"},
    {1, "$y$j5..3$/nwg3UXJWp/$5jcvDgeotKpaG9IeSJx0fJNSz33JjTYYD4Kwao3Eki5"},
    {0, "$y$j4/$LdJMENpBA/$tHlkpTQ8V/eEnTVau1uW36T97LIXlfPrEzdeV5SE5K7"},
    {1, "$y$j4/$yoneNBwae0$uPBnH0yXBCOM5v5BU9qlvUUtUr3QD5btS0upc6sdvf4"},
    {0, "$y$/3..2$LdJMENpB$tNczXFuNUd3HMqypStCRsEaL4e4KF7ZYLBe8Hbeg0B7"},
    {1, "$y$/3..2$VD20uHT3$AV5WWaN6bEKRvZlCuurj.mnHMmZmJ9ExQ9HjiReCDwC"},
    {0, "$y$/2/$LdJMEN3$RRorHhfsw1/P/WR6Aurg4U72e9Q7qt9vFPURdyfiqK8"},
    {1, "$y$/2/$BYujKJA$fsMwVvFm8r1caFQP.mem3OUuMYBCDGj9CEoDfSwFDLB"},
    {0, "$y$j2..1$LdJME/$iLEt6kuTwHch6XdCxtTHfsQzYwWFmpUwgl6Ax8RH4d1"},
    {1, "$y$j2..1$.mZga/$X6GFMkoYPxFapo.3H4LllEjltFapONQcKUOdEd9oPa/"},
    {0, "$y$j0/$LdJM$k7BXzSDuoGHW56SY3HxROCiA0gWRscZe2aA0q5oHPM0"},
    {1, "$y$j0/$SkNZ$DQ06H0br45bpE7lGgCD9gOxTMP9SsO6Mt1T9lo5PHz1"},
    {0, "$y$//..0$Ld3$6BJXezMFxaMiO5wsuoEmztvtCs/79085dZO56ADlV5B"},
    {1, "$y$//..0$lM1$60gjeUIW/3QidfN6zU9NqB09Ni1NBMfj2VaSZMjDd18"},
    {0, "$y$///$L/$Rrrkp6OVljrIk0kcwkCDhAiHJiSthh3cKeIGHUW7Z0C"},
    {1, "$y$///$q.$/.tR4GqigxciLYGoB8fmzudWQR7IzSu9s3dR8wp3VsD"},
    {0, "$y$j1../$LdJMENpBABJJ3hIHjB1Bi.$L8OQFc8mxJPd7CpUFgkS7KqJM2I9jGXu3BdqX2D.647"},
    {1, "$y$j1../$BkbiDbyWZnzlLWOAcru671$iicGI2gNZyhimPVgz2VoKrJAB9fWykBN.3Mh0AwEy29"},
    {0, "$y$j//$LdJMENpBABJJ3hIHjB1B$U8a2MaK.yesqWySK8Owk6PWeWmp/XuagMbpP45q1/q1"},
    {1, "$y$j//$qiyh2SQgE5vrF3ORvFho$5dD9ick8ugystfp8wa3xbV7ASDux0dpoOh0QJxFuXH5"},
};

// Values that libxcrypt 4.4.33's crypt_rn gave (Debian bookworm, libcrypt1
// 1:4.4.33-2) for these passwords (hex) and settings: every flavor, p, t, an
// empty and a short salt, gost-yescrypt.
const struct {
  const char* password_hex;
  const char* value;
} crypt_rn_values[] = {
    {"", "$y$j9T$LdJMENpBABJJ3hIHjB1Bi.$0VoQRSq3WjXDU.r5dyEx3bs9lIvBVufPNCNqODXmIC8"},
    {"70617373776f7264", "$y$j75$$MY7LY7iSiXDbIK//WLX8B9MRa5LUgGVUicMJCn3sKE1"},
    {"ff8020636166c3a9", "$y$j7T.1$salt$kaCkJ7Ej9zAUwoHoa9uirP1m0ATsuXCLN.oogl/vvD6"},
    {"61206c6f6e6765722070617373776f7264206f662066696674792d74776f20636861726163746572732c203532206"
     "279746573",
     "$y$j75/7$F1BGjowzTwyqfyzTBU8DG/$Zf0eoRsP3qFq8S.uRhjW.E61zVTm7HH2m6braZ84FYA"},
    {"", "$y$j6T/3$Xe1u/Hf3tZk9cJzvWvC8o0$PJCUDEcBZu1dYx9EiL1e7dYVbL25aP0TEpG.T8ONp09"},
    {"70617373776f7264", "$y$/75/0$abcdefgh$0MMsEZiN419sHolXJe9iIS/g0slYzvFMRVZnp2vZSSA"},
    {"ff8020636166c3a9", "$y$.6.$$jzDQq.Ynmp2pIpzPkVCjWqQTKJC3SkKsqo8a1h7pzRB"},
    {"61206c6f6e6765722070617373776f7264206f662066696674792d74776f20636861726163746572732c203532206"
     "279746573",
     "$y$.75.6$zz..$HiNH5gB.eXIY1SM6JpUFi1O4BAiWrDc9VfzZo6VwR3C"},
    {"", "$gy$j9T$PKXc3hCOSyMqdaEQArI62/$3RH1tO3vPSfRqRKyOoxWWG59/M07jIKD2pfAd1nLu29"},
    {"70617373776f7264", "$gy$j75$$jzZK3bxgHp9L4CSxoDvq04vKHVIi9QZtiZ0wla/Y3LC"},
    {"ff8020636166c3a9", "$gy$/75$abcd$dVMHjaOHR65v.11B43B4oGmFd/u45YrBLCO2mHngwW5"},
};

const smix_kernel kernels[] = {smix_kernel::portable, smix_kernel::sse2, smix_kernel::avx2,
                               smix_kernel::avx512};

class YescryptKernels : public ::testing::Test {
 protected:
  void TearDown() override { schemehash::detail::smix_force_kernel(smix_kernel::automatic); }
};

TEST_F(YescryptKernels, PublishedValuesUnderEveryKernel) {
  for (const smix_kernel k : kernels) {
    if (!schemehash::detail::smix_force_kernel(k)) continue;
    SCOPED_TRACE(static_cast<int>(k));
    for (const auto& e : published) {
      SCOPED_TRACE(e.value);
      EXPECT_EQ(check("pleaseletmein", e.value), e.result);
    }
  }
}

TEST_F(YescryptKernels, CryptRnValuesMadeAndCheckedUnderEveryKernel) {
  for (const smix_kernel k : kernels) {
    if (!schemehash::detail::smix_force_kernel(k)) continue;
    SCOPED_TRACE(static_cast<int>(k));
    for (const auto& e : crypt_rn_values) {
      SCOPED_TRACE(e.value);
      const std::string pw = text_of_hex(e.password_hex);
      EXPECT_EQ(make(pw, e.value), e.value);
      EXPECT_EQ(check(pw, e.value), 0);
      EXPECT_EQ(check(pw + "x", e.value), 1);
    }
  }
}

// One work area for every value: the same results, one mapping.
TEST(Yescrypt, RegionKeptAcrossValues) {
  scrypt_region region;
  schemehash::scrypt_region_init(&region);
  for (const auto& e : crypt_rn_values) {
    SCOPED_TRACE(e.value);
    const std::string pw = text_of_hex(e.password_hex);
    char out[256];
    ASSERT_GT(
        schemehash::yescrypt_region_make(&region, bytes(pw), size32(pw), e.value, out, sizeof out),
        0);
    EXPECT_STREQ(out, e.value);
    EXPECT_EQ(schemehash::yescrypt_region_check(&region, bytes(pw), size32(pw), e.value), 0);
  }
  EXPECT_NE(region.mapping, nullptr);
  schemehash::scrypt_region_free(&region);
}

// Several values at once: crypt_rn's values of the default cost, "$y$" and
// "$gy$" side by side, each with its own password and salt, into their own
// buffers; and every refusal leaves every buffer the empty text, nothing
// written past it.
TEST(Yescrypt, MakeManyGivesEachValueOrNone) {
  const std::string pw[2] = {"", ""};
  const char* settings[2] = {crypt_rn_values[0].value, crypt_rn_values[8].value};
  ASSERT_EQ(std::string(settings[1], 8), "$gy$j9T$");
  const std::uint8_t* passwords[2] = {bytes(pw[0]), bytes(pw[1])};
  const std::uint32_t lengths[2] = {0, 0};
  char out[2][80];
  char* outs[2] = {out[0], out[1]};
  std::memset(out, '#', sizeof out);
  ASSERT_EQ(schemehash::yescrypt_make_many(nullptr, passwords, lengths, settings, 2, outs, 75), 0);
  EXPECT_STREQ(out[0], crypt_rn_values[0].value);
  EXPECT_STREQ(out[1], crypt_rn_values[8].value);
  EXPECT_EQ(out[1][75], '#');

  const struct {
    const char* why;
    const char* second_setting;
    const char* second_password;
    std::uint32_t second_length;
    std::uint32_t count;
    std::uint32_t outcap;
  } refused[] = {
      {"other parameters", "$y$j8T$abcd", "pw", 2, 2, 80},
      {"an unreadable setting", "$y$j9T", "pw", 2, 2, 80},
      {"a password with a NUL", "$y$j9T$abcd", "p\0w", 3, 2, 80},
      {"a password of 512 bytes", "$y$j9T$abcd", nullptr, 512, 2, 80},
      {"no room for the NUL", "$y$j9T$abcd", "pw", 2, 2, 73},
      {"no values", "$y$j9T$abcd", "pw", 2, 0, 80},
      {"too many values", "$y$j9T$abcd", "pw", 2, schemehash::scrypt_many_max + 1, 80},
  };
  const std::string long_password(512, 'x');
  for (const auto& row : refused) {
    SCOPED_TRACE(row.why);
    const char* many_settings[schemehash::scrypt_many_max + 1];
    const std::uint8_t* many_passwords[schemehash::scrypt_many_max + 1];
    std::uint32_t many_lengths[schemehash::scrypt_many_max + 1];
    char many_out[schemehash::scrypt_many_max + 1][80];
    char* many_outs[schemehash::scrypt_many_max + 1];
    for (std::uint32_t i = 0; i <= schemehash::scrypt_many_max; ++i) {
      const bool second = i == 1;
      many_settings[i] = second ? row.second_setting : "$y$j9T$LdJMENpBABJJ3hIHjB1Bi.";
      many_passwords[i] = bytes(
          second ? (row.second_password != nullptr ? row.second_password : long_password.c_str())
                 : "pw");
      many_lengths[i] = second ? row.second_length : 2U;
      many_outs[i] = many_out[i];
    }
    std::memset(many_out, '#', sizeof many_out);
    EXPECT_EQ(schemehash::yescrypt_make_many(nullptr, many_passwords, many_lengths, many_settings,
                                             row.count, many_outs, row.outcap),
              -1);
    for (std::uint32_t i = 0; i < row.count && i <= schemehash::scrypt_many_max; ++i) {
      EXPECT_EQ(many_out[i][0], '\0');
      EXPECT_EQ(many_out[i][1], '#');
    }
  }
}

// crypt_gensalt_rn("$y$", cost, bytes, 16, ...) with bytes i * 37 + 11,
// libxcrypt 4.4.33.
TEST(Yescrypt, SettingMakeIsCryptGensalt) {
  std::uint8_t salt[64];
  for (std::uint32_t i = 0; i < 64; ++i) salt[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const char* expected[] = {
      "$y$j9T$9.HJux7ldvkAMpbc5nS2q.", "$y$j75$9.HJux7ldvkAMpbc5nS2q.",
      "$y$j85$9.HJux7ldvkAMpbc5nS2q.", "$y$j7T$9.HJux7ldvkAMpbc5nS2q.",
      "$y$j8T$9.HJux7ldvkAMpbc5nS2q.", "$y$j9T$9.HJux7ldvkAMpbc5nS2q.",
      "$y$jAT$9.HJux7ldvkAMpbc5nS2q.", "$y$jBT$9.HJux7ldvkAMpbc5nS2q.",
      "$y$jCT$9.HJux7ldvkAMpbc5nS2q.", "$y$jDT$9.HJux7ldvkAMpbc5nS2q.",
      "$y$jET$9.HJux7ldvkAMpbc5nS2q.", "$y$jFT$9.HJux7ldvkAMpbc5nS2q.",
  };
  char out[160];
  for (std::uint32_t cost = 0; cost <= 11; ++cost) {
    SCOPED_TRACE(cost);
    std::memset(out, '#', sizeof out);
    const std::int32_t n =
        schemehash::yescrypt_setting_make(yescrypt_variant::y, cost, salt, 16, out, sizeof out);
    EXPECT_EQ(n, static_cast<std::int32_t>(std::strlen(expected[cost])));
    EXPECT_STREQ(out, expected[cost]);
    EXPECT_EQ(out[n + 1], '#');
  }
  EXPECT_EQ(schemehash::yescrypt_setting_make(yescrypt_variant::gost, 3, salt, 16, out, sizeof out),
            30);
  EXPECT_STREQ(out, "$gy$j7T$9.HJux7ldvkAMpbc5nS2q.");
  EXPECT_EQ(schemehash::yescrypt_setting_make(yescrypt_variant::y, 5, salt, 20, out, sizeof out),
            34);
  EXPECT_STREQ(out, "$y$j9T$9.HJux7ldvkAMpbc5nS2qg3UZeA");
  // More than 64 bytes: the first 64, as crypt_gensalt takes them.
  std::uint8_t long_salt[80];
  std::memcpy(long_salt, salt, 64);
  std::memset(long_salt + 64, 0xff, 16);
  EXPECT_EQ(
      schemehash::yescrypt_setting_make(yescrypt_variant::y, 5, long_salt, 80, out, sizeof out),
      93);
  EXPECT_STREQ(out,
               "$y$j9T$9.HJux7ldvkAMpbc5nS2qg3UZewvIYXL1WOnmT/DVNseELj4zEKWiCByR6oNA4fpv1GFex6hNvz"
               "66paYrmR.a.");
  // crypt_gensalt refuses cost 12 and 15 bytes of salt.
  out[0] = 'x';
  EXPECT_EQ(schemehash::yescrypt_setting_make(yescrypt_variant::y, 12, salt, 16, out, sizeof out),
            -1);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(schemehash::yescrypt_setting_make(yescrypt_variant::y, 5, salt, 15, out, sizeof out),
            -1);
  // Too small a buffer by one: nothing but the empty text.
  EXPECT_EQ(schemehash::yescrypt_setting_make(yescrypt_variant::y, 5, salt, 16, out, 29), -1);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(schemehash::yescrypt_setting_make(yescrypt_variant::y, 5, salt, 16, out, 30), 29);
}

TEST(Yescrypt, SettingMakeDrawsRandomSaltAndTakesSaltText) {
  char a[160];
  char b[160];
  ASSERT_EQ(schemehash::yescrypt_setting_make(yescrypt_variant::y, 0, nullptr, 0, a, sizeof a), 29);
  ASSERT_EQ(schemehash::yescrypt_setting_make(yescrypt_variant::y, 0, nullptr, 0, b, sizeof b), 29);
  EXPECT_EQ(std::string(a, 7), "$y$j9T$");
  EXPECT_STRNE(a, b);
  yescrypt_setting s;
  ASSERT_EQ(yescrypt_read(a, &s), 0);
  EXPECT_EQ(s.salt_length, 16U);

  EXPECT_EQ(schemehash::yescrypt_setting_make_with_salt_text(yescrypt_variant::gost, 1, "abc.", a,
                                                             sizeof a),
            12);
  EXPECT_STREQ(a, "$gy$j75$abc.");
  // Text that does not decode: a lone last character, unused bits set, a
  // character outside the alphabet, more than 64 bytes.
  for (const std::string& bad :
       {std::string("abcde"), std::string("az"), std::string("ab$d"), std::string(88, 'a')}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(schemehash::yescrypt_setting_make_with_salt_text(yescrypt_variant::y, 5, bad.c_str(),
                                                               a, sizeof a),
              -1);
  }
}

TEST(Yescrypt, ReaderFields) {
  yescrypt_setting s;
  ASSERT_EQ(yescrypt_read("$y$j9T$LdJMENpBABJJ3hIHjB1Bi.", &s), 0);
  EXPECT_EQ(s.variant, yescrypt_variant::y);
  EXPECT_EQ(s.params.flavor, yescrypt_flavor::rw);
  EXPECT_EQ(s.n_log2, 12U);
  EXPECT_EQ(s.params.n, 4096U);
  EXPECT_EQ(s.params.r, 32U);
  EXPECT_EQ(s.params.p, 1U);
  EXPECT_EQ(s.params.t, 0U);
  EXPECT_EQ(s.optional_mask, 0U);
  EXPECT_EQ(s.salt_length, 16U);
  EXPECT_EQ(s.prefix_length, 7U);
  EXPECT_EQ(s.salt_text_length, 22U);
  EXPECT_FALSE(s.complete);

  ASSERT_EQ(yescrypt_read("$gy$/75/0$abcdefgh$0MMsEZiN419sHolXJe9iIS/g0slYzvFMRVZnp2vZSSA", &s), 0);
  EXPECT_EQ(s.variant, yescrypt_variant::gost);
  EXPECT_EQ(s.params.flavor, yescrypt_flavor::worm);
  EXPECT_EQ(s.params.t, 3U);
  EXPECT_EQ(s.optional_mask, 2U);
  EXPECT_EQ(s.salt_length, 6U);
  EXPECT_TRUE(s.complete);

  // p and t; an empty salt; a trailing `$` with nothing after it.
  ASSERT_EQ(yescrypt_read("$y$jD5.7$$", &s), 0);
  EXPECT_EQ(s.params.p, 11U);
  EXPECT_EQ(s.params.n, 65536U);
  EXPECT_EQ(s.salt_length, 0U);
  EXPECT_FALSE(s.complete);
  // Mask bits that name no field are kept, as the crypt library reads them.
  ASSERT_EQ(yescrypt_read("$y$j75D$abcd", &s), 0);
  EXPECT_EQ(s.optional_mask, 16U);
  EXPECT_EQ(s.params.p, 1U);
}

// Each row is something crypt_rn refuses (or, for the limits, this library
// does): read, make and check all say -1.
TEST(Yescrypt, UnreadableValues) {
  const std::string hash = "$0VoQRSq3WjXDU.r5dyEx3bs9lIvBVufPNCNqODXmIC8";
  const struct {
    const char* why;
    std::string text;
  } rows[] = {
      {"empty", ""},
      {"no prefix", "y$j9T$LdJMENpBABJJ3hIHjB1Bi."},
      {"other prefix", "$x$j9T$LdJMENpBABJJ3hIHjB1Bi."},
      {"gost without g", "$gx$j9T$abcd"},
      {"prefix only", "$y$"},
      {"short params (crypt_rn's badsalt test)", "$y$j9$PKXc3hCOSyMqdaEQArI62/$"},
      {"no $ after the params", "$y$j9T"},
      {"flavor 2", "$y$095$abcd"},
      {"flavor 46", "$y$i95$abcd"},
      {"flavor past the alphabet", "$y$!95$abcd"},
      {"log2 N = 1", "$y$j.5$abcd"},
      {"log2 N = 32", "$y$jT5$abcd"},
      {"g present", "$y$j751.$abcd"},
      {"NROM present", "$y$j755.$abcd"},
      {"mask with p but no p", "$y$j75.$abcd"},
      {"classic with t", "$y$.75/.$abcd"},
      {"rw with N / p = 2", "$y$j0..0$abcd"},
      {"r p = 2^30", "$y$/0w1rD.w1rC$abcd"},
      {"salt with a lone last character", "$y$j75$abcde" + hash},
      {"salt with unused bits set", "$y$j75$az" + hash},
      {"salt of 66 bytes", "$y$j75$" + std::string(88, 'a') + hash},
      {"salt with a character outside the alphabet", "$y$j75$ab-d" + hash},
      {"a space", "$y$j75$ab d" + hash},
      {"a colon", "$y$j75$ab:d" + hash},
      {"a character above 0x7e", "$y$j75$ab\x80\x64" + hash},
      {"340 characters", "$y$j75$abcd$" + std::string(328, 'a')},
      {"memory 3 * 2^31 (N = 2^14, r = 1024, p = 3)", "$y$/Bs5D./$abcd"},
      {"work 9 * 2^22 (N = 2^14, r = 256, t = 8)", "$y$jBnD/5$abcd"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    yescrypt_setting s;
    EXPECT_EQ(yescrypt_read(row.text.c_str(), &s), -1);
    EXPECT_EQ(make("pw", row.text), "(-1)");
    EXPECT_EQ(check("pw", row.text), -1);
  }
}

// The limits exactly, read only: 128 r N p = 2^31 is in and one power of 2
// more is out; N r p (t + 1) = 2^25 is in and the next t is out. A value
// past either is refused by check before anything is mapped.
TEST(Yescrypt, LimitsJustInsideAndJustOutside) {
  const struct {
    const char* why;
    const char* text;
    std::int32_t expected;
  } rows[] = {
      {"memory 2^31: N = 2^14, r = 1024", "$y$/Bs5D$abcd", 0},
      {"memory 2^32: N = 2^15, r = 1024", "$y$/Cs5D$abcd", -1},
      {"work 2^25: N = 2^12, r = 1024, t = 7", "$y$/9s5D/4$abcd", 0},
      {"work 9 * 2^22: N = 2^12, r = 1024, t = 8", "$y$/9s5D/5$abcd", -1},
      {"339 characters",
       "$y$j75$abcd$"
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaaaaa",
       0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    yescrypt_setting s;
    EXPECT_EQ(yescrypt_read(row.text, &s), row.expected);
  }
  scrypt_region region;
  schemehash::scrypt_region_init(&region);
  for (const char* outside : {"$y$/Cs5D$abcd", "$y$/9s5D/5$abcd"}) {
    const std::string stored =
        std::string(outside) + "$0VoQRSq3WjXDU.r5dyEx3bs9lIvBVufPNCNqODXmIC8";
    EXPECT_EQ(schemehash::yescrypt_region_check(&region, bytes("pw"), 2, stored.c_str()), -1);
    EXPECT_EQ(region.mapping, nullptr) << "mapped before refusing";
  }
}

TEST(Yescrypt, RoundTripsAndPasswordsCryptCannotCarry) {
  char setting[160];
  char value[256];
  ASSERT_GT(schemehash::yescrypt_setting_make_with_salt_text(yescrypt_variant::y, 1, "saltsalt",
                                                             setting, sizeof setting),
            0);
  for (const std::string& pw : {std::string(), std::string("p"), std::string(511, '\xff')}) {
    SCOPED_TRACE(pw.size());
    ASSERT_GT(yescrypt_make(bytes(pw), size32(pw), setting, value, sizeof value), 0);
    EXPECT_EQ(check(pw, value), 0);
    EXPECT_EQ(check(pw + "q", value), 1);
    // Making from the whole value gives it back.
    EXPECT_EQ(make(pw, value), value);
  }
  const std::string with_nul("pass\0word", 9);
  const std::string too_long(512, 'a');
  for (const std::string& pw : {with_nul, too_long}) {
    SCOPED_TRACE(pw.size());
    value[0] = 'x';
    EXPECT_EQ(yescrypt_make(bytes(pw), size32(pw), setting, value, sizeof value), -1);
    EXPECT_EQ(value[0], '\0');
  }
  ASSERT_GT(yescrypt_make(bytes("pass"), 4, setting, value, sizeof value), 0);
  EXPECT_EQ(check(with_nul, value), 1);
  EXPECT_EQ(check(too_long, value), 1);
  // A complete value is needed for a check.
  EXPECT_EQ(check("pass", setting), -1);
}

TEST(Yescrypt, HashWithUnusedBitsSetNeverMatches) {
  const std::string v = crypt_rn_values[1].value;
  const std::string pw = text_of_hex(crypt_rn_values[1].password_hex);
  ASSERT_EQ(check(pw, v), 0);
  // The last of 43 characters carries 4 bits of the hash and 2 unused.
  const std::string alphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string odd = v;
  odd.back() = alphabet[alphabet.find(odd.back()) ^ 16U];
  yescrypt_setting s;
  ASSERT_EQ(yescrypt_read(odd.c_str(), &s), 0);
  EXPECT_TRUE(s.complete);
  EXPECT_EQ(check(pw, odd), 1);
}

TEST(Yescrypt, MakeHonoursTheCapacity) {
  const char* setting = "$y$j75$abcd";
  const std::string full = make("pw", setting);
  ASSERT_EQ(full.size(), 55U);
  char out[64];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(yescrypt_make(bytes("pw"), 2, setting, out, 55), -1);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[1], '#');
  EXPECT_EQ(yescrypt_make(bytes("pw"), 2, setting, out, 56), 55);
  EXPECT_EQ(std::string(out), full);
  EXPECT_EQ(out[56], '#');
  EXPECT_EQ(yescrypt_make(bytes("pw"), 2, setting, out, 0), -1);
}

// The key derivation itself: out_length other than 32 follows yescrypt's
// rule for short keys (the SCRAM step on a full 32-byte key, cut), and long
// ones are PBKDF2's longer output through the same steps.
TEST(Yescrypt, DeriveShortAndLongKeys) {
  const schemehash::yescrypt_params p{yescrypt_flavor::rw, 16, 1, 1, 0};
  std::uint8_t k32[32];
  std::uint8_t k5[5];
  std::uint8_t k40[40];
  ASSERT_EQ(schemehash::yescrypt_derive(nullptr, &p, bytes("pw"), 2, bytes("salt"), 4, k32, 32), 0);
  ASSERT_EQ(schemehash::yescrypt_derive(nullptr, &p, bytes("pw"), 2, bytes("salt"), 4, k5, 5), 0);
  ASSERT_EQ(schemehash::yescrypt_derive(nullptr, &p, bytes("pw"), 2, bytes("salt"), 4, k40, 40), 0);
  EXPECT_EQ(std::memcmp(k5, k32, 5), 0);
  EXPECT_EQ(std::memcmp(k40, k32, 32), 0);
  const schemehash::yescrypt_params bad[] = {
      {yescrypt_flavor::rw, 8, 1, 4, 0},                   // N / p = 2
      {yescrypt_flavor::classic, 16, 1, 1, 1},             // classic with t
      {yescrypt_flavor::worm, 2, 1, 1, 0},                 // N = 2
      {yescrypt_flavor::worm, 24, 1, 1, 0},                // not a power of 2
      {static_cast<yescrypt_flavor>(0x0b2), 16, 1, 1, 0},  // another pwxform setting
  };
  for (const auto& b : bad) {
    EXPECT_EQ(schemehash::yescrypt_derive(nullptr, &b, bytes("pw"), 2, nullptr, 0, k32, 32), -1);
  }
}

// Several values side by side: under every kernel, for every flavor, with
// p above 1, t and the pre-hash of large read-write values, and for counts
// that run a kernel's groups of values and the rest one at a time, value i's
// key is exactly the one yescrypt_derive gives it alone (which the published
// values check), and nothing is written past the last key. The cheap
// parameters take every count up to scrypt_many_max; the pre-hash's
// (16 MiB a value) one more than the widest read-write group.
TEST_F(YescryptKernels, ManyValuesEachTheKeyOfOneAlone) {
  const struct {
    schemehash::yescrypt_params params;
    std::uint32_t length;
    std::uint32_t most;
  } rows[] = {
      {{yescrypt_flavor::classic, 16, 2, 1, 0}, 32, schemehash::scrypt_many_max},
      {{yescrypt_flavor::worm, 32, 1, 2, 2}, 32, schemehash::scrypt_many_max},
      {{yescrypt_flavor::rw, 64, 2, 1, 0}, 32, schemehash::scrypt_many_max},
      {{yescrypt_flavor::rw, 32, 1, 3, 1}, 7, schemehash::scrypt_many_max},
      {{yescrypt_flavor::rw, 4096, 32, 1, 0}, 32, schemehash::detail::smix_avx512_widths.rw + 1},
  };
  std::vector<std::string> pw;
  std::vector<std::string> salt;
  std::vector<schemehash::scrypt_input> in;
  for (std::uint32_t i = 0; i < schemehash::scrypt_many_max; ++i) {
    pw.push_back(std::string(i * 7 % 23, static_cast<char>('a' + i)));
    salt.push_back(std::string(i * 5 % 17, static_cast<char>('0' + i)));
  }
  for (std::uint32_t i = 0; i < schemehash::scrypt_many_max; ++i) {
    in.push_back({bytes(pw[i]), size32(pw[i]), bytes(salt[i]), size32(salt[i])});
  }
  for (const auto& row : rows) {
    const schemehash::yescrypt_params& q = row.params;
    SCOPED_TRACE("flavor " + std::to_string(static_cast<int>(q.flavor)) +
                 " N=" + std::to_string(q.n) + " r=" + std::to_string(q.r) +
                 " p=" + std::to_string(q.p) + " t=" + std::to_string(q.t));
    ASSERT_TRUE(schemehash::detail::smix_force_kernel(smix_kernel::portable));
    std::string alone;
    for (std::uint32_t i = 0; i < row.most; ++i) {
      std::string key(row.length, '\0');
      ASSERT_EQ(schemehash::yescrypt_derive(
                    nullptr, &q, in[i].password, in[i].password_length, in[i].salt,
                    in[i].salt_length, reinterpret_cast<std::uint8_t*>(key.data()), row.length),
                0);
      alone += key;
    }
    for (const smix_kernel k : kernels) {
      if (!schemehash::detail::smix_force_kernel(k)) continue;
      SCOPED_TRACE(static_cast<int>(k));
      scrypt_region regions[schemehash::scrypt_many_max];
      for (auto& region : regions) schemehash::scrypt_region_init(&region);
      const std::uint32_t first = row.most == schemehash::scrypt_many_max ? 1 : row.most;
      for (std::uint32_t count = first; count <= row.most; ++count) {
        SCOPED_TRACE("count " + std::to_string(count));
        std::string out(std::size_t{count} * row.length + 8, '\xee');
        ASSERT_EQ(schemehash::yescrypt_derive_many(regions, &q, in.data(), count,
                                                   reinterpret_cast<std::uint8_t*>(out.data()),
                                                   row.length),
                  0);
        EXPECT_EQ(out.substr(0, std::size_t{count} * row.length),
                  alone.substr(0, std::size_t{count} * row.length));
        EXPECT_EQ(out.substr(std::size_t{count} * row.length), std::string(8, '\xee'));
      }
      for (auto& region : regions) schemehash::scrypt_region_free(&region);
    }
  }
}

// The process's peak resident memory grows by the value's memory (16 MiB at
// the default cost, the pre-hash inside it) and little more. Skipped under
// the sanitizers, whose shadow memory grows with it, and under an emulator.
long peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST(Yescrypt, PeakMemoryIsTheCostAndLittleMore) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory";
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer's shadow memory";
#endif
#endif
  if (std::strlen(SCHEMEHASH_TEST_EMULATOR) != 0) GTEST_SKIP() << "under an emulator";
  const long before = peak_kib();
  if (before < 0) GTEST_SKIP() << "no VmHWM in /proc/self/status";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(make("pw", "$y$j9T$LdJMENpBABJJ3hIHjB1Bi.").size(), 73U);
  }
  EXPECT_LE(peak_kib() - before, 16 * 1024 + 1024);
}

}  // namespace
