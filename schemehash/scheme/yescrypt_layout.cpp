// yescrypt ($y$), gost-yescrypt ($gy$) and scrypt ($7$, and passlib's
// $scrypt$ read) under their tags: the modules write and read the text;
// this file makes the setting, puts the value under its tag and says what
// a value holds and costs.

#include "schemehash/scheme/detail/yescrypt_layout.hpp"

#include <cerrno>

#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

namespace {

constexpr char crypt_alphabet_words[] = "./0-9A-Za-z";

// The cost a value's N and r give, as crypt_gensalt counts it for both
// $y$ and $7$ (N r = 2^(cost + 12) for every cost it makes), so that a
// value made elsewhere compares with --cost by its work.
std::uint32_t cost_of(std::uint64_t n, std::uint64_t r) {
  std::uint64_t nr = n * r;
  std::uint32_t log2 = 0;
  while (nr > 1U) {
    nr >>= 1U;
    ++log2;
  }
  return log2 > 12U ? log2 - 12U : 0U;
}

// What a value with these parameters holds and costs: N r p blocks of 128
// bytes of memory, N r p (t + 1) of BlockMix's work. The cost is the
// parameter a value carries; `passes` (t + 1) and `lanes` (p) are kept for
// the work, not carried.
void fill_cost(std::uint64_t n, std::uint64_t r, std::uint64_t p, std::uint64_t t,
               std::uint32_t salt_length, scheme_info* info) {
  info->params = scheme_takes_cost | scheme_takes_salt_text;
  info->cost = cost_of(n, r);
  info->memory_kib = static_cast<std::uint32_t>(128U * n * r * p / 1024U);
  info->memory_bytes = 128U * n * r * p;
  info->passes = static_cast<std::uint32_t>(t + 1U);
  info->lanes = static_cast<std::uint32_t>(p);
  info->salt_length = salt_length;
}

// The units of work (N r p (t + 1)) a value holds, for the work budget.
std::uint64_t units_of(const scheme_info& info) { return info.memory_bytes / 128U * info.passes; }

bool bad_salt_text(scheme_error* error, std::uint32_t high) {
  refuse(error, scheme_status::bad_salt, scheme_param::salt_text, {1, high});
  if (error != nullptr) {
    error->alphabet = crypt_alphabet_words;
  }
  return false;
}

// Room for a setting of either module and its NUL.
constexpr std::uint32_t setting_room = yescrypt_max_setting_length + 1U;
static_assert(scrypt_crypt_max_seven_length == yescrypt_max_setting_length);

// The memory a request's values are made in: the areas of its workspace,
// or none (each value maps its own).
scrypt_region* regions_of(const make_request& r) {
  return r.params.workspace != nullptr ? r.params.workspace->regions : nullptr;
}

// What a module needs to make the values of a family's rows: the setting of
// a request (from its salt text or `salt`, a fresh salt of `salt_length`
// bytes), and the modules' functions that make one value and several.
struct hashed_module {
  std::int32_t (*setting_of)(const make_request& r, const std::uint8_t* salt, char* out,
                             std::uint32_t outcap);
  std::uint32_t salt_length;
  std::int32_t (*make)(scrypt_region* region, const std::uint8_t* password, std::uint32_t len,
                       const char* setting, char* out, std::uint32_t outcap);
  std::int32_t (*make_many)(scrypt_region* regions, const std::uint8_t* const* passwords,
                            const std::uint32_t* lengths, const char* const* settings,
                            std::uint32_t count, char* const* outs, std::uint32_t outcap);
};

// A request's setting into `setting` and its tag into work->value, for a
// module's value to follow it in `*t`.
bool start_value(const hashed_module& m, const make_request& r, make_work* work, char* setting,
                 text_out* t, scheme_error* error) {
  if (r.params.salt_text == nullptr && !fresh_salt(work, m.salt_length, false, error)) {
    return false;
  }
  if (m.setting_of(r, work->salt, setting, setting_room) < 0) {
    return refuse(error, scheme_status::bad_salt, scheme_param::salt_text);
  }
  *t = text_out{work->value, sizeof work->value, 0, true};
  put_tag(t, r.tag);
  return t->ok || refuse(error, scheme_status::output_too_small);
}

// The refusal of a module that failed with every parameter and the password
// checked: only the memory can have failed.
bool memory_refusal(int errno_after, scheme_error* error) {
  const int why = errno_after != 0 ? errno_after : ENOMEM;
  refuse(error, scheme_status::memory_failed);
  if (error != nullptr) {
    error->error_number = why;
  }
  return false;
}

bool hashed_value(const hashed_module& m, const make_request& r, make_work* work, char* out,
                  std::uint32_t outcap, std::uint32_t* length, scheme_error* error) {
  char setting[setting_room];
  text_out t{};
  if (!start_value(m, r, work, setting, &t, error)) {
    return false;
  }
  errno = 0;
  const std::int32_t n =
      m.make(regions_of(r), r.password, r.len, setting, t.out + t.at, t.cap - t.at);
  mem_zero(setting, sizeof setting);
  if (n < 0) {
    return memory_refusal(errno, error);
  }
  took(&t, n);
  return emit_text(t, out, outcap, length, error);
}

bool hashed_values(const hashed_module& m, const make_request* requests, std::uint32_t count,
                   make_work* work, char* const* outs, std::uint32_t outcap, std::uint32_t* lengths,
                   scheme_error* error) {
  char settings[scheme_workspace_max_lanes][setting_room];
  text_out t[scheme_workspace_max_lanes];
  const std::uint8_t* passwords[scheme_workspace_max_lanes];
  std::uint32_t lens[scheme_workspace_max_lanes];
  const char* setting_of[scheme_workspace_max_lanes];
  char* value_of[scheme_workspace_max_lanes];
  bool ok = true;
  for (std::uint32_t i = 0; i < count && ok; ++i) {
    ok = start_value(m, requests[i], &work[i], settings[i], &t[i], error);
    passwords[i] = requests[i].password;
    lens[i] = requests[i].len;
    setting_of[i] = settings[i];
    value_of[i] = t[i].out + t[i].at;
  }
  if (ok) {
    // Every value's room after its tag is the same: the rows' tags are one.
    errno = 0;
    ok = m.make_many(regions_of(requests[0]), passwords, lens, setting_of, count, value_of,
                     t[0].cap - t[0].at) == 0 ||
         memory_refusal(errno, error);
  }
  mem_zero(settings, sizeof settings);
  for (std::uint32_t i = 0; i < count && ok; ++i) {
    took(&t[i], static_cast<std::int32_t>(str_length(value_of[i])));
    ok = emit_text(t[i], outs[i], outcap, &lengths[i], error);
  }
  if (!ok) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (outcap != 0U) {
        outs[i][0] = '\0';
      }
    }
  }
  return ok;
}

// --- yescrypt and gost-yescrypt ----------------------------------------------

std::uint32_t yescrypt_takes(const scheme_row&, scheme_form) {
  return scheme_takes_cost | scheme_takes_salt_text | scheme_takes_no_nul |
         scheme_takes_crypt_length;
}

// The salt text decodes to at most 64 bytes: 86 characters.
constexpr param_range yescrypt_ranges[] = {
    {scheme_param::cost, {1, yescrypt_max_cost}},
    {scheme_param::salt_text, {1, (yescrypt_max_salt_length * 4U + 2U) / 3U}},
};

bool yescrypt_range(const scheme_row&, scheme_form, scheme_param param, scheme_range* range) {
  return range_in(yescrypt_ranges, param, range);
}

std::uint32_t yescrypt_cost(const make_request& r) {
  return r.params.cost != 0U ? r.params.cost : yescrypt_default_cost;
}

// The setting of a request: its salt text, or `salt` bytes.
std::int32_t yescrypt_setting_of(const make_request& r, const std::uint8_t* salt, char* out,
                                 std::uint32_t outcap) {
  const auto variant = static_cast<yescrypt_variant>(r.row->variant);
  return r.params.salt_text != nullptr
             ? yescrypt_setting_make_with_salt_text(variant, yescrypt_cost(r), r.params.salt_text,
                                                    out, outcap)
             : yescrypt_setting_make(variant, yescrypt_cost(r), salt, yescrypt_default_salt_length,
                                     out, outcap);
}

bool yescrypt_check_salt(const scheme_row&, const make_request& r, scheme_error* error) {
  if (r.params.salt_text == nullptr) {
    return true;
  }
  char setting[yescrypt_max_setting_length + 1U];
  const bool fits =
      r.params.salt_text[0] != '\0' && yescrypt_setting_of(r, nullptr, setting, sizeof setting) > 0;
  return fits || bad_salt_text(error, yescrypt_ranges[1].range.high);
}

constexpr hashed_module yescrypt_module = {yescrypt_setting_of, yescrypt_default_salt_length,
                                           yescrypt_region_make, yescrypt_make_many};

bool yescrypt_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                    std::uint32_t* length, scheme_error* error) {
  return hashed_value(yescrypt_module, r, work, out, outcap, length, error);
}

bool yescrypt_values(const make_request* requests, std::uint32_t count, make_work* work,
                     char* const* outs, std::uint32_t outcap, std::uint32_t* lengths,
                     scheme_error* error) {
  return hashed_values(yescrypt_module, requests, count, work, outs, outcap, lengths, error);
}

// The rows' values are of the read-write flavor, whatever the cost.
std::uint32_t yescrypt_lanes(const scheme_row&) { return yescrypt_many_width(yescrypt_flavor::rw); }

bool yescrypt_identify(const reading& at, scheme_info* info) {
  yescrypt_setting s;
  const bool readable = yescrypt_read(at.body, &s) == 0 && s.complete;
  if (readable) {
    fill_cost(s.params.n, s.params.r, s.params.p, s.params.t, s.salt_length, info);
  }
  mem_zero(&s, sizeof s);
  return readable;
}

std::int32_t yescrypt_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  return yescrypt_check(password, len, at.body);
}

// What gensalt's setting of the cost holds: a setting made from the salt
// text, or a salt of zeros, and read back.
void yescrypt_planned(const make_request& r, scheme_info* info) {
  const std::uint8_t zeros[yescrypt_default_salt_length] = {};
  char setting[yescrypt_max_setting_length + 1U];
  yescrypt_setting s;
  if (yescrypt_setting_of(r, zeros, setting, sizeof setting) > 0 &&
      yescrypt_read(setting, &s) == 0) {
    fill_cost(s.params.n, s.params.r, s.params.p, s.params.t, s.salt_length, info);
  }
  mem_zero(&s, sizeof s);
}

std::uint64_t yescrypt_work(const scheme_row&, const scheme_info& info) {
  return work_ms_of(units_of(info), scheme_rate_yescrypt);
}

// --- scrypt: $7$, and passlib's $scrypt$ read ---------------------------------

std::uint32_t scrypt_takes(const scheme_row&, scheme_form) {
  return scheme_takes_cost | scheme_takes_salt_text | scheme_takes_no_nul |
         scheme_takes_crypt_length;
}

// The salt text is taken as its bytes, up to 64 of them.
constexpr param_range scrypt_ranges[] = {
    {scheme_param::cost, {scrypt_crypt_seven_min_cost, scrypt_crypt_seven_max_cost}},
    {scheme_param::salt_text, {1, 64}},
};

bool scrypt_range(const scheme_row&, scheme_form, scheme_param param, scheme_range* range) {
  return range_in(scrypt_ranges, param, range);
}

std::uint32_t scrypt_cost(const make_request& r) {
  return r.params.cost != 0U ? r.params.cost : scheme_scrypt_default_cost;
}

std::int32_t scrypt_setting_of(const make_request& r, const std::uint8_t* salt, char* out,
                               std::uint32_t outcap) {
  return r.params.salt_text != nullptr
             ? scrypt_crypt_setting_make_with_salt_text(scrypt_crypt_variant::seven, scrypt_cost(r),
                                                        r.params.salt_text, out, outcap)
             : scrypt_crypt_setting_make(scrypt_crypt_variant::seven, scrypt_cost(r), salt,
                                         scrypt_crypt_default_salt_length, out, outcap);
}

bool scrypt_check_salt(const scheme_row&, const make_request& r, scheme_error* error) {
  const char* text = r.params.salt_text;
  if (text == nullptr) {
    return true;
  }
  std::uint32_t n = 0;
  while (n <= scrypt_ranges[1].range.high && is_crypt_char(text[n])) {
    ++n;
  }
  char setting[scrypt_crypt_max_seven_length + 1U];
  const bool fits = text[n] == '\0' && n >= 1U && n <= scrypt_ranges[1].range.high &&
                    scrypt_setting_of(r, nullptr, setting, sizeof setting) > 0;
  return fits || bad_salt_text(error, scrypt_ranges[1].range.high);
}

constexpr hashed_module scrypt_module = {scrypt_setting_of, scrypt_crypt_default_salt_length,
                                         scrypt_crypt_region_make, scrypt_crypt_make_many};

bool scrypt_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                  std::uint32_t* length, scheme_error* error) {
  return hashed_value(scrypt_module, r, work, out, outcap, length, error);
}

bool scrypt_values(const make_request* requests, std::uint32_t count, make_work* work,
                   char* const* outs, std::uint32_t outcap, std::uint32_t* lengths,
                   scheme_error* error) {
  return hashed_values(scrypt_module, requests, count, work, outs, outcap, lengths, error);
}

std::uint32_t scrypt_lanes(const scheme_row&) { return scrypt_many_width(); }

bool scrypt_identify(const reading& at, scheme_info* info) {
  scrypt_crypt_setting s;
  if (scrypt_crypt_read(at.body, &s) != 0 || !s.complete) {
    return false;
  }
  fill_cost(std::uint64_t{1} << s.n_log2, s.r, s.p, 0, s.salt_length, info);
  return true;
}

std::int32_t scrypt_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  return scrypt_crypt_check(password, len, at.body);
}

// The setting of the request (its salt text, or a fresh salt's length of
// zeros) read back: the salt's length as scheme_identify reads it, the
// characters of the text that $7$ takes as its salt.
void scrypt_planned(const make_request& r, scheme_info* info) {
  const std::uint8_t zeros[scrypt_crypt_default_salt_length] = {};
  char setting[scrypt_crypt_max_seven_length + 1U];
  scrypt_crypt_setting s;
  if (scrypt_setting_of(r, zeros, setting, sizeof setting) > 0 &&
      scrypt_crypt_read(setting, &s) == 0) {
    fill_cost(std::uint64_t{1} << s.n_log2, s.r, s.p, 0, s.salt_length, info);
  }
}

std::uint64_t scrypt_work(const scheme_row&, const scheme_info& info) {
  return work_ms_of(units_of(info), scheme_rate_scrypt);
}

}  // namespace

const scheme_family yescrypt_family = {yescrypt_takes,  yescrypt_range,   yescrypt_check_salt,
                                       yescrypt_value,  crypt_reads,      yescrypt_identify,
                                       yescrypt_verify, yescrypt_planned, yescrypt_work,
                                       yescrypt_lanes,  yescrypt_values};
const scheme_family scrypt_family = {
    scrypt_takes,  scrypt_range,   scrypt_check_salt, scrypt_value, crypt_reads,  scrypt_identify,
    scrypt_verify, scrypt_planned, scrypt_work,       scrypt_lanes, scrypt_values};

}  // namespace schemehash::detail
