// phpass's portable hash ($P$, phpBB's $H$ read) and Drupal 7's $S$: the
// module (crypt/phpass.hpp) writes and reads the text; this file draws and
// checks the salt and says what a value holds and costs.

#include "schemehash/crypt/phpass.hpp"
#include "schemehash/scheme/detail/app_layout.hpp"
#include "schemehash/scheme/detail/crypt_layout.hpp"

namespace schemehash::detail {

namespace {

phpass_variant variant_of(const scheme_row& row) {
  return static_cast<phpass_variant>(row.variant);
}

std::uint32_t cost_of(const make_request& r) {
  if (r.params.cost != 0U) {
    return r.params.cost;
  }
  return variant_of(*r.row) == phpass_variant::portable ? phpass_portable_default_cost
                                                        : phpass_drupal_default_cost;
}

std::uint32_t max_password_of(const scheme_row& row) {
  return variant_of(row) == phpass_variant::portable ? phpass_portable_max_password_length
                                                     : phpass_drupal_max_password_length;
}

std::uint32_t phpass_takes(const scheme_row&, scheme_form) {
  return scheme_takes_cost | scheme_takes_salt_text;
}

constexpr param_range phpass_ranges[] = {
    {scheme_param::cost, {phpass_min_cost, phpass_max_cost}},
    {scheme_param::salt_text, {phpass_salt_length, phpass_salt_length}},
};

bool phpass_range(const scheme_row&, scheme_form, scheme_param param, scheme_range* range) {
  return range_in(phpass_ranges, param, range);
}

bool phpass_check_salt(const scheme_row&, const make_request& r, scheme_error* error) {
  return crypt_salt_text_fits(r.params.salt_text, phpass_salt_length, phpass_salt_length, error);
}

bool phpass_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                  std::uint32_t* length, scheme_error* error) {
  const std::uint32_t most = max_password_of(*r.row);
  if (r.len > most) {
    return refuse(error, scheme_status::password_too_long, scheme_param::password, {0, most});
  }
  const char* salt = r.params.salt_text;
  if (salt == nullptr) {
    if (!fresh_salt(work, phpass_salt_length, true, error)) {
      return false;
    }
    salt = work->salt_text;
  }
  text_out t{work->value, sizeof work->value, 0, true};
  took(&t, phpass_make(r.password, r.len, variant_of(*r.row), cost_of(r), salt, t.out, t.cap));
  return emit_text(t, out, outcap, length, error);
}

bool phpass_identify(const reading& at, scheme_info* info) {
  phpass_setting s{};
  if (phpass_read(at.body, &s) != 0 || s.variant != variant_of(*at.row)) {
    return false;
  }
  info->params = scheme_takes_cost | scheme_takes_salt_text;
  info->cost = s.cost;
  info->salt_length = phpass_salt_length;
  return true;
}

std::int32_t phpass_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  return phpass_check(password, len, at.body);
}

void phpass_planned(const make_request& r, scheme_info* info) {
  info->params = scheme_takes_cost | scheme_takes_salt_text;
  info->cost = cost_of(r);
  info->salt_length = phpass_salt_length;
}

// 2^cost iterations of the row's digest.
std::uint64_t phpass_work(const scheme_row& row, const scheme_info& info) {
  return work_ms_of(std::uint64_t{1} << info.cost, row.rate);
}

}  // namespace

const scheme_family phpass_family = {phpass_takes,  phpass_range,   phpass_check_salt,
                                     phpass_value,  app_reads,      phpass_identify,
                                     phpass_verify, phpass_planned, phpass_work};

}  // namespace schemehash::detail
