// The programs' password reader (cli/password_reader.hpp) through a probe
// program: the two prompts of a program that sets a new password, at a
// pseudo-terminal, and a stream of passwords one per line from a pipe. The
// single prompt and the first line of standard input are tested through
// schemehash-verify (verify_cli_test, verify_tty_test).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <string>

#include "hex_text.hpp"
#include "run_process.hpp"
#include "tty_session.hpp"

namespace {

using schemehash_test::Outcome;
using schemehash_test::Stdin;
using schemehash_test::Stdout;
using schemehash_test::TtySession;

const std::string first = "New password: ";
const std::string second = "Re-enter new password: ";

std::string ok(const std::string& pw) {
  return "ok [" +
         schemehash_test::to_hex(reinterpret_cast<const std::uint8_t*>(pw.data()), pw.size()) + "]";
}

TEST(PasswordReader, AsksTwiceAtATerminalAndRefusesTwoDifferentEntries) {
  struct Case {
    const char* why;
    std::string entry;
    std::string again;
    std::string result;
    int status;
  };
  const Case cases[] = {
      {"the same twice", "correct horse", "correct horse", ok("correct horse"), 0},
      {"empty twice", "", "", ok(""), 0},
      {"one byte more", "correct horse", "correct horse!", "mismatch", 2},
      {"one byte less", "correct horse", "correct hors", "mismatch", 2},
      {"one byte other", "correct horse", "correct horsE", "mismatch", 2},
      {"empty, then not", "", "x", "mismatch", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TtySession s(SCHEMEHASH_PROBE_PATH, {"password_reader_probe", "confirm"});
    ASSERT_GT(s.pid, 0);
    ASSERT_TRUE(s.read_until(first)) << "no prompt; the terminal shows: " << s.seen;
    EXPECT_FALSE(s.echoes());
    s.type(c.entry + "\n");
    ASSERT_TRUE(s.read_until(second)) << "no second prompt; the terminal shows: " << s.seen;
    EXPECT_FALSE(s.echoes()) << "echo is on at the second prompt";
    s.type(c.again + "\n");
    EXPECT_TRUE(s.read_until("")) << s.seen;
    const int status = s.finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(s.seen, first + "\r\n" + second + "\r\n" + c.result + "\r\n");
    EXPECT_TRUE(s.echoes()) << "echo is still off";
  }
}

// A stop at the second prompt shows the second prompt again; the first entry
// stands. A signal that ends the process there restores the terminal.
TEST(PasswordReader, TheSecondPromptComesBackAfterAStop) {
  TtySession s(SCHEMEHASH_PROBE_PATH, {"password_reader_probe", "confirm"});
  ASSERT_GT(s.pid, 0);
  ASSERT_TRUE(s.read_until(first)) << s.seen;
  s.type("correct horse\n");
  ASSERT_TRUE(s.read_until(second)) << s.seen;
  ASSERT_EQ(kill(s.pid, SIGTSTP), 0);
  const int stopped = s.next_status();
  ASSERT_TRUE(stopped != -1 && WIFSTOPPED(stopped)) << stopped;
  EXPECT_EQ(WSTOPSIG(stopped), SIGTSTP);
  EXPECT_TRUE(s.echoes());
  ASSERT_EQ(kill(s.pid, SIGCONT), 0);
  ASSERT_TRUE(s.read_until(second + "\r\n" + second)) << "no prompt again: " << s.seen;
  EXPECT_FALSE(s.echoes());
  s.type("correct horse\n");
  EXPECT_TRUE(s.read_until("")) << s.seen;
  const int status = s.finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(s.seen,
            first + "\r\n" + second + "\r\n" + second + "\r\n" + ok("correct horse") + "\r\n");
}

TEST(PasswordReader, EndsBySignalAtTheSecondPromptWithEchoRestored) {
  TtySession s(SCHEMEHASH_PROBE_PATH, {"password_reader_probe", "confirm"});
  ASSERT_GT(s.pid, 0);
  ASSERT_TRUE(s.read_until(first)) << s.seen;
  s.type("correct horse\n");
  ASSERT_TRUE(s.read_until(second)) << s.seen;
  ASSERT_EQ(kill(s.pid, SIGALRM), 0);
  EXPECT_TRUE(s.read_until("")) << s.seen;
  const int status = s.finish();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGALRM);
  EXPECT_TRUE(s.echoes());
  EXPECT_EQ(s.seen, first + "\r\n" + second + "\r\n");
}

// From a pipe there is no prompt and one line, with or without a second
// prompt asked for.
TEST(PasswordReader, ReadsOneLineFromAPipeWithoutPrompting) {
  const Outcome r =
      schemehash_test::run_program(SCHEMEHASH_PROBE_PATH, {"password_reader_probe", "confirm"},
                                   Stdout::pipe, Stdin{"correct horse\r\nsecond\n", {}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, ok("correct horse") + "\n");
  EXPECT_EQ(r.err, "");
}

// One password per line by the same rules, for a stream of them: `end` once
// the input is over, and an over-long line stops the stream.
TEST(PasswordReader, ReadsAStreamOfLines) {
  struct Case {
    const char* why;
    std::string input;
    std::string out;
    int status;
  };
  const std::string longest(65536, 'p');
  const Case cases[] = {
      {"empty input has no line", "", "end\n", 0},
      {"one line", "a\n", ok("a") + "\nend\n", 0},
      {"the last line without a line feed", "a\nb", ok("a") + "\n" + ok("b") + "\nend\n", 0},
      {"empty lines are empty passwords", "\n\n", ok("") + "\n" + ok("") + "\nend\n", 0},
      {"one CR before each line feed goes", "a\r\nb\r\r\n", ok("a") + "\n" + ok("b\r") + "\nend\n",
       0},
      {"65536 bytes", longest + "\n" + longest, ok(longest) + "\n" + ok(longest) + "\nend\n", 0},
      {"a line over 65536 bytes stops the stream", "a\n" + longest + "p\nb\n",
       ok("a") + "\ntoo long\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome r =
        schemehash_test::run_program(SCHEMEHASH_PROBE_PATH, {"password_reader_probe", "lines"},
                                     Stdout::pipe, Stdin{c.input, {}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
