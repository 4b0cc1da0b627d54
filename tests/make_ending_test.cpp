// How schemehash-make --batch ends when it cannot go on: its output only
// ever holds whole lines (a full file, a file-size limit, a signal at any
// point), it keeps to its memory budget, and it leaves no password behind
// in a core dump. Each case runs the program as a process of its own, with
// its standard output a file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_process.hpp"

namespace {

bool under_emulator() { return !schemehash_test::emulator().empty(); }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

std::string temp_path(const std::string& name) {
  return schemehash_test::private_dir() + "/" + name;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A child of schemehash-make with `args`: standard input the file `in` (or,
// with `keep_input`, a pipe the test holds open, its first bytes `pipe_text`),
// standard output the file `out` (opened to append when `append`),
// standard error a file, the given limits. The caller waits for it.
struct child {
  pid_t pid = -1;
  int input = -1;  // the pipe's write end, with keep_input
  std::string err_path;
};

struct limits {
  rlim_t file_size = RLIM_INFINITY;
  rlim_t core = 0;
  bool set_core = false;
};

child start(const std::vector<std::string>& args, const std::string& in, const std::string& out,
            bool append, const limits& lim, bool keep_input = false,
            const std::string& pipe_text = "", const std::string& cwd = "") {
  std::vector<std::string> argv = {"schemehash-make"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> command = schemehash_test::command_for(SCHEMEHASH_MAKE_PATH, argv);
  const std::string path = under_emulator() ? command[0] : SCHEMEHASH_MAKE_PATH;
  child c;
  c.err_path = out + ".err";
  int fds[2] = {-1, -1};
  if (keep_input && pipe(fds) != 0) return c;
  c.pid = fork();
  if (c.pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(120);
    const int in_fd = keep_input ? fds[0] : open(in.c_str(), O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0600);
    const int err_fd = open(c.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(121);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (keep_input) close(fds[1]);
    const rlimit fsize{lim.file_size, lim.file_size};
    setrlimit(RLIMIT_FSIZE, &fsize);
    if (lim.set_core) {
      const rlimit core{lim.core, lim.core};
      setrlimit(RLIMIT_CORE, &core);
    }
    signal(SIGPIPE, SIG_DFL);
    std::vector<char*> v;
    for (auto& a : command) v.push_back(a.data());
    v.push_back(nullptr);
    execv(path.c_str(), v.data());
    _exit(127);
  }
  if (keep_input) {
    close(fds[0]);
    c.input = fds[1];
    if (!pipe_text.empty()) {
      EXPECT_EQ(write(c.input, pipe_text.data(), pipe_text.size()),
                static_cast<ssize_t>(pipe_text.size()));
    }
  }
  return c;
}

int wait_for(const child& c, rusage* usage = nullptr) {
  int status = 0;
  rusage ignored{};
  EXPECT_EQ(wait4(c.pid, &status, 0, usage != nullptr ? usage : &ignored), c.pid);
  if (c.input >= 0) close(c.input);
  return status;
}

// Passwords one per line; the unsalted schemes make the same values for
// them every time, so that a cut output can be compared with the whole.
std::string many_lines(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "password " + std::to_string(i) + "\n";
  return text;
}

const std::vector<std::string> digests = {"--batch", "-s", "MD4", "-s", "SHA512"};

// The whole output of `args` for the input file, made once.
std::string whole_output(const std::vector<std::string>& args, const std::string& in) {
  const std::string out = temp_path("whole.out");
  const child c = start(args, in, out, false, {});
  const int status = wait_for(c);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(c.err_path);
  return read_file(out);
}

// `cut` is what a run wrote: whole lines only, each the line of the whole
// output at its place.
void expect_whole_lines_of(const std::string& cut, const std::string& whole) {
  ASSERT_LE(cut.size(), whole.size());
  EXPECT_EQ(cut, whole.substr(0, cut.size())) << "lines out of place";
  if (!cut.empty()) {
    EXPECT_EQ(cut.back(), '\n') << "a cut line at the end";
  }
}

// The file-size limit (and so a full disk, which fails the same write) in
// the middle of a line: the file ends at the last whole line, and a file
// opened to append keeps what it held before the run.
TEST(MakeEnding, AFileThatCannotTakeMoreEndsAtItsLastWholeLine) {
  const std::string in = temp_path("limit.in");
  write_file(in, many_lines(under_emulator() ? 20000 : 200000));
  const std::string whole = whole_output(digests, in);
  const std::string out = temp_path("limit.out");
  for (const char* jobs : {"1", "4"}) {
    for (const bool append : {false, true}) {
      SCOPED_TRACE(std::string("jobs ") + jobs + (append ? ", appending" : ""));
      const std::string before = append ? "a line the file held before\n" : "";
      write_file(out, before);
      std::vector<std::string> args = digests;
      args.insert(args.end(), {"--jobs", jobs});
      limits lim;
      lim.file_size = 100003;  // not a multiple of any line's length
      const child c = start(args, in, out, append, lim);
      const int status = wait_for(c);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 2);
      EXPECT_EQ(read_file(c.err_path),
                "schemehash-make: cannot write to standard output: File too large\n");
      const std::string got = read_file(out);
      ASSERT_EQ(got.substr(0, before.size()), before);
      const std::string made = got.substr(before.size());
      EXPECT_GT(made.size(), 0U);
      EXPECT_LE(got.size(), 100003U);
      expect_whole_lines_of(made, whole);
    }
  }
}

// TERM, INT and HUP at random points of a run: the run ends by that signal,
// and its output holds whole lines, each in its place.
TEST(MakeEnding, ASignalAnywhereEndsTheOutputAtALineBoundary) {
  const std::string in = temp_path("signal.in");
  write_file(in, many_lines(under_emulator() ? 20000 : 1000000));
  const std::string whole = whole_output(digests, in);
  const std::string out = temp_path("signal.out");
  std::mt19937 rng(20270104);  // reproducible delays
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  const int runs = under_emulator() ? 3 : 12;
  for (int r = 0; r < runs; ++r) {
    const int signo = signals[r % 3];
    const auto delay = std::chrono::microseconds(rng() % 60000);
    std::vector<std::string> args = digests;
    args.insert(args.end(), {"--jobs", r % 2 == 0 ? "1" : "4"});
    SCOPED_TRACE(::testing::Message() << "signal " << signo << " after " << delay.count() << " us, "
                                      << args.back() << " jobs");
    const child c = start(args, in, out, false, {});
    std::this_thread::sleep_for(delay);
    kill(c.pid, signo);
    const int status = wait_for(c);
    const std::string got = read_file(out);
    if (WIFEXITED(status)) {
      // The run was over before the signal came.
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(got, whole);
      continue;
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signo);
    EXPECT_EQ(read_file(c.err_path), "");
    expect_whole_lines_of(got, whole);
  }
}

// A run whose input stays open (a pipe with nothing more to read) stops at
// a signal all the same: the reader is woken from its read.
TEST(MakeEnding, ASignalStopsARunWaitingForInput) {
  const std::string out = temp_path("waiting.out");
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const child c = start({"--batch", "--jobs", jobs, "-s", "MD5"}, "", out, false, {}, true,
                          "first\nsecond\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(under_emulator() ? 1500 : 200));
    kill(c.pid, SIGTERM);
    const int status = wait_for(c);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(read_file(out), "{MD5}iwTV43ddKY54RV78XKQE1Q==\n{MD5}qfDmGhN9hqqdtTRl4IAWEg==\n");
  }
}

// Argon2's memory in flight keeps to the budget: with eight jobs and room
// for five values, five are made at a time, said once, and the peak memory
// shows it; every line is still made, in order.
TEST(MakeEnding, KeepsTheValuesInFlightWithinTheMemoryBudget) {
  const std::size_t n = under_emulator() ? 40 : 300;
  const std::string in = temp_path("budget.in");
  write_file(in, many_lines(n));
  const std::string out = temp_path("budget.out");
  // A forked child's peak counts the test process's own pages until its
  // exec, so the peak is taken against a run of the program that holds
  // next to nothing, started the same way just before.
  const std::string empty = temp_path("budget.empty");
  write_file(empty, "");
  rusage idle{};
  const child before = start({"--batch", "-s", "MD5"}, empty, temp_path("budget.idle"), false, {});
  ASSERT_TRUE(WIFEXITED(wait_for(before, &idle)));
  const child c = start({"--batch", "--jobs", "8", "--memory-budget", "40", "-s", "ARGON2ID",
                         "--memory", "8192", "--passes", "1", "--lanes", "1"},
                        in, out, false, {});
  rusage usage{};
  const int status = wait_for(c, &usage);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(c.err_path),
            "schemehash-make: 8 values of 8 MiB at once would pass the memory budget of 40 MiB: "
            "making 5 at a time\n");
  const std::string got = read_file(out);
  std::size_t lines = 0;
  for (const char ch : got) lines += ch == '\n' ? 1U : 0U;
  EXPECT_EQ(lines, n);
  if (!sanitized && !under_emulator()) {
    // Five values of 8 MiB and a few MiB of chunks and stacks above the
    // idle run; eight at once would be 64 MiB.
    EXPECT_LT(usage.ru_maxrss, idle.ru_maxrss + 44L * 1024L)
        << "KiB at the peak, against " << idle.ru_maxrss << " idle";
  }
}

// A batch killed in the middle (SIGQUIT, whose default action dumps core)
// leaves no core file with its passwords: the program keeps itself out of
// core dumps while it holds them. A process that may dump shows that cores
// are written here at all.
TEST(MakeEnding, LeavesNoCoreDumpWithPasswords) {
  if (under_emulator()) GTEST_SKIP() << "qemu writes its own cores";
  const std::string dir = temp_path("cores");
  mkdir(dir.c_str(), 0700);
  const std::string core = dir + "/core";
  std::remove(core.c_str());
  // The control: a shell that dumps core on SIGQUIT where cores are written.
  const pid_t control = fork();
  if (control == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &unlimited);
    signal(SIGQUIT, SIG_DFL);
    pause();
    _exit(0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(control, SIGQUIT);
  int status = 0;
  waitpid(control, &status, 0);
  struct stat st {};
  if (!WIFSIGNALED(status) || !WCOREDUMP(status) || stat(core.c_str(), &st) != 0) {
    GTEST_SKIP() << "this machine writes no core files where the test can see them";
  }
  std::remove(core.c_str());

  limits lim;
  lim.set_core = true;
  lim.core = RLIM_INFINITY;
  const child c = start({"--batch", "--jobs", "3", "-s", "SSHA"}, "", temp_path("core.out"), false,
                        lim, true, "a secret password\nanother secret\n", dir);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(c.pid, SIGQUIT);
  status = wait_for(c);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGQUIT);
  EXPECT_FALSE(WCOREDUMP(status));
  EXPECT_NE(stat(core.c_str(), &st), 0) << "a core file was written";
}

// A run whose write fails while its reader waits on an input that stays
// open: at the program's very last moment (its exit_group, caught by gdb,
// whose gcore dumps it) no copy of any password is left in its memory, on
// any thread's stack included, for the digest schemes' path and the slow
// schemes' alike.
TEST(MakeEnding, LeavesNoPasswordInMemoryAtExit) {
  if (under_emulator() || sanitized) GTEST_SKIP() << "gdb drives native, plain builds only";
  if (system("gdb --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no gdb";
  const std::string fifo = temp_path("remnants.fifo");
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string core = temp_path("remnants.core");
  const char* runs[] = {"--jobs 3 -s SSHA -s MD5", "--jobs 1 -s SSHA512",
                        "--jobs 3 -s SHA512-CRYPT --rounds 1000",
                        "--jobs 2 -s PBKDF2-SHA256 --rounds 1000"};
  for (const char* args : runs) {
    SCOPED_TRACE(args);
    // Held open for reading and writing, the pipe never ends for the
    // program, which waits for more after the lines below.
    const int keep = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(keep, 0);
    std::string lines;
    for (int i = 0; i < 300; ++i) lines += "zebra-secret-" + std::to_string(i) + "\n";
    ASSERT_EQ(write(keep, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    std::remove(core.c_str());
    const std::string script = temp_path("remnants.gdb");
    write_file(script, "catch syscall exit_group\nrun --batch " + std::string(args) + " < " + fifo +
                           " > /dev/full 2> /dev/null\ngcore " + core + "\nkill\n");
    const schemehash_test::Outcome g = schemehash_test::run_program(
        "/usr/bin/gdb", {"gdb", "-batch", "-nx", "-x", script, "--args", SCHEMEHASH_MAKE_PATH});
    close(keep);
    const std::string dump = read_file(core);
    if (dump.empty()) GTEST_SKIP() << "gdb could not dump the process: " << g.err;
    EXPECT_EQ(dump.find("zebra-secret-"), std::string::npos);
  }
}

}  // namespace
