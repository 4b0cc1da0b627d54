// schemehash-make [-s SCHEME]... [--form plain|ldap|dovecot] [--rounds N] [--cost N]
//                 [--memory KIB] [--passes N] [--lanes N] [--salt TEXT]
//                 [--salt-bytes N | --salt-hex HEX] [--batch [--jobs N]]
// schemehash-make --help | --version
//
// Makes stored password values: one line per scheme asked for, in the order
// asked, for the password on the first line of standard input (at a
// terminal: typed twice at the prompts on the terminal, with echo off). With
// --batch every line of standard input is a password, and each gives one
// output line holding its values separated by tabs, in input order, as the
// input streams through, made on --jobs threads at once (default: one per
// CPU the process may run on). The password never comes from the command line, so
// that it stays out of the process list and the shell's history.
//
// Every salted value gets a fresh salt from the kernel's random source,
// unless --salt-hex (raw salt bytes: the digest schemes, Argon2, PBKDF2) or
// --salt (a crypt salt in its own alphabet) gives one. --form chooses the
// tag each value is written under; --rounds, --cost, --memory, --passes and
// --lanes set the parameters of the schemes that have them. Exit status 0 on
// success; 2 with one line on standard error for an unknown scheme or
// option, an option out of its range or given to no scheme that takes it, a
// scheme that the form has no name for, a bad salt option, a password line
// over 65536 bytes, a password with a NUL byte for a crypt scheme, a read
// error, a random source that fails, passwords that differ at the prompt and
// a failed write to standard output.
// Standard output carries only values: a value is printed only whole, and in
// batch mode every line before a failing one stays printed, complete.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/password_reader.hpp"
#include "schemehash/crypt/bcrypt.hpp"
#include "schemehash/crypt/sha_crypt.hpp"
#include "schemehash/kdf/argon2.hpp"
#include "schemehash/scheme/scheme.hpp"
#include "schemehash/support/bytes.hpp"
#include "schemehash/support/random.hpp"

namespace {

using schemehash::scheme_id;

constexpr char usage[] =
    "Usage: schemehash-make [-s SCHEME]... [--form FORM] [--rounds N] [--cost N]\n"
    "                       [--memory KIB] [--passes N] [--lanes N] [--salt TEXT]\n"
    "                       [--salt-bytes N | --salt-hex HEX] [--batch [--jobs N]]\n"
    "       schemehash-make --help | --version\n"
    "Prints the stored value of the password on the first line of standard input\n"
    "for each SCHEME, one per line, in the order given ({SSHA} when none is given).\n"
    "At a terminal it asks for the password twice, on the terminal, with echo off.\n"
    "\n"
    "  -s, --scheme SCHEME  a scheme name, with or without braces, in any case:\n"
    "                       MD4 MD5 SMD5 RMD160 SHA SSHA SHA256 SSHA256 SHA384\n"
    "                       SSHA384 SHA512 SSHA512 MD5-CRYPT APR1\n"
    "                       SHA256-CRYPT SHA512-CRYPT BCRYPT (or BLF-CRYPT) BCRYPT-2Y\n"
    "                       ARGON2ID ARGON2I PBKDF2-SHA1 PBKDF2-SHA256\n"
    "                       PBKDF2-SHA512 PBKDF2_SHA256\n"
    "  --form FORM          plain (default), ldap ({CRYPT}, {ARGON2}) or dovecot\n"
    "  --rounds N           SHA-crypt 1000 to 999999999 (default: no rounds field,\n"
    "                       5000); PBKDF2 1 to 10000000 (default 100000)\n"
    "  --cost N             bcrypt, 4 to 31 (default 10)\n"
    "  --memory KIB         Argon2, 8 per lane to 2097152 (default 65536)\n"
    "  --passes N           Argon2, 1 to 1000 (default 3)\n"
    "  --lanes N            Argon2, 1 to 255 (default 4)\n"
    "  --salt TEXT          this crypt salt, of ./0-9A-Za-z, for every crypt value\n"
    "  --salt-bytes N       salts of N random bytes for the digest schemes, 4 to 64\n"
    "                       (default 8)\n"
    "  --salt-hex HEX       this salt (4 to 64 bytes in hex) for every value of a\n"
    "                       digest scheme, Argon2 or PBKDF2\n"
    "  --batch              every line of standard input is a password; prints one\n"
    "                       line per password, its values separated by tabs\n"
    "  --jobs N             with --batch: N threads, 1 to 256 (default: one per CPU\n"
    "                       this process may run on)\n"
    "  --help, --version    this text, or the version, on standard output\n"
    "\n"
    "Exit status: 0 on success, 2 on any failure (with one line on standard error).\n";

constexpr char version[] = "schemehash-make " SCHEMEHASH_VERSION "\n";

// More schemes than any sensible command asks for; -s beyond them is refused.
constexpr std::uint32_t max_schemes = 64;
// The most workers that --jobs starts.
constexpr std::uint32_t max_jobs = 256;

struct options {
  scheme_id schemes[max_schemes];
  std::uint32_t scheme_count = 0;
  std::uint32_t salt_bytes = schemehash::scheme_salt_default_length;
  std::uint8_t fixed_salt[schemehash::scheme_salt_max_length];
  std::uint32_t fixed_salt_length = 0;  // 0: fresh random salts
  const char* salt_text = nullptr;      // --salt; null: fresh random salts
  // The parameters as given (0: not given, the scheme's default).
  schemehash::scheme_options params{};
  bool batch = false;
  std::uint32_t jobs = 0;  // --jobs; 0: the CPUs the process may run on
};

// Standard output through a buffer of our own, written with write(2), so
// that a failure is seen at the write that fails. The buffer only ever holds
// whole lines: the values of one password are put together elsewhere first.
struct output {
  char data[1 << 16];
  std::uint32_t used = 0;
  bool failed = false;
};

output out;

// Writes out what the buffer holds; the errno value of a failure, else 0.
int write_output() {
  std::uint32_t done = 0;
  while (done < out.used) {
    const ssize_t n = write(STDOUT_FILENO, out.data + done, out.used - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      out.failed = true;
      return errno;
    }
    done += static_cast<std::uint32_t>(n);
  }
  out.used = 0;
  return 0;
}

// Salt bytes for the values, taken from large reads of the random source
// rather than one system call per salt. The main thread has one; each
// worker of a batch its own.
struct salt_pool {
  std::uint8_t bytes[4096];
  std::uint32_t left = 0;
};

salt_pool pool;

[[noreturn]] void finish(int status) {
  schemehash::mem_zero(&pool, sizeof pool);
  schemehash::cli::password_wipe();
  std::exit(status);
}

// Everything that ends with status 2 goes through here: the whole lines
// made so far are written out, then one line goes to standard error.
[[noreturn]] void fail(const char* message, const char* detail = nullptr) {
  if (!out.failed) {
    static_cast<void>(write_output());
  }
  if (detail != nullptr) {
    std::fprintf(stderr, "schemehash-make: %s%s\n", message, detail);
  } else {
    std::fprintf(stderr, "schemehash-make: %s\n", message);
  }
  finish(2);
}

[[noreturn]] void fail_errno(const char* message, int error) {
  if (!out.failed) {
    static_cast<void>(write_output());
  }
  std::fprintf(stderr, "schemehash-make: %s: %s\n", message, std::strerror(error));
  finish(2);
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
  schemehash::mem_copy(out.data + out.used, n, text);
  out.used += n;
}

[[noreturn]] void print_and_exit(const char* text) {
  put(text, schemehash::str_length(text));
  flush_output();
  finish(0);
}

// `n` salt bytes from `p`, or null (errno set) when the random source fails.
const std::uint8_t* fresh_salt(salt_pool* p, std::uint32_t n) {
  if (n > p->left) {
    if (schemehash::random_fill(p->bytes, sizeof p->bytes) != 0) {
      return nullptr;
    }
    p->left = sizeof p->bytes;
  }
  const std::uint8_t* salt = p->bytes + (sizeof p->bytes - p->left);
  p->left -= n;
  return salt;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parse_salt_hex(const char* text, options* o) {
  const std::uint32_t n = schemehash::str_length(text);
  if (n % 2U != 0U || n / 2U < schemehash::scheme_salt_min_length ||
      n / 2U > schemehash::scheme_salt_max_length) {
    return false;
  }
  for (std::uint32_t i = 0; i < n; i += 2) {
    const int hi = hex_value(text[i]);
    const int lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) {
      return false;
    }
    o->fixed_salt[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  o->fixed_salt_length = n / 2U;
  return true;
}

bool parse_count(const char* text, std::uint32_t low, std::uint32_t high, std::uint32_t* value) {
  std::uint32_t v = 0;
  if (*text == '\0') {
    return false;
  }
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9' || v > high) {
      return false;
    }
    v = v * 10U + static_cast<std::uint32_t>(*text - '0');
  }
  if (v < low || v > high) {
    return false;
  }
  *value = v;
  return true;
}

bool parse_form(const char* text, schemehash::scheme_form* form) {
  const struct {
    const char* name;
    schemehash::scheme_form form;
  } forms[] = {{"plain", schemehash::scheme_form::plain},
               {"ldap", schemehash::scheme_form::ldap},
               {"dovecot", schemehash::scheme_form::dovecot}};
  for (const auto& f : forms) {
    if (std::strcmp(text, f.name) == 0) {
      *form = f.form;
      return true;
    }
  }
  return false;
}

const char* form_name(schemehash::scheme_form form) {
  switch (form) {
    case schemehash::scheme_form::plain:
      return "plain";
    case schemehash::scheme_form::ldap:
      return "ldap";
    case schemehash::scheme_form::dovecot:
      break;
  }
  return "dovecot";
}

// What scheme_make_with takes for `id` in the chosen form (every scheme
// has been checked to have a name in it).
std::uint32_t takes(const options& o, scheme_id id) {
  return static_cast<std::uint32_t>(schemehash::scheme_takes(id, o.params.form));
}

// A crypt salt goes to the schemes that take salt text, --salt-hex to those
// that take raw salt bytes and no text (bcrypt takes both, and its salt is
// given as text here).
bool takes_salt_text(const options& o, scheme_id id) {
  return (takes(o, id) & schemehash::scheme_takes_salt_text) != 0U;
}
bool takes_salt_hex(const options& o, scheme_id id) {
  return (takes(o, id) & schemehash::scheme_takes_salt_bytes) != 0U && !takes_salt_text(o, id);
}

[[noreturn]] void fail_scheme(const char* message, scheme_id id, const char* detail) {
  char line[256];
  std::snprintf(line, sizeof line, message, schemehash::scheme_name(id), detail);
  fail(line);
}

// Every scheme asked for has a name in the form, every option given applies
// to one of them at least and suits each that it applies to.
void check_schemes(const options& o) {
  const schemehash::scheme_options& p = o.params;
  bool rounds = false, cost = false, argon2 = false, salt_text = false, salt_hex = false;
  for (std::uint32_t k = 0; k < o.scheme_count; ++k) {
    const scheme_id id = o.schemes[k];
    if (schemehash::scheme_takes(id, p.form) < 0) {
      fail_scheme("%s has no name in the %s form", id, form_name(p.form));
    }
    const std::uint32_t t = takes(o, id);
    if ((t & schemehash::scheme_takes_rounds) != 0U && p.rounds != 0U) {
      rounds = true;
      const bool sha_crypt = (t & schemehash::scheme_takes_no_nul) != 0U;
      if (sha_crypt && p.rounds < schemehash::sha_crypt_min_rounds) {
        fail_scheme("--rounds takes a number from 1000 to 999999999 for %s%s", id, "");
      }
      if (!sha_crypt && p.rounds > schemehash::scheme_pbkdf2_max_rounds) {
        fail_scheme("--rounds takes a number from 1 to 10000000 for %s%s", id, "");
      }
    }
    cost = cost || ((t & schemehash::scheme_takes_cost) != 0U && p.cost != 0U);
    if ((t & schemehash::scheme_takes_argon2) != 0U && (p.memory_kib | p.passes | p.lanes) != 0U) {
      argon2 = true;
      const std::uint32_t lanes = p.lanes != 0U ? p.lanes : schemehash::scheme_argon2_default_lanes;
      const std::uint32_t memory =
          p.memory_kib != 0U ? p.memory_kib : schemehash::scheme_argon2_default_memory_kib;
      if (memory < 8U * lanes) {
        fail("--memory must be at least 8 KiB per lane");
      }
    }
    if (o.salt_text != nullptr && takes_salt_text(o, id)) {
      salt_text = true;
      if (schemehash::scheme_salt_fits(id, p.form, 0, o.salt_text) != 0) {
        fail_scheme("--salt does not suit %s: %s", id,
                    (t & schemehash::scheme_takes_cost) != 0U
                        ? "it takes 22 characters of ./A-Za-z0-9, the last one of .Oeu"
                        : "it takes characters of ./0-9A-Za-z, as many as the scheme holds");
      }
    }
    if (o.fixed_salt_length != 0U && takes_salt_hex(o, id)) {
      salt_hex = true;
      if (schemehash::scheme_salt_fits(id, p.form, o.fixed_salt_length, nullptr) != 0) {
        fail_scheme("--salt-hex does not suit %s: %s", id,
                    "Argon2 takes 8 to 64 bytes, PBKDF2 16, PBKDF2_SHA256 64");
      }
    }
  }
  if (p.rounds != 0U && !rounds) {
    fail("--rounds applies to none of the schemes asked for (SHA-crypt and PBKDF2 take it)");
  }
  if (p.cost != 0U && !cost) {
    fail("--cost applies to none of the schemes asked for (bcrypt takes it)");
  }
  if ((p.memory_kib | p.passes | p.lanes) != 0U && !argon2) {
    fail(
        "--memory, --passes and --lanes apply to none of the schemes asked for (Argon2 takes "
        "them)");
  }
  if (o.salt_text != nullptr && !salt_text) {
    fail("--salt applies to none of the schemes asked for (the crypt schemes take it)");
  }
  if (o.fixed_salt_length != 0U && !salt_hex) {
    fail("--salt-hex applies to none of the schemes asked for (a crypt scheme takes --salt)");
  }
}

// "--name=value", "--name value" or, for the one-letter form, "-s value"
// and "-svalue": the value of option `name` at argv[*i], or null when the
// argument is not that option. A missing value is a failure.
const char* option_value(int argc, char** argv, int* i, const char* name, const char* short_name) {
  const char* arg = argv[*i];
  const std::uint32_t n = schemehash::str_length(name);
  const char* value = nullptr;
  if (std::strncmp(arg, name, n) == 0 && (arg[n] == '\0' || arg[n] == '=')) {
    value = arg[n] == '=' ? arg + n + 1 : nullptr;
  } else if (short_name != nullptr && std::strncmp(arg, short_name, 2) == 0) {
    value = arg[2] != '\0' ? arg + 2 : nullptr;
  } else {
    return nullptr;
  }
  if (value == nullptr) {
    if (*i + 1 >= argc) {
      fail("missing value for ", arg);
    }
    value = argv[++*i];
  }
  return value;
}

options parse(int argc, char** argv) {
  options o;
  bool salt_bytes_given = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* v = nullptr;
    if (std::strcmp(arg, "--help") == 0) {
      print_and_exit(usage);
    } else if (std::strcmp(arg, "--version") == 0) {
      print_and_exit(version);
    } else if (std::strcmp(arg, "--batch") == 0) {
      o.batch = true;
    } else if ((v = option_value(argc, argv, &i, "--scheme", "-s")) != nullptr) {
      if (o.scheme_count == max_schemes) {
        fail("too many schemes");
      }
      if (schemehash::scheme_lookup(v, &o.schemes[o.scheme_count]) != 0) {
        fail("unknown scheme: ", v);
      }
      ++o.scheme_count;
    } else if ((v = option_value(argc, argv, &i, "--salt-bytes", nullptr)) != nullptr) {
      if (!parse_count(v, schemehash::scheme_salt_min_length, schemehash::scheme_salt_max_length,
                       &o.salt_bytes)) {
        fail("--salt-bytes takes a number from 4 to 64, not ", v);
      }
      salt_bytes_given = true;
    } else if ((v = option_value(argc, argv, &i, "--salt-hex", nullptr)) != nullptr) {
      if (!parse_salt_hex(v, &o)) {
        fail("--salt-hex takes 4 to 64 bytes as pairs of hex digits, not ", v);
      }
    } else if ((v = option_value(argc, argv, &i, "--salt", nullptr)) != nullptr) {
      o.salt_text = v;
    } else if ((v = option_value(argc, argv, &i, "--form", nullptr)) != nullptr) {
      if (!parse_form(v, &o.params.form)) {
        fail("--form takes plain, ldap or dovecot, not ", v);
      }
    } else if ((v = option_value(argc, argv, &i, "--rounds", nullptr)) != nullptr) {
      if (!parse_count(v, 1, 999999999, &o.params.rounds)) {
        fail("--rounds takes a number from 1 to 999999999, not ", v);
      }
    } else if ((v = option_value(argc, argv, &i, "--cost", nullptr)) != nullptr) {
      if (!parse_count(v, schemehash::bcrypt_min_cost, schemehash::bcrypt_max_cost,
                       &o.params.cost)) {
        fail("--cost takes a number from 4 to 31, not ", v);
      }
    } else if ((v = option_value(argc, argv, &i, "--memory", nullptr)) != nullptr) {
      if (!parse_count(v, 8, schemehash::argon2_max_memory_kib, &o.params.memory_kib)) {
        fail("--memory takes a number of KiB from 8 to 2097152, not ", v);
      }
    } else if ((v = option_value(argc, argv, &i, "--passes", nullptr)) != nullptr) {
      if (!parse_count(v, 1, schemehash::argon2_max_passes, &o.params.passes)) {
        fail("--passes takes a number from 1 to 1000, not ", v);
      }
    } else if ((v = option_value(argc, argv, &i, "--jobs", nullptr)) != nullptr) {
      if (!parse_count(v, 1, max_jobs, &o.jobs)) {
        fail("--jobs takes a number from 1 to 256, not ", v);
      }
    } else if ((v = option_value(argc, argv, &i, "--lanes", nullptr)) != nullptr) {
      if (!parse_count(v, 1, schemehash::argon2_max_lanes, &o.params.lanes)) {
        fail("--lanes takes a number from 1 to 255, not ", v);
      }
    } else if (arg[0] == '-') {
      fail("unknown option: ", arg);
    } else {
      fail("the password is read from standard input, never taken as an argument");
    }
  }
  if (o.jobs != 0U && !o.batch) {
    fail("--jobs applies only to --batch");
  }
  if (salt_bytes_given && o.fixed_salt_length != 0U) {
    fail("--salt-bytes and --salt-hex exclude each other");
  }
  if (o.scheme_count == 0U) {
    // {SSHA}, which the directory servers' own password tool makes by default.
    static_cast<void>(schemehash::scheme_lookup("SSHA", &o.schemes[0]));
    o.scheme_count = 1;
  }
  check_schemes(o);
  return o;
}

// Why the values of a password could not be made: the line the program
// prints after its name (batch mode puts the password's line number first
// where the password is to blame).
struct failure {
  char text[320];
};

// Whether the password holds a NUL byte, which a crypt scheme refuses.
bool holds_nul(const std::uint8_t* password, std::uint32_t len) {
  for (std::uint32_t i = 0; i < len; ++i) {
    if (password[i] == 0U) {
      return true;
    }
  }
  return false;
}

// Room for the values of one password, whatever the schemes: each value and
// the separator after it fit scheme_value_capacity.
std::uint32_t values_room(const options& o) {
  return o.scheme_count * schemehash::scheme_value_capacity;
}

// Writes the values of `password` into `dst` (values_room(o) bytes), each
// followed by `separator` except the last, which a line feed ends, and
// returns their length; or returns -1 with `why` filled. `where` names the
// password's line in batch mode ("" else); salts come from `salts`.
std::int32_t make_values(const options& o, const std::uint8_t* password, std::uint32_t len,
                         char separator, const char* where, salt_pool* salts, char* dst,
                         failure* why) {
  const std::uint32_t room = values_room(o);
  std::uint32_t used = 0;
  for (std::uint32_t k = 0; k < o.scheme_count; ++k) {
    const scheme_id id = o.schemes[k];
    const std::uint32_t t = takes(o, id);
    if ((t & schemehash::scheme_takes_no_nul) != 0U && holds_nul(password, len)) {
      std::snprintf(why->text, sizeof why->text,
                    "%sthe password holds a NUL byte, which %s (a crypt(3) scheme) cannot carry",
                    where, schemehash::scheme_name(id));
      return -1;
    }
    if ((t & schemehash::scheme_takes_crypt_length) != 0U &&
        len > schemehash::scheme_crypt_max_password_length) {
      std::snprintf(why->text, sizeof why->text,
                    "%sthe password is longer than 511 bytes, which %s (a crypt(3) scheme) "
                    "cannot carry",
                    where, schemehash::scheme_name(id));
      return -1;
    }
    // Each parameter only where the scheme has it.
    schemehash::scheme_options p{};
    p.form = o.params.form;
    if ((t & schemehash::scheme_takes_rounds) != 0U) p.rounds = o.params.rounds;
    if ((t & schemehash::scheme_takes_cost) != 0U) p.cost = o.params.cost;
    if ((t & schemehash::scheme_takes_argon2) != 0U) {
      p.memory_kib = o.params.memory_kib;
      p.passes = o.params.passes;
      p.lanes = o.params.lanes;
    }
    const std::uint8_t* salt = nullptr;
    std::uint32_t salt_length = 0;
    const char* salt_text = nullptr;
    if (!schemehash::scheme_salted(id)) {
      // no salt
    } else if (takes_salt_text(o, id)) {
      salt_text = o.salt_text;  // null: the library draws a fresh one
    } else if (o.fixed_salt_length != 0U) {
      salt = o.fixed_salt;
      salt_length = o.fixed_salt_length;
    } else if (schemehash::scheme_stored_length(id, o.salt_bytes) >= 0) {
      // The digest schemes: salts from the pool, of --salt-bytes.
      salt_length = o.salt_bytes;
      salt = fresh_salt(salts, salt_length);
      if (salt == nullptr) {
        std::snprintf(why->text, sizeof why->text, "cannot read the kernel's random source: %s",
                      std::strerror(errno));
        return -1;
      }
    }
    // Room for the value and the separator after it.
    errno = 0;
    const std::int32_t n = schemehash::scheme_make_with(id, &p, password, len, salt, salt_length,
                                                        salt_text, dst + used, room - used - 1U);
    if (n < 0) {
      if (errno != 0) {
        std::snprintf(why->text, sizeof why->text, "cannot make a value of %s: %s",
                      schemehash::scheme_name(id), std::strerror(errno));
      } else {
        std::snprintf(why->text, sizeof why->text, "cannot make a value of %s",
                      schemehash::scheme_name(id));
      }
      return -1;
    }
    used += static_cast<std::uint32_t>(n);
    dst[used++] = k + 1U == o.scheme_count ? '\n' : separator;
  }
  return static_cast<std::int32_t>(used);
}

// --- batch mode ------------------------------------------------------------
//
// The input is cut into chunks of whole lines; each chunk's values are made
// as one piece of work (by the main thread with --jobs 1, else by a pool of
// workers) into the chunk's own output, and the chunks are written out in
// input order. When every scheme asked for is a digest scheme, every line
// has the same length: a chunk's values are made scheme by scheme with
// scheme_make_batch, which hashes many passwords side by side, straight into
// their places in the lines. Otherwise each line is made on its own (the
// slow schemes, where a chunk holds only a few lines so that the work
// spreads over the workers). A fixed number of chunks of a fixed size is in
// flight, so memory stays bounded whatever the input.

// How big a chunk may grow: at most `chunk_lines` lines (fewer where their
// values would pass `chunk_output` bytes, and `slow_chunk_lines` for the
// slow schemes), and no line is begun past `chunk_input` bytes of passwords.
// Each chunk costs a few hand-offs between threads, a wake-up and a switch
// when one waits: chunks of 4096 lines keep that below a hundredth of the
// work, where 1024 made the writer's wake-ups the limit at fifteen workers.
constexpr std::uint32_t chunk_lines = 4096;
constexpr std::uint32_t slow_chunk_lines = 4;
constexpr std::uint32_t chunk_output = 1U << 19;
constexpr std::uint32_t chunk_input = 1U << 17;
// A chunk's room for passwords: a line begun just below chunk_input fits,
// with its line feed.
constexpr std::uint32_t chunk_input_room = chunk_input + schemehash::cli::password_max + 2U;
// Line feeds are found sixty-four bytes at a time in the input buffer and
// sixteen at a time in a chunk, which may read up to 63 bytes past the
// input: the input buffer has this much more behind it. (Every chunk's room
// has it too, and its wipes cover it.)
constexpr std::uint32_t short_line = 64;
// The most chunks in flight.
constexpr std::uint32_t max_chunks = 48;

// The layout that every chunk follows, fixed before the first line is read.
struct batch_plan {
  bool digests_only = false;  // every line the same length, made by scheme_make_batch
  std::uint32_t value_length[max_schemes] = {};
  std::uint32_t value_offset[max_schemes] = {};
  std::uint32_t salt_length[max_schemes] = {};  // 0 for an unsalted scheme
  std::uint32_t line_length = 0;                // digests_only: a line and its line feed
  std::uint32_t salt_bytes = 0;                 // the salts of one line, every scheme's
  std::uint32_t lines = 0;                      // the most lines of a chunk
  std::uint32_t output = 0;                     // the room for a chunk's lines
};

batch_plan plan_batch(const options& o) {
  batch_plan b;
  b.digests_only = true;
  std::uint32_t at = 0;
  for (std::uint32_t k = 0; k < o.scheme_count; ++k) {
    const scheme_id id = o.schemes[k];
    std::uint32_t salt = 0;
    if (schemehash::scheme_salted(id)) {
      salt = o.fixed_salt_length != 0U ? o.fixed_salt_length : o.salt_bytes;
    }
    // The length of the scheme's values; -1 for every scheme but the digests.
    const std::int32_t n = schemehash::scheme_make_batch(id, o.params.form, nullptr, nullptr, 0,
                                                         nullptr, salt, nullptr, 0);
    if (n < 0) {
      b.digests_only = false;
      break;
    }
    b.value_offset[k] = at;
    b.value_length[k] = static_cast<std::uint32_t>(n);
    b.salt_length[k] = salt;
    b.salt_bytes += salt;
    at += static_cast<std::uint32_t>(n) + 1U;
  }
  if (b.digests_only) {
    b.line_length = at;
    b.lines = chunk_output / at;
    b.lines = b.lines < 1U ? 1U : b.lines > chunk_lines ? chunk_lines : b.lines;
    b.output = b.lines * at;
  } else {
    b.salt_bytes = 0;
    b.lines = slow_chunk_lines;
    b.output = b.lines * values_room(o);
  }
  return b;
}

// A piece of the input and the lines made of it. The passwords lie back to
// back in `in`; line i is `length[i]` bytes from `start[i]`.
struct chunk {
  std::unique_ptr<std::uint8_t[]> in;
  std::unique_ptr<std::uint32_t[]> start;
  std::unique_ptr<std::uint32_t[]> length;
  std::unique_ptr<const std::uint8_t*[]> pointer;
  std::unique_ptr<std::uint8_t[]> salts;
  std::unique_ptr<char[]> out;
  std::uint32_t lines = 0;
  std::uint32_t in_used = 0;  // the bytes of `in` that hold whole lines
  std::uint32_t partial = 0;  // the bytes of a line begun after them
  bool last_bare = false;     // the last line had no line feed in the input
  std::uint32_t out_used = 0;
  unsigned long long first_line = 0;  // the number of its first line
  // A failure at line `failed_at`: the lines before it are made and
  // written, then the run stops with `why`.
  bool failed = false;
  std::uint32_t failed_at = 0;
  failure why{};
  bool done = false;     // made, waiting to be written (under the run's lock)
  bool unwiped = false;  // filled since make_chunk last wiped its passwords
};

// Records a failure at line `line` of `c` unless one comes before it.
void fail_at(chunk* c, std::uint32_t line, const failure& why) {
  if (!c->failed || line < c->failed_at) {
    c->failed = true;
    c->failed_at = line;
    c->why = why;
  }
}

void split_lines(chunk* c);

// The values of the lines of `c` before any failure, into c->out; then the
// passwords and salts are wiped.
void make_chunk(const options& o, const batch_plan& b, chunk* c, salt_pool* salts) {
  split_lines(c);
  const std::uint32_t n = c->failed ? c->failed_at : c->lines;
  c->out_used = 0;
  if (b.digests_only) {
    std::uint32_t salt_room = n * b.salt_bytes;
    if (b.salt_bytes != 0U && o.fixed_salt_length != 0U) {
      // The one salt given, for every password of every salted scheme.
      salt_room = n * o.fixed_salt_length;
      for (std::uint32_t i = 0; i < n; ++i) {
        schemehash::mem_copy(c->salts.get() + std::size_t{i} * o.fixed_salt_length,
                             o.fixed_salt_length, o.fixed_salt);
      }
    } else if (salt_room != 0U && schemehash::random_fill(c->salts.get(), salt_room) != 0) {
      failure why{};
      std::snprintf(why.text, sizeof why.text, "cannot read the kernel's random source: %s",
                    std::strerror(errno));
      fail_at(c, 0, why);
      schemehash::mem_zero(c->in.get(), c->in_used + c->partial + short_line);
      return;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      c->pointer[i] = c->in.get() + c->start[i];
    }
    // A few dozen lines at a time through every scheme, so that the lines
    // being written stay in the first-level cache.
    constexpr std::uint32_t run_lines = 64;
    for (std::uint32_t first = 0; first < n; first += run_lines) {
      const std::uint32_t m = n - first < run_lines ? n - first : run_lines;
      const std::uint8_t* next_salts = c->salts.get();
      for (std::uint32_t k = 0; k < o.scheme_count; ++k) {
        const std::uint32_t sl = b.salt_length[k];
        // Scheme k's salts follow those of the schemes before it, n each
        // (the one salt given is copied once, for all schemes).
        static_cast<void>(schemehash::scheme_make_batch(
            o.schemes[k], o.params.form, c->pointer.get() + first, c->length.get() + first, m,
            sl != 0U ? next_salts + std::size_t{first} * sl : nullptr, sl,
            c->out.get() + std::size_t{first} * b.line_length + b.value_offset[k], b.line_length));
        if (o.fixed_salt_length == 0U) {
          next_salts += std::size_t{n} * sl;
        }
      }
      for (std::uint32_t i = first; i < first + m; ++i) {
        char* line = c->out.get() + std::size_t{i} * b.line_length;
        for (std::uint32_t k = 0; k + 1U < o.scheme_count; ++k) {
          line[b.value_offset[k] + b.value_length[k]] = '\t';
        }
        line[b.line_length - 1U] = '\n';
      }
    }
    c->out_used = n * b.line_length;
    schemehash::mem_zero(c->salts.get(), salt_room);
  } else {
    for (std::uint32_t i = 0; i < n; ++i) {
      char where[64];
      std::snprintf(where, sizeof where, "line %llu: ", c->first_line + i);
      failure why{};
      const std::int32_t m = make_values(o, c->in.get() + c->start[i], c->length[i], '\t', where,
                                         salts, c->out.get() + c->out_used, &why);
      if (m < 0) {
        fail_at(c, i, why);
        break;
      }
      c->out_used += static_cast<std::uint32_t>(m);
    }
  }
  // With what a block copy of a short line may have put past them.
  schemehash::mem_zero(c->in.get(), c->in_used + c->partial + short_line);
  c->unwiped = false;
}

// Standard input through a buffer of our own, by the reader's rules: the
// line feed and one carriage return before it are no part of the password,
// a last line without a line feed is a password, and no line may be longer
// than password_max bytes.
struct input {
  static constexpr std::uint32_t size = 1U << 18;
  std::uint8_t data[size + short_line];
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool eof = false;
};

input in;

// Reads more of standard input into the emptied buffer, whose bytes (all
// copied into chunks by now) are wiped first; false with errno set on a
// failure.
bool refill() {
  schemehash::mem_zero(in.data, in.end);
  in.start = 0;
  in.end = 0;
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, in.data, input::size);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return false;
    }
    in.eof = got == 0;
    in.end = static_cast<std::uint32_t>(got);
    return true;
  }
}

void fail_too_long(chunk* c) {
  failure why{};
  std::snprintf(why.text, sizeof why.text, "line %llu: the password is longer than 65536 bytes",
                c->first_line + c->lines);
  schemehash::mem_zero(c->in.get() + c->in_used, c->partial);
  c->partial = 0;
  fail_at(c, c->lines, why);
}

// Ends the line begun in `c` (false when it is too long): its bytes stay
// as they came, carriage return and all, and a line feed follows them in the
// chunk also where the input had none (the last line), as the workers split
// the chunk at its line feeds.
bool end_line(chunk* c, bool line_feed) {
  std::uint32_t n = c->partial;
  const std::uint8_t* line = c->in.get() + c->in_used;
  if (line_feed && n > 0U && line[n - 1U] == '\r') {
    --n;
  }
  if (n > schemehash::cli::password_max) {
    fail_too_long(c);
    return false;
  }
  c->in[c->in_used + c->partial] = '\n';
  c->last_bare = !line_feed;
  ++c->lines;
  c->in_used += c->partial + 1U;
  c->partial = 0;
  return true;
}

#if defined(__SSE2__)
// The bits set in a 64-bit mask (x86-64's baseline has no POPCNT, and the
// library call costs more than this).
std::uint32_t bits_set(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555U;
  x = (x & 0x3333333333333333U) + ((x >> 2) & 0x3333333333333333U);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fU;
  return static_cast<std::uint32_t>((x * 0x0101010101010101U) >> 56);
}
#endif

// Takes the whole lines at the start of the buffer into `c` at once, as
// many as the chunk has room for, with one copy: their line feeds are only
// counted here, sixty-four bytes at a time (which may read up to 63 bytes
// past the buffer's end, into its slack); the workers split the chunk.
// Stops before a line that may be too long, that would pass chunk_input or
// that the buffer does not hold whole; returns the number of lines taken.
std::uint32_t sweep_lines(const batch_plan& b, chunk* c) {
  const std::uint8_t* const base = in.data + in.start;
  const std::uint32_t avail = in.end - in.start;
  const std::uint32_t room_lines = b.lines - c->lines;
  const std::uint32_t room_bytes = chunk_input - c->in_used;
  const std::uint32_t scan = avail < room_bytes ? avail : room_bytes;
  // Longer than this before its line feed, a line may be too long: it is
  // left to the line-at-a-time path, which tells.
  constexpr std::uint32_t longest = schemehash::cli::password_max + 1U;
  std::uint32_t n = 0;
  std::uint32_t end = 0;  // past the last line feed taken
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  for (std::uint32_t i = 0; i < scan; i += 64U) {
    // The line feeds of 64 bytes as the bits of one mask: a block this long
    // nearly always holds one, so the branches below go the same way.
    std::uint64_t found = 0;
    for (std::uint32_t k = 0; k < 64U; k += 16U) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + k));
      found |= static_cast<std::uint64_t>(
                   static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, feed))))
               << k;
    }
    if (scan - i < 64U) {
      found &= (std::uint64_t{1} << (scan - i)) - 1U;
    }
    if (found == 0U) {
      if (i + 64U - end > longest) {
        break;
      }
      continue;
    }
    if (i + static_cast<std::uint32_t>(__builtin_ctzll(found)) - end > longest) {
      break;
    }
    const std::uint32_t count = bits_set(found);
    if (count >= room_lines - n) {
      // The chunk fills in this block: up to its last line's line feed.
      for (std::uint32_t k = room_lines - n; k > 1U; --k) {
        found &= found - 1U;
      }
      end = i + static_cast<std::uint32_t>(__builtin_ctzll(found)) + 1U;
      n = room_lines;
      break;
    }
    n += count;
    end = i + 64U - static_cast<std::uint32_t>(__builtin_clzll(found));
  }
#else
  while (n < room_lines) {
    const void* nl = std::memchr(base + end, '\n', scan - end);
    if (nl == nullptr) {
      break;
    }
    const auto at = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nl) - base);
    if (at - end > longest) {
      break;
    }
    end = at + 1U;
    ++n;
  }
#endif
  schemehash::mem_copy(c->in.get() + c->in_used, end, base);
  c->in_used += end;
  c->lines += n;
  in.start += end;
  return n;
}

// Splits the chunk's bytes into its lines at their line feeds: each line's
// start and length, without the carriage return before its line feed (but
// for a last line that had no line feed); a line found too long by that
// rule is the chunk's failure.
void split_lines(chunk* c) {
  const std::uint8_t* const base = c->in.get();
  std::uint32_t* const starts = c->start.get();
  std::uint32_t* const lengths = c->length.get();
  std::uint32_t n = 0;
  std::uint32_t line_start = 0;
  const auto line_ends = [&](std::uint32_t at) {
    std::uint32_t len = at - line_start;
    const bool bare = c->last_bare && n + 1U == c->lines;
    len -= (len > 0U && base[at - 1U] == '\r' && !bare) ? 1U : 0U;
    starts[n] = line_start;
    lengths[n] = len;
    if (len > schemehash::cli::password_max) {
      failure why{};
      std::snprintf(why.text, sizeof why.text, "line %llu: the password is longer than 65536 bytes",
                    c->first_line + n);
      fail_at(c, n, why);
    }
    ++n;
    line_start = at + 1U;
  };
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  for (std::uint32_t i = 0; i < c->in_used && n < c->lines; i += 16U) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
    auto found = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, feed)));
    if (c->in_used - i < 16U) {
      found &= (1U << (c->in_used - i)) - 1U;
    }
    for (; found != 0U && n < c->lines; found &= found - 1U) {
      line_ends(i + static_cast<std::uint32_t>(__builtin_ctz(found)));
    }
  }
#else
  while (n < c->lines) {
    const void* nl = std::memchr(base + line_start, '\n', c->in_used - line_start);
    line_ends(static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nl) - base));
  }
#endif
}

enum class take_status { more, full, failed };

// Moves the lines that the buffer holds into `c` until the chunk is full,
// the buffer is empty (a line may be left begun) or a line is too long; at
// the end of the input a begun line is the last.
take_status take_lines(const batch_plan& b, chunk* c) {
  // One byte beyond the limit is kept, so that a carriage return there can
  // still end a line of exactly password_max bytes.
  constexpr std::uint32_t line_room = schemehash::cli::password_max + 1U;
  while (in.start < in.end) {
    if (c->partial == 0U && (c->lines == b.lines || c->in_used >= chunk_input)) {
      return take_status::full;
    }
    if (c->partial == 0U && sweep_lines(b, c) != 0U) {
      continue;
    }
    // A line begun in a buffer before, one that this buffer does not hold
    // whole, or one too long: a line at a time.
    const std::uint8_t* from = in.data + in.start;
    const std::uint32_t avail = in.end - in.start;
    const void* nl = std::memchr(from, '\n', avail);
    const std::uint32_t take =
        nl != nullptr ? static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nl) - from)
                      : avail;
    if (take > line_room - c->partial) {
      fail_too_long(c);
      return take_status::failed;
    }
    schemehash::mem_copy(c->in.get() + c->in_used + c->partial, take, from);
    c->partial += take;
    in.start += take;
    if (nl == nullptr) {
      break;
    }
    ++in.start;
    if (!end_line(c, true)) {
      return take_status::failed;
    }
  }
  if (in.eof && c->partial != 0U && !end_line(c, false)) {
    return take_status::failed;
  }
  return take_status::more;
}

// The chunks in flight and the threads that work on them. Chunk s (in
// input order) lives in slot s % slots: the reader fills it, a worker makes
// it, the main thread writes it. Everything below the lock is shared.
struct batch_run {
  const options* o = nullptr;
  batch_plan plan;
  std::unique_ptr<chunk[]> chunks;
  std::uint32_t slots = 0;
  std::unique_ptr<chunk*[]> queue;  // chunks to make, a ring of `slots`
  std::uint32_t queue_head = 0;
  std::uint32_t queue_size = 0;
  std::vector<std::thread> workers;
  std::thread reader;
  std::mutex lock;
  std::condition_variable work;  // a chunk to make, or the end
  std::condition_variable made;  // a chunk made, or the input over
  std::condition_variable free;  // a chunk written, or the end
  std::uint64_t filled = 0;      // chunks handed to the workers
  std::uint64_t written = 0;     // chunks written out
  chunk* filling = nullptr;      // the chunk the reader fills
  bool input_over = false;
  bool stop = false;

  // Chunk s in input order.
  chunk& slot(std::uint64_t s) { return chunks[static_cast<std::size_t>(s % slots)]; }
};

// Wipes whatever passwords and salts `c` may still hold.
void wipe_chunk(chunk& c, const batch_plan& b) {
  schemehash::mem_zero(c.in.get(), chunk_input_room + short_line);
  schemehash::mem_zero(c.salts.get(), b.lines * b.salt_bytes);
  c.unwiped = false;
}

// Tells the workers to stop and joins them; each ends the chunk it is
// making, which wipes its passwords.
void stop_workers(batch_run* r) {
  {
    const std::lock_guard<std::mutex> hold(r->lock);
    r->stop = true;
  }
  r->work.notify_all();
  r->free.notify_all();
  for (std::thread& t : r->workers) {
    t.join();
  }
  r->workers.clear();
}

void worker(batch_run* r) {
  salt_pool salts;
  for (;;) {
    chunk* c = nullptr;
    {
      std::unique_lock<std::mutex> hold(r->lock);
      // Once the input is over and every chunk taken, the worker ends, so
      // that the run does not wait at its end for idle workers to wake.
      r->work.wait(hold, [r] { return r->stop || r->queue_size != 0U || r->input_over; });
      if (r->stop || r->queue_size == 0U) {
        break;
      }
      c = r->queue[r->queue_head];
      r->queue_head = (r->queue_head + 1U) % r->slots;
      --r->queue_size;
    }
    make_chunk(*r->o, r->plan, c, &salts);
    bool next_to_write = false;
    {
      const std::lock_guard<std::mutex> hold(r->lock);
      c->done = true;
      next_to_write = c == &r->slot(r->written);
    }
    // The main thread waits only for the chunk it writes next: waking it for
    // any other costs a system call and a switch for nothing.
    if (next_to_write) {
      r->made.notify_one();
    }
  }
  schemehash::mem_zero(&salts, sizeof salts);
}

// Stops the workers (each ends the chunk it is making) and wipes every
// chunk's passwords and salts and the input buffer.
void end_run(batch_run* r) {
  stop_workers(r);
  // Every chunk made has wiped its passwords; the others (a failed run's)
  // are wiped here. Untouched pages stay untouched.
  for (std::uint32_t i = 0; i < r->slots; ++i) {
    if (r->chunks[i].unwiped) {
      wipe_chunk(r->chunks[i], r->plan);
    }
  }
  // Each read wipes the buffer's bytes before it; these are the last read's.
  schemehash::mem_zero(in.data, in.end);
  in.start = 0;
  in.end = 0;
}

// Writes `n` bytes to standard output; the errno value of a failure, else 0.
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

// The CPUs this process may run on.
std::uint32_t cpus_allowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) {
      return static_cast<std::uint32_t>(n);
    }
  }
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<std::uint32_t>(n) : 1U;
}

batch_run run;

// Fills `c` from standard input: whole lines until the chunk is full, the
// input ends or fails or a line is too long (`*over` set for the last
// three), or the buffer is empty with lines taken, which go to be made
// before a read that may wait.
void fill(chunk* c, unsigned long long first_line, bool* over) {
  c->unwiped = true;
  c->lines = 0;
  c->in_used = 0;
  c->partial = 0;
  c->last_bare = false;
  c->failed = false;
  c->first_line = first_line;
  for (;;) {
    if (in.start == in.end && !in.eof) {
      if (c->lines != 0U && c->partial == 0U) {
        return;
      }
      if (!refill()) {
        failure why{};
        std::snprintf(why.text, sizeof why.text, "cannot read standard input: %s",
                      std::strerror(errno));
        schemehash::mem_zero(c->in.get() + c->in_used, c->partial);
        c->partial = 0;
        fail_at(c, c->lines, why);
        *over = true;
        return;
      }
      continue;
    }
    const take_status t = take_lines(run.plan, c);
    const bool at_end = in.eof && in.start == in.end;
    if (t == take_status::failed || at_end) {
      *over = true;
    }
    if (t != take_status::more || at_end) {
      return;
    }
  }
}

// Writes a made chunk; a failed write or the chunk's own failure ends the
// run: with `workers`, the threads are stopped first.
void write_chunk(const chunk& c, bool workers) {
  const int error = write_all(c.out.get(), c.out_used);
  if (error == 0 && !c.failed) {
    return;
  }
  char text[sizeof c.why.text + 64];
  if (error != 0) {
    std::snprintf(text, sizeof text, "cannot write to standard output: %s", std::strerror(error));
  } else {
    std::snprintf(text, sizeof text, "%s", c.why.text);
  }
  if (!workers) {
    end_run(&run);
    fail(text);
  }
  // The workers end the chunks they make and are joined, and their chunks
  // wiped; the reader may be waiting on standard input, which may never
  // end, so the process ends without waiting for it (and without running
  // the destructors of what it still uses).
  stop_workers(&run);
  bool reader_ends = false;
  {
    const std::lock_guard<std::mutex> hold(run.lock);
    // Past its last chunk, or between chunks (where it sees `stop` before
    // it takes another), the reader ends at once; inside a chunk it may be
    // waiting on standard input.
    reader_ends = run.input_over || run.filling == nullptr;
  }
  if (reader_ends) {
    run.reader.join();
  }
  {
    const std::lock_guard<std::mutex> hold(run.lock);
    for (std::uint32_t i = 0; i < run.slots; ++i) {
      if (&run.chunks[i] != run.filling) {
        wipe_chunk(run.chunks[i], run.plan);
      }
    }
  }
  std::fprintf(stderr, "schemehash-make: %s\n", text);
  schemehash::mem_zero(&pool, sizeof pool);
  _exit(2);
}

// The reader of a run with workers: fills each free slot in turn and hands
// it to the workers, until the input is over.
void reader() {
  unsigned long long next_line = 1;
  bool over = false;
  while (!over) {
    chunk* c = nullptr;
    {
      std::unique_lock<std::mutex> hold(run.lock);
      run.free.wait(hold, [] { return run.stop || run.filled - run.written < run.slots; });
      if (run.stop) {
        return;
      }
      c = &run.slot(run.filled);
      run.filling = c;
    }
    fill(c, next_line, &over);
    next_line += c->lines;
    {
      const std::lock_guard<std::mutex> hold(run.lock);
      run.filling = nullptr;
      if (c->lines != 0U || c->failed) {
        c->done = false;
        run.queue[(run.queue_head + run.queue_size) % run.slots] = c;
        ++run.queue_size;
        ++run.filled;
      }
      run.input_over = over;
    }
    // The main thread waits on the workers for every chunk but the end; at
    // the end every idle worker is told to stop.
    if (over) {
      run.work.notify_all();
      run.made.notify_one();
    } else {
      run.work.notify_one();
    }
  }
}

[[noreturn]] void run_batch(const options& o) {
  run.o = &o;
  run.plan = plan_batch(o);
  std::uint32_t jobs = o.jobs != 0U ? o.jobs : cpus_allowed();
  jobs = jobs > max_jobs ? max_jobs : jobs;
  // With one job the main thread reads, makes and writes each chunk in
  // turn. With more, a reader thread fills the chunks, the workers make
  // them and the main thread writes them out, twice as many chunks in
  // flight as workers, so that reading, making and writing overlap and a
  // chunk made late does not hold up the reader. (A chunk for each worker
  // and two more measured as fast for a million lines, whose chunks' pages
  // are faulted in on first use, and 15 % slower for ten million.)
  run.slots = jobs == 1U ? 1U : 2U * jobs > max_chunks ? max_chunks : 2U * jobs;
  run.chunks = std::make_unique<chunk[]>(run.slots);
  run.queue = std::make_unique<chunk*[]>(run.slots);
  for (std::uint32_t i = 0; i < run.slots; ++i) {
    chunk& c = run.chunks[i];
    c.in = std::make_unique_for_overwrite<std::uint8_t[]>(chunk_input_room + short_line);
    c.start = std::make_unique_for_overwrite<std::uint32_t[]>(run.plan.lines);
    c.length = std::make_unique_for_overwrite<std::uint32_t[]>(run.plan.lines);
    c.pointer = std::make_unique_for_overwrite<const std::uint8_t*[]>(run.plan.lines);
    c.salts = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{run.plan.lines} *
                                                             run.plan.salt_bytes);
    c.out = std::make_unique_for_overwrite<char[]>(run.plan.output);
  }

  if (jobs == 1U) {
    unsigned long long next_line = 1;
    bool over = false;
    while (!over) {
      chunk& c = run.chunks[0];
      fill(&c, next_line, &over);
      next_line += c.lines;
      if (c.lines != 0U || c.failed) {
        make_chunk(o, run.plan, &c, &pool);
        write_chunk(c, false);
      }
    }
    end_run(&run);
    finish(0);
  }

  // The reader first, so that the input is being read while the workers
  // start.
  run.reader = std::thread(reader);
  for (std::uint32_t i = 0; i < jobs; ++i) {
    run.workers.emplace_back(worker, &run);
  }
  for (;;) {
    const chunk* c = nullptr;
    {
      std::unique_lock<std::mutex> hold(run.lock);
      run.made.wait(hold, [] {
        return (run.written < run.filled && run.slot(run.written).done) ||
               (run.input_over && run.written == run.filled);
      });
      if (run.written == run.filled) {
        break;
      }
      c = &run.slot(run.written);
    }
    write_chunk(*c, true);
    {
      const std::lock_guard<std::mutex> hold(run.lock);
      ++run.written;
    }
    run.free.notify_one();
  }
  run.reader.join();
  end_run(&run);
  finish(0);
}

}  // namespace

int main(int argc, char** argv) {
  const options o = parse(argc, argv);
  if (o.batch) {
    run_batch(o);
  }

  using schemehash::cli::password_status;
  const schemehash::cli::password_result p =
      schemehash::cli::password_read("New password: ", "Re-enter new password: ");
  switch (p.status) {
    case password_status::ok:
      break;
    case password_status::too_long:
      fail("the password is longer than 65536 bytes");
    case password_status::mismatch:
      fail("the passwords do not match");
    case password_status::end:
    case password_status::failed:
      fail_errno("cannot read the password", p.error);
  }
  char values[max_schemes * schemehash::scheme_value_capacity];
  failure why{};
  const std::int32_t n = make_values(o, p.bytes, p.length, '\n', "", &pool, values, &why);
  if (n < 0) {
    fail(why.text);
  }
  put(values, static_cast<std::uint32_t>(n));
  schemehash::mem_zero(values, sizeof values);
  flush_output();
  finish(0);
}
