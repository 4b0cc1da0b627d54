// MD5-crypt, SHA-crypt, bcrypt and Argon2's PHC string under their tags:
// the modules write and read the text; this file puts it under its tag,
// draws and checks its salt, and says what a value holds.

#include "schemehash/scheme/detail/crypt_layout.hpp"

#include <cerrno>

#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

bool crypt_reads(const scheme_row& row, const char* tag, const char* body, scheme_form* form,
                 std::uint32_t* layout) {
  const bool prefixed = (row.prefix != nullptr && starts_with(body, row.prefix)) ||
                        (row.read_prefix != nullptr && starts_with(body, row.read_prefix));
  *layout = 0;
  if (!prefixed) {
    return false;
  }
  if (tag == nullptr) {
    *form = scheme_form::plain;
    return row.read_only || (row.form_tags[0] != nullptr && *row.form_tags[0] == '\0');
  }
  return tag_form(row, tag, form, layout);
}

namespace {

constexpr char crypt_alphabet_words[] = "./0-9A-Za-z";
constexpr char bcrypt_alphabet_words[] = "./A-Za-z0-9, the last one of .Oeu";

constexpr param_range bcrypt_ranges[] = {
    {scheme_param::cost, {bcrypt_min_cost, bcrypt_max_cost}},
    {scheme_param::salt, {bcrypt_salt_length, bcrypt_salt_length}},
    {scheme_param::salt_text, {bcrypt_salt_text_length, bcrypt_salt_text_length}},
};

}  // namespace

// The salt text, when given, is `low` to `high` characters of the crypt
// alphabet; false with `*error` saying so when it is not.
bool crypt_salt_text_fits(const char* text, std::uint32_t low, std::uint32_t high,
                          scheme_error* error) {
  if (text == nullptr) {
    return true;
  }
  std::uint32_t n = 0;
  for (; text[n] != '\0'; ++n) {
    if (n == high || !is_crypt_char(text[n])) {
      break;
    }
  }
  if (text[n] == '\0' && n >= low) {
    return true;
  }
  refuse(error, scheme_status::bad_salt, scheme_param::salt_text, {low, high});
  if (error != nullptr) {
    error->alphabet = crypt_alphabet_words;
  }
  return false;
}

bool bcrypt_param_range(scheme_param param, scheme_range* range) {
  return range_in(bcrypt_ranges, param, range);
}

// bcrypt's 22 salt characters: its alphabet (the crypt alphabet's characters
// in another order), and a last one whose 4 unused bits are zero, so that
// the value holds the salt as it was given.
bool bcrypt_salt_text_fits(const char* text, scheme_error* error) {
  std::uint8_t salt[bcrypt_salt_length];
  const bool fits = bcrypt_salt_decode(text, salt) == 0;
  mem_zero(salt, sizeof salt);
  if (fits) {
    const char last = text[bcrypt_salt_text_length - 1U];
    if (last == '.' || last == 'O' || last == 'e' || last == 'u') {
      return true;
    }
  }
  refuse(error, scheme_status::bad_salt, scheme_param::salt_text,
         {bcrypt_salt_text_length, bcrypt_salt_text_length});
  if (error != nullptr) {
    error->alphabet = bcrypt_alphabet_words;
  }
  return false;
}

bool put_argon2_phc(text_out* t, const argon2_params& p, const make_request& r,
                    std::uint32_t tag_length, scheme_error* error) {
  errno = 0;
  const std::int32_t n =
      argon2_phc_make(&p, r.password, r.len, tag_length, t->out + t->at, t->cap - t->at);
  if (n < 0) {
    const int why = errno != 0 ? errno : ENOMEM;
    refuse(error, scheme_status::memory_failed);
    if (error != nullptr) {
      error->error_number = why;
    }
    return false;
  }
  took(t, n);
  return true;
}

namespace {

// The salt text given, or a fresh one of `n` characters.
bool salt_text_or_fresh(const make_request& r, make_work* work, std::uint32_t n,
                        const char** salt_text, scheme_error* error) {
  *salt_text = r.params.salt_text;
  if (*salt_text == nullptr) {
    if (!fresh_salt(work, n, true, error)) {
      return false;
    }
    *salt_text = work->salt_text;
  }
  return true;
}

// The values of `count` (1 to `most`) checked requests of one row, form
// and parameters side by side: each request's salt by `salt_of(request, work, &salt,
// error)`, its tag in its work's value; then `make(passwords, lengths,
// salts, value_of, room)` writes every value after its tag (0, or not 0
// when it refuses, which a checked group never is), and each goes to its
// out. When any cannot be made, every out holds the empty text.
template <class Salt, class SaltOf, class Make>
bool values_side_by_side(const make_request* requests, std::uint32_t count, std::uint32_t most,
                         make_work* work, char* const* outs, std::uint32_t outcap,
                         std::uint32_t* lengths, scheme_error* error, SaltOf salt_of, Make make) {
  const std::uint8_t* passwords[scheme_workspace_max_lanes] = {};
  std::uint32_t lens[scheme_workspace_max_lanes] = {};
  Salt salts[scheme_workspace_max_lanes] = {};
  text_out t[scheme_workspace_max_lanes] = {};
  char* value_of[scheme_workspace_max_lanes] = {};
  bool ok = count != 0U && count <= most && most <= scheme_workspace_max_lanes;
  for (std::uint32_t i = 0; i < count && ok; ++i) {
    ok = salt_of(requests[i], &work[i], &salts[i], error);
    passwords[i] = requests[i].password;
    lens[i] = requests[i].len;
    t[i] = text_out{work[i].value, sizeof work[i].value, 0, true};
    put_tag(&t[i], requests[i].tag);
    ok = ok && (t[i].ok || refuse(error, scheme_status::output_too_small));
    value_of[i] = t[i].out + t[i].at;
  }
  // Every value's room after its tag is the same: the requests' tags are one.
  ok = ok && (make(passwords, lens, salts, value_of, t[0].cap - t[0].at) == 0 ||
              refuse(error, scheme_status::output_too_small));
  for (std::uint32_t i = 0; i < count && ok; ++i) {
    took(&t[i], static_cast<std::int32_t>(str_length(value_of[i])));
    ok = emit_text(t[i], outs[i], outcap, &lengths[i], error);
  }
  if (!ok) {
    for (std::uint32_t i = 0; i < count && outcap != 0U; ++i) {
      outs[i][0] = '\0';
    }
  }
  return ok;
}

// --- MD5-crypt and APR1 -----------------------------------------------------

std::uint32_t md5_crypt_takes(const scheme_row& row, scheme_form) {
  return scheme_takes_salt_text | scheme_takes_no_nul |
         (row.variant == static_cast<std::uint32_t>(md5_crypt_variant::md5)
              ? scheme_takes_crypt_length
              : 0U);
}

constexpr param_range md5_crypt_ranges[] = {
    {scheme_param::salt_text, {1, md5_crypt_max_salt_length}},
};

bool md5_crypt_range(const scheme_row&, scheme_form, scheme_param param, scheme_range* range) {
  return range_in(md5_crypt_ranges, param, range);
}

bool md5_crypt_check_salt(const scheme_row&, const make_request& r, scheme_error* error) {
  return crypt_salt_text_fits(r.params.salt_text, 1, md5_crypt_max_salt_length, error);
}

bool md5_crypt_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                     std::uint32_t* length, scheme_error* error) {
  const char* salt = nullptr;
  if (!salt_text_or_fresh(r, work, md5_crypt_max_salt_length, &salt, error)) {
    return false;
  }
  text_out t{work->value, sizeof work->value, 0, true};
  put_tag(&t, r.tag);
  if (t.ok) {
    took(&t, md5_crypt_make(r.password, r.len, static_cast<md5_crypt_variant>(r.row->variant), salt,
                            t.out + t.at, t.cap - t.at));
  }
  return emit_text(t, out, outcap, length, error);
}

bool md5_crypt_identify(const reading& at, scheme_info* info) {
  md5_crypt_setting s;
  if (md5_crypt_read(at.body, &s) != 0) {
    return false;
  }
  info->params = scheme_takes_salt_text;
  info->salt_length = s.salt_length;
  return true;
}

std::int32_t md5_crypt_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  return md5_crypt_check(password, len, at.body);
}

// The values of requests that differ only in their passwords, side by side:
// each request's salt is its own fresh one, or the one salt text given.
bool md5_crypt_values(const make_request* requests, std::uint32_t count, make_work* work,
                      char* const* outs, std::uint32_t outcap, std::uint32_t* lengths,
                      scheme_error* error) {
  return values_side_by_side<const char*>(
      requests, count, md5_crypt_many_max, work, outs, outcap, lengths, error,
      [](const make_request& r, make_work* w, const char** salt, scheme_error* e) {
        return salt_text_or_fresh(r, w, md5_crypt_max_salt_length, salt, e);
      },
      [&](const std::uint8_t* const* passwords, const std::uint32_t* lens, const char* const* salts,
          char* const* values, std::uint32_t room) {
        return md5_crypt_make_many(passwords, lens,
                                   static_cast<md5_crypt_variant>(requests[0].row->variant), salts,
                                   count, values, room);
      });
}

std::uint32_t md5_crypt_lanes(const scheme_row&) { return md5_crypt_many_width(); }

void md5_crypt_planned(const make_request& r, scheme_info* info) {
  info->params = scheme_takes_salt_text;
  info->salt_length =
      r.params.salt_text != nullptr ? str_length(r.params.salt_text) : md5_crypt_max_salt_length;
}

// --- SHA-crypt --------------------------------------------------------------

std::uint32_t sha_crypt_takes(const scheme_row&, scheme_form) {
  return scheme_takes_rounds | scheme_takes_salt_text | scheme_takes_no_nul |
         scheme_takes_crypt_length;
}

constexpr param_range sha_crypt_ranges[] = {
    {scheme_param::rounds, {sha_crypt_min_rounds, sha_crypt_max_rounds}},
    {scheme_param::salt_text, {1, sha_crypt_max_salt_length}},
};

bool sha_crypt_range(const scheme_row&, scheme_form, scheme_param param, scheme_range* range) {
  return range_in(sha_crypt_ranges, param, range);
}

bool sha_crypt_check_salt(const scheme_row&, const make_request& r, scheme_error* error) {
  return crypt_salt_text_fits(r.params.salt_text, 1, sha_crypt_max_salt_length, error);
}

bool sha_crypt_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                     std::uint32_t* length, scheme_error* error) {
  const char* salt = nullptr;
  if (!salt_text_or_fresh(r, work, sha_crypt_max_salt_length, &salt, error)) {
    return false;
  }
  text_out t{work->value, sizeof work->value, 0, true};
  put_tag(&t, r.tag);
  if (t.ok) {
    took(&t, sha_crypt_make(r.password, r.len, static_cast<sha_crypt_variant>(r.row->variant), salt,
                            r.params.rounds, t.out + t.at, t.cap - t.at));
  }
  return emit_text(t, out, outcap, length, error);
}

// The values side by side in the lanes of sha_crypt_make_many, on machines
// where it has a vector kernel.
std::uint32_t sha_crypt_lanes(const scheme_row& row) {
  return sha_crypt_many_width(static_cast<sha_crypt_variant>(row.variant));
}

bool sha_crypt_values(const make_request* requests, std::uint32_t count, make_work* work,
                      char* const* outs, std::uint32_t outcap, std::uint32_t* lengths,
                      scheme_error* error) {
  return values_side_by_side<const char*>(
      requests, count, sha_crypt_many_max, work, outs, outcap, lengths, error,
      [](const make_request& r, make_work* w, const char** salt, scheme_error* e) {
        return salt_text_or_fresh(r, w, sha_crypt_max_salt_length, salt, e);
      },
      [&](const std::uint8_t* const* passwords, const std::uint32_t* lens, const char* const* salts,
          char* const* values, std::uint32_t room) {
        return sha_crypt_make_many(passwords, lens, count,
                                   static_cast<sha_crypt_variant>(requests[0].row->variant), salts,
                                   requests[0].params.rounds, values, room);
      });
}

bool sha_crypt_identify(const reading& at, scheme_info* info) {
  sha_crypt_setting s;
  if (sha_crypt_read(at.body, &s) != 0) {
    return false;
  }
  info->params = scheme_takes_rounds | scheme_takes_salt_text;
  info->rounds = s.rounds;
  info->salt_length = s.salt_length;
  return true;
}

std::int32_t sha_crypt_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  return sha_crypt_check(password, len, at.body);
}

void sha_crypt_planned(const make_request& r, scheme_info* info) {
  info->params = scheme_takes_rounds | scheme_takes_salt_text;
  info->rounds = r.params.rounds != 0U ? r.params.rounds : sha_crypt_default_rounds;
  info->salt_length =
      r.params.salt_text != nullptr ? str_length(r.params.salt_text) : sha_crypt_max_salt_length;
}

std::uint64_t sha_crypt_work(const scheme_row& row, const scheme_info& info) {
  return work_ms_of(info.rounds, row.rate);
}

// --- bcrypt ------------------------------------------------------------------

std::uint32_t bcrypt_takes(const scheme_row&, scheme_form) {
  return scheme_takes_cost | scheme_takes_salt_bytes | scheme_takes_salt_text |
         scheme_takes_no_nul | scheme_takes_crypt_length;
}

bool bcrypt_range(const scheme_row&, scheme_form, scheme_param param, scheme_range* range) {
  return bcrypt_param_range(param, range);
}

bool bcrypt_check_salt(const scheme_row&, const make_request& r, scheme_error* error) {
  return r.params.salt_text == nullptr || bcrypt_salt_text_fits(r.params.salt_text, error);
}

// The request's salt: its salt text decoded into work->salt, its salt
// bytes, or a fresh salt in work->salt.
bool bcrypt_salt_of(const make_request& r, make_work* work, const std::uint8_t** salt,
                    scheme_error* error) {
  *salt = r.params.salt;
  if (r.params.salt_text != nullptr) {
    static_cast<void>(bcrypt_salt_decode(r.params.salt_text, work->salt));
    *salt = work->salt;
  } else if (*salt == nullptr) {
    if (!fresh_salt(work, bcrypt_salt_length, false, error)) {
      return false;
    }
    *salt = work->salt;
  }
  return true;
}

std::uint32_t bcrypt_cost_of(const make_request& r) {
  return r.params.cost != 0U ? r.params.cost : scheme_bcrypt_default_cost;
}

bool bcrypt_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                  std::uint32_t* length, scheme_error* error) {
  const std::uint8_t* salt = nullptr;
  if (!bcrypt_salt_of(r, work, &salt, error)) {
    return false;
  }
  text_out t{work->value, sizeof work->value, 0, true};
  put_tag(&t, r.tag);
  if (t.ok) {
    took(&t, bcrypt_make(r.password, r.len, static_cast<bcrypt_variant>(r.row->variant),
                         bcrypt_cost_of(r), salt, t.out + t.at, t.cap - t.at));
  }
  return emit_text(t, out, outcap, length, error);
}

// The requests of one row, form and cost side by side (bcrypt_make_many),
// each with its own salt, each value behind the form's tag in its work.
bool bcrypt_values(const make_request* requests, std::uint32_t count, make_work* work,
                   char* const* outs, std::uint32_t outcap, std::uint32_t* lengths,
                   scheme_error* error) {
  return values_side_by_side<const std::uint8_t*>(
      requests, count, scheme_workspace_max_lanes, work, outs, outcap, lengths, error,
      bcrypt_salt_of,
      [&](const std::uint8_t* const* passwords, const std::uint32_t* lens,
          const std::uint8_t* const* salts, char* const* values, std::uint32_t room) {
        return bcrypt_make_many(passwords, lens,
                                static_cast<bcrypt_variant>(requests[0].row->variant),
                                bcrypt_cost_of(requests[0]), salts, count, values, room);
      });
}

std::uint32_t bcrypt_lanes(const scheme_row&) { return bcrypt_many_width(); }

bool bcrypt_identify(const reading& at, scheme_info* info) {
  bcrypt_setting s;
  if (bcrypt_read(at.body, &s) != 0) {
    return false;
  }
  info->params = scheme_takes_cost | scheme_takes_salt_bytes;
  info->cost = s.cost;
  info->salt_length = bcrypt_salt_length;
  return true;
}

std::int32_t bcrypt_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  return bcrypt_check(password, len, at.body);
}

void bcrypt_planned(const make_request& r, scheme_info* info) {
  info->params = scheme_takes_cost | scheme_takes_salt_bytes;
  info->cost = r.params.cost != 0U ? r.params.cost : scheme_bcrypt_default_cost;
  info->salt_length = bcrypt_salt_length;
}

// 2^cost rounds of the key schedule.
std::uint64_t bcrypt_work(const scheme_row&, const scheme_info& info) {
  return work_ms_of(std::uint64_t{1} << info.cost, scheme_rate_bcrypt);
}

// --- Argon2 ------------------------------------------------------------------

std::uint32_t argon2_takes(const scheme_row&, scheme_form) {
  return scheme_takes_argon2 | scheme_takes_salt_bytes;
}

constexpr param_range argon2_ranges[] = {
    {scheme_param::memory, {8, argon2_max_memory_kib}},
    {scheme_param::passes, {1, argon2_max_passes}},
    {scheme_param::lanes, {1, argon2_max_lanes}},
    {scheme_param::salt, {argon2_salt_min, scheme_salt_max_length}},
};

bool argon2_range(const scheme_row&, scheme_form, scheme_param param, scheme_range* range) {
  return range_in(argon2_ranges, param, range);
}

// The parameters with their defaults in place.
argon2_params argon2_params_of(const make_request& r) {
  argon2_params p{};
  p.type = static_cast<argon2_type>(r.row->variant);
  p.memory_kib = r.params.memory_kib != 0U ? r.params.memory_kib : scheme_argon2_default_memory_kib;
  p.passes = r.params.passes != 0U ? r.params.passes : scheme_argon2_default_passes;
  p.lanes = r.params.lanes != 0U ? r.params.lanes : scheme_argon2_default_lanes;
  return p;
}

// RFC 9106, section 3.1: at least 8 KiB of memory for each lane.
bool argon2_check_memory(const scheme_row&, const make_request& r, scheme_error* error) {
  const argon2_params p = argon2_params_of(r);
  if (p.memory_kib < 8U * p.lanes) {
    return refuse(error, scheme_status::memory_per_lane, scheme_param::memory,
                  {8U * p.lanes, argon2_max_memory_kib});
  }
  return true;
}

bool argon2_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                  std::uint32_t* length, scheme_error* error) {
  argon2_params p = argon2_params_of(r);
  p.salt = r.params.salt;
  p.salt_length = r.params.salt_length;
  if (p.salt == nullptr) {
    if (!fresh_salt(work, argon2_salt_default, false, error)) {
      return false;
    }
    p.salt = work->salt;
    p.salt_length = argon2_salt_default;
  }
  text_out t{work->value, sizeof work->value, 0, true};
  put_tag(&t, r.tag);
  if (!t.ok) {
    return refuse(error, scheme_status::output_too_small);
  }
  return put_argon2_phc(&t, p, r, argon2_tag_length, error) &&
         emit_text(t, out, outcap, length, error);
}

bool argon2_identify(const reading& at, scheme_info* info) {
  argon2_phc_setting s;
  if (argon2_phc_read(at.body, &s) != 0) {
    return false;
  }
  info->params = scheme_takes_argon2 | scheme_takes_salt_bytes;
  info->memory_kib = s.memory_kib;
  info->passes = s.passes;
  info->lanes = s.lanes;
  info->memory_bytes = std::uint64_t{s.memory_kib} * 1024U;
  info->salt_length = s.salt_length;
  return true;
}

std::int32_t argon2_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  return argon2_phc_check(password, len, at.body);
}

void argon2_planned(const make_request& r, scheme_info* info) {
  const argon2_params p = argon2_params_of(r);
  info->params = scheme_takes_argon2 | scheme_takes_salt_bytes;
  info->memory_kib = p.memory_kib;
  info->passes = p.passes;
  info->lanes = p.lanes;
  info->memory_bytes = std::uint64_t{p.memory_kib} * 1024U;
  info->salt_length = r.params.salt != nullptr ? r.params.salt_length : argon2_salt_default;
}

// Every 1 KiB block of memory, once a pass: the lanes share the work, not
// lessen it.
std::uint64_t argon2_work(const scheme_row&, const scheme_info& info) {
  return work_ms_of(std::uint64_t{info.memory_kib} * info.passes, scheme_rate_argon2);
}

}  // namespace

const scheme_family md5_crypt_family = {md5_crypt_takes,  md5_crypt_range,   md5_crypt_check_salt,
                                        md5_crypt_value,  crypt_reads,       md5_crypt_identify,
                                        md5_crypt_verify, md5_crypt_planned, no_work,
                                        md5_crypt_lanes,  md5_crypt_values};
const scheme_family sha_crypt_family = {sha_crypt_takes,  sha_crypt_range,   sha_crypt_check_salt,
                                        sha_crypt_value,  crypt_reads,       sha_crypt_identify,
                                        sha_crypt_verify, sha_crypt_planned, sha_crypt_work,
                                        sha_crypt_lanes,  sha_crypt_values};
const scheme_family bcrypt_family = {
    bcrypt_takes,  bcrypt_range,   bcrypt_check_salt, bcrypt_value, crypt_reads,  bcrypt_identify,
    bcrypt_verify, bcrypt_planned, bcrypt_work,       bcrypt_lanes, bcrypt_values};
const scheme_family argon2_family = {argon2_takes,  argon2_range,   argon2_check_memory,
                                     argon2_value,  crypt_reads,    argon2_identify,
                                     argon2_verify, argon2_planned, argon2_work};

}  // namespace schemehash::detail
