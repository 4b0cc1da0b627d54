// schemehash-make [-s SCHEME]... [--form plain|ldap|dovecot] [--rounds N] [--cost N]
//                 [--memory KIB] [--passes N] [--lanes N] [--salt TEXT]
//                 [--salt-bytes N | --salt-hex HEX] [--work-budget SECONDS]
//                 [--batch [--jobs N] [--memory-budget MIB]]
// schemehash-make --help | --version
//
// Makes stored password values: one line per scheme asked for, in the order
// asked, for the password on the first line of standard input (at a
// terminal: typed twice at the prompts on the terminal, with echo off). With
// --batch every line of standard input is a password, and each gives one
// output line holding its values separated by tabs, in input order, as the
// input streams through, made on --jobs threads at once (batch_run.hpp).
// The password never comes from the command line, so that it stays out of
// the process list and the shell's history.
//
// Every salted value gets a fresh salt from the kernel's random source,
// unless --salt-hex (raw salt bytes: the digest schemes, Argon2, PBKDF2) or
// --salt (a crypt salt in its own alphabet) gives one. --form chooses the
// tag each value is written under; --rounds, --cost, --memory, --passes and
// --lanes set the parameters of the schemes that have them (make_options.hpp).
// Exit status 0 on success; 2 with one line on standard error for every
// failure: the options, the password, the random source, standard input or
// output. Standard output carries only values, whole lines only
// (output.hpp).

#include <cstdint>

#include "cli/batch_run.hpp"
#include "cli/make_options.hpp"
#include "cli/make_values.hpp"
#include "cli/output.hpp"
#include "cli/password_reader.hpp"
#include "schemehash/support/bytes.hpp"

int main(int argc, char** argv) {
  using namespace schemehash::cli;
  output_start("schemehash-make", nullptr);
  const make_options o = parse_make_options(argc, argv);
  if (o.batch) {
    run_batch(o);
  }

  const password_result p = password_read("New password: ", "Re-enter new password: ");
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
  const std::int32_t n = make_values(o, p.bytes, p.length, '\n', "", values, &why);
  if (n < 0) {
    fail(why.text);
  }
  put(values, static_cast<std::uint32_t>(n));
  schemehash::mem_zero(values, sizeof values);
  flush_output();
  finish(0);
}
