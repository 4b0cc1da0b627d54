// Whole programs, from process start to exit: posix_spawn of the program,
// standard input from a file, standard output on /dev/null, then waitpid.
//
// - cli/ours, cli/trivial-c, cli/trivial-c-dynamic: the printer with one
//   password beside a trivial C program that prints the same 131 bytes
//   (bench/trivial_print.c), linked statically (the floor that any program
//   pays for exec and exit) and linked as the printer is, against the shared
//   C library.
// - one-value/<what>/ours and one-value/<what>/<peer>: one value made or
//   checked as a script pays for it, schemehash-make or schemehash-verify
//   beside the peer tool that does the same job, the password on standard
//   input for both where the peer reads it there (mkpasswd -s) and as an
//   argument where it takes it only so (htpasswd -b). A peer that is not
//   installed is skipped.
//
// Wall-clock time per run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char password[] = "correct horse";

// A private file: its path, removed at exit.
std::string scratch_file(const char* name, const std::string& text) {
  static const std::string dir = [] {
    char templ[] = "/tmp/schemehash-cli-bench-XXXXXX";
    const char* made = mkdtemp(templ);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  const std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "w");
  if (f != nullptr) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  return path;
}

// The password followed by a line feed, for standard input.
const std::string& password_file() {
  static const std::string path = scratch_file("password", std::string(password) + "\n");
  return path;
}

void bm_spawn(benchmark::State& state, std::vector<std::string> args, int want_status) {
  if (access(args[0].c_str(), X_OK) != 0) {
    state.SkipWithError((args[0] + " is not installed").c_str());
    return;
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, password_file().c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != want_status) {
      state.SkipWithError((args[0] + " did not exit as it should").c_str());
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

void add(const std::string& name, std::vector<std::string> args, int want_status = 0) {
  benchmark::RegisterBenchmark(name.c_str(), bm_spawn, std::move(args), want_status)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
}

// The {SSHA} value of the password with the salt "salt", and a line of an
// htpasswd file with its {SHA}, both for the checks.
constexpr char ssha[] = "{SSHA}LhKrkM9Fy+zlstjdD7Kv2s6QvhBzYWx0";
constexpr char htpasswd_sha[] = "u:{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=\n";

const bool registered = [] {
  const std::string make = SCHEMEHASH_MAKE_PATH;
  const std::string verify = SCHEMEHASH_VERIFY_PATH;
  add("cli/ours", {SCHEMEHASH_CLI_PATH, password});
  add("cli/trivial-c", {SCHEMEHASH_TRIVIAL_PATH});
  add("cli/trivial-c-dynamic", {SCHEMEHASH_TRIVIAL_DYNAMIC_PATH});

  add("one-value/SHA512-CRYPT/ours", {make, "-s", "SHA512-CRYPT"});
  add("one-value/SHA512-CRYPT/mkpasswd", {"/usr/bin/mkpasswd", "-m", "sha512crypt", "-s"});
  add("one-value/MD5-CRYPT/ours", {make, "-s", "MD5-CRYPT"});
  add("one-value/MD5-CRYPT/mkpasswd", {"/usr/bin/mkpasswd", "-m", "md5crypt", "-s"});
  add("one-value/YESCRYPT/ours", {make, "-s", "YESCRYPT"});
  add("one-value/YESCRYPT/mkpasswd", {"/usr/bin/mkpasswd", "-m", "yescrypt", "-s"});
  add("one-value/APR1/ours", {make, "-s", "APR1"});
  add("one-value/APR1/htpasswd", {"/usr/bin/htpasswd", "-nbm", "u", password});
  add("one-value/BCRYPT-10/ours", {make, "-s", "BCRYPT-2Y"});
  add("one-value/BCRYPT-10/htpasswd", {"/usr/bin/htpasswd", "-nbB", "-C", "10", "u", password});
  add("one-value/SSHA/ours", {make, "-s", "SSHA"});
  add("one-value/SSHA/slappasswd", {"/usr/sbin/slappasswd", "-h", "{SSHA}", "-T", password_file()});
  add("one-value/verify-SSHA/ours", {verify, ssha});
  add("one-value/verify-SSHA/htpasswd",
      {"/usr/bin/htpasswd", "-vb", scratch_file("htpasswd", htpasswd_sha), "u", password});
  return true;
}();

}  // namespace
