// schemehash-verify with a terminal on its standard input: run on a fresh
// pseudo-terminal that is its controlling terminal and its standard input,
// output and error, as a login shell would run it. Every wait is bounded, and a program that hangs
// is killed.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "run_process.hpp"

namespace {

using Clock = std::chrono::steady_clock;

const std::string horse_sha = "{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=";
const char prompt[] = "Password: ";

// Generous, for a loaded machine or an emulator; a working program needs
// milliseconds.
constexpr std::chrono::seconds patience{30};

struct Session {
  pid_t pid = -1;
  int master = -1;
  std::string seen;  // everything the terminal has shown so far

  // Starts the program with the one argument `stored` on a new terminal,
  // which echoes (checked before the program starts, so that no race with
  // it can hide a terminal that never echoed).
  explicit Session(const std::string& stored) {
    std::vector<std::string> command =
        schemehash_test::command_for(SCHEMEHASH_VERIFY_PATH, {"schemehash-verify", stored});
    const std::string path =
        schemehash_test::emulator().empty() ? SCHEMEHASH_VERIFY_PATH : command[0];
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    if (!echoes()) {
      ADD_FAILURE() << "a new terminal does not echo";
      close(slave);
      return;
    }
    pid = fork();
    if (pid == 0) {
      close(master);
      if (login_tty(slave) != 0) _exit(126);  // own session, the terminal as its controlling one
      std::vector<char*> argv;
      for (auto& a : command) argv.push_back(a.data());
      argv.push_back(nullptr);
      char* envp[] = {nullptr};
      execve(path.c_str(), argv.data(), envp);
      _exit(127);
    }
    close(slave);
  }

  ~Session() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Reads what the terminal shows until it contains `want` (an empty `want`:
  // until the program has closed the terminal), or until the deadline.
  bool read_until(const std::string& want) {
    const auto deadline = Clock::now() + patience;
    while (want.empty() || seen.find(want) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{master, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      char buf[256];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        seen.append(buf, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return want.empty();  // EIO: every descriptor of the terminal is closed
      }
    }
    return true;
  }

  void type(const std::string& keys) const {
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // The terminal's settings; the master reports those of the terminal itself.
  bool echoes() const {
    termios t{};
    EXPECT_EQ(tcgetattr(master, &t), 0);
    return (t.c_lflag & ECHO) != 0;
  }

  // The wait status once the program has ended, or -1 after killing it when
  // it has not ended by the deadline.
  int finish() {
    const auto deadline = Clock::now() + patience;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) return -1;
      usleep(10000);
    }
    pid = -1;
    return status;
  }
};

TEST(VerifyTty, PromptsWithEchoOffAndRestoresTheTerminal) {
  struct Case {
    std::string typed;
    int status;
  };
  const Case cases[] = {{"correct horse\n", 0}, {"not the password\n", 1}, {"\n", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Session s(horse_sha);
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
    EXPECT_EQ(s.seen, std::string(prompt) + "\r\n");
    EXPECT_TRUE(s.echoes()) << "echo is still off";
  }
}

// Killed while it waits for the password: the handler turns echo back on,
// then the signal ends the process as it would have.
TEST(VerifyTty, RestoresEchoWhenASignalEndsIt) {
  struct Case {
    const char* how;
    int signo;
  };
  const Case cases[] = {{"interrupt key", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Session s(horse_sha);
    ASSERT_GT(s.pid, 0);
    ASSERT_TRUE(s.read_until(prompt)) << "no prompt; the terminal shows: " << s.seen;
    ASSERT_FALSE(s.echoes());
    if (c.signo == SIGINT) {
      s.type("correct");
      s.type(std::string(1, '\x03'));  // the terminal's VINTR, ^C
    } else {
      kill(s.pid, c.signo);
    }
    EXPECT_TRUE(s.read_until("")) << s.seen;
    const int status = s.finish();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signo);
    EXPECT_TRUE(s.echoes()) << "echo is still off";
    EXPECT_EQ(s.seen.find("correct"), std::string::npos) << s.seen;
  }
}

}  // namespace
