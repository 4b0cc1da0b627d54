#include "cli/output.hpp"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/password_reader.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::cli {

namespace {

struct output {
  char data[1 << 16];
  std::uint32_t used = 0;
  bool failed = false;
};

output out;
const char* program_name = "schemehash";
void (*wipe_program)() = nullptr;

// Standard output when it is a regular file: where it stood when the
// program started (for a file opened to append, its size then), and how
// many bytes of whole lines the program has written to it since.
struct output_file {
  bool regular = false;
  off_t start = 0;
  std::uint64_t written = 0;
};

output_file file;

// Whether SIGXFSZ had its default action when the program started: then
// it is ignored for the length of each write, so that passing the
// file-size limit fails the write (EFBIG), which keep_whole_lines mends,
// instead of ending the process in the middle of a line.
bool xfsz_default = false;

struct ignoring_xfsz {
  ignoring_xfsz() {
    if (xfsz_default) {
      static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
    }
  }
  ~ignoring_xfsz() {
    if (xfsz_default) {
      static_cast<void>(std::signal(SIGXFSZ, SIG_DFL));
    }
  }
  ignoring_xfsz(const ignoring_xfsz&) = delete;
  ignoring_xfsz& operator=(const ignoring_xfsz&) = delete;
};

// After `done` bytes of `data` went out and the rest did not: cuts the file
// back to the end of the last whole line, which lies in `data` or before
// it.
void keep_whole_lines(const char* data, std::uint32_t done) {
  std::uint32_t whole = done;
  while (whole > 0U && data[whole - 1U] != '\n') {
    --whole;
  }
  file.written += whole;
  if (file.regular && whole != done) {
    const auto end = static_cast<off_t>(static_cast<std::uint64_t>(file.start) + file.written);
    static_cast<void>(ftruncate(STDOUT_FILENO, end));
    static_cast<void>(lseek(STDOUT_FILENO, end, SEEK_SET));
  }
}

// Writes out what the buffer holds; the errno value of a failure, else 0.
int write_output() {
  const int error = write_lines(out.data, out.used);
  if (error != 0) {
    out.failed = true;
    return error;
  }
  out.used = 0;
  return 0;
}

}  // namespace

void output_start(const char* program, void (*wipe)()) {
  program_name = program;
  wipe_program = wipe;
  static_cast<void>(prctl(PR_SET_DUMPABLE, 0, 0, 0, 0));
#if defined(__GLIBC__)
  // Argon2's memory, a large block a value, goes back to the system when
  // the value is made (a fixed threshold: glibc raises a sliding one past
  // the first such block and keeps the next ones), and the threads of a
  // batch, which allocate little else, share one arena, so that the memory
  // in use is what the values hold and the memory budget can count it.
  static_cast<void>(mallopt(M_MMAP_THRESHOLD, 1 << 20));
  static_cast<void>(mallopt(M_ARENA_MAX, 1));
#endif
  struct sigaction was {};
  xfsz_default = sigaction(SIGXFSZ, nullptr, &was) == 0 && was.sa_handler == SIG_DFL;
  struct stat st {};
  if (fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    const off_t at = lseek(STDOUT_FILENO, 0, SEEK_CUR);
    if (flags >= 0 && at >= 0) {
      file.regular = true;
      file.start = (flags & O_APPEND) != 0 ? st.st_size : at;
    }
  }
}

int write_lines(const char* data, std::uint32_t n) {
  const ignoring_xfsz ignoring;
  std::uint32_t done = 0;
  while (done < n) {
    const ssize_t w = write(STDOUT_FILENO, data + done, n - done);
    if (w < 0 && errno == EINTR) {
      continue;
    }
    if (w <= 0) {
      const int error = w < 0 ? errno : EIO;
      keep_whole_lines(data, done);
      return error;
    }
    done += static_cast<std::uint32_t>(w);
  }
  file.written += n;
  return 0;
}

void flush_output() {
  const int error = write_output();
  if (error != 0) {
    fail_errno("cannot write to standard output", error);
  }
}

void put(const char* text, std::uint32_t n) {
  if (n > sizeof out.data - out.used) {
    flush_output();
  }
  mem_copy(out.data + out.used, n, text);
  out.used += n;
}

void finish_wipes() {
  if (wipe_program != nullptr) {
    wipe_program();
  }
  password_wipe();
}

void finish(int status) {
  finish_wipes();
  std::exit(status);
}

void print_and_exit(const char* text) {
  put(text, str_length(text));
  flush_output();
  finish(0);
}

void report(const char* message) { std::fprintf(stderr, "%s: %s\n", program_name, message); }

void fail(const char* message, const char* detail) {
  if (!out.failed) {
    static_cast<void>(write_output());
  }
  if (detail != nullptr) {
    std::fprintf(stderr, "%s: %s%s\n", program_name, message, detail);
  } else {
    report(message);
  }
  finish(2);
}

void fail_errno(const char* message, int error) {
  if (!out.failed) {
    static_cast<void>(write_output());
  }
  std::fprintf(stderr, "%s: %s: %s\n", program_name, message, std::strerror(error));
  finish(2);
}

}  // namespace schemehash::cli
