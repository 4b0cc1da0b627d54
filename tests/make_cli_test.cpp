// schemehash-make run as a real process: values for a fixed salt against an
// independent computation (OpenSSL's digests and PBKDF2, libxcrypt's crypt_rn
// for $1$, $5$, $6$ and bcrypt, `openssl passwd -apr1` for $apr1$, libargon2
// for Argon2), fresh salts, round trips through schemehash-verify in every
// form, the batch mode's line rules and order, and every error with its one
// line on standard error and nothing half-written on standard output.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.hpp"
#include "schemehash/codec/saslprep.hpp"
#include "schemehash/schemehash.hpp"

#if SCHEMEHASH_HAVE_OPENSSL
#include <openssl/evp.h>

#include "openssl_digest.hpp"
#endif
#if SCHEMEHASH_HAVE_LIBXCRYPT
#include <crypt.h>
#endif
#if SCHEMEHASH_HAVE_LIBARGON2
#include <argon2.h>
#endif

namespace {

using schemehash_test::Outcome;
using schemehash_test::Stdin;
using schemehash_test::Stdout;

Outcome make(const std::vector<std::string>& args, const std::string& input,
             Stdout out = Stdout::pipe) {
  std::vector<std::string> argv = {"schemehash-make"};
  argv.insert(argv.end(), args.begin(), args.end());
  return schemehash_test::run_program(SCHEMEHASH_MAKE_PATH, argv, out, Stdin{input, {}});
}

Outcome verify(const std::string& stored, const std::string& password) {
  return schemehash_test::run_program(SCHEMEHASH_VERIFY_PATH, {"schemehash-verify", stored},
                                      Stdout::pipe, Stdin{password + "\n", {}});
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

std::string bytes_of_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

// The stored value computed apart from the library where OpenSSL is there:
// Base64 of digest(password || salt) || salt; else from the library's own
// one-shot digests, which their own tests hold to the published vectors.
struct Scheme {
  const char* tag;
  const char* evp_name;
  bool salted;
};
constexpr Scheme schemes[] = {
    {"MD4", "MD4", false},          {"MD5", "MD5", false},  {"SMD5", "MD5", true},
    {"RMD160", "RIPEMD160", false}, {"SHA", "SHA1", false}, {"SSHA", "SHA1", true},
};

std::string expected_value(const Scheme& s, const std::string& password, const std::string& salt) {
  std::string raw;
#if SCHEMEHASH_HAVE_OPENSSL
  const std::string message = password + (s.salted ? salt : "");
  raw = schemehash_test::openssl_digest(s.evp_name, message.data(), message.size());
  if (s.salted) raw += salt;
  std::string text(4 * ((raw.size() + 2) / 3) + 1, '\0');
  const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                  reinterpret_cast<const unsigned char*>(raw.data()),
                                  static_cast<int>(raw.size()));
  text.resize(static_cast<std::size_t>(len));
  return std::string("{") + s.tag + "}" + text;
#else
  schemehash::scheme_id id;
  EXPECT_EQ(schemehash::scheme_lookup(s.tag, &id), 0);
  char value[schemehash::scheme_value_capacity];
  const auto* pw = reinterpret_cast<const std::uint8_t*>(password.data());
  schemehash::scheme_params p{};
  if (s.salted) {
    p.salt = reinterpret_cast<const std::uint8_t*>(salt.data());
    p.salt_length = static_cast<std::uint32_t>(salt.size());
  }
  EXPECT_GE(schemehash::scheme_make(id, &p, pw, static_cast<std::uint32_t>(password.size()), value,
                                    sizeof value, nullptr),
            0);
  return value;
#endif
}

// Status 2 comes with exactly one line on standard error and nothing on
// standard output.
void expect_refused(const Outcome& r, const std::string& starts_with) {
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("schemehash-make: " + starts_with, 0), 0U) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
}

const std::vector<std::string> passwords = {"correct horse",        "",
                                            "  two  blanks ",       std::string("nul\0inside", 10),
                                            "\x80\xfe\xff caf\xe9", std::string(3000, 'x')};

TEST(MakeCli, EverySchemeWithAFixedSaltIsTheIndependentValue) {
  const std::string salt_hex = "4e61436c00ff8081";
  const std::string salt = bytes_of_hex(salt_hex);
  std::vector<std::string> args = {"--salt-hex", salt_hex};
  for (const Scheme& s : schemes) {
    args.push_back("-s");
    args.push_back(s.tag);
  }
  for (const std::string& pw : passwords) {
    SCOPED_TRACE(pw.size() > 40 ? pw.substr(0, 40) + "..." : pw);
    const Outcome r = make(args, pw + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string want;
    for (const Scheme& s : schemes) want += expected_value(s, pw, salt) + "\n";
    EXPECT_EQ(r.out, want);
  }
}

TEST(MakeCli, SchemeNamesInAnyCaseWithOrWithoutBracesInTheOrderGiven) {
  const Outcome r =
      make({"-s", "{sha}", "--scheme", "Md5", "--scheme=RMD160", "-sMD4"}, "correct horse\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=\n{MD5}PLTnMmMfR+brlh80VUt83g==\n"
            "{RMD160}QkVz67oc4avGGKQWF495rYNELfw=\n{MD4}tP5dKtSfE2+VenprHAKc0g==\n");
}

// Without -s the value is {SSHA} with a fresh 8-byte salt; every salted
// value gets a salt of its own, of the length asked for, and verifies.
TEST(MakeCli, FreshSaltsForEveryValueAndTheirRoundTrip) {
  const Outcome one = make({}, "correct horse\n");
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(one.out.rfind("{SSHA}", 0), 0U) << one.out;
  std::uint8_t raw[100];
  const std::string body = one.out.substr(6, one.out.size() - 7);
  EXPECT_EQ(schemehash::base64_decode(body.c_str(), raw, sizeof raw), 28) << "20 + 8 bytes";
  EXPECT_EQ(verify(one.out.substr(0, one.out.size() - 1), "correct horse").status, 0);

  const Outcome many =
      make({"-s", "ssha", "-s", "smd5", "-s", "ssha", "--salt-bytes", "64"}, "correct horse\n");
  ASSERT_EQ(many.status, 0) << many.err;
  const std::vector<std::string> values = split(many.out, '\n');
  ASSERT_EQ(values.size(), 3U);
  std::set<std::string> salts;
  for (const std::string& v : values) {
    SCOPED_TRACE(v);
    const std::string b = v.substr(v.find('}') + 1);
    const std::int32_t n = schemehash::base64_decode(b.c_str(), raw, sizeof raw);
    ASSERT_GT(n, 64);
    salts.insert(std::string(reinterpret_cast<char*>(raw) + n - 64, 64));
    EXPECT_EQ(verify(v, "correct horse").status, 0);
    EXPECT_EQ(verify(v, "correct horsE").status, 1);
  }
  EXPECT_EQ(salts.size(), 3U) << "each value has its own salt";
  EXPECT_NE(make({}, "correct horse\n").out, one.out) << "each run has its own salt";
}

TEST(MakeCli, RoundTripsThroughVerifyForEveryScheme) {
  for (const std::string& pw : passwords) {
    SCOPED_TRACE(pw.size() > 40 ? pw.substr(0, 40) + "..." : pw);
    for (const Scheme& s : schemes) {
      SCOPED_TRACE(s.tag);
      const Outcome r = make({"-s", s.tag}, pw);  // no line feed: the bytes read
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string value = r.out.substr(0, r.out.size() - 1);
      EXPECT_EQ(verify(value, pw).status, 0);
      EXPECT_EQ(verify(value, pw + "!").status, 1);
    }
  }
}

// The same line rules as schemehash-verify: a line feed ends a password,
// with one carriage return before it; a last line without one is a
// password; an empty line is the empty password. Values are in input order.
TEST(MakeCli, BatchMakesOneLinePerPasswordInOrder) {
  const std::string input = std::string("correct horse\n\nwith cr\r\ntwo cr\r\r\n") +
                            std::string("nul\0x\n", 6) + "last without line feed";
  const std::vector<std::string> lines = {
      "correct horse",         "", "with cr", "two cr\r", std::string("nul\0x", 5),
      "last without line feed"};
  const Outcome r =
      make({"--batch", "-s", "SHA", "-s", "SSHA", "-s", "MD5", "--salt-hex", "01020304"}, input);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string want;
  const std::string salt = bytes_of_hex("01020304");
  for (const std::string& pw : lines) {
    want += expected_value(schemes[4], pw, salt) + "\t" + expected_value(schemes[5], pw, salt) +
            "\t" + expected_value(schemes[1], pw, salt) + "\n";
  }
  EXPECT_EQ(r.out, want);

  EXPECT_EQ(make({"--batch"}, "").out, "") << "no input, no lines";
  const Outcome salted = make({"--batch", "-s", "ssha"}, "a\na\n");
  const std::vector<std::string> two = split(salted.out, '\n');
  ASSERT_EQ(two.size(), 2U);
  EXPECT_NE(two[0], two[1]) << "each password its own salt";
}

// A password line over 65536 bytes stops the batch: the lines before it
// stay printed, complete, and the message names the line.
TEST(MakeCli, BatchStopsAtAnOverlongLineWithItsNumber) {
  const std::string max(65536, 'm');
  const std::string input = "one\n" + max + "\r\n" + max + "x\nnever\n";
  const Outcome r = make({"--batch", "-s", "SHA"}, input);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, expected_value(schemes[4], "one", "") + "\n" +
                       expected_value(schemes[4], max, "") + "\n");
  EXPECT_EQ(r.err, "schemehash-make: line 3: the password is longer than 65536 bytes\n");

  expect_refused(make({"-s", "SHA"}, max + "x\n"), "the password is longer than 65536 bytes");
  EXPECT_EQ(make({"-s", "SHA"}, max + "\n").status, 0) << "65536 bytes are taken";
}

TEST(MakeCli, BadOptionsAreRefusedWithOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-s", "SHA256X"}, "unknown scheme: SHA256X"},
      {{"-s", "{SSHA"}, "unknown scheme: {SSHA"},
      {{"-s", ""}, "unknown scheme: "},
      {{"-s"}, "missing value for -s"},
      {{"--scheme"}, "missing value for --scheme"},
      {{"--bogus"}, "unknown option: --bogus"},
      {{"-x"}, "unknown option: -x"},
      {{"correct horse"}, "the password is read from standard input"},
      {{"--salt-bytes", "3"}, "--salt-bytes takes a number from 4 to 64"},
      {{"--salt-bytes", "65"}, "--salt-bytes takes a number from 4 to 64"},
      {{"--salt-bytes", "8x"}, "--salt-bytes takes a number from 4 to 64"},
      {{"--salt-bytes", "99999999999999999999"}, "--salt-bytes takes a number from 4 to 64"},
      {{"--salt-hex", "abc"}, "--salt-hex takes 4 to 64 bytes"},
      {{"--salt-hex", "010203"}, "--salt-hex takes 4 to 64 bytes"},
      {{"--salt-hex", "0102030g"}, "--salt-hex takes 4 to 64 bytes"},
      {{"--salt-hex", std::string(130, 'a')}, "--salt-hex takes 4 to 64 bytes"},
      {{"--salt-hex", "01020304", "--salt-bytes", "8"}, "--salt-bytes and --salt-hex"},
      {{"--batch", "--jobs", "0"}, "--jobs takes a number from 1 to 256, not 0"},
      {{"--batch", "--jobs", "257"}, "--jobs takes a number from 1 to 256, not 257"},
      {{"--batch", "--jobs", "2x"}, "--jobs takes a number from 1 to 256, not 2x"},
      {{"--batch", "--jobs"}, "missing value for --jobs"},
      {{"--jobs", "2"}, "--jobs applies only to --batch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    expect_refused(make(c.args, "correct horse\n"), c.message);
  }
}

TEST(MakeCli, AFailedWriteIsAFailure) {
  expect_refused(make({"-s", "SHA"}, "x\n", Stdout::dev_full), "cannot write to standard output: ");
  const Outcome closed = make({"--batch"}, "x\n", Stdout::closed);
  EXPECT_EQ(closed.status, 2);
  EXPECT_EQ(closed.err.rfind("schemehash-make: cannot write to standard output: ", 0), 0U);
}

TEST(MakeCli, HelpAndVersionGoToStandardOutput) {
  const Outcome help = make({"--help"}, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: schemehash-make ", 0), 0U);
  const Outcome version = make({"--version"}, "");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "schemehash-make " SCHEMEHASH_VERSION "\n");
}

// --- the crypt, Argon2 and PBKDF2 schemes -----------------------------------

// Passwords without a NUL byte (crypt(3) cannot carry one), across bcrypt's
// 72-byte edge.
const std::vector<std::string> crypt_passwords = {"correct horse", "", "\x80\xfe\xff caf\xe9",
                                                  std::string(72, 'q'), std::string(80, 'q')};

std::vector<std::string> lines_of(const Outcome& r) { return split(r.out, '\n'); }

// What each form puts before a crypt value of the scheme.
struct CryptCase {
  const char* scheme;
  std::vector<std::string> options;
  std::string setting;  // crypt_rn's setting for the same salt and parameters
  const char* ldap;     // the ldap form's prefix, or null when it has none
  const char* dovecot;  // the dovecot form's prefix, or null
};

const std::vector<CryptCase> crypt_cases = {
    {"MD5-CRYPT", {"--salt", "NaCl"}, "$1$NaCl", "{CRYPT}", "{MD5-CRYPT}"},
    {"md5-crypt", {"--salt", "./09AZaz.."}, "$1$./09AZaz", nullptr, nullptr},
    {"SHA256-CRYPT", {"--salt", "saltsalt"}, "$5$saltsalt", "{CRYPT}", "{SHA256-CRYPT}"},
    {"SHA256-CRYPT",
     {"--salt", "0123456789abcdef", "--rounds", "1000"},
     "$5$rounds=1000$0123456789abcdef",
     "{CRYPT}",
     "{SHA256-CRYPT}"},
    {"SHA512-CRYPT",
     {"--salt", "0123456789abcdef"},
     "$6$0123456789abcdef",
     "{CRYPT}",
     "{SHA512-CRYPT}"},
    {"SHA512-CRYPT",
     {"--salt", "x", "--rounds", "6000"},
     "$6$rounds=6000$x",
     "{CRYPT}",
     "{SHA512-CRYPT}"},
    {"BCRYPT",
     {"--salt", "abcdefghijklmnopqrstuu", "--cost", "4"},
     "$2b$04$abcdefghijklmnopqrstuu",
     "{CRYPT}",
     "{BLF-CRYPT}"},
    {"BLF-CRYPT",
     {"--salt", "./ABCDEFGHIJKLMNOPQRSe", "--cost", "5"},
     "$2b$05$./ABCDEFGHIJKLMNOPQRSe",
     "{CRYPT}",
     "{BLF-CRYPT}"},
    {"BCRYPT-2Y",
     {"--salt", "abcdefghijklmnopqrstuu", "--cost", "4"},
     "$2y$04$abcdefghijklmnopqrstuu",
     "{CRYPT}",
     "{BLF-CRYPT}"},
};

// "$1$NaCl" is too short a setting for MD5-crypt's 8-character limit to show;
// the case with 10 characters above is cut to 8, as --salt is not: it is
// refused instead (see the refusals).
TEST(MakeCli, CryptSchemesAreWhatLibxcryptMakesInEveryForm) {
#if !SCHEMEHASH_HAVE_LIBXCRYPT
  GTEST_SKIP() << "no libxcrypt in this build";
#else
  for (const CryptCase& c : crypt_cases) {
    if (c.setting == "$1$./09AZaz") continue;  // refused by make: see below
    for (const std::string& pw : crypt_passwords) {
      SCOPED_TRACE(std::string(c.scheme) + " " + ::testing::PrintToString(c.options) + " " +
                   (pw.size() > 20 ? pw.substr(0, 20) + "..." : pw));
      crypt_data data;
      std::memset(&data, 0, sizeof data);
      const char* want = crypt_rn(pw.c_str(), c.setting.c_str(), &data, sizeof data);
      ASSERT_NE(want, nullptr);
      for (const char* form : {"plain", "ldap", "dovecot"}) {
        const char* prefix = std::string(form) == "plain"  ? ""
                             : std::string(form) == "ldap" ? c.ldap
                                                           : c.dovecot;
        std::vector<std::string> args = {"-s", c.scheme, "--form", form};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome r = make(args, pw + "\n");
        if (prefix == nullptr) {
          expect_refused(r, std::string(c.scheme).substr(0, 3));
          continue;
        }
        ASSERT_EQ(r.status, 0) << form << ": " << r.err;
        EXPECT_EQ(r.out, std::string(prefix) + want + "\n") << form;
      }
    }
  }
#endif
}

TEST(MakeCli, Apr1IsWhatOpensslPasswdMakes) {
  const std::string openssl = SCHEMEHASH_OPENSSL_PROGRAM;
  if (openssl.empty() || std::string(SCHEMEHASH_TEST_EMULATOR) != "") {
    GTEST_SKIP() << "no openssl program, or a cross build";
  }
  for (const std::string salt : {"NaCl", "12345678", "./Zz"}) {
    for (const std::string& pw : crypt_passwords) {
      SCOPED_TRACE(salt + " " + pw.substr(0, 20));
      const Outcome want = schemehash_test::run_program(
          openssl.c_str(), {"openssl", "passwd", "-apr1", "-salt", salt, "-stdin"}, Stdout::pipe,
          Stdin{pw + "\n", {}});
      ASSERT_EQ(want.status, 0) << want.err;
      const Outcome r = make({"-s", "APR1", "--salt", salt}, pw + "\n");
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, want.out);
      expect_refused(make({"-s", "APR1", "--form", "ldap"}, pw + "\n"),
                     "APR1 has no name in the ldap form");
      expect_refused(make({"-s", "APR1", "--form", "dovecot"}, pw + "\n"),
                     "APR1 has no name in the dovecot form");
    }
  }
}

#if SCHEMEHASH_HAVE_OPENSSL
// OpenSSL's PKCS5_PBKDF2_HMAC: `length` bytes with the digest `md`.
std::string openssl_pbkdf2(const std::string& pw, const std::string& salt, std::uint32_t rounds,
                           const EVP_MD* md, std::size_t length) {
  std::vector<unsigned char> key(length);
  EXPECT_EQ(PKCS5_PBKDF2_HMAC(pw.data(), static_cast<int>(pw.size()),
                              reinterpret_cast<const unsigned char*>(salt.data()),
                              static_cast<int>(salt.size()), static_cast<int>(rounds), md,
                              static_cast<int>(length), key.data()),
            1);
  return std::string(reinterpret_cast<char*>(key.data()), length);
}

std::string openssl_pbkdf2_sha1(const std::string& pw, const std::string& salt,
                                std::uint32_t rounds) {
  return openssl_pbkdf2(pw, salt, rounds, EVP_sha1(), 20);
}

std::string openssl_base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// OpenLDAP's Base64: "." for "+", no pads.
std::string adapted_base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(n));
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '.';
  }
  return text;
}

std::string hex_of(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}
#endif

// PBKDF2-SHA1 in OpenLDAP's layout (plain and ldap forms alike) and in the
// mail server's, where the salt is text and the key hex; the SHA-256 and
// SHA-512 variants, and 389 Directory Server's PBKDF2_SHA256.
TEST(MakeCli, Pbkdf2IsWhatOpensslDerivesInEachLayout) {
#if !SCHEMEHASH_HAVE_OPENSSL
  GTEST_SKIP() << "no OpenSSL in this build";
#else
  const std::string salt_hex = "00fbff0102030405060708090a0b0c0d";  // Base64 has '+' and '/'
  const std::string salt = bytes_of_hex(salt_hex);
  for (const std::string& pw : passwords) {
    SCOPED_TRACE(pw.size() > 20 ? pw.substr(0, 20) + "..." : pw);
    for (const std::uint32_t rounds : {1U, 1000U}) {
      const std::string n = std::to_string(rounds);
      const std::string want = "{PBKDF2}" + n + "$" + adapted_base64(salt) + "$" +
                               adapted_base64(openssl_pbkdf2_sha1(pw, salt, rounds)) + "\n";
      for (const char* form : {"plain", "ldap"}) {
        const Outcome r =
            make({"-s", "PBKDF2-SHA1", "--form", form, "--rounds", n, "--salt-hex", salt_hex},
                 pw + "\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, want) << form;
      }
      const std::string text_salt = "0Hy.iqjv2kb2I49V";
      const Outcome d =
          make({"-s", "PBKDF2-SHA1", "--form", "dovecot", "--rounds", n, "--salt", text_salt},
               pw + "\n");
      ASSERT_EQ(d.status, 0) << d.err;
      EXPECT_EQ(d.out, "{PBKDF2}$1$" + text_salt + "$" + n + "$" +
                           hex_of(openssl_pbkdf2_sha1(pw, text_salt, rounds)) + "\n");
    }
  }
  // OpenLDAP's SHA-256 and SHA-512 variants, keys of the digest's length,
  // and 389 Directory Server's layout with its 64-byte salt and 256-byte key.
  const std::string salt64 = bytes_of_hex(salt_hex + salt_hex + salt_hex + salt_hex);
  for (const std::string& pw : passwords) {
    SCOPED_TRACE(pw.size() > 20 ? pw.substr(0, 20) + "..." : pw);
    const Outcome r = make(
        {"-s", "PBKDF2-SHA256", "-s", "pbkdf2-sha512", "--rounds", "1000", "--salt-hex", salt_hex},
        pw + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{PBKDF2-SHA256}1000$" + adapted_base64(salt) + "$" +
                         adapted_base64(openssl_pbkdf2(pw, salt, 1000, EVP_sha256(), 32)) + "\n" +
                         "{PBKDF2-SHA512}1000$" + adapted_base64(salt) + "$" +
                         adapted_base64(openssl_pbkdf2(pw, salt, 1000, EVP_sha512(), 64)) + "\n");
    const Outcome ds = make({"-s", "PBKDF2_SHA256", "--form", "ldap", "--rounds", "1000",
                             "--salt-hex", salt_hex + salt_hex + salt_hex + salt_hex},
                            pw + "\n");
    ASSERT_EQ(ds.status, 0) << ds.err;
    EXPECT_EQ(ds.out, "{PBKDF2_SHA256}" +
                          openssl_base64(std::string("\0\0\x03\xe8", 4) + salt64 +
                                         openssl_pbkdf2(pw, salt64, 1000, EVP_sha256(), 256)) +
                          "\n");
  }
  // The default count of SHA-1, 1300000, is written out.
  const Outcome r = make({"-s", "PBKDF2-SHA1", "--salt-hex", salt_hex}, "correct horse\n");
  EXPECT_EQ(r.out, "{PBKDF2}1300000$" + adapted_base64(salt) + "$" +
                       adapted_base64(openssl_pbkdf2_sha1("correct horse", salt, 1300000)) + "\n");
#endif
}

// Argon2 at small costs against libargon2's argon2_hash, which writes the
// same PHC string; the ldap and dovecot forms put their tags before it.
TEST(MakeCli, Argon2IsWhatLibargon2Makes) {
#if !SCHEMEHASH_HAVE_LIBARGON2
  GTEST_SKIP() << "no libargon2 in this build";
#else
  const std::string salt_hex = "736368656d65686173682d73616c7421";  // "schemehash-salt!"
  const std::string salt = bytes_of_hex(salt_hex);
  const struct {
    const char* scheme;
    argon2_type type;
    const char* dovecot;
    std::uint32_t memory, passes, lanes;
  } cases[] = {
      {"ARGON2ID", Argon2_id, "{ARGON2ID}", 64, 1, 1},
      {"argon2id", Argon2_id, "{ARGON2ID}", 32, 2, 4},
      {"ARGON2I", Argon2_i, "{ARGON2I}", 16, 3, 2},
  };
  for (const auto& c : cases) {
    for (const std::string& pw : passwords) {
      SCOPED_TRACE(std::string(c.scheme) + " m=" + std::to_string(c.memory) +
                   " t=" + std::to_string(c.passes) + " p=" + std::to_string(c.lanes));
      char encoded[256];
      ASSERT_EQ(
          argon2_hash(c.passes, c.memory, c.lanes, pw.data(), pw.size(), salt.data(), salt.size(),
                      nullptr, 32, encoded, sizeof encoded, c.type, ARGON2_VERSION_13),
          ARGON2_OK);
      const std::vector<std::string> args = {"-s",         c.scheme,
                                             "--memory",   std::to_string(c.memory),
                                             "--passes",   std::to_string(c.passes),
                                             "--lanes",    std::to_string(c.lanes),
                                             "--salt-hex", salt_hex};
      const struct {
        const char* form;
        std::string prefix;
      } forms[] = {{"plain", ""}, {"ldap", "{ARGON2}"}, {"dovecot", c.dovecot}};
      for (const auto& f : forms) {
        std::vector<std::string> a = args;
        a.push_back("--form");
        a.push_back(f.form);
        const Outcome r = make(a, pw + "\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, f.prefix + encoded + "\n") << f.form;
      }
    }
  }
#endif
}

// Every new scheme in every form it has, at small costs: verify reads the
// value for its password and no other, and the salts are fresh and of the
// scheme's full length.
TEST(MakeCli, RoundTripsThroughVerifyInEveryForm) {
  const struct {
    const char* scheme;
    std::vector<std::string> options;
    std::vector<const char*> forms;
    std::size_t salt_chars;  // the salt's characters in the plain value
  } cases[] = {
      {"MD5-CRYPT", {}, {"plain", "ldap", "dovecot"}, 8},
      {"APR1", {}, {"plain"}, 8},
      {"SHA256-CRYPT", {}, {"plain", "ldap", "dovecot"}, 16},
      {"SHA512-CRYPT", {"--rounds", "1000"}, {"plain", "ldap", "dovecot"}, 16},
      {"BCRYPT", {"--cost", "4"}, {"plain", "ldap", "dovecot"}, 22},
      {"BCRYPT-2Y", {"--cost", "4"}, {"plain", "ldap", "dovecot"}, 22},
      {"ARGON2ID",
       {"--memory", "64", "--passes", "1", "--lanes", "2"},
       {"plain", "ldap", "dovecot"},
       22},
      {"ARGON2I", {"--memory", "64", "--passes", "1"}, {"plain", "ldap", "dovecot"}, 22},
      {"PBKDF2-SHA1", {"--rounds", "10"}, {"plain", "ldap"}, 22},
      {"PBKDF2-SHA1", {"--rounds", "10"}, {"dovecot"}, 16},
      {"PBKDF2-SHA256", {"--rounds", "10"}, {"plain", "ldap"}, 22},
      {"PBKDF2-SHA512", {"--rounds", "10"}, {"plain", "ldap"}, 22},
      {"PBKDF2_SHA256", {"--rounds", "10"}, {"plain", "ldap"}, 0},
  };
  for (const auto& c : cases) {
    for (const char* form : c.forms) {
      SCOPED_TRACE(std::string(c.scheme) + " --form " + form);
      std::set<std::string> values;
      for (const std::string& pw : crypt_passwords) {
        std::vector<std::string> args = {"-s", c.scheme, "--form", form};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome r = make(args, pw + "\n");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string value = r.out.substr(0, r.out.size() - 1);
        values.insert(value);
        EXPECT_EQ(verify(value, pw).status, 0) << value;
        EXPECT_EQ(verify(value, "x" + pw).status, 1) << value;
      }
      EXPECT_EQ(values.size(), crypt_passwords.size());
      // The salt: the field after the prefix and parameters, full length.
      std::vector<std::string> same = {"-s", c.scheme, "--form", form};
      same.insert(same.end(), c.options.begin(), c.options.end());
      const Outcome r1 = make(same, "same\n");
      const Outcome r2 = make(same, "same\n");
      ASSERT_EQ(r1.status, 0) << r1.err;
      EXPECT_NE(r1.out, r2.out) << "a fresh salt each time";
      if (std::string(form) != "plain") continue;
      std::vector<std::string> fields = split(r1.out, '$');
      // $1$salt$hash, $apr1$..., $6$rounds=N$salt$hash, $2b$04$<salt><hash>,
      // $argon2id$v=19$m=...$salt$tag, {PBKDF2}N$salt$key.
      std::string salt_field;
      if (fields[0].rfind("{PBKDF2_SHA256}", 0) == 0) {
        EXPECT_EQ(r1.out.size(), 15U + 432U + 1U) << "Base64 of 324 bytes";
        continue;
      }
      if (fields[0].rfind("{PBKDF2", 0) == 0) {
        salt_field = fields[1];
      } else if (fields[1].rfind("2", 0) == 0) {
        salt_field = fields[3].substr(0, 22);
      } else if (fields[1].rfind("argon2", 0) == 0) {
        salt_field = fields[4];
      } else {
        salt_field = fields[2].rfind("rounds=", 0) == 0 ? fields[3] : fields[2];
      }
      EXPECT_EQ(salt_field.size(), c.salt_chars) << r1.out;
    }
  }
}

// The defaults: bcrypt cost 10, Argon2 65536 KiB, 3 passes, 4 lanes, SHA-crypt
// without a rounds field, PBKDF2 at the OWASP Password Storage Cheat Sheet's
// counts (1300000 for SHA-1, 600000 for SHA-256, 210000 for SHA-512, in every
// layout), scrypt at its N = 2^17, r = 8 (cost 8).
TEST(MakeCli, DefaultParametersAreWritten) {
  const Outcome r = make({"-s", "BCRYPT", "-s", "ARGON2ID", "-s", "SHA512-CRYPT", "-s",
                          "PBKDF2-SHA1", "--form", "dovecot"},
                         "correct horse\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> v = lines_of(r);
  ASSERT_EQ(v.size(), 4U);
  EXPECT_EQ(v[0].rfind("{BLF-CRYPT}$2b$10$", 0), 0U) << v[0];
  EXPECT_EQ(v[1].rfind("{ARGON2ID}$argon2id$v=19$m=65536,t=3,p=4$", 0), 0U) << v[1];
  EXPECT_EQ(v[2].rfind("{SHA512-CRYPT}$6$", 0), 0U) << v[2];
  EXPECT_EQ(v[2].find("rounds="), std::string::npos) << v[2];
  EXPECT_NE(v[3].find("$1300000$"), std::string::npos) << v[3];

  const Outcome more =
      make({"-s", "PBKDF2-SHA256", "-s", "PBKDF2-SHA512", "-s", "PBKDF2_SHA256", "-s", "SCRYPT"},
           "correct horse\n");
  ASSERT_EQ(more.status, 0) << more.err;
  const std::vector<std::string> w = lines_of(more);
  ASSERT_EQ(w.size(), 4U);
  EXPECT_EQ(w[0].rfind("{PBKDF2-SHA256}600000$", 0), 0U) << w[0];
  EXPECT_EQ(w[1].rfind("{PBKDF2-SHA512}210000$", 0), 0U) << w[1];
  // 389 Directory Server's count is the first four bytes of its Base64:
  // 600000 is 00 09 27 c0, whose first 30 bits are "AAknw".
  EXPECT_EQ(w[2].rfind("{PBKDF2_SHA256}AAknw", 0), 0U) << w[2];
  schemehash::scheme_info info{};
  ASSERT_EQ(schemehash::scheme_identify(w[3].c_str(), &info), 0) << w[3];
  EXPECT_EQ(info.id, schemehash::scheme_id::scrypt);
  EXPECT_EQ(info.cost, 8U);
  EXPECT_EQ(info.memory_kib, 131072U);  // N = 2^17, r = 8: 128 MiB
}

// The web applications' schemes: from a given salt the application's own
// value (the values PHP, WordPress's phpass, Django and hashlib made, as in
// app_scheme_test.cpp), a round trip through schemehash-verify with fresh
// salts, one line a batch; no name in the ldap and dovecot forms; their
// ranges and limits in the programs' words.
TEST(MakeCli, TheWebApplicationsSchemesInThePlainForm) {
  const struct {
    std::vector<std::string> args;
    const char* value;
  } fixed[] = {
      {{"-s", "PHPASS", "--salt", "JqW6XmgP"}, "$P$BJqW6XmgP1J4LytSbLBTWm2oGMcRnK."},
      {{"-s", "WORDPRESS", "--cost", "5", "--salt", "Omu9D32p/UUudLpTbExUfO"},
       "$wp$2y$05$Omu9D32p/UUudLpTbExUfOcpwixu6hBbcAcTccPgX/ffvsGxpBuwy"},
      {{"-s", "django-pbkdf2-sha256", "--rounds", "10000", "--salt", "Fv8JqzmD1kXrBnW3yT6pLa"},
       "pbkdf2_sha256$10000$Fv8JqzmD1kXrBnW3yT6pLa$/2Co0+A5al5VmJkckbc/A7cPJbfxNfdwbALV2vcXz7E="},
      {{"-s", "WERKZEUG-SCRYPT", "--cost", "10", "--salt", "Q7mXk2rTz9LwBv4n"},
       "scrypt:1024:8:1$Q7mXk2rTz9LwBv4n$4334c0e1b73c30112c52624bbb7dd733fc2098f3f21be5cc5cc490d1f0"
       "871a94ce683086793a01c1c8e3cbd6e1a81fe2f5a7b458752e1f1476405f130587a546"},
  };
  for (const auto& f : fixed) {
    SCOPED_TRACE(::testing::PrintToString(f.args));
    const Outcome r = make(f.args, "correct horse\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(f.value) + "\n");
  }
  const Outcome batch = make({"--batch", "-s", "DRUPAL7", "--cost", "7", "-s",
                              "DJANGO-BCRYPT-SHA256", "-s", "WERKZEUG-PBKDF2", "--rounds", "2"},
                             "correct horse\n" + std::string("nul\0inside", 10) + "\n");
  ASSERT_EQ(batch.status, 0) << batch.err;
  const std::vector<std::string> lines = lines_of(batch);
  ASSERT_EQ(lines.size(), 2U);
  const std::string pws[] = {"correct horse", std::string("nul\0inside", 10)};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::vector<std::string> values = split(lines[i], '\t');
    ASSERT_EQ(values.size(), 3U) << lines[i];
    EXPECT_EQ(values[0].rfind("$S$5", 0), 0U);
    EXPECT_EQ(values[1].rfind("bcrypt_sha256$$2b$07$", 0), 0U);  // --cost takes both
    EXPECT_EQ(values[2].rfind("pbkdf2:sha256:2$", 0), 0U);
    for (const std::string& v : values) {
      EXPECT_EQ(verify(v, pws[i]).status, 0) << v;
      EXPECT_EQ(verify(v, pws[i] + "x").status, 1) << v;
    }
  }
  expect_refused(make({"-s", "WORDPRESS", "--form", "ldap"}, "correct horse\n"),
                 "WORDPRESS has no name in the ldap form: it is written in the plain form only\n");
  expect_refused(make({"-s", "DJANGO-ARGON2", "--form", "dovecot"}, "correct horse\n"),
                 "DJANGO-ARGON2 has no name in the dovecot form: it is written in the plain form "
                 "only\n");
  expect_refused(
      make({"-s", "MD4", "--form", "dovecot"}, "correct horse\n"),
      "MD4 has no name in the dovecot form: it is written in the plain and ldap forms\n");
  expect_refused(make({"-s", "DJANGO-SCRYPT", "--cost", "15"}, "correct horse\n"),
                 "--cost takes a number from 1 to 14 for DJANGO-SCRYPT");
  expect_refused(make({"-s", "PHPASS", "--salt", "abc"}, "correct horse\n"),
                 "--salt does not suit PHPASS: it takes 8 characters of ./0-9A-Za-z");
  expect_refused(make({"-s", "HEX-MD5"}, "correct horse\n"),
                 "HEX-MD5 values are read, never made: make ARGON2ID values instead");
  expect_refused(make({"-s", "WORDPRESS", "--cost", "4"}, std::string(4097, 'p') + "\n"),
                 "the password is longer than 4096 bytes, the most that WORDPRESS takes\n");
  expect_refused(make({"-s", "PHPASS", "--cost", "27"}, "correct horse\n"),
                 "PHPASS with these parameters is over the work budget");
}

// A crypt scheme cannot carry a NUL byte: refused, at the prompt's password
// and at its line of a batch; Argon2 and PBKDF2 take any bytes.
TEST(MakeCli, APasswordWithANulIsRefusedForTheCryptSchemesOnly) {
  const std::string nul("nul\0inside", 10);
  for (const char* scheme : {"MD5-CRYPT", "APR1", "SHA256-CRYPT", "SHA512-CRYPT", "BCRYPT"}) {
    SCOPED_TRACE(scheme);
    std::vector<std::string> args = {"-s", scheme};
    if (std::string(scheme) == "BCRYPT") args.insert(args.end(), {"--cost", "4"});
    expect_refused(make(args, nul + "\n"), std::string("the password holds a NUL byte, which ") +
                                               scheme + " (a crypt(3) scheme) cannot carry");
  }
  const Outcome batch =
      make({"--batch", "-s", "SHA", "-s", "MD5-CRYPT"}, "one\n" + nul + "\nthree\n");
  EXPECT_EQ(batch.status, 2);
  ASSERT_EQ(lines_of(batch).size(), 1U) << "the first line stays printed, complete";
  EXPECT_EQ(lines_of(batch)[0].rfind(expected_value(schemes[4], "one", "") + "\t$1$", 0), 0U);
  EXPECT_EQ(batch.err,
            "schemehash-make: line 2: the password holds a NUL byte, which MD5-CRYPT (a crypt(3) "
            "scheme) cannot carry\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-s", "ARGON2ID", "--memory", "8", "--lanes", "1"},
        std::vector<std::string>{"-s", "PBKDF2-SHA1", "--rounds", "2"}}) {
    const Outcome r = make(args, nul + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(verify(r.out.substr(0, r.out.size() - 1), nul).status, 0);
  }
}

// The system's crypt library takes no password of 512 bytes or more, so the
// crypt schemes refuse one (511 bytes are taken); Apache's $apr1$ has no
// limit.
TEST(MakeCli, APasswordOver511BytesIsRefusedForTheCryptSchemesButApr1) {
  for (const char* scheme : {"MD5-CRYPT", "SHA256-CRYPT", "SHA512-CRYPT", "BCRYPT"}) {
    SCOPED_TRACE(scheme);
    std::vector<std::string> args = {"-s", scheme};
    if (std::string(scheme) == "BCRYPT") args.insert(args.end(), {"--cost", "4"});
    expect_refused(make(args, std::string(512, 'p') + "\n"),
                   std::string("the password is longer than 511 bytes, which ") + scheme +
                       " (a crypt(3) scheme) cannot carry");
    const Outcome r = make(args, std::string(511, 'p') + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(verify(r.out.substr(0, r.out.size() - 1), std::string(511, 'p')).status, 0);
  }
  const Outcome batch = make({"--batch", "-s", "SHA512-CRYPT"}, "short\n" + std::string(600, 'p'));
  EXPECT_EQ(batch.status, 2);
  EXPECT_EQ(lines_of(batch).size(), 1U);
  EXPECT_EQ(batch.err,
            "schemehash-make: line 2: the password is longer than 511 bytes, which SHA512-CRYPT (a "
            "crypt(3) scheme) cannot carry\n");
  const Outcome apr1 = make({"-s", "APR1"}, std::string(3000, 'p') + "\n");
  ASSERT_EQ(apr1.status, 0) << apr1.err;
  EXPECT_EQ(verify(apr1.out.substr(0, apr1.out.size() - 1), std::string(3000, 'p')).status, 0);
}

// Batch mode with the slow schemes: one line per password, the values in the
// -s order, each with its own salt; --rounds serves SHA-crypt and PBKDF2 at
// once.
TEST(MakeCli, BatchMakesEveryScheme) {
  const Outcome r =
      make({"--batch",      "-s", "BCRYPT",      "--cost",   "4",       "-s",     "ARGON2ID",
            "--memory",     "16", "--passes",    "1",        "--lanes", "1",      "-s",
            "SHA256-CRYPT", "-s", "PBKDF2-SHA1", "--rounds", "1000",    "--form", "ldap"},
           "alpha\nbeta\nalpha\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r);
  ASSERT_EQ(lines.size(), 3U);
  const std::vector<std::string> pws = {"alpha", "beta", "alpha"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> values = split(lines[i], '\t');
    ASSERT_EQ(values.size(), 4U) << lines[i];
    EXPECT_EQ(values[0].rfind("{CRYPT}$2b$04$", 0), 0U);
    EXPECT_EQ(values[1].rfind("{ARGON2}$argon2id$v=19$m=16,t=1,p=1$", 0), 0U);
    EXPECT_EQ(values[2].rfind("{CRYPT}$5$", 0), 0U);
    EXPECT_EQ(values[3].rfind("{PBKDF2}1000$", 0), 0U);
    for (const std::string& v : values) {
      EXPECT_EQ(verify(v, pws[i]).status, 0) << v;
    }
  }
  EXPECT_NE(lines[0], lines[2]) << "the same password, fresh salts";
}

// bcrypt's values in batch mode, made side by side: each line's are the
// values schemehash-make writes for that password alone, in order, for
// groups full and short and passwords of 0, 1, 71 to 73 and 511 bytes.
TEST(MakeCli, BatchBcryptValuesAreThoseOfOneAtATime) {
  const std::vector<std::string> args = {"-s",     "BCRYPT", "-s",     "BCRYPT-2Y",
                                         "--cost", "5",      "--salt", "CCCCCCCCCCCCCCCCCCCCC.",
                                         "--form", "ldap"};
  std::vector<std::string> pws;
  std::string input;
  const std::size_t lengths[] = {0, 1, 71, 72, 73, 511, 5, 200, 9};
  for (const std::size_t n : lengths) {
    pws.push_back(std::string(n, static_cast<char>('a' + pws.size())));
    input += pws.back() + "\n";
  }
  std::vector<std::string> batch_args = {"--batch", "--jobs", "1"};
  batch_args.insert(batch_args.end(), args.begin(), args.end());
  const Outcome r = make(batch_args, input);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r);
  ASSERT_EQ(lines.size(), pws.size());
  for (std::size_t i = 0; i < pws.size(); ++i) {
    SCOPED_TRACE(pws[i].size());
    const Outcome one = make(args, pws[i] + "\n");
    ASSERT_EQ(one.status, 0) << one.err;
    // Without --batch each scheme's value is a line of its own.
    const std::vector<std::string> values = split(one.out, '\n');
    ASSERT_EQ(values.size(), 2U);
    EXPECT_EQ(lines[i], values[0] + "\t" + values[1]);
  }
}

// The memory-hard crypt schemes in batch mode, one --cost for all three
// (yescrypt's 6 and scrypt's 6 are 32 MiB each), under the one name the
// mail server has for them.
TEST(MakeCli, BatchMakesTheMemoryHardCryptSchemes) {
  const Outcome r = make({"--batch", "-s", "YESCRYPT", "-s", "GOST-YESCRYPT", "-s", "SCRYPT",
                          "--cost", "6", "--form", "dovecot"},
                         "alpha\nbeta\nalpha\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r);
  ASSERT_EQ(lines.size(), 3U);
  const std::vector<std::string> pws = {"alpha", "beta", "alpha"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> values = split(lines[i], '\t');
    ASSERT_EQ(values.size(), 3U) << lines[i];
    EXPECT_EQ(values[0].rfind("{CRYPT}$y$jAT$", 0), 0U) << values[0];
    EXPECT_EQ(values[1].rfind("{CRYPT}$gy$jAT$", 0), 0U) << values[1];
    EXPECT_EQ(values[2].rfind("{CRYPT}$7$BU..../....", 0), 0U) << values[2];
    for (const std::string& v : values) {
      EXPECT_EQ(verify(v, pws[i]).status, 0) << v;
      EXPECT_EQ(verify(v, pws[1 - i % 2]).status, 1) << v;
    }
  }
  EXPECT_NE(lines[0], lines[2]) << "the same password, fresh salts";
}

TEST(MakeCli, BadSchemeOptionsAreRefusedWithOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--form", "LDAP"}, "--form takes plain, ldap or dovecot, not LDAP"},
      {{"--form"}, "missing value for --form"},
      {{"-s", "MD4", "--form", "dovecot"}, "MD4 has no name in the dovecot form"},
      {{"-s", "RMD160", "--form", "dovecot"}, "RMD160 has no name in the dovecot form"},
      {{"-s", "APR1", "--form", "ldap"}, "APR1 has no name in the ldap form"},
      {{"-s", "SHA", "-s", "APR1", "--form", "dovecot"}, "APR1 has no name in the dovecot form"},
      {{"-s", "SHA512-CRYPT", "--rounds", "999"},
       "--rounds takes a number from 1000 to 999999999 for SHA512-CRYPT"},
      {{"-s", "SHA512-CRYPT", "--rounds", "0"}, "--rounds takes a number from 1 to 999999999"},
      {{"-s", "SHA512-CRYPT", "--rounds", "1000000000"},
       "--rounds takes a number from 1 to 999999999"},
      {{"-s", "PBKDF2-SHA1", "--rounds", "10000001"},
       "--rounds takes a number from 1 to 10000000 for PBKDF2-SHA1"},
      {{"-s", "SSHA", "--rounds", "5000"}, "--rounds applies to none of the schemes"},
      {{"-s", "BCRYPT", "--cost", "3"}, "--cost takes a number from 4 to 31 for BCRYPT"},
      {{"-s", "BCRYPT", "--cost", "0"}, "--cost takes a number from 1 to 31, not 0"},
      {{"-s", "YESCRYPT", "--cost", "12"}, "--cost takes a number from 1 to 11 for YESCRYPT"},
      {{"-s", "SCRYPT", "--cost", "5"}, "--cost takes a number from 6 to 11 for SCRYPT"},
      {{"-s", "YESCRYPT", "--salt", "a*b"}, "--salt does not suit YESCRYPT: it takes 1 to 86"},
      {{"-s", "BCRYPT", "--cost", "32"}, "--cost takes a number from 1 to 31, not 32"},
      {{"-s", "BCRYPT", "--cost", "1x"}, "--cost takes a number from 1 to 31, not 1x"},
      {{"-s", "SHA512-CRYPT", "--cost", "12"}, "--cost applies to none of the schemes"},
      {{"-s", "ARGON2ID", "--memory", "7"}, "--memory takes a number of KiB from 8 to 2097152"},
      {{"-s", "ARGON2ID", "--memory", "2097153"},
       "--memory takes a number of KiB from 8 to 2097152"},
      {{"-s", "ARGON2ID", "--passes", "0"}, "--passes takes a number from 1 to 1000"},
      {{"-s", "ARGON2ID", "--passes", "1001"}, "--passes takes a number from 1 to 1000"},
      {{"-s", "ARGON2ID", "--lanes", "256"}, "--lanes takes a number from 1 to 255"},
      {{"-s", "ARGON2ID", "--memory", "24", "--lanes", "4"},
       "--memory must be at least 8 KiB per lane"},
      {{"-s", "ARGON2ID", "--memory", "16"}, "--memory must be at least 8 KiB per lane"},
      {{"-s", "BCRYPT", "--lanes", "1"}, "--memory, --passes and --lanes apply to none"},
      {{"-s", "MD5-CRYPT", "--salt", "123456789"}, "--salt does not suit MD5-CRYPT"},
      {{"-s", "MD5-CRYPT", "--salt", ""}, "--salt does not suit MD5-CRYPT"},
      {{"-s", "SHA256-CRYPT", "--salt", "a$b"}, "--salt does not suit SHA256-CRYPT"},
      {{"-s", "SHA256-CRYPT", "--salt", "0123456789abcdefX"}, "--salt does not suit SHA256-CRYPT"},
      {{"-s", "APR1", "--salt", "a:b"}, "--salt does not suit APR1"},
      {{"-s", "BCRYPT", "--salt", "abcdefghijklmnopqrstuv"},
       "--salt does not suit BCRYPT: it takes 22 characters of ./A-Za-z0-9, the last one of .Oeu"},
      {{"-s", "BCRYPT", "--salt", "abcdefghijklmnopqrstu"}, "--salt does not suit BCRYPT"},
      {{"-s", "PBKDF2-SHA1", "--form", "dovecot", "--salt", "a b"},
       "--salt does not suit PBKDF2-SHA1"},
      {{"-s", "SSHA", "--salt", "NaCl"}, "--salt applies to none of the schemes"},
      {{"-s", "PBKDF2-SHA1", "--salt", "NaCl"}, "--salt applies to none of the schemes"},
      {{"-s", "MD5-CRYPT", "--salt-hex", "01020304"}, "--salt-hex applies to none of the schemes"},
      {{"-s", "BCRYPT", "--salt-hex", "000102030405060708090a0b0c0d0e0f"},
       "--salt-hex applies to none of the schemes"},
      {{"-s", "PBKDF2-SHA1", "--form", "dovecot", "--salt-hex", "0102030405060708"},
       "--salt-hex applies to none of the schemes"},
      {{"-s", "ARGON2ID", "--salt-hex", "01020304050607"}, "--salt-hex does not suit ARGON2ID"},
      {{"-s", "PBKDF2-SHA1", "--salt-hex", "0102030405060708"},
       "--salt-hex does not suit PBKDF2-SHA1"},
      {{"-s", "PBKDF2_SHA256", "--salt-hex", "000102030405060708090a0b0c0d0e0f"},
       "--salt-hex does not suit PBKDF2_SHA256"},
      {{"-s", "PBKDF2-SHA256", "--form", "dovecot"},
       "PBKDF2-SHA256 has no name in the dovecot form"},
      {{"-s", "PBKDF2_SHA256", "--form", "dovecot"},
       "PBKDF2_SHA256 has no name in the dovecot form"},
      {{"-s", "PBKDF2_SHA256", "--rounds", "10000001"},
       "--rounds takes a number from 1 to 10000000 for PBKDF2_SHA256"},
      {{"-s", "DES-CRYPT"},
       "DES-CRYPT values are read, never made: make SHA512-CRYPT values instead"},
      {{"-s", "bcrypt-2x"}, "BCRYPT-2X values are read, never made: make BCRYPT values instead"},
      {{"-s", "SALTED-MD5"}, "SALTED-MD5 values are read, never made"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    expect_refused(make(c.args, "correct horse\n"), c.message);
  }
}

// Numbers past 2^32 are refused, never wrapped into the range: each of these
// once made a value of another count (4294968296 gave 1000 rounds).
TEST(MakeCli, NumbersPast32BitsAreRefusedNotWrapped) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-s", "PBKDF2_SHA256", "--rounds", "4294968296"},
       "--rounds takes a number from 1 to 999999999, not 4294968296"},
      {{"-s", "PBKDF2_SHA256", "--rounds", "8589935592"},
       "--rounds takes a number from 1 to 999999999, not 8589935592"},
      {{"-s", "PBKDF2-SHA1", "--rounds", "42949682960"},
       "--rounds takes a number from 1 to 999999999, not 42949682960"},
      {{"-s", "SHA512-CRYPT", "--rounds", "5000000000"},
       "--rounds takes a number from 1 to 999999999, not 5000000000"},
      {{"-s", "SHA512-CRYPT", "--rounds", "00000000000000005000"}, nullptr},
      {{"-s", "BCRYPT", "--cost", "4294967306"}, "--cost takes a number from 1 to 31, not"},
      {{"-s", "ARGON2ID", "--memory", "4294967304"}, "--memory takes a number of KiB"},
      {{"-s", "ARGON2ID", "--passes", "4294967297"}, "--passes takes a number from 1 to 1000"},
      {{"-s", "ARGON2ID", "--lanes", "4294967297"}, "--lanes takes a number from 1 to 255"},
      {{"--salt-bytes", "4294967304"}, "--salt-bytes takes a number from 4 to 64"},
      {{"--batch", "--jobs", "4294967297"}, "--jobs takes a number from 1 to 256"},
      {{"--work-budget", "4294967306"}, "--work-budget takes a number of seconds from 1 to 86400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome r = make(c.args, "correct horse\n");
    if (c.message == nullptr) {
      EXPECT_EQ(r.status, 0) << r.err;  // leading zeros are digits too
      EXPECT_EQ(r.out.rfind("$6$rounds=5000$", 0), 0U) << r.out;
    } else {
      expect_refused(r, c.message);
    }
  }
}

// What schemehash-verify would refuse for its work is never made, and the
// refusal comes before the password is read; --work-budget sets the budget
// for both programs alike.
TEST(MakeCli, RefusesAValueOverTheWorkBudget) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-s", "BCRYPT", "--cost", "18"},
       "BCRYPT with these parameters is over the work budget: its check would take about 10.5 "
       "seconds on one core, 0.5 seconds over the work budget of 10 seconds"},
      {{"-s", "SHA256-CRYPT", "--rounds", "999999999"},
       "SHA256-CRYPT with these parameters is over the work budget"},
      {{"-s", "ARGON2I", "--memory", "2097152", "--passes", "5"},
       "ARGON2I with these parameters is over the work budget"},
      {{"-s", "BCRYPT", "--cost", "15", "--work-budget", "1"},
       "BCRYPT with these parameters is over the work budget: its check would take about 1.3 "
       "seconds on one core, 0.3 seconds over the work budget of 1 second"},
      {{"-s", "PBKDF2_SHA256", "--rounds", "10000000", "--work-budget", "6"},
       "PBKDF2_SHA256 with these parameters is over the work budget"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    expect_refused(make(c.args, "correct horse\n"), c.message);
  }
  const Outcome cheap = make({"-s", "BCRYPT", "--cost", "4", "--work-budget", "1"}, "pw\n");
  EXPECT_EQ(cheap.status, 0) << cheap.err;
}

// --- batch mode on many lines and many threads ----------------------------

bool under_emulator() { return !schemehash_test::emulator().empty(); }

// Passwords of 0 to 90 bytes, each its own, of every byte but the line
// feed (a carriage return only inside, where it is part of the password).
std::vector<std::string> many_passwords(std::size_t n) {
  std::vector<std::string> pws;
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    std::string pw(i * 7 % 91, '\0');
    for (char& c : pw) {
      x = x * 1103515245U + 12345U;
      c = static_cast<char>((x >> 16) % 255U + 1U);
      if (c == '\n') c = 'n';
    }
    if (!pw.empty() && pw.back() == '\r') pw.back() = 'r';
    pws.push_back(pw);
  }
  return pws;
}

std::string lines(const std::vector<std::string>& pws, std::size_t from = 0,
                  std::size_t to = std::string::npos) {
  std::string text;
  for (std::size_t i = from; i < pws.size() && i < to; ++i) text += pws[i] + "\n";
  return text;
}

// Every unsalted digest scheme and a salted one over more lines than a
// chunk holds, on one thread, four and the default: the independent values,
// line for line.
TEST(MakeCli, BatchOfManyLinesIsTheIndependentValuesAtAnyJobs) {
  const std::vector<std::string> pws = many_passwords(under_emulator() ? 300 : 3000);
  const std::string salt = bytes_of_hex("0102030405060708");
  const std::vector<Scheme> asked = {schemes[0],
                                     schemes[1],
                                     schemes[3],
                                     schemes[4],
                                     {"SHA256", "SHA256", false},
                                     {"SHA384", "SHA384", false},
                                     {"SHA512", "SHA512", false},
                                     schemes[5]};
  std::string want;
  for (const std::string& pw : pws) {
    for (std::size_t k = 0; k < asked.size(); ++k) {
      want += expected_value(asked[k], pw, salt) + (k + 1 == asked.size() ? "\n" : "\t");
    }
  }
  std::vector<std::string> args = {"--batch", "--salt-hex", "0102030405060708"};
  for (const Scheme& s : asked) args.insert(args.end(), {"-s", s.tag});
  for (const std::vector<std::string>& jobs :
       {std::vector<std::string>{"--jobs", "1"}, std::vector<std::string>{"--jobs", "4"},
        std::vector<std::string>{}}) {
    SCOPED_TRACE(::testing::PrintToString(jobs));
    std::vector<std::string> a = args;
    a.insert(a.end(), jobs.begin(), jobs.end());
    const Outcome r = make(a, lines(pws));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == want) << "the output differs from the independent values";
  }
}

// Lines cut by the program's reads of a file (65536 bytes each): a
// carriage return as the last byte of one read and its line feed the first
// of the next, a line feed as the last byte of a read, a line that runs
// across two reads, and a last line without a line feed that keeps its
// carriage return.
TEST(MakeCli, BatchLinesAcrossTheReadsOfAFile) {
  std::vector<std::string> pws = {std::string(65535, 'a')};  // its "\r" ends the first read
  std::string text = pws[0] + "\r\n";
  while (text.size() < 2 * 65536 - 1 - 10) {
    pws.push_back(std::to_string(text.size()));
    text += pws.back() + "\n";
  }
  // A line whose line feed is the last byte of the second read.
  pws.push_back(std::string(2 * 65536 - 1 - text.size(), 'b'));
  text += pws.back() + "\n";
  while (text.size() < 3 * 65536 - 1000) {
    pws.push_back(std::to_string(text.size()));
    text += pws.back() + "\n";
  }
  pws.push_back(std::string(5000, 'c'));  // across the third and fourth reads
  text += pws.back() + "\r\n";
  pws.push_back("last\r");
  text += "last\r";
  char dir[] = "/tmp/schemehash-make-reads-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/passwords";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
  std::fclose(f);
  std::string want;
  for (const std::string& pw : pws) {
    want += expected_value(schemes[4], pw, "") + "\t" + expected_value(schemes[1], pw, "") + "\n";
  }
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const Outcome r = schemehash_test::run_program(
        SCHEMEHASH_MAKE_PATH,
        {"schemehash-make", "--batch", "--jobs", jobs, "-s", "SHA", "-s", "MD5"}, Stdout::pipe,
        Stdin{std::nullopt, path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == want) << "the lines differ from their independent values";
  }
  std::remove(path.c_str());
  rmdir(dir);
}

// Fresh salts in batch mode, drawn a chunk at a time and handed out a few
// dozen lines at a time: every value of every line has its own salt, and
// every value is its password's.
TEST(MakeCli, BatchGivesEveryValueItsOwnSalt) {
  const std::vector<std::string> pws = many_passwords(under_emulator() ? 300 : 3000);
  const Outcome r = make({"--batch", "--jobs", "4", "-s", "SSHA", "-s", "SMD5"}, lines(pws));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> got = lines_of(r);
  ASSERT_EQ(got.size(), pws.size());
  std::set<std::string> salts;
  for (std::size_t i = 0; i < pws.size(); ++i) {
    const std::vector<std::string> values = split(got[i], '\t');
    ASSERT_EQ(values.size(), 2U) << got[i];
    for (const std::string& v : values) {
      const auto* pw = reinterpret_cast<const std::uint8_t*>(pws[i].data());
      ASSERT_EQ(schemehash::scheme_verify(pw, static_cast<std::uint32_t>(pws[i].size()), v.c_str()),
                0)
          << "line " << i + 1 << ": " << v;
      std::uint8_t raw[64];
      const std::size_t tag = v.find('}') + 1;
      const std::int32_t n = schemehash::base64_decode(v.c_str() + tag, raw, sizeof raw);
      ASSERT_GE(n, 8);
      salts.insert(std::string(reinterpret_cast<const char*>(raw) + n - 8, 8));
    }
  }
  EXPECT_EQ(salts.size(), 2 * pws.size()) << "a salt used twice";
}

// Batch mode is one run per password, its values joined by tabs, in every
// form, for the digest schemes (made side by side), with a crypt scheme
// among them (made line by line) and with the memory-hard ones (several
// values side by side on a core, a count of lines that their groups do not
// divide).
TEST(MakeCli, BatchIsOneRunPerLine) {
  const std::vector<std::string> pws = many_passwords(under_emulator() ? 8 : 30);
  const std::vector<std::vector<std::string>> runs = {
      {"-s", "SMD5", "-s", "SSHA256", "-s", "SSHA512", "-s", "SHA", "--salt-hex", "a1b2c3d4e5"},
      {"--form", "ldap", "-s", "SSHA384", "-s", "RMD160", "--salt-hex", "0001020304050607"},
      {"--form", "dovecot", "-s", "MD5", "-s", "SSHA", "--salt-hex", "ff00ff00"},
      {"-s", "SSHA", "-s", "MD5-CRYPT", "--salt", "NaCl", "--salt-hex", "0102030405060708"},
      {"-s", "YESCRYPT", "-s", "SSHA", "-s", "GOST-YESCRYPT", "--cost", "1", "--salt",
       "LdJMENpBABJJ3hIH", "--salt-hex", "01020304"},
      {"--form", "ldap", "-s", "SCRYPT", "-s", "YESCRYPT", "--cost", "6", "--salt", "NaCl"},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(::testing::PrintToString(args));
    std::string want;
    for (const std::string& pw : pws) {
      std::string pw_line = pw;
      const Outcome one = make(args, pw + "\n");
      ASSERT_EQ(one.status, 0) << one.err;
      std::string joined = one.out;
      for (std::size_t i = 0; i + 1 < joined.size(); ++i) {
        if (joined[i] == '\n') joined[i] = '\t';
      }
      want += joined;
    }
    std::vector<std::string> batch = {"--batch", "--jobs", "3"};
    batch.insert(batch.end(), args.begin(), args.end());
    const Outcome r = make(batch, lines(pws));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want);
  }
}

// SHA-512-crypt and SHA-256-crypt in batch mode, their values made in the
// lanes of the vector kernels, under each CPU mask: with one salt for all,
// every line is sha_crypt_make's value for its password; with fresh salts,
// every line checks against its password. Passwords of 0 to 90 bytes, 200
// and 511, the longest crypt(3) takes.
TEST(MakeCli, BatchShaCryptLinesAreOneByOnesUnderEveryCpuMask) {
  std::vector<std::string> pws = many_passwords(40);
  pws.push_back(std::string(200, 'q'));
  pws.push_back(std::string(511, 'z'));
  for (const char* scheme : {"SHA512-CRYPT", "SHA256-CRYPT"}) {
    const auto variant = std::string(scheme) == "SHA512-CRYPT"
                             ? schemehash::sha_crypt_variant::sha512
                             : schemehash::sha_crypt_variant::sha256;
    std::string want;
    for (const std::string& pw : pws) {
      char value[schemehash::sha_crypt_max_length + 1];
      ASSERT_GT(schemehash::sha_crypt_make(reinterpret_cast<const std::uint8_t*>(pw.data()),
                                           static_cast<std::uint32_t>(pw.size()), variant,
                                           "saltsaltsaltsalt", 1000, value, sizeof value),
                0);
      want += std::string(value) + "\n";
    }
    // The masks choose among x86 kernels; an emulated target has none.
    std::vector<const char*> masks = {"", "no-avx512", "no-avx512,no-sha", "no-avx512,no-avx2",
                                      "portable"};
    if (under_emulator()) masks.resize(1);
    for (const char* mask : masks) {
      SCOPED_TRACE(std::string(scheme) + " under SCHEMEHASH_CPU=" + mask);
      const std::vector<std::string> env = {std::string("SCHEMEHASH_CPU=") + mask};
      const Outcome same_salt =
          schemehash_test::run_program(SCHEMEHASH_MAKE_PATH,
                                       {"schemehash-make", "--batch", "--jobs", "1", "-s", scheme,
                                        "--rounds", "1000", "--salt", "saltsaltsaltsalt"},
                                       Stdout::pipe, Stdin{lines(pws), {}}, env);
      ASSERT_EQ(same_salt.status, 0) << same_salt.err;
      EXPECT_TRUE(same_salt.out == want) << "the lines differ from sha_crypt_make's";
      const Outcome fresh = schemehash_test::run_program(
          SCHEMEHASH_MAKE_PATH, {"schemehash-make", "--batch", "--jobs", "1", "-s", scheme},
          Stdout::pipe, Stdin{lines(pws), {}}, env);
      ASSERT_EQ(fresh.status, 0) << fresh.err;
      const std::vector<std::string> values = lines_of(fresh);
      ASSERT_EQ(values.size(), pws.size());
      for (std::size_t i = 0; i < pws.size(); ++i) {
        EXPECT_EQ(schemehash::sha_crypt_check(reinterpret_cast<const std::uint8_t*>(pws[i].data()),
                                              static_cast<std::uint32_t>(pws[i].size()),
                                              values[i].c_str()),
                  0)
            << "line " << i << ": " << values[i];
      }
    }
  }
}

// Fifteen threads, chunks finishing out of order, and a reader that takes
// the output a line at a time: the lines come out in input order, for the
// digest schemes and for a crypt scheme's chunks of a few lines.
TEST(MakeCli, BatchKeepsInputOrderWithFifteenJobsAndASlowReader) {
  if (under_emulator()) GTEST_SKIP() << "runs the program from a shell pipeline, natively only";
  const std::vector<std::string> pws = many_passwords(2000);
  char dir[] = "/tmp/schemehash-make-order-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string input = std::string(dir) + "/passwords";
  {
    FILE* f = std::fopen(input.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string text = lines(pws);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
    std::fclose(f);
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-s", "SHA", "-s", "SSHA", "--salt-hex", "01020304"},
        std::vector<std::string>{"-s", "MD5", "-s", "MD5-CRYPT", "--salt", "NaCl"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    std::vector<std::string> one = {"--batch", "--jobs", "1"};
    one.insert(one.end(), args.begin(), args.end());
    const Outcome want = make(one, lines(pws));
    ASSERT_EQ(want.status, 0) << want.err;
    // The shell's read takes its input a byte at a time.
    std::string command = std::string("\"$0\" --batch --jobs 15");
    for (const std::string& a : args) command += " '" + a + "'";
    command += " < '" + input + "' | while IFS= read -r line; do printf '%s\\n' \"$line\"; done";
    const Outcome r = schemehash_test::run_program(
        "/bin/sh", {"sh", "-c", command, SCHEMEHASH_MAKE_PATH}, Stdout::pipe, Stdin{"", {}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == want.out) << "the lines differ from one thread's";
  }
  std::remove(input.c_str());
  rmdir(dir);
}

// A failed write ends a run with threads while its input stays open and
// silent (a FIFO that this shell also holds open for writing): the reader
// waits on it for good, the run ends all the same.
TEST(MakeCli, BatchEndsAtAFailedWriteWhileItsInputStaysOpen) {
  if (under_emulator()) GTEST_SKIP() << "runs the program from a shell, natively only";
  char dir[] = "/tmp/schemehash-make-fifo-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const Outcome r = schemehash_test::run_program(
        "/bin/sh",
        {"sh", "-c",
         "cd \"$1\" && rm -f f && mkfifo f && exec 3<>f && printf 'a\\n' >&3 && "
         "\"$0\" --batch --jobs \"$2\" -s SHA <&3 >&-; echo \"status $?\"",
         SCHEMEHASH_MAKE_PATH, dir, jobs},
        Stdout::pipe, Stdin{"", {}});
    EXPECT_EQ(r.out, "status 2\n");
    EXPECT_EQ(r.err.rfind("schemehash-make: cannot write to standard output: ", 0), 0U) << r.err;
  }
  std::remove((std::string(dir) + "/f").c_str());
  rmdir(dir);
}

// A failure deep in the input, with many threads: every line before it is
// printed, complete, and none after; the message names its line.
TEST(MakeCli, BatchFailureDeepInTheInputKeepsEveryLineBefore) {
  const std::size_t n = under_emulator() ? 300 : 5000;
  const std::size_t bad = n - n / 16;  // a chunk or two before the end
  std::vector<std::string> pws = many_passwords(n);
  pws[bad] = std::string(65537, 'x');
  const Outcome want =
      make({"--batch", "--jobs", "1", "-s", "SHA", "-s", "MD5"}, lines(pws, 0, bad));
  ASSERT_EQ(want.status, 0);
  const Outcome r = make({"--batch", "--jobs", "8", "-s", "SHA", "-s", "MD5"}, lines(pws));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out == want.out) << "the lines before the failing one, and no other";
  EXPECT_EQ(r.err, "schemehash-make: line " + std::to_string(bad + 1) +
                       ": the password is longer than 65536 bytes\n");

  std::vector<std::string> crypt = many_passwords(200);
  crypt[76] = std::string("nul\0", 4);
  const Outcome before =
      make({"--batch", "--jobs", "1", "-s", "MD5-CRYPT", "--salt", "NaCl"}, lines(crypt, 0, 76));
  ASSERT_EQ(before.status, 0) << before.err;
  const Outcome c =
      make({"--batch", "--jobs", "8", "-s", "MD5-CRYPT", "--salt", "NaCl"}, lines(crypt));
  EXPECT_EQ(c.status, 2);
  EXPECT_EQ(c.out, before.out);
  EXPECT_EQ(c.err,
            "schemehash-make: line 77: the password holds a NUL byte, which MD5-CRYPT (a crypt(3) "
            "scheme) cannot carry\n");

  // Inside a group of values made side by side, by the second scheme of
  // the line: the lines before it, whole.
  std::vector<std::string> side = many_passwords(20);
  side[5] = std::string("nul\0", 4);
  const std::vector<std::string> args = {"-s",       "SSHA",   "--salt-hex", "01020304", "-s",
                                         "YESCRYPT", "--cost", "1",          "--salt",   "abcd"};
  std::vector<std::string> one = {"--batch", "--jobs", "1"};
  one.insert(one.end(), args.begin(), args.end());
  const Outcome side_before = make(one, lines(side, 0, 5));
  ASSERT_EQ(side_before.status, 0) << side_before.err;
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    std::vector<std::string> run = {"--batch", "--jobs", jobs};
    run.insert(run.end(), args.begin(), args.end());
    const Outcome y = make(run, lines(side));
    EXPECT_EQ(y.status, 2);
    EXPECT_EQ(y.out, side_before.out);
    EXPECT_EQ(y.err,
              "schemehash-make: line 6: the password holds a NUL byte, which YESCRYPT (a "
              "crypt(3) scheme) cannot carry\n");
  }
}

// The database stores' schemes: the values their peers wrote for the
// password with the salt given (hashlib's SCRAM with "schemehash-salt!",
// passlib's postgres_md5, mysql41 and nthash, crypt_rn's $3$), --user for
// PG-MD5 alone, every refusal in one line.
TEST(MakeCli, MakesTheDatabaseStoresValues) {
  const std::string salt = "--salt-hex=736368656d65686173682d73616c7421";
  const struct {
    std::vector<std::string> args;
    const char* value;
  } cases[] = {
      {{"-s", "SCRAM-SHA-256", salt},
       "SCRAM-SHA-256$4096:c2NoZW1laGFzaC1zYWx0IQ==$v5hN6QUUbLWy2S3JAuflEWeUE/lRi++7pZT1tqqNlyI=:"
       "1LrnxIS1DMi8La/tjxH38u8s8odbmCfHR2Ze/RXLh7U="},
      {{"-s", "scram-sha-1", "--form", "dovecot", salt},
       "{SCRAM-SHA-1}4096,c2NoZW1laGFzaC1zYWx0IQ==,KVoKySJAwnGcyffdDo/koZeoW6k=,"
       "WVK09rcDj//q63Ao1oOgmeBXE/M="},
      {{"-s", "PG-MD5", "--user", "alice"}, "md527d601e4766ef321bab4559b3758b31c"},
      {{"-s", "MYSQL-NATIVE"}, "*0E8F21E4240F5AD5A07D088F9C93890D13D78A4E"},
      {{"-s", "NT"}, "$3$$cfc43211ba8dc470832267827cac1407"},
      {{"-s", "NT", "--form", "ldap"}, "CFC43211BA8DC470832267827CAC1407"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome r = make(c.args, "correct horse\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.value) + "\n");
    EXPECT_EQ(r.err, "");
  }
  // Fresh salts, and the rounds given.
  const Outcome fresh =
      make({"-s", "SCRAM-SHA-256", "-s", "SCRAM-SHA-256", "--rounds", "5000"}, "correct horse\n");
  const std::vector<std::string> two = split(fresh.out, '\n');
  ASSERT_EQ(two.size(), 2U) << fresh.err;
  EXPECT_NE(two[0], two[1]);
  EXPECT_EQ(two[0].rfind("SCRAM-SHA-256$5000:", 0), 0U);
  EXPECT_EQ(verify(two[0], "correct horse").status, 0);

  const struct {
    std::vector<std::string> args;
    std::string input;
    const char* message;
  } refused[] = {
      {{"-s", "PG-MD5"},
       "x\n",
       "PG-MD5 needs the name of the role it is for: give it with --user NAME"},
      {{"-s", "PG-MD5", "--user", std::string(64, 'u')},
       "x\n",
       "--user takes a name of 1 to 63 bytes for PG-MD5"},
      {{"-s", "NT", "--user", "alice"},
       "x\n",
       "--user applies to none of the schemes asked for (PG-MD5 takes it)"},
      {{"--batch", "-s", "PG-MD5", "--user", "alice"},
       "x\n",
       "--batch cannot make PG-MD5 values: each line would need a user name of its own"},
      {{"-s", "MYSQL-NATIVE", "--form", "dovecot"},
       "x\n",
       "MYSQL-NATIVE has no name in the dovecot form"},
      {{"-s", "SCRAM-SHA-256", "--form", "ldap"},
       "x\n",
       "SCRAM-SHA-256 has no name in the ldap form"},
      {{"-s", "SCRAM-SHA-256", "--form", "dovecot", "--rounds", "4095"},
       "x\n",
       "--rounds takes a number from 4096 to 10000000 for SCRAM-SHA-256"},
      {{"-s", "SCRAM-SHA-256"},
       "\n",
       "the password is empty, and the servers that read SCRAM-SHA-256 values accept no empty "
       "password"},
      {{"-s", "NT", "--form", "ldap"},
       "caf\xe9\n",
       "the password is not UTF-8, and NT in this form hashes its UTF-16"},
      {{"-s", "SCRAM-SHA-256"},
       std::string(1100, 'a') + "\xc3\xa9\n",
       schemehash::saslprep_available()
           ? "the password is not ASCII and longer than 1024 bytes, the most that SCRAM-SHA-256 "
             "prepares with SASLprep"
           : "the password is not ASCII: SCRAM-SHA-256 prepares it with SASLprep as PostgreSQL "
             "does, and this build of schemehash has no SASLprep (built without GNU libidn)"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    expect_refused(make(c.args, c.input), c.message);
  }
  // Batch mode makes the other schemes on every core, in input order.
  const Outcome batch =
      make({"--batch", "-s", "NT", "-s", "MYSQL-NATIVE", "-s", "SCRAM-SHA-1", "--form", "plain"},
           "correct horse\npassword\n");
  const std::vector<std::string> lines_out = split(batch.out, '\n');
  ASSERT_EQ(lines_out.size(), 2U) << batch.err;
  EXPECT_EQ(lines_out[0].rfind("$3$$cfc43211ba8dc470832267827cac1407\t*0E8F21E4240F5AD5A07D088F9C9"
                               "3890D13D78A4E\tSCRAM-SHA-1$4096:",
                               0),
            0U);
  EXPECT_EQ(lines_out[1].rfind("$3$$8846f7eaee8fb117ad06bdd830b7586c\t*2470C0C06DEE42FD1618BB9900"
                               "5ADCA2EC9D1E19\t",
                               0),
            0U);
  const Outcome empty_line = make({"--batch", "-s", "MYSQL-NATIVE"}, "a\n\nb\n");
  EXPECT_EQ(empty_line.status, 2);
  EXPECT_EQ(empty_line.err,
            "schemehash-make: line 2: the password is empty, and the servers that read "
            "MYSQL-NATIVE values accept no empty password\n");
}

}  // namespace

namespace {

// passlib's own layouts, as the program makes them (the values passlib
// 1.7.4 makes for the same salt and parameters) and refuses them.
TEST(MakeCli, MakesPasslibsOwnLayouts) {
  const std::string salt = "--salt-hex=736368656d65686173682d73616c7421";
  const struct {
    std::vector<std::string> args;
    const char* value;
  } cases[] = {
      {{"-s", "PASSLIB-PBKDF2-SHA256", "--rounds", "1000", salt},
       "$pbkdf2-sha256$1000$c2NoZW1laGFzaC1zYWx0IQ$wHfpa7LpsmbyiBR1fixmWuaosYXfhnfP0AqT.rVtmLc"},
      {{"-s", "passlib-scrypt", "--cost", "4", salt},
       "$scrypt$ln=4,r=8,p=1$c2NoZW1laGFzaC1zYWx0IQ$A1xJfbMoWrhIyCWkmQP8S+5WZwkT5Ul9OkruJzFQ+YU"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome r = make(c.args, "correct horse\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.value) + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(verify(c.value, "correct horse").status, 0);
    EXPECT_EQ(verify(c.value, "another").status, 1);
  }
  const struct {
    std::vector<std::string> args;
    const char* message;
  } refused[] = {
      {{"-s", "PASSLIB-PBKDF2-SHA1", "--form", "ldap"},
       "PASSLIB-PBKDF2-SHA1 has no name in the ldap form"},
      {{"-s", "PASSLIB-SCRYPT", "--cost", "22"},
       "--cost takes a number from 1 to 21 for PASSLIB-SCRYPT"},
      {{"-s", "PASSLIB-SCRYPT", "--salt", "abcdefgh"},
       "--salt applies to none of the schemes asked for"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    expect_refused(make(c.args, "x\n"), c.message);
  }
}

}  // namespace
