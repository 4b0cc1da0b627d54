#include "cli/output.hpp"

#include <unistd.h>

#include <cerrno>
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

// Writes out what the buffer holds; the errno value of a failure, else 0.
int write_output() {
  const int error = write_all(out.data, out.used);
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
}

int write_all(const char* data, std::uint32_t n) {
  std::uint32_t done = 0;
  while (done < n) {
    const ssize_t w = write(STDOUT_FILENO, data + done, n - done);
    if (w < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    done += static_cast<std::uint32_t>(w);
  }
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

void finish(int status) {
  if (wipe_program != nullptr) {
    wipe_program();
  }
  password_wipe();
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
