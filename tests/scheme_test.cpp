#include "schemehash/scheme/scheme.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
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
#include "schemehash/crypt/bcrypt.hpp"
#include "schemehash/crypt/sha_crypt.hpp"
#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/sha1.hpp"
#include "schemehash/support/arena.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash::scheme_error;
using schemehash::scheme_form;
using schemehash::scheme_id;
using schemehash::scheme_make;
using schemehash::scheme_params;
using schemehash::scheme_status;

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
    {scheme_id::pbkdf2_sha256, "PBKDF2-SHA256", nullptr},
    {scheme_id::pbkdf2_sha512, "PBKDF2-SHA512", nullptr},
    {scheme_id::pbkdf2_sha256_389, "PBKDF2_SHA256", nullptr},
    {scheme_id::yescrypt, "YESCRYPT", nullptr},
    {scheme_id::gost_yescrypt, "GOST-YESCRYPT", nullptr},
    {scheme_id::scrypt, "SCRYPT", nullptr},
    {scheme_id::scram_sha1, "SCRAM-SHA-1", nullptr},
    {scheme_id::scram_sha256, "SCRAM-SHA-256", nullptr},
    {scheme_id::phpass, "PHPASS", nullptr},
    {scheme_id::drupal7, "DRUPAL7", nullptr},
    {scheme_id::wordpress, "WORDPRESS", nullptr},
    {scheme_id::django_pbkdf2_sha256, "DJANGO-PBKDF2-SHA256", nullptr},
    {scheme_id::django_pbkdf2_sha1, "DJANGO-PBKDF2-SHA1", nullptr},
    {scheme_id::django_argon2, "DJANGO-ARGON2", nullptr},
    {scheme_id::django_bcrypt_sha256, "DJANGO-BCRYPT-SHA256", nullptr},
    {scheme_id::django_scrypt, "DJANGO-SCRYPT", nullptr},
    {scheme_id::werkzeug_pbkdf2, "WERKZEUG-PBKDF2", nullptr},
    {scheme_id::werkzeug_scrypt, "WERKZEUG-SCRYPT", nullptr},
    {scheme_id::passlib_pbkdf2_sha1, "PASSLIB-PBKDF2-SHA1", nullptr},
    {scheme_id::passlib_pbkdf2_sha256, "PASSLIB-PBKDF2-SHA256", nullptr},
    {scheme_id::passlib_pbkdf2_sha512, "PASSLIB-PBKDF2-SHA512", nullptr},
    {scheme_id::passlib_scrypt, "PASSLIB-SCRYPT", nullptr},
};

// The rows made without a salt past the digest schemes: the database
// stores' hex values.
const Named unsalted_schemes[] = {
    {scheme_id::pg_md5, "PG-MD5", nullptr},
    {scheme_id::mysql_native, "MYSQL-NATIVE", nullptr},
    {scheme_id::nt, "NT", nullptr},
};

// Whether the table says that `id` takes a salt of bytes (a digest scheme:
// whether it is salted).
bool takes_salt_bytes(scheme_id id) {
  const std::int32_t t = schemehash::scheme_takes(id, scheme_form::plain);
  return t >= 0 && (static_cast<std::uint32_t>(t) & schemehash::scheme_takes_salt_bytes) != 0U;
}

// The parameters of the plain form with `salt` as salt bytes (none when
// empty).
scheme_params with_salt(const std::string& salt) {
  scheme_params p{};
  if (!salt.empty()) {
    p.salt = reinterpret_cast<const std::uint8_t*>(salt.data());
    p.salt_length = static_cast<std::uint32_t>(salt.size());
  }
  return p;
}

std::uint32_t u32(std::size_t n) { return static_cast<std::uint32_t>(n); }

constexpr std::size_t guard = 16;

// The length of a digest row's value for a salt of `salt` bytes: "{TAG}"
// and padded Base64 of the digest and the salt; -1 for an id of no digest
// row.
std::int32_t stored_length(scheme_id id, std::size_t salt) {
  for (const Expected& e : schemes) {
    if (e.id == id) {
      return static_cast<std::int32_t>(std::strlen(e.name) + 2 +
                                       4 * ((e.digest_length + salt + 2) / 3));
    }
  }
  return -1;
}

// scheme_make into a buffer of exactly the value's room and `guard` more,
// all '#' first; checks that nothing at or past the NUL was written and that
// the result is the length of the text, and returns the text.
std::string make(scheme_id id, const std::string& pw, const std::string& salt) {
  const std::int32_t want = stored_length(id, salt.size());
  EXPECT_GE(want, 0);
  const auto cap = static_cast<std::size_t>(want < 0 ? 0 : want) + 1;
  std::vector<char> out(cap + guard, '#');
  const scheme_params p = with_salt(salt);
  const std::int32_t r =
      scheme_make(id, &p, bytes(pw), u32(pw.size()), out.data(), u32(cap), nullptr);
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
    EXPECT_EQ(takes_salt_bytes(e.id), e.salted);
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
    const std::int32_t takes = schemehash::scheme_takes(n.id, scheme_form::plain);
    EXPECT_NE(static_cast<std::uint32_t>(takes) &
                  (schemehash::scheme_takes_salt_bytes | schemehash::scheme_takes_salt_text),
              0U);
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
  for (const Named& n : unsalted_schemes) {
    SCOPED_TRACE(n.name);
    EXPECT_STREQ(schemehash::scheme_name(n.id), n.name);
    const std::int32_t takes = schemehash::scheme_takes(n.id, scheme_form::plain);
    ASSERT_GE(takes, 0);
    EXPECT_EQ(static_cast<std::uint32_t>(takes) &
                  (schemehash::scheme_takes_salt_bytes | schemehash::scheme_takes_salt_text |
                   schemehash::scheme_takes_salt_length),
              0U);
    std::string lower = n.name;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (const std::string& name : {std::string(n.name), lower, "{" + lower + "}"}) {
      scheme_id id = static_cast<scheme_id>(999);
      EXPECT_EQ(schemehash::scheme_lookup(name.c_str(), &id), 0) << name;
      EXPECT_EQ(id, n.id) << name;
    }
  }
  // The rows read and never made (the old crypt(3) schemes, the untagged
  // value of the salted MD5 module and the applications' old layouts): a
  // name in no form.
  const Named read_only[] = {
      {scheme_id::des_crypt, "DES-CRYPT", nullptr},
      {scheme_id::bsdi_crypt, "BSDI-CRYPT", nullptr},
      {scheme_id::bigcrypt, "BIGCRYPT", nullptr},
      {scheme_id::sha1_crypt, "SHA1-CRYPT", nullptr},
      {scheme_id::sun_md5, "SUN-MD5", nullptr},
      {scheme_id::bcrypt_2x, "BCRYPT-2X", nullptr},
      {scheme_id::salted_md5, "SALTED-MD5", nullptr},
      {scheme_id::hex_md5, "HEX-MD5", nullptr},
      {scheme_id::hex_sha1, "HEX-SHA1", nullptr},
      {scheme_id::django_md5, "DJANGO-MD5", nullptr},
      {scheme_id::django_sha1, "DJANGO-SHA1", nullptr},
      {scheme_id::django_bcrypt, "DJANGO-BCRYPT", nullptr},
      {scheme_id::passlib_bcrypt_sha256, "PASSLIB-BCRYPT-SHA256", nullptr},
  };
  for (const Named& n : read_only) {
    SCOPED_TRACE(n.name);
    scheme_id found = scheme_id::md4;
    std::string lower = n.name;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    EXPECT_EQ(schemehash::scheme_lookup(lower.c_str(), &found), 0);
    EXPECT_EQ(found, n.id);
    EXPECT_STREQ(schemehash::scheme_name(n.id), n.name);
    for (const scheme_form form : {scheme_form::plain, scheme_form::ldap, scheme_form::dovecot}) {
      EXPECT_EQ(schemehash::scheme_takes(n.id, form), -1);
    }
  }
  // The table holds these rows and no others: the ids past them name nothing.
  const auto rows = static_cast<std::uint32_t>(std::size(schemes) + std::size(other_schemes) +
                                               std::size(unsalted_schemes) + std::size(read_only));
  for (std::uint32_t i = 0; i < rows; ++i) {
    EXPECT_NE(schemehash::scheme_name(static_cast<scheme_id>(i)), nullptr) << "id " << i;
  }
  for (const std::uint32_t i : {rows, rows + 1, 0xffffffffU}) {
    SCOPED_TRACE(::testing::Message() << "id " << i);
    EXPECT_EQ(schemehash::scheme_name(static_cast<scheme_id>(i)), nullptr);
    EXPECT_EQ(schemehash::scheme_takes(static_cast<scheme_id>(i), scheme_form::plain), -1);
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
  ASSERT_EQ(scheme_make(scheme_id::sha, nullptr, nullptr, 0, out, sizeof out, nullptr), 33);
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

// An id past the table.
const scheme_id unknown = static_cast<scheme_id>(999);

TEST(Scheme, StoredLengthIsWhatMakeWritesAndFitsTheCapacity) {
  for (const Expected& e : schemes) {
    for (std::uint32_t n = 0; n <= 70; ++n) {
      SCOPED_TRACE(::testing::Message() << e.name << " salt of " << n);
      // The length the batch maker reports for a salt length, -1 where the
      // row takes none of that length.
      const std::int32_t length = schemehash::scheme_make_batch(e.id, scheme_form::plain, nullptr,
                                                                nullptr, 0, nullptr, n, nullptr, 0);
      if (e.salted != (n > 0)) {
        EXPECT_EQ(length, -1);
        continue;
      }
      EXPECT_EQ(length, stored_length(e.id, n));
      EXPECT_EQ(static_cast<std::int32_t>(make(e.id, horse, random_bytes(n, n)).size()), length);
      if (n <= schemehash::scheme_salt_max_length) {
        EXPECT_LT(length, static_cast<std::int32_t>(schemehash::scheme_value_capacity));
      }
    }
  }
  EXPECT_LE(schemehash::scheme_salt_min_length, schemehash::scheme_salt_default_length);
  EXPECT_LE(schemehash::scheme_salt_default_length, schemehash::scheme_salt_max_length);
}

// Every refusal: -1 with its reason, an empty string when there is room for
// it, and not a byte written past it.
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
    scheme_status status;
  };
  const Case cases[] = {
      {"no room for the NUL", scheme_id::ssha, pw, 13, s, 4, ssha_length,
       scheme_status::output_too_small},
      {"no room for the last group", scheme_id::ssha, pw, 13, s, 4, ssha_length - 3,
       scheme_status::output_too_small},
      {"unsalted, no room for the NUL", scheme_id::sha, pw, 13, nullptr, 0, sha_length,
       scheme_status::output_too_small},
      {"room for the tag only", scheme_id::sha, pw, 13, nullptr, 0, 6,
       scheme_status::output_too_small},
      {"room for the NUL only", scheme_id::ssha, pw, 13, s, 4, 1, scheme_status::output_too_small},
      {"no room at all", scheme_id::ssha, pw, 13, s, 4, 0, scheme_status::output_too_small},
      {"unknown scheme", unknown, pw, 13, s, 4, 100, scheme_status::unknown_scheme},
      {"unknown unsalted scheme", unknown, pw, 13, nullptr, 0, 100, scheme_status::unknown_scheme},
      {"unknown scheme, all bits", static_cast<scheme_id>(0xffffffffU), pw, 13, s, 4, 100,
       scheme_status::unknown_scheme},
      {"salt for an unsalted scheme", scheme_id::sha, pw, 13, s, 4, 100, scheme_status::not_taken},
      {"salt for MD4", scheme_id::md4, pw, 13, s, 1, 100, scheme_status::not_taken},
      {"a fresh salt's length for an unsalted scheme", scheme_id::md5, pw, 13, nullptr, 8, 100,
       scheme_status::not_taken},
      {"a fresh salt longer than the programs take", scheme_id::ssha, pw, 13, nullptr, 65, 100,
       scheme_status::out_of_range},
      {"null password with a length", scheme_id::ssha, nullptr, 13, s, 4, 100,
       scheme_status::bad_argument},
      {"null password with a length, unsalted", scheme_id::md5, nullptr, 1, nullptr, 0, 100,
       scheme_status::bad_argument},
      {"a salt too long for any value", scheme_id::ssha, pw, 13, s, 0xffffffffU, 100,
       scheme_status::output_too_small},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<char> out(c.cap + guard, '#');
    scheme_params p{};
    p.salt = c.salt;
    p.salt_length = c.salt_length;
    scheme_error e{};
    EXPECT_EQ(scheme_make(c.id, &p, c.password, c.len, out.data(), c.cap, &e), -1);
    EXPECT_EQ(e.status, c.status);
    const std::size_t empty = c.cap > 0 ? 1 : 0;
    if (c.cap > 0) {
      EXPECT_EQ(out[0], '\0');
    }
    EXPECT_EQ(std::string(out.data() + empty, out.size() - empty),
              std::string(out.size() - empty, '#'));
  }
  // A null output: nothing to write into, for a good request too.
  const scheme_params nacl = with_salt(salt);
  scheme_error e{};
  EXPECT_EQ(scheme_make(scheme_id::ssha, &nacl, pw, 13, nullptr, 100, &e), -1);
  EXPECT_EQ(e.status, scheme_status::bad_argument);
  EXPECT_EQ(scheme_make(scheme_id::ssha, &nacl, pw, 13, nullptr, 0, nullptr), -1);
  // The capacity that holds the value and its NUL exactly is enough.
  std::vector<char> out(ssha_length + 1 + guard, '#');
  EXPECT_EQ(scheme_make(scheme_id::ssha, &nacl, pw, 13, out.data(), ssha_length + 1, &e),
            static_cast<std::int32_t>(ssha_length));
  EXPECT_EQ(e.status, scheme_status::ok);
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
    EXPECT_FALSE(make(id, horse, takes_salt_bytes(id) ? salt : "").empty());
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
      const scheme_params p = e.salted ? with_salt(salt) : scheme_params{};
      results.push_back(scheme_make(e.id, &p, bytes(horse), u32(horse.size()), out.data(),
                                    u32(out.size()), nullptr));
    }
  }
  EXPECT_EQ(heap_switch::seen.malloc_calls, 0U);
  EXPECT_EQ(schemehash::arena_remaining, 4096U);
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(schemes[i].name);
    EXPECT_EQ(results[i], stored_length(schemes[i].id, schemes[i].salted ? 1000U : 0U));
  }
}

// --- every scheme: parameters, salts and their refusals --------------------

using schemehash::scheme_verify;

scheme_params options(scheme_form form, std::uint32_t rounds = 0, std::uint32_t cost = 0,
                      std::uint32_t memory = 0, std::uint32_t passes = 0, std::uint32_t lanes = 0) {
  scheme_params o{};
  o.form = form;
  o.rounds = rounds;
  o.cost = cost;
  o.memory_kib = memory;
  o.passes = passes;
  o.lanes = lanes;
  return o;
}

// scheme_make with the salt `salt` (bytes; none when empty) or `salt_text`
// into a buffer of `cap` bytes (the capacity when 0) and `guard` more, all
// '#' first: the value, with nothing written past its NUL; or "(refused)",
// with an empty text and nothing else written, and the reason in `*status`.
std::string make_with(scheme_id id, scheme_params o, const std::string& pw, const std::string& salt,
                      const char* salt_text, std::uint32_t cap = 0,
                      scheme_status* status = nullptr) {
  const std::uint32_t room = cap != 0U ? cap : schemehash::scheme_value_capacity;
  std::vector<char> out(room + guard, '#');
  if (!salt.empty()) {
    o.salt = bytes(salt);
    o.salt_length = u32(salt.size());
  }
  o.salt_text = salt_text;
  scheme_error e{};
  const std::int32_t n = scheme_make(id, &o, bytes(pw), u32(pw.size()), out.data(), room, &e);
  if (status != nullptr) *status = e.status;
  if (n < 0) {
    EXPECT_EQ(n, -1);
    EXPECT_NE(e.status, scheme_status::ok);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(std::string(out.data() + 1, room + guard - 1), std::string(room + guard - 1, '#'))
        << "a refusal writes nothing but the empty text";
    return "(refused)";
  }
  EXPECT_EQ(e.status, scheme_status::ok);
  const auto len = static_cast<std::size_t>(n);
  EXPECT_LT(len, room);
  EXPECT_EQ(out[len], '\0');
  EXPECT_EQ(std::string(out.data() + len + 1, room + guard - len - 1),
            std::string(room + guard - len - 1, '#'));
  return std::string(out.data(), len);
}

const std::string salt16 = std::string("\0\1\2\3\4\5\6\7\10\11\12\13\14\15\16\17", 16);

// The bytes 0 to 63.
std::string salt64() {
  std::string s;
  for (int i = 0; i < 64; ++i) s += static_cast<char>(i);
  return s;
}

// Values for fixed salts and parameters in each form, against values that
// other implementations made for "correct horse": libxcrypt's crypt(3)
// (through Python's crypt module), `openssl passwd -apr1`, the `argon2` tool
// and Python's hashlib.pbkdf2_hmac (PBKDF2_SHA256's Base64 from Python's
// base64 module). They hold on every platform, also where
// the tests have no oracle to call.
TEST(SchemeMake, MakesWhatOtherImplementationsMadeInEveryForm) {
  const std::string md5_crypt = "$1$NaCl$Uf4zpkUiYyT1j95g85D781";
  const std::string sha512 =
      "$6$rounds=1000$0123456789abcdef$"
      "GaScwcscdzvyk7gzZmxXAHiJAYBdSzwVcphgrsQJGOjgOegLlrTs5rVDD6z0u"
      "4r1gcbw2MjFIR1AQnAH5uLeW0";
  const std::string bcrypt_text = "abcdefghijklmnopqrstuujydOTSfIH/d5oUHpsygqV5X9xJLQc6e";
  const std::string argon2id =
      "$argon2id$v=19$m=64,t=1,p=2$c2NoZW1laGFzaC1zYWx0IQ$D6lUgrXruMPhOICyOb/"
      "ZPKdao6SVpbquHyT2eyQkuBE";
  const std::string argon2_salt = "schemehash-salt!";
  const struct {
    scheme_id id;
    scheme_params o;
    std::string salt;
    const char* salt_text;
    std::string want;
  } cases[] = {
      {scheme_id::md5_crypt, options(scheme_form::plain), "", "NaCl", md5_crypt},
      {scheme_id::md5_crypt, options(scheme_form::ldap), "", "NaCl", "{CRYPT}" + md5_crypt},
      {scheme_id::md5_crypt, options(scheme_form::dovecot), "", "NaCl", "{MD5-CRYPT}" + md5_crypt},
      {scheme_id::apr1, options(scheme_form::plain), "", "NaCl",
       "$apr1$NaCl$WlA37x7VZyGmPKcF5kCkA1"},
      {scheme_id::sha256_crypt, options(scheme_form::plain), "", "saltsalt",
       "$5$saltsalt$myjXcpMpE2Ofk7fj9hqyNYSn6lmWG4Mqnjx.KIRRr4/"},
      {scheme_id::sha256_crypt, options(scheme_form::dovecot), "", "saltsalt",
       "{SHA256-CRYPT}$5$saltsalt$myjXcpMpE2Ofk7fj9hqyNYSn6lmWG4Mqnjx.KIRRr4/"},
      {scheme_id::sha512_crypt, options(scheme_form::plain, 1000), "", "0123456789abcdef", sha512},
      {scheme_id::sha512_crypt, options(scheme_form::ldap, 1000), "", "0123456789abcdef",
       "{CRYPT}" + sha512},
      {scheme_id::sha512_crypt, options(scheme_form::dovecot, 1000), "", "0123456789abcdef",
       "{SHA512-CRYPT}" + sha512},
      {scheme_id::bcrypt, options(scheme_form::plain, 0, 4), "", "abcdefghijklmnopqrstuu",
       "$2b$04$" + bcrypt_text},
      {scheme_id::bcrypt, options(scheme_form::ldap, 0, 4), "", "abcdefghijklmnopqrstuu",
       "{CRYPT}$2b$04$" + bcrypt_text},
      {scheme_id::bcrypt_2y, options(scheme_form::dovecot, 0, 4), "", "abcdefghijklmnopqrstuu",
       "{BLF-CRYPT}$2y$04$" + bcrypt_text},
      {scheme_id::bcrypt, options(scheme_form::plain, 0, 4), salt16, nullptr,
       "$2b$04$..CA.uOD/eaGAOmJB.yMBuM872uvtNqimzkCcRocGwv7haFzmUZ5a"},
      {scheme_id::argon2id, options(scheme_form::plain, 0, 0, 64, 1, 2), argon2_salt, nullptr,
       argon2id},
      {scheme_id::argon2id, options(scheme_form::ldap, 0, 0, 64, 1, 2), argon2_salt, nullptr,
       "{ARGON2}" + argon2id},
      {scheme_id::argon2id, options(scheme_form::dovecot, 0, 0, 64, 1, 2), argon2_salt, nullptr,
       "{ARGON2ID}" + argon2id},
      {scheme_id::argon2i, options(scheme_form::dovecot, 0, 0, 32, 2, 1), argon2_salt, nullptr,
       "{ARGON2I}$argon2i$v=19$m=32,t=2,p=1$c2NoZW1laGFzaC1zYWx0IQ$"
       "l2cypheqE4Jeytjp0JuQHyO2wSC+GNXNKXmFggtPOQ4"},
      {scheme_id::pbkdf2_sha1, options(scheme_form::plain, 1000), salt16, nullptr,
       "{PBKDF2}1000$AAECAwQFBgcICQoLDA0ODw$ndhWw3a4srcTtr4HQFTLiKRlVuA"},
      {scheme_id::pbkdf2_sha1, options(scheme_form::ldap, 1000), salt16, nullptr,
       "{PBKDF2}1000$AAECAwQFBgcICQoLDA0ODw$ndhWw3a4srcTtr4HQFTLiKRlVuA"},
      {scheme_id::pbkdf2_sha1, options(scheme_form::dovecot, 1000), "", "0Hy.iqjv2kb2I49V",
       "{PBKDF2}$1$0Hy.iqjv2kb2I49V$1000$569489133c8e7cc76a496f0bafb2fd5cb6b1fa36"},
      {scheme_id::pbkdf2_sha256, options(scheme_form::ldap, 1000), salt16, nullptr,
       "{PBKDF2-SHA256}1000$AAECAwQFBgcICQoLDA0ODw$yRTMTwbMbo9G0VfjobWqerzuuxe7BETNTErBbKKumGQ"},
      {scheme_id::pbkdf2_sha512, options(scheme_form::plain, 1000), salt16, nullptr,
       "{PBKDF2-SHA512}1000$AAECAwQFBgcICQoLDA0ODw$Xpx07WjVx4vCIvrmBRj8uOoVVtGqJqtUv2J5bhizSQs7osCt"
       "eF7W4A61dZDqSIqQjO.dxO6p5FT/Uy7QRBXSXA"},
      {scheme_id::pbkdf2_sha256_389, options(scheme_form::plain, 1000), salt64(), nullptr,
       "{PBKDF2_SHA256}AAAD6AABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4fICEiIyQlJicoKSorLC0uLzAxMjM"
       "0NTY3ODk6Ozw9Pj+GVx7+pnPQe0x0iNyJ+ZvgeljcV2GgQ00yAElTX/iZTbFrX7RQWrT6irgO/u20X531sWY/PhuSz"
       "9z52nZ/fpWmfd95YWiBSccQBc6+gq7y96qpjyGwe9qPX0npUTeSR406uBau1xK1if0WrDY3nBCDTzyfQF1ZNH0XMOo"
       "pz9lQMrc+D2mp6DlEG/fExgBBOXh/Ta8AZRAm3dfnBXDXlgAC9YwjVB4yRwc2Fvq1V0R3alfGBdMKtZAa5q1hxvfIe"
       "mgEqZsf+57T9I75sMObK98il2R/IKDaTVLxsVG8idq+nFJuS6QXHHDuDqP/QOwourAPpRMtDPVaFIuyihcY+y3J"},
      // The digest schemes as scheme_make makes them, and the mail server's
      // tag for Base64 MD5.
      {scheme_id::ssha, options(scheme_form::ldap), "NaCl", nullptr,
       "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs"},
      {scheme_id::md5, options(scheme_form::plain), "", nullptr, "{MD5}PLTnMmMfR+brlh80VUt83g=="},
      {scheme_id::md5, options(scheme_form::dovecot), "", nullptr,
       "{LDAP-MD5}PLTnMmMfR+brlh80VUt83g=="},
      {scheme_id::smd5, options(scheme_form::dovecot), "NaCl", nullptr,
       "{SMD5}WvNhLLitFNNM0XshzutEnU5hQ2w="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    const std::string made = make_with(c.id, c.o, horse, c.salt, c.salt_text);
    EXPECT_EQ(made, c.want);
    EXPECT_EQ(scheme_verify(bytes(horse), u32(horse.size()), made.c_str()), 0);
    // Exactly the value's room is enough, one byte less is not.
    EXPECT_EQ(make_with(c.id, c.o, horse, c.salt, c.salt_text, u32(c.want.size() + 1)), c.want);
    EXPECT_EQ(make_with(c.id, c.o, horse, c.salt, c.salt_text, u32(c.want.size())), "(refused)");
  }
}

// Without a salt each value gets a fresh one of the scheme's full length;
// null options are the plain form with every default.
TEST(SchemeMake, DrawsFreshSaltsOfTheFullLength) {
  const struct {
    scheme_id id;
    scheme_params o;
    const char* prefix;
    std::size_t salt_chars;  // in the value, between the prefix and the next '$'
  } cases[] = {
      {scheme_id::md5_crypt, options(scheme_form::plain), "$1$", 8},
      {scheme_id::apr1, options(scheme_form::plain), "$apr1$", 8},
      {scheme_id::sha256_crypt, options(scheme_form::plain), "$5$", 16},
      {scheme_id::sha512_crypt, options(scheme_form::ldap), "{CRYPT}$6$", 16},
      {scheme_id::argon2id, options(scheme_form::plain, 0, 0, 8, 1, 1),
       "$argon2id$v=19$m=8,t=1,p=1$", 22},
      {scheme_id::pbkdf2_sha1, options(scheme_form::plain, 1), "{PBKDF2}1$", 22},
      {scheme_id::pbkdf2_sha1, options(scheme_form::dovecot, 1), "{PBKDF2}$1$", 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    const std::string a = make_with(c.id, c.o, horse, "", nullptr);
    const std::string b = make_with(c.id, c.o, horse, "", nullptr);
    ASSERT_EQ(a.rfind(c.prefix, 0), 0U) << a;
    const std::string rest = a.substr(std::strlen(c.prefix));
    EXPECT_EQ(rest.find('$'), c.salt_chars) << a;
    EXPECT_NE(a, b) << "each value its own salt";
    EXPECT_EQ(scheme_verify(bytes(horse), u32(horse.size()), a.c_str()), 0);
  }
  const std::string bcrypt =
      make_with(scheme_id::bcrypt, options(scheme_form::plain, 0, 4), horse, "", nullptr);
  EXPECT_EQ(bcrypt.size(), 60U);
  EXPECT_NE(bcrypt,
            make_with(scheme_id::bcrypt, options(scheme_form::plain, 0, 4), horse, "", nullptr));
  const std::string ssha =
      make_with(scheme_id::ssha, options(scheme_form::plain), horse, "", nullptr);
  EXPECT_EQ(ssha.size(), 6U + 4U * ((20U + 8U + 2U) / 3U)) << "8 salt bytes: " << ssha;

  // Null options: the plain form, bcrypt's cost 10.
  char out[schemehash::scheme_value_capacity];
  scheme_params text{};
  text.salt_text = "abcdefghijklmnopqrstuu";
  ASSERT_EQ(scheme_make(scheme_id::bcrypt, &text, bytes(horse), u32(horse.size()), out, sizeof out,
                        nullptr),
            60);
  EXPECT_EQ(std::string(out).rfind("$2b$10$abcdefghijklmnopqrstuu", 0), 0U) << out;
  // and a digest scheme's salt of 8 bytes.
  ASSERT_EQ(scheme_make(scheme_id::ssha, nullptr, bytes(horse), u32(horse.size()), out, sizeof out,
                        nullptr),
            6 + 4 * ((20 + 8 + 2) / 3));
  EXPECT_EQ(std::string(out).rfind("{SSHA}", 0), 0U) << out;
}

// Every refusal: -1, the empty text and nothing else written.
TEST(SchemeMake, RefusesEachFailureWithoutWriting) {
  const std::string nul("nul\0inside", 10);
  const scheme_form plain = scheme_form::plain;
  const struct {
    const char* why;
    scheme_id id;
    scheme_params o;
    std::string pw;
    std::string salt;
    const char* salt_text;
    scheme_status want;
  } cases[] = {
      {"an id outside the table", static_cast<scheme_id>(999), options(plain), horse, "", nullptr,
       scheme_status::unknown_scheme},
      {"a form outside the three", scheme_id::ssha, options(static_cast<scheme_form>(3)), horse, "",
       nullptr, scheme_status::no_name_in_form},
      {"MD4 in the dovecot form", scheme_id::md4, options(scheme_form::dovecot), horse, "", nullptr,
       scheme_status::no_name_in_form},
      {"RIPEMD-160 in the dovecot form", scheme_id::rmd160, options(scheme_form::dovecot), horse,
       "", nullptr, scheme_status::no_name_in_form},
      {"APR1 in the ldap form", scheme_id::apr1, options(scheme_form::ldap), horse, "", nullptr,
       scheme_status::no_name_in_form},
      {"APR1 in the dovecot form", scheme_id::apr1, options(scheme_form::dovecot), horse, "",
       nullptr, scheme_status::no_name_in_form},
      {"rounds for MD5-crypt", scheme_id::md5_crypt, options(plain, 5000), horse, "", nullptr,
       scheme_status::not_taken},
      {"a cost for SHA-crypt", scheme_id::sha512_crypt, options(plain, 0, 10), horse, "", nullptr,
       scheme_status::not_taken},
      {"memory for bcrypt", scheme_id::bcrypt, options(plain, 0, 0, 64), horse, "", nullptr,
       scheme_status::not_taken},
      {"rounds for a digest scheme", scheme_id::ssha, options(plain, 1000), horse, "", nullptr,
       scheme_status::not_taken},
      {"SHA-crypt rounds 999", scheme_id::sha256_crypt, options(plain, 999), horse, "", nullptr,
       scheme_status::out_of_range},
      {"SHA-crypt rounds 1000000000", scheme_id::sha256_crypt, options(plain, 1000000000), horse,
       "", nullptr, scheme_status::out_of_range},
      {"bcrypt cost 3", scheme_id::bcrypt, options(plain, 0, 3), horse, "", nullptr,
       scheme_status::out_of_range},
      {"bcrypt cost 32", scheme_id::bcrypt, options(plain, 0, 32), horse, "", nullptr,
       scheme_status::out_of_range},
      {"Argon2 memory above 2 GiB", scheme_id::argon2id, options(plain, 0, 0, 2097153, 1, 1), horse,
       "", nullptr, scheme_status::out_of_range},
      {"Argon2 memory under 8 KiB a lane", scheme_id::argon2id, options(plain, 0, 0, 31, 1, 4),
       horse, "", nullptr, scheme_status::memory_per_lane},
      {"Argon2 passes above 1000", scheme_id::argon2i, options(plain, 0, 0, 8, 1001, 1), horse, "",
       nullptr, scheme_status::out_of_range},
      {"Argon2 lanes above 255", scheme_id::argon2id, options(plain, 0, 0, 8192, 1, 256), horse, "",
       nullptr, scheme_status::out_of_range},
      {"PBKDF2 rounds above 10,000,000", scheme_id::pbkdf2_sha1, options(plain, 10000001), horse,
       "", nullptr, scheme_status::out_of_range},
      {"a NUL in an MD5-crypt password", scheme_id::md5_crypt, options(plain), nul, "", nullptr,
       scheme_status::password_has_nul},
      {"a NUL in an APR1 password", scheme_id::apr1, options(plain), nul, "", nullptr,
       scheme_status::password_has_nul},
      {"a NUL in a SHA-crypt password", scheme_id::sha512_crypt, options(plain), nul, "", nullptr,
       scheme_status::password_has_nul},
      {"a NUL in a bcrypt password", scheme_id::bcrypt_2y, options(plain, 0, 4), nul, "", nullptr,
       scheme_status::password_has_nul},
      {"an MD5-crypt password of 512 bytes", scheme_id::md5_crypt, options(plain),
       std::string(512, 'p'), "", nullptr, scheme_status::password_too_long},
      {"a SHA-crypt password of 512 bytes", scheme_id::sha256_crypt, options(plain),
       std::string(512, 'p'), "", nullptr, scheme_status::password_too_long},
      {"a bcrypt password of 512 bytes", scheme_id::bcrypt, options(plain, 0, 4),
       std::string(512, 'p'), "", nullptr, scheme_status::password_too_long},
      {"salt bytes and salt text", scheme_id::bcrypt, options(plain, 0, 4), horse, salt16,
       "abcdefghijklmnopqrstuu", scheme_status::bad_argument},
      {"salt bytes for MD5-crypt", scheme_id::md5_crypt, options(plain), horse, "NaCl", nullptr,
       scheme_status::not_taken},
      {"salt bytes for SHA-crypt", scheme_id::sha256_crypt, options(plain), horse, "NaCl", nullptr,
       scheme_status::not_taken},
      {"salt bytes for the mail server's PBKDF2", scheme_id::pbkdf2_sha1,
       options(scheme_form::dovecot), horse, salt16, nullptr, scheme_status::not_taken},
      {"salt text for a digest scheme", scheme_id::ssha, options(plain), horse, "", "NaCl",
       scheme_status::not_taken},
      {"salt text for Argon2", scheme_id::argon2id, options(plain, 0, 0, 8, 1, 1), horse, "",
       "NaClNaCl", scheme_status::not_taken},
      {"salt text for OpenLDAP's PBKDF2", scheme_id::pbkdf2_sha1, options(plain), horse, "", "NaCl",
       scheme_status::not_taken},
      {"a salt for an unsalted scheme", scheme_id::sha, options(plain), horse, "NaCl", nullptr,
       scheme_status::not_taken},
      {"MD5-crypt salt of 9 characters", scheme_id::md5_crypt, options(plain), horse, "",
       "123456789", scheme_status::bad_salt},
      {"an empty MD5-crypt salt", scheme_id::md5_crypt, options(plain), horse, "", "",
       scheme_status::bad_salt},
      {"a '$' in an APR1 salt", scheme_id::apr1, options(plain), horse, "", "Na$l",
       scheme_status::bad_salt},
      {"a ':' in a SHA-crypt salt", scheme_id::sha256_crypt, options(plain), horse, "", "Na:l",
       scheme_status::bad_salt},
      {"SHA-crypt salt of 17 characters", scheme_id::sha512_crypt, options(plain), horse, "",
       "0123456789abcdefg", scheme_status::bad_salt},
      {"bcrypt salt of 21 characters", scheme_id::bcrypt, options(plain, 0, 4), horse, "",
       "abcdefghijklmnopqrstu", scheme_status::bad_salt},
      {"bcrypt salt with unused bits set", scheme_id::bcrypt, options(plain, 0, 4), horse, "",
       "abcdefghijklmnopqrstuv", scheme_status::bad_salt},
      {"bcrypt salt of 15 bytes", scheme_id::bcrypt, options(plain, 0, 4), horse, salt16.substr(1),
       nullptr, scheme_status::bad_salt},
      {"Argon2 salt of 7 bytes", scheme_id::argon2id, options(plain, 0, 0, 8, 1, 1), horse,
       "1234567", nullptr, scheme_status::bad_salt},
      {"Argon2 salt of 65 bytes", scheme_id::argon2id, options(plain, 0, 0, 8, 1, 1), horse,
       std::string(65, 's'), nullptr, scheme_status::bad_salt},
      {"PBKDF2_SHA256 salt of 63 bytes", scheme_id::pbkdf2_sha256_389, options(plain, 1), horse,
       std::string(63, 's'), nullptr, scheme_status::bad_salt},
      {"PBKDF2-SHA512 in the dovecot form", scheme_id::pbkdf2_sha512, options(scheme_form::dovecot),
       horse, "", nullptr, scheme_status::no_name_in_form},
      {"PBKDF2_SHA256 in the dovecot form", scheme_id::pbkdf2_sha256_389,
       options(scheme_form::dovecot), horse, "", nullptr, scheme_status::no_name_in_form},
      {"PBKDF2_SHA256 rounds above 10,000,000", scheme_id::pbkdf2_sha256_389,
       options(plain, 10000001), horse, "", nullptr, scheme_status::out_of_range},
      {"OpenLDAP PBKDF2 salt of 15 bytes", scheme_id::pbkdf2_sha1, options(plain, 1), horse,
       salt16.substr(1), nullptr, scheme_status::bad_salt},
      {"the mail server's PBKDF2 salt of 65 characters", scheme_id::pbkdf2_sha1,
       options(scheme_form::dovecot, 1), horse, "",
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaaaaaaaaaaaaaaaaaa",
       scheme_status::bad_salt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    scheme_status status = scheme_status::ok;
    EXPECT_EQ(make_with(c.id, c.o, c.pw, c.salt, c.salt_text, 0, &status), "(refused)");
    EXPECT_EQ(status, c.want);
    // What needs no password is refused by scheme_check already, alike.
    const bool password =
        c.want == scheme_status::password_has_nul || c.want == scheme_status::password_too_long;
    scheme_params p = c.o;
    if (!c.salt.empty()) {
      p.salt = bytes(c.salt);
      p.salt_length = u32(c.salt.size());
    }
    p.salt_text = c.salt_text;
    scheme_error e{};
    EXPECT_EQ(schemehash::scheme_check(c.id, &p, &e), password ? 0 : -1);
    if (!password) {
      EXPECT_EQ(e.status, c.want);
    }
  }
  char out[8] = "#######";
  scheme_error e{};
  EXPECT_EQ(scheme_make(scheme_id::md5_crypt, nullptr, bytes(horse), 13, nullptr, 100, &e), -1);
  EXPECT_EQ(e.status, scheme_status::bad_argument);
  EXPECT_EQ(scheme_make(scheme_id::md5_crypt, nullptr, bytes(horse), 13, out, 0, &e), -1);
  EXPECT_EQ(e.status, scheme_status::output_too_small);
  EXPECT_EQ(std::string(out), "#######") << "a capacity of 0 writes nothing";
  EXPECT_EQ(scheme_make(scheme_id::md5_crypt, nullptr, nullptr, 13, out, sizeof out, &e), -1);
  EXPECT_EQ(e.status, scheme_status::bad_argument);
  EXPECT_EQ(scheme_make(scheme_id::md5_crypt, nullptr, bytes(horse), 13, out, sizeof out, &e), -1);
  EXPECT_EQ(e.status, scheme_status::output_too_small);
}

// What each scheme takes in each form, and which salts fit it.
TEST(SchemeMake, TellsWhatEachSchemeTakes) {
  using namespace schemehash;
  const std::uint32_t crypt_salt = scheme_takes_salt_text | scheme_takes_no_nul;
  const struct {
    scheme_id id;
    scheme_form form;
    std::int32_t takes;
  } cases[] = {
      {scheme_id::md4, scheme_form::plain, 0},
      {scheme_id::md4, scheme_form::dovecot, -1},
      {scheme_id::ssha, scheme_form::dovecot, scheme_takes_salt_bytes | scheme_takes_salt_length},
      {scheme_id::md5_crypt, scheme_form::ldap, crypt_salt | scheme_takes_crypt_length},
      {scheme_id::apr1, scheme_form::plain, crypt_salt},
      {scheme_id::apr1, scheme_form::ldap, -1},
      {scheme_id::sha512_crypt, scheme_form::dovecot,
       crypt_salt | scheme_takes_rounds | scheme_takes_crypt_length},
      {scheme_id::bcrypt, scheme_form::plain,
       crypt_salt | scheme_takes_cost | scheme_takes_salt_bytes | scheme_takes_crypt_length},
      {scheme_id::argon2i, scheme_form::ldap, scheme_takes_argon2 | scheme_takes_salt_bytes},
      {scheme_id::pbkdf2_sha1, scheme_form::ldap, scheme_takes_rounds | scheme_takes_salt_bytes},
      {scheme_id::pbkdf2_sha1, scheme_form::dovecot, scheme_takes_rounds | scheme_takes_salt_text},
      // The web applications' schemes: any bytes, in the plain form only.
      {scheme_id::phpass, scheme_form::plain, scheme_takes_cost | scheme_takes_salt_text},
      {scheme_id::phpass, scheme_form::ldap, -1},
      {scheme_id::wordpress, scheme_form::plain,
       scheme_takes_cost | scheme_takes_salt_bytes | scheme_takes_salt_text},
      {scheme_id::wordpress, scheme_form::dovecot, -1},
      {scheme_id::django_pbkdf2_sha256, scheme_form::plain,
       scheme_takes_rounds | scheme_takes_salt_text},
      {scheme_id::django_argon2, scheme_form::plain, scheme_takes_argon2 | scheme_takes_salt_text},
      {scheme_id::werkzeug_scrypt, scheme_form::plain, scheme_takes_cost | scheme_takes_salt_text},
      {scheme_id::hex_md5, scheme_form::plain, -1},
      {static_cast<scheme_id>(999), scheme_form::plain, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<std::uint32_t>(c.id) << " in form "
                                      << static_cast<std::uint32_t>(c.form));
    EXPECT_EQ(scheme_takes(c.id, c.form), c.takes);
  }
  // Which salts fit: scheme_check of a salt given as bytes (of `n` bytes)
  // or as text.
  const auto fits = [](scheme_id id, scheme_form form, std::uint32_t n, const char* text) {
    const std::string bytes_given(n, 's');
    scheme_params p{};
    p.form = form;
    if (n != 0U) {
      p.salt = reinterpret_cast<const std::uint8_t*>(bytes_given.data());
      p.salt_length = n;
    }
    p.salt_text = text;
    return scheme_check(id, &p, nullptr);
  };
  EXPECT_EQ(fits(scheme_id::md5_crypt, scheme_form::plain, 0, "12345678"), 0);
  EXPECT_EQ(fits(scheme_id::md5_crypt, scheme_form::plain, 0, "123456789"), -1);
  EXPECT_EQ(fits(scheme_id::md5_crypt, scheme_form::plain, 8, nullptr), -1);
  EXPECT_EQ(fits(scheme_id::bcrypt, scheme_form::plain, 16, nullptr), 0);
  EXPECT_EQ(fits(scheme_id::bcrypt, scheme_form::plain, 0, "abcdefghijklmnopqrstuO"), 0);
  EXPECT_EQ(fits(scheme_id::bcrypt, scheme_form::plain, 0, "abcdefghijklmnopqrstuP"), -1);
  EXPECT_EQ(fits(scheme_id::argon2id, scheme_form::dovecot, 8, nullptr), 0);
  EXPECT_EQ(fits(scheme_id::argon2id, scheme_form::dovecot, 7, nullptr), -1);
  EXPECT_EQ(fits(scheme_id::pbkdf2_sha1, scheme_form::ldap, 16, nullptr), 0);
  EXPECT_EQ(fits(scheme_id::pbkdf2_sha1, scheme_form::dovecot, 0, "0Hy.iqjv"), 0);
  EXPECT_EQ(fits(scheme_id::pbkdf2_sha1, scheme_form::dovecot, 16, nullptr), -1);
  EXPECT_EQ(fits(scheme_id::ssha, scheme_form::plain, 1, nullptr), 0);
  EXPECT_EQ(fits(scheme_id::sha, scheme_form::plain, 1, nullptr), -1);
  EXPECT_EQ(fits(scheme_id::md4, scheme_form::dovecot, 0, nullptr), -1);

  // The ranges each scheme takes, and the widest of every scheme, which the
  // programs read their options by.
  const struct {
    scheme_id id;
    scheme_form form;
    scheme_param param;
    std::int32_t result;
    scheme_range range;
  } ranges[] = {
      {scheme_id::sha512_crypt, scheme_form::plain, scheme_param::rounds, 0, {1000, 999999999}},
      {scheme_id::pbkdf2_sha256, scheme_form::ldap, scheme_param::rounds, 0, {1, 10000000}},
      {scheme_id::bcrypt, scheme_form::plain, scheme_param::cost, 0, {4, 31}},
      {scheme_id::bcrypt, scheme_form::plain, scheme_param::salt_text, 0, {22, 22}},
      {scheme_id::argon2id, scheme_form::plain, scheme_param::memory, 0, {8, 2097152}},
      {scheme_id::argon2id, scheme_form::plain, scheme_param::salt, 0, {8, 64}},
      {scheme_id::md5_crypt, scheme_form::plain, scheme_param::salt_text, 0, {1, 8}},
      {scheme_id::pbkdf2_sha1, scheme_form::dovecot, scheme_param::salt_text, 0, {1, 64}},
      {scheme_id::pbkdf2_sha1, scheme_form::dovecot, scheme_param::salt, -1, {0, 0}},
      {scheme_id::ssha, scheme_form::plain, scheme_param::salt_length, 0, {1, 64}},
      {scheme_id::md5, scheme_form::plain, scheme_param::salt_length, -1, {0, 0}},
      {scheme_id::md5_crypt, scheme_form::plain, scheme_param::rounds, -1, {0, 0}},
      {scheme_id::apr1, scheme_form::ldap, scheme_param::salt_text, -1, {0, 0}},
      {scheme_id::phpass, scheme_form::plain, scheme_param::cost, 0, {7, 30}},
      {scheme_id::django_scrypt, scheme_form::plain, scheme_param::cost, 0, {1, 14}},
      {scheme_id::werkzeug_pbkdf2, scheme_form::plain, scheme_param::salt_text, 0, {1, 64}},
      {scheme_id::django_argon2, scheme_form::plain, scheme_param::salt_text, 0, {8, 64}},
      {scheme_id::wordpress, scheme_form::ldap, scheme_param::cost, -1, {0, 0}},
  };
  for (const auto& r : ranges) {
    SCOPED_TRACE(::testing::Message()
                 << scheme_name(r.id) << " param " << static_cast<std::uint32_t>(r.param));
    scheme_range got{7, 7};
    EXPECT_EQ(scheme_param_range(r.id, r.form, r.param, &got), r.result);
    if (r.result == 0) {
      EXPECT_EQ(got.low, r.range.low);
      EXPECT_EQ(got.high, r.range.high);
    } else {
      EXPECT_EQ(got.low, 7U);
    }
  }
  const struct {
    scheme_param param;
    scheme_range range;
  } widest[] = {
      {scheme_param::rounds, {1, 999999999}}, {scheme_param::cost, {1, 31}},
      {scheme_param::memory, {8, 2097152}},   {scheme_param::passes, {1, 1000}},
      {scheme_param::lanes, {1, 255}},
  };
  for (const auto& w : widest) {
    scheme_range got{};
    ASSERT_EQ(scheme_param_range_any(w.param, &got), 0);
    EXPECT_EQ(got.low, w.range.low);
    EXPECT_EQ(got.high, w.range.high);
  }
  scheme_range none{};
  EXPECT_EQ(scheme_param_range_any(scheme_param::none, &none), -1);
}

// What verify would refuse is never made: the parameters, with their
// defaults, against the work budget, before any work starts.
TEST(SchemeMake, RefusesWhatVerifyWouldRefuseForItsWork) {
  const struct {
    const char* why;
    scheme_id id;
    scheme_params p;
    std::uint64_t work_ms;  // 0: within the budget
  } cases[] = {
      {"bcrypt cost 17", scheme_id::bcrypt, options(scheme_form::plain, 0, 17), 0},
      {"bcrypt cost 18", scheme_id::bcrypt, options(scheme_form::plain, 0, 18), 10486},
      {"bcrypt cost 31", scheme_id::bcrypt_2y, options(scheme_form::plain, 0, 31), 85899346},
      {"SHA-512-crypt at 60,000,000 rounds", scheme_id::sha512_crypt,
       options(scheme_form::plain, 60000000), 0},
      {"SHA-512-crypt at 60,000,001 rounds", scheme_id::sha512_crypt,
       options(scheme_form::plain, 60000001), 10001},
      {"SHA-256-crypt at its most rounds", scheme_id::sha256_crypt,
       options(scheme_form::plain, 999999999), 83334},
      {"Argon2 at 2 GiB and 4 passes", scheme_id::argon2id,
       options(scheme_form::plain, 0, 0, 2097152, 4), 0},
      {"Argon2 at 2 GiB and 5 passes", scheme_id::argon2id,
       options(scheme_form::plain, 0, 0, 2097152, 5), 10486},
      {"389's PBKDF2 at its most rounds", scheme_id::pbkdf2_sha256_389,
       options(scheme_form::plain, 10000000), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    scheme_error e{};
    EXPECT_EQ(schemehash::scheme_check(c.id, &c.p, &e), c.work_ms == 0 ? 0 : -1);
    if (c.work_ms != 0) {
      EXPECT_EQ(e.status, scheme_status::over_work_budget);
      EXPECT_EQ(e.work_ms, c.work_ms);
      EXPECT_EQ(e.work_budget_ms, schemehash::scheme_default_work_budget_ms);
      // A budget of that much takes it; one millisecond less does not.
      scheme_params roomy = c.p;
      roomy.work_budget_ms = c.work_ms;
      EXPECT_EQ(schemehash::scheme_check(c.id, &roomy, nullptr), 0);
      roomy.work_budget_ms = c.work_ms - 1;
      EXPECT_EQ(schemehash::scheme_check(c.id, &roomy, &e), -1);
      EXPECT_EQ(e.work_budget_ms, c.work_ms - 1);
    }
  }
  // The defaults of every scheme stay well inside the default budget.
  for (const scheme_id id : {scheme_id::sha512_crypt, scheme_id::bcrypt, scheme_id::argon2id,
                             scheme_id::pbkdf2_sha512, scheme_id::pbkdf2_sha256_389}) {
    scheme_params tight{};
    tight.work_budget_ms = schemehash::scheme_default_work_budget_ms / 4;
    EXPECT_EQ(schemehash::scheme_check(id, &tight, nullptr), 0) << schemehash::scheme_name(id);
  }
}

// scheme_plan says what scheme_identify reads of the value scheme_make
// makes with the same parameters: every row that is made, in every form, at
// its cheapest parameters, with a salt drawn and, where it takes one, a salt
// text or a fresh salt's length given.
TEST(SchemeMake, PlanIsWhatIdentifyReadsOfTheValue) {
  for (std::uint32_t i = 0; schemehash::scheme_name(static_cast<scheme_id>(i)) != nullptr; ++i) {
    const auto id = static_cast<scheme_id>(i);
    for (const scheme_form form : {scheme_form::plain, scheme_form::ldap, scheme_form::dovecot}) {
      const std::int32_t takes = schemehash::scheme_takes(id, form);
      if (takes < 0) {
        continue;
      }
      SCOPED_TRACE(std::string(schemehash::scheme_name(id)) + " in form " +
                   std::to_string(static_cast<int>(form)));
      scheme_params cheap{};
      cheap.form = form;
      if ((static_cast<std::uint32_t>(takes) & schemehash::scheme_takes_user) != 0U) {
        cheap.user = "alice";
      }
      const struct {
        schemehash::scheme_param param;
        std::uint32_t scheme_params::*member;
      } numbers[] = {
          {schemehash::scheme_param::rounds, &scheme_params::rounds},
          {schemehash::scheme_param::cost, &scheme_params::cost},
          {schemehash::scheme_param::lanes, &scheme_params::lanes},
          {schemehash::scheme_param::memory, &scheme_params::memory_kib},
          {schemehash::scheme_param::passes, &scheme_params::passes},
      };
      for (const auto& n : numbers) {
        schemehash::scheme_range r{};
        if (schemehash::scheme_param_range(id, form, n.param, &r) == 0) {
          cheap.*n.member = r.low;
        }
      }
      std::vector<scheme_params> variants = {cheap};
      if ((static_cast<std::uint32_t>(takes) & schemehash::scheme_takes_salt_text) != 0U) {
        schemehash::scheme_range r{};
        ASSERT_EQ(schemehash::scheme_param_range(id, form, schemehash::scheme_param::salt_text, &r),
                  0);
        // bcrypt's 22 characters end in one of ".Oeu"; the others take 4,
        // which yescrypt decodes to 3 whole bytes.
        static const std::string bcrypt_salt = "abcdefghijklmnopqrstuu";
        static const std::string short_salt = "a0./";
        // phpass takes exactly 8: as many of the short salt's characters.
        static std::string exact_salt;
        exact_salt.clear();
        for (std::uint32_t c = 0; c < r.low; ++c) exact_salt += short_salt[c % 4];
        scheme_params with_text = cheap;
        with_text.salt_text = r.low == 22U ? bcrypt_salt.c_str()
                              : r.low > 4U ? exact_salt.c_str()
                                           : short_salt.c_str();
        variants.push_back(with_text);
      }
      if ((static_cast<std::uint32_t>(takes) & schemehash::scheme_takes_salt_length) != 0U) {
        scheme_params with_length = cheap;
        with_length.salt_length = 5;
        variants.push_back(with_length);
      }
      for (const scheme_params& p : variants) {
        SCOPED_TRACE(p.salt_text != nullptr ? p.salt_text : std::to_string(p.salt_length));
        schemehash::scheme_info planned{};
        scheme_error e{};
        ASSERT_EQ(schemehash::scheme_plan(id, &p, &planned, &e), 0)
            << static_cast<int>(e.status) << " " << static_cast<int>(e.param);
        char value[schemehash::scheme_value_capacity];
        ASSERT_GT(scheme_make(id, &p, bytes(horse), size32(horse), value, sizeof value, nullptr),
                  0);
        schemehash::scheme_info read{};
        ASSERT_EQ(schemehash::scheme_identify(value, &read), 0) << value;
        EXPECT_EQ(planned.id, read.id) << value;
        EXPECT_EQ(planned.params, read.params) << value;
        const auto has = [&](std::uint32_t flag) { return (read.params & flag) != 0U; };
        if (has(schemehash::scheme_takes_rounds)) {
          EXPECT_EQ(planned.rounds, read.rounds) << value;
        }
        if (has(schemehash::scheme_takes_cost)) {
          EXPECT_EQ(planned.cost, read.cost) << value;
        }
        if (has(schemehash::scheme_takes_argon2)) {
          EXPECT_EQ(planned.memory_kib, read.memory_kib) << value;
          EXPECT_EQ(planned.passes, read.passes) << value;
          EXPECT_EQ(planned.lanes, read.lanes) << value;
        }
        EXPECT_EQ(planned.salt_length, read.salt_length) << value;
        EXPECT_EQ(planned.work_ms, read.work_ms) << value;
        EXPECT_EQ(planned.memory_bytes, read.memory_bytes) << value;
      }
    }
  }
}

// Nothing allocates but Argon2's work area: every other scheme with a salt
// given and with one drawn.
TEST(SchemeMake, AllocatesNothingButArgon2) {
  ASSERT_EQ(schemehash::arena_remaining, 4096U) << "run each case in a fresh process";
  const scheme_form plain = scheme_form::plain;
  std::vector<std::string> made;
  made.reserve(16);
  {
    const heap_switch::scope watch(0);
    char out[schemehash::scheme_value_capacity];
    const auto add = [&](scheme_id id, scheme_params o, const std::string& salt, const char* text) {
      if (!salt.empty()) {
        o.salt = bytes(salt);
        o.salt_length = u32(salt.size());
      }
      o.salt_text = text;
      const std::int32_t n =
          scheme_make(id, &o, bytes(horse), u32(horse.size()), out, sizeof out, nullptr);
      made.emplace_back(n < 0 ? "(refused)" : "made");
    };
    add(scheme_id::md5_crypt, options(plain), "", "NaCl");
    add(scheme_id::apr1, options(plain), "", nullptr);
    add(scheme_id::sha256_crypt, options(scheme_form::ldap, 1000), "", nullptr);
    add(scheme_id::bcrypt, options(scheme_form::dovecot, 0, 4), salt16, nullptr);
    add(scheme_id::pbkdf2_sha1, options(plain, 10), "", nullptr);
    add(scheme_id::pbkdf2_sha1, options(scheme_form::dovecot, 10), "", nullptr);
    add(scheme_id::ssha, options(scheme_form::dovecot), "", nullptr);
    add(scheme_id::argon2id, options(plain, 0, 0, 2097153, 1, 1), "", nullptr);
  }
  EXPECT_EQ(heap_switch::seen.malloc_calls, 0U);
  EXPECT_EQ(schemehash::arena_remaining, 4096U);
  EXPECT_EQ(made, (std::vector<std::string>{"made", "made", "made", "made", "made", "made", "made",
                                            "(refused)"}));
}

// --- scheme_make_batch ---------------------------------------------------

using schemehash::scheme_make_batch;

const scheme_form every_form[] = {scheme_form::plain, scheme_form::ldap, scheme_form::dovecot};

// Passwords of lengths that cross the batch's groups of messages, the block
// edges and the room in which a password is staged with its salt (longer
// ones go through the one-shots), each its own bytes.
struct Passwords {
  std::vector<std::string> text;
  std::vector<const std::uint8_t*> pointers;
  std::vector<std::uint32_t> lengths;
  explicit Passwords(std::size_t n) {
    const std::uint32_t cycle[] = {0, 1, 3, 16, 31, 55, 56, 64, 100, 119, 120, 127, 128, 200, 300};
    for (std::size_t i = 0; i < n; ++i) {
      text.push_back(random_bytes(cycle[i % std::size(cycle)], static_cast<unsigned>(i) + 100U));
    }
    for (const std::string& t : text) {
      pointers.push_back(t.empty() ? nullptr : bytes(t));
      lengths.push_back(u32(t.size()));
    }
  }
};

// Every digest row in every form it has a name in, with salts whose lengths
// leave each remainder of a Base64 group: batches of 0, 1, 63 and 150
// passwords (groups of 64 and a short one), value i the value that
// scheme_make writes for password i and salt i, and the bytes between
// the values untouched.
TEST(SchemeMakeBatch, MakesWhatMakeWithMakesForEveryDigestRowAndForm) {
  const Passwords pw(150);
  for (const Expected& e : schemes) {
    for (const scheme_form form : every_form) {
      if (schemehash::scheme_takes(e.id, form) < 0) continue;
      const std::vector<std::uint32_t> salt_lengths =
          e.salted ? std::vector<std::uint32_t>{1, 2, 3, 4, 8, 64} : std::vector<std::uint32_t>{0};
      for (const std::uint32_t salt_length : salt_lengths) {
        const std::string salts = random_bytes(150 * salt_length, salt_length);
        const std::int32_t length =
            scheme_make_batch(e.id, form, nullptr, nullptr, 0, nullptr, salt_length, nullptr, 0);
        ASSERT_GT(length, 0);
        const auto stride = static_cast<std::uint32_t>(length) + 3U;
        for (const std::uint32_t count : {0U, 1U, 63U, 150U}) {
          SCOPED_TRACE(std::string(e.name) + ", form " +
                       std::to_string(static_cast<unsigned>(form)) + ", salt " +
                       std::to_string(salt_length) + ", count " + std::to_string(count));
          std::vector<char> out(std::size_t{count} * stride + guard, '#');
          ASSERT_EQ(scheme_make_batch(e.id, form, pw.pointers.data(), pw.lengths.data(), count,
                                      salt_length != 0 ? bytes(salts) : nullptr, salt_length,
                                      out.data(), stride),
                    length);
          for (std::uint32_t i = 0; i < count; ++i) {
            const std::string salt = salts.substr(std::size_t{i} * salt_length, salt_length);
            const char* at = out.data() + std::size_t{i} * stride;
            const auto n = static_cast<std::size_t>(length);
            ASSERT_EQ(std::string(at, n), make_with(e.id, options(form), pw.text[i], salt, nullptr))
                << "password " << i << ", " << pw.text[i].size() << " bytes";
            ASSERT_EQ(std::string(at + n, 3), "###") << "after value " << i;
          }
          EXPECT_EQ(std::string(out.data() + std::size_t{count} * stride, guard),
                    std::string(guard, '#'));
        }
      }
    }
  }
}

TEST(SchemeMakeBatch, RefusesEachFailureWithoutWriting) {
  const Passwords pw(3);
  const std::string salts = random_bytes(3 * 8, 5);
  const std::int32_t ssha = scheme_make_batch(scheme_id::ssha, scheme_form::plain, nullptr, nullptr,
                                              0, nullptr, 8, nullptr, 0);
  ASSERT_EQ(ssha, stored_length(scheme_id::ssha, 8));
  const auto stride = static_cast<std::uint32_t>(ssha);
  const std::uint8_t* with_null[3] = {pw.pointers[1], nullptr, pw.pointers[2]};
  const std::uint32_t null_lengths[3] = {1, 2, 3};
  const struct {
    const char* why;
    scheme_id id;
    scheme_form form;
    const std::uint8_t* const* passwords;
    const std::uint32_t* lengths;
    const std::uint8_t* salts;
    std::uint32_t salt_length;
    std::uint32_t stride;
    bool values;
  } cases[] = {
      {"no digest scheme", scheme_id::md5_crypt, scheme_form::plain, pw.pointers.data(),
       pw.lengths.data(), nullptr, 0, 200, true},
      {"outside the table", unknown, scheme_form::plain, pw.pointers.data(), pw.lengths.data(),
       nullptr, 0, 200, true},
      {"no name in the form", scheme_id::md4, scheme_form::dovecot, pw.pointers.data(),
       pw.lengths.data(), nullptr, 0, 200, true},
      {"no such form", scheme_id::md4, static_cast<scheme_form>(3), pw.pointers.data(),
       pw.lengths.data(), nullptr, 0, 200, true},
      {"no salt for a salted scheme", scheme_id::ssha, scheme_form::plain, pw.pointers.data(),
       pw.lengths.data(), nullptr, 0, 200, true},
      {"a salt for an unsalted one", scheme_id::sha, scheme_form::plain, pw.pointers.data(),
       pw.lengths.data(), bytes(salts), 8, 200, true},
      {"stride below the length", scheme_id::ssha, scheme_form::plain, pw.pointers.data(),
       pw.lengths.data(), bytes(salts), 8, stride - 1, true},
      {"null passwords", scheme_id::ssha, scheme_form::plain, nullptr, pw.lengths.data(),
       bytes(salts), 8, stride, true},
      {"null lengths", scheme_id::ssha, scheme_form::plain, pw.pointers.data(), nullptr,
       bytes(salts), 8, stride, true},
      {"null salts", scheme_id::ssha, scheme_form::plain, pw.pointers.data(), pw.lengths.data(),
       nullptr, 8, stride, true},
      {"null values", scheme_id::ssha, scheme_form::plain, pw.pointers.data(), pw.lengths.data(),
       bytes(salts), 8, stride, false},
      {"a null password with a length", scheme_id::ssha, scheme_form::plain, with_null,
       null_lengths, bytes(salts), 8, stride, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<char> out(3 * 200 + guard, '#');
    EXPECT_EQ(scheme_make_batch(c.id, c.form, c.passwords, c.lengths, 3, c.salts, c.salt_length,
                                c.values ? out.data() : nullptr, c.stride),
              -1);
    EXPECT_EQ(std::string(out.data(), out.size()), std::string(out.size(), '#'));
  }
}

TEST(SchemeMakeBatch, AllocatesNothingAndWipesTheSha1Workspace) {
  ASSERT_EQ(schemehash::arena_remaining, 4096U) << "run each case in a fresh process";
  const Passwords pw(70);
  const std::string salts = random_bytes(70 * 8, 9);
  std::vector<char> out(70 * 200);
  std::memset(schemehash::sha1_workspace, 0x5c, sizeof schemehash::sha1_workspace);
  std::int32_t n = 0;
  {
    const heap_switch::scope watch(0);
    n = scheme_make_batch(scheme_id::ssha, scheme_form::plain, pw.pointers.data(),
                          pw.lengths.data(), 70, bytes(salts), 8, out.data(), 200);
  }
  EXPECT_EQ(n, stored_length(scheme_id::ssha, 8));
  EXPECT_EQ(heap_switch::seen.malloc_calls, 0U);
  EXPECT_EQ(schemehash::arena_remaining, 4096U);
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(schemehash::sha1_workspace[i], 0U) << i;
}

// --- scheme_make_batch_many ----------------------------------------------

using schemehash::scheme_make_batch_many;
using schemehash::detail::batch_kernel;

// Every digest row that has a name in `form`, each with a salt length of
// its own where it is salted.
struct RowSet {
  std::vector<scheme_id> ids;
  std::vector<std::uint32_t> salt_lengths;
  std::vector<std::uint32_t> offsets;
  std::vector<std::int32_t> lengths;
  std::uint32_t stride = 0;
  explicit RowSet(scheme_form form) {
    std::uint32_t salt = 1;
    for (const Expected& e : schemes) {
      if (schemehash::scheme_takes(e.id, form) < 0) continue;
      const std::uint32_t sl = e.salted ? salt++ : 0U;
      const std::int32_t n =
          scheme_make_batch(e.id, form, nullptr, nullptr, 0, nullptr, sl, nullptr, 0);
      ids.push_back(e.id);
      salt_lengths.push_back(sl);
      offsets.push_back(stride);
      lengths.push_back(n);
      // One byte between the values, which must stay as it is.
      stride += static_cast<std::uint32_t>(n) + 1U;
    }
  }
};

// Every digest row of every form side by side in one call, under every
// batch kernel forced on every digest: batches of 0, 1, 63, 64, 65 and 150
// passwords, all of one block (every length 0..55, staged once for the
// unsalted rows) or of mixed lengths up to 300 (no group staged), each value
// what scheme_make_batch writes for that scheme alone, the byte after each
// value and past the last line untouched.
TEST(SchemeMakeBatchMany, WritesWhatMakeBatchWritesForEveryRowAtOnce) {
  const Passwords mixed(150);
  Passwords short_ones(0);
  for (std::uint32_t i = 0; i < 150; ++i) {
    short_ones.text.push_back(random_bytes(i % 56U, i + 7U));
  }
  for (const std::string& t : short_ones.text) {
    short_ones.pointers.push_back(t.empty() ? nullptr : bytes(t));
    short_ones.lengths.push_back(u32(t.size()));
  }
  using schemehash::detail::batch_digest;
  const batch_digest digests[] = {batch_digest::md4,  batch_digest::md5,    batch_digest::rmd160,
                                  batch_digest::sha1, batch_digest::sha256, batch_digest::sha512};
  for (const batch_kernel kernel :
       {batch_kernel::portable, batch_kernel::avx2, batch_kernel::shani, batch_kernel::avx512}) {
    for (const batch_digest d : digests) {
      if (!schemehash::detail::batch_force_kernel(d, kernel)) {
        schemehash::detail::batch_force_kernel(d, batch_kernel::automatic);
      }
    }
    for (const scheme_form form : every_form) {
      const RowSet rows(form);
      std::vector<std::string> salts;
      std::vector<const std::uint8_t*> salt_pointers;
      for (std::size_t k = 0; k < rows.ids.size(); ++k) {
        salts.push_back(random_bytes(150 * rows.salt_lengths[k], u32(k) + 40U));
      }
      for (std::size_t k = 0; k < rows.ids.size(); ++k) {
        salt_pointers.push_back(rows.salt_lengths[k] != 0U ? bytes(salts[k]) : nullptr);
      }
      for (const Passwords* pw : {static_cast<const Passwords*>(&short_ones), &mixed}) {
        for (const std::uint32_t count : {0U, 1U, 63U, 64U, 65U, 150U}) {
          SCOPED_TRACE("kernel " + std::to_string(static_cast<unsigned>(kernel)) + ", form " +
                       std::to_string(static_cast<unsigned>(form)) +
                       (pw == &mixed ? ", mixed lengths" : ", one block each") + ", count " +
                       std::to_string(count));
          std::vector<char> out(std::size_t{count} * rows.stride + guard, '#');
          ASSERT_EQ(scheme_make_batch_many(rows.ids.data(), u32(rows.ids.size()), form,
                                           pw->pointers.data(), pw->lengths.data(), count,
                                           salt_pointers.data(), rows.salt_lengths.data(),
                                           out.data(), rows.offsets.data(), rows.stride),
                    0);
          for (std::size_t k = 0; k < rows.ids.size(); ++k) {
            const auto n = static_cast<std::size_t>(rows.lengths[k]);
            std::vector<char> alone(std::size_t{count} * n + 1, '#');
            ASSERT_EQ(
                scheme_make_batch(rows.ids[k], form, pw->pointers.data(), pw->lengths.data(), count,
                                  salt_pointers[k], rows.salt_lengths[k], alone.data(), u32(n)),
                rows.lengths[k]);
            for (std::uint32_t i = 0; i < count; ++i) {
              const char* at = out.data() + std::size_t{i} * rows.stride + rows.offsets[k];
              ASSERT_EQ(std::string(at, n), std::string(alone.data() + i * n, n))
                  << "scheme " << k << ", password " << i << ", " << pw->lengths[i] << " bytes";
              ASSERT_EQ(at[n], '#') << "after scheme " << k << ", password " << i;
            }
          }
          EXPECT_EQ(std::string(out.data() + std::size_t{count} * rows.stride, guard),
                    std::string(guard, '#'));
        }
      }
    }
  }
  for (const batch_digest d : digests) {
    schemehash::detail::batch_force_kernel(d, batch_kernel::automatic);
  }
}

TEST(SchemeMakeBatchMany, RefusesEachFailureWithoutWriting) {
  const Passwords pw(3);
  const std::string salt = random_bytes(3 * 8, 5);
  const scheme_id ids[2] = {scheme_id::md5, scheme_id::ssha};
  const std::int32_t md5 = stored_length(scheme_id::md5, 0);
  const std::int32_t ssha = stored_length(scheme_id::ssha, 8);
  const std::uint32_t offsets[2] = {0, static_cast<std::uint32_t>(md5) + 1U};
  const auto stride = static_cast<std::uint32_t>(md5 + 1 + ssha);
  const std::uint32_t salt_lengths[2] = {0, 8};
  const std::uint8_t* salts[2] = {nullptr, bytes(salt)};
  const std::uint8_t* no_salt[2] = {nullptr, nullptr};
  const std::uint32_t unsalted[2] = {0, 0};
  const scheme_id with_crypt[2] = {scheme_id::md5, scheme_id::md5_crypt};
  const std::uint8_t* with_null[3] = {pw.pointers[1], nullptr, pw.pointers[2]};
  const std::uint32_t null_lengths[3] = {1, 2, 3};
  const struct {
    const char* why;
    const scheme_id* ids;
    const std::uint8_t* const* passwords;
    const std::uint32_t* lengths;
    const std::uint8_t* const* salts;
    const std::uint32_t* salt_lengths;
    const std::uint32_t* offsets;
    std::uint32_t stride;
    bool values;
  } cases[] = {
      {"null ids", nullptr, pw.pointers.data(), pw.lengths.data(), salts, salt_lengths, offsets,
       stride, true},
      {"no digest scheme", with_crypt, pw.pointers.data(), pw.lengths.data(), salts, unsalted,
       offsets, stride, true},
      {"no salt length for a salted scheme", ids, pw.pointers.data(), pw.lengths.data(), salts,
       unsalted, offsets, stride, true},
      {"null salt lengths", ids, pw.pointers.data(), pw.lengths.data(), salts, nullptr, offsets,
       stride, true},
      {"null salts", ids, pw.pointers.data(), pw.lengths.data(), nullptr, salt_lengths, offsets,
       stride, true},
      {"a null salt for a salted scheme", ids, pw.pointers.data(), pw.lengths.data(), no_salt,
       salt_lengths, offsets, stride, true},
      {"null offsets", ids, pw.pointers.data(), pw.lengths.data(), salts, salt_lengths, nullptr,
       stride, true},
      {"the last value past the stride", ids, pw.pointers.data(), pw.lengths.data(), salts,
       salt_lengths, offsets, stride - 1, true},
      {"null passwords", ids, nullptr, pw.lengths.data(), salts, salt_lengths, offsets, stride,
       true},
      {"null lengths", ids, pw.pointers.data(), nullptr, salts, salt_lengths, offsets, stride,
       true},
      {"null values", ids, pw.pointers.data(), pw.lengths.data(), salts, salt_lengths, offsets,
       stride, false},
      {"a null password with a length", ids, with_null, null_lengths, salts, salt_lengths, offsets,
       stride, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<char> out(3 * std::size_t{stride} + guard, '#');
    EXPECT_EQ(scheme_make_batch_many(c.ids, 2, scheme_form::plain, c.passwords, c.lengths, 3,
                                     c.salts, c.salt_lengths, c.values ? out.data() : nullptr,
                                     c.offsets, c.stride),
              -1);
    EXPECT_EQ(std::string(out.data(), out.size()), std::string(out.size(), '#'));
  }
}

}  // namespace

// --- scheme_make_many ----------------------------------------------------

namespace {

using schemehash::scheme_make_many;
using schemehash::scheme_workspace;

// A scheme_workspace for one test, freed at its end.
struct Workspace {
  scheme_workspace w;
  explicit Workspace(std::uint32_t lanes) { schemehash::scheme_workspace_init(&w, lanes); }
  ~Workspace() { schemehash::scheme_workspace_free(&w); }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
};

// scheme_make_many of `pw` into buffers of `cap` bytes and `guard` more, all
// '#' first: the values made (a refused one "(refused)", holding the empty
// text), with nothing written past any NUL; the count made in `*made`.
std::vector<std::string> make_many_with(scheme_id id, const scheme_params& o,
                                        const std::vector<std::string>& pw, std::uint32_t* made,
                                        scheme_error* e, std::uint32_t cap = 0) {
  const std::uint32_t room = cap != 0U ? cap : schemehash::scheme_value_capacity;
  std::vector<std::vector<char>> out(pw.size(), std::vector<char>(room + guard, '#'));
  std::vector<char*> outs;
  std::vector<const std::uint8_t*> passwords;
  std::vector<std::uint32_t> lengths;
  std::vector<std::uint32_t> value_lengths(pw.size(), 0xeeeeeeeeU);
  for (std::size_t i = 0; i < pw.size(); ++i) {
    outs.push_back(out[i].data());
    passwords.push_back(bytes(pw[i]));
    lengths.push_back(u32(pw[i].size()));
  }
  *made = scheme_make_many(id, &o, passwords.data(), lengths.data(), u32(pw.size()), outs.data(),
                           room, value_lengths.data(), e);
  std::vector<std::string> values;
  for (std::size_t i = 0; i < pw.size(); ++i) {
    const std::size_t n = i < *made ? value_lengths[i] : 0;
    EXPECT_EQ(out[i][n], '\0') << "value " << i;
    EXPECT_EQ(std::string(out[i].data() + n + 1, room + guard - n - 1),
              std::string(room + guard - n - 1, '#'))
        << "written past value " << i;
    values.push_back(i < *made ? std::string(out[i].data(), n) : "(refused)");
  }
  return values;
}

// Passwords of their own for each value, crypt(3) can carry each.
std::vector<std::string> many_passwords(std::size_t n) {
  std::vector<std::string> pw;
  for (std::size_t i = 0; i < n; ++i)
    pw.push_back(horse.substr(0, i % horse.size()) + "#" + std::to_string(i));
  return pw;
}

}  // namespace

// For the rows that compute values side by side and for some that make
// them one at a time, in their forms, with a salt given and without a
// workspace, with one of a single lane and with one of every lane: each
// value is what scheme_make writes for its password, for more values than
// one group takes (so that a group and the rest one at a time both run).
TEST(SchemeMakeMany, EachValueIsWhatMakeWrites) {
  const struct {
    scheme_id id;
    scheme_params o;
    std::string salt;
    const char* salt_text;
  } cases[] = {
      {scheme_id::yescrypt, options(scheme_form::plain, 0, 1), "", "LdJMENpBABJJ3hIHjB1Bi."},
      {scheme_id::yescrypt, options(scheme_form::ldap, 0, 2), "", "abcd"},
      {scheme_id::gost_yescrypt, options(scheme_form::dovecot, 0, 1), "", "PKXc3hCOSyMqdaEQ"},
      {scheme_id::scrypt, options(scheme_form::plain, 0, 6), "", "SodiumChloride"},
      {scheme_id::sha512_crypt, options(scheme_form::dovecot, 1000), "", "0123456789abcdef"},
      {scheme_id::md5_crypt, options(scheme_form::ldap), "", "saltsalt"},
      {scheme_id::apr1, options(scheme_form::plain), "", "ab"},
      {scheme_id::sha256_crypt, options(scheme_form::ldap, 1001), "", "NaCl"},
      {scheme_id::bcrypt, options(scheme_form::plain, 0, 4), salt16, nullptr},
      {scheme_id::bcrypt_2y, options(scheme_form::ldap, 0, 5), "", "abcdefghijklmnopqrstuu"},
      {scheme_id::bcrypt, options(scheme_form::dovecot, 0, 4), "", "CCCCCCCCCCCCCCCCCCCCC."},
      {scheme_id::ssha, options(scheme_form::ldap), "NaCl", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(schemehash::scheme_name(c.id));
    const std::uint32_t lanes = schemehash::scheme_make_lanes(c.id);
    const std::vector<std::string> pw = many_passwords(lanes + 1);
    std::vector<std::string> want;
    for (const std::string& p : pw) want.push_back(make_with(c.id, c.o, p, c.salt, c.salt_text));
    for (const std::uint32_t workspace_lanes : {0U, 1U, schemehash::scheme_workspace_max_lanes}) {
      SCOPED_TRACE("workspace lanes " + std::to_string(workspace_lanes));
      Workspace w(workspace_lanes);
      scheme_params o = c.o;
      o.workspace = workspace_lanes != 0U ? &w.w : nullptr;
      if (!c.salt.empty()) {
        o.salt = bytes(c.salt);
        o.salt_length = u32(c.salt.size());
      }
      o.salt_text = c.salt_text;
      std::uint32_t made = 0;
      scheme_error e{};
      EXPECT_EQ(make_many_with(c.id, o, pw, &made, &e), want);
      EXPECT_EQ(made, pw.size());
      EXPECT_EQ(e.status, scheme_status::ok);
    }
  }
  EXPECT_GE(schemehash::scheme_make_lanes(scheme_id::yescrypt), 1U);
  EXPECT_EQ(schemehash::scheme_make_lanes(scheme_id::bcrypt), schemehash::bcrypt_many_width());
  EXPECT_EQ(schemehash::scheme_make_lanes(scheme_id::bcrypt_2y), schemehash::bcrypt_many_width());
  EXPECT_EQ(schemehash::scheme_make_lanes(scheme_id::sha512_crypt),
            schemehash::sha_crypt_many_width(schemehash::sha_crypt_variant::sha512));
  EXPECT_EQ(schemehash::scheme_make_lanes(unknown), 1U);
}

// Without a salt, each value side by side draws a fresh salt of its own:
// no two of a group share one, and each checks with its own password only.
TEST(SchemeMakeMany, EachValueDrawsItsOwnSalt) {
  for (const scheme_id id : {scheme_id::yescrypt, scheme_id::gost_yescrypt, scheme_id::scrypt,
                             scheme_id::bcrypt, scheme_id::bcrypt_2y, scheme_id::md5_crypt,
                             scheme_id::apr1, scheme_id::sha512_crypt, scheme_id::sha256_crypt}) {
    SCOPED_TRACE(schemehash::scheme_name(id));
    const bool bcrypt = id == scheme_id::bcrypt || id == scheme_id::bcrypt_2y;
    Workspace w(schemehash::scheme_workspace_max_lanes);
    const bool costless = id == scheme_id::md5_crypt || id == scheme_id::apr1 ||
                          id == scheme_id::sha512_crypt || id == scheme_id::sha256_crypt;
    scheme_params o = options(scheme_form::plain, 0,
                              id == scheme_id::scrypt ? 6U
                              : bcrypt                ? 4U
                              : costless              ? 0U
                                                      : 1U);
    o.workspace = &w.w;
    const std::vector<std::string> pw = many_passwords(schemehash::scheme_make_lanes(id));
    std::uint32_t made = 0;
    scheme_error e{};
    const std::vector<std::string> values = make_many_with(id, o, pw, &made, &e);
    ASSERT_EQ(made, pw.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      SCOPED_TRACE(values[i]);
      EXPECT_EQ(schemehash::scheme_verify(bytes(pw[i]), u32(pw[i].size()), values[i].c_str()), 0);
      const std::string& other = pw[(i + 1) % pw.size()];
      if (pw.size() > 1) {
        EXPECT_EQ(schemehash::scheme_verify(bytes(other), u32(other.size()), values[i].c_str()), 1);
      }
      // bcrypt's salt is the 22 characters after its "$2b$04$".
      const auto salt_end = [&](const std::string& v) {
        return bcrypt ? std::size_t{29} : v.rfind('$');
      };
      for (std::size_t k = 0; k < i; ++k) {
        EXPECT_NE(values[k].substr(0, salt_end(values[k])),
                  values[i].substr(0, salt_end(values[i])));
      }
    }
  }
}

// A password the scheme cannot carry stops the values at it: those before
// it are made, in groups, and it and every one after it hold the empty
// text, the status saying why; the refusals of the call itself make none.
TEST(SchemeMakeMany, StopsAtTheFirstValueItCannotMake) {
  Workspace w(schemehash::scheme_workspace_max_lanes);
  scheme_params o = options(scheme_form::plain, 0, 1);
  o.salt_text = "abcd";
  o.workspace = &w.w;
  const struct {
    const char* why;
    std::size_t at;
    std::string password;
    scheme_status status;
  } stops[] = {
      {"a NUL in the first", 0, std::string("p\0w", 3), scheme_status::password_has_nul},
      {"a NUL in the third", 2, std::string("p\0w", 3), scheme_status::password_has_nul},
      {"512 bytes in the last", 9, std::string(512, 'x'), scheme_status::password_too_long},
  };
  for (const auto& s : stops) {
    SCOPED_TRACE(s.why);
    std::vector<std::string> pw = many_passwords(10);
    pw[s.at] = s.password;
    std::uint32_t made = 99;
    scheme_error e{};
    const std::vector<std::string> values = make_many_with(scheme_id::yescrypt, o, pw, &made, &e);
    EXPECT_EQ(made, s.at);
    EXPECT_EQ(e.status, s.status);
    for (std::size_t i = 0; i < pw.size(); ++i) {
      EXPECT_EQ(values[i],
                i < s.at ? make_with(scheme_id::yescrypt, o, pw[i], "", "abcd") : "(refused)");
    }
  }

  const std::vector<std::string> pw = many_passwords(3);
  std::uint32_t made = 99;
  scheme_error e{};
  make_many_with(scheme_id::yescrypt, o, pw, &made, &e, 50);
  EXPECT_EQ(made, 0U);
  EXPECT_EQ(e.status, scheme_status::output_too_small);
  make_many_with(scheme_id::des_crypt, o, pw, &made, &e);
  EXPECT_EQ(made, 0U);
  EXPECT_EQ(e.status, scheme_status::read_only);
  scheme_params big = o;
  big.cost = 99;
  make_many_with(scheme_id::yescrypt, big, pw, &made, &e);
  EXPECT_EQ(made, 0U);
  EXPECT_EQ(e.status, scheme_status::out_of_range);

  char out[2][100];
  char* outs[2] = {out[0], out[1]};
  char* with_null[2] = {out[0], nullptr};
  const std::uint8_t* passwords[2] = {bytes("a"), bytes("b")};
  const std::uint32_t lengths[2] = {1, 1};
  std::uint32_t value_lengths[2];
  EXPECT_EQ(scheme_make_many(scheme_id::yescrypt, &o, passwords, lengths, 2, with_null, 100,
                             value_lengths, &e),
            0U);
  EXPECT_EQ(e.status, scheme_status::bad_argument);
  EXPECT_EQ(
      scheme_make_many(scheme_id::yescrypt, &o, passwords, lengths, 2, outs, 100, nullptr, &e), 0U);
  EXPECT_EQ(e.status, scheme_status::bad_argument);
  EXPECT_EQ(
      scheme_make_many(scheme_id::yescrypt, &o, nullptr, lengths, 2, outs, 100, value_lengths, &e),
      0U);
  EXPECT_EQ(e.status, scheme_status::bad_argument);
  const std::uint8_t* null_password[2] = {bytes("a"), nullptr};
  EXPECT_EQ(scheme_make_many(scheme_id::yescrypt, &o, null_password, lengths, 2, outs, 100,
                             value_lengths, &e),
            1U);
  EXPECT_EQ(e.status, scheme_status::bad_argument);
  EXPECT_EQ(scheme_make_many(scheme_id::yescrypt, &o, passwords, lengths, 0, outs, 100,
                             value_lengths, &e),
            0U);
  EXPECT_EQ(e.status, scheme_status::ok);
}

// The workspace keeps one area for each value being made at once, mapped
// once for every call and holding nothing but zeros between them; freeing
// it unmaps them all.
TEST(SchemeMakeMany, WorkspaceKeepsOneWipedAreaForEachValueAtOnce) {
  Workspace w(schemehash::scheme_workspace_max_lanes);
  scheme_params o = options(scheme_form::plain, 0, 1);
  o.workspace = &w.w;
  const std::uint32_t lanes = schemehash::scheme_make_lanes(scheme_id::yescrypt);
  const std::vector<std::string> pw = many_passwords(lanes);
  std::uint32_t made = 0;
  scheme_error e{};
  make_many_with(scheme_id::yescrypt, o, pw, &made, &e);
  ASSERT_EQ(made, lanes);
  std::vector<void*> mappings;
  for (std::uint32_t i = 0; i < schemehash::scheme_workspace_max_lanes; ++i) {
    const schemehash::scrypt_region& region = w.w.regions[i];
    EXPECT_EQ(region.mapping != nullptr, i < lanes) << "area " << i;
    mappings.push_back(region.mapping);
    std::uint64_t nonzero = 0;
    for (std::uint64_t k = 0; k < region.capacity; ++k) nonzero += region.memory[k] != 0 ? 1U : 0U;
    EXPECT_EQ(nonzero, 0U) << "bytes left behind in area " << i;
  }
  make_many_with(scheme_id::yescrypt, o, pw, &made, &e);
  char out[100];
  ASSERT_GT(scheme_make(scheme_id::yescrypt, &o, bytes("pw"), 2, out, sizeof out, nullptr), 0);
  for (std::uint32_t i = 0; i < schemehash::scheme_workspace_max_lanes; ++i) {
    EXPECT_EQ(w.w.regions[i].mapping, mappings[i]) << "area " << i << " mapped anew";
  }
  schemehash::scheme_workspace_free(&w.w);
  for (const auto& region : w.w.regions) EXPECT_EQ(region.mapping, nullptr);
}

// The process's peak resident memory grows, for the values made side by
// side at the default cost (16 MiB each), by the cost and less than 1 MiB
// more for each value being made at once. Skipped under AddressSanitizer,
// whose shadow memory grows with it, and under an emulator.
TEST(SchemeMakeMany, PeakMemoryIsTheCostAndLittleMoreForEachValueAtOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory";
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer's shadow memory";
#endif
#endif
  if (std::strlen(SCHEMEHASH_TEST_EMULATOR) != 0) GTEST_SKIP() << "under an emulator";
  const auto peak_kib = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1L;
  };
  const long before = peak_kib();
  if (before < 0) GTEST_SKIP() << "no VmHWM in /proc/self/status";
  const std::uint32_t lanes = schemehash::scheme_make_lanes(scheme_id::yescrypt);
  Workspace w(lanes);
  scheme_params o = options(scheme_form::plain);
  o.workspace = &w.w;
  const std::vector<std::string> pw = many_passwords(2 * lanes);
  std::uint32_t made = 0;
  scheme_error e{};
  make_many_with(scheme_id::yescrypt, o, pw, &made, &e);
  EXPECT_EQ(made, pw.size());
  EXPECT_LE(peak_kib() - before, static_cast<long>(lanes) * (16 * 1024 + 1024));
}
