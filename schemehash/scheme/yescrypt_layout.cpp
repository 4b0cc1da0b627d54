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

bool yescrypt_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                    std::uint32_t* length, scheme_error* error) {
  if (r.params.salt_text == nullptr &&
      !fresh_salt(work, yescrypt_default_salt_length, false, error)) {
    return false;
  }
  char setting[yescrypt_max_setting_length + 1U];
  if (yescrypt_setting_of(r, work->salt, setting, sizeof setting) < 0) {
    return refuse(error, scheme_status::bad_salt, scheme_param::salt_text);
  }
  text_out t{work->value, sizeof work->value, 0, true};
  put_tag(&t, r.tag);
  if (!t.ok) {
    return refuse(error, scheme_status::output_too_small);
  }
  errno = 0;
  const std::int32_t n = yescrypt_make(r.password, r.len, setting, t.out + t.at, t.cap - t.at);
  mem_zero(setting, sizeof setting);
  if (n < 0) {
    // Every parameter and the password were checked: only the memory can
    // have failed.
    const int why = errno != 0 ? errno : ENOMEM;
    refuse(error, scheme_status::memory_failed);
    if (error != nullptr) {
      error->error_number = why;
    }
    return false;
  }
  took(&t, n);
  return emit_text(t, out, outcap, length, error);
}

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

// What gensalt's setting of the cost holds: a setting made from a salt of
// zeros and read back.
void yescrypt_planned(const make_request& r, scheme_info* info) {
  const std::uint8_t zeros[yescrypt_default_salt_length] = {};
  char setting[yescrypt_max_setting_length + 1U];
  yescrypt_setting s;
  make_request plain = r;
  plain.params.salt_text = nullptr;
  if (yescrypt_setting_of(plain, zeros, setting, sizeof setting) > 0 &&
      yescrypt_read(setting, &s) == 0) {
    fill_cost(s.params.n, s.params.r, s.params.p, s.params.t, yescrypt_default_salt_length, info);
  }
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
  return r.params.cost != 0U ? r.params.cost : scrypt_crypt_seven_default_cost;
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

bool scrypt_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                  std::uint32_t* length, scheme_error* error) {
  if (r.params.salt_text == nullptr &&
      !fresh_salt(work, scrypt_crypt_default_salt_length, false, error)) {
    return false;
  }
  char setting[scrypt_crypt_max_seven_length + 1U];
  if (scrypt_setting_of(r, work->salt, setting, sizeof setting) < 0) {
    return refuse(error, scheme_status::bad_salt, scheme_param::salt_text);
  }
  text_out t{work->value, sizeof work->value, 0, true};
  put_tag(&t, r.tag);
  if (!t.ok) {
    return refuse(error, scheme_status::output_too_small);
  }
  errno = 0;
  const std::int32_t n = scrypt_crypt_make(r.password, r.len, setting, t.out + t.at, t.cap - t.at);
  mem_zero(setting, sizeof setting);
  if (n < 0) {
    const int why = errno != 0 ? errno : ENOMEM;
    refuse(error, scheme_status::memory_failed);
    if (error != nullptr) {
      error->error_number = why;
    }
    return false;
  }
  took(&t, n);
  return emit_text(t, out, outcap, length, error);
}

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

void scrypt_planned(const make_request& r, scheme_info* info) {
  const std::uint8_t zeros[scrypt_crypt_default_salt_length] = {};
  char setting[scrypt_crypt_max_seven_length + 1U];
  scrypt_crypt_setting s;
  make_request plain = r;
  plain.params.salt_text = nullptr;
  if (scrypt_setting_of(plain, zeros, setting, sizeof setting) > 0 &&
      scrypt_crypt_read(setting, &s) == 0) {
    fill_cost(std::uint64_t{1} << s.n_log2, s.r, s.p, 0, scrypt_crypt_default_salt_length, info);
  }
}

std::uint64_t scrypt_work(const scheme_row&, const scheme_info& info) {
  return work_ms_of(units_of(info), scheme_rate_scrypt);
}

}  // namespace

const scheme_family yescrypt_family = {yescrypt_takes,  yescrypt_range,   yescrypt_check_salt,
                                       yescrypt_value,  crypt_reads,      yescrypt_identify,
                                       yescrypt_verify, yescrypt_planned, yescrypt_work};
const scheme_family scrypt_family = {scrypt_takes,  scrypt_range,   scrypt_check_salt,
                                     scrypt_value,  crypt_reads,    scrypt_identify,
                                     scrypt_verify, scrypt_planned, scrypt_work};

}  // namespace schemehash::detail
