// schemehash-verify [--work-budget SECONDS] [--user NAME] [--policy FILE [--rehash]] STORED
// schemehash-verify [--work-budget SECONDS] [--user NAME] [--policy FILE [--rehash]]
//                   --stored-file PATH
// schemehash-verify --identify STORED | --identify --stored-file PATH
// schemehash-verify --help | --version
//
// Checks a password against the stored scheme value STORED ("{SHA}...",
// "{SSHA}...", a 64-character salted MD5 value, ...; see scheme.hpp), or the
// value that the file PATH holds, and exits 0 when it matches, 1 when it
// does not, 2 when the value (or the policy) cannot be read, is over the
// work budget or the password cannot be had. With --policy (a file, or
// "default" for the built-in one; policy.hpp) a match with a value below
// the policy exits 3 with its reason on standard error, and with --rehash
// prints the value to store instead on standard output, in the form the
// stored one stands in, as a login service writes it back. --identify says
// what the value is, without a password. The password is read by the
// programs' password reader (password_reader.hpp): the first line of
// standard input, never an argument, so that it does not show in the
// process list; at a terminal, after the prompt "Password: " on the
// terminal itself, with echo off. The prompt goes to the terminal rather
// than to standard error because standard error carries only the one line
// that explains a status of 2 or 3: a script that keeps standard error sees
// nothing for 0 and 1, while the person at the terminal still sees the
// prompt.
//
// Standard output carries only what --help, --version, --identify and
// --rehash print. The password, the stored value read from a file and the
// new value are wiped before the process exits.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cli/options.hpp"
#include "cli/output.hpp"
#include "cli/password_reader.hpp"
#include "cli/policy_file.hpp"
#include "schemehash/codec/saslprep.hpp"
#include "schemehash/scheme/policy.hpp"
#include "schemehash/scheme/scheme.hpp"
#include "schemehash/support/bytes.hpp"

namespace {

using namespace schemehash::cli;

constexpr char unreadable[] =
    "cannot read the stored value: it is none of the forms that schemehash-verify --help lists, "
    "or it is malformed";

constexpr char usage_line[] =
    "usage: schemehash-verify STORED, or --stored-file PATH, with --work-budget SECONDS and "
    "--user NAME, --policy FILE [--rehash] if need be, or --identify STORED (the password is "
    "the first line of standard input)";

constexpr char usage[] =
    "Usage: schemehash-verify [--work-budget SECONDS] [--user NAME]\n"
    "                         [--policy FILE [--rehash]] STORED\n"
    "       schemehash-verify [--work-budget SECONDS] [--user NAME]\n"
    "                         [--policy FILE [--rehash]] --stored-file PATH\n"
    "       schemehash-verify --identify STORED | --identify --stored-file PATH\n"
    "       schemehash-verify --help | --version\n"
    "Checks the password on the first line of standard input against the stored\n"
    "value STORED, or the one the file PATH holds (one final line feed ignored):\n"
    "  {MD4} {MD5} {RMD160} {SHA} {SHA256} {SHA384} {SHA512} and the salted {SMD5}\n"
    "  {SSHA} {SSHA256} {SSHA384} {SSHA512}, followed by Base64;\n"
    "  the crypt family $1$ $apr1$ $5$ $6$ $2a$ $2b$ $2y$, bare or as {CRYPT}...;\n"
    "  yescrypt $y$, gost-yescrypt $gy$ and scrypt $7$, bare or as {CRYPT}...,\n"
    "  and passlib's $scrypt$;\n"
    "  Argon2id and Argon2i as $argon2id$v=19$... or {ARGON2}$argon2id$...;\n"
    "  PBKDF2 as {PBKDF2}, {PBKDF2-SHA256}, {PBKDF2-SHA512}, {PBKDF2_SHA256};\n"
    "  the mail server's tags ({SHA512-CRYPT}, {BLF-CRYPT}, {ARGON2ID}, {LDAP-MD5},\n"
    "  {PLAIN-MD5}, {PBKDF2}$1$...);\n"
    "  the database stores: PostgreSQL's SCRAM-SHA-256$... and md5... (with\n"
    "  --user NAME, the role's name), MariaDB's *..., the mail server's\n"
    "  {SCRAM-SHA-1} and {SCRAM-SHA-256}, the NT hash as $3$$... and as Samba's\n"
    "  32 uppercase hex digits;\n"
    "  the old crypt(3) schemes, bare or as {CRYPT}...: DES (13 characters),\n"
    "  BSDi's _..., bigcrypt, $sha1$, $md5$ (SunMD5) and bcrypt's $2x$;\n"
    "  the web applications' values, bare: phpass $P$ and $H$, Drupal 7's $S$,\n"
    "  WordPress's $wp$2y$, Django's pbkdf2_sha256$ pbkdf2_sha1$ argon2$\n"
    "  bcrypt_sha256$ scrypt$ and its old md5$ sha1$ bcrypt$, Werkzeug's pbkdf2:\n"
    "  and scrypt:, passlib's $bcrypt-sha256$, the lowercase hex of MD5 (32\n"
    "  digits) and SHA-1 (40);\n"
    "  or a 64-character salted MD5 value.\n"
    "A value whose check would take longer than the work budget on one core (10\n"
    "seconds unless --work-budget says otherwise, 1 to 86400) is refused before\n"
    "any work starts. --stored-file keeps the value out of the process list.\n"
    "At a terminal it prompts for the password on the terminal and reads it with\n"
    "echo off.\n"
    "\n"
    "  --policy FILE   judge a matching value by the policy in FILE (default: the\n"
    "                  built-in one, which man schemehash-audit prints)\n"
    "  --rehash        with --policy: on exit status 3, print the new value of the\n"
    "                  policy's default scheme, in the stored value's form\n"
    "  --identify      print what STORED is, without reading a password:\n"
    "                  SCHEME form=FORM and its parameters (rounds=5000 ...)\n"
    "\n"
    "Exit status: 0 when the password matches (and the value meets the policy),\n"
    "1 when it does not, 2 when the stored value or the policy cannot be read,\n"
    "the value is over the work budget, or the password cannot be had (with one\n"
    "line on standard error), 3 when the password matches but the value needs an\n"
    "update (its reason on standard error). --identify: 0 readable, 2 not.\n";

constexpr char version[] = "schemehash-verify " SCHEMEHASH_VERSION "\n";

// The longest stored value taken from a file, its final line feed included.
constexpr std::uint32_t stored_file_max = 1U << 16;

// The value read from --stored-file: as secret as the password.
char stored_file_text[stored_file_max + 2];

// The new value of --rehash: as secret as the stored one.
char new_value[schemehash::scheme_value_capacity];

void wipe_stored() {
  schemehash::mem_zero(stored_file_text, sizeof stored_file_text);
  schemehash::mem_zero(new_value, sizeof new_value);
}

// The value the file `path` holds, one final line feed dropped.
const char* read_stored_file(const char* path) {
  if (std::strcmp(path, "-") == 0) {
    fail("--stored-file takes a file, not standard input, which carries the password");
  }
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    char line[96];
    std::snprintf(line, sizeof line, "cannot open the stored value's file %.40s", path);
    fail_errno(line, error);
  }
  std::uint32_t n = 0;
  for (;;) {
    const ssize_t got = read(fd, stored_file_text + n, sizeof stored_file_text - 1U - n);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      const int error = errno;
      close(fd);
      fail_errno("cannot read the stored value's file", error);
    }
    if (got == 0) {
      break;
    }
    n += static_cast<std::uint32_t>(got);
    if (n > stored_file_max) {
      close(fd);
      fail("the stored value's file is longer than 65536 bytes");
    }
  }
  close(fd);
  if (n > 0U && stored_file_text[n - 1U] == '\n') {
    --n;
  }
  stored_file_text[n] = '\0';
  if (schemehash::str_length(stored_file_text) != n) {
    fail(unreadable);  // a NUL byte inside: no stored value holds one
  }
  return stored_file_text;
}

// Status 2 for a value that could not be checked, with why: SCRAM's
// SASLprep that this build lacks or that the password is too long for, or
// the value itself.
[[noreturn]] void fail_unchecked(const schemehash::scheme_error& error,
                                 const schemehash::scheme_info& info) {
  const char* name = schemehash::scheme_name(info.id);
  char line[256];
  if (error.status == schemehash::scheme_status::saslprep_unavailable) {
    std::snprintf(line, sizeof line,
                  "the password is not ASCII: a %s value of this form is checked with SASLprep "
                  "as PostgreSQL applies it, and this build has none (built without GNU libidn)",
                  name);
    fail(line);
  }
  if (error.status == schemehash::scheme_status::password_too_long) {
    std::snprintf(line, sizeof line,
                  "the password is not ASCII and longer than %u bytes, the most that SASLprep "
                  "prepares for a %s value",
                  schemehash::saslprep_max_length, name);
    fail(line);
  }
  fail(unreadable);
}

// --identify: one line on standard output, and status 0.
[[noreturn]] void identify(const schemehash::scheme_info& info) {
  char line[256];
  const std::uint32_t n = identity_words(info, line, sizeof line - 1U);
  line[n] = '\n';
  put(line, n + 1U);
  flush_output();
  finish(0);
}

// Status 3 after a match: the reason on standard error and, with --rehash,
// the new value on standard output.
[[noreturn]] void needs_update(const schemehash::scheme_update& u, const char* default_name,
                               bool rehash) {
  char line[schemehash::scheme_reason_capacity + 192U];
  if (rehash && u.length != 0U) {
    put(new_value, u.length);
    put("\n", 1);
    std::snprintf(line, sizeof line, "the stored value needs an update: %s", u.judgement.reason);
  } else if (rehash && u.error.status == schemehash::scheme_status::no_name_in_form) {
    std::snprintf(line, sizeof line,
                  "the stored value needs an update: %s; %s has no name in the %s form, so no new "
                  "value is printed",
                  u.judgement.reason, default_name, form_name(u.form));
  } else if (rehash) {
    std::snprintf(line, sizeof line,
                  "the stored value needs an update: %s; the new value could not be made%s%s",
                  u.judgement.reason, u.error.error_number != 0 ? ": " : "",
                  u.error.error_number != 0 ? std::strerror(u.error.error_number) : "");
  } else {
    std::snprintf(line, sizeof line, "the stored value needs an update: %s", u.judgement.reason);
  }
  flush_output();
  report(line);
  finish(3);
}

}  // namespace

int main(int argc, char** argv) {
  output_start("schemehash-verify", wipe_stored);
  // No stored value is either of these texts, so nothing that verifies is lost.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) print_and_exit(usage);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) print_and_exit(version);

  std::uint64_t budget = schemehash::scheme_default_work_budget_ms;
  const char* stored = nullptr;
  const char* stored_file = nullptr;
  const char* user = nullptr;
  const char* policy_name = nullptr;
  bool rehash = false;
  bool identify_only = false;
  for (int i = 1; i < argc; ++i) {
    const char* v = nullptr;
    if (std::strcmp(argv[i], "--rehash") == 0) {
      rehash = true;
    } else if (std::strcmp(argv[i], "--identify") == 0) {
      identify_only = true;
    } else if ((v = option_value(argc, argv, &i, "--work-budget")) != nullptr) {
      budget = parse_work_budget(v);
    } else if ((v = option_value(argc, argv, &i, "--user")) != nullptr) {
      if (user != nullptr) fail(usage_line);
      user = v;
    } else if ((v = option_value(argc, argv, &i, "--stored-file")) != nullptr) {
      if (stored_file != nullptr) fail(usage_line);
      stored_file = v;
    } else if ((v = option_value(argc, argv, &i, "--policy")) != nullptr) {
      if (policy_name != nullptr) fail(usage_line);
      policy_name = v;
    } else {
      // Anything else is the stored value, which never begins with "-".
      if (stored != nullptr) fail(usage_line);
      stored = argv[i];
    }
  }
  if ((stored == nullptr) == (stored_file == nullptr)) fail(usage_line);
  if (rehash && policy_name == nullptr) fail("--rehash applies only with --policy");
  if (identify_only && (policy_name != nullptr || rehash)) {
    fail("--identify reads no password and takes no --policy");
  }
  if (stored_file != nullptr) stored = read_stored_file(stored_file);

  // A value that cannot be read, or that is over the work budget, and a
  // policy that cannot be read, are reported before anyone types a
  // password, and without computing anything.
  schemehash::scheme_policy policy{};
  if (policy_name != nullptr) load_policy(policy_name, budget, &policy);
  schemehash::scheme_info info{};
  if (schemehash::scheme_identify(stored, &info) != 0) fail(unreadable);
  if (identify_only) identify(info);
  if (info.work_ms > budget) {
    char words[160];
    over_budget_words(info.work_ms, budget, words, sizeof words);
    char line[256];
    std::snprintf(line, sizeof line,
                  "the stored value is over the work budget: its check would take %s "
                  "(--work-budget SECONDS sets it)",
                  words);
    fail(line);
  }
  if ((info.params & schemehash::scheme_takes_user) != 0U && user == nullptr) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "a %s value is checked for its role's name: give it with --user NAME",
                  schemehash::scheme_name(info.id));
    fail(line);
  }

  const password_result got = password_read("Password: ", nullptr);
  if (got.status == password_status::failed) {
    char line[128];
    std::snprintf(line, sizeof line, "cannot read the password from %s",
                  got.terminal ? "the terminal" : "standard input");
    fail_errno(line, got.error);
  }
  if (got.status == password_status::too_long) {
    fail("the password is longer than 65536 bytes");
  }

  schemehash::scheme_error error{};
  const schemehash::scheme_verify_params params{budget, user, &error};
  if (policy_name == nullptr) {
    const std::int32_t match =
        schemehash::scheme_verify_with(got.bytes, got.length, stored, &params);
    if (match < 0) fail_unchecked(error, info);
    finish(match == 0 ? 0 : 1);
  }
  // With a policy: the check, then the verdict, and with --rehash the new
  // value, made only when one is due.
  schemehash::scheme_update u{};
  std::int32_t match = 0;
  if (rehash) {
    match = schemehash::scheme_verify_update_make(got.bytes, got.length, stored, user, &policy, &u,
                                                  new_value, sizeof new_value);
    if (match < 0) error = u.error;
  } else {
    match = schemehash::scheme_verify_with(got.bytes, got.length, stored, &params);
    if (match == 0) {
      u.form = info.form;
      static_cast<void>(schemehash::scheme_policy_judge(&info, &policy, &u.judgement));
    }
  }
  if (match < 0) fail_unchecked(error, info);
  if (match != 0) finish(1);
  if (u.judgement.verdict == schemehash::scheme_verdict::ok) finish(0);
  needs_update(u, schemehash::scheme_name(policy.default_id), rehash);
}
