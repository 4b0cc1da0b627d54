#pragma once

// Runs the built program as a child process with an exact argument vector and
// captures its standard output, standard error and exit status; optionally
// feeds its standard input.

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace schemehash_test {

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the process did not exit normally
};

enum class Stdout { pipe, dev_full, closed };

// The child's standard input: the test's own by default; with `text`, a pipe
// that carries exactly those bytes and then ends; with `path`, that file (or
// directory) opened for reading.
struct Stdin {
  std::optional<std::string> text;
  std::string path;
};

// The command that runs target binaries on this host: empty natively, the
// emulator (with its options) for a cross build.
inline std::vector<std::string> emulator() {
  std::vector<std::string> words;
  std::istringstream in(SCHEMEHASH_TEST_EMULATOR);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Writes `input` to `in_fd` (then closes it) while reading `out_fd` and
// `err_fd` to their ends, all at once, so that a child that reads little or
// writes much can block neither side. A child that exits before reading all
// of its input only ends the writing: SIGPIPE is ignored meanwhile.
inline void exchange(int in_fd, const std::string& input, int out_fd, std::string& out, int err_fd,
                     std::string& err) {
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  if (in_fd >= 0) fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
  std::size_t sent = 0;
  if (in_fd >= 0 && input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  while (out_fd >= 0 || err_fd >= 0 || in_fd >= 0) {
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    int* const read_fds[2] = {&out_fd, &err_fd};
    std::string* const texts[2] = {&out, &err};
    for (int k = 0; k < 2; ++k) {
      if (*read_fds[k] < 0 || fds[k].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(*read_fds[k], buf, sizeof buf);
      if (n > 0) {
        texts[k]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(*read_fds[k]);
        *read_fds[k] = -1;
      }
    }
    if (in_fd >= 0 && fds[2].revents != 0) {
      const ssize_t n = write(in_fd, input.data() + sent, input.size() - sent);
      if (n > 0) sent += static_cast<std::size_t>(n);
      if ((n < 0 && errno != EINTR && errno != EAGAIN) || sent == input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  sigaction(SIGPIPE, &previous, nullptr);
}

// The command that runs `program` with exactly the argument vector `args`,
// its name included, on this host. Under an emulator the vector goes through
// the emulator's own argv[0] option, and an empty vector cannot be expressed.
inline std::vector<std::string> command_for(const char* program,
                                            const std::vector<std::string>& args) {
  std::vector<std::string> command = emulator();
  if (!command.empty()) {
    command.push_back("-0");
    command.push_back(args.empty() ? std::string() : args[0]);
    command.push_back(program);
    command.insert(command.end(), args.begin() + (args.empty() ? 0 : 1), args.end());
  } else {
    command = args;
  }
  return command;
}

// Runs `program` with exactly the argument vector `args`, its name included,
// so an empty vector runs it with no arguments at all, and with exactly the
// environment `env` ("NAME=value" entries; empty by default). Under an
// emulator an empty vector cannot be expressed: callers skip that case there.
inline Outcome run_program(const char* program, const std::vector<std::string>& args,
                           Stdout where = Stdout::pipe, const Stdin& input = {},
                           const std::vector<std::string>& env = {}) {
  std::vector<std::string> command = command_for(program, args);
  const std::string path = schemehash_test::emulator().empty() ? program : command[0];

  int out[2];
  int err[2];
  int in[2] = {-1, -1};
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  if (input.text && pipe(in) != 0) return {};
  std::vector<std::string> environment = env;
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (input.text) {
      dup2(in[0], 0);
      close(in[0]);
      close(in[1]);
    } else if (!input.path.empty()) {
      const int fd = open(input.path.c_str(), O_RDONLY);
      if (fd < 0) _exit(126);
      dup2(fd, 0);
      close(fd);
    }
    dup2(err[1], 2);
    if (where == Stdout::pipe) {
      dup2(out[1], 1);
    } else if (where == Stdout::dev_full) {
      dup2(open("/dev/full", O_WRONLY), 1);
    } else {
      close(1);
    }
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  if (input.text) close(in[0]);
  Outcome r;
  exchange(in[1], input.text ? *input.text : std::string(), out[0], r.out, err[0], r.err);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A directory of this test process's own, made once under the test
// framework's temporary directory, so that test runs of several builds at
// once never share a scratch file; it goes, with everything in it, when the
// process exits (a forked child leaves with _exit, which keeps it).
struct private_directory {
  std::string path;
  bool made = false;
  private_directory() {
    std::string templ = ::testing::TempDir() + "/schemehash-test-XXXXXX";
    made = mkdtemp(templ.data()) != nullptr;
    path = made ? templ : ::testing::TempDir();
  }
  ~private_directory() {
    if (made) {
      nftw(
          path.c_str(),
          [](const char* name, const struct stat*, int, FTW*) {
            static_cast<void>(std::remove(name));
            return 0;
          },
          16, FTW_DEPTH | FTW_PHYS);
    }
  }
  private_directory(const private_directory&) = delete;
  private_directory& operator=(const private_directory&) = delete;
};

inline const std::string& private_dir() {
  static const private_directory dir;
  return dir.path;
}

}  // namespace schemehash_test
