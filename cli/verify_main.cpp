// schemehash-verify STORED
// schemehash-verify --help | --version
//
// Checks a password against the stored scheme value STORED ("{SHA}...",
// "{SSHA}...", a 64-character salted MD5 value, ...; see scheme.hpp) and
// exits 0 when it matches, 1 when it does not, 2 when STORED cannot be read
// or the password cannot be had. The password is read by the programs'
// password reader (password_reader.hpp): the first line of standard input,
// never an argument, so that it does not show in the process list; at a
// terminal, after the prompt "Password: " on the terminal itself, with echo
// off. The prompt goes to the terminal rather than to standard error because
// standard error carries only the one line that explains a status of 2: a
// script that keeps standard error sees nothing for 0 and 1, while the person
// at the terminal still sees the prompt.
//
// Standard output carries only what --help and --version print. The password
// buffer is wiped before the process exits.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cli/output.hpp"
#include "cli/password_reader.hpp"
#include "schemehash/scheme/scheme.hpp"

namespace {

constexpr char unreadable[] =
    "cannot read the stored value: it is none of the forms that schemehash-verify --help lists, "
    "or it is malformed";

constexpr char usage[] =
    "Usage: schemehash-verify STORED\n"
    "       schemehash-verify --help | --version\n"
    "Checks the password on the first line of standard input against the stored\n"
    "value STORED:\n"
    "  {MD4} {MD5} {RMD160} {SHA} {SHA256} {SHA384} {SHA512} and the salted {SMD5}\n"
    "  {SSHA} {SSHA256} {SSHA384} {SSHA512}, followed by Base64;\n"
    "  the crypt family $1$ $apr1$ $5$ $6$ $2a$ $2b$ $2y$, bare or as {CRYPT}...;\n"
    "  Argon2id and Argon2i as $argon2id$v=19$... or {ARGON2}$argon2id$...;\n"
    "  PBKDF2 as {PBKDF2}, {PBKDF2-SHA256}, {PBKDF2-SHA512}, {PBKDF2_SHA256};\n"
    "  the mail server's tags ({SHA512-CRYPT}, {BLF-CRYPT}, {ARGON2ID}, {LDAP-MD5},\n"
    "  {PLAIN-MD5}, {PBKDF2}$1$...);\n"
    "  or a 64-character salted MD5 value.\n"
    "At a terminal it prompts for the password on the terminal and reads it with\n"
    "echo off.\n"
    "Exit status: 0 when the password matches, 1 when it does not, 2 when STORED\n"
    "cannot be read or the password cannot be had (with one line on standard\n"
    "error).\n";

constexpr char version[] = "schemehash-verify " SCHEMEHASH_VERSION "\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace schemehash::cli;
  output_start("schemehash-verify", nullptr);
  if (argc != 2) {
    fail("usage: schemehash-verify STORED (the password is the first line of standard input)");
  }
  const char* stored = argv[1];
  // No stored value is either of these texts, so nothing that verifies is lost.
  if (std::strcmp(stored, "--help") == 0) print_and_exit(usage);
  if (std::strcmp(stored, "--version") == 0) print_and_exit(version);

  // A value that cannot be read is reported before anyone types a password,
  // and without computing anything.
  schemehash::scheme_info info{};
  if (schemehash::scheme_identify(stored, &info) != 0) fail(unreadable);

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

  const std::int32_t match = schemehash::scheme_verify(got.bytes, got.length, stored);
  if (match < 0) fail(unreadable);
  finish(match == 0 ? 0 : 1);
}
