#pragma once

// Standard output and the one line of standard error of the programs that
// read passwords. Standard output goes through a buffer of our own, written
// with write(2), so that a failure is seen at the write that fails; the
// buffer only ever holds whole lines, and standard output only ever ends in
// one: when a write to a regular file fails or falls short (a full disk,
// the file-size limit), the file is cut back to the end of its last whole
// line, never below what it held when the program started. Every failure
// ends through `fail`, which writes out the whole lines made so far, then
// one line on standard error, and ends the process with status 2.
//
// While the programs run they hold passwords: output_start keeps them out
// of core dumps and out of reach of other processes of the same user
// (PR_SET_DUMPABLE). SIGXFSZ is ignored while standard output is written,
// so that passing the file-size limit is a failed write, which the rule
// above mends, rather than the end of the process in the middle of a line.

#include <cstdint>

namespace schemehash::cli {

// The name that begins every message ("schemehash-make"), and a function
// that wipes the program's own secrets before it ends (or null). Set once,
// at the start of main.
void output_start(const char* program, void (*wipe)());

// Appends `n` bytes to the buffer, writing it out first when they do not
// fit; a failed write ends the process through fail_errno.
void put(const char* text, std::uint32_t n);

// Writes out what the buffer holds; a failed write ends the process.
void flush_output();

// Writes `n` bytes of whole lines to standard output: 0, or the errno value
// of a failure, after which a regular file ends at the last whole line
// written.
int write_lines(const char* data, std::uint32_t n);

// Wipes the passwords and the program's secrets and ends with `status`.
[[noreturn]] void finish(int status);

// The wipes of finish, for a path that ends the process another way.
void finish_wipes();

// Prints `text` on standard output and ends with status 0 (--help,
// --version).
[[noreturn]] void print_and_exit(const char* text);

// "PROGRAM: MESSAGE DETAIL" on standard error, after the whole lines made
// so far; status 2.
[[noreturn]] void fail(const char* message, const char* detail = nullptr);

// "PROGRAM: MESSAGE: strerror(error)" on standard error; status 2.
[[noreturn]] void fail_errno(const char* message, int error);

// The line that `fail` prints, printed now, for a path that must end the
// process itself (without flushing the buffer).
void report(const char* message);

}  // namespace schemehash::cli
