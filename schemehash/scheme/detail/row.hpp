#pragma once

// The rows of the scheme table and the operations each family of stored
// layouts carries: make.cpp, verify.cpp and batch.cpp call a row's family
// and never ask which kind of scheme a row is. A family (digest_layout.cpp,
// crypt_layout.cpp, pbkdf2_layout.cpp, yescrypt_layout.cpp,
// legacy_layout.cpp, salted_md5.cpp, and the web applications' in
// app_layout.hpp) holds both the writer and the reader of its layouts, so
// that their constants are written once.

#include <cstdint>

#include "schemehash/scheme/scheme.hpp"

namespace schemehash::detail {

struct scheme_row;

// Bytes that a digest takes after the password, handed over piece by piece:
// `next` points `*bytes` at the next piece and sets `*n`, and returns false
// when there is none left.
struct byte_source {
  bool (*next)(void* state, const std::uint8_t** bytes, std::uint32_t* n);
  void* state;
};

// A request of scheme_make after the checks that every row shares:
// `params` as given (0 for a default), `tag` the form's tag ("" for a bare
// value).
struct make_request {
  const scheme_row* row;
  scheme_form form;
  const char* tag;
  scheme_params params;
  const std::uint8_t* password;
  std::uint32_t len;
};

// Everything scheme_make holds besides the caller's buffers, wiped before it
// returns: a value until it is known to fit, a fresh salt (as bytes and as
// text of the crypt alphabet) and a derived key.
struct make_work {
  char value[scheme_value_capacity];
  std::uint8_t salt[scheme_salt_max_length];
  char salt_text[scheme_salt_max_length + 1U];
  std::uint8_t key[4U + 64U + 256U];
};

// Text appended to a buffer of `cap` bytes, always leaving room for the
// NUL; `ok` turns false for good at the first piece that does not fit.
struct text_out {
  char* out;
  std::uint32_t cap;
  std::uint32_t at;
  bool ok;
};

void put_text(text_out* t, const char* text, std::uint32_t n);
void put_string(text_out* t, const char* text);
void put_decimal(text_out* t, std::uint32_t v);
// "{tag}", or nothing for the bare form's empty tag.
void put_tag(text_out* t, const char* tag);
// A module's value written into the rest of the buffer: `written` is what
// the module returned (-1 or the characters before its NUL).
void took(text_out* t, std::int32_t written);

// The text in `t` (a make_work's value) into `out` when it and its NUL fit
// `outcap`: true with `*length`; false with `*error` set otherwise.
bool emit_text(const text_out& t, char* out, std::uint32_t outcap, std::uint32_t* length,
               scheme_error* error);

// A parameter's range in a family's table of them.
struct param_range {
  scheme_param param;
  scheme_range range;
};

// The range of `param` in `ranges`: true with `*range`, false when the
// table has none.
template <std::uint32_t N>
bool range_in(const param_range (&ranges)[N], scheme_param param, scheme_range* range) {
  for (const param_range& r : ranges) {
    if (r.param == param) {
      *range = r.range;
      return true;
    }
  }
  return false;
}

// A fresh salt of `n` random bytes (at most scheme_salt_max_length) in
// work->salt, and with `text` also as `n` characters of the crypt alphabet
// in work->salt_text (one character of each byte's low six bits: 64 divides
// 256, so every character is as likely). False, with `*error` set, when the
// random source fails.
bool fresh_salt(make_work* work, std::uint32_t n, bool text, scheme_error* error);

// Sets `*error` (when not null) and returns false.
bool refuse(scheme_error* error, scheme_status status, scheme_param param = scheme_param::none,
            scheme_range range = {0, 0});

// The length of `name` when `text` begins with it in any case (ASCII), else
// 0. Nothing past the NUL of `text` is read.
std::uint32_t name_prefix(const char* text, const char* name);

// True when `text` (just past a "{") is `tag` in any case and a "}".
bool names_tag(const char* text, const char* tag);

// True when `text` begins with `prefix` exactly.
bool starts_with(const char* text, const char* prefix);

// Where scheme_identify and scheme_verify read a stored value: the row, the
// form its tag belongs to, which of the row's layouts it is in, and the text
// after its tag (the whole value when it has none); for a check, the user
// name given (or null), and where a family's verify that returns -1 may say
// why (null: nowhere), when it is another reason than an unreadable value.
struct reading {
  const scheme_row* row;
  scheme_form form;
  std::uint32_t layout;
  const char* body;
  const char* user = nullptr;
  scheme_status* why = nullptr;
};

// One more tag that a row's values are read under, with the form whose
// store writes it and the layout of the text after it.
struct read_tag {
  const char* tag;
  scheme_form form;
  std::uint32_t layout;
};

// The operations of a family of stored layouts.
struct scheme_family {
  // What the row takes in `form` (which has a name for it): scheme_takes_
  // flags.
  std::uint32_t (*takes)(const scheme_row& row, scheme_form form);
  // The range of `param` for the row in `form`: false when the row does not
  // take it.
  bool (*range)(const scheme_row& row, scheme_form form, scheme_param param, scheme_range* range);
  // The rules beyond the parameters' ranges, which make.cpp has checked:
  // the salt given (text or bytes) and how parameters bear on each other.
  bool (*check)(const scheme_row& row, const make_request& request, scheme_error* error);
  // Writes the value of a checked request into `out` (`outcap` bytes, the
  // value and its NUL) and sets `*length`; false with `*error` set, and
  // nothing but an empty text written, when it cannot.
  bool (*make)(const make_request& request, make_work* work, char* out, std::uint32_t outcap,
               std::uint32_t* length, scheme_error* error);
  // Whether the row reads `body` under `tag` (the text just past its "{",
  // or null for a value without a tag): true with `*form` and `*layout`.
  bool (*reads)(const scheme_row& row, const char* tag, const char* body, scheme_form* form,
                std::uint32_t* layout);
  // The parameters of a value that `reads` took, without computing
  // anything: false when the value is unreadable after all.
  bool (*identify)(const reading& r, scheme_info* info);
  // Checks a password: 0 match, 1 no match, -1 unreadable.
  std::int32_t (*verify)(const reading& r, const std::uint8_t* password, std::uint32_t len);
  // The parameters a value made for a checked request will carry, its
  // defaults filled in: what `identify` would read from it.
  void (*planned)(const make_request& request, scheme_info* info);
  // What a check of a value with these parameters takes, in milliseconds,
  // by the fixed rates of scheme.hpp.
  std::uint64_t (*work)(const scheme_row& row, const scheme_info& info);
  // For a family that computes several values side by side (null for one
  // that makes them one at a time, by `make`): how many on this machine,
  // and the values of `count` checked requests (2 to lanes(row), and no
  // more than the lanes of their workspace, which is not null) that differ
  // only in their passwords, request i's with work[i] into outs[i]
  // (`outcap` bytes, the value and its NUL) and its length into
  // lengths[i]; false with `*error` set, and the empty text in every
  // outs[i], when they cannot be made (then none is).
  std::uint32_t (*lanes)(const scheme_row& row) = nullptr;
  bool (*make_many)(const make_request* requests, std::uint32_t count, make_work* work,
                    char* const* outs, std::uint32_t outcap, std::uint32_t* lengths,
                    scheme_error* error) = nullptr;
};

// `units` of work at `rate` a second, in milliseconds, rounded up.
constexpr std::uint64_t work_ms_of(std::uint64_t units, std::uint64_t rate) {
  return (units * 1000U + rate - 1U) / rate;
}

// The work of a family that takes next to none (the digests, MD5-crypt's
// fixed thousand rounds, a read-only layout).
std::uint64_t no_work(const scheme_row& row, const scheme_info& info);

// A digest row's function: writes the row's digest of the `len` bytes at
// `password` followed by every piece of `more` (digest_length bytes at
// `digest`). The context lives in the function's frame and is wiped there.
using digest_fn = void (*)(const std::uint8_t* password, std::uint32_t len, byte_source* more,
                           std::uint8_t* digest);
// A batch function of batch.hpp.
using batch_fn = void (*)(const std::uint8_t* const* messages, const std::uint32_t* lengths,
                          std::uint32_t count, std::uint8_t* digests);
// A PBKDF2 function of pbkdf2.hpp.
using pbkdf2_fn = std::int32_t (*)(const std::uint8_t* password, std::uint32_t password_length,
                                   const std::uint8_t* salt, std::uint32_t salt_length,
                                   std::uint32_t iterations, std::uint8_t* out,
                                   std::uint32_t out_length);

struct scheme_row {
  scheme_id id;
  const char* name;        // upper case, without braces
  const char* other_name;  // one more name that scheme_lookup takes, or null
  const scheme_family* family;
  // The tag, without braces, that each scheme_form writes the value under:
  // "" writes it bare, null means that the form has no name for the scheme.
  const char* form_tags[3];
  // Further tags its values are read under (tag null: none).
  read_tag more_tags[2];
  // The prefix of the module's own text ("$6$"), and one more that its
  // check reads ("$2a$"), or null.
  const char* prefix;
  const char* read_prefix;
  std::uint32_t variant;        // the module's variant
  std::uint32_t digest_length;  // a digest row's digest, a PBKDF2 row's key
  bool salted;                  // a digest row: the Base64 holds digest, then salt
  digest_fn digest;
  pbkdf2_fn pbkdf2;
  batch_fn batch;  // a digest row whose digest has a batch function, else null
  // What one unit of the row's work (a round, an iteration) costs: the
  // number a second of scheme.hpp's rates, for the families whose rate
  // depends on the row's digest; else 0.
  std::uint64_t rate;
  // The longest value of the row in any form, NUL not counted, with a salt
  // of up to scheme_salt_max_length bytes and any parameters.
  std::uint32_t longest;
  // A row whose values are read, never made (it has a name in no form),
  // and the scheme to make instead. verify.cpp offers a value to these
  // rows after every other, since some of them read values without a
  // prefix of their own.
  bool read_only;
  const char* successor;
  // The rounds a value gets when none are asked for, for a family whose
  // default depends on the row (PBKDF2's, by digest); else 0.
  std::uint32_t default_rounds;
  // The scheme whose name covers the row's values in a policy (policy.hpp):
  // the row's own, or the scheme it is a variant of (BCRYPT-2Y's values are
  // bcrypt's, BCRYPT covers them).
  scheme_id covered_by;
};

// The row of `id`: true with `*row` set, false when `id` is none of the table.
bool scheme_find(scheme_id id, const scheme_row** row);

// Every row, for the readers that look a value's tag up.
void scheme_rows_all(const scheme_row** rows, std::uint32_t* count);

// The tag of `row` in `form`: null when the form is none of the three or has
// no name for the row.
const char* tag_of(const scheme_row& row, scheme_form form);

// The form of the row's tags that `tag` (just past a "{") names, preferring
// ldap, then dovecot, then plain where forms share a tag; or one of its
// more_tags. True with `*form` and, for a more_tag, `*layout` set.
bool tag_form(const scheme_row& row, const char* tag, scheme_form* form, std::uint32_t* layout);

// The length of the text of `name` without its NUL, for the row builders.
constexpr std::uint32_t name_length(const char* name) {
  std::uint32_t n = 0;
  while (name[n] != '\0') {
    ++n;
  }
  return n;
}

// The longest "{tag}" of the row's forms (0 when all are bare).
constexpr std::uint32_t longest_tag(const scheme_row& row) {
  std::uint32_t tag = 0;
  for (const char* t : row.form_tags) {
    if (t != nullptr && *t != '\0' && name_length(t) + 2U > tag) {
      tag = name_length(t) + 2U;
    }
  }
  return tag;
}

// A row with nothing set, for the builders of the families' headers.
constexpr scheme_row empty_row(scheme_id id, const char* name, const scheme_family* family) {
  return scheme_row{id,
                    name,
                    nullptr,
                    family,
                    {nullptr, nullptr, nullptr},
                    {{nullptr, scheme_form::plain, 0}, {nullptr, scheme_form::plain, 0}},
                    nullptr,
                    nullptr,
                    0,
                    0,
                    false,
                    nullptr,
                    nullptr,
                    nullptr,
                    0,
                    0,
                    false,
                    nullptr,
                    0,
                    id};
}

// A row whose values a policy's name of `scheme` covers too.
constexpr scheme_row with_covered_by(scheme_row r, scheme_id scheme) {
  r.covered_by = scheme;
  return r;
}

// A read-only row: values read bare and under {CRYPT}, as the directory
// servers' crypt(3) reads them, never made; `successor` names the scheme
// to make instead.
constexpr scheme_row read_only_row(scheme_row r, const char* successor) {
  r.read_only = true;
  r.successor = successor;
  r.more_tags[0] = {"CRYPT", scheme_form::ldap, 0};
  return r;
}

}  // namespace schemehash::detail
