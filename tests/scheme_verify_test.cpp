#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "schemehash/scheme/scheme.hpp"

#if SCHEMEHASH_HAVE_OPENSSL
#include <openssl/evp.h>
#include <openssl/md5.h>
#endif

#include "heap_switch.hpp"
#include "schemehash/digest/detail/digest_traits.hpp"
#include "schemehash/schemehash.hpp"

namespace {

using schemehash::scheme_verify;

const std::string horse = "correct horse";
const std::string wrong = "not the password";

// The lines `schemehash 'correct horse'` prints (fixed in cli_test too).
const std::string horse_md4 = "{MD4}tP5dKtSfE2+VenprHAKc0g==";
const std::string horse_md5 = "{MD5}PLTnMmMfR+brlh80VUt83g==";
const std::string horse_rmd160 = "{RMD160}QkVz67oc4avGGKQWF495rYNELfw=";
const std::string horse_sha = "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=";
// Base64 of python3's hashlib.sha256(b"correct horse").digest(), sha384 and
// sha512 alike (and `openssl dgst -binary | base64`).
const std::string horse_sha256 = "{SHA256}QQTTb42iwlQ0n4WDZ5Pr4CngyVcGOjTJHC6SAxh7VjE=";
const std::string horse_sha384 =
    "{SHA384}ArIKby67E2Cppg9M+QhXNj7UGcAisSFWfOX5HG45Zk+3j9YCNMSli1v8cUWumDKS";
const std::string horse_sha512 =
    "{SHA512}VraY3v7bWkNbY0r+MyC7rz/c2SC2xQOkRvx7endrKY1HnRumqLYX"
    "gI6wv1ec6aldZoNHvKtxSQhayTyyeZUZew==";

// Checks `password` against `stored`, which is copied into a heap block of
// exactly its length and NUL, so that the sanitizer sees any read past it.
std::int32_t verify(const std::string& password, const std::string& stored) {
  const std::size_t n = std::strlen(stored.c_str()) + 1;
  std::unique_ptr<char[]> text(new char[n]);
  std::memcpy(text.get(), stored.c_str(), n);
  return scheme_verify(reinterpret_cast<const std::uint8_t*>(password.data()),
                       static_cast<std::uint32_t>(password.size()), text.get());
}

std::string base64(const std::string& bytes) {
  std::vector<char> text(4 * (bytes.size() + 2) / 3 + 1);
  const std::int32_t n = schemehash::base64_encode(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()),
      text.data(), static_cast<std::uint32_t>(text.size()));
  EXPECT_GE(n, 0);
  return std::string(text.data(), static_cast<std::size_t>(n < 0 ? 0 : n));
}

// The four lines of the program for `pw`, made with the library's one-shots.
std::vector<std::string> program_lines(const std::string& pw) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(pw.data());
  const auto n = static_cast<std::uint32_t>(pw.size());
  char b[100];
  return {std::string("{MD4}") + schemehash::md4_base64(p, n, b, 100),
          std::string("{MD5}") + schemehash::md5_base64(p, n, b, 100),
          std::string("{RMD160}") + schemehash::rmd160_base64(p, n, b, 100),
          std::string("{SHA}") + schemehash::sha1_base64(p, n, b, 100)};
}

// The digest of `m` on the library's module `D`, for the builds without
// OpenSSL.
template <class D>
void library_digest(const std::uint8_t* m, std::uint32_t n, std::uint8_t* out) {
  typename D::ctx ctx;
  D::init(&ctx);
  D::update(&ctx, m, n);
  D::final(out, &ctx);
}

// A salted form: its tag, its digest's length, and the digest by OpenSSL's
// name for it and, where OpenSSL is not at hand (cross builds), by the
// library's own module, which its own tests check against the published
// vectors.
struct Salted {
  const char* tag;
  std::size_t digest;
  const char* openssl_name;
  void (*library)(const std::uint8_t* m, std::uint32_t n, std::uint8_t* out);
};
const Salted salted_ssha{"{SSHA}", 20, "SHA1", library_digest<schemehash::detail::sha1_traits>};
const Salted salted_smd5{"{SMD5}", 16, "MD5", library_digest<schemehash::detail::md5_traits>};
const Salted salted_ssha256{"{SSHA256}", 32, "SHA256",
                            library_digest<schemehash::detail::sha256_traits>};
const Salted salted_ssha384{"{SSHA384}", 48, "SHA384",
                            library_digest<schemehash::detail::sha384_traits>};
const Salted salted_ssha512{"{SSHA512}", 64, "SHA512",
                            library_digest<schemehash::detail::sha512_traits>};
const Salted salted_forms[] = {salted_ssha, salted_smd5, salted_ssha256, salted_ssha384,
                               salted_ssha512};

#if SCHEMEHASH_HAVE_OPENSSL
// The tag and Base64 of digest(password || salt) || salt, made with OpenSSL
// alone.
std::string salted_value(const Salted& form, const std::string& pw, const std::string& salt) {
  const std::string message = pw + salt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EXPECT_EQ(EVP_Digest(message.data(), message.size(), digest, &n,
                       EVP_get_digestbyname(form.openssl_name), nullptr),
            1);
  EXPECT_EQ(n, form.digest);
  const std::string raw = std::string(reinterpret_cast<char*>(digest), n) + salt;
  std::vector<unsigned char> text(4 * (raw.size() + 2) / 3 + 1);
  const int len = EVP_EncodeBlock(text.data(), reinterpret_cast<const unsigned char*>(raw.data()),
                                  static_cast<int>(raw.size()));
  return form.tag +
         std::string(reinterpret_cast<char*>(text.data()), static_cast<std::size_t>(len));
}

std::string md5_hex_of(const std::string& message) {
  unsigned char d[MD5_DIGEST_LENGTH];
  MD5(reinterpret_cast<const unsigned char*>(message.data()), message.size(), d);
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : d) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}
#else
std::string salted_value(const Salted& form, const std::string& pw, const std::string& salt) {
  const std::string message = pw + salt;
  std::uint8_t digest[schemehash::detail::max_digest_length];
  form.library(reinterpret_cast<const std::uint8_t*>(message.data()),
               static_cast<std::uint32_t>(message.size()), digest);
  return form.tag + base64(std::string(reinterpret_cast<char*>(digest), form.digest) + salt);
}

std::string md5_hex_of(const std::string& message) {
  char hex[33];
  schemehash::md5_hex(reinterpret_cast<const std::uint8_t*>(message.data()),
                      static_cast<std::uint32_t>(message.size()), hex);
  return hex;
}
#endif

std::string unbase64(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.size());
  const std::int32_t n = schemehash::base64_decode(text.c_str(), bytes.data(),
                                                   static_cast<std::uint32_t>(bytes.size()));
  EXPECT_GE(n, 0);
  return std::string(reinterpret_cast<char*>(bytes.data()),
                     static_cast<std::size_t>(n < 0 ? 0 : n));
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xff);
  return s;
}

// The same text with `gap` after every `every` characters.
std::string spread(const std::string& text, std::size_t every, const std::string& gap) {
  std::string s;
  for (std::size_t i = 0; i < text.size(); ++i) {
    s += text[i];
    if ((i + 1) % every == 0) s += gap;
  }
  return s;
}

const char salt32[] = "7c1f9a2e4b6d8035a1c3e5f7092b4d6e";

// salted_md5_hex's value for `pw` under `salt` (32 characters), then the
// salt: the module's 64-character stored value.
std::string salted_hex_value(const std::string& pw, const char* salt = salt32) {
  char out[33];
  EXPECT_EQ(schemehash::salted_md5_hex(out, salt, pw.c_str()), 0);
  return std::string(out, 32) + salt;
}

TEST(SchemeVerify, EveryProgramLineVerifiesItsOwnPasswordAndNoOther) {
  const std::vector<std::string> passwords = {
      "",
      horse,
      "a",
      std::string("a\0b", 3),  // the length counts, not a NUL
      std::string("\0", 1),
      "\x80\xfe\xff caf\xe9",
      std::string(5000, 'x') + "y",
  };
  for (std::size_t i = 0; i < passwords.size(); ++i) {
    for (const std::string& line : program_lines(passwords[i])) {
      SCOPED_TRACE(line);
      for (std::size_t j = 0; j < passwords.size(); ++j) {
        EXPECT_EQ(verify(passwords[j], line), i == j ? 0 : 1) << "password " << j;
      }
    }
  }
  EXPECT_EQ(verify(horse, horse_md4), 0);
  EXPECT_EQ(verify(horse, horse_md5), 0);
  EXPECT_EQ(verify(horse, horse_rmd160), 0);
  EXPECT_EQ(verify(horse, horse_sha), 0);
  // A null password of length 0 is the empty password.
  EXPECT_EQ(scheme_verify(nullptr, 0, "{SHA}2jmj7l5rSw0yVb/vlWAYkK/YBwk="), 0);
  EXPECT_EQ(scheme_verify(nullptr, 0, horse_sha.c_str()), 1);
}

// Made with /usr/bin/python3 and passlib 1.7.4:
// passlib.hash.ldap_salted_sha1.using(salt=...).hash(pw), ldap_salted_md5,
// ldap_salted_sha256 and ldap_salted_sha512 alike.
TEST(SchemeVerify, ReadsSaltedValuesThatPasslibMade) {
  struct Case {
    std::string password;
    const char* stored;
  };
  const std::string umlauts = "p\xc3\xa4ssw\xc3\xb6rd";  // passlib hashes its UTF-8
  const Case cases[] = {
      {horse, "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs"},  // salt "NaCl"
      {horse, "{SMD5}WvNhLLitFNNM0XshzutEnU5hQ2w="},
      {"", "{SSHA}oCoFsCW5KMA5zxrn6O4E58GQwNsAAQID"},  // salt 00 01 02 03
      {"", "{SMD5}N7Wa/VknJfkwXkhKXX9RaAABAgM="},
      {umlauts, "{SSHA}8kHG+5ZCSxD8V9tGq5BLYjUCWjswMTIzNDU2Nzg5YWJjZGVm"},  // "0123456789abcdef"
      {umlauts, "{SMD5}b33ciohZjEHRPFnrV/iX5DAxMjM0NTY3ODlhYmNkZWY="},
      {horse, "{SSHA}rN2OC9OLxpoWDNQIhn6oYNu8fuX//v38+/r5+A=="},  // salt ff fe .. f8
      {horse, "{SMD5}PFdnIDUvdXYLo3DEg/agdP/+/fz7+vn4"},
      {horse, "{SSHA256}RZt1ffPUBCPIm1ExiBme2/Pq6LjxmOV+UuwTDxYUEXlOYUNs"},
      {"", "{SSHA256}BU7ewdAhH2JP7Qy8qdT5QAsOSRxDdCryxbCr6/DJkNgAAQID"},
      {umlauts, "{SSHA256}iY5l1iCoBw42K0l2kdVL6BJ5oHaArv8nnhC1oXR12SowMTIzNDU2Nzg5YWJjZGVm"},
      {horse, "{SSHA256}E95ReX8SvEOOxf8G/92M8IJCIVCxh3jdMY6TyzhUI+b//v38+/r5+A=="},
      {horse,
       "{SSHA512}xdqJoPZy0z2ISyVALjTvBo5x9AkjiFnWKH0NsOP4U82KzmxCREKHlAwAwogawzZlmhW7qTj1fJZE7cut"
       "ApWFGE5hQ2w="},
      {"",
       "{SSHA512}TsVLCeKyCd25pnhSK7RRdAxRP0iMsnoIg2MHGFcXRRQZIANq69t4wLTNeDpKbuzJN6QMYQTkJ1EtcJpj"
       "S0EvYAABAgM="},
      {umlauts,
       "{SSHA512}p5lNOIhga1GJfMq8lEIVNue2qoFYDBHRVajBfOJ7ZrU80T93QMef91xesavGGtj3NmqOGcXYOx6YE9pE"
       "ZMmVxTAxMjM0NTY3ODlhYmNkZWY="},
      {horse,
       "{SSHA512}O4McAwm4hmCwEjAxUp3Z0jxvNhhfqg5vdAfPGvdk2plGhIOf5j9KxBtggrgIgpOUFabPhWDVUCSsUBtM"
       "ZCVgH//+/fz7+vn4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(verify(c.password, c.stored), 0);
    EXPECT_EQ(verify(wrong, c.stored), 1);
    EXPECT_EQ(verify(c.password + "x", c.stored), 1);
  }
}

// The salt is decoded and digested piece by piece: salts shorter and far
// longer than one piece, values with and without pads, white space between
// any two characters.
TEST(SchemeVerify, ReadsSaltedValuesWithSaltsOfAnyLength) {
  const std::vector<std::string> passwords = {horse, "", std::string(3000, 'p')};
  const std::size_t salt_lengths[] = {1, 2, 3, 4, 8, 16, 100, 101, 102, 10000};
  for (const std::size_t salt_length : salt_lengths) {
    for (const Salted& form : salted_forms) {
      for (const std::string& pw : passwords) {
        SCOPED_TRACE(::testing::Message() << form.tag << " salt of " << salt_length
                                          << " bytes, password of " << pw.size());
        const std::string salt = random_bytes(salt_length, static_cast<unsigned>(salt_length));
        const std::string stored = salted_value(form, pw, salt);
        const std::string tag = form.tag;
        const std::string text = stored.substr(tag.size());
        EXPECT_EQ(verify(pw, stored), 0);
        EXPECT_EQ(verify(pw + "x", stored), 1);
        EXPECT_EQ(verify(wrong, stored), 1);
        // Wrapped as LDIF and MIME wrap Base64, and spaced out entirely.
        EXPECT_EQ(verify(pw, tag + spread(text, 76, "\r\n")), 0);
        EXPECT_EQ(verify(pw, tag + spread(text, 1, " ")), 0);
        EXPECT_EQ(verify(pw, tag + "\t" + spread(text, 3, "\n") + " \n"), 0);
        // The same digest with a salt that differs in its last byte.
        const std::string digest = unbase64(text).substr(0, form.digest);
        std::string other = salt;
        other.back() = static_cast<char>(other.back() ^ 1);
        EXPECT_EQ(verify(pw, tag + base64(digest + other)), 1);
      }
    }
  }
}

TEST(SchemeVerify, ReadsTheSaltedMd5ModulesValue) {
  for (const std::string pw : {"", "correct horse battery staple", "\x80\xff"}) {
    SCOPED_TRACE(pw);
    const std::string stored = salted_hex_value(pw);
    ASSERT_EQ(stored.size(), 64U);
    EXPECT_EQ(verify(pw, stored), 0);
    EXPECT_EQ(verify(pw + "x", stored), 1);
    EXPECT_EQ(verify(wrong, stored), 1);
    EXPECT_EQ(verify(pw, stored.substr(32) + stored.substr(0, 32)), 1) << "halves swapped";
    // An upper-case hex digit makes the value unreadable; salted_md5_check
    // does not accept it either.
    std::string upper = stored;
    const std::size_t letter = upper.find_first_of("abcdef");
    ASSERT_LT(letter, 32U);
    upper[letter] = static_cast<char>(upper[letter] - 'a' + 'A');
    EXPECT_EQ(verify(pw, upper), -1);
    EXPECT_NE(schemehash::salted_md5_check(pw.c_str(), upper.c_str()), 0);
  }
  // The salt is any 32 characters, hex or not.
  const char odd_salt[] = "ZZ{SHA}== \t/\x7f\x80\xff-upper-case-AND-:";
  ASSERT_EQ(sizeof odd_salt, 33U);
  const std::string odd = salted_hex_value(horse, odd_salt);
  EXPECT_EQ(verify(horse, odd), 0);
  EXPECT_EQ(verify(wrong, odd), 1);
  // The value fixed in salted_md5_test, from python3's hashlib.
  EXPECT_EQ(verify("correct horse battery staple",
                   std::string("aaa968e7830a41f5cd33b6572ff476f5") + salt32),
            0);
  // The password is bytes with a length: a NUL in it takes part, which
  // salted_md5_hex cannot express, so the value is built by hand here.
  const std::string with_nul("pass\0word", 9);
  const std::string message = std::string(salt32) + "$" + with_nul + ":" + salt32;
  const std::string by_hand = md5_hex_of(message) + salt32;
  EXPECT_EQ(verify(with_nul, by_hand), 0);
  EXPECT_EQ(verify("pass", by_hand), 1);
  EXPECT_EQ(verify(with_nul, salted_hex_value("pass")), 1);
}

// A change in any one byte of a stored digest, or any one digit of the
// 64-character value, is a mismatch: every byte is compared.
TEST(SchemeVerify, EveryByteOfTheDigestCounts) {
  struct Tagged {
    std::string value;
    std::size_t digest;
  };
  std::vector<Tagged> tagged = {
      {horse_md4, 16},    {horse_md5, 16},    {horse_rmd160, 20}, {horse_sha, 20},
      {horse_sha256, 32}, {horse_sha384, 48}, {horse_sha512, 64},
  };
  for (const Salted& form : salted_forms) {
    tagged.push_back({salted_value(form, horse, "NaCl"), form.digest});
  }
  for (const auto& [v, digest] : tagged) {
    const std::size_t brace = v.find('}') + 1;
    const std::string raw = unbase64(v.substr(brace));
    ASSERT_EQ(verify(horse, v), 0);
    for (std::size_t i = 0; i < digest; ++i) {
      for (const int bit : {0x01, 0x80}) {
        SCOPED_TRACE(::testing::Message() << v << " byte " << i << " bit " << bit);
        std::string changed = raw;
        changed[i] = static_cast<char>(changed[i] ^ bit);
        EXPECT_EQ(verify(horse, v.substr(0, brace) + base64(changed)), 1);
      }
    }
  }
  const std::string hex_value = salted_hex_value(horse);
  ASSERT_EQ(verify(horse, hex_value), 0);
  for (std::size_t i = 0; i < 32; ++i) {
    SCOPED_TRACE(::testing::Message() << "digit " << i);
    std::string changed = hex_value;
    changed[i] = changed[i] == '0' ? '1' : '0';
    EXPECT_EQ(verify(horse, changed), 1);
  }
}

TEST(SchemeVerify, ReadsTagsInAnyCase) {
  const std::string ssha = "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs";
  const std::string smd5 = "{SMD5}WvNhLLitFNNM0XshzutEnU5hQ2w=";
  const std::string values[] = {
      "{sha}" + horse_sha.substr(5),       "{Sha}" + horse_sha.substr(5),
      "{sHa}" + horse_sha.substr(5),       "{md5}" + horse_md5.substr(5),
      "{Md4}" + horse_md4.substr(5),       "{rmd160}" + horse_rmd160.substr(8),
      "{RmD160}" + horse_rmd160.substr(8), "{ssha}" + ssha.substr(6),
      "{SsHa}" + ssha.substr(6),           "{smd5}" + smd5.substr(6),
      "{sha256}" + horse_sha256.substr(8), "{Sha384}" + horse_sha384.substr(8),
      "{sHA512}" + horse_sha512.substr(8),
  };
  for (const auto& v : values) {
    SCOPED_TRACE(v);
    EXPECT_EQ(verify(horse, v), 0);
    EXPECT_EQ(verify(wrong, v), 1);
  }
}

// White space as the decoder skips it: anywhere after the tag, between the
// pads and after them.
TEST(SchemeVerify, SkipsWhiteSpaceInTheBase64) {
  const char* values[] = {
      "{SHA} L55TUjtiq8FBorTWAZ0jy6g129A=",
      "{SHA}L55TUjtiq8FB\r\norTWAZ0jy6g129A=\n",
      "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A \t=",
      "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A= \t\r\n",
      "{MD5}PLTnMmMfR+brlh80VUt83g= \n =",
      "{SSHA}rN2OC9OLxpoWDNQIhn6oYNu8fuX//v38+/r5+A =\t= ",
      "{SSHA}\n Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs\n",
  };
  for (const char* v : values) {
    SCOPED_TRACE(v);
    EXPECT_EQ(verify(horse, v), 0);
    EXPECT_EQ(verify(wrong, v), 1);
  }
}

// Values of the crypt, Argon2 and PBKDF2 schemes, and the mail server's
// other tags, as their makers wrote them for "correct horse" (each made once
// with the tool named, Debian 12's builds).
// What scheme_identify reads from `stored`, in words: the scheme's name, the
// form, and each parameter the value carries; "(unreadable)" for -1, which
// leaves the record as it was.
std::string describe(const char* stored) {
  schemehash::scheme_info info{};
  info.rounds = 77;
  if (schemehash::scheme_identify(stored, &info) != 0) {
    EXPECT_EQ(info.rounds, 77U) << "a refusal leaves the record alone";
    return "(unreadable)";
  }
  static const char* const forms[] = {"plain", "ldap", "dovecot"};
  std::string text = std::string(schemehash::scheme_name(info.id)) + " " +
                     forms[static_cast<std::uint32_t>(info.form)];
  const auto has = [&](std::uint32_t flag) { return (info.params & flag) != 0U; };
  if (has(schemehash::scheme_takes_rounds)) text += " rounds=" + std::to_string(info.rounds);
  if (has(schemehash::scheme_takes_cost)) text += " cost=" + std::to_string(info.cost);
  if (has(schemehash::scheme_takes_argon2)) {
    text += " m=" + std::to_string(info.memory_kib) + " t=" + std::to_string(info.passes) +
            " p=" + std::to_string(info.lanes);
  }
  if (has(schemehash::scheme_takes_salt_bytes) || has(schemehash::scheme_takes_salt_text)) {
    text += " salt=" + std::to_string(info.salt_length);
  }
  return text;
}

TEST(SchemeVerify, ReadsTheValuesPeersMadeInEveryForm) {
  const struct {
    const char* maker;
    const char* stored;
    const char* identified;  // what scheme_identify reads, as describe() writes it
  } values[] = {
      {"doveadm pw -s MD5 (MD5-crypt)", "{MD5}$1$B3bHSJMA$iuVwnCCC3tchsPMwsfNrQ1",
       "MD5-CRYPT dovecot salt=8"},
      {"doveadm pw -s MD5-CRYPT", "{MD5-CRYPT}$1$ADIhCMKG$SP0WnjipTilbKnWQ8gC9w.",
       "MD5-CRYPT dovecot salt=8"},
      {"doveadm pw -s SHA256-CRYPT",
       "{SHA256-CRYPT}$5$N2pdT0ayqc4rZ0WC$USpOLp3ETw65HeihRLYB.3xS5hXWThSQSUFi2LFNA6A",
       "SHA256-CRYPT dovecot rounds=5000 salt=16"},
      {"doveadm pw -s SHA512-CRYPT",
       "{SHA512-CRYPT}$6$UR1qqtbD0hDIt/UG$tc8ycCZnmu6c9O38z2QliTHaQc8HOnKrZeKqoacysra93U4ApA1V."
       "EmmIHl4AnWsAAdd/qz0JHakbZjZdSNyW.",
       "SHA512-CRYPT dovecot rounds=5000 salt=16"},
      {"doveadm pw -s BLF-CRYPT",
       "{BLF-CRYPT}$2y$05$LwtrBxhqV8XXCYKtZGmGju99nl0Ib7EnEeohWN7qe9.iwR6qg4QAW",
       "BCRYPT-2Y dovecot cost=5 salt=16"},
      {"doveadm pw -s CRYPT", "{CRYPT}$2y$05$/4lPsly7yAvzuKwrCYGaT.A6drdom73JYtj8Fe5P0Pzn4y5NqpWXy",
       "BCRYPT-2Y ldap cost=5 salt=16"},
      {"doveadm pw -s ARGON2I",
       "{ARGON2I}$argon2i$v=19$m=32768,t=4,p=1$RIzh5T0mjTwoNk7ek3jmyg$N9SoU2eNogoXpzoWAqsp+"
       "U5lqiyqSlD+eBecunyOlAA",
       "ARGON2I dovecot m=32768 t=4 p=1 salt=16"},
      {"doveadm pw -s ARGON2ID",
       "{ARGON2ID}$argon2id$v=19$m=65536,t=3,p=1$1cwHdE7B4t+QxdZuOGv3Ow$"
       "C702vulpfe8ZtkAwg1sFUPpaFiMA1GEy6UH4ON0uQbg",
       "ARGON2ID dovecot m=65536 t=3 p=1 salt=16"},
      {"doveadm pw -s PBKDF2 -r 1000",
       "{PBKDF2}$1$9Wo3s25fnlqaXgKt$1000$7699d6a6e8624ee886ddd0b1990ae028b3133745",
       "PBKDF2-SHA1 dovecot rounds=1000 salt=16"},
      {"doveadm pw -s PLAIN-MD5", "{PLAIN-MD5}3cb4e732631f47e6eb961f34554b7cde", "MD5 dovecot"},
      {"doveadm pw -s PLAIN-MD4", "{PLAIN-MD4}b4fe5d2ad49f136f957a7a6b1c029cd2", "MD4 dovecot"},
      {"doveadm pw -s LDAP-MD5", "{LDAP-MD5}PLTnMmMfR+brlh80VUt83g==", "MD5 dovecot"},
      {"doveadm pw -s SHA1", "{SHA1}L55TUjtiq8FBorTWAZ0jy6g129A=", "SHA dovecot"},
      {"slappasswd -h {PBKDF2} (pw-pbkdf2)",
       "{PBKDF2}10000$FtyRwxrFrBUv1y1DrXhMMg$VbCXTLam71MLXyB/8HVLrQjSQFc",
       "PBKDF2-SHA1 ldap rounds=10000 salt=16"},
      {"slappasswd -h {PBKDF2-SHA1} (pw-pbkdf2)",
       "{PBKDF2-SHA1}10000$3lcM9zyL40mgo0iJyPWS5g$1BT4NwUFZQ7dD8N7HbJUWIjyN/w",
       "PBKDF2-SHA1 ldap rounds=10000 salt=16"},
      {"slappasswd -h {ARGON2} (argon2)",
       "{ARGON2}$argon2i$v=19$m=4096,t=3,p=1$Ee/n+dJ1qjbqkBmymiE4QA$"
       "usUFj6N8wX1Lez7tpe4kRJapNYw6Q4f0BHtBqQbW7dc",
       "ARGON2I ldap m=4096 t=3 p=1 salt=16"},
      {"slappasswd -h {CRYPT} -c $6$%.16s",
       "{CRYPT}$6$mD1zDU87F7sekys2$s8hWNF.YBwFJalKVkcBEuapy5ApGyk7h7qOTscTTkvqlrK58CkIBHDzpDoFqUt0k"
       "7FX4.K4ucuHaAq5DKNx6E0",
       "SHA512-CRYPT ldap rounds=5000 salt=16"},
      {"slappasswd -h {PBKDF2-SHA256} (pw-pbkdf2)",
       "{PBKDF2-SHA256}10000$r2/rNQpzLFKlJlFJ30wbKw$LIIenGXsw.s6168GzHgaZYxIaaA.k6gL6Luq9b.0vRU",
       "PBKDF2-SHA256 ldap rounds=10000 salt=16"},
      {"slappasswd -h {PBKDF2-SHA512} (pw-pbkdf2)",
       "{PBKDF2-SHA512}10000$Ft3bI5KYNxupGWyfJxnpDg$zs0kwHAu5tDuLj5mGzV1.x1YwPTO4kfGfkCxKhbssowkYo/"
       "kZie6/pwwPucFAao91ew.Xk/BdTxCRlVeRF3NZQ",
       "PBKDF2-SHA512 ldap rounds=10000 salt=16"},
      {"Python hashlib, 389 Directory Server's layout (1000 rounds, salt 0..63)",
       "{PBKDF2_SHA256}AAAD6AABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4fICEiIyQlJicoKSorLC0uLzAxMjM"
       "0NTY3ODk6Ozw9Pj+GVx7+pnPQe0x0iNyJ+ZvgeljcV2GgQ00yAElTX/iZTbFrX7RQWrT6irgO/u20X531sWY/PhuSz"
       "9z52nZ/fpWmfd95YWiBSccQBc6+gq7y96qpjyGwe9qPX0npUTeSR406uBau1xK1if0WrDY3nBCDTzyfQF1ZNH0XMOo"
       "pz9lQMrc+D2mp6DlEG/fExgBBOXh/Ta8AZRAm3dfnBXDXlgAC9YwjVB4yRwc2Fvq1V0R3alfGBdMKtZAa5q1hxvfIe"
       "mgEqZsf+57T9I75sMObK98il2R/IKDaTVLxsVG8idq+nFJuS6QXHHDuDqP/QOwourAPpRMtDPVaFIuyihcY+y3J",
       "PBKDF2_SHA256 ldap rounds=1000 salt=64"},
      {"htpasswd -B -C 4", "$2y$04$3FK0i5WMW8jBwtQ/CdLKfOYiddX87zuyu2.DR9vZx.JRAmxHiyg/i",
       "BCRYPT-2Y plain cost=4 salt=16"},
      {"htpasswd -m", "$apr1$Y13a3Oma$hY/H0yTK8PqYc79sMahx7/", "APR1 plain salt=8"},
      {"mkpasswd -m sha256crypt -R 1000",
       "$5$rounds=1000$/uG4UM45F1g/j5L3$TqrGXFYcH5zNE.Fx0Q4JY0FembvsgeXLIleVL5QJpA0",
       "SHA256-CRYPT plain rounds=1000 salt=16"},
      {"mkpasswd -m bcrypt-a -R 5", "$2a$05$Irl5ZvnoUO9Rrc1DaGf1w.Cy1Lbf2OZNT.BgOB5sByg.Zmk/.RVPm",
       "BCRYPT plain cost=5 salt=16"},
      {"mkpasswd -m yescrypt",
       "$y$j9T$IBba/r3lneWM7xww/ZTwc1$MCAy1UJ3IGKykM53RyjssMxyKl1IpQg/iQ3lQ.fKXt1",
       "YESCRYPT plain cost=5 salt=16"},
      {"mkpasswd -m yescrypt -R 3, under {CRYPT} as slapd keeps it",
       "{CRYPT}$y$j7T$S1R4hlLZLjFh.oax0kbdX1$mGTEKn6.aCYNsa44ZBhNJCUQ3JWv/oJR1gqjhmIm8a6",
       "YESCRYPT ldap cost=3 salt=16"},
      {"mkpasswd -m gost-yescrypt",
       "$gy$j9T$6sFZ0uFnzRWvg99aptXU6.$8QAWN.siD5USZv5eHyBO03kvhKyv/tPR1RhiMcvr/R0",
       "GOST-YESCRYPT plain cost=5 salt=16"},
      {"mkpasswd -m scrypt -R 6",
       "$7$BU..../....ZN5LxOFqaP3ucQtrcwB1k1$jdzq.ifi0NlrIgUBo50NCYxD9P3TaL0ZOtnHw7tNsu6",
       "SCRYPT plain cost=6 salt=22"},
      // passlib's own layouts, read by their rows: the cost of $scrypt$ is
      // its ln.
      {"passlib scrypt, rounds=12",
       "$scrypt$ln=12,r=8,p=1$utf6X6vVWgtBSKkVIqQ0Bg$MxCjK6lD333aSzFEAqeqDlJFTQV7zh7tzbdBw4RN8nw",
       "PASSLIB-SCRYPT plain cost=12 salt=16"},
      {"passlib scrypt, rounds=8, block_size=4, parallelism=2",
       "$scrypt$ln=8,r=4,p=2$7N37v/ceY+wdQ+hdK0VICQ$85KDLl7VpbBgRZWZ+VdNYg24EGh2c/ss9K1ZWJjq6ZE",
       "PASSLIB-SCRYPT plain cost=8 salt=16"},
      {"passlib pbkdf2_sha1, rounds=1000",
       "$pbkdf2$1000$lRJCiHEO4VyLkZLyvpdSCg$aduAF7wFV8tHQzgytGnIKU8r05k",
       "PASSLIB-PBKDF2-SHA1 plain rounds=1000 salt=16"},
      {"passlib pbkdf2_sha256",
       "$pbkdf2-sha256$29000$TmkNwRhjLIWwdk7JWcsZIw$VGpnku7lAhqogKdQRfv5kukyZwAxSswK0PnQQJ5T4hY",
       "PASSLIB-PBKDF2-SHA256 plain rounds=29000 salt=16"},
      {"passlib pbkdf2_sha256, salt=b'', rounds=2000",
       "$pbkdf2-sha256$2000$$tJ8HpnWv.mUXkdWXw7AGy9aq01j0dEjFfbO07vj5u9Q",
       "PASSLIB-PBKDF2-SHA256 plain rounds=2000 salt=0"},
      {"passlib pbkdf2_sha512, salt_size=40, rounds=3000",
       "$pbkdf2-sha512$3000$.b9XCuG8dy7lXCvFeM/5n9N6LyXEeK/13hsjJMTYO2dMyXnPOQeglA$i9BM4./"
       "OXAnkaZwf42VZxXjcL/cJ7B4GJ0dcxz9ualkkspBAyNdss/guI/yCONdgggWIQv4kMvuEPU1XNd1Npg",
       "PASSLIB-PBKDF2-SHA512 plain rounds=3000 salt=40"},
      // The web applications' values, bare: PHP 8.2 with WordPress 6.1's
      // class-phpass.php (Debian's wordpress package) and PHP's own
      // hash_hmac, password_hash and crypt as WordPress 6.8 calls them;
      // Django 3.2's hashers and Werkzeug 2.2's (Debian's python3-django
      // and python3-werkzeug); hashlib from Django's and Werkzeug's
      // definitions where the packaged versions have no such layout;
      // Drupal 7's from its definition; passlib 1.7.4.
      {"class-phpass.php, PasswordHash(8, true)", "$P$BJqW6XmgP1J4LytSbLBTWm2oGMcRnK.",
       "PHPASS plain cost=13 salt=8"},
      {"hashlib, Drupal 7's _password_crypt",
       "$S$7Xk3pQz8Wn6TeSK2b4UY6YrESP5ukSMvP8D3fQG5qdKjkVmBEE3.", "DRUPAL7 plain cost=9 salt=8"},
      {"PHP: '$wp' . password_hash(base64_encode(hash_hmac('sha384', ...)), cost 5)",
       "$wp$2y$05$Omu9D32p/UUudLpTbExUfOcpwixu6hBbcAcTccPgX/ffvsGxpBuwy",
       "WORDPRESS plain cost=5 salt=16"},
      {"PHP: '$wp' . crypt(base64_encode(hash_hmac('sha384', ...)), '$2b$05$...')",
       "$wp$2b$05$Ix1cPZrVvE9aGm0dJ2nqBebxzr7DFU5ZaBUOstR3tLl5AH/Oj/pca",
       "WORDPRESS plain cost=5 salt=16"},
      {"Django PBKDF2PasswordHasher, 10000 iterations",
       "pbkdf2_sha256$10000$Fv8JqzmD1kXrBnW3yT6pLa$/2Co0+A5al5VmJkckbc/A7cPJbfxNfdwbALV2vcXz7E=",
       "DJANGO-PBKDF2-SHA256 plain rounds=10000 salt=22"},
      {"Django PBKDF2SHA1PasswordHasher, 10000 iterations",
       "pbkdf2_sha1$10000$Fv8JqzmD1kXrBnW3yT6pLa$syAe+z9HbNppqryq2EZFifbRzgM=",
       "DJANGO-PBKDF2-SHA1 plain rounds=10000 salt=22"},
      {"Django Argon2PasswordHasher, time_cost 1, memory_cost 256, parallelism 2",
       "argon2$argon2id$v=19$m=256,t=1,p=2$RnY4SnF6bUQxa1hyQm5XM3lUNnBMYQ$j/wSJn/Fia9Tq2dMx5U/9Q",
       "DJANGO-ARGON2 plain m=256 t=1 p=2 salt=22"},
      {"argon2-cffi's Argon2i, as Django 1.10 to 3.1 wrote it",
       "argon2$argon2i$v=19$m=512,t=2,p=2$b2xkc2FsdG9sZHNhbHQ$DKAujVx/MaGN/EuysUBxZw",
       "DJANGO-ARGON2 plain m=512 t=2 p=2 salt=14"},
      {"Django BCryptSHA256PasswordHasher, bcrypt.gensalt(5)",
       "bcrypt_sha256$$2b$05$x5tS4VFC50qRAh/suaGmwubNKOtwkfdwZv37ZWNQ9wJ4RBbX/v3b6",
       "DJANGO-BCRYPT-SHA256 plain cost=5 salt=16"},
      {"Django BCryptSHA256PasswordHasher, bcrypt.gensalt(5, prefix=b'2a')",
       "bcrypt_sha256$$2a$05$jjAA38M1weHmSLy4F8S48.n3q58lRFAjzpyaripBlXQwZqJA/diHi",
       "DJANGO-BCRYPT-SHA256 plain cost=5 salt=16"},
      {"hashlib.scrypt, Django's scrypt$ at N = 1024",
       "scrypt$1024$Fv8JqzmD1kXrBnW3yT6pLa$8$5$Z9jXbADe9uDaWmleIm8Aj/WRF1f1/"
       "TwVhZlSzHchZhcK3fNp4xIp2Q"
       "nsgVBj0Y19sVlWXaJJG0swo8gnPmYBSA==",
       "DJANGO-SCRYPT plain cost=10 salt=22"},
      {"Werkzeug generate_password_hash, pbkdf2:sha256:10000",
       "pbkdf2:sha256:10000$Q7mXk2rTz9LwBv4n$"
       "85b3b0cd9012ed88a5aba2c0278a32edf68aa66ea66cebf7e23d29e7605dac98",
       "WERKZEUG-PBKDF2 plain rounds=10000 salt=16"},
      {"Werkzeug generate_password_hash, pbkdf2:sha1:10000",
       "pbkdf2:sha1:10000$Q7mXk2rTz9LwBv4n$8eec1de9f88ffd4756769a9c13d7c8f02b0ed36b",
       "WERKZEUG-PBKDF2 plain rounds=10000 salt=16"},
      {"Werkzeug generate_password_hash, pbkdf2:sha512:10000",
       "pbkdf2:sha512:10000$Q7mXk2rTz9LwBv4n$"
       "ba5b0f339e877a4ae0bb338696fd2f0d327847f8f620b88cdb3f1046"
       "d5590abdbe52c621664674db2d02407c82a3e989506d4d407e0366bf905d587ba69b9618",
       "WERKZEUG-PBKDF2 plain rounds=10000 salt=16"},
      {"hashlib.scrypt, Werkzeug's scrypt:1024:8:1",
       "scrypt:1024:8:1$Q7mXk2rTz9LwBv4n$4334c0e1b73c30112c52624bbb7dd733fc2098f3f21be5cc5cc490d1f0"
       "871a94ce683086793a01c1c8e3cbd6e1a81fe2f5a7b458752e1f1476405f130587a546",
       "WERKZEUG-SCRYPT plain cost=10 salt=16"},
      {"Django MD5PasswordHasher", "md5$seasalt$b614725f4cc025a51ab6a354d12890ab",
       "DJANGO-MD5 plain salt=7"},
      {"Django UnsaltedMD5PasswordHasher's other spelling", "md5$$3cb4e732631f47e6eb961f34554b7cde",
       "DJANGO-MD5 plain"},
      {"Django SHA1PasswordHasher", "sha1$seasalt$55eef163bf2e349b9946e3183eef620dde0247f5",
       "DJANGO-SHA1 plain salt=7"},
      {"Django UnsaltedSHA1PasswordHasher", "sha1$$2f9e53523b62abc141a2b4d6019d23cba835dbd0",
       "DJANGO-SHA1 plain"},
      {"Django UnsaltedMD5PasswordHasher (and old WordPress)", "3cb4e732631f47e6eb961f34554b7cde",
       "HEX-MD5 plain"},
      {"hashlib.sha1(...).hexdigest()", "2f9e53523b62abc141a2b4d6019d23cba835dbd0",
       "HEX-SHA1 plain"},
      {"Django BCryptPasswordHasher, bcrypt.gensalt(5)",
       "bcrypt$$2b$05$.mwDW/dv84B7Br6lWVwbzempJXY.HhQe3aqJhTiWFxxTnPxOVU0.a",
       "DJANGO-BCRYPT plain cost=5 salt=16"},
      {"passlib bcrypt_sha256, rounds=5",
       "$bcrypt-sha256$v=2,t=2b,r=5$RBVe9VhMggcYMApr3HXee.$1jqiWq1Y5IRt./LhCRTtbh90rq9V/kS",
       "PASSLIB-BCRYPT-SHA256 plain cost=5 salt=16"},
      {"passlib bcrypt_sha256, rounds=5, version=1",
       "$bcrypt-sha256$2b,5$QiCI8wIu0FQsUBc56I5y6O$LLDuGinheAoNfeyF4WUZv9oJwbTsSge",
       "PASSLIB-BCRYPT-SHA256 plain cost=5 salt=16"},
  };
  for (const auto& v : values) {
    SCOPED_TRACE(std::string(v.maker) + ": " + v.stored);
    EXPECT_EQ(verify(horse, v.stored), 0);
    EXPECT_EQ(verify(wrong, v.stored), 1);
    EXPECT_EQ(describe(v.stored), v.identified);
    // Tags in any case, as for the digest schemes.
    std::string lower = v.stored;
    for (std::size_t i = 0; i < lower.size() && lower[0] == '{' && lower[i] != '}'; ++i) {
      if (lower[i] >= 'A' && lower[i] <= 'Z') lower[i] = static_cast<char>(lower[i] + 32);
    }
    EXPECT_EQ(verify(horse, lower), 0) << lower;
  }
}

// crypt(3) ends a password at its first NUL, so no store could check a
// password that holds one: a crypt value never matches it, not even the
// value of the bytes before the NUL, which crypt(3) itself would match.
// Argon2 and PBKDF2 take any bytes.
TEST(SchemeVerify, ACryptValueNeverMatchesAPasswordWithANul) {
  const std::string nul("nul\0inside", 10);
  const struct {
    schemehash::scheme_id id;
    schemehash::scheme_form form;
  } crypts[] = {
      {schemehash::scheme_id::md5_crypt, schemehash::scheme_form::dovecot},
      {schemehash::scheme_id::apr1, schemehash::scheme_form::plain},
      {schemehash::scheme_id::sha512_crypt, schemehash::scheme_form::ldap},
      {schemehash::scheme_id::bcrypt, schemehash::scheme_form::plain},
  };
  char made[schemehash::scheme_value_capacity];
  for (const auto& c : crypts) {
    schemehash::scheme_params o{};
    o.form = c.form;
    if (c.id == schemehash::scheme_id::bcrypt) o.cost = 4;
    ASSERT_GT(schemehash::scheme_make(c.id, &o, reinterpret_cast<const std::uint8_t*>("nul"), 3,
                                      made, sizeof made, nullptr),
              0);
    SCOPED_TRACE(made);
    EXPECT_EQ(verify("nul", made), 0);
    EXPECT_EQ(verify(nul, made), 1);
  }
  schemehash::scheme_params o{};
  o.rounds = 2;
  ASSERT_GT(schemehash::scheme_make(schemehash::scheme_id::pbkdf2_sha1, &o,
                                    reinterpret_cast<const std::uint8_t*>(nul.data()), 10, made,
                                    sizeof made, nullptr),
            0);
  EXPECT_EQ(verify(nul, made), 0);
  EXPECT_EQ(verify("nul", made), 1);
}

// Values that are none of the forms: -1 for any password, never a crash and
// never a read past the NUL (each is checked from a block of its own size).
TEST(SchemeVerify, RefusesValuesItCannotRead) {
  const std::string sha_text = horse_sha.substr(5);  // L55TUjtiq8FBorTWAZ0jy6g129A=
  const std::string digest20 = unbase64(sha_text);
  const std::string digest16 = unbase64(horse_md5.substr(5));
  std::string upper_hex = salted_hex_value(horse);
  for (std::size_t i = 0; i < 32; ++i) {
    if (upper_hex[i] >= 'a') upper_hex[i] = static_cast<char>(upper_hex[i] - 'a' + 'A');
  }
  ASSERT_NE(upper_hex, salted_hex_value(horse));
  struct Case {
    const char* why;
    std::string stored;
  };
  const Case cases[] = {
      {"empty", ""},
      {"a tag alone", "{SHA}"},
      {"white space alone", "{SHA} \n"},
      {"missing pad", "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A"},
      {"a pad too many", "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=="},
      {"a pad after the pads", "{MD5}PLTnMmMfR+brlh80VUt83g==="},
      {"one pad where two belong", "{MD5}PLTnMmMfR+brlh80VUt83g="},
      {"pad first in a group", "{SHA}L55T=jtiq8FBorTWAZ0jy6g129A="},
      {"pad second in a group", "{SHA}L=5TUjtiq8FBorTWAZ0jy6g129A="},
      {"data after the pad", "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=AAAA"},
      {"leftover bits not zero", "{SHA}L55TUjtiq8FBorTWAZ0jy6g129B="},
      {"leftover bits not zero after two pads", "{MD5}PLTnMmMfR+brlh80VUt83h=="},
      {"'-' of the URL alphabet", "{SHA}L55TUjtiq8FBorTWAZ0jy6g12-A="},
      {"'_' of the URL alphabet", "{SHA}L55TUjtiq8FBorTWAZ0jy6g12_A="},
      {"a byte above 0x7f",
       "{SHA}L55TUjtiq8FBorTWAZ0jy6g12\xe9"
       "A="},
      {"vertical tab", "{SHA}L55TUjtiq8FB\vorTWAZ0jy6g129A="},
      {"form feed after the pad", "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=\f"},
      {"an incomplete group", "{SHA}L55TUjtiq8FBorTWAZ0jy6g12"},
      {"15-byte MD5", "{MD5}" + base64(digest16.substr(0, 15))},
      {"17-byte MD5", "{MD5}" + base64(digest16 + "x")},
      {"15-byte MD4", "{MD4}" + base64(digest16.substr(0, 15))},
      {"17-byte MD4", "{MD4}" + base64(digest16 + "x")},
      {"19-byte SHA", "{SHA}" + base64(digest20.substr(0, 19))},
      {"21-byte SHA", "{SHA}" + base64(digest20 + "x")},
      {"19-byte RMD160", "{RMD160}" + base64(digest20.substr(0, 19))},
      {"21-byte RMD160", "{RMD160}" + base64(digest20 + "x")},
      {"20-byte MD5", "{MD5}" + base64(digest20)},
      {"31-byte SHA256", "{SHA256}" + base64(std::string(31, 'a'))},
      {"33-byte SHA256", "{SHA256}" + base64(std::string(33, 'a'))},
      {"47-byte SHA384", "{SHA384}" + base64(std::string(47, 'a'))},
      {"49-byte SHA384", "{SHA384}" + base64(std::string(49, 'a'))},
      {"63-byte SHA512", "{SHA512}" + base64(std::string(63, 'a'))},
      {"65-byte SHA512", "{SHA512}" + base64(std::string(65, 'a'))},
      {"48-byte SHA512", "{SHA512}" + base64(std::string(48, 'a'))},
      {"64-byte SHA256", "{SHA256}" + base64(std::string(64, 'a'))},
      {"SSHA256 without salt", "{SSHA256}" + horse_sha256.substr(8)},
      {"SSHA384 without salt", "{SSHA384}" + horse_sha384.substr(8)},
      {"SSHA512 without salt", "{SSHA512}" + horse_sha512.substr(8)},
      {"SSHA512 shorter than its digest", "{SSHA512}" + base64(std::string(63, 'a'))},
      {"16-byte SHA", "{SHA}" + base64(digest16)},
      {"SSHA without salt", "{SSHA}" + sha_text},
      {"SSHA shorter than its digest", "{SSHA}" + base64(digest20.substr(0, 19))},
      {"SMD5 without salt", "{SMD5}" + horse_md5.substr(5)},
      {"SSHA empty", "{SSHA}"},
      {"unknown scheme SHA224", "{SHA224}" + base64(std::string(28, 'a'))},
      {"unknown scheme SHA-1", "{SHA-1}" + sha_text},
      {"unknown scheme SSHA1", "{SSHA1}" + base64(std::string(28, 'a'))},
      {"unknown scheme SHA-256", "{SHA-256}" + base64(std::string(32, 'a'))},
      {"unknown scheme SSHA5120", "{SSHA5120}" + base64(std::string(70, 'a'))},
      {"a blank in the tag", "{SHA }" + sha_text},
      {"a blank before the tag", " {SHA}" + sha_text},
      {"empty tag", "{}" + sha_text},
      {"braces alone", "{}"},
      {"an opening brace alone", "{"},
      {"no opening brace", "SHA}" + sha_text},
      {"no closing brace", "{SHA" + sha_text},
      {"no closing brace, short", "{SHA"},
      {"doubled braces", "{{SHA}}" + sha_text},
      {"braces the wrong way", "}SHA{" + sha_text},
      {"untagged, 64 letters z", std::string(64, 'z')},
      {"untagged, upper-case hex digest", upper_hex},
      {"untagged, 'g' as the digest's last digit", salted_hex_value(horse).replace(31, 1, "g")},
      {"untagged, a blank as the digest's first digit", salted_hex_value(horse).replace(0, 1, " ")},
      {"untagged, 63 characters", salted_hex_value(horse).substr(0, 63)},
      {"untagged, 65 characters", salted_hex_value(horse) + "0"},
      {"64 characters with a tag's brace", "{" + salted_hex_value(horse).substr(1)},
      {"bare Base64", sha_text},
      // The crypt forms.
      {"a bare value of no crypt scheme", "$3$NaCl$abcdefghijklmnopqrstuv"},
      {"a lone dollar", "$"},
      {"MD5-crypt: no '$' after the salt",
       "$1$NaClNaCl"
       "abcdefghijklmnopqrstuv"},
      {"MD5-crypt: a salt character outside the alphabet", "$1$Na:l$Vp0cB5MSS8Ab7cU41vrsJ."},
      {"MD5-crypt: a truncated hash", "$1$NaCl$Vp0cB5MSS8Ab7cU41vrsJ"},
      {"MD5-crypt: a hash character outside the alphabet", "$1$NaCl$Vp0cB5MSS8Ab7cU41vrs-."},
      {"MD5-crypt under {SHA512-CRYPT}", "{SHA512-CRYPT}$1$B3bHSJMA$iuVwnCCC3tchsPMwsfNrQ1"},
      {"APR1 under {CRYPT}, which crypt(3) cannot read",
       "{CRYPT}$apr1$Y13a3Oma$hY/H0yTK8PqYc79sMahx7/"},
      {"APR1 under {MD5}", "{MD5}$apr1$Y13a3Oma$hY/H0yTK8PqYc79sMahx7/"},
      {"SHA-crypt: rounds below 1000", "$5$rounds=999$saltsalt$" + std::string(43, 'a')},
      {"SHA-crypt: rounds with a leading zero", "$5$rounds=01000$saltsalt$" + std::string(43, 'a')},
      {"SHA-crypt: rounds not a number", "$6$rounds=1e4$saltsalt$" + std::string(86, 'a')},
      {"SHA-crypt: a salt of 17 characters", "$6$0123456789abcdefg$" + std::string(86, 'a')},
      {"SHA-crypt: a salt character outside the alphabet", "$6$salt_alt$" + std::string(86, 'a')},
      {"SHA-crypt: a truncated hash", "$6$saltsalt$" + std::string(85, 'a')},
      {"SHA-256-crypt under {SHA512-CRYPT}", "{SHA512-CRYPT}$5$saltsalt$" + std::string(43, 'a')},
      {"bcrypt: cost 03", "$2b$03$LwtrBxhqV8XXCYKtZGmGju99nl0Ib7EnEeohWN7qe9.iwR6qg4QAW"},
      {"bcrypt: cost 32", "$2b$32$LwtrBxhqV8XXCYKtZGmGju99nl0Ib7EnEeohWN7qe9.iwR6qg4QAW"},
      {"bcrypt: a one-digit cost", "$2b$5$LwtrBxhqV8XXCYKtZGmGju99nl0Ib7EnEeohWN7qe9.iwR6qg4QAW"},
      {"bcrypt: a truncated hash", "$2y$05$LwtrBxhqV8XXCYKtZGmGju99nl0Ib7EnEeohWN7qe9.iwR6qg4QA"},
      {"bcrypt: a character outside its alphabet",
       "$2y$05$LwtrBxhqV8XXCYKtZGmGju99nl0Ib7EnEeohWN7qe9.iwR6qg4Q+W"},
      {"bcrypt under {MD5-CRYPT}",
       "{MD5-CRYPT}$2y$05$LwtrBxhqV8XXCYKtZGmGju99nl0Ib7EnEeohWN7qe9.iwR6qg4QAW"},
      // Argon2.
      {"Argon2: m above 2 GiB",
       "$argon2id$v=19$m=2097153,t=1,p=1$c2FsdHNhbHQ$" + std::string(43, 'A')},
      {"Argon2: t above 1000",
       "$argon2id$v=19$m=64,t=1001,p=1$c2FsdHNhbHQ$" + std::string(43, 'A')},
      {"Argon2: m far above 2 GiB",
       "{ARGON2}$argon2i$v=19$m=4294967295,t=1,p=1$c2FsdHNhbHQ$" + std::string(43, 'A')},
      {"Argon2: p of 0", "$argon2id$v=19$m=64,t=1,p=0$c2FsdHNhbHQ$" + std::string(43, 'A')},
      {"Argon2: version 16", "$argon2id$v=16$m=64,t=1,p=1$c2FsdHNhbHQ$" + std::string(43, 'A')},
      {"Argon2: no tag", "$argon2id$v=19$m=64,t=1,p=1$c2FsdHNhbHQ$"},
      {"Argon2d, which no row reads",
       "$argon2d$v=19$m=64,t=1,p=1$c2FsdHNhbHQ$" + std::string(43, 'A')},
      {"Argon2id under {ARGON2I}",
       "{ARGON2I}$argon2id$v=19$m=65536,t=3,p=1$1cwHdE7B4t+QxdZuOGv3Ow$"
       "C702vulpfe8ZtkAwg1sFUPpaFiMA1GEy6UH4ON0uQbg"},
      {"Argon2 under {CRYPT}",
       "{CRYPT}$argon2id$v=19$m=65536,t=3,p=1$1cwHdE7B4t+QxdZuOGv3Ow$"
       "C702vulpfe8ZtkAwg1sFUPpaFiMA1GEy6UH4ON0uQbg"},
      // OpenLDAP's PBKDF2 layout.
      {"PBKDF2: a count above 10,000,000",
       "{PBKDF2-SHA1}10000001$3lcM9zyL40mgo0iJyPWS5g$1BT4NwUFZQ7dD8N7HbJUWIjyN/w"},
      {"PBKDF2: a count of 4294967297, past 32 bits",
       "{PBKDF2-SHA1}4294967297$3lcM9zyL40mgo0iJyPWS5g$1BT4NwUFZQ7dD8N7HbJUWIjyN/w"},
      {"PBKDF2: a count of 0", "{PBKDF2-SHA1}0$3lcM9zyL40mgo0iJyPWS5g$1BT4NwUFZQ7dD8N7HbJUWIjyN/w"},
      {"PBKDF2: a count with a leading zero",
       "{PBKDF2-SHA1}010000$3lcM9zyL40mgo0iJyPWS5g$1BT4NwUFZQ7dD8N7HbJUWIjyN/w"},
      {"PBKDF2: no count", "{PBKDF2-SHA1}$3lcM9zyL40mgo0iJyPWS5g$1BT4NwUFZQ7dD8N7HbJUWIjyN/w"},
      {"PBKDF2: '+' of standard Base64 in the salt",
       "{PBKDF2-SHA1}10000$3lcM9zyL40mgo0iJyPWS5g+$1BT4NwUFZQ7dD8N7HbJUWIjyN/w"},
      {"PBKDF2: a pad in the key",
       "{PBKDF2-SHA1}10000$3lcM9zyL40mgo0iJyPWS5g$1BT4NwUFZQ7dD8N7HbJUWIjyN/w="},
      {"PBKDF2: a truncated key",
       "{PBKDF2-SHA1}10000$3lcM9zyL40mgo0iJyPWS5g$1BT4NwUFZQ7dD8N7HbJUWIjyN/"},
      {"PBKDF2: a key one byte long",
       "{PBKDF2-SHA1}10000$3lcM9zyL40mgo0iJyPWS5g$1BT4NwUFZQ7dD8N7HbJUWIjyN/wA"},
      {"PBKDF2: leftover bits in the key",
       "{PBKDF2-SHA1}10000$3lcM9zyL40mgo0iJyPWS5g$1BT4NwUFZQ7dD8N7HbJUWIjyN/x"},
      {"PBKDF2: an empty salt", "{PBKDF2-SHA1}10000$$1BT4NwUFZQ7dD8N7HbJUWIjyN/w"},
      {"PBKDF2: a salt of 65 bytes",
       "{PBKDF2-SHA1}10000$" + std::string(87, 'A') + "$1BT4NwUFZQ7dD8N7HbJUWIjyN/w"},
      {"PBKDF2: a third '$'",
       "{PBKDF2-SHA1}10000$3lcM9zyL40mgo0iJyPWS5g$1BT4NwUFZQ7dD8N7HbJUWIjyN/w$"},
      {"PBKDF2: white space",
       "{PBKDF2-SHA1}10000$3lcM9zyL40mgo0iJyPWS5g$1BT4NwUFZQ7dD8N7 HbJUWIjyN/w"},
      {"PBKDF2: only a count", "{PBKDF2-SHA1}10000"},
      {"PBKDF2-SHA256: a key of SHA-1's length",
       "{PBKDF2-SHA256}10000$3lcM9zyL40mgo0iJyPWS5g$1BT4NwUFZQ7dD8N7HbJUWIjyN/w"},
      {"PBKDF2-SHA512: a key of SHA-256's length",
       "{PBKDF2-SHA512}10000$r2/rNQpzLFKlJlFJ30wbKw$LIIenGXsw.s6168GzHgaZYxIaaA.k6gL6Luq9b.0vRU"},
      // 389 Directory Server's layout.
      {"PBKDF2_SHA256: one byte short", "{PBKDF2_SHA256}" + base64(std::string(323, 'A'))},
      {"PBKDF2_SHA256: one byte long", "{PBKDF2_SHA256}" + base64(std::string(325, 'A'))},
      {"PBKDF2_SHA256: a count of 0",
       "{PBKDF2_SHA256}" + base64(std::string(4, '\0') + std::string(320, 'A'))},
      {"PBKDF2_SHA256: a count above 10,000,000",
       "{PBKDF2_SHA256}" + base64(std::string("\x00\x98\x96\x81", 4) + std::string(320, 'A'))},
      {"PBKDF2_SHA256: a count of 2^32 - 1",
       "{PBKDF2_SHA256}" + base64(std::string(4, '\xff') + std::string(320, 'A'))},
      {"PBKDF2_SHA256: OpenLDAP's layout", "{PBKDF2_SHA256}10000$3lcM9zyL40mgo0iJyPWS5g$1BT4Nw"},
      // The mail server's PBKDF2 layout.
      {"{PBKDF2}$1$: a count above 10,000,000",
       "{PBKDF2}$1$9Wo3s25fnlqaXgKt$10000001$7699d6a6e8624ee886ddd0b1990ae028b3133745"},
      {"{PBKDF2}$1$: a key of 19 bytes",
       "{PBKDF2}$1$9Wo3s25fnlqaXgKt$1000$7699d6a6e8624ee886ddd0b1990ae028b31337"},
      {"{PBKDF2}$1$: a key not in hex",
       "{PBKDF2}$1$9Wo3s25fnlqaXgKt$1000$7699d6a6e8624ee886ddd0b1990ae028b313374g"},
      {"{PBKDF2}$1$: no salt", "{PBKDF2}$1$$1000$7699d6a6e8624ee886ddd0b1990ae028b3133745"},
      {"{PBKDF2}$1$: a salt character outside the alphabet",
       "{PBKDF2}$1$9Wo3s25f:lqaXgKt$1000$7699d6a6e8624ee886ddd0b1990ae028b3133745"},
      {"{PBKDF2}$2$, a version it does not have",
       "{PBKDF2}$2$9Wo3s25fnlqaXgKt$1000$7699d6a6e8624ee886ddd0b1990ae028b3133745"},
      {"{PBKDF2-SHA1} with the mail server's layout",
       "{PBKDF2-SHA1}$1$9Wo3s25fnlqaXgKt$1000$7699d6a6e8624ee886ddd0b1990ae028b3133745"},
      // passlib's bare PBKDF2 layouts (the key of "correct horse" above).
      {"$pbkdf2$: a leading zero in the count",
       "$pbkdf2$01000$lRJCiHEO4VyLkZLyvpdSCg$aduAF7wFV8tHQzgytGnIKU8r05k"},
      {"$pbkdf2$: a count of 0", "$pbkdf2$0$lRJCiHEO4VyLkZLyvpdSCg$aduAF7wFV8tHQzgytGnIKU8r05k"},
      {"$pbkdf2$: a count above 10,000,000",
       "$pbkdf2$10000001$lRJCiHEO4VyLkZLyvpdSCg$aduAF7wFV8tHQzgytGnIKU8r05k"},
      {"$pbkdf2$: a key one character short",
       "$pbkdf2$1000$lRJCiHEO4VyLkZLyvpdSCg$aduAF7wFV8tHQzgytGnIKU8r05"},
      {"$pbkdf2$: leftover bits of the key not zero",
       "$pbkdf2$1000$lRJCiHEO4VyLkZLyvpdSCg$aduAF7wFV8tHQzgytGnIKU8r05l"},
      {"$pbkdf2$: \"+\" where passlib writes \".\"",
       "$pbkdf2-sha256$2000$$tJ8HpnWv+mUXkdWXw7AGy9aq01j0dEjFfbO07vj5u9Q"},
      {"$pbkdf2$: pads", "$pbkdf2$1000$lRJCiHEO4VyLkZLyvpdSCg==$aduAF7wFV8tHQzgytGnIKU8r05k"},
      {"$pbkdf2$: no key", "$pbkdf2$1000$lRJCiHEO4VyLkZLyvpdSCg"},
      {"$pbkdf2-sha256$ with a SHA-1 key",
       "$pbkdf2-sha256$1000$lRJCiHEO4VyLkZLyvpdSCg$aduAF7wFV8tHQzgytGnIKU8r05k"},
      {"$pbkdf2-sha384$, a digest it does not have",
       "$pbkdf2-sha384$1000$lRJCiHEO4VyLkZLyvpdSCg$aduAF7wFV8tHQzgytGnIKU8r05k"},
      {"$pbkdf2$ under a tag",
       "{CRYPT}$pbkdf2$1000$lRJCiHEO4VyLkZLyvpdSCg$aduAF7wFV8tHQzgytGnIKU8r05k"},
      {"$scrypt$ under a tag",
       "{CRYPT}$scrypt$ln=12,r=8,p=1$utf6X6vVWgtBSKkVIqQ0Bg$"
       "MxCjK6lD333aSzFEAqeqDlJFTQV7zh7tzbdBw4RN8nw"},
      // The mail server's hex digests.
      {"{PLAIN-MD5}: 31 hex digits", "{PLAIN-MD5}3cb4e732631f47e6eb961f34554b7cd"},
      {"{PLAIN-MD5}: a 'g'", "{PLAIN-MD5}3cb4e732631f47e6eb961f34554b7cdg"},
      {"{PLAIN-MD5}: Base64", "{PLAIN-MD5}PLTnMmMfR+brlh80VUt83g=="},
      // The web applications' layouts: each read only in the text its
      // application writes, and only bare.
      {"phpass under {CRYPT}, which crypt(3) cannot read",
       "{CRYPT}$P$BJqW6XmgP1J4LytSbLBTWm2oGMcRnK."},
      {"phpass: cost 6", "$P$4Jq" + std::string(29, 'a')},
      {"phpass: unused bits in the last character", "$P$BJqW6XmgP1J4LytSbLBTWm2oGMcRnKz"},
      {"Drupal 7: the whole 98 characters, uncut",
       "$S$7Xk3pQz8Wn6TeSK2b4UY6YrESP5ukSMvP8D3fQG5qdKjkVmBEE3." + std::string(43, 'a')},
      {"WordPress: $wp$ over $2x$",
       "$wp$2x$05$Ix1cPZrVvE9aGm0dJ2nqBebxzr7DFU5ZaBUOstR3tLl5AH/Oj/pca"},
      {"WordPress: $wp over something else", "$wp$1$saltsalt$abcdefghijklmnopqrstuv"},
      {"WordPress: a truncated bcrypt",
       "$wp$2y$05$Omu9D32p/UUudLpTbExUfOcpwixu6hBbcAcTccPgX/ffvsGxpBuw"},
      {"Django PBKDF2: a count with a leading zero",
       "pbkdf2_sha256$010000$Fv8JqzmD1kXrBnW3yT6pLa$/2Co0+A5al5VmJkckbc/A7cPJbfxNfdwbALV2vcXz7E="},
      {"Django PBKDF2: a count of 0",
       "pbkdf2_sha256$0$Fv8JqzmD1kXrBnW3yT6pLa$/2Co0+A5al5VmJkckbc/A7cPJbfxNfdwbALV2vcXz7E="},
      {"Django PBKDF2: a count above 10,000,000",
       "pbkdf2_sha256$10000001$Fv8JqzmD1kXrBnW3yT6pLa$/2Co0+A5al5VmJkckbc/"
       "A7cPJbfxNfdwbALV2vcXz7E="},
      {"Django PBKDF2: no salt",
       "pbkdf2_sha256$10000$$/2Co0+A5al5VmJkckbc/A7cPJbfxNfdwbALV2vcXz7E="},
      {"Django PBKDF2: a salt of 65 characters",
       "pbkdf2_sha256$10000$" + std::string(65, 'F') +
           "$/2Co0+A5al5VmJkckbc/A7cPJbfxNfdwbALV2vcXz7E="},
      {"Django PBKDF2: a blank in the salt",
       "pbkdf2_sha256$10000$Fv8Jqzm 1kXrBnW3yT6pLa$/2Co0+A5al5VmJkckbc/A7cPJbfxNfdwbALV2vcXz7E="},
      {"Django PBKDF2: the key without its pad",
       "pbkdf2_sha256$10000$Fv8JqzmD1kXrBnW3yT6pLa$/2Co0+A5al5VmJkckbc/A7cPJbfxNfdwbALV2vcXz7E"},
      {"Django PBKDF2: white space in the key",
       "pbkdf2_sha256$10000$Fv8JqzmD1kXrBnW3yT6pLa$/2Co0+A5al5VmJkckbc/A7cPJ bfxNfdwbALV2vcXz7E="},
      {"Django PBKDF2: SHA-1's key under pbkdf2_sha256$",
       "pbkdf2_sha256$10000$Fv8JqzmD1kXrBnW3yT6pLa$syAe+z9HbNppqryq2EZFifbRzgM="},
      {"Django PBKDF2: a fourth '$'",
       "pbkdf2_sha256$10000$Fv8JqzmD1kXrBnW3yT6pLa$/2Co0+A5al5VmJkckbc/A7cPJbfxNfdwbALV2vcXz7E=$"},
      {"Django PBKDF2: an unknown digest",
       "pbkdf2_sha512$10000$Fv8JqzmD1kXrBnW3yT6pLa$/2Co0+A5al5VmJkckbc/A7cPJbfxNfdwbALV2vcXz7E="},
      {"Django Argon2d, which Django never wrote",
       "argon2$argon2d$v=19$m=256,t=1,p=2$RnY4SnF6bUQxa1hyQm5XM3lUNnBMYQ$j/wSJn/Fia9Tq2dMx5U/9Q"},
      {"Django bcrypt_sha256 over $2x$",
       "bcrypt_sha256$$2x$05$x5tS4VFC50qRAh/suaGmwubNKOtwkfdwZv37ZWNQ9wJ4RBbX/v3b6"},
      {"Django bcrypt_sha256 with one '$'",
       "bcrypt_sha256$2b$05$x5tS4VFC50qRAh/suaGmwubNKOtwkfdwZv37ZWNQ9wJ4RBbX/v3b6"},
      {"Django scrypt: N not a power of 2",
       "scrypt$1000$Fv8JqzmD1kXrBnW3yT6pLa$8$5$" + std::string(86, 'A') + "=="},
      {"Django scrypt: p of 0",
       "scrypt$1024$Fv8JqzmD1kXrBnW3yT6pLa$8$0$" + std::string(86, 'A') + "=="},
      {"Django scrypt: over scrypt's memory",
       "scrypt$4194304$Fv8JqzmD1kXrBnW3yT6pLa$1024$1$" + std::string(86, 'A') + "=="},
      {"Django scrypt: a 32-byte key",
       "scrypt$1024$Fv8JqzmD1kXrBnW3yT6pLa$8$5$/2Co0+A5al5VmJkckbc/A7cPJbfxNfdwbALV2vcXz7E="},
      {"Werkzeug: an unknown digest", "pbkdf2:md5:10000$Q7mXk2rTz9LwBv4n$" + std::string(32, 'a')},
      {"Werkzeug: a count with a leading zero",
       "pbkdf2:sha1:010000$Q7mXk2rTz9LwBv4n$8eec1de9f88ffd4756769a9c13d7c8f02b0ed36b"},
      {"Werkzeug: upper-case hex",
       "pbkdf2:sha1:10000$Q7mXk2rTz9LwBv4n$8EEC1DE9F88FFD4756769A9C13D7C8F02B0ED36B"},
      {"Werkzeug: a key one byte short",
       "pbkdf2:sha1:10000$Q7mXk2rTz9LwBv4n$8eec1de9f88ffd4756769a9c13d7c8f02b0ed3"},
      {"Werkzeug: no salt", "pbkdf2:sha1:10000$$8eec1de9f88ffd4756769a9c13d7c8f02b0ed36b"},
      {"Werkzeug: a count and no digest",
       "pbkdf2:10000$Q7mXk2rTz9LwBv4n$8eec1de9f88ffd4756769a9c13d7c8f02b0ed36b"},
      {"Werkzeug: three arguments",
       "pbkdf2:sha1:10000:1$Q7mXk2rTz9LwBv4n$8eec1de9f88ffd4756769a9c13d7c8f02b0ed36b"},
      {"Werkzeug scrypt: two arguments", "scrypt:1024:8$Q7mXk2rTz9LwBv4n$" + std::string(128, 'a')},
      {"Werkzeug scrypt: N not a power of 2",
       "scrypt:1000:8:1$Q7mXk2rTz9LwBv4n$" + std::string(128, 'a')},
      {"Werkzeug scrypt: a key in Base64",
       "scrypt:1024:8:1$Q7mXk2rTz9LwBv4n$" + std::string(86, 'A') + "=="},
      {"Django md5$: upper-case hex", "md5$seasalt$B614725F4CC025A51AB6A354D12890AB"},
      {"Django md5$: SHA-1's length", "md5$seasalt$55eef163bf2e349b9946e3183eef620dde0247f5"},
      {"bare hex of 31 digits", "3cb4e732631f47e6eb961f34554b7cd"},
      {"bare hex of 33 digits", "3cb4e732631f47e6eb961f34554b7cde0"},
      {"bare hex of 48 digits", "3cb4e732631f47e6eb961f34554b7cde3cb4e732631f47e6"},
      {"bare MD5 under {MD5}", "{MD5}3cb4e732631f47e6eb961f34554b7cde"},
      {"Django bcrypt$ over $2y$",
       "bcrypt$$2y$05$.mwDW/dv84B7Br6lWVwbzempJXY.HhQe3aqJhTiWFxxTnPxOVU0.a"},
      {"passlib bcrypt_sha256: version 3",
       "$bcrypt-sha256$v=3,t=2b,r=5$RBVe9VhMggcYMApr3HXee.$1jqiWq1Y5IRt./LhCRTtbh90rq9V/kS"},
      {"passlib bcrypt_sha256: a cost with a leading zero",
       "$bcrypt-sha256$v=2,t=2b,r=05$RBVe9VhMggcYMApr3HXee.$1jqiWq1Y5IRt./LhCRTtbh90rq9V/kS"},
      {"passlib bcrypt_sha256: cost 3",
       "$bcrypt-sha256$v=2,t=2b,r=3$RBVe9VhMggcYMApr3HXee.$1jqiWq1Y5IRt./LhCRTtbh90rq9V/kS"},
      {"passlib bcrypt_sha256: version 2 over 2a",
       "$bcrypt-sha256$v=2,t=2a,r=5$RBVe9VhMggcYMApr3HXee.$1jqiWq1Y5IRt./LhCRTtbh90rq9V/kS"},
      {"passlib bcrypt_sha256: a short hash",
       "$bcrypt-sha256$v=2,t=2b,r=5$RBVe9VhMggcYMApr3HXee.$1jqiWq1Y5IRt./LhCRTtbh90rq9V/k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.why << ": \"" << c.stored << '"');
    EXPECT_EQ(verify(horse, c.stored), -1);
    EXPECT_EQ(verify("", c.stored), -1);
    EXPECT_EQ(describe(c.stored.c_str()), "(unreadable)");
  }
  // The bare MD5 in upper case is no application's value, but it is the
  // form of Samba's NT hash, and reads as that.
  EXPECT_EQ(describe("3CB4E732631F47E6EB961F34554B7CDE"), "NT ldap");
  EXPECT_EQ(verify(horse, "3CB4E732631F47E6EB961F34554B7CDE"), 1);
  EXPECT_EQ(scheme_verify(reinterpret_cast<const std::uint8_t*>("x"), 1, nullptr), -1);
  schemehash::scheme_info info{};
  EXPECT_EQ(schemehash::scheme_identify(nullptr, &info), -1);
  EXPECT_EQ(schemehash::scheme_identify("{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=", nullptr), -1);
}

// The old crypt(3) schemes that the system's crypt library still reads,
// bare and under {CRYPT}, read and checked (never made): values crypt_rn
// made (libxcrypt 4.4.33) and rows of its test/ka-table.inc.
TEST(SchemeVerify, ReadsTheOldCryptSchemes) {
  const struct {
    std::string password;
    const char* stored;
    const char* identified;
  } values[] = {
      {"test", "abgOeLfPimXQo", "DES-CRYPT plain salt=2"},
      {"", "..X8NBuQ4l6uQ", "DES-CRYPT plain salt=2"},
      {"test", "_J9..abcdx/cgK8gMibw", "BSDI-CRYPT plain rounds=725 salt=4"},
      {"0123456789abcdefg", "ab2wHQ4RTFVKI3cyxPgr4a7QOxJuxjTxBC6", "BIGCRYPT plain salt=2"},
      {"password", "$sha1$24680$saltsalt$cjWYY8m.GxzIaOChpqX.LIZkGuOY",
       "SHA1-CRYPT plain rounds=24680 salt=8"},
      {"passwd", "$md5,rounds=5000$GUBv0xjJ$$.CELi7blTxp3uq3U/gb171",
       "SUN-MD5 plain rounds=5000 salt=8"},
      {"", "$md5$9ZLwtuTO$RZCI6tPskaQD1XDK/Ffsr.", "SUN-MD5 plain rounds=0 salt=8"},
      {"U*U", "$2x$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",
       "BCRYPT-2X plain cost=5 salt=16"},
  };
  for (const auto& v : values) {
    SCOPED_TRACE(v.stored);
    EXPECT_EQ(verify(v.password, v.stored), 0);
    EXPECT_EQ(verify(v.password + "x", v.stored), 1);
    EXPECT_EQ(describe(v.stored), v.identified);
    const std::string under_crypt = std::string("{CRYPT}") + v.stored;
    EXPECT_EQ(verify(v.password, under_crypt), 0);
    std::string ldap = v.identified;
    ldap.replace(ldap.find(" plain"), 6, " ldap");
    EXPECT_EQ(describe(under_crypt.c_str()), ldap);
  }
  // Read, never made: the refusal names what to make instead.
  for (const schemehash::scheme_id id :
       {schemehash::scheme_id::des_crypt, schemehash::scheme_id::sun_md5,
        schemehash::scheme_id::bcrypt_2x, schemehash::scheme_id::salted_md5}) {
    SCOPED_TRACE(schemehash::scheme_name(id));
    schemehash::scheme_error e{};
    EXPECT_EQ(schemehash::scheme_check(id, nullptr, &e), -1);
    EXPECT_EQ(e.status, schemehash::scheme_status::read_only);
    schemehash::scheme_id successor{};
    EXPECT_EQ(schemehash::scheme_lookup(e.alphabet, &successor), 0);
  }
}

// A value whose check would pass the work budget is refused at once, from
// its parameters alone: what identify reads of its cost by the fixed rates,
// and verify's -1 before any round runs (the worst of these would take days).
std::int32_t verify_with(const char* stored, const schemehash::scheme_verify_params* params) {
  return schemehash::scheme_verify_with(reinterpret_cast<const std::uint8_t*>(horse.data()),
                                        static_cast<std::uint32_t>(horse.size()), stored, params);
}

TEST(SchemeVerify, RefusesAValueOverTheWorkBudgetBeforeAnyWork) {
  const std::string bcrypt_tail = "abcdefghijklmnopqrstuujydOTSfIH/d5oUHpsygqV5X9xJLQc6e";
  const std::string sha512_tail =
      "$0123456789abcdef$GaScwcscdzvyk7gzZmxXAHiJAYBdSzwVcphgrsQJGOjgOegLlrTs5rVDD6z0u4r1gcbw2MjFI"
      "R1AQnAH5uLeW0";
  const std::string argon2_tail =
      "$c2NoZW1laGFzaC1zYWx0IQ$D6lUgrXruMPhOICyOb/ZPKdao6SVpbquHyT2eyQkuBE";
  const struct {
    std::string stored;
    std::uint64_t work_ms;  // by the rates of scheme.hpp, rounded up
  } cases[] = {
      {"$2b$04$" + bcrypt_tail, 1},                               // 2^4 / 25000 a second
      {"$2b$17$" + bcrypt_tail, 5243},                            // 2^17 / 25000
      {"$2b$18$" + bcrypt_tail, 10486},                           // over 10 seconds
      {"$2b$31$" + bcrypt_tail, 85899346},                        // about a day
      {"$6$rounds=60000000" + sha512_tail, 10000},                // just at the budget
      {"$6$rounds=60000001" + sha512_tail, 10001},                // just over it
      {"$6$rounds=999999999" + sha512_tail, 166667},              // the most the layout holds
      {"$argon2id$v=19$m=2097152,t=1,p=1" + argon2_tail, 2098},   // RFC 9106's first option
      {"$argon2id$v=19$m=2097152,t=5,p=4" + argon2_tail, 10486},  // over
      {"$argon2id$v=19$m=2097152,t=1000,p=255" + argon2_tail, 2097152},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    schemehash::scheme_info info{};
    ASSERT_EQ(schemehash::scheme_identify(c.stored.c_str(), &info), 0);
    EXPECT_EQ(info.work_ms, c.work_ms);
    if (c.work_ms > schemehash::scheme_default_work_budget_ms) {
      EXPECT_EQ(verify(horse, c.stored), -1);
      // A budget below the value's cost refuses it too; one above would
      // run it, which the cheapest rows below show.
      const schemehash::scheme_verify_params tight{c.work_ms - 1};
      EXPECT_EQ(verify_with(c.stored.c_str(), &tight), -1);
    }
  }
  // A lower budget refuses what the default takes, and a higher one takes
  // it: the cost-4 bcrypt value (1 ms) of "correct horse".
  const std::string cheap = "$2b$04$" + bcrypt_tail;
  const schemehash::scheme_verify_params none_left{1};
  const schemehash::scheme_verify_params roomy{60000};
  EXPECT_EQ(verify_with(cheap.c_str(), &none_left), 0) << "1 ms is within a budget of 1 ms";
  EXPECT_EQ(verify_with(cheap.c_str(), &roomy), 0);
  EXPECT_EQ(verify_with(cheap.c_str(), nullptr), 0);
}

// Long salted values broken at various places, before, at and after the
// boundaries of the pieces they are decoded in: the decoder's rules hold over
// the whole text.
TEST(SchemeVerify, RefusesLongSaltedValuesBrokenAnywhere) {
  for (const Salted& form : salted_forms) {
    const std::size_t digest = form.digest;
    // 160 characters: 118 decoded bytes end in "==", 119 in "=", 120 in no pad.
    const std::size_t totals[] = {118, 119, 120};
    for (const std::size_t total : totals) {
      const std::string stored =
          salted_value(form, horse, random_bytes(total - digest, static_cast<unsigned>(total)));
      const std::string tag = form.tag;
      const std::string text = stored.substr(tag.size());
      ASSERT_EQ(text.size(), 160U);
      SCOPED_TRACE(stored);
      ASSERT_EQ(verify(horse, stored), 0);
      EXPECT_EQ(verify(horse, stored + " \r\n\t"), 0);

      const bool padded = text.back() == '=';
      const std::size_t groups[] = {0, 1, 14, 15, 16, 17, 30, 38};
      for (const std::size_t group : groups) {
        SCOPED_TRACE(::testing::Message() << "group " << group);
        const std::size_t at = 4 * group;
        // A group that pads in the middle of the text, whatever follows it.
        EXPECT_EQ(verify(horse, tag + text.substr(0, at) + "AA==" + text.substr(at + 4)), -1);
        EXPECT_EQ(verify(horse, tag + text.substr(0, at) + "AAA=" + text.substr(at + 4)), -1);
        // A character outside the alphabet.
        EXPECT_EQ(verify(horse, tag + text.substr(0, at + 2) + "-" + text.substr(at + 3)), -1);
        // A character too few, so that every later group is out of step.
        EXPECT_EQ(verify(horse, tag + text.substr(0, at + 1) + text.substr(at + 2)), -1);
        // The text cut after this group: with pads gone, or mid-value (then
        // the digest of the shorter salt does not match, or too little is left).
        const std::int32_t cut = verify(horse, tag + text.substr(0, at + 4));
        EXPECT_EQ(cut, 3 * (group + 1) > digest ? 1 : -1);
      }
      EXPECT_EQ(verify(horse, stored + "A"), -1);
      EXPECT_EQ(verify(horse, stored + "="), -1);
      EXPECT_EQ(verify(horse, stored + "\v"), -1);
      // A group after the pads; without pads, three more bytes of salt.
      EXPECT_EQ(verify(horse, stored + " AAAA"), padded ? -1 : 1);
      EXPECT_EQ(verify(horse, tag + text.substr(0, 159)), -1);  // last group incomplete
    }
  }
}

// The SHA-1 forms leave no message schedule behind on any path that digests
// (a match, a mismatch, a salt of many blocks), and text that is malformed
// or of the wrong length anywhere, however late, is found so before any
// block runs.
TEST(SchemeVerify, WipesTheSha1WorkspaceAndHashesNothingForAnUnreadableValue) {
  const std::string ssha = "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs";
  const std::string long_ssha = salted_value(salted_ssha, horse, random_bytes(300, 3));
  struct Case {
    std::string stored;
    std::int32_t horse_result;
  };
  const Case cases[] = {
      {horse_sha, 0},
      {ssha, 0},
      {long_ssha, 0},
      {long_ssha + "!", -1},
      {long_ssha.substr(0, long_ssha.size() - 1), -1},
      {"{SHA}" + base64(std::string(21, 'x')), -1},
      {"{SSHA}" + horse_sha.substr(5), -1},
  };
  for (const Case& c : cases) {
    for (const std::string& pw : {horse, wrong}) {
      SCOPED_TRACE(::testing::Message() << c.stored << " password " << pw);
      std::memset(schemehash::sha1_workspace, 0x5c, sizeof schemehash::sha1_workspace);
      EXPECT_EQ(verify(pw, c.stored), pw == horse || c.horse_result < 0 ? c.horse_result : 1);
      // A readable value's digest wipes the workspace; an unreadable one is
      // refused before any block is hashed, so the workspace is as it was.
      const std::uint32_t left = c.horse_result < 0 ? 0x5c5c5c5cU : 0U;
      for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(schemehash::sha1_workspace[i], left) << i;
    }
  }
}

// No heap and no arena: the library's only way to memory is the arena and,
// behind it, malloc, which this binary watches.
TEST(SchemeVerify, AllocatesNothing) {
  ASSERT_EQ(schemehash::arena_remaining, 4096U) << "run each case in a fresh process";
  const std::string values[] = {
      horse_md4,
      horse_rmd160,
      horse_sha,
      salted_value(salted_ssha, horse, random_bytes(10000, 1)),
      salted_value(salted_smd5, horse, "NaCl"),
      std::string("aaa968e7830a41f5cd33b6572ff476f5") + salt32,
      "{SHA}not Base64!",
      "{MD5}$1$B3bHSJMA$iuVwnCCC3tchsPMwsfNrQ1",
      "$apr1$Y13a3Oma$hY/H0yTK8PqYc79sMahx7/",
      "$5$rounds=1000$/uG4UM45F1g/j5L3$TqrGXFYcH5zNE.Fx0Q4JY0FembvsgeXLIleVL5QJpA0",
      "$2y$04$3FK0i5WMW8jBwtQ/CdLKfOYiddX87zuyu2.DR9vZx.JRAmxHiyg/i",
      "{PBKDF2}$1$9Wo3s25fnlqaXgKt$1000$7699d6a6e8624ee886ddd0b1990ae028b3133745",
      "{PBKDF2-SHA1}10000$3lcM9zyL40mgo0iJyPWS5g$1BT4NwUFZQ7dD8N7HbJUWIjyN/w",
      "{PLAIN-MD5}3cb4e732631f47e6eb961f34554b7cde",
      "{PBKDF2_SHA256}AAAD6AABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4fICEiIyQlJicoKSorLC0uLzAxMjM"
      "0NTY3ODk6Ozw9Pj+GVx7+pnPQe0x0iNyJ+ZvgeljcV2GgQ00yAElTX/iZTbFrX7RQWrT6irgO/u20X531sWY/PhuSz"
      "9z52nZ/fpWmfd95YWiBSccQBc6+gq7y96qpjyGwe9qPX0npUTeSR406uBau1xK1if0WrDY3nBCDTzyfQF1ZNH0XMOo"
      "pz9lQMrc+D2mp6DlEG/fExgBBOXh/Ta8AZRAm3dfnBXDXlgAC9YwjVB4yRwc2Fvq1V0R3alfGBdMKtZAa5q1hxvfIe"
      "mgEqZsf+57T9I75sMObK98il2R/IKDaTVLxsVG8idq+nFJuS6QXHHDuDqP/QOwourAPpRMtDPVaFIuyihcY+y3J",
      // Argon2 allocates its memory cost, but a value beyond the limits is
      // refused before anything is had.
      "$argon2id$v=19$m=2097153,t=1,p=1$c2FsdHNhbHQ$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
      "$argon2id$v=19$m=65536,t=1001,p=1$c2FsdHNhbHQ$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
      // The web applications' layouts but Argon2's.
      "$P$BJqW6XmgP1J4LytSbLBTWm2oGMcRnK.",
      "$S$7Xk3pQz8Wn6TeSK2b4UY6YrESP5ukSMvP8D3fQG5qdKjkVmBEE3.",
      "$wp$2y$05$Omu9D32p/UUudLpTbExUfOcpwixu6hBbcAcTccPgX/ffvsGxpBuwy",
      "pbkdf2_sha1$10000$Fv8JqzmD1kXrBnW3yT6pLa$syAe+z9HbNppqryq2EZFifbRzgM=",
      "bcrypt_sha256$$2b$05$x5tS4VFC50qRAh/suaGmwubNKOtwkfdwZv37ZWNQ9wJ4RBbX/v3b6",
      "pbkdf2:sha1:10000$Q7mXk2rTz9LwBv4n$8eec1de9f88ffd4756769a9c13d7c8f02b0ed36b",
      "md5$seasalt$b614725f4cc025a51ab6a354d12890ab",
      "2f9e53523b62abc141a2b4d6019d23cba835dbd0",
      "$bcrypt-sha256$v=2,t=2b,r=5$RBVe9VhMggcYMApr3HXee.$1jqiWq1Y5IRt./LhCRTtbh90rq9V/kS",
      "pbkdf2_sha256$0$Fv8JqzmD1kXrBnW3yT6pLa$/2Co0+A5al5VmJkckbc/A7cPJbfxNfdwbALV2vcXz7E=",
  };
  ASSERT_EQ(schemehash::arena_remaining, 4096U);
  std::vector<std::int32_t> results;
  results.reserve(std::size(values));
  {
    const heap_switch::scope watch(0);
    for (const auto& v : values)
      results.push_back(
          scheme_verify(reinterpret_cast<const std::uint8_t*>(horse.data()), 13, v.c_str()));
  }
  EXPECT_EQ(heap_switch::seen.malloc_calls, 0U);
  EXPECT_EQ(schemehash::arena_remaining, 4096U);
  EXPECT_EQ(results, (std::vector<std::int32_t>{0, 0,  0,  0, 0, 1, -1, 0, 0, 0, 0, 0, 0, 0,
                                                0, -1, -1, 0, 0, 0, 0,  0, 0, 0, 0, 0, -1}));
}

}  // namespace
