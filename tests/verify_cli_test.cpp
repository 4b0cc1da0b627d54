// schemehash-verify run as a real process: the password fed through a pipe
// to its standard input, the exit status, and exactly what it writes to
// standard output (never anything) and standard error.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.hpp"
#include "schemehash/schemehash.hpp"

namespace {

using schemehash_test::Outcome;
using schemehash_test::Stdin;
using schemehash_test::Stdout;

const std::string horse = "correct horse";
const std::string horse_sha = "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=";

Outcome verify(const std::string& stored, const std::string& input) {
  return schemehash_test::run_program(SCHEMEHASH_VERIFY_PATH, {"schemehash-verify", stored},
                                      Stdout::pipe, Stdin{input, {}});
}

std::string sha_line(const std::string& pw) {
  char b[100];
  return std::string("{SHA}") +
         schemehash::sha1_base64(reinterpret_cast<const std::uint8_t*>(pw.data()),
                                 static_cast<std::uint32_t>(pw.size()), b, 100);
}

// Status 2 always comes with exactly one line on standard error, and nothing
// ever goes to standard output.
void expect_one_error_line(const Outcome& r, const std::string& starts_with) {
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("schemehash-verify: " + starts_with, 0), 0U) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
}

TEST(VerifyCli, TakesEveryLineThatSchemehashPrints) {
  const std::vector<std::string> passwords = {horse, "", "  two  blanks ", "\x80\xfe\xff",
                                              std::string(3000, 'x')};
  for (const auto& pw : passwords) {
    SCOPED_TRACE(pw.size() > 40 ? pw.substr(0, 40) + "..." : pw);
    const Outcome lines = schemehash_test::run_program(SCHEMEHASH_CLI_PATH, {"schemehash", pw});
    ASSERT_EQ(lines.status, 0);
    std::istringstream in(lines.out);
    int count = 0;
    for (std::string line; std::getline(in, line); ++count) {
      SCOPED_TRACE(line);
      for (const auto& [input, status] :
           std::vector<std::pair<std::string, int>>{{pw + "\n", 0}, {pw + "!\n", 1}}) {
        const Outcome r = verify(line, input);
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
      }
    }
    EXPECT_EQ(count, 4);
  }
}

// The web applications' values, bare, as their applications made them
// (scheme_verify_test.cpp's table has their makers); under a tag none is
// read.
TEST(VerifyCli, TakesTheWebApplicationsValues) {
  for (const char* stored :
       {"$P$BJqW6XmgP1J4LytSbLBTWm2oGMcRnK.",
        "$wp$2y$05$Omu9D32p/UUudLpTbExUfOcpwixu6hBbcAcTccPgX/ffvsGxpBuwy",
        "pbkdf2_sha1$10000$Fv8JqzmD1kXrBnW3yT6pLa$syAe+z9HbNppqryq2EZFifbRzgM=",
        "pbkdf2:sha1:10000$Q7mXk2rTz9LwBv4n$8eec1de9f88ffd4756769a9c13d7c8f02b0ed36b",
        "md5$seasalt$b614725f4cc025a51ab6a354d12890ab", "3cb4e732631f47e6eb961f34554b7cde"}) {
    SCOPED_TRACE(stored);
    const Outcome right = verify(stored, horse + "\n");
    EXPECT_EQ(right.status, 0) << right.err;
    EXPECT_EQ(right.out + right.err, "");
    EXPECT_EQ(verify(stored, "correct horsE\n").status, 1);
    expect_one_error_line(verify(std::string("{CRYPT}") + stored, horse + "\n"),
                          "cannot read the stored value");
  }
}

TEST(VerifyCli, ThePasswordIsTheFirstLineOfStandardInput) {
  struct Case {
    const char* why;
    std::string input;
    std::string made_for;  // the password the stored value is made for
    int status;
  };
  const std::string with_nul("pass\0word", 9);
  const Case cases[] = {
      {"a line", horse + "\n", horse, 0},
      {"end of input without a line feed", horse, horse, 0},
      {"CRLF", horse + "\r\n", horse, 0},
      {"only one CR goes", horse + "\r\r\n", horse + "\r", 0},
      {"only one CR goes, so not the bare password", horse + "\r\r\n", horse, 1},
      {"a CR kept at end of input without a line feed", horse + "\r", horse + "\r", 0},
      {"a CR inside the line stays", "correct\rhorse\n", "correct\rhorse", 0},
      {"a second line is ignored", horse + "\nsecond line\n", horse, 0},
      {"the two lines are not the password", horse + "\nsecond line\n", horse + "\nsecond line", 1},
      {"an empty first line", "\n" + horse + "\n", "", 0},
      {"empty input is the empty password", "", "", 0},
      {"empty input is no other password", "", horse, 1},
      {"blanks are kept", " " + horse + " \n", " " + horse + " ", 0},
      {"a NUL byte is part of the password", with_nul + "\n", with_nul, 0},
      {"bytes above 0x7f", "\xc3\xa9t\xc3\xa9\xff\n", "\xc3\xa9t\xc3\xa9\xff", 0},
      {"the wrong password", "not the password\n", horse, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome r = verify(sha_line(c.made_for), c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
}

TEST(VerifyCli, TakesSaltedValues) {
  char hex[33];
  const char salt[] = "7c1f9a2e4b6d8035a1c3e5f7092b4d6e";
  ASSERT_EQ(schemehash::salted_md5_hex(hex, salt, horse.c_str()), 0);
  const std::string values[] = {
      // From passlib (see scheme_verify_test): salts "NaCl" and ff fe .. f8.
      "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs",
      "{SMD5}WvNhLLitFNNM0XshzutEnU5hQ2w=",
      "{ssha}rN2OC9OLxpoWDNQIhn6oYNu8fuX//v38+/r5+A==",
      std::string(hex) + salt,
  };
  for (const auto& v : values) {
    SCOPED_TRACE(v);
    for (const auto& [input, status] :
         std::vector<std::pair<std::string, int>>{{horse + "\n", 0}, {"correct horse!\n", 1}}) {
      const Outcome r = verify(v, input);
      EXPECT_EQ(r.status, status);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "");
    }
  }
}

// The buffer holds 65536 bytes of password; a longer first line is refused
// rather than cut short.
TEST(VerifyCli, TakesPasswordsOfUpTo65536Bytes) {
  const std::string longest(65536, 'p');
  const std::string stored = sha_line(longest);
  for (const std::string& input : {longest + "\n", longest + "\r\n", longest}) {
    const Outcome r = verify(stored, input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
  for (const std::string& input : {longest + "p\n", longest + "p", longest + "\r",
                                   longest + "\r\r\n", std::string(200000, 'p') + "\n"}) {
    SCOPED_TRACE(input.size());
    expect_one_error_line(verify(stored, input), "the password is longer than 65536 bytes");
  }
}

TEST(VerifyCli, UsageErrorsExitWith2AndOneLine) {
  const std::vector<std::vector<std::string>> argvs = {
      {"schemehash-verify"},
      {"schemehash-verify", horse_sha, horse_sha},
      {"schemehash-verify", "", ""},
  };
  for (const auto& argv : argvs) {
    SCOPED_TRACE(::testing::PrintToString(argv));
    expect_one_error_line(schemehash_test::run_program(SCHEMEHASH_VERIFY_PATH, argv, Stdout::pipe,
                                                       Stdin{horse + "\n", {}}),
                          "usage: schemehash-verify STORED");
  }
}

TEST(VerifyCli, UnreadableStoredValuesExitWith2AndOneLine) {
  const std::string values[] = {
      "",
      "{CRYPT}$1$NaCl$abc",
      "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A",
      "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=x",
      "{SSHA}L55TUjtiq8FBorTWAZ0jy6g129A=",
      "SHA}L55TUjtiq8FBorTWAZ0jy6g129A=",
      std::string(63, 'a'),
      std::string(64, 'z'),
  };
  for (const auto& v : values) {
    SCOPED_TRACE(v);
    // The same for every input: the value is judged before the password is
    // read, so that neither a password that is too long nor one that cannot
    // be read (nor, at a terminal, a prompt) comes first.
    for (const std::string& input : {horse + "\n", std::string(), std::string(70000, 'p')}) {
      expect_one_error_line(verify(v, input), "cannot read the stored value");
    }
    expect_one_error_line(
        schemehash_test::run_program(SCHEMEHASH_VERIFY_PATH, {"schemehash-verify", v}, Stdout::pipe,
                                     Stdin{{}, "/"}),
        "cannot read the stored value");
  }
}

TEST(VerifyCli, AReadErrorExitsWith2AndOneLine) {
  const Outcome r = schemehash_test::run_program(
      SCHEMEHASH_VERIFY_PATH, {"schemehash-verify", horse_sha}, Stdout::pipe, Stdin{{}, "/"});
  expect_one_error_line(r, "cannot read the password from standard input: ");
}

// The one argument --help or --version: the text on standard output and
// status 0. The usage names every family of stored values the program reads.
TEST(VerifyCli, HelpAndVersionPrintOnStandardOutput) {
  const Outcome help = verify("--help", horse + "\n");
  EXPECT_EQ(help.out.rfind("Usage: schemehash-verify [--work-budget SECONDS] [--user NAME]\n", 0),
            0U)
      << help.out;
  for (const char* form : {"{MD4}",
                           "{RMD160}",
                           "{SSHA512}",
                           "$apr1$",
                           "$6$",
                           "$2b$",
                           "{CRYPT}",
                           "$argon2id$",
                           "{ARGON2}",
                           "{PBKDF2_SHA256}",
                           "{LDAP-MD5}",
                           "64-character salted MD5",
                           "$y$",
                           "--stored-file PATH",
                           "--policy FILE",
                           "--rehash",
                           "--identify",
                           "work budget",
                           "Exit status: 0",
                           "3 when the password matches but the value needs an"}) {
    EXPECT_NE(help.out.find(form), std::string::npos) << form;
  }
  const std::pair<std::string, std::string> cases[] = {
      {"--help", help.out},
      {"--version", std::string("schemehash-verify ") + SCHEMEHASH_VERSION + "\n"},
  };
  for (const auto& [option, text] : cases) {
    SCOPED_TRACE(option);
    const Outcome r = verify(option, horse + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, text);
    EXPECT_EQ(r.err, "");
    // A failed write is a failure, as it is for schemehash.
    expect_one_error_line(
        schemehash_test::run_program(SCHEMEHASH_VERIFY_PATH, {"schemehash-verify", option},
                                     Stdout::dev_full, Stdin{horse + "\n", {}}),
        "cannot write to standard output: ");
  }
}

// Only the whole argument, alone, is an option; everything else is a stored
// value or a usage error as before.
TEST(VerifyCli, OnlyTheWholeArgumentAloneIsAnOption) {
  for (const char* v : {"-h", "--HELP", "--help=", "-V", "--versio", "--"}) {
    SCOPED_TRACE(v);
    expect_one_error_line(verify(v, horse + "\n"), "cannot read the stored value");
  }
  const std::vector<std::vector<std::string>> argvs = {
      {"schemehash-verify", "--help", horse_sha},
      {"schemehash-verify", horse_sha, "--version"},
  };
  for (const auto& argv : argvs) {
    SCOPED_TRACE(::testing::PrintToString(argv));
    expect_one_error_line(schemehash_test::run_program(SCHEMEHASH_VERIFY_PATH, argv, Stdout::pipe,
                                                       Stdin{horse + "\n", {}}),
                          "usage: schemehash-verify STORED");
  }
}

// schemehash keeps its one-argument interface: --help and --version are
// passwords to it, and its lines for them verify as those passwords.
TEST(VerifyCli, SchemehashTakesHelpAndVersionAsPasswords) {
  for (const std::string& pw : {std::string("--help"), std::string("--version")}) {
    SCOPED_TRACE(pw);
    const Outcome lines = schemehash_test::run_program(SCHEMEHASH_CLI_PATH, {"schemehash", pw});
    ASSERT_EQ(lines.status, 0);
    EXPECT_EQ(lines.err, "");
    ASSERT_EQ(lines.out.size(), 131U);
    EXPECT_NE(lines.out.find(sha_line(pw) + "\n"), std::string::npos) << lines.out;
  }
}

}  // namespace

namespace {

Outcome verify_args(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv = {"schemehash-verify"};
  argv.insert(argv.end(), args.begin(), args.end());
  return schemehash_test::run_program(SCHEMEHASH_VERIFY_PATH, argv, Stdout::pipe, Stdin{input, {}});
}

// A value over the work budget is refused before the password is read (the
// password given here is never looked at), with what its check would cost;
// --work-budget lowers the budget for a value the default takes.
TEST(VerifyCli, RefusesAValueOverTheWorkBudgetAtOnce) {
  const std::string tail = "abcdefghijklmnopqrstuujydOTSfIH/d5oUHpsygqV5X9xJLQc6e";
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"$2b$31$" + tail},
       "the stored value is over the work budget: its check would take about 23.9 hours on one "
       "core, 8590 times the work budget of 10 seconds"},
      {{"$6$rounds=999999999$0123456789abcdef$GaScwcscdzvyk7gzZmxXAHiJAYBdSzwVcphgrsQJGOjgOegLlrTs"
        "5rVDD6z0u4r1gcbw2MjFIR1AQnAH5uLeW0"},
       "the stored value is over the work budget: its check would take about 2.8 minutes"},
      {{"--work-budget", "1", "$2b$15$" + tail},
       "the stored value is over the work budget: its check would take about 1.3 seconds on one "
       "core, 0.3 seconds over the work budget of 1 second"},
      {{"--work-budget=0", "$2b$04$" + tail}, "--work-budget takes a number of seconds from 1 to"},
      {{"--work-budget", "86401", "$2b$04$" + tail}, "--work-budget takes a number of seconds"},
      {{"--work-budget", "4294967297", "$2b$04$" + tail},
       "--work-budget takes a number of seconds"},
      // The value after --work-budget is its number, whatever it is.
      {{"--work-budget", "$2b$04$" + tail},
       "--work-budget takes a number of seconds from 1 to 86400, not $2b$04$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    expect_one_error_line(verify_args(c.args, horse + "\n"), c.message);
  }
  // Within a budget of its own, the cheap value verifies as before.
  const Outcome ok = verify_args({"--work-budget", "1", "$2b$04$" + tail}, horse + "\n");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(verify_args({"--work-budget=2", "$2b$04$" + tail}, "another\n").status, 1);
}

// --stored-file keeps the value out of the process list: the file holds it,
// with one final line feed or none; standard input, which carries the
// password, is not a file for it.
TEST(VerifyCli, ReadsTheStoredValueFromAFile) {
  const std::string dir = schemehash_test::private_dir();
  const auto write = [&](const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
  };
  const std::string crypt = "$1$NaCl$Uf4zpkUiYyT1j95g85D781";
  const std::string with_feed = write("stored-feed", crypt + "\n");
  const std::string bare = write("stored-bare", crypt);
  const std::string two_feeds = write("stored-two", crypt + "\n\n");
  const std::string with_nul = write("stored-nul", crypt + std::string(1, '\0') + "x");
  for (const std::string& path : {with_feed, bare}) {
    SCOPED_TRACE(path);
    const Outcome right = verify_args({"--stored-file", path}, horse + "\n");
    EXPECT_EQ(right.status, 0) << right.err;
    EXPECT_EQ(right.err, "");
    EXPECT_EQ(verify_args({"--stored-file=" + path}, "another\n").status, 1);
  }
  expect_one_error_line(verify_args({"--stored-file", two_feeds}, horse + "\n"),
                        "cannot read the stored value");
  expect_one_error_line(verify_args({"--stored-file", with_nul}, horse + "\n"),
                        "cannot read the stored value");
  expect_one_error_line(verify_args({"--stored-file", "-"}, horse + "\n"),
                        "--stored-file takes a file, not standard input");
  expect_one_error_line(verify_args({"--stored-file", dir + "/no-such-file"}, horse + "\n"),
                        "cannot open the stored value's file");
  expect_one_error_line(verify_args({"--stored-file", bare, crypt}, horse + "\n"),
                        "usage: schemehash-verify STORED");
  expect_one_error_line(verify_args({"--stored-file", bare, "--stored-file", bare}, horse + "\n"),
                        "usage: schemehash-verify STORED");
  expect_one_error_line(verify_args({"--stored-file"}, horse + "\n"),
                        "missing value for --stored-file");
}

// A PG-MD5 value is checked for its role's name, given with --user before
// the value, and refused at once without it; every other value ignores it.
TEST(VerifyCli, ChecksAPgMd5ValueForTheUserGiven) {
  const std::string md5 = "md527d601e4766ef321bab4559b3758b31c";  // alice, "correct horse"
  EXPECT_EQ(verify_args({"--user", "alice", md5}, horse + "\n").status, 0);
  EXPECT_EQ(verify_args({"--user=alice", md5}, "wrong\n").status, 1);
  EXPECT_EQ(verify_args({"--user", "bob", md5}, horse + "\n").status, 1);
  expect_one_error_line(verify_args({md5}, horse + "\n"),
                        "a PG-MD5 value is checked for its role's name: give it with --user NAME");
  expect_one_error_line(verify_args({"--user", "a", "--user", "b", md5}, horse + "\n"), "usage: ");
  EXPECT_EQ(
      verify_args({"--user", "alice", "CFC43211BA8DC470832267827CAC1407"}, horse + "\n").status, 0);
  const std::string pg =
      "SCRAM-SHA-256$4096:qGV0EtJHalhKnWgZTvWv9A==$LOI7SsyhMb8xj1Qvap3A2RijETNXhxkY4gRcvmQzx/4=:"
      "U9trbHwTNxtV3UP07tx0u/tqijKEgXMHpyaX+h0NmE0=";
  EXPECT_EQ(verify(pg, horse + "\n").status, 0);
  EXPECT_EQ(verify(pg, "\n").status, 1) << "PostgreSQL takes no empty password";
  expect_one_error_line(verify("md5E56586342E82BFC415EFF843D7A4B8FA", horse + "\n"),
                        "cannot read the stored value");
  // Without SASLprep a password that is not ASCII cannot be checked against
  // PostgreSQL's value: status 2 and why, never a mismatch.
  const Outcome utf8 = verify(pg, "caf\xc3\xa9\n");
  if (schemehash::saslprep_available()) {
    EXPECT_EQ(utf8.status, 1);
  } else {
    expect_one_error_line(utf8,
                          "the password is not ASCII: a SCRAM-SHA-256 value of this form is "
                          "checked with SASLprep");
  }
}

// --- what a value is, and a policy ------------------------------------------

Outcome run_verify(const std::vector<std::string>& args, const Stdin& in) {
  std::vector<std::string> argv = {"schemehash-verify"};
  argv.insert(argv.end(), args.begin(), args.end());
  return schemehash_test::run_program(SCHEMEHASH_VERIFY_PATH, argv, Stdout::pipe, in);
}

// Standard input that cannot be read: a program that reads a password there
// exits 2.
const Stdin unreadable_input{{}, "/"};

std::string write_file(const std::string& name, const std::string& text) {
  const std::string path = schemehash_test::private_dir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

// Every scheme in every form it is read in, made by the tools named (the
// password "correct horse"), and the line --identify prints for it, written
// from what each maker was asked for: its rounds, costs and salt sizes.
TEST(VerifyCli, IdentifyPrintsWhatTheValueIsWithoutAPassword) {
  const struct {
    const char* maker;
    const char* stored;
    const char* line;
  } cases[] = {
      {"schemehash", "{MD4}tP5dKtSfE2+VenprHAKc0g==", "MD4 form=ldap"},
      {"doveadm pw -s PLAIN-MD4", "{PLAIN-MD4}b4fe5d2ad49f136f957a7a6b1c029cd2",
       "MD4 form=dovecot"},
      {"schemehash", "{MD5}PLTnMmMfR+brlh80VUt83g==", "MD5 form=ldap"},
      {"doveadm pw -s LDAP-MD5", "{LDAP-MD5}PLTnMmMfR+brlh80VUt83g==", "MD5 form=dovecot"},
      {"doveadm pw -s PLAIN-MD5", "{PLAIN-MD5}3cb4e732631f47e6eb961f34554b7cde",
       "MD5 form=dovecot"},
      {"passlib ldap_salted_md5, 4-byte salt",
       "{SMD5}VOb7KBflti59MWQ6Y9NApLtXCiE=", "SMD5 form=ldap salt-bytes=4"},
      {"schemehash", "{RMD160}QkVz67oc4avGGKQWF495rYNELfw=", "RMD160 form=ldap"},
      {"schemehash", "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=", "SHA form=ldap"},
      {"doveadm pw -s SHA1", "{SHA1}L55TUjtiq8FBorTWAZ0jy6g129A=", "SHA form=dovecot"},
      {"passlib ldap_salted_sha1, 4-byte salt", "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs",
       "SSHA form=ldap salt-bytes=4"},
      {"hashlib", "{SHA256}QQTTb42iwlQ0n4WDZ5Pr4CngyVcGOjTJHC6SAxh7VjE=", "SHA256 form=ldap"},
      {"passlib ldap_salted_sha256, 8-byte salt",
       "{SSHA256}AIxbr7tD6Z50RcN0SYegBhtEl4PazO4QQIsJGKGzfpcyJsTYe8+Z0w==",
       "SSHA256 form=ldap salt-bytes=8"},
      {"hashlib", "{SHA384}ArIKby67E2Cppg9M+QhXNj7UGcAisSFWfOX5HG45Zk+3j9YCNMSli1v8cUWumDKS",
       "SHA384 form=ldap"},
      {"hashlib",
       "{SHA512}VraY3v7bWkNbY0r+MyC7rz/c2SC2xQOkRvx7endrKY1HnRumqLYXgI6wv1ec6aldZoNHvKtxSQhayTyyeZ"
       "UZew==",
       "SHA512 form=ldap"},
      {"passlib ldap_salted_sha512, 16-byte salt",
       "{SSHA512}LXFCpLtLzOE7igXXz5agFORdzCPxmfHYSvx7kQxoB6yl/X6oyuxIC6yiKOD0t7SDbu7OG6zxoYrTwXR2N"
       "Fq/czvnXEvpXav13lvrHWMspRQ=",
       "SSHA512 form=ldap salt-bytes=16"},
      {"passlib md5_crypt", "$1$s/I7.JeV$Yp4j5S.uGwCzlmU0ua.0k/",
       "MD5-CRYPT form=plain salt-bytes=8"},
      {"passlib ldap_md5_crypt", "{CRYPT}$1$7in.5xeI$bPUNOGYiT219uwqP/AKau0",
       "MD5-CRYPT form=ldap salt-bytes=8"},
      {"doveadm pw -s MD5", "{MD5}$1$B3bHSJMA$iuVwnCCC3tchsPMwsfNrQ1",
       "MD5-CRYPT form=dovecot salt-bytes=8"},
      {"htpasswd -m", "$apr1$Y13a3Oma$hY/H0yTK8PqYc79sMahx7/", "APR1 form=plain salt-bytes=8"},
      {"mkpasswd -m sha256crypt -R 1000",
       "$5$rounds=1000$/uG4UM45F1g/j5L3$TqrGXFYcH5zNE.Fx0Q4JY0FembvsgeXLIleVL5QJpA0",
       "SHA256-CRYPT form=plain rounds=1000 salt-bytes=16"},
      {"passlib ldap_sha256_crypt, rounds=5000",
       "{CRYPT}$5$2CQHNhX5ZTVU0CzG$WGrOQUBezXCqLoqcfX9lHcoVv07a2TXFsLomfEWpgT4",
       "SHA256-CRYPT form=ldap rounds=5000 salt-bytes=16"},
      {"doveadm pw -s SHA256-CRYPT",
       "{SHA256-CRYPT}$5$N2pdT0ayqc4rZ0WC$USpOLp3ETw65HeihRLYB.3xS5hXWThSQSUFi2LFNA6A",
       "SHA256-CRYPT form=dovecot rounds=5000 salt-bytes=16"},
      {"passlib sha512_crypt, rounds=10000",
       "$6$rounds=10000$5rX.ueKrcQgUFdoR$TPTslx7ez4dh17XzjUUrC.0oK/D1Mhn1Jqey0TJby2ZWgRCGeDgihgXb8a"
       "DtjNqYQleOcH3FdYohENQv7v8ux/",
       "SHA512-CRYPT form=plain rounds=10000 salt-bytes=16"},
      {"slappasswd -h {CRYPT} -c $6$%.16s",
       "{CRYPT}$6$mD1zDU87F7sekys2$s8hWNF.YBwFJalKVkcBEuapy5ApGyk7h7qOTscTTkvqlrK58CkIBHDzpDoFqUt0k"
       "7FX4.K4ucuHaAq5DKNx6E0",
       "SHA512-CRYPT form=ldap rounds=5000 salt-bytes=16"},
      {"doveadm pw -s SHA512-CRYPT",
       "{SHA512-CRYPT}$6$UR1qqtbD0hDIt/UG$tc8ycCZnmu6c9O38z2QliTHaQc8HOnKrZeKqoacysra93U4ApA1V."
       "EmmIHl4AnWsAAdd/qz0JHakbZjZdSNyW.",
       "SHA512-CRYPT form=dovecot rounds=5000 salt-bytes=16"},
      {"passlib bcrypt, $2b$, rounds=4",
       "$2b$04$KEfCZqHdK5Lzv13tOTzmouqZRvb4Zsc4uWxL0GLVRb0rDVUJ41nxy",
       "BCRYPT form=plain cost=4 salt-bytes=16"},
      {"mkpasswd -m bcrypt-a -R 5", "$2a$05$Irl5ZvnoUO9Rrc1DaGf1w.Cy1Lbf2OZNT.BgOB5sByg.Zmk/.RVPm",
       "BCRYPT form=plain cost=5 salt-bytes=16"},
      {"passlib ldap_bcrypt, rounds=4",
       "{CRYPT}$2b$04$D5wDO.ByR9QR.65Ui1ACRO0O3EHkuSGzu3wCZLBGtCggfl.d4E3Xm",
       "BCRYPT form=ldap cost=4 salt-bytes=16"},
      {"htpasswd -B -C 4", "$2y$04$3FK0i5WMW8jBwtQ/CdLKfOYiddX87zuyu2.DR9vZx.JRAmxHiyg/i",
       "BCRYPT-2Y form=plain cost=4 salt-bytes=16"},
      {"doveadm pw -s BLF-CRYPT",
       "{BLF-CRYPT}$2y$05$LwtrBxhqV8XXCYKtZGmGju99nl0Ib7EnEeohWN7qe9.iwR6qg4QAW",
       "BCRYPT-2Y form=dovecot cost=5 salt-bytes=16"},
      {"passlib argon2, m=512 t=1 p=2",
       "$argon2id$v=19$m=512,t=1,p=2$uhfCGAMAQAghJORcC4HQug$flkzjS0WRUzAEQIHFPnT8A",
       "ARGON2ID form=plain memory=512 passes=1 lanes=2 salt-bytes=16"},
      {"schemehash-make -s ARGON2ID --form ldap",
       "{ARGON2}$argon2id$v=19$m=65536,t=3,p=4$c2NoZW1laGFzaC1zYWx0IQ$3bndM7yTXD4S/olz3fhgFTuOfMM1/"
       "uF1PLYFU2ofmbY",
       "ARGON2ID form=ldap memory=65536 passes=3 lanes=4 salt-bytes=16"},
      {"doveadm pw -s ARGON2ID",
       "{ARGON2ID}$argon2id$v=19$m=65536,t=3,p=1$1cwHdE7B4t+QxdZuOGv3Ow$"
       "C702vulpfe8ZtkAwg1sFUPpaFiMA1GEy6UH4ON0uQbg",
       "ARGON2ID form=dovecot memory=65536 passes=3 lanes=1 salt-bytes=16"},
      {"slappasswd -h {ARGON2}",
       "{ARGON2}$argon2i$v=19$m=4096,t=3,p=1$Ee/n+dJ1qjbqkBmymiE4QA$"
       "usUFj6N8wX1Lez7tpe4kRJapNYw6Q4f0BHtBqQbW7dc",
       "ARGON2I form=ldap memory=4096 passes=3 lanes=1 salt-bytes=16"},
      {"doveadm pw -s ARGON2I",
       "{ARGON2I}$argon2i$v=19$m=32768,t=4,p=1$RIzh5T0mjTwoNk7ek3jmyg$N9SoU2eNogoXpzoWAqsp+"
       "U5lqiyqSlD+eBecunyOlAA",
       "ARGON2I form=dovecot memory=32768 passes=4 lanes=1 salt-bytes=16"},
      {"slappasswd -h {PBKDF2}", "{PBKDF2}10000$FtyRwxrFrBUv1y1DrXhMMg$VbCXTLam71MLXyB/8HVLrQjSQFc",
       "PBKDF2-SHA1 form=ldap rounds=10000 salt-bytes=16"},
      {"slappasswd -h {PBKDF2-SHA1}",
       "{PBKDF2-SHA1}10000$3lcM9zyL40mgo0iJyPWS5g$1BT4NwUFZQ7dD8N7HbJUWIjyN/w",
       "PBKDF2-SHA1 form=ldap rounds=10000 salt-bytes=16"},
      {"doveadm pw -s PBKDF2 -r 1000",
       "{PBKDF2}$1$9Wo3s25fnlqaXgKt$1000$7699d6a6e8624ee886ddd0b1990ae028b3133745",
       "PBKDF2-SHA1 form=dovecot rounds=1000 salt-bytes=16"},
      {"slappasswd -h {PBKDF2-SHA256}",
       "{PBKDF2-SHA256}10000$r2/rNQpzLFKlJlFJ30wbKw$LIIenGXsw.s6168GzHgaZYxIaaA.k6gL6Luq9b.0vRU",
       "PBKDF2-SHA256 form=ldap rounds=10000 salt-bytes=16"},
      {"passlib ldap_pbkdf2_sha512, rounds=2000",
       "{PBKDF2-SHA512}2000$LYWQMobQmhMiBMB4r7X2Xg$eNHJ4ncjnyEc/lFXZ.iIoCRhgSmdnyHXlgnlYdhlJNh.I/"
       "kF2.U7dSKbZbRFoOe4Jxn4nLFuymAZt2XBFWOhQw",
       "PBKDF2-SHA512 form=ldap rounds=2000 salt-bytes=16"},
      {"hashlib, 389 Directory Server's layout, 1000 rounds",
       "{PBKDF2_SHA256}AAAD6AABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4fICEiIyQlJicoKSorLC0uLzAxMjM"
       "0NTY3ODk6Ozw9Pj+GVx7+pnPQe0x0iNyJ+ZvgeljcV2GgQ00yAElTX/iZTbFrX7RQWrT6irgO/u20X531sWY/PhuSz"
       "9z52nZ/fpWmfd95YWiBSccQBc6+gq7y96qpjyGwe9qPX0npUTeSR406uBau1xK1if0WrDY3nBCDTzyfQF1ZNH0XMOo"
       "pz9lQMrc+D2mp6DlEG/fExgBBOXh/Ta8AZRAm3dfnBXDXlgAC9YwjVB4yRwc2Fvq1V0R3alfGBdMKtZAa5q1hxvfIe"
       "mgEqZsf+57T9I75sMObK98il2R/IKDaTVLxsVG8idq+nFJuS6QXHHDuDqP/QOwourAPpRMtDPVaFIuyihcY+y3J",
       "PBKDF2_SHA256 form=ldap rounds=1000 salt-bytes=64"},
      {"mkpasswd -m yescrypt",
       "$y$j9T$IBba/r3lneWM7xww/ZTwc1$MCAy1UJ3IGKykM53RyjssMxyKl1IpQg/iQ3lQ.fKXt1",
       "YESCRYPT form=plain cost=5 salt-bytes=16"},
      {"mkpasswd -m yescrypt -R 3 under {CRYPT}",
       "{CRYPT}$y$j7T$S1R4hlLZLjFh.oax0kbdX1$mGTEKn6.aCYNsa44ZBhNJCUQ3JWv/oJR1gqjhmIm8a6",
       "YESCRYPT form=ldap cost=3 salt-bytes=16"},
      {"mkpasswd -m gost-yescrypt",
       "$gy$j9T$6sFZ0uFnzRWvg99aptXU6.$8QAWN.siD5USZv5eHyBO03kvhKyv/tPR1RhiMcvr/R0",
       "GOST-YESCRYPT form=plain cost=5 salt-bytes=16"},
      {"mkpasswd -m scrypt -R 6",
       "$7$BU..../....ZN5LxOFqaP3ucQtrcwB1k1$jdzq.ifi0NlrIgUBo50NCYxD9P3TaL0ZOtnHw7tNsu6",
       "SCRYPT form=plain cost=6 salt-bytes=22"},
      {"passlib scrypt, ln=10: its own row, whose cost is ln",
       "$scrypt$ln=10,r=8,p=1$E0IIIUSIESLE+L93zrnXmg$VjULk2mBobjiNGgSZkr08uc5WQ4h1mGecH5Ht9qWHoc",
       "PASSLIB-SCRYPT form=plain cost=10 salt-bytes=16"},
      {"passlib des_crypt", "XaWlnPeZen6GU", "DES-CRYPT form=plain salt-bytes=2"},
      {"passlib ldap_des_crypt", "{CRYPT}eYTJyej.r8aS6", "DES-CRYPT form=ldap salt-bytes=2"},
      {"passlib bsdi_crypt, rounds=5001", "_7C/.ukTVdFDWbSop5ms",
       "BSDI-CRYPT form=plain rounds=5001 salt-bytes=4"},
      {"passlib bigcrypt", "v/ZitTMcIPyt6wwdIzimRyX6", "BIGCRYPT form=plain salt-bytes=2"},
      {"passlib sha1_crypt, rounds=4000", "$sha1$4000$P7BgRgNk$dzviWTXLzqCf025.f/3SrzCLvusE",
       "SHA1-CRYPT form=plain rounds=4000 salt-bytes=8"},
      {"passlib sun_md5_crypt, rounds=1000", "$md5,rounds=1000$YyGVoWuk$$MG9gPLsQRqPxhC1akI4uE1",
       "SUN-MD5 form=plain rounds=1000 salt-bytes=8"},
      {"passlib sun_md5_crypt, no rounds field", "$md5$1IRTogME$$gyKQLRluw5C.pyUyjTJq1/",
       "SUN-MD5 form=plain rounds=0 salt-bytes=8"},
      {"libxcrypt's $2x$ vector under {CRYPT}",
       "{CRYPT}$2x$05$/OK.fbVrR/bpIqNJ5ianF.CE5elHaaO4EbggVDjb8P19RukzXSM3e",
       "BCRYPT-2X form=ldap cost=5 salt-bytes=16"},
      {"the 64-character form (--identify checks no digest)",
       "a6e4e8c8b6fc1b4b7c2a2d76f1b6b3bd7c1f9a2e4b6d8035a1c3e5f7092b4d6e",
       "SALTED-MD5 form=plain salt-bytes=32"},
      // Over the work budget, it is still read: --identify computes nothing.
      {"bcrypt at cost 31", "$2b$31$5wJ9ZsUYbTJgdL3mm0k4oei.WEq2rIcHGHaZECQZfqn/3EnJjstE6",
       "BCRYPT form=plain cost=31 salt-bytes=16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.maker) + ": " + c.stored);
    const Outcome r = run_verify({"--identify", c.stored}, unreadable_input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.line) + "\n");
    EXPECT_EQ(r.err, "");
  }
  // From a file too, and before or after the value.
  const std::string path = write_file("identify-stored", std::string(cases[9].stored) + "\n");
  const Outcome file = run_verify({"--stored-file", path, "--identify"}, unreadable_input);
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(file.out, std::string(cases[9].line) + "\n");

  for (const char* v : {"", "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A", "$6$", "!", "correct horse"}) {
    SCOPED_TRACE(v);
    expect_one_error_line(run_verify({"--identify", v}, unreadable_input),
                          "cannot read the stored value");
  }
  expect_one_error_line(run_verify({"--identify"}, unreadable_input),
                        "usage: schemehash-verify STORED");
  const Outcome full = schemehash_test::run_program(
      SCHEMEHASH_VERIFY_PATH, {"schemehash-verify", "--identify", cases[0].stored},
      Stdout::dev_full, unreadable_input);
  expect_one_error_line(full, "cannot write to standard output: ");
}

const std::string site_policy =
    "# comment lines and blank lines are ignored\n"
    "default ARGON2ID memory=65536 passes=3 lanes=4\n"
    "accept YESCRYPT cost>=5\n"
    "accept SHA512-CRYPT rounds>=100000\n"
    "accept BCRYPT cost>=12\n"
    "accept SSHA512\n";

// With a policy, a match with a value below it exits 3 and says why on
// standard error; the other statuses stay as they were.
TEST(VerifyCli, APolicyJudgesTheValueOfAMatch) {
  const std::string policy = write_file("site.policy", site_policy);
  const std::string sha512_crypt =
      "{SHA512-CRYPT}$6$UR1qqtbD0hDIt/UG$tc8ycCZnmu6c9O38z2QliTHaQc8HOnKrZeKqoacysra93U4ApA1V."
      "EmmIHl4AnWsAAdd/qz0JHakbZjZdSNyW.";
  const std::string ssha512 =
      "{SSHA512}xdqJoPZy0z2ISyVALjTvBo5x9AkjiFnWKH0NsOP4U82KzmxCREKHlAwAwogawzZlmhW7qTj1fJZE7cutAp"
      "WFGE5hQ2w=";
  const std::string yescrypt =
      "$y$j9T$IBba/r3lneWM7xww/ZTwc1$MCAy1UJ3IGKykM53RyjssMxyKl1IpQg/iQ3lQ.fKXt1";
  const std::string bcrypt_2y = "$2y$04$3FK0i5WMW8jBwtQ/CdLKfOYiddX87zuyu2.DR9vZx.JRAmxHiyg/i";
  const std::string prefix = "schemehash-verify: the stored value needs an update: ";
  const struct {
    std::string policy;
    std::string stored;
    std::string input;
    int status;
    std::string err;
  } cases[] = {
      {policy, ssha512, horse + "\n", 0, ""},
      {policy, yescrypt, horse + "\n", 0, ""},
      {policy, ssha512, "correct horsE\n", 1, ""},
      {policy, "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs", horse + "\n", 3,
       prefix + "{SSHA} is not accepted\n"},
      {policy, "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs", "wrong\n", 1, ""},
      {policy, sha512_crypt, horse + "\n", 3, prefix + "rounds 5000 below 100000\n"},
      {policy, bcrypt_2y, horse + "\n", 3, prefix + "cost 4 below 12\n"},
      {"default", bcrypt_2y, horse + "\n", 3, prefix + "cost 4 below 10\n"},
      {"default", yescrypt, horse + "\n", 0, ""},
      {"default", ssha512, horse + "\n", 3, prefix + "{SSHA512} is not accepted\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.policy + " " + c.stored + " " + c.input);
    const Outcome r = run_verify({"--policy", c.policy, c.stored}, Stdin{c.input, {}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // The value from a file and the option's other spellings.
  const std::string path = write_file("policy-stored", sha512_crypt);
  const Outcome file =
      run_verify({"--stored-file", path, "--policy=" + policy}, Stdin{horse + "\n", {}});
  EXPECT_EQ(file.status, 3);
  EXPECT_EQ(file.err, prefix + "rounds 5000 below 100000\n");
  // A value over the work budget is refused before the password, as without
  // a policy.
  expect_one_error_line(run_verify({"--policy", policy, "--work-budget", "1",
                                    "$2b$15$abcdefghijklmnopqrstuujydOTSfIH/d5oUHpsygqV5X9xJLQc6e"},
                                   unreadable_input),
                        "the stored value is over the work budget");
}

// A policy that cannot be read stops the program before the password, with
// its file and line.
TEST(VerifyCli, APolicyThatCannotBeReadExitsWith2BeforeThePassword) {
  const std::string unknown = write_file("unknown.policy", "default SSHA\n\naccept SHA3\n");
  const std::string none = write_file("none.policy", "# nothing\naccept SSHA\n");
  const std::string too_big = write_file("big.policy", std::string((1U << 20) + 1U, '#'));
  const std::string dir = schemehash_test::private_dir();
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--policy", unknown, horse_sha}, "policy " + unknown + " line 3: unknown scheme SHA3"},
      {{"--policy", none, horse_sha},
       "policy " + none + ": no default line: one names the scheme of new values"},
      {{"--policy", dir + "/no-such.policy", horse_sha}, "cannot open the policy file "},
      {{"--policy", dir, horse_sha}, "cannot read the policy file "},
      {{"--policy", too_big, horse_sha}, "the policy file " + too_big + " is longer than 1 MiB"},
      {{"--policy", "-", horse_sha}, "--policy takes a file or default, not standard input"},
      {{"--policy"}, "missing value for --policy"},
      {{"--policy", unknown, "--policy", unknown, horse_sha}, "usage: schemehash-verify STORED"},
      {{"--rehash", horse_sha}, "--rehash applies only with --policy"},
      {{"--identify", "--policy", "default", horse_sha},
       "--identify reads no password and takes no --policy"},
      {{"--identify", "--rehash", horse_sha}, "--rehash applies only with --policy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    expect_one_error_line(run_verify(c.args, unreadable_input), c.message);
  }
}

// --rehash: on status 3 the new value of the policy's default scheme, in the
// form that the stored value's tag implies, on standard output; it checks
// with schemehash-verify and meets the policy.
TEST(VerifyCli, RehashPrintsTheNewValueInTheFormOfTheStoredOne) {
  const std::string policy = write_file(
      "rehash.policy", "default ARGON2ID memory=1024 passes=1 lanes=1\naccept BCRYPT cost>=5\n");
  const std::string argon2 = "$argon2id$v=19$m=1024,t=1,p=1$";
  const struct {
    const char* maker;
    std::string stored;
    std::string prefix;
  } cases[] = {
      {"slappasswd {SSHA}: ldap", "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs", "{ARGON2}" + argon2},
      {"slappasswd {CRYPT}$6$: ldap",
       "{CRYPT}$6$mD1zDU87F7sekys2$s8hWNF.YBwFJalKVkcBEuapy5ApGyk7h7qOTscTTkvqlrK58CkIBHDzpDoFqUt0k"
       "7FX4.K4ucuHaAq5DKNx6E0",
       "{ARGON2}" + argon2},
      {"slappasswd {PBKDF2-SHA256}: ldap",
       "{PBKDF2-SHA256}10000$r2/rNQpzLFKlJlFJ30wbKw$LIIenGXsw.s6168GzHgaZYxIaaA.k6gL6Luq9b.0vRU",
       "{ARGON2}" + argon2},
      {"doveadm {SHA512-CRYPT}: dovecot",
       "{SHA512-CRYPT}$6$UR1qqtbD0hDIt/UG$tc8ycCZnmu6c9O38z2QliTHaQc8HOnKrZeKqoacysra93U4ApA1V."
       "EmmIHl4AnWsAAdd/qz0JHakbZjZdSNyW.",
       "{ARGON2ID}" + argon2},
      {"doveadm {BLF-CRYPT}: dovecot",
       "{BLF-CRYPT}$2y$04$3FK0i5WMW8jBwtQ/CdLKfOYiddX87zuyu2.DR9vZx.JRAmxHiyg/i",
       "{ARGON2ID}" + argon2},
      {"htpasswd -B: plain", "$2y$04$3FK0i5WMW8jBwtQ/CdLKfOYiddX87zuyu2.DR9vZx.JRAmxHiyg/i",
       argon2},
      {"mkpasswd sha256crypt: plain",
       "$5$rounds=1000$/uG4UM45F1g/j5L3$TqrGXFYcH5zNE.Fx0Q4JY0FembvsgeXLIleVL5QJpA0", argon2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.maker) + ": " + c.stored);
    const Outcome r =
        run_verify({"--policy", policy, "--rehash", c.stored}, Stdin{horse + "\n", {}});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err.rfind("schemehash-verify: the stored value needs an update: ", 0), 0U) << r.err;
    ASSERT_EQ(r.out.rfind(c.prefix, 0), 0U) << r.out;
    ASSERT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    const std::string made = r.out.substr(0, r.out.size() - 1);
    // The new value checks, meets the policy, and is new: another run draws
    // another salt.
    const Outcome again = run_verify({"--policy", policy, made}, Stdin{horse + "\n", {}});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(run_verify({made}, Stdin{"correct horsE\n", {}}).status, 1);
    const Outcome second =
        run_verify({"--policy", policy, "--rehash", c.stored}, Stdin{horse + "\n", {}});
    EXPECT_NE(second.out, r.out);
  }
  // Nothing is printed for a value that meets the policy or a password that
  // does not match.
  const std::string meets = "$2a$05$Irl5ZvnoUO9Rrc1DaGf1w.Cy1Lbf2OZNT.BgOB5sByg.Zmk/.RVPm";
  const Outcome ok = run_verify({"--policy", policy, "--rehash", meets}, Stdin{horse + "\n", {}});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "");
  EXPECT_EQ(ok.err, "");
  const Outcome wrong =
      run_verify({"--policy", policy, "--rehash", cases[0].stored}, Stdin{"correct horsE\n", {}});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err, "");
  // The built-in policy's default, Argon2id as schemehash-make makes it.
  const Outcome builtin =
      run_verify({"--policy", "default", "--rehash", cases[0].stored}, Stdin{horse + "\n", {}});
  EXPECT_EQ(builtin.status, 3);
  EXPECT_EQ(builtin.out.rfind("{ARGON2}$argon2id$v=19$m=65536,t=3,p=4$", 0), 0U) << builtin.out;
  // A PostgreSQL md5 value (md5 of the password and the role's name) is
  // checked for the --user given, with --rehash as without.
  const std::string pg_md5 = "md527d601e4766ef321bab4559b3758b31c";
  const Outcome role = run_verify({"--policy", policy, "--user", "alice", "--rehash", pg_md5},
                                  Stdin{horse + "\n", {}});
  EXPECT_EQ(role.status, 3) << role.err;
  EXPECT_EQ(role.out.rfind(argon2, 0), 0U) << role.out;
  const Outcome other = run_verify({"--policy", policy, "--user", "bob", "--rehash", pg_md5},
                                   Stdin{horse + "\n", {}});
  EXPECT_EQ(other.status, 1) << other.err;
  EXPECT_EQ(other.out, "");
}

// A default scheme with no name in the stored value's form: said on standard
// error, nothing printed, status 3 all the same.
TEST(VerifyCli, RehashSaysSoWhereTheDefaultHasNoNameInTheForm) {
  const std::string apr1 = write_file("apr1.policy", "default APR1\n");
  const std::string pbkdf2 = write_file("pbkdf2.policy", "default PBKDF2-SHA256 rounds=1000\n");
  const struct {
    std::string policy;
    std::string stored;
    std::string err;
  } cases[] = {
      {apr1, "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs",
       "{SSHA} is not accepted; APR1 has no name in the ldap form, so no new value is printed"},
      {pbkdf2,
       "{SHA512-CRYPT}$6$UR1qqtbD0hDIt/UG$tc8ycCZnmu6c9O38z2QliTHaQc8HOnKrZeKqoacysra93U4ApA1V."
       "EmmIHl4AnWsAAdd/qz0JHakbZjZdSNyW.",
       "SHA512-CRYPT is not accepted; PBKDF2-SHA256 has no name in the dovecot form, so no new "
       "value is printed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const Outcome r =
        run_verify({"--policy", c.policy, "--rehash", c.stored}, Stdin{horse + "\n", {}});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "schemehash-verify: the stored value needs an update: " + c.err + "\n");
  }
  // A new value that standard output cannot take is a failure.
  const std::string policy = write_file("small.policy", "default SSHA512\n");
  const Outcome full =
      schemehash_test::run_program(SCHEMEHASH_VERIFY_PATH,
                                   {"schemehash-verify", "--policy", policy, "--rehash",
                                    "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs"},
                                   Stdout::dev_full, Stdin{horse + "\n", {}});
  expect_one_error_line(full, "cannot write to standard output: ");
}

}  // namespace
