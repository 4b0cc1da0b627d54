#pragma once

// Which stored values are weak: a policy names the scheme and parameters of
// new values and the schemes (with least parameters) that a store accepts;
// under it every value that scheme_identify reads gets a verdict with its
// reason in words, and a password that matches a value below the policy gets
// the value to store instead (the upgrade on login).
//
//   scheme_policy_parse       a policy from its text
//   scheme_policy_builtin     the built-in policy (scheme_policy_builtin_text)
//   scheme_policy_covers      whether a name of a policy covers a scheme
//   scheme_info_param         a parameter of a value, by its policy name
//   scheme_policy_judge       the verdict of a value that scheme_identify read
//   scheme_policy_judge_stored  the verdict of a stored text, a locked or
//                             empty one included
//   scheme_policy_make        a new value of the policy's default scheme
//   scheme_verify_update_make  a check of a password that, on a match with a
//                             value below the policy, makes the new value
//
// The text of a policy, one rule a line:
//
//   # comment lines and blank lines are ignored
//   default ARGON2ID memory=65536 passes=3 lanes=4
//   accept YESCRYPT cost>=5
//   accept SHA512-CRYPT rounds>=100000
//   accept BCRYPT cost>=12
//   accept SSHA512
//
// Lines end with a line feed (a carriage return before it is dropped);
// blanks and tabs separate the words of a line; a line whose first word
// begins with "#", and a line of blanks, says nothing.
//   default SCHEME [NAME=N]...   exactly one: the scheme of new values and
//       its parameters, as scheme_make takes them (a parameter it does not
//       name takes scheme_make's default); its values are accepted with
//       every parameter at least as the default makes it.
//   accept SCHEME [NAME>=N]...   any number: the scheme's values are
//       accepted when every condition holds. Several lines of one scheme are
//       alternatives: a value passes when it meets any of them.
// SCHEME is a name as scheme_lookup takes it, which covers the scheme's
// variants: a row's covered_by names the scheme whose name covers it
// (BCRYPT covers bcrypt's $2a$ and $2b$ and BCRYPT-2Y's $2y$; BCRYPT-2Y
// covers $2y$ alone); every name covers its scheme in every form
// (SHA512-CRYPT covers $6$, {CRYPT}$6$ and {SHA512-CRYPT}$6$). A read-only
// scheme (DES-CRYPT, SALTED-MD5, ...) is never accepted: its values are
// always weak. NAME is one of the programs' option names: rounds, cost,
// memory (KiB), passes, lanes, salt-bytes (the salt's length as
// scheme_info::salt_length gives it: bytes, or the characters of a salt
// text, which crypt(3) takes as its bytes); a condition names a parameter
// that the scheme's values carry, at most once a line, with a number no
// larger than the scheme takes (any lower one: values are read below what
// is made). N is decimal digits.
//
// A value passes when some rule of its scheme holds; else it needs an
// update, and the reason says why in words: "{SSHA} is not accepted" (the
// name in braces where its scheme's values are written under a tag that is
// its name), "rounds 5000 below 100000" (every condition that fails, of the
// rule of its scheme that fails fewest: the accept lines in their order,
// then the default's own). A read-only scheme's values always need one.
//
// Limits: at most scheme_policy_max_rules - 1 accept lines, one condition a
// parameter a line. The records are plain: no call allocates, none keeps
// state between calls, and every call may run in any number of threads at
// once (scheme_verify_update_make and scheme_policy_make as scheme_verify and
// scheme_make do, their SHA-1 workspace in the calling thread's).

#include <cstdint>

#include "schemehash/scheme/scheme.hpp"

namespace schemehash {

// The parameters a policy's conditions name, in the order the programs
// print them.
enum class scheme_policy_param : std::uint32_t {
  rounds,
  cost,
  memory,  // KiB
  passes,
  lanes,
  salt_bytes,
};
inline constexpr std::uint32_t scheme_policy_param_count = 6;

// The most rules of a policy: the default's own and the accept lines.
inline constexpr std::uint32_t scheme_policy_max_rules = 64;

// Room for a reason in words and its NUL.
inline constexpr std::uint32_t scheme_reason_capacity = 256;

// NAME>=N.
struct scheme_policy_condition {
  scheme_policy_param param;
  std::uint32_t at_least;
};

// The values a rule accepts: those of every scheme that `id`'s name covers
// whose parameters meet every condition.
struct scheme_policy_rule {
  scheme_id id;
  std::uint32_t line;  // of the text the rule was read from
  std::uint32_t condition_count;
  scheme_policy_condition conditions[scheme_policy_param_count];
};

struct scheme_policy {
  // The scheme of new values and its parameters as the default line gives
  // them (0 where it names none; the plain form, no salt).
  scheme_id default_id;
  scheme_params default_params;
  // rules[0] is the default's own, its conditions every parameter that a
  // value made with the default carries (scheme_plan); then the accept
  // lines in their order.
  std::uint32_t rule_count;
  scheme_policy_rule rules[scheme_policy_max_rules];
  // Values whose check would take longer are unreadable; 0 is
  // scheme_default_work_budget_ms. The parse leaves it 0.
  std::uint64_t work_budget_ms;
};

// Why a text is no policy.
enum class scheme_policy_status : std::uint32_t {
  ok,
  bad_argument,     // a null pointer
  nul_byte,         // the text holds a NUL byte
  no_default,       // no default line (`line` is 0)
  second_default,   // a second default line; `other_line` is the first
  unknown_keyword,  // a line that begins with neither default nor accept
  missing_scheme,   // default or accept with no scheme
  unknown_scheme,   // the scheme is none of the table
  read_only,        // accept of a read-only scheme, whose values are always weak
  bad_word,         // a word that is not NAME=N (default) or NAME>=N (accept)
  unknown_param,    // NAME is none of the six
  bad_number,       // N is not decimal digits of at most 4294967295
  repeated_param,   // NAME twice on the line
  not_carried,      // the scheme's values carry no such parameter
  out_of_range,     // N is above `range` (a default's 0: outside it), what the scheme takes
  default_refused,  // scheme_check refused the default: `check` says why
  too_many_rules,   // more than scheme_policy_max_rules - 1 accept lines
};

struct scheme_policy_error {
  scheme_policy_status status;
  std::uint32_t line;        // 1 for the first line of the text; 0 for no_default
  std::uint32_t other_line;  // second_default: the line of the first default
  scheme_range range;        // out_of_range
  scheme_error check;        // default_refused
  // The reason in words, without the line ("unknown scheme FOO", "cost takes
  // a number from 4 to 31 for BCRYPT"); a word of the text quoted in it is
  // cut to 40 characters, control characters shown as "?".
  char reason[scheme_reason_capacity];
};

// Reads the policy in the `length` bytes at `text` (no NUL needed; null is
// allowed when `length` is 0, which is no policy: no default). Returns 0
// with `*policy` set, or -1 with `*error` (when not null) saying why and at
// which line, `*policy` as it was. The default's parameters are checked by
// scheme_check in the plain form, their ranges the library's own.
std::int32_t scheme_policy_parse(const char* text, std::uint32_t length, scheme_policy* policy,
                                 scheme_policy_error* error);

// The built-in policy's text: the OWASP Password Storage Cheat Sheet's
// figures for Argon2id (its five configurations of memory and passes),
// scrypt, bcrypt and PBKDF2 by digest, and for yescrypt and gost-yescrypt,
// which it does not cover, the system crypt library's default cost; new
// values Argon2id as scheme_make makes it by default. Every line carries a
// comment naming its source, so that a site can start its own from it.
const char* scheme_policy_builtin_text();

// The built-in policy: 0 with `*policy` set, -1 when `policy` is null.
std::int32_t scheme_policy_builtin(scheme_policy* policy);

// Whether `name` (a scheme as a policy names it) covers the values of `id`:
// 0 when it does, -1 when it does not or either is none of the table.
std::int32_t scheme_policy_covers(scheme_id name, scheme_id id);

// The name of a parameter as a policy and the programs write it ("rounds",
// "salt-bytes"), or null for none of the six.
const char* scheme_policy_param_name(scheme_policy_param param);

// The parameter `param` of a value that scheme_identify (or scheme_plan)
// read: 0 with `*value` set when the value carries it, -1 when it does not or
// an argument is null.
std::int32_t scheme_info_param(const scheme_info* info, scheme_policy_param param,
                               std::uint32_t* value);

// What a policy says of a value.
enum class scheme_verdict : std::uint32_t {
  ok,            // its scheme is accepted and its parameters meet a rule
  needs_update,  // readable, but below the policy
  unreadable,    // no form the library reads, or over the work budget
  no_password,   // a locked or empty field (scheme_policy_judge_stored)
};

struct scheme_judgement {
  scheme_verdict verdict;
  // Why, in words the programs print as they stand; empty for ok. Never a
  // hash or a salt: the scheme's name, the parameters' names and numbers.
  char reason[scheme_reason_capacity];
};

// The verdict of the value that `*info` describes (as scheme_identify filled
// it) under `*policy`: ok, needs_update, or unreadable when its check would
// take longer than the policy's work budget. Returns 0 with `*out` set, -1
// when an argument is null or `info->id` is none of the table.
std::int32_t scheme_policy_judge(const scheme_info* info, const scheme_policy* policy,
                                 scheme_judgement* out);

// The verdict of the NUL-terminated `stored` text: what scheme_identify
// reads of it judged as above (and `*info` set, when not null), else
// no_password for an empty text and for an unreadable one that begins with
// "!" or "*" (a locked field of a shadow file, "!$6$..." included), else
// unreadable. Returns 0 with `*out` set, -1 when `stored`, `policy` or `out`
// is null. Every decoded byte is wiped, as scheme_identify wipes them.
std::int32_t scheme_policy_judge_stored(const char* stored, const scheme_policy* policy,
                                        scheme_info* info, scheme_judgement* out);

// Writes a new value of the policy's default scheme with its parameters in
// `form` for the `len` bytes at `password`: scheme_make with the default's
// parameters and `form`, every rule of scheme_make's included (-1 with
// `*error` set when `policy` is null, as bad_argument, or the scheme has no
// name in `form`, as no_name_in_form).
std::int32_t scheme_policy_make(const scheme_policy* policy, scheme_form form,
                                const std::uint8_t* password, std::uint32_t len, char* out,
                                std::uint32_t outcap, scheme_error* error);

// What scheme_verify_update_make did besides the check.
struct scheme_update {
  // The stored value's verdict (ok or needs_update) on a match.
  scheme_judgement judgement;
  // The form of the new value: the stored value's own (scheme_info::form).
  scheme_form form;
  // The characters of the new value written into `out` before its NUL; 0
  // when none was written.
  std::uint32_t length;
  // Why no new value was written though one was due: its status ok when
  // none was due or one was written, else as scheme_policy_make refused
  // (no_name_in_form when the default scheme has no name in the form,
  // output_too_small, random_failed, memory_failed); on -1, why the value
  // was not checked.
  scheme_error error;
};

// Checks the `len` bytes at `password` against the NUL-terminated `stored`
// value as scheme_verify_with does with the policy's work budget and `user`
// (the NUL-terminated name a PG-MD5 value needs, or null; a value that
// needs none ignores it), and, on a match with a value that needs an
// update, writes its new value (scheme_policy_make in the stored value's
// form) into `out`, never at or beyond `outcap`: what passlib's
// CryptContext.verify_and_update returns. Returns 0 on a match (`*update`
// says whether a new value was written), 1 when the password does not
// match, -1 when `stored` is unreadable, over the budget or a PG-MD5 value
// without `user`, Argon2's memory could not be had for the check (then
// `update->error` says which, as scheme_verify_params::error would), or
// `policy`, `update` or `stored` is null, or `password` is null with a
// length that is not 0. `out` is written only on a match below the policy
// (the empty string there when the new value cannot be made), and then may
// be null only when `outcap` is 0. Nothing is kept: scheme_verify_with and
// scheme_make wipe what they hold.
std::int32_t scheme_verify_update_make(const std::uint8_t* password, std::uint32_t len,
                                       const char* stored, const char* user,
                                       const scheme_policy* policy, scheme_update* update,
                                       char* out, std::uint32_t outcap);

}  // namespace schemehash
