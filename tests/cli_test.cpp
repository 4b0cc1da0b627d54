// The program, run as a real process: exact standard output bytes, standard
// error and exit status.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "run_process.hpp"

#if SCHEMEHASH_HAVE_OPENSSL
#include <openssl/evp.h>
#include <openssl/md4.h>
#include <openssl/md5.h>
#include <openssl/ripemd.h>
#include <openssl/sha.h>
#else
#include "schemehash/schemehash.hpp"
#endif

namespace {

using schemehash_test::Outcome;
using schemehash_test::Stdout;

Outcome run(const std::vector<std::string>& args, Stdout where = Stdout::pipe) {
  return schemehash_test::run_program(SCHEMEHASH_CLI_PATH, args, where);
}

#if SCHEMEHASH_HAVE_OPENSSL
std::string base64(const unsigned char* digest, int n) {
  unsigned char text[64];
  const int len = EVP_EncodeBlock(text, digest, n);
  return std::string(reinterpret_cast<char*>(text), static_cast<std::size_t>(len));
}

// The four lines as the published algorithms give them, through OpenSSL.
std::string expected_lines(const std::string& pw) {
  const auto* p = reinterpret_cast<const unsigned char*>(pw.data());
  unsigned char d[20];
  std::string s;
  MD4(p, pw.size(), d);
  s += "{MD4}" + base64(d, 16) + "\n";
  MD5(p, pw.size(), d);
  s += "{MD5}" + base64(d, 16) + "\n";
  RIPEMD160(p, pw.size(), d);
  s += "{RMD160}" + base64(d, 20) + "\n";
  SHA1(p, pw.size(), d);
  s += "{SHA}" + base64(d, 20) + "\n";
  return s;
}
#else
// Without OpenSSL (cross builds) the library's own one-shots, which their
// own tests check against the published vectors, stand in for the oracle:
// what is tested here is the program around them.
std::string expected_lines(const std::string& pw) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(pw.data());
  const auto n = static_cast<std::uint32_t>(pw.size());
  char b[100];
  std::string s = "{MD4}";
  s += schemehash::md4_base64(p, n, b, 100);
  s += "\n{MD5}";
  s += schemehash::md5_base64(p, n, b, 100);
  s += "\n{RMD160}";
  s += schemehash::rmd160_base64(p, n, b, 100);
  s += "\n{SHA}";
  s += schemehash::sha1_base64(p, n, b, 100);
  return s + "\n";
}
#endif

const char complaint[] = "Only one Parameter\n";

TEST(Cli, PrintsFourLinesOf131BytesForEveryPassword) {
  std::string every_byte;
  for (int b = 1; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::vector<std::string> passwords = {
      "",
      "correct horse",
      "  two  blanks ",
      "it's \"quoted\" \\ and `ticked`",
      "-n",
      "--help",
      "\xc3\xa9t\xc3\xa9 \xe2\x82\xac",
      "\x80\xfe\xff",
      every_byte,
      std::string(5000, 'x'),
  };
  for (const auto& pw : passwords) {
    SCOPED_TRACE(pw.size() > 40 ? pw.substr(0, 40) + "..." : pw);
    const Outcome r = run({"schemehash", pw});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected_lines(pw));
    EXPECT_EQ(r.out.size(), 131U);
    EXPECT_EQ(r.err, "");
  }
}

// Lines fixed from `openssl dgst -binary | base64`, so that the program cannot
// drift together with an oracle; the README shows the first.
TEST(Cli, MatchesLinesFixedInAdvance) {
  struct Case {
    const char* password;
    const char* lines;
  };
  const Case cases[] = {
      {"correct horse",
       "{MD4}tP5dKtSfE2+VenprHAKc0g==\n{MD5}PLTnMmMfR+brlh80VUt83g==\n"
       "{RMD160}QkVz67oc4avGGKQWF495rYNELfw=\n{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=\n"},
      {"",
       "{MD4}MdbP4NFq6TG3PFnX4MCJwA==\n{MD5}1B2M2Y8AsgTpgAmY7PhCfg==\n"
       "{RMD160}nBGFpcXp/FRhKAiXfuj1SLIljTE=\n{SHA}2jmj7l5rSw0yVb/vlWAYkK/YBwk=\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    const Outcome r = run({"schemehash", c.password});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.lines);
  }
}

TEST(Cli, WrongArgumentCountComplainsOnStandardOutputWithStatus1) {
  const std::vector<std::vector<std::string>> argvs = {
      {"schemehash"},
      {"schemehash", "a", "b"},
      {"schemehash", "", ""},
      {"schemehash", "a", "b", "c"},
      {""},  // what current kernels hand over for an empty vector
      {},    // an empty argument vector, as execve was given it
  };
  for (const auto& argv : argvs) {
    SCOPED_TRACE(::testing::PrintToString(argv));
    if (argv.empty() && !schemehash_test::emulator().empty()) {
      std::printf("skipped under the emulator, which always passes a program name: %s\n",
                  ::testing::PrintToString(argv).c_str());
      continue;
    }
    const Outcome r = run(argv);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, complaint);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Cli, FailedWriteExitsWithStatus2AndSaysSo) {
  for (const Stdout where : {Stdout::dev_full, Stdout::closed}) {
    SCOPED_TRACE(where == Stdout::dev_full ? "/dev/full" : "closed");
    const Outcome r = run({"schemehash", "correct horse"}, where);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("schemehash: cannot write to standard output: ", 0), 0U) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
  }
}

TEST(Cli, WrongArgumentCountKeepsStatus1EvenWhenTheComplaintCannotBeWritten) {
  EXPECT_EQ(run({"schemehash"}, Stdout::dev_full).status, 1);
}

}  // namespace
