#include "schemehash/scheme/scheme.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#if SCHEMEHASH_HAVE_OPENSSL
#include <openssl/evp.h>
#include <openssl/md4.h>
#include <openssl/md5.h>
#include <openssl/ripemd.h>
#include <openssl/sha.h>
#endif

#include "heap_switch.hpp"
#include "schemehash/digest/sha1.hpp"
#include "schemehash/support/arena.hpp"
#include "schemehash/verify/scheme_verify.hpp"

namespace {

using schemehash::scheme_id;
using schemehash::scheme_make;

const std::string horse = "correct horse";

// What the table must hold, row by row: the tag, whether it is salted, and
// its digest's length in bytes.
struct Expected {
  scheme_id id;
  const char* name;
  bool salted;
  std::size_t digest_length;
};
const Expected schemes[] = {
    {scheme_id::md4, "MD4", false, 16},       {scheme_id::md5, "MD5", false, 16},
    {scheme_id::smd5, "SMD5", true, 16},      {scheme_id::rmd160, "RMD160", false, 20},
    {scheme_id::sha, "SHA", false, 20},       {scheme_id::ssha, "SSHA", true, 20},
    {scheme_id::sha256, "SHA256", false, 32}, {scheme_id::ssha256, "SSHA256", true, 32},
    {scheme_id::sha384, "SHA384", false, 48}, {scheme_id::ssha384, "SSHA384", true, 48},
    {scheme_id::sha512, "SHA512", false, 64}, {scheme_id::ssha512, "SSHA512", true, 64},
};

// The rows past the digest schemes: the name, and the other name that
// scheme_lookup also takes.
struct Named {
  scheme_id id;
  const char* name;
  const char* other_name;
};
const Named other_schemes[] = {
    {scheme_id::md5_crypt, "MD5-CRYPT", nullptr},
    {scheme_id::apr1, "APR1", nullptr},
    {scheme_id::sha256_crypt, "SHA256-CRYPT", nullptr},
    {scheme_id::sha512_crypt, "SHA512-CRYPT", nullptr},
    {scheme_id::bcrypt, "BCRYPT", "BLF-CRYPT"},
    {scheme_id::bcrypt_2y, "BCRYPT-2Y", nullptr},
    {scheme_id::argon2id, "ARGON2ID", nullptr},
    {scheme_id::argon2i, "ARGON2I", nullptr},
    {scheme_id::pbkdf2_sha1, "PBKDF2-SHA1", nullptr},
};

std::uint32_t u32(std::size_t n) { return static_cast<std::uint32_t>(n); }
const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

constexpr std::size_t guard = 16;

// scheme_make into a buffer of `cap` bytes and `guard` more, all '#' first;
// checks that nothing at or past the NUL (or the capacity) was written and
// that the result is the length of the text, and returns the text.
std::string make(scheme_id id, const std::string& pw, const std::string& salt) {
  const std::int32_t want = schemehash::scheme_stored_length(id, u32(salt.size()));
  EXPECT_GE(want, 0);
  const auto cap = static_cast<std::size_t>(want < 0 ? 0 : want) + 1;
  std::vector<char> out(cap + guard, '#');
  const std::int32_t r = scheme_make(id, bytes(pw), u32(pw.size()), bytes(salt), u32(salt.size()),
                                     out.data(), u32(cap));
  EXPECT_EQ(r, want);
  if (r < 0) return "";
  const auto n = static_cast<std::size_t>(r);
  EXPECT_EQ(out[n], '\0');
  EXPECT_EQ(std::string(out.data() + n + 1, guard), std::string(guard, '#'));
  return std::string(out.data(), n);
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xff);
  return s;
}

std::string bytes_0x80_to_0xff() {
  std::string s;
  for (int b = 0x80; b <= 0xff; ++b) s += static_cast<char>(b);
  return s;
}

TEST(Scheme, NamesEveryRowAndFindsItByTagWithOrWithoutBracesInAnyCase) {
  for (const Expected& e : schemes) {
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(schemehash::scheme_name(e.id), e.name);
    EXPECT_EQ(schemehash::scheme_salted(e.id), e.salted);
    std::string lower = e.name;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    std::string mixed = lower;
    mixed[0] = e.name[0];
    for (const std::string& name :
         {std::string(e.name), lower, mixed, "{" + std::string(e.name) + "}", "{" + lower + "}",
          "{" + mixed + "}"}) {
      SCOPED_TRACE(name);
      scheme_id id = static_cast<scheme_id>(999);
      EXPECT_EQ(schemehash::scheme_lookup(name.c_str(), &id), 0);
      EXPECT_EQ(id, e.id);
    }
  }
  for (const Named& n : other_schemes) {
    SCOPED_TRACE(n.name);
    EXPECT_STREQ(schemehash::scheme_name(n.id), n.name);
    EXPECT_TRUE(schemehash::scheme_salted(n.id));
    std::string lower = n.name;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    std::vector<std::string> names = {n.name, lower, "{" + lower + "}"};
    if (n.other_name != nullptr) names.push_back(n.other_name);
    for (const std::string& name : names) {
      scheme_id id = static_cast<scheme_id>(999);
      EXPECT_EQ(schemehash::scheme_lookup(name.c_str(), &id), 0) << name;
      EXPECT_EQ(id, n.id) << name;
    }
  }
  // The table holds these rows and no others: the ids past them name nothing.
  const auto rows = static_cast<std::uint32_t>(std::size(schemes) + std::size(other_schemes));
  for (std::uint32_t i = 0; i < rows; ++i) {
    EXPECT_NE(schemehash::scheme_name(static_cast<scheme_id>(i)), nullptr) << "id " << i;
  }
  for (const std::uint32_t i : {rows, rows + 1, 0xffffffffU}) {
    SCOPED_TRACE(::testing::Message() << "id " << i);
    EXPECT_EQ(schemehash::scheme_name(static_cast<scheme_id>(i)), nullptr);
    EXPECT_FALSE(schemehash::scheme_salted(static_cast<scheme_id>(i)));
  }
}

TEST(Scheme, LookupRefusesWhatNamesNoScheme) {
  const std::string names[] = {
      "",
      "{",
      "}",
      "{}",
      "{SSHA",
      "SSHA}",
      "{{SSHA}}",
      " SSHA",
      "SSHA ",
      "{SSHA} ",
      "{ SSHA}",
      "SSH",
      "SSHAA",
      "SHA1",
      "CRYPT",
      "{CRYPT}",
      "S",
      "MD",
      std::string("SSHA\0x", 6),
      "SHA224",
      "{SSHA1}",
      "SHA-256",
      "SSHA2560",
      "{SHA512",
      "\xd3SHA",
      "SSHA\n",
      "{SSHA}x",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::Message() << '"' << name << '"');
    scheme_id id = static_cast<scheme_id>(999);
    const bool embedded_nul = name.size() != std::strlen(name.c_str());
    EXPECT_EQ(schemehash::scheme_lookup(name.c_str(), &id), embedded_nul ? 0 : -1);
    EXPECT_EQ(id, embedded_nul ? scheme_id::ssha : static_cast<scheme_id>(999));
  }
  scheme_id id = scheme_id::md4;
  EXPECT_EQ(schemehash::scheme_lookup(nullptr, &id), -1);
  EXPECT_EQ(id, scheme_id::md4);
  EXPECT_EQ(schemehash::scheme_lookup("SSHA", nullptr), -1);
}

// Values that other tools made, so that the table's layout is pinned where
// no OpenSSL is at hand too: the schemehash program's lines for "correct
// horse" (fixed in cli_test); values made with /usr/bin/python3 and passlib
// 1.7.4 (passlib.hash.ldap_salted_sha1.using(salt=...).hash(pw), and
// ldap_salted_md5, ldap_salted_sha256 and ldap_salted_sha512 alike); and,
// for the SHA-2 values passlib does not make, the Base64 of python3's
// hashlib digests (hashlib.sha256(pw).digest(), sha384 and sha512 alike, and
// sha384(pw + salt).digest() + salt), each checked against
// `openssl dgst -binary | base64`.
TEST(Scheme, MakesTheValuesOtherToolsMade) {
  struct Case {
    scheme_id id;
    std::string password;
    std::string salt;
    const char* stored;
  };
  const std::string umlauts = "p\xc3\xa4ssw\xc3\xb6rd";
  const Case cases[] = {
      {scheme_id::md4, horse, "", "{MD4}tP5dKtSfE2+VenprHAKc0g=="},
      {scheme_id::md5, horse, "", "{MD5}PLTnMmMfR+brlh80VUt83g=="},
      {scheme_id::rmd160, horse, "", "{RMD160}QkVz67oc4avGGKQWF495rYNELfw="},
      {scheme_id::sha, horse, "", "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A="},
      {scheme_id::ssha, horse, "NaCl", "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs"},
      {scheme_id::smd5, horse, "NaCl", "{SMD5}WvNhLLitFNNM0XshzutEnU5hQ2w="},
      {scheme_id::ssha, "", std::string("\0\1\2\3", 4), "{SSHA}oCoFsCW5KMA5zxrn6O4E58GQwNsAAQID"},
      {scheme_id::smd5, "", std::string("\0\1\2\3", 4), "{SMD5}N7Wa/VknJfkwXkhKXX9RaAABAgM="},
      {scheme_id::ssha, umlauts, "0123456789abcdef",
       "{SSHA}8kHG+5ZCSxD8V9tGq5BLYjUCWjswMTIzNDU2Nzg5YWJjZGVm"},
      {scheme_id::smd5, umlauts, "0123456789abcdef",
       "{SMD5}b33ciohZjEHRPFnrV/iX5DAxMjM0NTY3ODlhYmNkZWY="},
      {scheme_id::ssha, horse, "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8",
       "{SSHA}rN2OC9OLxpoWDNQIhn6oYNu8fuX//v38+/r5+A=="},
      {scheme_id::smd5, horse, "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8",
       "{SMD5}PFdnIDUvdXYLo3DEg/agdP/+/fz7+vn4"},
      {scheme_id::sha256, horse, "", "{SHA256}QQTTb42iwlQ0n4WDZ5Pr4CngyVcGOjTJHC6SAxh7VjE="},
      {scheme_id::sha384, horse, "",
       "{SHA384}ArIKby67E2Cppg9M+QhXNj7UGcAisSFWfOX5HG45Zk+3j9YCNMSli1v8cUWumDKS"},
      {scheme_id::sha512, horse, "",
       "{SHA512}VraY3v7bWkNbY0r+MyC7rz/c2SC2xQOkRvx7endrKY1HnRumqLYX"
       "gI6wv1ec6aldZoNHvKtxSQhayTyyeZUZew=="},
      {scheme_id::ssha256, horse, "NaCl",
       "{SSHA256}RZt1ffPUBCPIm1ExiBme2/Pq6LjxmOV+UuwTDxYUEXlOYUNs"},
      {scheme_id::ssha256, "", std::string("\0\1\2\3", 4),
       "{SSHA256}BU7ewdAhH2JP7Qy8qdT5QAsOSRxDdCryxbCr6/DJkNgAAQID"},
      {scheme_id::ssha256, umlauts, "0123456789abcdef",
       "{SSHA256}iY5l1iCoBw42K0l2kdVL6BJ5oHaArv8nnhC1oXR12SowMTIzNDU2Nzg5YWJjZGVm"},
      {scheme_id::ssha256, horse, "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8",
       "{SSHA256}E95ReX8SvEOOxf8G/92M8IJCIVCxh3jdMY6TyzhUI+b//v38+/r5+A=="},
      {scheme_id::ssha384, horse, "NaCl",
       "{SSHA384}32MbhcRky/sHUa/FOhCDZvdLJP44J5zC9+Hcz+eDLsmO6BURQb5yVQ6ovGKIIUNJTmFDbA=="},
      {scheme_id::ssha512, horse, "NaCl",
       "{SSHA512}xdqJoPZy0z2ISyVALjTvBo5x9AkjiFnWKH0NsOP4U82KzmxCREKHlAwAwogawzZlmhW7qTj1fJZE7cut"
       "ApWFGE5hQ2w="},
      {scheme_id::ssha512, "", std::string("\0\1\2\3", 4),
       "{SSHA512}TsVLCeKyCd25pnhSK7RRdAxRP0iMsnoIg2MHGFcXRRQZIANq69t4wLTNeDpKbuzJN6QMYQTkJ1EtcJpj"
       "S0EvYAABAgM="},
      {scheme_id::ssha512, umlauts, "0123456789abcdef",
       "{SSHA512}p5lNOIhga1GJfMq8lEIVNue2qoFYDBHRVajBfOJ7ZrU80T93QMef91xesavGGtj3NmqOGcXYOx6YE9pE"
       "ZMmVxTAxMjM0NTY3ODlhYmNkZWY="},
      {scheme_id::ssha512, horse, "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8",
       "{SSHA512}O4McAwm4hmCwEjAxUp3Z0jxvNhhfqg5vdAfPGvdk2plGhIOf5j9KxBtggrgIgpOUFabPhWDVUCSsUBtM"
       "ZCVgH//+/fz7+vn4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(make(c.id, c.password, c.salt), c.stored);
  }
  // A null password of length 0 is the empty password.
  char out[40];
  ASSERT_EQ(scheme_make(scheme_id::sha, nullptr, 0, nullptr, 0, out, sizeof out), 33);
  EXPECT_STREQ(out, "{SHA}2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
}

#if SCHEMEHASH_HAVE_OPENSSL
// The raw digest of `m` by OpenSSL's own function for the row's digest.
std::string openssl_digest(scheme_id id, const std::string& m) {
  const auto* p = reinterpret_cast<const unsigned char*>(m.data());
  unsigned char d[EVP_MAX_MD_SIZE];
  std::size_t n = 0;
  switch (id) {
    case scheme_id::md4:
      MD4(p, m.size(), d);
      n = MD4_DIGEST_LENGTH;
      break;
    case scheme_id::md5:
    case scheme_id::smd5:
      MD5(p, m.size(), d);
      n = MD5_DIGEST_LENGTH;
      break;
    case scheme_id::rmd160:
      RIPEMD160(p, m.size(), d);
      n = RIPEMD160_DIGEST_LENGTH;
      break;
    case scheme_id::sha:
    case scheme_id::ssha:
      SHA1(p, m.size(), d);
      n = SHA_DIGEST_LENGTH;
      break;
    case scheme_id::sha256:
    case scheme_id::ssha256:
      SHA256(p, m.size(), d);
      n = SHA256_DIGEST_LENGTH;
      break;
    case scheme_id::sha384:
    case scheme_id::ssha384:
      SHA384(p, m.size(), d);
      n = SHA384_DIGEST_LENGTH;
      break;
    case scheme_id::sha512:
    case scheme_id::ssha512:
      SHA512(p, m.size(), d);
      n = SHA512_DIGEST_LENGTH;
      break;
    default:
      ADD_FAILURE() << "no digest row";
      break;
  }
  return std::string(reinterpret_cast<char*>(d), n);
}

// "{TAG}" and Base64 of digest(password || salt) || salt, by OpenSSL alone.
std::string openssl_value(const Expected& e, const std::string& pw, const std::string& salt) {
  const std::string raw = openssl_digest(e.id, pw + salt) + salt;
  EXPECT_EQ(raw.size(), e.digest_length + salt.size());
  std::vector<unsigned char> text(4 * (raw.size() + 2) / 3 + 1);
  const int n = EVP_EncodeBlock(text.data(), reinterpret_cast<const unsigned char*>(raw.data()),
                                static_cast<int>(raw.size()));
  return "{" + std::string(e.name) + "}" +
         std::string(reinterpret_cast<char*>(text.data()), static_cast<std::size_t>(n));
}

// Every row, with salts of every length modulo 3 (the digest and the salt
// share the Base64 group where the digest ends), the shortest and longest
// that the programs take, and a long one.
TEST(Scheme, MakesWhatOpensslComputes) {
  const std::vector<std::string> passwords = {
      "", horse, std::string("a\0b", 3), bytes_0x80_to_0xff(), std::string(1000, 'p'),
  };
  const std::size_t salt_lengths[] = {1, 2, 3, 4, 5, 8, 16, 63, 64, 65, 1000};
  for (const Expected& e : schemes) {
    for (std::size_t p = 0; p < passwords.size(); ++p) {
      const std::string& pw = passwords[p];
      if (!e.salted) {
        SCOPED_TRACE(::testing::Message() << e.name << " password " << p);
        EXPECT_EQ(make(e.id, pw, ""), openssl_value(e, pw, ""));
        continue;
      }
      for (const std::size_t n : salt_lengths) {
        SCOPED_TRACE(::testing::Message() << e.name << " password " << p << " salt of " << n);
        const std::string salt = random_bytes(n, static_cast<unsigned>(n + p));
        EXPECT_EQ(make(e.id, pw, salt), openssl_value(e, pw, salt));
      }
    }
  }
}
#endif

// What scheme_make writes, scheme_verify accepts for that password and no
// other, for every row.
TEST(Scheme, MadeValuesVerifyForTheirPasswordOnly) {
  const std::vector<std::string> passwords = {
      "",
      horse,
      std::string("\0", 1),
      std::string("pass\0word", 9),
      bytes_0x80_to_0xff(),
      std::string(5000, 'x') + "y",
  };
  const std::vector<std::string> salts = {
      std::string(1, '\0'), "NaCl", random_bytes(8, 8), random_bytes(64, 64), bytes_0x80_to_0xff(),
  };
  for (const Expected& e : schemes) {
    for (std::size_t p = 0; p < passwords.size(); ++p) {
      const std::size_t salt_count = e.salted ? salts.size() : 1;
      for (std::size_t s = 0; s < salt_count; ++s) {
        SCOPED_TRACE(::testing::Message() << e.name << " password " << p << " salt " << s);
        const std::string salt = e.salted ? salts[s] : "";
        const std::string value = make(e.id, passwords[p], salt);
        for (std::size_t q = 0; q < passwords.size(); ++q) {
          EXPECT_EQ(schemehash::scheme_verify(bytes(passwords[q]), u32(passwords[q].size()),
                                              value.c_str()),
                    p == q ? 0 : 1)
              << "checked with password " << q;
        }
      }
    }
  }
}

// The first id past the table.
const scheme_id unknown = static_cast<scheme_id>(std::size(schemes));

TEST(Scheme, StoredLengthIsWhatMakeWritesAndFitsTheCapacity) {
  for (const Expected& e : schemes) {
    for (std::uint32_t n = 0; n <= 70; ++n) {
      SCOPED_TRACE(::testing::Message() << e.name << " salt of " << n);
      const std::int32_t length = schemehash::scheme_stored_length(e.id, n);
      if (e.salted != (n > 0)) {
        EXPECT_EQ(length, -1);
        continue;
      }
      const std::size_t raw = e.digest_length + n;
      EXPECT_EQ(length, static_cast<std::int32_t>(std::strlen(e.name) + 2 + 4 * ((raw + 2) / 3)));
      EXPECT_EQ(static_cast<std::int32_t>(make(e.id, horse, random_bytes(n, n)).size()), length);
      if (n <= schemehash::scheme_salt_max_length) {
        EXPECT_LT(length, static_cast<std::int32_t>(schemehash::scheme_value_capacity));
      }
    }
  }
  EXPECT_EQ(schemehash::scheme_stored_length(scheme_id::ssha, 0xffffffffU), -1);
  EXPECT_EQ(schemehash::scheme_stored_length(unknown, 0), -1);
  EXPECT_EQ(schemehash::scheme_stored_length(unknown, 8), -1);
  EXPECT_LE(schemehash::scheme_salt_min_length, schemehash::scheme_salt_default_length);
  EXPECT_LE(schemehash::scheme_salt_default_length, schemehash::scheme_salt_max_length);
}

// Every refusal: -1, an empty string when there is room for it, and not a
// byte written past it.
TEST(Scheme, RefusesEachFailureWithoutWritingPastTheCapacity) {
  const std::string salt = "NaCl";
  const auto* pw = bytes(horse);
  const auto* s = bytes(salt);
  const std::uint32_t ssha_length = 38;  // {SSHA} and 32 characters
  const std::uint32_t sha_length = 33;   // {SHA} and 28 characters
  struct Case {
    const char* why;
    scheme_id id;
    const std::uint8_t* password;
    std::uint32_t len;
    const std::uint8_t* salt;
    std::uint32_t salt_length;
    std::uint32_t cap;
  };
  const Case cases[] = {
      {"no room for the NUL", scheme_id::ssha, pw, 13, s, 4, ssha_length},
      {"no room for the last group", scheme_id::ssha, pw, 13, s, 4, ssha_length - 3},
      {"unsalted, no room for the NUL", scheme_id::sha, pw, 13, nullptr, 0, sha_length},
      {"room for the tag only", scheme_id::sha, pw, 13, nullptr, 0, 6},
      {"room for the NUL only", scheme_id::ssha, pw, 13, s, 4, 1},
      {"no room at all", scheme_id::ssha, pw, 13, s, 4, 0},
      {"unknown scheme", unknown, pw, 13, s, 4, 100},
      {"unknown unsalted scheme", unknown, pw, 13, nullptr, 0, 100},
      {"unknown scheme, all bits", static_cast<scheme_id>(0xffffffffU), pw, 13, s, 4, 100},
      {"salt for an unsalted scheme", scheme_id::sha, pw, 13, s, 4, 100},
      {"salt for MD4", scheme_id::md4, pw, 13, s, 1, 100},
      {"empty salt for a salted scheme", scheme_id::ssha, pw, 13, s, 0, 100},
      {"no salt for SMD5", scheme_id::smd5, pw, 13, nullptr, 0, 100},
      {"null salt with a length", scheme_id::ssha, pw, 13, nullptr, 4, 100},
      {"null password with a length", scheme_id::ssha, nullptr, 13, s, 4, 100},
      {"null password with a length, unsalted", scheme_id::md5, nullptr, 1, nullptr, 0, 100},
      {"a salt too long for any value", scheme_id::ssha, pw, 13, s, 0xffffffffU, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<char> out(c.cap + guard, '#');
    EXPECT_EQ(scheme_make(c.id, c.password, c.len, c.salt, c.salt_length, out.data(), c.cap), -1);
    const std::size_t empty = c.cap > 0 ? 1 : 0;
    if (c.cap > 0) {
      EXPECT_EQ(out[0], '\0');
    }
    EXPECT_EQ(std::string(out.data() + empty, out.size() - empty),
              std::string(out.size() - empty, '#'));
  }
  // A null output: nothing to write into, for a good request too.
  EXPECT_EQ(scheme_make(scheme_id::ssha, pw, 13, s, 4, nullptr, 100), -1);
  EXPECT_EQ(scheme_make(scheme_id::ssha, pw, 13, s, 4, nullptr, 0), -1);
  // The capacity that holds the value and its NUL exactly is enough.
  std::vector<char> out(ssha_length + 1 + guard, '#');
  EXPECT_EQ(scheme_make(scheme_id::ssha, pw, 13, s, 4, out.data(), ssha_length + 1),
            static_cast<std::int32_t>(ssha_length));
  EXPECT_EQ(std::string(out.data(), ssha_length + 1 + guard),
            std::string("{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs", ssha_length + 1) +
                std::string(guard, '#'));
}

// The SHA-1 schemes leave no message schedule behind.
TEST(Scheme, MakeWipesTheSha1Workspace) {
  const std::string salt = random_bytes(300, 2);
  for (const scheme_id id : {scheme_id::sha, scheme_id::ssha}) {
    SCOPED_TRACE(schemehash::scheme_name(id));
    std::memset(schemehash::sha1_workspace, 0x5c, sizeof schemehash::sha1_workspace);
    EXPECT_FALSE(make(id, horse, schemehash::scheme_salted(id) ? salt : "").empty());
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(schemehash::sha1_workspace[i], 0U) << i;
  }
}

// No heap and no arena, for every row and a salt far longer than a digest.
TEST(Scheme, AllocatesNothing) {
  ASSERT_EQ(schemehash::arena_remaining, 4096U) << "run each case in a fresh process";
  const std::string salt = random_bytes(1000, 1);
  std::vector<char> out(2000);
  std::vector<std::int32_t> results;
  results.reserve(std::size(schemes));
  {
    const heap_switch::scope watch(0);
    for (const Expected& e : schemes) {
      results.push_back(scheme_make(e.id, bytes(horse), u32(horse.size()), bytes(salt),
                                    e.salted ? u32(salt.size()) : 0U, out.data(), u32(out.size())));
    }
  }
  EXPECT_EQ(heap_switch::seen.malloc_calls, 0U);
  EXPECT_EQ(schemehash::arena_remaining, 4096U);
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(schemes[i].name);
    EXPECT_EQ(results[i],
              schemehash::scheme_stored_length(schemes[i].id, schemes[i].salted ? 1000U : 0U));
  }
}

}  // namespace
