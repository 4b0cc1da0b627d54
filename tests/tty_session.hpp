#pragma once

// A program run at a fresh pseudo-terminal as a job-control shell runs a job:
// a small shell process leads a new session whose controlling terminal is the
// pseudo-terminal, and runs the program in a process group of its own, the
// foreground one, with the terminal as its standard input, output and error.
// Because the program's parent is in the same session, its process group is
// not an orphan, so the stop signals do stop it. The shell reports the
// program's pid and then every wait status (exited, killed, stopped,
// continued) through a pipe. Every wait is bounded; a program that hangs is
// killed. Needs libutil (openpty, login_tty).

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "run_process.hpp"

namespace schemehash_test {

class TtySession {
 public:
  pid_t pid = -1;    // the program (under an emulator: the emulator running it)
  std::string seen;  // everything the terminal has shown so far

  // How the program runs at the terminal: as a job of the shell, or as the
  // leader of the terminal's session itself (as `setsid` runs a program),
  // whose process group the kernel never stops for SIGTSTP, SIGTTIN or
  // SIGTTOU, since no parent of it is in the session.
  enum class Job { of_a_shell, session_leader };

  // Starts `program` with exactly the argument vector `args` on a new
  // terminal, which echoes (checked before the program starts, so that no
  // race with it can hide a terminal that never echoed); with `ignored`, that
  // signal is ignored when the program starts.
  TtySession(const char* program, const std::vector<std::string>& args, Job job = Job::of_a_shell,
             int ignored = 0) {
    std::vector<std::string> command = command_for(program, args);
    const std::string path = emulator().empty() ? program : command[0];
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty: " << errno;
      return;
    }
    if (!echoes()) {
      ADD_FAILURE() << "a new terminal does not echo";
      close(slave);
      return;
    }
    if (job == Job::session_leader) {
      pid = fork();
      if (pid == 0) {
        close(master_);
        if (login_tty(slave) != 0) _exit(126);
        exec(path, command, ignored);
      }
      close(slave);
      return;
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
      close(slave);
      return;
    }
    shell_ = fork();
    if (shell_ == 0) {
      close(master_);
      close(report[0]);
      if (login_tty(slave) != 0) _exit(126);  // a new session, the terminal its controlling one
      const pid_t child = fork();
      if (child == 0) {
        // A job of its own in the foreground, as a shell makes it.
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(STDIN_FILENO, getpid());
        signal(SIGTTOU, SIG_DFL);
        exec(path, command, ignored);
      }
      setpgid(child, child);  // either side may run first
      // The shell keeps no descriptor of the terminal, so that the master
      // reads end of file (EIO) once the program has closed it.
      close(STDIN_FILENO);
      close(STDOUT_FILENO);
      close(STDERR_FILENO);
      if (write(report[1], &child, sizeof child) != sizeof child) _exit(1);
      for (;;) {
        int status = 0;
        if (waitpid(child, &status, WUNTRACED | WCONTINUED) < 0) {
          if (errno == EINTR) continue;
          _exit(1);
        }
        if (write(report[1], &status, sizeof status) != sizeof status) _exit(1);
        if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
      }
    }
    close(slave);
    close(report[1]);
    reports_ = report[0];
    if (shell_ < 0 || !next_report(&pid)) ADD_FAILURE() << "the shell did not start the program";
  }

  ~TtySession() {
    if (pid > 0 && !ended_) kill(pid, SIGKILL);
    if (pid > 0 && shell_ < 0 && !ended_) waitpid(pid, nullptr, 0);
    if (shell_ > 0) {
      if (!wait_bounded(shell_)) {
        kill(shell_, SIGKILL);
        waitpid(shell_, nullptr, 0);
      }
    }
    if (master_ >= 0) close(master_);
    if (reports_ >= 0) close(reports_);
  }

  TtySession(const TtySession&) = delete;
  TtySession& operator=(const TtySession&) = delete;

  // Reads what the terminal shows until it contains `want` (an empty `want`:
  // until the program has closed the terminal), or until the deadline.
  bool read_until(const std::string& want) {
    const auto deadline = Clock::now() + patience;
    while (want.empty() || seen.find(want) == std::string::npos) {
      if (!ready(master_, deadline)) return false;
      char buf[256];
      const ssize_t n = read(master_, buf, sizeof buf);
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
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Whether the terminal echoes; the master reports the terminal's settings.
  bool echoes() const {
    termios t{};
    EXPECT_EQ(tcgetattr(master_, &t), 0);
    return (t.c_lflag & ECHO) != 0;
  }

  // The next wait status the shell reports (stopped, continued, exited or
  // killed), or -1 when none comes by the deadline.
  int next_status() {
    int status = -1;
    if (shell_ < 0 ? !wait_bounded(pid, WUNTRACED | WCONTINUED, &status) : !next_report(&status)) {
      return -1;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) ended_ = true;
    return status;
  }

  // The wait status once the program has ended, or -1 when it has not ended
  // by the deadline (it is killed then).
  int finish() {
    for (;;) {
      const int status = next_status();
      if (status == -1 || WIFEXITED(status) || WIFSIGNALED(status)) return status;
    }
  }

 private:
  using Clock = std::chrono::steady_clock;
  // Generous, for a loaded machine or an emulator; a working program needs
  // milliseconds.
  static constexpr std::chrono::seconds patience{30};

  static bool ready(int fd, Clock::time_point deadline) {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      const int n = poll(&p, 1, static_cast<int>(left));
      if (n < 0 && errno == EINTR) continue;
      return n > 0;
    }
  }

  template <typename T>
  bool next_report(T* value) {
    const auto deadline = Clock::now() + patience;
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(value);
    while (got < sizeof *value) {
      if (!ready(reports_, deadline)) return false;
      const ssize_t n = read(reports_, bytes + got, sizeof *value - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The program, with no core file from the signals that would dump one.
  [[noreturn]] static void exec(const std::string& path, std::vector<std::string>& command,
                                int ignored) {
    if (ignored != 0) signal(ignored, SIG_IGN);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    std::vector<char*> argv;
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    char* envp[] = {nullptr};
    execve(path.c_str(), argv.data(), envp);
    _exit(127);
  }

  static bool wait_bounded(pid_t p, int options = 0, int* status = nullptr) {
    const auto deadline = Clock::now() + patience;
    while (waitpid(p, status, options | WNOHANG) == 0) {
      if (Clock::now() > deadline) return false;
      usleep(1000);
    }
    return true;
  }

  pid_t shell_ = -1;
  int master_ = -1;
  int reports_ = -1;
  bool ended_ = false;
};

}  // namespace schemehash_test
