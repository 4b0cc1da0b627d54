#include "cli/password_reader.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::cli {
namespace {

// The password and its confirmation, each with room for a carriage return
// after the longest password. Zero-filled statics: nothing runs before main,
// and the signal handlers can wipe them.
constexpr std::uint32_t entry_size = password_max + 1;
alignas(4096) std::uint8_t entries[2][entry_size];

// Leaves the entries out of core dumps, should one ever be written (the
// programs turn core dumps off: output.hpp).
void keep_entries_out_of_dumps() {
  constexpr std::uintptr_t page = 4096;
  const std::uintptr_t size = (sizeof entries + page - 1U) / page * page;
  static_cast<void>(madvise(entries, size, MADV_DONTDUMP));
}

// What the signal handlers share with the reader. The handlers act only while
// `reading` is set; `quiet` says that echo may be off through our doing, so
// that the terminal must be put back as `saved_termios` has it.
termios saved_termios;
termios quiet_termios;
volatile std::sig_atomic_t reading = 0;
volatile std::sig_atomic_t quiet = 0;
volatile std::sig_atomic_t prompt_fd = -1;
volatile std::sig_atomic_t current_prompt = 0;
// How often the prompt has been shown again after a stop: a line that was
// begun before the stop is typed again from its start.
volatile std::sig_atomic_t restarts = 0;
// Set before the handlers are installed and only read by them.
const char* prompts[2];

// The signals handled while the terminal is read, and what they did before.
struct handled_signal {
  int signo;
  struct sigaction previous;
};
handled_signal handled[NSIG];
int handled_count = 0;
sigset_t handled_mask;

// Signals whose default action ends the process (with or without a core
// dump), SIGKILL aside; the real-time signals are added to them at run time.
constexpr int ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
    SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ,
    SIGSYS,    SIGPROF, SIGIO,   SIGPOLL, SIGPWR,  SIGVTALRM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Signals whose default action stops the process, SIGSTOP aside.
constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

std::uint32_t text_length(const char* text) { return text == nullptr ? 0 : str_length(text); }

void put(int fd, const char* text, std::uint32_t len) {
  if (fd >= 0 && len != 0 && write(fd, text, len) < 0) {
    // Nothing else to do: what goes to the terminal only guides the person there.
  }
}

bool in_foreground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// Async-signal-safe, as is everything below that a handler calls. Puts the
// terminal back and ends the prompt's line; TCSAFLUSH drops whatever was typed
// blind and not yet read, so that it never reaches the next reader.
void leave_quiet() {
  if (quiet != 0) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
    quiet = 0;
    put(prompt_fd, "\n", 1);
  }
}

// Turns echo off and shows the current prompt, when the process is in the
// foreground of its terminal: 1 when done, 0 in the background (where the
// terminal would stop it), -1 when the terminal refuses. Called with every
// handled signal blocked.
int enter_quiet() {
  if (!in_foreground()) return 0;
  quiet = 1;  // before the change, so that a failure half-way is undone too
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet_termios) != 0) return -1;
  const char* prompt = prompts[current_prompt];
  put(prompt_fd, prompt, text_length(prompt));
  return 1;
}

// Continued after a stop: echo off and the prompt again, unless the process
// is in the background, where its next read stops it once more.
void resume() {
  if (reading == 0 || !in_foreground()) return;
  // Still quiet: stopped by SIGSTOP, which no handler sees, or continued
  // without a stop. The prompt again on a line of its own all the same.
  if (quiet != 0) put(prompt_fd, "\n", 1);
  if (enter_quiet() == 1) restarts = restarts + 1;
}

void set_default_and_unblock(int signo, struct sigaction* was) {
  struct sigaction default_action;
  default_action.sa_handler = SIG_DFL;
  default_action.sa_flags = 0;
  sigemptyset(&default_action.sa_mask);
  sigaction(signo, &default_action, was);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// A stop at the prompt: the terminal as it was while stopped, then the stop
// itself by the default action. Back here once continued; the SIGCONT handler
// (run as soon as this one returns) shows the prompt again. When no SIGCONT is
// pending, the stop did not happen (the kernel discards these signals for a
// process group without a parent in its session) or SIGCONT is ignored, and
// the prompt comes back here.
void on_stop(int signo) {
  const int saved_errno = errno;
  leave_quiet();
  struct sigaction ours;
  set_default_and_unblock(signo, &ours);
  raise(signo);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  sigprocmask(SIG_BLOCK, &only, nullptr);
  sigaction(signo, &ours, nullptr);
  sigset_t pending;
  sigemptyset(&pending);
  if (sigpending(&pending) != 0 || sigismember(&pending, SIGCONT) != 1) resume();
  errno = saved_errno;
}

// Also after SIGSTOP, which no handler sees, and after a shell that took the
// terminal back while the process was stopped.
void on_continue(int) {
  const int saved_errno = errno;
  resume();
  errno = saved_errno;
}

// The terminal comes back as it was, the passwords go, and the signal is
// raised again with its default action, which ends the process.
void on_ending(int signo) {
  leave_quiet();
  password_wipe();
  set_default_and_unblock(signo, nullptr);
  raise(signo);
}

void handle(int signo, void (*handler)(int)) {
  for (int i = 0; i < handled_count; ++i) {
    if (handled[i].signo == signo) return;  // SIGIO and SIGPOLL are one signal
  }
  if (handled_count == NSIG) return;
  handled_signal& h = handled[handled_count];
  if (sigaction(signo, nullptr, &h.previous) != 0 || h.previous.sa_handler == SIG_IGN) return;
  struct sigaction action;
  action.sa_handler = handler;
  action.sa_mask = handled_mask;  // no handler interrupts another
  action.sa_flags = 0;            // no SA_RESTART: a read in progress ends with EINTR
  if (sigaction(signo, &action, nullptr) != 0) return;
  h.signo = signo;
  ++handled_count;
}

// Signals ignored when the program started stay ignored.
void install_handlers() {
  sigemptyset(&handled_mask);
  for (const int s : ending_signals) sigaddset(&handled_mask, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&handled_mask, s);
  for (const int s : stop_signals) sigaddset(&handled_mask, s);
  sigaddset(&handled_mask, SIGCONT);

  handled_count = 0;
  for (const int s : ending_signals) handle(s, on_ending);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) handle(s, on_ending);
  for (const int s : stop_signals) handle(s, on_stop);
  handle(SIGCONT, on_continue);
}

void remove_handlers() {
  for (int i = 0; i < handled_count; ++i) {
    sigaction(handled[i].signo, &handled[i].previous, nullptr);
  }
  handled_count = 0;
}

// Reads one line into `buf`, one byte per read, so that nothing after the
// line feed is consumed. Ends at the line feed (dropping one carriage return
// right before it) or at end of input; `*any` tells whether a byte or a line
// feed was read at all. A prompt shown again after a stop drops the bytes of
// the line read before it.
password_status read_line(std::uint8_t* buf, std::uint32_t* len, bool* any, int* error) {
  std::uint32_t n = 0;
  std::uint8_t c = 0;
  password_status status = password_status::ok;
  *any = false;
  for (;;) {
    const std::sig_atomic_t seen = restarts;
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (restarts != seen) {
      mem_zero(buf, n);
      n = 0;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      status = password_status::failed;
      break;
    }
    if (got == 0) break;
    *any = true;
    if (c == '\n') {
      if (n > 0 && buf[n - 1] == '\r') --n;
      break;
    }
    if (n == entry_size) {
      status = password_status::too_long;
      break;
    }
    buf[n++] = c;
  }
  mem_zero(&c, 1);
  if (status == password_status::ok && n > password_max) status = password_status::too_long;
  *len = n;
  return status;
}

password_result result_of(password_status status, int error, bool terminal, std::uint32_t len) {
  if (status != password_status::ok) {
    password_wipe();
    len = 0;
  }
  return {status, error, terminal, entries[0], len};
}

password_result read_from_pipe() {
  std::uint32_t len = 0;
  bool any = false;
  int error = 0;
  const password_status status = read_line(entries[0], &len, &any, &error);
  return result_of(status, error, false, len);
}

// Reads each prompt's line at the terminal with echo off, all of them under
// the handlers and with one change of the terminal settings: TCSAFLUSH drops
// what was typed ahead before the first prompt (it would have been echoed)
// and, at the end, what follows the last line (typed blind, it must not reach
// the shell).
password_result read_from_terminal(const char* prompt, const char* confirm) {
  if (tcgetattr(STDIN_FILENO, &saved_termios) != 0) {
    return result_of(password_status::failed, errno, true, 0);
  }
  quiet_termios = saved_termios;
  quiet_termios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  prompts[0] = prompt;
  prompts[1] = confirm;
  current_prompt = 0;
  // Without a controlling terminal there is no prompt; echo is off all the same.
  prompt_fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);

  sigset_t entry_mask;
  install_handlers();
  sigprocmask(SIG_BLOCK, &handled_mask, &entry_mask);
  reading = 1;
  int error = 0;
  const int entered = enter_quiet();
  if (entered < 0) error = errno;
  sigprocmask(SIG_SETMASK, &entry_mask, nullptr);
  // Started in the background: stop as the terminal would have stopped the
  // change of its settings; the prompt comes once the process is continued in
  // the foreground.
  if (entered == 0) raise(SIGTTOU);

  password_status status = entered < 0 ? password_status::failed : password_status::ok;
  std::uint32_t lengths[2] = {0, 0};
  const int count = confirm == nullptr ? 1 : 2;
  for (int i = 0; i < count && status == password_status::ok; ++i) {
    if (i > 0) {
      sigprocmask(SIG_BLOCK, &handled_mask, nullptr);
      current_prompt = i;
      put(prompt_fd, "\n", 1);
      put(prompt_fd, confirm, text_length(confirm));
      sigprocmask(SIG_SETMASK, &entry_mask, nullptr);
    }
    bool any = false;
    status = read_line(entries[i], &lengths[i], &any, &error);
  }
  if (status == password_status::ok && count == 2 &&
      (lengths[0] != lengths[1] || detail::ct_compare(entries[0], entries[1], lengths[0]) != 0)) {
    status = password_status::mismatch;
  }

  sigprocmask(SIG_BLOCK, &handled_mask, nullptr);
  reading = 0;
  leave_quiet();
  const int fd = prompt_fd;
  prompt_fd = -1;
  if (fd >= 0) close(fd);
  remove_handlers();
  sigprocmask(SIG_SETMASK, &entry_mask, nullptr);
  mem_zero(entries[1], entry_size);
  return result_of(status, error, true, lengths[0]);
}

}  // namespace

password_result password_read(const char* prompt, const char* confirm) {
  keep_entries_out_of_dumps();
  return isatty(STDIN_FILENO) != 0 ? read_from_terminal(prompt, confirm) : read_from_pipe();
}

password_result password_next_line() {
  keep_entries_out_of_dumps();
  std::uint32_t len = 0;
  bool any = false;
  int error = 0;
  password_status status = read_line(entries[0], &len, &any, &error);
  if (status == password_status::ok && !any) status = password_status::end;
  return result_of(status, error, false, len);
}

void password_wipe() {
  mem_zero(entries[0], entry_size);
  mem_zero(entries[1], entry_size);
}

}  // namespace schemehash::cli
