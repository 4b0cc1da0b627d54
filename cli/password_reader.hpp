#pragma once

// The password reader of the programs: one password from standard input,
// never from the command line, so that it stays out of the process list.
//
// From a pipe or a file, the password is the first line of standard input,
// without its line feed and one carriage return right before it; at end of
// input without a line feed it is the bytes read, and an empty input is the
// empty password. Standard input is read one byte at a time, so nothing after
// the first line feed is consumed: it stays for the next reader.
//
// From a terminal, the prompt goes to the controlling terminal (/dev/tty),
// never to standard error, and the line is read with echo off. The terminal
// comes back as it was on every path:
//  - when the program is stopped at the prompt (the suspend key, SIGTSTP,
//    SIGTTIN, SIGTTOU), echo is turned back on before it stops; when it is
//    continued in the foreground, echo goes off again and the prompt is shown
//    again, and the password is typed again from its start;
//  - when a signal whose default action ends the process arrives (SIGINT,
//    SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGPIPE, the real-time
//    signals, ...), the terminal is restored, every buffer is wiped, and the
//    signal is raised again with its default action, so that the process
//    ends by that signal as it would have.
// Signals that were ignored when the program started stay ignored. The
// handlers are in place only while the terminal is read.
//
// The passwords live in the reader's own static buffers, which no initialiser
// has to set up before main and which a signal handler can wipe.

#include <cstdint>

namespace schemehash::cli {

// The longest password taken; a longer line is refused.
constexpr std::uint32_t password_max = 65536;

enum class password_status : std::int32_t {
  ok,        // `bytes` and `length` hold the password
  end,       // password_next_line only: end of input before any byte
  failed,    // standard input or the terminal could not be read; `error` says why
  too_long,  // the line is longer than password_max bytes
  mismatch,  // the two entries at the terminal differ; both are wiped
};

struct password_result {
  password_status status;
  int error;                  // the errno value of a failure, else 0
  bool terminal;              // read at the terminal after a prompt (password_read only)
  const std::uint8_t* bytes;  // in the reader's buffer, valid until password_wipe
  std::uint32_t length;
};

// Reads one password. At a terminal it prompts with `prompt`; when `confirm`
// is not null it then prompts with `confirm` for the same password once more
// and gives `mismatch` unless the two are equal byte for byte (compared in
// constant time). From a pipe or a file there is one line and no prompt.
//   password_read("Password: ", nullptr)
//   password_read("New password: ", "Re-enter new password: ")
password_result password_read(const char* prompt, const char* confirm);

// The next line of standard input by the same rules, never with a prompt, for
// a stream of passwords one per line: `end` at end of input when no byte of a
// new line was read. Each call overwrites the password of the one before.
password_result password_next_line();

// Wipes every buffer the reader holds a password in.
void password_wipe();

}  // namespace schemehash::cli
