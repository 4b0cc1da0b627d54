// schemehash-make run as a real process: values for a fixed salt against an
// independent computation, fresh salts, round trips through
// schemehash-verify, the batch mode's line rules and order, and every error
// with its one line on standard error and nothing half-written on standard
// output.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.hpp"
#include "schemehash/schemehash.hpp"

#if SCHEMEHASH_HAVE_OPENSSL
#include <openssl/evp.h>

#include "openssl_digest.hpp"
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
  const auto* sl = reinterpret_cast<const std::uint8_t*>(salt.data());
  EXPECT_GE(schemehash::scheme_make(
                id, pw, static_cast<std::uint32_t>(password.size()), s.salted ? sl : nullptr,
                s.salted ? static_cast<std::uint32_t>(salt.size()) : 0U, value, sizeof value),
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

}  // namespace
