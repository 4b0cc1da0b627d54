// The database and protocol stores' schemes: SCRAM-SHA-1 and SCRAM-SHA-256
// (RFC 5802, RFC 7677) with PostgreSQL's SASLprep, PostgreSQL's md5,
// MariaDB's native hash and the NT hash; made, read, refused, and against
// OpenSSL and the crypt library where they are there.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if SCHEMEHASH_HAVE_OPENSSL
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#endif
#if SCHEMEHASH_HAVE_LIBXCRYPT
#include <crypt.h>
#endif

#include "heap_switch.hpp"
#include "schemehash/codec/base64.hpp"
#include "schemehash/codec/saslprep.hpp"
#include "schemehash/digest/sha1.hpp"
#include "schemehash/digest/sha256.hpp"
#include "schemehash/kdf/hmac.hpp"
#include "schemehash/kdf/scram.hpp"
#include "schemehash/scheme/scheme.hpp"
#include "schemehash/support/arena.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash::scheme_error;
using schemehash::scheme_form;
using schemehash::scheme_id;
using schemehash::scheme_params;
using schemehash::scheme_status;
using schemehash_test::bytes;
using schemehash_test::size32;

const std::string horse = "correct horse";
const std::string wrong = "not the password";
// The salt of the made values below: "schemehash-salt!".
const std::string salt16 = "schemehash-salt!";

std::string base64(const std::uint8_t* b, std::uint32_t n) {
  std::vector<char> text(4 * (n + 2) / 3 + 1);
  EXPECT_GE(schemehash::base64_encode(b, n, text.data(), size32(std::string(text.size(), ' '))), 0);
  return text.data();
}

std::string unbase64(const std::string& text) {
  std::vector<std::uint8_t> raw(text.size() + 1);
  const std::int32_t n = schemehash::base64_decode(text.c_str(), raw.data(), size32(text) + 1);
  EXPECT_GE(n, 0) << text;
  return std::string(reinterpret_cast<char*>(raw.data()), n < 0 ? 0 : static_cast<std::size_t>(n));
}

std::int32_t verify(const std::string& pw, const std::string& stored, const char* user = nullptr,
                    scheme_error* error = nullptr) {
  schemehash::scheme_verify_params p{};
  p.user = user;
  p.error = error;
  return schemehash::scheme_verify_with(bytes(pw), size32(pw), stored.c_str(), &p);
}

// scheme_make of `id` into a buffer with guard bytes past its capacity; ""
// (with the refusal in `*error`) when it refuses, and then nothing but the
// empty text written.
std::string make(scheme_id id, const std::string& pw, scheme_params p = {},
                 scheme_error* error = nullptr) {
  constexpr std::size_t cap = schemehash::scheme_value_capacity;
  std::vector<char> out(cap + 16, '#');
  scheme_error e{};
  const std::int32_t n = schemehash::scheme_make(id, &p, bytes(pw), size32(pw), out.data(),
                                                 static_cast<std::uint32_t>(cap), &e);
  EXPECT_EQ(std::string(out.data() + cap, 16), std::string(16, '#'));
  if (error != nullptr) *error = e;
  if (n < 0) {
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], '#');
    return "";
  }
  EXPECT_EQ(out[static_cast<std::size_t>(n)], '\0');
  EXPECT_EQ(e.status, scheme_status::ok);
  return std::string(out.data(), static_cast<std::size_t>(n));
}

scheme_params with(scheme_form form, const std::string& salt = salt16, std::uint32_t rounds = 0,
                   const char* user = nullptr) {
  scheme_params p{};
  p.form = form;
  if (!salt.empty()) {
    p.salt = bytes(salt);
    p.salt_length = size32(salt);
  }
  p.rounds = rounds;
  p.user = user;
  return p;
}

// What scheme_identify reads, in words: the scheme, the form, the rounds
// and salt length where the value has them, and "user" where its check
// needs one.
std::string describe(const std::string& stored) {
  schemehash::scheme_info info{};
  if (schemehash::scheme_identify(stored.c_str(), &info) != 0) return "(unreadable)";
  static const char* const forms[] = {"plain", "ldap", "dovecot"};
  std::string text = std::string(schemehash::scheme_name(info.id)) + " " +
                     forms[static_cast<std::uint32_t>(info.form)];
  if ((info.params & schemehash::scheme_takes_rounds) != 0U) {
    text += " rounds=" + std::to_string(info.rounds);
  }
  if ((info.params & schemehash::scheme_takes_salt_bytes) != 0U) {
    text += " salt=" + std::to_string(info.salt_length);
  }
  if ((info.params & schemehash::scheme_takes_user) != 0U) text += " user";
  return text;
}

// --- SCRAM's keys -----------------------------------------------------------

// The exchanges of RFC 5802, section 5 (SCRAM-SHA-1) and RFC 7677, section
// 3 (SCRAM-SHA-256), user "user", password "pencil": a server that keeps
// our StoredKey and ServerKey takes the client's proof (the client key it
// recovers from the proof hashes to StoredKey) and answers with the
// published signature.
TEST(Scram, KeysTakeTheProofAndGiveTheSignatureOfThePublishedExchanges) {
  const struct {
    const char* name;
    schemehash::scram_digest digest;
    const char* salt;
    const char* auth_message;
    const char* proof;
    const char* signature;
  } exchanges[] = {
      {"RFC 5802", schemehash::scram_digest::sha1, "QSXCR+Q6sek8bf92",
       "n=user,r=fyko+d2lbbFgONRv9qkxdawL,r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,"
       "s=QSXCR+Q6sek8bf92,i=4096,c=biws,r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j",
       "v0X8v3Bz2T0CJGbJQyF0X+HI4Ts=", "rmF9pqV8S7suAoZWja4dJRkFsKQ="},
      {"RFC 7677", schemehash::scram_digest::sha256, "W22ZaJ0SNY7soEsUEjb6gQ==",
       "n=user,r=rOprNGfwEbeRWgbNEkqO,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
       "s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096,c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)"
       "hNlF$k0",
       "dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=",
       "6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4="},
  };
  for (const auto& x : exchanges) {
    SCOPED_TRACE(x.name);
    const bool sha1 = x.digest == schemehash::scram_digest::sha1;
    const std::uint32_t kl = schemehash::scram_key_length(x.digest);
    ASSERT_EQ(kl, sha1 ? 20U : 32U);
    const std::string salt = unbase64(x.salt);
    std::uint8_t stored[33], server[33];
    std::memset(stored, '#', sizeof stored);
    std::memset(server, '#', sizeof server);
    ASSERT_EQ(schemehash::scram_keys(x.digest, bytes("pencil"), 6, bytes(salt), size32(salt), 4096,
                                     stored, server),
              0);
    EXPECT_EQ(stored[kl], '#');
    EXPECT_EQ(server[kl], '#');
    const auto hmac = sha1 ? schemehash::hmac_sha1 : schemehash::hmac_sha256;
    const std::string message = x.auth_message;
    std::uint8_t client_signature[32], signature[32];
    hmac(stored, kl, bytes(message), size32(message), client_signature);
    hmac(server, kl, bytes(message), size32(message), signature);
    EXPECT_EQ(base64(signature, kl), x.signature);
    const std::string proof = unbase64(x.proof);
    std::string client_key(kl, '\0');
    for (std::uint32_t i = 0; i < kl; ++i) {
      client_key[i] = static_cast<char>(proof[i] ^ client_signature[i]);
    }
    // StoredKey := H(ClientKey): scram_keys with the same inputs gives it,
    // and so must the key the proof carries.
    std::uint8_t hashed[32];
    if (sha1) {
      schemehash::sha1_ctx c;
      schemehash::sha1_init(&c);
      schemehash::sha1_update(&c, bytes(client_key), kl);
      schemehash::sha1_final(hashed, &c);
    } else {
      schemehash::sha256_ctx c;
      schemehash::sha256_init(&c);
      schemehash::sha256_update(&c, bytes(client_key), kl);
      schemehash::sha256_final(hashed, &c);
    }
    EXPECT_EQ(base64(hashed, kl), base64(stored, kl));
  }
  std::uint8_t k[32];
  EXPECT_EQ(
      schemehash::scram_keys(schemehash::scram_digest::sha256, bytes("x"), 1, nullptr, 0, 0, k, k),
      -1);
  EXPECT_EQ(schemehash::scram_keys(static_cast<schemehash::scram_digest>(7), bytes("x"), 1, nullptr,
                                   0, 1, k, k),
            -1);
}

// --- SASLprep as PostgreSQL applies it --------------------------------------

struct Prepared {
  const char* why;
  std::string password;
  std::string hashed;  // what PostgreSQL hashes
};

// RFC 4013, section 3, and the rules around it that PostgreSQL 15 was seen
// to keep (tests/interop/db.sh sets each of these passwords on a real
// server and checks its stored value): ASCII as it is; bytes that are no
// UTF-8, a prohibited or unassigned character, a bidirectional string
// that breaks RFC 3454's rule and a string that prepares to nothing, as
// they are; the rest prepared.
const Prepared prepared_cases[] = {
    {"RFC 4013: soft hyphen mapped to nothing",
     "I\xc2\xad"
     "X",
     "IX"},
    {"RFC 4013: user", "user", "user"},
    {"RFC 4013: USER, no case folding", "USER", "USER"},
    {"RFC 4013: ordinal indicator, NFKC", "\xc2\xaa", "a"},
    {"RFC 4013: roman numeral nine, NFKC", "\xe2\x85\xa8", "IX"},
    {"RFC 4013: a prohibited BEL, ASCII: as it is", "\x07", "\x07"},
    {"RFC 4013: bidirectional check fails: as it is",
     "\xd8\xa7"
     "1",
     "\xd8\xa7"
     "1"},
    {"the ligature fi, NFKC", "\xef\xac\x81", "fi"},
    {"a no-break space, mapped to a space",
     "a\xc2\xa0"
     "b",
     "a b"},
    {"an ideographic space, mapped to a space",
     "\xe3\x80\x80"
     "x",
     " x"},
    {"e and a combining acute, composed", "e\xcc\x81", "\xc3\xa9"},
    {"e acute, already NFKC", "\xc3\xa9", "\xc3\xa9"},
    {"a soft hyphen alone prepares to nothing: as it is", "\xc2\xad", "\xc2\xad"},
    {"a private-use character: as it is", "a\xee\x80\x80", "a\xee\x80\x80"},
    {"U+0221, unassigned in Unicode 3.2: as it is", "a\xc8\xa1", "a\xc8\xa1"},
    {"an emoji, unassigned in Unicode 3.2: as it is", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    {"right-to-left alone passes the bidirectional rule", "\xd7\x90\xd7\x91", "\xd7\x90\xd7\x91"},
    {"no UTF-8: as it is",
     "a\xff\xfe"
     "b",
     "a\xff\xfe"
     "b"},
    {"an overlong NUL: no UTF-8", "x\xc0\x80", "x\xc0\x80"},
    {"an encoded surrogate: no UTF-8", "\xed\xa0\x80", "\xed\xa0\x80"},
    {"a sequence cut short: no UTF-8", "\xc3\xa9\xe2\x85", "\xc3\xa9\xe2\x85"},
    {"a non-ASCII control character: as it is", "\xc3\xa9\x01", "\xc3\xa9\x01"},
};

TEST(Saslprep, HashesWhatPostgresqlHashes) {
  if (!schemehash::saslprep_available()) {
    GTEST_SKIP() << "built without GNU libidn: SaslprepUnavailable.RefusesWhatNeedsIt instead";
  }
  for (const Prepared& c : prepared_cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::uint8_t> out(schemehash::saslprep_prepared_capacity + 8, '#');
    const std::int32_t n = schemehash::saslprep_postgres(
        bytes(c.password), size32(c.password), out.data(), schemehash::saslprep_prepared_capacity);
    ASSERT_GE(n, 0);
    const std::string hashed =
        n == 0 ? c.password
               : std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(n));
    EXPECT_EQ(hashed, c.hashed);
    EXPECT_EQ(out[static_cast<std::size_t>(n)], '#');
  }
  // U+FDFA, 3 bytes of UTF-8, is 18 code points (33 bytes) after NFKC,
  // right-to-left like the two U+0627 that end the longest password that
  // is prepared: it fits the capacity; a byte more is refused, and a
  // longer ASCII password is taken as it is.
  std::string longest;
  for (int i = 0; i < 340; ++i) longest += "\xef\xb7\xba";
  longest += "\xd8\xa7\xd8\xa7";
  ASSERT_EQ(longest.size(), schemehash::saslprep_max_length);
  std::vector<std::uint8_t> out(schemehash::saslprep_prepared_capacity);
  EXPECT_EQ(schemehash::saslprep_postgres(bytes(longest), size32(longest), out.data(),
                                          schemehash::saslprep_prepared_capacity),
            340 * 33 + 4);
  EXPECT_EQ(schemehash::saslprep_postgres(bytes(longest), size32(longest), out.data(), 100), -1);
  const std::string longer = longest + "\xd8\xa7";
  EXPECT_EQ(schemehash::saslprep_postgres(bytes(longer), size32(longer), out.data(),
                                          schemehash::saslprep_prepared_capacity),
            -1);
  const std::string ascii(100000, 'a');
  EXPECT_EQ(schemehash::saslprep_postgres(bytes(ascii), size32(ascii), nullptr, 0), 0);
}

// Built without GNU libidn (the 32-bit and s390x builds): ASCII passwords
// are hashed as they are, as PostgreSQL hashes them, and every other one is
// refused, by scheme_make and scheme_verify with the reason, never hashed
// wrongly.
TEST(SaslprepUnavailable, RefusesWhatNeedsIt) {
  if (schemehash::saslprep_available()) GTEST_SKIP() << "built with GNU libidn";
  std::uint8_t out[16];
  EXPECT_EQ(schemehash::saslprep_postgres(bytes("pencil\x01"), 7, out, sizeof out), 0);
  EXPECT_EQ(schemehash::saslprep_postgres(bytes("\xc3\xa9"), 2, out, sizeof out), -1);
  scheme_error e{};
  EXPECT_EQ(make(scheme_id::scram_sha256, "\xc3\xa9", with(scheme_form::plain), &e), "");
  EXPECT_EQ(e.status, scheme_status::saslprep_unavailable);
  // The mail server's form hashes the bytes as they are: no SASLprep.
  EXPECT_NE(make(scheme_id::scram_sha256, "\xc3\xa9", with(scheme_form::dovecot)), "");
  const std::string pg = make(scheme_id::scram_sha256, "pencil", with(scheme_form::plain));
  EXPECT_EQ(verify("pencil", pg), 0);
  EXPECT_EQ(verify("\xc3\xa9", pg, nullptr, &e), -1);
  EXPECT_EQ(e.status, scheme_status::saslprep_unavailable);
}

// --- made values ------------------------------------------------------------

// Values of the password "correct horse" (and others where a row says so)
// that other tools made: Python's hashlib (pbkdf2_hmac, hmac, sha256) for
// the SCRAM values with the salt "schemehash-salt!", checked with `doveadm
// pw -t` for the mail server's; passlib 1.7.4's postgres_md5, mysql41 and
// nthash (its hash, upper-cased, is Samba's); crypt_rn of libxcrypt 4.4.33
// for $3$.
TEST(DbStore, MakesTheValuesOtherToolsMade) {
  const struct {
    const char* maker;
    scheme_id id;
    scheme_params params;
    std::string password;
    const char* value;
  } cases[] = {
      {"hashlib", scheme_id::scram_sha256, with(scheme_form::plain), horse,
       "SCRAM-SHA-256$4096:c2NoZW1laGFzaC1zYWx0IQ==$v5hN6QUUbLWy2S3JAuflEWeUE/lRi++7pZT1tqqNlyI=:"
       "1LrnxIS1DMi8La/tjxH38u8s8odbmCfHR2Ze/RXLh7U="},
      {"hashlib", scheme_id::scram_sha1, with(scheme_form::plain), horse,
       "SCRAM-SHA-1$4096:c2NoZW1laGFzaC1zYWx0IQ==$KVoKySJAwnGcyffdDo/koZeoW6k=:"
       "WVK09rcDj//q63Ao1oOgmeBXE/M="},
      {"hashlib", scheme_id::scram_sha256, with(scheme_form::dovecot), horse,
       "{SCRAM-SHA-256}4096,c2NoZW1laGFzaC1zYWx0IQ==,v5hN6QUUbLWy2S3JAuflEWeUE/lRi++7pZT1tqqNlyI=,"
       "1LrnxIS1DMi8La/tjxH38u8s8odbmCfHR2Ze/RXLh7U="},
      {"hashlib", scheme_id::scram_sha1, with(scheme_form::dovecot), horse,
       "{SCRAM-SHA-1}4096,c2NoZW1laGFzaC1zYWx0IQ==,KVoKySJAwnGcyffdDo/koZeoW6k=,"
       "WVK09rcDj//q63Ao1oOgmeBXE/M="},
      // The mail server hashes the ligature as it is.
      {"hashlib", scheme_id::scram_sha256, with(scheme_form::dovecot), "\xef\xac\x81",
       "{SCRAM-SHA-256}4096,c2NoZW1laGFzaC1zYWx0IQ==,51RAup6zHbDECLePzg7ie6UJy3LL1++D2FjllyGSjlQ=,"
       "BFVHzRFQYNeJsu33bw+JrnrCUzfXN0QS7LYt+PUZBqc="},
      {"passlib postgres_md5 (user alice)", scheme_id::pg_md5,
       with(scheme_form::plain, "", 0, "alice"), horse, "md527d601e4766ef321bab4559b3758b31c"},
      {"passlib postgres_md5 (user \xc3\x9cn\xc3\xaf"
       "code)",
       scheme_id::pg_md5,
       with(scheme_form::plain, "", 0,
            "\xc3\x9cn\xc3\xaf"
            "code"),
       "p\xc3\xa4ssw\xc3\xb6rd", "md549a481b82221e3db7841cbc2fb3f0b08"},
      {"passlib mysql41, MariaDB's SELECT PASSWORD()", scheme_id::mysql_native,
       with(scheme_form::plain, ""), horse, "*0E8F21E4240F5AD5A07D088F9C93890D13D78A4E"},
      {"passlib mysql41", scheme_id::mysql_native, with(scheme_form::plain, ""),
       "p\xc3\xa4ssw\xc3\xb6rd", "*0225EC5004ABB0B8CB557541FE53DE1A5D8CC825"},
      {"crypt_rn $3$", scheme_id::nt, with(scheme_form::plain, ""), horse,
       "$3$$cfc43211ba8dc470832267827cac1407"},
      {"passlib nthash", scheme_id::nt, with(scheme_form::ldap, ""), horse,
       "CFC43211BA8DC470832267827CAC1407"},
      // Two bytes, three bytes and a surrogate pair of UTF-16.
      {"passlib nthash", scheme_id::nt, with(scheme_form::ldap, ""),
       "p\xc3\xa4ssw\xc3\xb6rd \xe2\x9c\x93 \xe5\xaf\x86\xe7\xa0\x81 \xf0\x9f\x98\x80",
       "43917ADDAE982796863430E17D78A3F0"},
      {"crypt_rn $3$, each byte one unit", scheme_id::nt, with(scheme_form::plain, ""),
       "\x80\xff abc", "$3$$1869917b832d6eb70e4c268466e69215"},
      {"crypt_rn $3$ of 511 bytes", scheme_id::nt, with(scheme_form::plain, ""),
       std::string(511, 'a'), "$3$$24c4b00c9933763a192fc9bf639ac08a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.maker) + ": " + c.value);
    EXPECT_EQ(make(c.id, c.password, c.params), c.value);
    EXPECT_EQ(verify(c.password, c.value, c.params.user), 0);
    EXPECT_EQ(verify(wrong, c.value, c.params.user), 1);
  }
  // PostgreSQL's form hashes the ligature prepared, as "fi"; the mail
  // server's as it is.
  if (schemehash::saslprep_available()) {
    const std::string lig =
        make(scheme_id::scram_sha256, "\xef\xac\x81", with(scheme_form::plain, salt16, 1));
    EXPECT_EQ(
        lig,
        "SCRAM-SHA-256$1:c2NoZW1laGFzaC1zYWx0IQ==$MolITmTJll+YWp36N03gTwQ6Zh0/H5eCpYY3k9OrnUQ=:"
        "U2XyOD4csRKBkPwTE2IokTWPutlUKZSVjuiX72qc3PI=");
    EXPECT_EQ(verify("fi", lig), 0);
    EXPECT_EQ(verify("\xef\xac\x81", lig), 0);
  }
}

// A fresh salt is 16 random bytes, the rounds 4096 unless given; every
// password that SASLprep prepares (or leaves) verifies; the mail server's
// form takes its bytes as they are.
TEST(DbStore, MadeValuesVerifyForTheirPasswordOnly) {
  for (const scheme_id id : {scheme_id::scram_sha1, scheme_id::scram_sha256}) {
    for (const scheme_form form : {scheme_form::plain, scheme_form::dovecot}) {
      scheme_params p{};
      p.form = form;
      const std::string a = make(id, horse, p);
      const std::string b = make(id, horse, p);
      SCOPED_TRACE(a);
      EXPECT_NE(a, b) << "fresh salts";
      EXPECT_EQ(describe(a), std::string(schemehash::scheme_name(id)) +
                                 (form == scheme_form::plain ? " plain" : " dovecot") +
                                 " rounds=4096 salt=16");
      EXPECT_EQ(verify(horse, a), 0);
      EXPECT_EQ(verify(horse.substr(1), a), 1);
      if (form == scheme_form::plain) {
        // PostgreSQL is never given an empty password or a NUL byte.
        EXPECT_EQ(verify("", a), 1);
        EXPECT_EQ(verify(horse + std::string(1, '\0'), a), 1);
      }
    }
  }
  const scheme_form plain = scheme_form::plain;
  for (const Prepared& c : prepared_cases) {
    if (!schemehash::saslprep_available()) break;
    SCOPED_TRACE(c.why);
    const std::string v = make(scheme_id::scram_sha256, c.password, with(plain, salt16, 2));
    EXPECT_EQ(verify(c.password, v), 0);
    EXPECT_EQ(verify(c.hashed, v), 0) << "the bytes PostgreSQL hashes";
    const std::string mail =
        make(scheme_id::scram_sha256, c.password, with(scheme_form::dovecot, salt16, 4096));
    EXPECT_EQ(verify(c.password, mail), 0);
    EXPECT_EQ(verify(c.hashed, mail), c.hashed == c.password ? 0 : 1);
  }
  // The hex values: what identify reads of each.
  EXPECT_EQ(describe(make(scheme_id::pg_md5, horse, with(plain, "", 0, "alice"))),
            "PG-MD5 plain user");
  EXPECT_EQ(describe(make(scheme_id::mysql_native, horse, with(plain, ""))), "MYSQL-NATIVE plain");
  EXPECT_EQ(describe(make(scheme_id::nt, horse, with(plain, ""))), "NT plain");
  EXPECT_EQ(describe(make(scheme_id::nt, horse, with(scheme_form::ldap, ""))), "NT ldap");
  // crypt(3) never takes a NUL byte nor more than 511 bytes: a $3$ value
  // never matches them; Samba's form hashes a NUL as U+0000.
  const std::string nt = make(scheme_id::nt, "a", with(plain, ""));
  EXPECT_EQ(verify(std::string("a\0", 2), nt), 1);
  const std::string samba = make(scheme_id::nt, std::string("a\0", 2), with(scheme_form::ldap, ""));
  EXPECT_EQ(verify(std::string("a\0", 2), samba), 0);
  EXPECT_EQ(verify("a", samba), 1);
  EXPECT_EQ(verify("\xff", samba), 1) << "no UTF-8, no UTF-16: never a match";
}

// A PG-MD5 value is the digest of the password and its role's name: it is
// checked with the name given, and refused (-1, needs_user) without one.
// Every other value ignores a user given.
TEST(DbStore, APgMd5ValueIsCheckedForItsRole) {
  const std::string v = "md527d601e4766ef321bab4559b3758b31c";  // alice, "correct horse"
  scheme_error e{};
  EXPECT_EQ(verify(horse, v, "alice", &e), 0);
  EXPECT_EQ(e.status, scheme_status::ok);
  EXPECT_EQ(verify(horse, v, "Alice", &e), 1) << "PostgreSQL's role names keep their case";
  EXPECT_EQ(verify(horse, v, nullptr, &e), -1);
  EXPECT_EQ(e.status, scheme_status::needs_user);
  EXPECT_EQ(schemehash::scheme_verify(bytes(horse), size32(horse), v.c_str()), -1);
  EXPECT_EQ(verify("", v, "alice"), 1) << "PostgreSQL takes no empty password";
  EXPECT_EQ(verify(horse, "*0E8F21E4240F5AD5A07D088F9C93890D13D78A4E", "alice"), 0);
  EXPECT_EQ(verify("", "*BE1BDEC0AA74B4DCB079943E70528096CCA985F8"), 1)
      << "an empty password is MariaDB's 'no password', never this value";
}

// What the stores cannot take is never made, each with its reason.
TEST(DbStore, RefusesWhatTheStoresCannotTake) {
  const scheme_form plain = scheme_form::plain;
  const std::string long_name(schemehash::scheme_user_max_length + 1, 'u');
  const std::string longest_name(schemehash::scheme_user_max_length, 'u');
  const struct {
    const char* why;
    scheme_id id;
    scheme_params params;
    std::string password;
    scheme_status status;
    schemehash::scheme_param param;
  } cases[] = {
      {"PG-MD5 without a user", scheme_id::pg_md5, with(plain, ""), horse,
       scheme_status::needs_user, schemehash::scheme_param::user},
      {"PG-MD5 with an empty user", scheme_id::pg_md5, with(plain, "", 0, ""), horse,
       scheme_status::out_of_range, schemehash::scheme_param::user},
      {"PG-MD5 with a user of 64 bytes", scheme_id::pg_md5, with(plain, "", 0, long_name.c_str()),
       horse, scheme_status::out_of_range, schemehash::scheme_param::user},
      {"a user to another scheme", scheme_id::nt, with(plain, "", 0, "alice"), horse,
       scheme_status::not_taken, schemehash::scheme_param::user},
      {"a user to SCRAM", scheme_id::scram_sha256, with(plain, salt16, 0, "alice"), horse,
       scheme_status::not_taken, schemehash::scheme_param::user},
      {"PG-MD5, an empty password", scheme_id::pg_md5, with(plain, "", 0, "alice"), "",
       scheme_status::password_empty, schemehash::scheme_param::password},
      {"PG-MD5, a NUL", scheme_id::pg_md5, with(plain, "", 0, "alice"), std::string("a\0b", 3),
       scheme_status::password_has_nul, schemehash::scheme_param::password},
      {"MYSQL-NATIVE, an empty password", scheme_id::mysql_native, with(plain, ""), "",
       scheme_status::password_empty, schemehash::scheme_param::password},
      {"SCRAM, an empty password", scheme_id::scram_sha256, with(plain), "",
       scheme_status::password_empty, schemehash::scheme_param::password},
      {"SCRAM, an empty password, the mail server's form", scheme_id::scram_sha1,
       with(scheme_form::dovecot), "", scheme_status::password_empty,
       schemehash::scheme_param::password},
      {"SCRAM for PostgreSQL, a NUL", scheme_id::scram_sha256, with(plain), std::string("a\0b", 3),
       scheme_status::password_has_nul, schemehash::scheme_param::password},
      {"NT, a NUL", scheme_id::nt, with(plain, ""), std::string("a\0b", 3),
       scheme_status::password_has_nul, schemehash::scheme_param::password},
      {"NT, 512 bytes (crypt_rn refuses them)", scheme_id::nt, with(plain, ""),
       std::string(512, 'a'), scheme_status::password_too_long, schemehash::scheme_param::password},
      {"NT for Samba, no UTF-8", scheme_id::nt, with(scheme_form::ldap, ""), "caf\xe9",
       scheme_status::password_not_utf8, schemehash::scheme_param::password},
      {"NT for Samba, an encoded surrogate", scheme_id::nt, with(scheme_form::ldap, ""),
       "\xed\xb0\x80", scheme_status::password_not_utf8, schemehash::scheme_param::password},
      {"PG-MD5 in the mail server's form", scheme_id::pg_md5,
       with(scheme_form::dovecot, "", 0, "alice"), horse, scheme_status::no_name_in_form,
       schemehash::scheme_param::form},
      {"MYSQL-NATIVE in the mail server's form", scheme_id::mysql_native,
       with(scheme_form::dovecot, ""), horse, scheme_status::no_name_in_form,
       schemehash::scheme_param::form},
      {"NT in the mail server's form", scheme_id::nt, with(scheme_form::dovecot, ""), horse,
       scheme_status::no_name_in_form, schemehash::scheme_param::form},
      {"SCRAM in the ldap form", scheme_id::scram_sha256, with(scheme_form::ldap), horse,
       scheme_status::no_name_in_form, schemehash::scheme_param::form},
      {"SCRAM for the mail server below 4096 rounds", scheme_id::scram_sha256,
       with(scheme_form::dovecot, salt16, 4095), horse, scheme_status::out_of_range,
       schemehash::scheme_param::rounds},
      {"SCRAM above 10000000 rounds", scheme_id::scram_sha1, with(plain, salt16, 10000001), horse,
       scheme_status::out_of_range, schemehash::scheme_param::rounds},
      {"SCRAM with a salt of 65 bytes", scheme_id::scram_sha256, with(plain, std::string(65, 's')),
       horse, scheme_status::bad_salt, schemehash::scheme_param::salt},
      {"a salt to MYSQL-NATIVE", scheme_id::mysql_native, with(plain), horse,
       scheme_status::not_taken, schemehash::scheme_param::salt},
      {"rounds to NT", scheme_id::nt, with(plain, "", 1000), horse, scheme_status::not_taken,
       schemehash::scheme_param::rounds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    scheme_error e{};
    EXPECT_EQ(make(c.id, c.password, c.params, &e), "");
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.param, c.param);
  }
  EXPECT_NE(make(scheme_id::pg_md5, horse, with(plain, "", 0, longest_name.c_str())), "");
  // The work budget: 10,000,000 rounds of SCRAM-SHA-256 take 834 ms by
  // PBKDF2's rate, over a budget of 100 ms and within the default.
  scheme_params p = with(plain, salt16, 10000000);
  p.work_budget_ms = 100;
  scheme_error e{};
  EXPECT_EQ(schemehash::scheme_check(scheme_id::scram_sha256, &p, &e), -1);
  EXPECT_EQ(e.status, scheme_status::over_work_budget);
  EXPECT_EQ(e.work_ms, 834U);
  p.work_budget_ms = 0;
  schemehash::scheme_info planned{};
  EXPECT_EQ(schemehash::scheme_plan(scheme_id::scram_sha256, &p, &planned, &e), 0);
  EXPECT_EQ(planned.work_ms, 834U);
  EXPECT_EQ(planned.salt_length, 16U);
  // Without SASLprep a password that is not ASCII cannot be prepared; with
  // it, one of more than 1024 bytes cannot.
  const std::string long_utf8 = std::string(1023, 'a') + "\xc3\xa9";
  EXPECT_EQ(make(scheme_id::scram_sha256, long_utf8, with(plain), &e), "");
  EXPECT_EQ(e.status, schemehash::saslprep_available() ? scheme_status::password_too_long
                                                       : scheme_status::saslprep_unavailable);
  const std::string long_ascii(5000, 'a');
  EXPECT_EQ(verify(long_ascii, make(scheme_id::scram_sha256, long_ascii, with(plain, salt16, 1))),
            0);
}

// Values the servers would not take, or that are none of these layouts,
// are unreadable (-1), never a mismatch; identify says so without hashing.
TEST(DbStore, RefusesValuesItCannotRead) {
  const std::string pg =
      "SCRAM-SHA-256$4096:c2NoZW1laGFzaC1zYWx0IQ==$v5hN6QUUbLWy2S3JAuflEWeUE/lRi++7pZT1tqqNlyI=:"
      "1LrnxIS1DMi8La/tjxH38u8s8odbmCfHR2Ze/RXLh7U=";
  const std::string salt = "c2NoZW1laGFzaC1zYWx0IQ==";
  const std::string sk = "v5hN6QUUbLWy2S3JAuflEWeUE/lRi++7pZT1tqqNlyI=";
  const std::string svk = "1LrnxIS1DMi8La/tjxH38u8s8odbmCfHR2Ze/RXLh7U=";
  const std::string mail = "{SCRAM-SHA-256}4096," + salt + "," + sk + "," + svk;
  ASSERT_EQ(verify(horse, pg), 0);
  ASSERT_EQ(verify(horse, mail), 0);
  const std::string md5 = "md527d601e4766ef321bab4559b3758b31c";
  const std::string mysql = "*0E8F21E4240F5AD5A07D088F9C93890D13D78A4E";
  const std::string nt = "$3$$cfc43211ba8dc470832267827cac1407";
  const std::string samba = "CFC43211BA8DC470832267827CAC1407";
  const struct {
    const char* why;
    std::string stored;
  } cases[] = {
      {"SCRAM: lower-case prefix (PostgreSQL reads it in one case)",
       "scram-sha-256$" + pg.substr(14)},
      {"SCRAM: no rounds", "SCRAM-SHA-256$:" + salt + "$" + sk + ":" + svk},
      {"SCRAM: 0 rounds", "SCRAM-SHA-256$0:" + salt + "$" + sk + ":" + svk},
      {"SCRAM: a leading zero", "SCRAM-SHA-256$04096:" + salt + "$" + sk + ":" + svk},
      {"SCRAM: a sign", "SCRAM-SHA-256$+4096:" + salt + "$" + sk + ":" + svk},
      {"SCRAM: 10000001 rounds", "SCRAM-SHA-256$10000001:" + salt + "$" + sk + ":" + svk},
      {"SCRAM: no salt", "SCRAM-SHA-256$4096:$" + sk + ":" + svk},
      {"SCRAM: salt without its pads",
       "SCRAM-SHA-256$4096:c2NoZW1laGFzaC1zYWx0IQ$" + sk + ":" + svk},
      {"SCRAM: a salt of 65 bytes",
       "SCRAM-SHA-256$4096:" + std::string(88, 'A') + "$" + sk + ":" + svk},
      {"SCRAM: white space in the salt",
       "SCRAM-SHA-256$4096:c2NoZW1laGFz aC1zYWx0IQ==$" + sk + ":" + svk},
      {"SCRAM: a key character outside Base64",
       "SCRAM-SHA-256$4096:" + salt + "$" + sk.substr(0, 10) + "*" + sk.substr(11) + ":" + svk},
      {"SCRAM: StoredKey of 31 bytes",
       "SCRAM-SHA-256$4096:" + salt + "$" + std::string(42, 'A') + "==:" + svk},
      {"SCRAM: ServerKey of 33 bytes",
       "SCRAM-SHA-256$4096:" + salt + "$" + sk + ":" + std::string(44, 'A') + "AAAA"},
      {"SCRAM: a SHA-1 key under SHA-256",
       "SCRAM-SHA-256$4096:" + salt + "$KVoKySJAwnGcyffdDo/koZeoW6k=:" + svk},
      {"SCRAM: no ServerKey", "SCRAM-SHA-256$4096:" + salt + "$" + sk},
      {"SCRAM: an empty ServerKey", "SCRAM-SHA-256$4096:" + salt + "$" + sk + ":"},
      {"SCRAM: a field too many", pg + ":" + svk},
      {"SCRAM: the mail server's separators", "SCRAM-SHA-256$4096," + salt + "," + sk + "," + svk},
      {"{SCRAM-SHA-256}: 4095 rounds (the mail server refuses them)",
       "{SCRAM-SHA-256}4095," + salt + "," + sk + "," + svk},
      {"{SCRAM-SHA-256}: a leading zero", "{SCRAM-SHA-256}04096," + salt + "," + sk + "," + svk},
      {"{SCRAM-SHA-256}: PostgreSQL's separators",
       "{SCRAM-SHA-256}4096:" + salt + "$" + sk + ":" + svk},
      {"{SCRAM-SHA-256}: PostgreSQL's value under the tag", "{SCRAM-SHA-256}" + pg},
      {"{SCRAM-SHA-1} with SHA-256 keys", "{SCRAM-SHA-1}4096," + salt + "," + sk + "," + svk},
      {"{SCRAM-SHA-256}: a missing field", "{SCRAM-SHA-256}4096," + salt + "," + sk},
      {"PG-MD5: upper-case hex", "md5" + std::string("27D601E4766EF321BAB4559B3758B31C")},
      {"PG-MD5: mixed case", "md527d601e4766ef321bab4559b3758b31C"},
      {"PG-MD5: 31 digits", md5.substr(0, 34)},
      {"PG-MD5: 33 digits", md5 + "0"},
      {"MYSQL-NATIVE: lower-case hex", "*0e8f21e4240f5ad5a07d088f9c93890d13d78a4e"},
      {"MYSQL-NATIVE: 39 digits", mysql.substr(0, 40)},
      {"MYSQL-NATIVE: 41 digits", mysql + "0"},
      {"MYSQL-NATIVE: the old 16-digit hash", "6f8c114b58f2ce9e"},
      {"NT: upper-case hex after $3$$", "$3$$CFC43211BA8DC470832267827CAC1407"},
      {"NT: no second $", "$3$cfc43211ba8dc470832267827cac1407"},
      {"NT: 31 digits", nt.substr(0, 35)},
      {"NT for Samba: mixed case", "CFC43211BA8DC470832267827CAC140f"},
      {"NT for Samba: 31 digits", samba.substr(0, 31)},
      {"NT for Samba: 33 digits", samba + "0"},
      {"NT under a tag", "{NT}" + samba},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.why << ": \"" << c.stored << '"');
    EXPECT_EQ(verify(horse, c.stored, "alice"), -1);
    EXPECT_EQ(verify(wrong, c.stored, "alice"), -1);
    EXPECT_EQ(describe(c.stored), "(unreadable)");
  }
  // Samba's NT hash in lower case is no NT value: it reads as the bare hex
  // MD5 that old applications stored, and the MD5 of this password it is not.
  EXPECT_EQ(describe("cfc43211ba8dc470832267827cac1407"), "HEX-MD5 plain");
  EXPECT_EQ(verify(horse, "cfc43211ba8dc470832267827cac1407", "alice"), 1);
}

// Values that the servers made: `doveadm pw -s SCRAM-SHA-1` and
// `-s SCRAM-SHA-256` of Dovecot 2.3.19.1, and PostgreSQL 15.18's
// pg_authid.rolpassword after CREATE ROLE alice PASSWORD 'correct horse'
// (password_encryption scram-sha-256) and CREATE ROLE bob ... (md5).
TEST(DbStore, ReadsTheValuesTheServersMade) {
  const struct {
    const char* maker;
    const char* stored;
    const char* user;
    const char* identified;
  } values[] = {
      {"doveadm pw -s SCRAM-SHA-1",
       "{SCRAM-SHA-1}4096,q2oZzP7rqCuBD2/Bwhfc1Q==,PVClPY96+50nzUEFYad0Ma7nl5s=,"
       "jAyIq7bRzd647XuZVF3LELocUCY=",
       nullptr, "SCRAM-SHA-1 dovecot rounds=4096 salt=16"},
      {"doveadm pw -s SCRAM-SHA-256",
       "{SCRAM-SHA-256}4096,kZwUXt0IbvAwRv6Z32QyhA==,1YUtxIOfUCy8B2dZCTc1huS6cRHV3xOPM3Nm7SV5Oy8=,"
       "ci7T6Rfob6IOzxW1UPdUZQ1f+mtHnmjjE+cYmheQ3aQ=",
       nullptr, "SCRAM-SHA-256 dovecot rounds=4096 salt=16"},
      {"PostgreSQL 15, scram-sha-256",
       "SCRAM-SHA-256$4096:qGV0EtJHalhKnWgZTvWv9A==$LOI7SsyhMb8xj1Qvap3A2RijETNXhxkY4gRcvmQzx/4=:"
       "U9trbHwTNxtV3UP07tx0u/tqijKEgXMHpyaX+h0NmE0=",
       nullptr, "SCRAM-SHA-256 plain rounds=4096 salt=16"},
      {"PostgreSQL 15, md5", "md5e56586342e82bfc415eff843d7a4b8fa", "bob", "PG-MD5 plain user"},
  };
  for (const auto& v : values) {
    SCOPED_TRACE(std::string(v.maker) + ": " + v.stored);
    EXPECT_EQ(verify(horse, v.stored, v.user), 0);
    EXPECT_EQ(verify(wrong, v.stored, v.user), 1);
    EXPECT_EQ(describe(v.stored), v.identified);
  }
  // The mail server's tag in any case.
  EXPECT_EQ(verify(horse,
                   "{scram-sha-1}4096,q2oZzP7rqCuBD2/Bwhfc1Q==,PVClPY96+50nzUEFYad0Ma7nl5s=,"
                   "jAyIq7bRzd647XuZVF3LELocUCY="),
            0);
}

// A PostgreSQL md5 value is also the text of a bigcrypt value (35 characters
// of the crypt alphabet): the made rows read first, so it is PG-MD5's.
TEST(DbStore, AMadeRowReadsBeforeTheOldCryptSchemes) {
  EXPECT_EQ(describe("md5e56586342e82bfc415eff843d7a4b8fa"), "PG-MD5 plain user");
  EXPECT_EQ(describe("md5E56586342E82BFC415EFF843D7A4B8FA"), "(unreadable)");
  // Texts that are no PG-MD5 value stay bigcrypt's.
  EXPECT_EQ(describe("MD5e56586342e82bfc415eff843d7a4b8fa"), "BIGCRYPT plain");
}

// Nothing allocates but libidn's NFKC step, which only a password that is
// not ASCII reaches in SCRAM's plain form.
TEST(DbStore, AllocatesNothingForAnAsciiPassword) {
  ASSERT_EQ(schemehash::arena_remaining, 4096U) << "run each case in a fresh process";
  const std::string values[] = {
      "SCRAM-SHA-256$4096:c2NoZW1laGFzaC1zYWx0IQ==$v5hN6QUUbLWy2S3JAuflEWeUE/lRi++7pZT1tqqNlyI=:"
      "1LrnxIS1DMi8La/tjxH38u8s8odbmCfHR2Ze/RXLh7U=",
      "{SCRAM-SHA-1}4096,q2oZzP7rqCuBD2/Bwhfc1Q==,PVClPY96+50nzUEFYad0Ma7nl5s=,"
      "jAyIq7bRzd647XuZVF3LELocUCY=",
      "md527d601e4766ef321bab4559b3758b31c",
      "*0E8F21E4240F5AD5A07D088F9C93890D13D78A4E",
      "$3$$cfc43211ba8dc470832267827cac1407",
      "CFC43211BA8DC470832267827CAC1407",
  };
  std::vector<std::int32_t> results;
  results.reserve(std::size(values));
  std::string made;
  made.reserve(schemehash::scheme_value_capacity);
  {
    const heap_switch::scope watch(0);
    for (const auto& v : values) results.push_back(verify(horse, v, "alice"));
    char out[schemehash::scheme_value_capacity];
    scheme_params p{};
    results.push_back(schemehash::scheme_make(scheme_id::scram_sha256, &p, bytes(horse),
                                              size32(horse), out, sizeof out, nullptr) > 0
                          ? 0
                          : -1);
    made = out;
  }
  EXPECT_EQ(heap_switch::seen.malloc_calls, 0U);
  EXPECT_EQ(schemehash::arena_remaining, 4096U);
  EXPECT_EQ(results, (std::vector<std::int32_t>{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(verify(horse, made), 0);
}

#if SCHEMEHASH_HAVE_OPENSSL
// SCRAM's keys against OpenSSL's PKCS5_PBKDF2_HMAC, HMAC and SHA over
// seeded random passwords, salts and iterations.
TEST(DbStore, ScramKeysAreWhatOpensslComputes) {
  std::mt19937 rng(20261223);
  for (int n = 0; n < 200; ++n) {
    const bool sha1 = n % 2 == 0;
    std::string pw(rng() % 100, '\0'), salt(1 + rng() % 64, '\0');
    for (char& c : pw) c = static_cast<char>(rng());
    for (char& c : salt) c = static_cast<char>(rng());
    const auto rounds = static_cast<std::uint32_t>(1 + rng() % 300);
    SCOPED_TRACE(::testing::Message() << "case " << n << " rounds " << rounds);
    const EVP_MD* md = sha1 ? EVP_sha1() : EVP_sha256();
    const unsigned kl = sha1 ? 20 : 32;
    unsigned char salted[32], client[32], stored[32], server[32];
    unsigned len = 0;
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(pw.data(), static_cast<int>(pw.size()), bytes(salt),
                                static_cast<int>(salt.size()), static_cast<int>(rounds), md,
                                static_cast<int>(kl), salted),
              1);
    HMAC(md, salted, static_cast<int>(kl), bytes("Client Key"), 10, client, &len);
    EVP_Digest(client, kl, stored, &len, md, nullptr);
    HMAC(md, salted, static_cast<int>(kl), bytes("Server Key"), 10, server, &len);
    std::uint8_t ours_stored[32], ours_server[32];
    ASSERT_EQ(
        schemehash::scram_keys(
            sha1 ? schemehash::scram_digest::sha1 : schemehash::scram_digest::sha256, bytes(pw),
            size32(pw), bytes(salt), size32(salt), rounds, ours_stored, ours_server),
        0);
    EXPECT_EQ(std::memcmp(ours_stored, stored, kl), 0);
    EXPECT_EQ(std::memcmp(ours_server, server, kl), 0);
  }
}
#endif

#if SCHEMEHASH_HAVE_LIBXCRYPT
// The NT hash against crypt_rn's $3$ over seeded random passwords of every
// byte but NUL, 0 to 511 bytes: the same value, and ours checks crypt_rn's.
// crypt_rn refuses 512 bytes, and so do we.
TEST(DbStore, NtIsWhatCryptRnComputes) {
  std::mt19937 rng(3);
  for (int n = 0; n < 300; ++n) {
    std::string pw(n < 2 ? static_cast<std::size_t>(n * 511) : rng() % 512, '\0');
    for (char& c : pw) c = static_cast<char>(1 + rng() % 255);
    SCOPED_TRACE(::testing::Message() << "case " << n << " length " << pw.size());
    crypt_data data{};
    const char* theirs = crypt_rn(pw.c_str(), "$3$", &data, sizeof data);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(make(scheme_id::nt, pw, with(scheme_form::plain, "")), theirs);
    EXPECT_EQ(verify(pw, theirs), 0);
  }
  crypt_data data{};
  const std::string too_long(512, 'a');
  EXPECT_EQ(crypt_rn(too_long.c_str(), "$3$", &data, sizeof data), nullptr);
  EXPECT_EQ(make(scheme_id::nt, too_long, with(scheme_form::plain, "")), "");
}
#endif

}  // namespace
