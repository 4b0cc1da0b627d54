// schemehash-verify with a terminal on its standard input: run as a job of a
// small shell on a fresh pseudo-terminal (tty_session.hpp), as a login shell
// would run it. Every wait is bounded, and a program that hangs is killed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "run_process.hpp"
#include "tty_session.hpp"

namespace {

using schemehash_test::TtySession;

const std::string horse_sha = "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=";
const std::string prompt = "Password: ";

// The terminal's line discipline sends these to the foreground process group.
constexpr char interrupt_key = '\x03';  // VINTR, ^C
constexpr char quit_key = '\x1c';       // VQUIT, ^backslash
constexpr char suspend_key = '\x1a';    // VSUSP, ^Z

bool under_emulator() { return !schemehash_test::emulator().empty(); }

TEST(VerifyTty, PromptsWithEchoOffAndRestoresTheTerminal) {
  struct Case {
    std::string typed;
    int status;
  };
  const Case cases[] = {{"correct horse\n", 0}, {"not the password\n", 1}, {"\n", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TtySession s(SCHEMEHASH_VERIFY_PATH, {"schemehash-verify", horse_sha});
    ASSERT_GT(s.pid, 0);
    ASSERT_TRUE(s.read_until(prompt)) << "no prompt; the terminal shows: " << s.seen;
    EXPECT_FALSE(s.echoes()) << "echo is on while the password is typed";
    s.type(c.typed);
    EXPECT_TRUE(s.read_until("")) << s.seen;
    const int status = s.finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    // The prompt, then the program's own newline (the terminal turns it into
    // CR LF): the typed password is not echoed, and nothing else is written.
    EXPECT_EQ(s.seen, prompt + "\r\n");
    EXPECT_TRUE(s.echoes()) << "echo is still off";
  }
}

// Ended by a signal while it waits for the password: the handler turns echo
// back on and ends the prompt's line, then the signal ends the process as it
// would have. One row per signal whose default action ends a process.
TEST(VerifyTty, RestoresEchoWhenASignalEndsIt) {
  struct Case {
    const char* name;
    int signo;
    char key;  // typed at the terminal instead of sent with kill, when not 0
  };
  std::vector<Case> cases = {
      {"interrupt key", SIGINT, interrupt_key},
      {"quit key", SIGQUIT, quit_key},
      {"SIGTERM", SIGTERM, 0},
      {"SIGHUP", SIGHUP, 0},
      {"SIGALRM", SIGALRM, 0},
      {"SIGUSR1", SIGUSR1, 0},
      {"SIGUSR2", SIGUSR2, 0},
      {"SIGPIPE", SIGPIPE, 0},
      {"SIGVTALRM", SIGVTALRM, 0},
      {"SIGPROF", SIGPROF, 0},
      {"SIGXCPU", SIGXCPU, 0},
      {"SIGXFSZ", SIGXFSZ, 0},
      {"SIGIO", SIGIO, 0},
      {"SIGPWR", SIGPWR, 0},
      {"SIGSYS", SIGSYS, 0},
      {"SIGABRT", SIGABRT, 0},
#ifdef SIGSTKFLT
      {"SIGSTKFLT", SIGSTKFLT, 0},
#endif
      {"SIGRTMIN", SIGRTMIN, 0},
      {"SIGRTMIN+5", SIGRTMIN + 5, 0},
  };
  // The emulator keeps the highest real-time signals for itself, and takes
  // the fault signals, even from kill, for faults of its own.
  if (!under_emulator()) {
    cases.insert(cases.end(), {{"SIGRTMAX", SIGRTMAX, 0},
                               {"SIGSEGV", SIGSEGV, 0},
                               {"SIGBUS", SIGBUS, 0},
                               {"SIGFPE", SIGFPE, 0},
                               {"SIGILL", SIGILL, 0},
                               {"SIGTRAP", SIGTRAP, 0}});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TtySession s(SCHEMEHASH_VERIFY_PATH, {"schemehash-verify", horse_sha});
    ASSERT_GT(s.pid, 0);
    ASSERT_TRUE(s.read_until(prompt)) << "no prompt; the terminal shows: " << s.seen;
    ASSERT_FALSE(s.echoes());
    if (c.key != 0) {
      // One write, so that the terminal takes the letters before the key.
      s.type(std::string("correct") + c.key);
    } else {
      ASSERT_EQ(kill(s.pid, c.signo), 0);
    }
    EXPECT_TRUE(s.read_until("")) << s.seen;
    const int status = s.finish();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signo);
    EXPECT_TRUE(s.echoes()) << "echo is still off";
    // Not a letter of what was typed: the key echoes as nothing, the
    // program's newline closes the prompt's line. The emulator reports a
    // signal that dumps core with a line of its own on the terminal.
    std::string shown = s.seen;
    const std::size_t emulator_line = shown.find("qemu: uncaught target signal");
    if (under_emulator() && emulator_line != std::string::npos) shown.erase(emulator_line);
    EXPECT_EQ(shown, prompt + "\r\n");
  }
}

// Stopped at the prompt: echo is on while the program is stopped, and once it
// is continued, echo is off again and the prompt shows again. What was typed
// before the stop or while stopped is dropped; the password is typed again
// from its start.
TEST(VerifyTty, EchoIsBackWhileStoppedAndOffAgainWithAFreshPromptOnContinue) {
  struct Case {
    const char* name;
    int signo;
    char key;  // typed at the terminal instead of sent with kill, when not 0
  };
  const Case cases[] = {
      {"suspend key", SIGTSTP, suspend_key},
      {"SIGTSTP", SIGTSTP, 0},
      {"SIGTTIN", SIGTTIN, 0},
      {"SIGTTOU", SIGTTOU, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TtySession s(SCHEMEHASH_VERIFY_PATH, {"schemehash-verify", horse_sha});
    ASSERT_GT(s.pid, 0);
    ASSERT_TRUE(s.read_until(prompt)) << "no prompt; the terminal shows: " << s.seen;
    ASSERT_FALSE(s.echoes());
    if (c.key != 0) {
      // One write: the terminal takes the letters, then drops them at the key.
      s.type(std::string("correct") + c.key);
    } else {
      ASSERT_EQ(kill(s.pid, c.signo), 0);
    }
    const int stopped = s.next_status();
    ASSERT_TRUE(stopped != -1 && WIFSTOPPED(stopped)) << stopped;
    EXPECT_EQ(WSTOPSIG(stopped), c.signo);
    EXPECT_TRUE(s.echoes()) << "echo is off while the program is stopped";
    ASSERT_TRUE(s.read_until(prompt + "\r\n")) << s.seen;
    // Typed while stopped, it shows; the program drops it when continued.
    s.type("wrong");
    ASSERT_TRUE(s.read_until(prompt + "\r\nwrong")) << s.seen;

    ASSERT_EQ(kill(s.pid, SIGCONT), 0);
    const int continued = s.next_status();
    ASSERT_TRUE(continued != -1 && WIFCONTINUED(continued)) << continued;
    ASSERT_TRUE(s.read_until(prompt + "\r\nwrong" + prompt)) << "no prompt again: " << s.seen;
    EXPECT_FALSE(s.echoes()) << "echo is on after the program was continued";
    s.type("correct horse\n");
    EXPECT_TRUE(s.read_until("")) << s.seen;
    const int status = s.finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(s.seen, prompt + "\r\nwrong" + prompt + "\r\n");
    EXPECT_TRUE(s.echoes()) << "echo is still off";
  }
}

// SIGSTOP reaches no handler, and a shell may turn echo back on while the
// program is stopped; continued, the program turns it off again and prompts
// on a new line.
TEST(VerifyTty, PromptsAgainAfterSigstop) {
  TtySession s(SCHEMEHASH_VERIFY_PATH, {"schemehash-verify", horse_sha});
  ASSERT_GT(s.pid, 0);
  ASSERT_TRUE(s.read_until(prompt)) << "no prompt; the terminal shows: " << s.seen;
  ASSERT_EQ(kill(s.pid, SIGSTOP), 0);
  const int stopped = s.next_status();
  ASSERT_TRUE(stopped != -1 && WIFSTOPPED(stopped)) << stopped;
  ASSERT_EQ(kill(s.pid, SIGCONT), 0);
  const int continued = s.next_status();
  ASSERT_TRUE(continued != -1 && WIFCONTINUED(continued)) << continued;
  ASSERT_TRUE(s.read_until(prompt + "\r\n" + prompt)) << "no prompt again: " << s.seen;
  EXPECT_FALSE(s.echoes());
  s.type("correct horse\n");
  EXPECT_TRUE(s.read_until("")) << s.seen;
  const int status = s.finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(s.seen, prompt + "\r\n" + prompt + "\r\n");
  EXPECT_TRUE(s.echoes());
}

// Where the kernel discards the stop (the program leads the terminal's
// session, so its process group has no parent in the session), the program
// goes on at once: echo off again and the prompt again.
TEST(VerifyTty, PromptsAgainAtOnceWhenTheStopIsDiscarded) {
  TtySession s(SCHEMEHASH_VERIFY_PATH, {"schemehash-verify", horse_sha},
               TtySession::Job::session_leader);
  ASSERT_GT(s.pid, 0);
  ASSERT_TRUE(s.read_until(prompt)) << "no prompt; the terminal shows: " << s.seen;
  ASSERT_EQ(kill(s.pid, SIGTSTP), 0);
  ASSERT_TRUE(s.read_until(prompt + "\r\n" + prompt)) << "no prompt again: " << s.seen;
  EXPECT_FALSE(s.echoes()) << "echo is on after the stop was discarded";
  s.type("correct horse\n");
  EXPECT_TRUE(s.read_until("")) << s.seen;
  const int status = s.finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(s.seen, prompt + "\r\n" + prompt + "\r\n");
  EXPECT_TRUE(s.echoes());
}

// The bytes a process has read so far (rchar of /proc/PID/io), or -1.
long long bytes_read(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string key; io >> key;) {
    long long value = -1;
    if (!(io >> value)) break;
    if (key == "rchar:") return value;
  }
  return -1;
}

// The end-of-file key hands the letters typed so far to the program before
// the line ends. A stop after that still starts the password afresh: what the
// program had read of the line before the stop does not count.
TEST(VerifyTty, APartLineReadBeforeAStopDoesNotCount) {
  TtySession s(SCHEMEHASH_VERIFY_PATH, {"schemehash-verify", horse_sha});
  ASSERT_GT(s.pid, 0);
  ASSERT_TRUE(s.read_until(prompt)) << "no prompt; the terminal shows: " << s.seen;
  const long long before = bytes_read(s.pid);
  ASSERT_GE(before, 0) << "no /proc/" << s.pid << "/io";
  s.type("abc\x04");  // VEOF, ^D
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (bytes_read(s.pid) < before + 3) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program read no letters";
    usleep(1000);
  }
  s.type(std::string(1, suspend_key));
  const int stopped = s.next_status();
  ASSERT_TRUE(stopped != -1 && WIFSTOPPED(stopped)) << stopped;
  ASSERT_EQ(kill(s.pid, SIGCONT), 0);
  ASSERT_TRUE(s.read_until(prompt + "\r\n" + prompt)) << "no prompt again: " << s.seen;
  s.type("correct horse\n");
  EXPECT_TRUE(s.read_until("")) << s.seen;
  const int status = s.finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the letters before the stop were kept";
}

// A signal ignored when the program starts stays ignored at the prompt: it
// neither ends nor stops the program, nor disturbs the terminal.
TEST(VerifyTty, SignalsIgnoredAtStartStayIgnored) {
  for (const int signo : {SIGUSR1, SIGHUP, SIGTSTP, SIGCONT}) {
    SCOPED_TRACE(signo);
    TtySession s(SCHEMEHASH_VERIFY_PATH, {"schemehash-verify", horse_sha},
                 TtySession::Job::of_a_shell, signo);
    ASSERT_GT(s.pid, 0);
    ASSERT_TRUE(s.read_until(prompt)) << "no prompt; the terminal shows: " << s.seen;
    ASSERT_EQ(kill(s.pid, signo), 0);  // an ignored signal is dropped as it is sent
    EXPECT_FALSE(s.echoes());
    s.type("correct horse\n");
    EXPECT_TRUE(s.read_until("")) << s.seen;
    const int status = s.finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(s.seen, prompt + "\r\n");
    EXPECT_TRUE(s.echoes());
  }
}

}  // namespace
