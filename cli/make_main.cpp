// schemehash-make [-s SCHEME]... [--form plain|ldap|dovecot] [--rounds N] [--cost N]
//                 [--memory KIB] [--passes N] [--lanes N] [--salt TEXT]
//                 [--salt-bytes N | --salt-hex HEX] [--batch]
// schemehash-make --help | --version
//
// Makes stored password values: one line per scheme asked for, in the order
// asked, for the password on the first line of standard input (at a
// terminal: typed twice at the prompts on the terminal, with echo off). With
// --batch every line of standard input is a password, and each gives one
// output line holding its values separated by tabs, in input order, as the
// input streams through. The password never comes from the command line, so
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

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    "                       [--salt-bytes N | --salt-hex HEX] [--batch]\n"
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
    "  --help, --version    this text, or the version, on standard output\n"
    "\n"
    "Exit status: 0 on success, 2 on any failure (with one line on standard error).\n";

constexpr char version[] = "schemehash-make " SCHEMEHASH_VERSION "\n";

// More schemes than any sensible command asks for; -s beyond them is refused.
constexpr std::uint32_t max_schemes = 64;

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
// rather than one system call per salt.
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

const std::uint8_t* fresh_salt(std::uint32_t n) {
  if (n > pool.left) {
    if (schemehash::random_fill(pool.bytes, sizeof pool.bytes) != 0) {
      fail_errno("cannot read the kernel's random source", errno);
    }
    pool.left = sizeof pool.bytes;
  }
  const std::uint8_t* salt = pool.bytes + (sizeof pool.bytes - pool.left);
  pool.left -= n;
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

// The values of one password, each followed by `separator` except the
// last, which a line feed ends; they reach the output together, so that
// nothing half-made is ever written.
char values[max_schemes * schemehash::scheme_value_capacity];

// Whether the password holds a NUL byte, which a crypt scheme refuses.
bool holds_nul(const std::uint8_t* password, std::uint32_t len) {
  for (std::uint32_t i = 0; i < len; ++i) {
    if (password[i] == 0U) {
      return true;
    }
  }
  return false;
}

// The values of `password`; `where` names its line in batch mode ("" else).
void put_values(const options& o, const std::uint8_t* password, std::uint32_t len, char separator,
                const char* where) {
  std::uint32_t used = 0;
  for (std::uint32_t k = 0; k < o.scheme_count; ++k) {
    const scheme_id id = o.schemes[k];
    const std::uint32_t t = takes(o, id);
    if ((t & schemehash::scheme_takes_no_nul) != 0U && holds_nul(password, len)) {
      char line[160];
      std::snprintf(line, sizeof line,
                    "%sthe password holds a NUL byte, which %s (a crypt(3) scheme) cannot carry",
                    where, schemehash::scheme_name(id));
      fail(line);
    }
    if ((t & schemehash::scheme_takes_crypt_length) != 0U &&
        len > schemehash::scheme_crypt_max_password_length) {
      char line[160];
      std::snprintf(line, sizeof line,
                    "%sthe password is longer than 511 bytes, which %s (a crypt(3) scheme) "
                    "cannot carry",
                    where, schemehash::scheme_name(id));
      fail(line);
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
      salt = fresh_salt(salt_length);
    }
    // Room for the value and the separator after it.
    errno = 0;
    const std::int32_t n =
        schemehash::scheme_make_with(id, &p, password, len, salt, salt_length, salt_text,
                                     values + used, sizeof values - used - 1U);
    if (n < 0) {
      if (errno != 0) {
        char line[96];
        std::snprintf(line, sizeof line, "cannot make a value of %s", schemehash::scheme_name(id));
        fail_errno(line, errno);
      }
      fail("cannot make a value of ", schemehash::scheme_name(id));
    }
    used += static_cast<std::uint32_t>(n);
    values[used++] = k + 1U == o.scheme_count ? '\n' : separator;
  }
  put(values, used);
}

// Batch input: lines through a buffer of our own (standard input is read to
// its end anyway), by the reader's rules: the line feed and one carriage
// return before it are no part of the password, a last line without a line
// feed is a password, and no line may be longer than password_max bytes.
struct line_reader {
  std::uint8_t data[1 << 16];
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool eof = false;
  std::uint8_t line[schemehash::cli::password_max + 1];
};

line_reader in;

enum class line_status { ok, end, too_long };

line_status next_line(std::uint32_t* length) {
  std::uint32_t n = 0;
  bool any = false;
  for (;;) {
    if (in.start == in.end) {
      if (in.eof) {
        break;
      }
      const ssize_t got = read(STDIN_FILENO, in.data, sizeof in.data);
      if (got < 0) {
        if (errno == EINTR) {
          continue;
        }
        const int error = errno;
        schemehash::mem_zero(&in, sizeof in);
        fail_errno("cannot read standard input", error);
      }
      if (got == 0) {
        in.eof = true;
        continue;
      }
      in.start = 0;
      in.end = static_cast<std::uint32_t>(got);
    }
    any = true;
    const std::uint8_t c = in.data[in.start++];
    if (c == '\n') {
      if (n > 0U && in.line[n - 1U] == '\r') {
        --n;
      }
      *length = n;
      return line_status::ok;
    }
    // One byte beyond the limit is kept, so that a carriage return there can
    // still end a line of exactly password_max bytes.
    if (n == schemehash::cli::password_max + 1U) {
      return line_status::too_long;
    }
    in.line[n++] = c;
  }
  if (!any) {
    return line_status::end;
  }
  if (n > schemehash::cli::password_max) {
    return line_status::too_long;
  }
  *length = n;
  return line_status::ok;
}

[[noreturn]] void run_batch(const options& o) {
  unsigned long long line_number = 0;
  for (;;) {
    std::uint32_t len = 0;
    const line_status s = next_line(&len);
    ++line_number;
    if (s == line_status::end) {
      break;
    }
    if (s == line_status::too_long || len > schemehash::cli::password_max) {
      schemehash::mem_zero(&in, sizeof in);
      char where[64];
      std::snprintf(where, sizeof where, "line %llu: ", line_number);
      fail(where, "the password is longer than 65536 bytes");
    }
    char where[64];
    std::snprintf(where, sizeof where, "line %llu: ", line_number);
    put_values(o, in.line, len, '\t', where);
    schemehash::mem_zero(in.line, len + 1U);
  }
  schemehash::mem_zero(&in, sizeof in);
  flush_output();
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
  put_values(o, p.bytes, p.length, '\n', "");
  flush_output();
  finish(0);
}
