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
  EXPECT_EQ(
      help.out.rfind("Usage: schemehash-verify [--work-budget SECONDS] [--user NAME] STORED\n", 0),
      0U)
      << help.out;
  for (const char* form :
       {"{MD4}", "{RMD160}", "{SSHA512}", "$apr1$", "$6$", "$2b$", "{CRYPT}", "$argon2id$",
        "{ARGON2}", "{PBKDF2_SHA256}", "{LDAP-MD5}", "64-character salted MD5",
        "--stored-file PATH", "work budget", "Exit status: 0"}) {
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

}  // namespace
