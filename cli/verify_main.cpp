// schemehash-verify STORED
//
// Checks a password against the stored scheme value STORED ("{SHA}...",
// "{SSHA}...", a 64-character salted MD5 value, ...; see scheme_verify.hpp)
// and exits 0 when it matches, 1 when it does not, 2 when STORED cannot be
// read or the password cannot be had. The password is the first line of
// standard input, without its line feed and a carriage return right before
// it, never an argument, so that it does not show in the process list; at
// end of input without a line feed the bytes read are the password, and an
// empty input is the empty password. It may be up to 65536 bytes long.
//
// When standard input is a terminal, the program prompts "Password: " on the
// controlling terminal (/dev/tty) and reads with echo turned off. The prompt
// goes to the terminal rather than to standard error because standard error
// carries only the one line that explains a status of 2: a script that keeps
// standard error sees nothing for 0 and 1, while the person at the terminal
// still sees the prompt. The terminal settings are restored on every path,
// also when SIGINT, SIGTERM, SIGHUP or SIGQUIT arrive while echo is off (the
// handler restores them and raises the signal again).
//
// Standard output is never written. The password buffer is wiped before the
// process exits.

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "schemehash/support/bytes.hpp"
#include "schemehash/verify/scheme_verify.hpp"

namespace {

// The longest password taken; a longer first line is refused with status 2.
constexpr std::uint32_t max_password = 65536;

// The password, and room for a carriage return after it. A zero-filled
// static, so that no initialiser runs before main and the signal handler can
// wipe it.
std::uint8_t password[max_password + 1];

// What the signal handlers must undo while echo is off.
termios saved_termios;
volatile std::sig_atomic_t echo_off = 0;
volatile std::sig_atomic_t prompt_fd = -1;

constexpr int restoring_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int restoring_signal_count = sizeof restoring_signals / sizeof restoring_signals[0];
struct sigaction previous_actions[restoring_signal_count];
bool handler_installed[restoring_signal_count];

constexpr char unreadable[] =
    "cannot read the stored value: it is none of {MD4}, {MD5}, {RMD160}, {SHA}, {SMD5}, {SSHA} "
    "with Base64, or a 64-character salted MD5 value";

[[noreturn]] void finish(int status) {
  schemehash::mem_zero(password, sizeof password);
  std::exit(status);
}

[[noreturn]] void fail(const char* message) {
  std::fprintf(stderr, "schemehash-verify: %s\n", message);
  finish(2);
}

void put_newline(int fd) {
  if (fd >= 0 && write(fd, "\n", 1) != 1) {
    // Nothing else to do: the newline only tidies the terminal.
  }
}

// Only async-signal-safe calls: the terminal comes back as it was, the
// password goes, and the signal is raised again with its default action,
// which ends the process once the handler returns.
void restore_and_reraise(int signo) {
  if (echo_off != 0) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
    put_newline(prompt_fd);
  }
  schemehash::mem_zero(password, sizeof password);
  signal(signo, SIG_DFL);
  raise(signo);
}

// Signals that were ignored when the program started stay ignored.
void install_handlers() {
  for (int i = 0; i < restoring_signal_count; ++i) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = restore_and_reraise;
    sigemptyset(&action.sa_mask);
    for (const int s : restoring_signals) sigaddset(&action.sa_mask, s);
    handler_installed[i] = sigaction(restoring_signals[i], nullptr, &previous_actions[i]) == 0 &&
                           previous_actions[i].sa_handler != SIG_IGN &&
                           sigaction(restoring_signals[i], &action, nullptr) == 0;
  }
}

void remove_handlers() {
  for (int i = 0; i < restoring_signal_count; ++i) {
    if (handler_installed[i]) sigaction(restoring_signals[i], &previous_actions[i], nullptr);
  }
}

enum class read_result { ok, failed, too_long };

// Reads the first line into `password`, one byte per read, so that nothing
// after the line feed is consumed: what follows stays for the next reader of
// the same input. Ends at the line feed (dropping one carriage return right
// before it) or at end of input.
read_result read_first_line(std::uint32_t* len) {
  std::uint32_t n = 0;
  std::uint8_t c = 0;
  read_result result = read_result::ok;
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0) {
      if (errno == EINTR) continue;
      result = read_result::failed;
      break;
    }
    if (got == 0) break;
    if (c == '\n') {
      if (n > 0 && password[n - 1] == '\r') --n;
      break;
    }
    if (n == sizeof password) {
      result = read_result::too_long;
      break;
    }
    password[n++] = c;
  }
  schemehash::mem_zero(&c, 1);
  if (result == read_result::ok && n > max_password) result = read_result::too_long;
  *len = n;
  return result;
}

// The same from a terminal: echo off while the line is typed, the prompt
// and the closing newline on the controlling terminal. TCSAFLUSH drops what
// was typed ahead before the prompt (it would have been echoed) and what
// follows the line (it was typed blind, and must not reach the shell).
read_result read_from_terminal(std::uint32_t* len) {
  if (tcgetattr(STDIN_FILENO, &saved_termios) != 0) return read_result::failed;
  termios quiet = saved_termios;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);

  install_handlers();
  echo_off = 1;  // before the change, so that no signal can slip in between
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
    const int error = errno;
    echo_off = 0;
    remove_handlers();
    errno = error;
    return read_result::failed;
  }
  // Without a controlling terminal there is no prompt; echo is off all the same.
  prompt_fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  static const char prompt[] = "Password: ";
  if (prompt_fd >= 0 && write(prompt_fd, prompt, sizeof prompt - 1) < 0) {
    // A prompt that cannot be shown does not stop the password being read.
  }

  const read_result result = read_first_line(len);
  const int error = errno;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
  echo_off = 0;
  const int fd = prompt_fd;
  put_newline(fd);
  prompt_fd = -1;
  if (fd >= 0) close(fd);
  remove_handlers();
  errno = error;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fail("usage: schemehash-verify STORED (the password is the first line of standard input)");
  }
  const char* stored = argv[1];

  // A value that cannot be read is reported before anyone types a password.
  if (schemehash::scheme_verify(nullptr, 0, stored) < 0) fail(unreadable);

  std::uint32_t len = 0;
  const bool terminal = isatty(STDIN_FILENO) != 0;
  const read_result got = terminal ? read_from_terminal(&len) : read_first_line(&len);
  if (got == read_result::failed) {
    const int error = errno;
    std::fprintf(stderr, "schemehash-verify: cannot read the password from %s: %s\n",
                 terminal ? "the terminal" : "standard input", std::strerror(error));
    finish(2);
  }
  if (got == read_result::too_long) {
    fail("the password is longer than 65536 bytes");
  }

  const std::int32_t match = schemehash::scheme_verify(password, len, stored);
  if (match < 0) fail(unreadable);
  finish(match == 0 ? 0 : 1);
}
