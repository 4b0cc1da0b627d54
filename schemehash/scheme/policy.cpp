// The policy: its text read into the plain record, the verdict of a value
// under it with the reason in words, and the check that makes the value to
// store instead. Everything a rule needs of a scheme comes from its row
// (covered_by, read_only, successor, its forms' tags) and from what
// scheme_identify and scheme_plan read, so that a new row needs nothing here.

#include "schemehash/scheme/policy.hpp"

#include "schemehash/scheme/detail/row.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

// The built-in policy. The Argon2id, scrypt, bcrypt and PBKDF2 figures are
// the OWASP Password Storage Cheat Sheet's; yescrypt's is libxcrypt's
// crypt_gensalt default ($y$j9T$, cost 5).
constexpr char builtin_text[] =
    "# The built-in policy. New values: Argon2id as schemehash-make makes it by\n"
    "# default (RFC 9106's second recommended option). Accepted: the least\n"
    "# parameters of the OWASP Password Storage Cheat Sheet for Argon2id,\n"
    "# scrypt, bcrypt and PBKDF2, and for yescrypt, which it does not cover,\n"
    "# the crypt library's default cost.\n"
    "default ARGON2ID memory=65536 passes=3 lanes=4\n"
    "# Argon2id: the cheat sheet's five configurations of equal strength,\n"
    "# one lane each (19 MiB and 2 passes is its minimum); more lanes split\n"
    "# the same work.\n"
    "accept ARGON2ID memory>=47104 passes>=1\n"
    "accept ARGON2ID memory>=19456 passes>=2\n"
    "accept ARGON2ID memory>=12288 passes>=3\n"
    "accept ARGON2ID memory>=9216 passes>=4\n"
    "accept ARGON2ID memory>=7168 passes>=5\n"
    "# scrypt: N = 2^17, r = 8, p = 1 (the cost is log2(N r) - 12; passlib's\n"
    "# $scrypt$, whose cost is log2(N), r = 8).\n"
    "accept SCRYPT cost>=8\n"
    "accept PASSLIB-SCRYPT cost>=17\n"
    "# bcrypt ($2a$, $2b$, $2y$, and Django's of the password's SHA-256): a\n"
    "# work factor of 10 or more.\n"
    "accept BCRYPT cost>=10\n"
    "accept DJANGO-BCRYPT-SHA256 cost>=10\n"
    "# PBKDF2: 1300000 rounds of HMAC-SHA-1, 600000 of HMAC-SHA-256, 210000\n"
    "# of HMAC-SHA-512, in every layout that names its digest.\n"
    "accept PBKDF2-SHA1 rounds>=1300000\n"
    "accept DJANGO-PBKDF2-SHA1 rounds>=1300000\n"
    "accept PASSLIB-PBKDF2-SHA1 rounds>=1300000\n"
    "accept PBKDF2-SHA256 rounds>=600000\n"
    "accept PBKDF2_SHA256 rounds>=600000\n"
    "accept DJANGO-PBKDF2-SHA256 rounds>=600000\n"
    "accept PASSLIB-PBKDF2-SHA256 rounds>=600000\n"
    "accept PBKDF2-SHA512 rounds>=210000\n"
    "accept PASSLIB-PBKDF2-SHA512 rounds>=210000\n"
    "# yescrypt: the crypt library's default cost (crypt_gensalt's $y$j9T$).\n"
    "accept YESCRYPT cost>=5\n"
    "accept GOST-YESCRYPT cost>=5\n";

constexpr const char* param_names[scheme_policy_param_count] = {
    "rounds", "cost", "memory", "passes", "lanes", "salt-bytes",
};

// The flags of scheme_info::params (and scheme_takes) that say a value
// carries each parameter.
constexpr std::uint32_t param_flags[scheme_policy_param_count] = {
    scheme_takes_rounds, scheme_takes_cost,   scheme_takes_argon2,
    scheme_takes_argon2, scheme_takes_argon2, scheme_takes_salt_bytes | scheme_takes_salt_text,
};

constexpr scheme_form all_forms[] = {scheme_form::plain, scheme_form::ldap, scheme_form::dovecot};

// --- words -------------------------------------------------------------------

// Text appended to a reason, always NUL-terminated, cut where it is full.
struct words {
  char* out;
  std::uint32_t cap;
  std::uint32_t at;
};

void say(words* w, const char* text) {
  for (; *text != '\0' && w->at + 1U < w->cap; ++text) {
    w->out[w->at++] = *text;
  }
  w->out[w->at] = '\0';
}

void say_number(words* w, std::uint64_t v) {
  char digits[21];
  std::uint32_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10U);
    v /= 10U;
  } while (v != 0U);
  char text[21];
  for (std::uint32_t i = 0; i < n; ++i) {
    text[i] = digits[n - 1U - i];
  }
  text[n] = '\0';
  say(w, text);
}

// A word of the text, cut to 40 characters, control characters as "?".
void say_quoted(words* w, const char* word, std::uint32_t n) {
  char text[44];
  std::uint32_t k = 0;
  for (; k < n && k < 40U; ++k) {
    const auto c = static_cast<unsigned char>(word[k]);
    text[k] = c < 0x20U || c == 0x7fU ? '?' : word[k];
  }
  if (k < n) {
    text[k++] = '.';
    text[k++] = '.';
    text[k++] = '.';
  }
  text[k] = '\0';
  say(w, text);
}

// A time of `ms` milliseconds: "0.4 seconds", "1 second", "5 seconds", "45
// seconds", "7 minutes", "32 hours".
void say_duration(words* w, std::uint64_t ms) {
  if (ms < 10000U) {
    const std::uint64_t tenths = (ms + 50U) / 100U;
    say_number(w, tenths / 10U);
    if (tenths % 10U != 0U) {
      say(w, ".");
      say_number(w, tenths % 10U);
    }
    say(w, tenths == 10U ? " second" : " seconds");
  } else if (ms < 120000U) {
    say_number(w, (ms + 500U) / 1000U);
    say(w, " seconds");
  } else if (ms < 7200000U) {
    say_number(w, (ms + 30000U) / 60000U);
    say(w, " minutes");
  } else {
    say_number(w, (ms + 1800000U) / 3600000U);
    say(w, " hours");
  }
}

// A scheme as a reason names it: in braces where its values are written
// under a tag that is its name ({SSHA}, {PBKDF2-SHA256}), else bare
// (SHA512-CRYPT).
void say_scheme(words* w, const detail::scheme_row& row) {
  const char* tag = detail::tag_of(row, scheme_form::plain);
  const bool braced = tag != nullptr && *tag != '\0' && detail::name_prefix(tag, row.name) != 0U &&
                      tag[detail::name_length(row.name)] == '\0';
  say(w, braced ? "{" : "");
  say(w, row.name);
  say(w, braced ? "}" : "");
}

// The name of a parameter of scheme_error as a policy writes it.
const char* name_of(scheme_param param) {
  switch (param) {
    case scheme_param::rounds:
      return "rounds";
    case scheme_param::cost:
      return "cost";
    case scheme_param::memory:
      return "memory";
    case scheme_param::passes:
      return "passes";
    case scheme_param::lanes:
      return "lanes";
    case scheme_param::salt:
    case scheme_param::salt_text:
    case scheme_param::salt_length:
      return "salt-bytes";
    default:
      break;
  }
  return "the parameters";
}

// --- reading the text --------------------------------------------------------

struct word {
  const char* at;
  std::uint32_t n;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool word_is(const word& w, const char* text) {
  const std::uint32_t n = detail::name_length(text);
  if (w.n != n) {
    return false;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    if (w.at[i] != text[i]) {
      return false;
    }
  }
  return true;
}

// The next word of the line at `*p` (before `end`): false when none is left.
bool next_word(const char** p, const char* end, word* w) {
  const char* q = *p;
  while (q < end && is_blank(*q)) {
    ++q;
  }
  if (q == end) {
    *p = q;
    return false;
  }
  const char* start = q;
  while (q < end && !is_blank(*q)) {
    ++q;
  }
  *w = word{start, static_cast<std::uint32_t>(q - start)};
  *p = q;
  return true;
}

// The state of a parse: the error being filled.
struct parse {
  scheme_policy_error* error;
  std::uint32_t line;
};

// Sets the status and line of the failure, whose words are written.
bool fail(parse* p, scheme_policy_status status) {
  p->error->status = status;
  p->error->line = p->line;
  return false;
}

// Starts the words of a failure.
words reason_of(parse* p) {
  p->error->reason[0] = '\0';
  return words{p->error->reason, scheme_reason_capacity, 0};
}

bool fail_word(parse* p, scheme_policy_status status, const char* before, const word& quoted,
               const char* after) {
  words w = reason_of(p);
  say(&w, before);
  say_quoted(&w, quoted.at, quoted.n);
  say(&w, after);
  return fail(p, status);
}

bool parse_param(const word& name, scheme_policy_param* param) {
  for (std::uint32_t i = 0; i < scheme_policy_param_count; ++i) {
    if (word_is(name, param_names[i])) {
      *param = static_cast<scheme_policy_param>(i);
      return true;
    }
  }
  return false;
}

// Decimal digits, leading zeros allowed, at most 4294967295.
bool parse_count(const word& w, std::uint32_t* value) {
  if (w.n == 0U) {
    return false;
  }
  std::uint64_t v = 0;
  for (std::uint32_t i = 0; i < w.n; ++i) {
    if (w.at[i] < '0' || w.at[i] > '9') {
      return false;
    }
    v = v * 10U + static_cast<std::uint64_t>(w.at[i] - '0');
    if (v > 0xffffffffU) {
      return false;
    }
  }
  *value = static_cast<std::uint32_t>(v);
  return true;
}

// The scheme_params member of a default's parameter, and the scheme_param
// whose range scheme_check holds it to.
std::uint32_t* member_of(scheme_params* params, scheme_policy_param param) {
  switch (param) {
    case scheme_policy_param::rounds:
      return &params->rounds;
    case scheme_policy_param::cost:
      return &params->cost;
    case scheme_policy_param::memory:
      return &params->memory_kib;
    case scheme_policy_param::passes:
      return &params->passes;
    case scheme_policy_param::lanes:
      return &params->lanes;
    case scheme_policy_param::salt_bytes:
      break;
  }
  return &params->salt_length;
}

// The range a scheme takes a parameter in, widest over its forms: for a
// default's salt-bytes the length of a fresh salt, for a condition's any
// salt. False when the scheme takes the parameter in none of its forms.
bool range_of(scheme_id id, scheme_policy_param param, bool fresh, scheme_range* range) {
  scheme_param kinds[3] = {scheme_param::none, scheme_param::none, scheme_param::none};
  switch (param) {
    case scheme_policy_param::rounds:
      kinds[0] = scheme_param::rounds;
      break;
    case scheme_policy_param::cost:
      kinds[0] = scheme_param::cost;
      break;
    case scheme_policy_param::memory:
      kinds[0] = scheme_param::memory;
      break;
    case scheme_policy_param::passes:
      kinds[0] = scheme_param::passes;
      break;
    case scheme_policy_param::lanes:
      kinds[0] = scheme_param::lanes;
      break;
    case scheme_policy_param::salt_bytes:
      kinds[0] = scheme_param::salt_length;
      if (!fresh) {
        kinds[1] = scheme_param::salt;
        kinds[2] = scheme_param::salt_text;
      }
      break;
  }
  bool any = false;
  scheme_range widest{0xffffffffU, 0};
  for (const scheme_form form : all_forms) {
    for (const scheme_param kind : kinds) {
      scheme_range r{};
      if (kind != scheme_param::none && scheme_param_range(id, form, kind, &r) == 0) {
        any = true;
        widest.low = r.low < widest.low ? r.low : widest.low;
        widest.high = r.high > widest.high ? r.high : widest.high;
      }
    }
  }
  *range = widest;
  return any;
}

// A default's parameter outside the range, or (`at_most`) a condition above
// what any value the scheme makes carries.
bool fail_range(parse* p, const detail::scheme_row& row, scheme_policy_param param,
                const scheme_range& range, bool at_most) {
  p->error->range = range;
  words w = reason_of(p);
  say(&w, param_names[static_cast<std::uint32_t>(param)]);
  if (at_most) {
    say(&w, " takes a number up to ");
  } else {
    say(&w, " takes a number from ");
    say_number(&w, range.low);
    say(&w, " to ");
  }
  say_number(&w, range.high);
  say(&w, " for ");
  say(&w, row.name);
  return fail(p, scheme_policy_status::out_of_range);
}

bool fail_not_carried(parse* p, const detail::scheme_row& row, scheme_policy_param param) {
  words w = reason_of(p);
  say(&w, row.name);
  say(&w, " values carry no ");
  say(&w, param_names[static_cast<std::uint32_t>(param)]);
  return fail(p, scheme_policy_status::not_carried);
}

// The words of scheme_check's refusal of a default.
bool fail_check(parse* p, const detail::scheme_row& row, const scheme_params& params,
                const scheme_error& e) {
  p->error->check = e;
  words w = reason_of(p);
  switch (e.status) {
    case scheme_status::read_only:
      say(&w, row.name);
      say(&w, " values are read, never made: make ");
      say(&w, e.alphabet != nullptr ? e.alphabet : "other");
      say(&w, " values instead");
      break;
    case scheme_status::not_taken:
      say(&w, row.name);
      say(&w, " takes no ");
      say(&w, name_of(e.param));
      say(&w, " in a default line");
      break;
    case scheme_status::out_of_range:
      say(&w, name_of(e.param));
      say(&w, " takes a number from ");
      say_number(&w, e.range.low);
      say(&w, " to ");
      say_number(&w, e.range.high);
      say(&w, " for ");
      say(&w, row.name);
      break;
    case scheme_status::memory_per_lane: {
      const std::uint32_t lanes = params.lanes != 0U ? params.lanes : scheme_argon2_default_lanes;
      say(&w, "memory must be at least ");
      say_number(&w, e.range.low / lanes);
      say(&w, " KiB per lane");
      break;
    }
    case scheme_status::over_work_budget:
      say(&w, row.name);
      say(&w, " with these parameters is over the work budget: its check would take ");
      say_duration(&w, e.work_ms);
      say(&w, " on one core, the budget is ");
      say_duration(&w, e.work_budget_ms);
      break;
    default:
      say(&w, "the parameters do not suit ");
      say(&w, row.name);
      break;
  }
  return fail(p, scheme_policy_status::default_refused);
}

// One line's rule, after its keyword; `is_default` reads NAME=N, else NAME>=N.
bool parse_rule(parse* p, const char* at, const char* end, bool is_default, scheme_policy* policy,
                scheme_policy_rule* rule) {
  word w{};
  if (!next_word(&at, end, &w)) {
    words out = reason_of(p);
    say(&out, is_default ? "default names no scheme" : "accept names no scheme");
    return fail(p, scheme_policy_status::missing_scheme);
  }
  char name[48];
  scheme_id id{};
  bool known = w.n < sizeof name;
  if (known) {
    mem_copy(name, w.n, w.at);
    name[w.n] = '\0';
    known = scheme_lookup(name, &id) == 0;
  }
  if (!known) {
    return fail_word(p, scheme_policy_status::unknown_scheme, "unknown scheme ", w, "");
  }
  const detail::scheme_row* row = nullptr;
  static_cast<void>(detail::scheme_find(id, &row));
  if (!is_default && row->read_only) {
    words out = reason_of(p);
    say(&out, row->name);
    say(&out, " values are read, never made, and always weak: they cannot be accepted");
    return fail(p, scheme_policy_status::read_only);
  }
  rule->id = id;
  rule->line = p->line;
  rule->condition_count = 0;
  scheme_params params{};
  std::uint32_t named = 0;
  const char* op = is_default ? "=" : ">=";
  const std::uint32_t op_length = is_default ? 1U : 2U;
  while (next_word(&at, end, &w)) {
    std::uint32_t split = 0;
    while (split < w.n && w.at[split] != '=' && w.at[split] != '>') {
      ++split;
    }
    bool shaped = split < w.n && w.n - split >= op_length;
    for (std::uint32_t k = 0; shaped && k < op_length; ++k) {
      shaped = w.at[split + k] == op[k];
    }
    if (!shaped) {
      return fail_word(p, scheme_policy_status::bad_word, "", w,
                       is_default ? " is not NAME=N" : " is not NAME>=N");
    }
    const word key{w.at, split};
    const word number{w.at + split + op_length, w.n - split - op_length};
    scheme_policy_param param{};
    if (!parse_param(key, &param)) {
      return fail_word(p, scheme_policy_status::unknown_param, "unknown parameter ", key,
                       ": rounds, cost, memory, passes, lanes or salt-bytes");
    }
    std::uint32_t value = 0;
    if (!parse_count(number, &value)) {
      return fail_word(p, scheme_policy_status::bad_number, "", number,
                       " is not a number of decimal digits up to 4294967295");
    }
    const std::uint32_t bit = 1U << static_cast<std::uint32_t>(param);
    if ((named & bit) != 0U) {
      return fail_word(p, scheme_policy_status::repeated_param, "", key, " is named twice");
    }
    named |= bit;
    scheme_range range{};
    const bool taken = range_of(id, param, is_default, &range);
    if (!is_default || value == 0U) {
      // A condition no higher than what the scheme takes (a lower one holds
      // for the values it makes, not always for those it reads: passlib's
      // $scrypt$ is read from cost 0); a default's 0, which scheme_params
      // reads as "the default", is refused here, scheme_check holds the
      // others to their ranges.
      if (!taken) {
        return fail_not_carried(p, *row, param);
      }
      if (is_default || value > range.high) {
        return fail_range(p, *row, param, range, !is_default);
      }
    }
    if (is_default) {
      *member_of(&params, param) = value;
    } else {
      rule->conditions[rule->condition_count++] = scheme_policy_condition{param, value};
    }
  }
  if (!is_default) {
    return true;
  }
  // The default: what scheme_make takes, and what its values carry.
  params.form = scheme_form::plain;
  scheme_error e{};
  scheme_info planned{};
  if (scheme_plan(id, &params, &planned, &e) != 0) {
    return fail_check(p, *row, params, e);
  }
  policy->default_id = id;
  policy->default_params = params;
  for (std::uint32_t i = 0; i < scheme_policy_param_count; ++i) {
    std::uint32_t value = 0;
    if (scheme_info_param(&planned, static_cast<scheme_policy_param>(i), &value) == 0) {
      rule->conditions[rule->condition_count++] =
          scheme_policy_condition{static_cast<scheme_policy_param>(i), value};
    }
  }
  return true;
}

bool parse_text(const char* text, std::uint32_t length, scheme_policy* policy, parse* p) {
  // rules[0] is kept for the default; accept lines go after it.
  policy->rule_count = 1;
  std::uint32_t default_line = 0;
  const char* at = text;
  const char* const end = text + length;
  while (at < end) {
    ++p->line;
    const char* line_end = at;
    while (line_end < end && *line_end != '\n') {
      if (*line_end == '\0') {
        words w = reason_of(p);
        say(&w, "the text holds a NUL byte");
        return fail(p, scheme_policy_status::nul_byte);
      }
      ++line_end;
    }
    const char* next = line_end < end ? line_end + 1 : line_end;
    if (line_end > at && line_end[-1] == '\r') {
      --line_end;
    }
    const char* q = at;
    at = next;
    word keyword{};
    if (!next_word(&q, line_end, &keyword) || keyword.at[0] == '#') {
      continue;
    }
    if (word_is(keyword, "default")) {
      if (default_line != 0U) {
        p->error->other_line = default_line;
        words w = reason_of(p);
        say(&w, "a second default line (the first is line ");
        say_number(&w, default_line);
        say(&w, ")");
        return fail(p, scheme_policy_status::second_default);
      }
      if (!parse_rule(p, q, line_end, true, policy, &policy->rules[0])) {
        return false;
      }
      default_line = p->line;
    } else if (word_is(keyword, "accept")) {
      if (policy->rule_count == scheme_policy_max_rules) {
        words w = reason_of(p);
        say(&w, "more than ");
        say_number(&w, scheme_policy_max_rules - 1U);
        say(&w, " accept lines");
        return fail(p, scheme_policy_status::too_many_rules);
      }
      if (!parse_rule(p, q, line_end, false, policy, &policy->rules[policy->rule_count])) {
        return false;
      }
      ++policy->rule_count;
    } else {
      return fail_word(p, scheme_policy_status::unknown_keyword,
                       "a line begins with default or accept, not ", keyword, "");
    }
  }
  if (default_line == 0U) {
    p->line = 0;
    words w = reason_of(p);
    say(&w, "no default line: one names the scheme of new values");
    return fail(p, scheme_policy_status::no_default);
  }
  return true;
}

// --- verdicts ------------------------------------------------------------------

// The conditions of `rule` that `info` fails, counted and, with `w`, put in
// words.
std::uint32_t failures(const scheme_policy_rule& rule, const scheme_info& info, words* w) {
  std::uint32_t failed = 0;
  for (std::uint32_t i = 0; i < rule.condition_count; ++i) {
    const scheme_policy_condition& c = rule.conditions[i];
    std::uint32_t value = 0;
    const bool carried = scheme_info_param(&info, c.param, &value) == 0;
    if (carried && value >= c.at_least) {
      continue;
    }
    if (w != nullptr) {
      say(w, failed != 0U ? ", " : "");
      say(w, param_names[static_cast<std::uint32_t>(c.param)]);
      if (carried) {
        say(w, " ");
        say_number(w, value);
        say(w, " below ");
        say_number(w, c.at_least);
      } else {
        say(w, " not carried");
      }
    }
    ++failed;
  }
  return failed;
}

void judge(const detail::scheme_row& row, const scheme_info& info, const scheme_policy& policy,
           scheme_judgement* out) {
  out->reason[0] = '\0';
  words w{out->reason, scheme_reason_capacity, 0};
  const std::uint64_t budget =
      policy.work_budget_ms != 0U ? policy.work_budget_ms : scheme_default_work_budget_ms;
  if (info.work_ms > budget) {
    out->verdict = scheme_verdict::unreadable;
    say(&w, "its check would take ");
    say_duration(&w, info.work_ms);
    say(&w, " on one core, over the work budget of ");
    say_duration(&w, budget);
    return;
  }
  out->verdict = scheme_verdict::needs_update;
  if (row.read_only) {
    say_scheme(&w, row);
    say(&w, " is not accepted (read only: ");
    say(&w, row.successor != nullptr ? row.successor : "another scheme");
    say(&w, " replaces it)");
    return;
  }
  // The accept lines in their order, then the default's own rule; the first
  // that fails fewest conditions gives the reason.
  const scheme_policy_rule* best = nullptr;
  std::uint32_t best_failed = 0;
  const std::uint32_t count =
      policy.rule_count <= scheme_policy_max_rules ? policy.rule_count : scheme_policy_max_rules;
  for (std::uint32_t k = 1; count != 0U && k <= count; ++k) {
    const scheme_policy_rule& rule = policy.rules[k % count];
    if (scheme_policy_covers(rule.id, info.id) != 0) {
      continue;
    }
    const std::uint32_t failed = failures(rule, info, nullptr);
    if (failed == 0U) {
      out->verdict = scheme_verdict::ok;
      return;
    }
    if (best == nullptr || failed < best_failed) {
      best = &rule;
      best_failed = failed;
    }
  }
  if (best == nullptr) {
    say_scheme(&w, row);
    say(&w, " is not accepted");
    return;
  }
  static_cast<void>(failures(*best, info, &w));
}

}  // namespace

std::int32_t scheme_policy_parse(const char* text, std::uint32_t length, scheme_policy* policy,
                                 scheme_policy_error* error) {
  scheme_policy_error local{};
  scheme_policy_error* e = error != nullptr ? error : &local;
  *e = scheme_policy_error{};
  parse p{e, 0};
  if (policy == nullptr || (text == nullptr && length != 0U)) {
    words w = reason_of(&p);
    say(&w, "no policy or no text");
    fail(&p, scheme_policy_status::bad_argument);
    return -1;
  }
  scheme_policy read{};
  if (!parse_text(text, length, &read, &p)) {
    return -1;
  }
  *policy = read;
  return 0;
}

const char* scheme_policy_builtin_text() { return builtin_text; }

std::int32_t scheme_policy_builtin(scheme_policy* policy) {
  return scheme_policy_parse(builtin_text, sizeof builtin_text - 1U, policy, nullptr);
}

std::int32_t scheme_policy_covers(scheme_id name, scheme_id id) {
  const detail::scheme_row* named = nullptr;
  const detail::scheme_row* row = nullptr;
  if (!detail::scheme_find(name, &named) || !detail::scheme_find(id, &row)) {
    return -1;
  }
  return name == id || row->covered_by == name ? 0 : -1;
}

const char* scheme_policy_param_name(scheme_policy_param param) {
  const auto i = static_cast<std::uint32_t>(param);
  return i < scheme_policy_param_count ? param_names[i] : nullptr;
}

std::int32_t scheme_info_param(const scheme_info* info, scheme_policy_param param,
                               std::uint32_t* value) {
  const auto i = static_cast<std::uint32_t>(param);
  if (info == nullptr || value == nullptr || i >= scheme_policy_param_count ||
      (info->params & param_flags[i]) == 0U) {
    return -1;
  }
  const std::uint32_t values[scheme_policy_param_count] = {
      info->rounds, info->cost, info->memory_kib, info->passes, info->lanes, info->salt_length,
  };
  *value = values[i];
  return 0;
}

std::int32_t scheme_policy_judge(const scheme_info* info, const scheme_policy* policy,
                                 scheme_judgement* out) {
  const detail::scheme_row* row = nullptr;
  if (info == nullptr || policy == nullptr || out == nullptr ||
      !detail::scheme_find(info->id, &row)) {
    return -1;
  }
  judge(*row, *info, *policy, out);
  return 0;
}

std::int32_t scheme_policy_judge_stored(const char* stored, const scheme_policy* policy,
                                        scheme_info* info, scheme_judgement* out) {
  if (stored == nullptr || policy == nullptr || out == nullptr) {
    return -1;
  }
  scheme_info read{};
  if (scheme_identify(stored, &read) == 0) {
    if (info != nullptr) {
      *info = read;
    }
    return scheme_policy_judge(&read, policy, out);
  }
  words w{out->reason, scheme_reason_capacity, 0};
  out->reason[0] = '\0';
  if (stored[0] == '\0') {
    out->verdict = scheme_verdict::no_password;
    say(&w, "the field is empty");
  } else if (stored[0] == '!' || stored[0] == '*') {
    out->verdict = scheme_verdict::no_password;
    say(&w, "the field is locked");
  } else {
    out->verdict = scheme_verdict::unreadable;
    say(&w, "none of the forms read here, or malformed");
  }
  return 0;
}

std::int32_t scheme_policy_make(const scheme_policy* policy, scheme_form form,
                                const std::uint8_t* password, std::uint32_t len, char* out,
                                std::uint32_t outcap, scheme_error* error) {
  if (policy == nullptr) {
    if (error != nullptr) {
      *error =
          scheme_error{scheme_status::bad_argument, scheme_param::none, {0, 0}, nullptr, 0, 0, 0};
    }
    if (out != nullptr && outcap != 0U) {
      out[0] = '\0';
    }
    return -1;
  }
  scheme_params params = policy->default_params;
  params.form = form;
  params.work_budget_ms = policy->work_budget_ms;
  return scheme_make(policy->default_id, &params, password, len, out, outcap, error);
}

std::int32_t scheme_verify_update_make(const std::uint8_t* password, std::uint32_t len,
                                       const char* stored, const char* user,
                                       const scheme_policy* policy, scheme_update* update,
                                       char* out, std::uint32_t outcap) {
  if (update == nullptr) {
    return -1;
  }
  *update = scheme_update{};
  if (policy == nullptr || stored == nullptr || (password == nullptr && len != 0U)) {
    update->error =
        scheme_error{scheme_status::bad_argument, scheme_param::none, {0, 0}, nullptr, 0, 0, 0};
    return -1;
  }
  const scheme_verify_params params{policy->work_budget_ms, user, &update->error};
  const std::int32_t match = scheme_verify_with(password, len, stored, &params);
  if (match != 0) {
    return match;
  }
  // A value that matched is one scheme_identify reads.
  scheme_info info{};
  if (scheme_identify(stored, &info) != 0) {
    update->error.status = scheme_status::unreadable;
    return -1;
  }
  update->form = info.form;
  static_cast<void>(scheme_policy_judge(&info, policy, &update->judgement));
  if (update->judgement.verdict != scheme_verdict::needs_update) {
    return 0;
  }
  const std::int32_t n =
      scheme_policy_make(policy, info.form, password, len, out, outcap, &update->error);
  if (n >= 0) {
    update->length = static_cast<std::uint32_t>(n);
    update->error = scheme_error{};
  }
  return 0;
}

}  // namespace schemehash
