#pragma once

// Runs the built program as a child process with an exact argument vector and
// captures its standard output, standard error and exit status.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// The command that runs target binaries on this host: empty natively, the
// emulator (with its options) for a cross build.
inline std::vector<std::string> emulator() {
  std::vector<std::string> words;
  std::istringstream in(SCHEMEHASH_TEST_EMULATOR);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

inline std::string drain(int fd) {
  std::string s;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      s.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  return s;
}

// Runs `program` with exactly the argument vector `args`, its name included,
// so an empty vector runs it with no arguments at all. Under an emulator the
// vector goes through the emulator's own argv[0] option, and an empty vector
// cannot be expressed: callers skip that case there.
inline Outcome run_program(const char* program, const std::vector<std::string>& args,
                       Stdout where = Stdout::pipe) {
  std::vector<std::string> command = emulator();
  std::string path = program;
  if (!command.empty()) {
    command.push_back("-0");
    command.push_back(args.empty() ? std::string() : args[0]);
    command.push_back(program);
    command.insert(command.end(), args.begin() + (args.empty() ? 0 : 1), args.end());
    path = command[0];
  } else {
    command = args;
  }

  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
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
    char* envp[] = {nullptr};
    execve(path.c_str(), argv.data(), envp);
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Outcome r;
  r.out = drain(out[0]);
  r.err = drain(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace schemehash_test
