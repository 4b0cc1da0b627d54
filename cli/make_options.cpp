#include "cli/make_options.hpp"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cli/options.hpp"
#include "cli/output.hpp"
#include "schemehash/codec/hex.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::cli {

namespace {

constexpr char usage[] =
    "Usage: schemehash-make [-s SCHEME]... [--form FORM] [--rounds N] [--cost N]\n"
    "                       [--memory KIB] [--passes N] [--lanes N] [--salt TEXT]\n"
    "                       [--salt-bytes N | --salt-hex HEX] [--user NAME]\n"
    "                       [--work-budget SECONDS]\n"
    "                       [--batch [--jobs N] [--memory-budget MIB]]\n"
    "       schemehash-make --help | --version\n"
    "Prints the stored value of the password on the first line of standard input\n"
    "for each SCHEME, one per line, in the order given ({SSHA} when none is given).\n"
    "At a terminal it asks for the password twice, on the terminal, with echo off.\n"
    "\n"
    "  -s, --scheme SCHEME  a scheme name, with or without braces, in any case:\n"
    "                       MD4 MD5 SMD5 RMD160 SHA SSHA SHA256 SSHA256 SHA384\n"
    "                       SSHA384 SHA512 SSHA512 MD5-CRYPT APR1\n"
    "                       SHA256-CRYPT SHA512-CRYPT BCRYPT (or BLF-CRYPT) BCRYPT-2Y\n"
    "                       YESCRYPT GOST-YESCRYPT SCRYPT\n"
    "                       ARGON2ID ARGON2I PBKDF2-SHA1 PBKDF2-SHA256\n"
    "                       PBKDF2-SHA512 PBKDF2_SHA256 SCRAM-SHA-1 SCRAM-SHA-256\n"
    "                       PG-MD5 MYSQL-NATIVE NT\n"
    "                       and, in the plain form only, the web applications':\n"
    "                       PHPASS DRUPAL7 WORDPRESS DJANGO-PBKDF2-SHA256\n"
    "                       DJANGO-PBKDF2-SHA1 DJANGO-ARGON2 DJANGO-BCRYPT-SHA256\n"
    "                       DJANGO-SCRYPT WERKZEUG-PBKDF2 WERKZEUG-SCRYPT\n"
    "                       PASSLIB-PBKDF2-SHA1 PASSLIB-PBKDF2-SHA256\n"
    "                       PASSLIB-PBKDF2-SHA512 PASSLIB-SCRYPT\n"
    "  --form FORM          plain (default), ldap ({CRYPT}, {ARGON2}, Samba's NT) or\n"
    "                       dovecot\n"
    "  --rounds N           SHA-crypt 1000 to 999999999 (default: no rounds field,\n"
    "                       5000); PBKDF2 1 to 10000000 (default 1300000 for\n"
    "                       SHA-1, 600000 for SHA-256, 210000 for SHA-512;\n"
    "                       Django's 1500000, Werkzeug's 1000000); SCRAM 1 (4096\n"
    "                       in the dovecot form) to 10000000 (default 4096)\n"
    "  --cost N             bcrypt 4 to 31 (default 10, Django's 12); yescrypt 1\n"
    "                       to 11 (default 5); scrypt 6 to 11 (default 8), N = 2^N\n"
    "                       for Django's 1 to 14 (14) and Werkzeug's 7 to 20 (15);\n"
    "                       phpass and Drupal 7 7 to 30 (13 and 15);\n"
    "                       PASSLIB-SCRYPT 1 to 21 (16)\n"
    "  --memory KIB         Argon2, 8 per lane to 2097152 (default 65536; Django's\n"
    "                       102400)\n"
    "  --passes N           Argon2, 1 to 1000 (default 3; Django's 2)\n"
    "  --lanes N            Argon2, 1 to 255 (default 4; Django's 8)\n"
    "  --salt TEXT          this salt, of ./0-9A-Za-z, for every crypt value and\n"
    "                       every application's value\n"
    "  --salt-bytes N       salts of N random bytes for the digest schemes, 4 to 64\n"
    "                       (default 8)\n"
    "  --salt-hex HEX       this salt (4 to 64 bytes in hex) for every value of a\n"
    "                       digest scheme, Argon2, PBKDF2 or SCRAM\n"
    "  --user NAME          PG-MD5: the role's name, as PostgreSQL keeps it (1 to\n"
    "                       63 bytes; not with --batch)\n"
    "  --work-budget SECONDS  make no value whose check would take longer on one\n"
    "                       core, 1 to 86400 (default 10), as schemehash-verify\n"
    "                       refuses such values\n"
    "  --batch              every line of standard input is a password; prints one\n"
    "                       line per password, its values separated by tabs\n"
    "  --jobs N             with --batch: N threads, 1 to 256 (default: one per CPU\n"
    "                       this process may run on)\n"
    "  --memory-budget MIB  with --batch: make no more values at once than their\n"
    "                       memory together fits (default: half of the machine's)\n"
    "  --help, --version    this text, or the version, on standard output\n"
    "\n"
    "Exit status: 0 on success, 2 on any failure (with one line on standard error).\n";

constexpr char version[] = "schemehash-make " SCHEMEHASH_VERSION "\n";

bool parse_form(const char* text, scheme_form* form) {
  for (const scheme_form f : {scheme_form::plain, scheme_form::ldap, scheme_form::dovecot}) {
    if (std::strcmp(text, form_name(f)) == 0) {
      *form = f;
      return true;
    }
  }
  return false;
}

// A parameter read from the command line: its option, the words before its
// range in a refusal, and where it goes.
struct numeric_option {
  const char* name;
  const char* takes;
  scheme_param param;
  std::uint32_t scheme_params::*member;
};

constexpr numeric_option numeric_options[] = {
    {"--rounds", "a number", scheme_param::rounds, &scheme_params::rounds},
    {"--cost", "a number", scheme_param::cost, &scheme_params::cost},
    {"--memory", "a number of KiB", scheme_param::memory, &scheme_params::memory_kib},
    {"--passes", "a number", scheme_param::passes, &scheme_params::passes},
    {"--lanes", "a number", scheme_param::lanes, &scheme_params::lanes},
};

const char* option_of(scheme_param param) {
  for (const numeric_option& n : numeric_options) {
    if (n.param == param) {
      return n.name;
    }
  }
  return "--salt-bytes";
}

// "N" or "N to M".
void put_count(char* text, std::size_t size, const scheme_range& r) {
  if (r.low == r.high) {
    std::snprintf(text, size, "%u", r.low);
  } else {
    std::snprintf(text, size, "%u to %u", r.low, r.high);
  }
}

// The words for a refusal of scheme_check: the options are the program's,
// every range the library's.
[[noreturn]] void fail_check(const make_options& o, scheme_id id, const scheme_error& e) {
  const char* name = scheme_name(id);
  char line[320];
  char count[32];
  switch (e.status) {
    case scheme_status::no_name_in_form: {
      // The forms that have a name for the scheme, in words.
      char forms[64] = "";
      std::uint32_t named = 0;
      for (const scheme_form f : {scheme_form::plain, scheme_form::ldap, scheme_form::dovecot}) {
        if (scheme_takes(id, f) >= 0) {
          const std::size_t used = std::strlen(forms);
          std::snprintf(forms + used, sizeof forms - used, "%s%s", named == 0 ? "" : " and ",
                        form_name(f));
          ++named;
        }
      }
      std::snprintf(line, sizeof line, "%s has no name in the %s form: it is written in the %s %s",
                    name, form_name(o.params.form), forms, named == 1 ? "form only" : "forms");
      break;
    }
    case scheme_status::read_only:
      std::snprintf(line, sizeof line, "%s values are read, never made: make %s values instead",
                    name, e.alphabet != nullptr ? e.alphabet : "other");
      break;
    case scheme_status::out_of_range:
      if (e.param == scheme_param::user) {
        std::snprintf(line, sizeof line, "--user takes a name of %u to %u bytes for %s",
                      e.range.low, e.range.high, name);
        break;
      }
      std::snprintf(line, sizeof line, "%s takes a number from %u to %u for %s", option_of(e.param),
                    e.range.low, e.range.high, name);
      break;
    case scheme_status::needs_user:
      std::snprintf(line, sizeof line,
                    "%s needs the name of the role it is for: give it with --user NAME", name);
      break;
    case scheme_status::memory_per_lane: {
      const std::uint32_t lanes =
          o.params.lanes != 0U ? o.params.lanes : scheme_argon2_default_lanes;
      std::snprintf(line, sizeof line, "--memory must be at least %u KiB per lane",
                    e.range.low / lanes);
      break;
    }
    case scheme_status::over_work_budget: {
      char words[160];
      over_budget_words(e.work_ms, e.work_budget_ms, words, sizeof words);
      std::snprintf(line, sizeof line,
                    "%s with these parameters is over the work budget: its check would take %s "
                    "(--work-budget SECONDS sets it)",
                    name, words);
      break;
    }
    case scheme_status::bad_salt:
      put_count(count, sizeof count, e.range);
      if (e.param == scheme_param::salt_text) {
        std::snprintf(line, sizeof line, "--salt does not suit %s: it takes %s characters of %s",
                      name, count, e.alphabet != nullptr ? e.alphabet : "its alphabet");
      } else {
        std::snprintf(line, sizeof line, "--salt-hex does not suit %s: it takes %s bytes", name,
                      count);
      }
      break;
    default:
      std::snprintf(line, sizeof line, "the options do not suit %s", name);
      break;
  }
  fail(line);
}

bool takes_flag(const make_options& o, std::uint32_t k, std::uint32_t flag) {
  return (static_cast<std::uint32_t>(scheme_takes(o.schemes[k], o.params.form)) & flag) != 0U;
}

// Every scheme asked for has a name in the form and takes the parameters
// given as they are; every option given applies to one of them at least.
void check_schemes(const make_options& o) {
  char batch_line[192];
  const scheme_params& p = o.params;
  bool rounds = false, cost = false, argon2 = false, salt_text = false, salt_hex = false;
  bool user = false;
  for (std::uint32_t k = 0; k < o.scheme_count; ++k) {
    const scheme_id id = o.schemes[k];
    if (o.batch && takes_flag(o, k, scheme_takes_user)) {
      std::snprintf(batch_line, sizeof batch_line,
                    "--batch cannot make %s values: each line would need a user name of its own, "
                    "and --user gives one for the whole run",
                    scheme_name(id));
      fail(batch_line);
    }
    scheme_error e{};
    const scheme_params mine = params_for(o, k);
    if (scheme_check(id, &mine, &e) != 0) {
      fail_check(o, id, e);
    }
    rounds = rounds || mine.rounds != 0U;
    cost = cost || mine.cost != 0U;
    argon2 = argon2 || (mine.memory_kib | mine.passes | mine.lanes) != 0U;
    salt_text = salt_text || mine.salt_text != nullptr;
    salt_hex = salt_hex || mine.salt != nullptr;
    user = user || mine.user != nullptr;
  }
  if (p.rounds != 0U && !rounds) {
    fail("--rounds applies to none of the schemes asked for (SHA-crypt and PBKDF2 take it)");
  }
  if (p.cost != 0U && !cost) {
    fail(
        "--cost applies to none of the schemes asked for (bcrypt, yescrypt, scrypt and phpass "
        "take it)");
  }
  if ((p.memory_kib | p.passes | p.lanes) != 0U && !argon2) {
    fail(
        "--memory, --passes and --lanes apply to none of the schemes asked for (Argon2 takes "
        "them)");
  }
  if (o.salt_text != nullptr && !salt_text) {
    fail(
        "--salt applies to none of the schemes asked for (the crypt and the applications' "
        "schemes take it)");
  }
  if (o.fixed_salt_length != 0U && !salt_hex) {
    fail("--salt-hex applies to none of the schemes asked for (a crypt scheme takes --salt)");
  }
  if (p.user != nullptr && !user) {
    fail("--user applies to none of the schemes asked for (PG-MD5 takes it)");
  }
}

bool parse_salt_hex(const char* text, make_options* o) {
  const std::uint32_t n = str_length(text);
  if (n % 2U != 0U || n / 2U < scheme_salt_min_length || n / 2U > scheme_salt_max_length ||
      hex_decode(text, n, o->fixed_salt, sizeof o->fixed_salt) < 0) {
    return false;
  }
  o->fixed_salt_length = n / 2U;
  return true;
}

[[noreturn]] void fail_range(const numeric_option& n, const char* value) {
  scheme_range r{};
  static_cast<void>(scheme_param_range_any(n.param, &r));
  char line[256];
  std::snprintf(line, sizeof line, "%s takes %s from %u to %u, not ", n.name, n.takes, r.low,
                r.high);
  fail(line, value);
}

}  // namespace

scheme_params params_for(const make_options& o, std::uint32_t k) {
  scheme_params p{};
  p.form = o.params.form;
  p.work_budget_ms = o.params.work_budget_ms;
  if (scheme_takes(o.schemes[k], p.form) < 0) {
    return p;
  }
  if (takes_flag(o, k, scheme_takes_rounds)) p.rounds = o.params.rounds;
  if (takes_flag(o, k, scheme_takes_user)) p.user = o.params.user;
  if (takes_flag(o, k, scheme_takes_cost)) p.cost = o.params.cost;
  if (takes_flag(o, k, scheme_takes_argon2)) {
    p.memory_kib = o.params.memory_kib;
    p.passes = o.params.passes;
    p.lanes = o.params.lanes;
  }
  if (takes_flag(o, k, scheme_takes_salt_text)) {
    p.salt_text = o.salt_text;  // null: the library draws a fresh one
  } else if (takes_flag(o, k, scheme_takes_salt_bytes) && o.fixed_salt_length != 0U) {
    p.salt = o.fixed_salt;
    p.salt_length = o.fixed_salt_length;
  } else if (takes_flag(o, k, scheme_takes_salt_length)) {
    p.salt_length = o.salt_bytes;
  }
  return p;
}

make_options parse_make_options(int argc, char** argv) {
  make_options o;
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
      if (scheme_lookup(v, &o.schemes[o.scheme_count]) != 0) {
        fail("unknown scheme: ", v);
      }
      ++o.scheme_count;
    } else if ((v = option_value(argc, argv, &i, "--salt-bytes")) != nullptr) {
      if (!parse_number(v, scheme_salt_min_length, scheme_salt_max_length, &o.salt_bytes)) {
        char line[128];
        std::snprintf(line, sizeof line, "--salt-bytes takes a number from %u to %u, not ",
                      scheme_salt_min_length, scheme_salt_max_length);
        fail(line, v);
      }
      o.salt_bytes_given = true;
    } else if ((v = option_value(argc, argv, &i, "--salt-hex")) != nullptr) {
      if (!parse_salt_hex(v, &o)) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "--salt-hex takes %u to %u bytes as pairs of hex digits, not ",
                      scheme_salt_min_length, scheme_salt_max_length);
        fail(line, v);
      }
    } else if ((v = option_value(argc, argv, &i, "--user")) != nullptr) {
      o.params.user = v;
    } else if ((v = option_value(argc, argv, &i, "--salt")) != nullptr) {
      o.salt_text = v;
    } else if ((v = option_value(argc, argv, &i, "--form")) != nullptr) {
      if (!parse_form(v, &o.params.form)) {
        fail("--form takes plain, ldap or dovecot, not ", v);
      }
    } else if ((v = option_value(argc, argv, &i, "--work-budget")) != nullptr) {
      o.params.work_budget_ms = parse_work_budget(v);
    } else if ((v = option_value(argc, argv, &i, "--memory-budget")) != nullptr) {
      if (!parse_number(v, 1, max_memory_budget_mib, &o.memory_budget_mib)) {
        char line[96];
        std::snprintf(line, sizeof line, "--memory-budget takes a number of MiB from 1 to %u, not ",
                      max_memory_budget_mib);
        fail(line, v);
      }
    } else if ((v = option_value(argc, argv, &i, "--jobs")) != nullptr) {
      if (!parse_number(v, 1, max_jobs, &o.jobs)) {
        char line[64];
        std::snprintf(line, sizeof line, "--jobs takes a number from 1 to %u, not ", max_jobs);
        fail(line, v);
      }
    } else {
      bool numeric = false;
      for (const numeric_option& n : numeric_options) {
        if ((v = option_value(argc, argv, &i, n.name)) != nullptr) {
          scheme_range r{};
          static_cast<void>(scheme_param_range_any(n.param, &r));
          if (!parse_number(v, r.low, r.high, &(o.params.*n.member))) {
            fail_range(n, v);
          }
          numeric = true;
          break;
        }
      }
      if (numeric) {
        continue;
      }
      if (arg[0] == '-') {
        fail("unknown option: ", arg);
      }
      fail("the password is read from standard input, never taken as an argument");
    }
  }
  if (o.jobs != 0U && !o.batch) {
    fail("--jobs applies only to --batch");
  }
  if (o.memory_budget_mib != 0U && !o.batch) {
    fail("--memory-budget applies only to --batch");
  }
  if (o.salt_bytes_given && o.fixed_salt_length != 0U) {
    fail("--salt-bytes and --salt-hex exclude each other");
  }
  if (o.scheme_count == 0U) {
    // {SSHA}, which the directory servers' own password tool makes by default.
    static_cast<void>(scheme_lookup("SSHA", &o.schemes[0]));
    o.scheme_count = 1;
  }
  check_schemes(o);
  return o;
}

}  // namespace schemehash::cli
