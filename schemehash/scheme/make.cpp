// scheme_check and scheme_make: the rules every row shares, once, then the
// row's family for its own; and the text helpers the families write with.

#include <cerrno>

#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/detail/decimal.hpp"
#include "schemehash/detail/utf8.hpp"
#include "schemehash/scheme/detail/row.hpp"
#include "schemehash/scheme/scheme.hpp"
#include "schemehash/support/bytes.hpp"
#include "schemehash/support/random.hpp"

namespace schemehash {

namespace detail {

void put_text(text_out* t, const char* text, std::uint32_t n) {
  if (!t->ok || n > t->cap - 1U - t->at) {
    t->ok = false;
    return;
  }
  mem_copy(t->out + t->at, n, text);
  t->at += n;
}

void put_string(text_out* t, const char* text) { put_text(t, text, str_length(text)); }

void put_decimal(text_out* t, std::uint32_t v) {
  char digits[decimal_max_chars];
  put_text(t, digits, decimal_write(v, digits));
}

void put_tag(text_out* t, const char* tag) {
  if (*tag != '\0') {
    put_text(t, "{", 1);
    put_string(t, tag);
    put_text(t, "}", 1);
  }
}

void took(text_out* t, std::int32_t written) {
  if (!t->ok || written < 0) {
    t->ok = false;
    return;
  }
  t->at += static_cast<std::uint32_t>(written);
}

bool emit_text(const text_out& t, char* out, std::uint32_t outcap, std::uint32_t* length,
               scheme_error* error) {
  if (!t.ok || t.at > outcap - 1U) {
    return refuse(error, scheme_status::output_too_small);
  }
  mem_copy(out, t.at, t.out);
  out[t.at] = '\0';
  *length = t.at;
  return true;
}

std::uint64_t no_work(const scheme_row&, const scheme_info&) { return 0; }

bool refuse(scheme_error* error, scheme_status status, scheme_param param, scheme_range range) {
  if (error != nullptr) {
    *error = scheme_error{status, param, range, nullptr, 0, 0, 0};
  }
  return false;
}

bool fresh_salt(make_work* work, std::uint32_t n, bool text, scheme_error* error) {
  if (random_fill(work->salt, n) != 0) {
    const int why = errno;
    refuse(error, scheme_status::random_failed);
    if (error != nullptr) {
      error->error_number = why;
    }
    return false;
  }
  if (text) {
    for (std::uint32_t i = 0; i < n; ++i) {
      work->salt_text[i] = crypt_alphabet[work->salt[i] & 63U];
    }
    work->salt_text[n] = '\0';
  }
  return true;
}

}  // namespace detail

namespace {

// A parameter given as a number, with the flag of the rows that take it.
struct numeric {
  scheme_param param;
  std::uint32_t value;
  std::uint32_t flag;
};

// The checks of scheme_check, which scheme_make runs first: `*r` filled
// for the row's family when they pass.
bool check_request(scheme_id id, const scheme_params* given, detail::make_request* r,
                   scheme_error* error) {
  r->params = given != nullptr ? *given : scheme_params{};
  scheme_params& p = r->params;
  if (!detail::scheme_find(id, &r->row)) {
    return detail::refuse(error, scheme_status::unknown_scheme);
  }
  const detail::scheme_row& row = *r->row;
  r->form = p.form;
  r->tag = detail::tag_of(row, p.form);
  if (r->tag == nullptr) {
    detail::refuse(error, row.read_only ? scheme_status::read_only : scheme_status::no_name_in_form,
                   scheme_param::form);
    if (error != nullptr && row.read_only) {
      error->alphabet = row.successor;
    }
    return false;
  }
  // Salt bytes with a length of 0 are no salt; a length with no bytes asks
  // for a fresh salt of that length.
  if (p.salt_length == 0U) {
    p.salt = nullptr;
  }
  if (p.salt_length != 0U && p.salt_text != nullptr) {
    return detail::refuse(error, scheme_status::bad_argument, scheme_param::salt_text);
  }
  const std::uint32_t takes = row.family->takes(row, p.form);
  const numeric numbers[] = {
      {scheme_param::rounds, p.rounds, scheme_takes_rounds},
      {scheme_param::cost, p.cost, scheme_takes_cost},
      {scheme_param::memory, p.memory_kib, scheme_takes_argon2},
      {scheme_param::passes, p.passes, scheme_takes_argon2},
      {scheme_param::lanes, p.lanes, scheme_takes_argon2},
      {scheme_param::salt, p.salt != nullptr ? p.salt_length : 0U, scheme_takes_salt_bytes},
      {scheme_param::salt_length, p.salt == nullptr ? p.salt_length : 0U, scheme_takes_salt_length},
  };
  for (const numeric& n : numbers) {
    if (n.value == 0U) {
      continue;
    }
    scheme_range range{};
    if ((takes & n.flag) == 0U || !row.family->range(row, p.form, n.param, &range)) {
      return detail::refuse(error, scheme_status::not_taken, n.param);
    }
    if (n.value < range.low || n.value > range.high) {
      return detail::refuse(
          error,
          n.param == scheme_param::salt ? scheme_status::bad_salt : scheme_status::out_of_range,
          n.param, range);
    }
  }
  if (p.salt_text != nullptr && (takes & scheme_takes_salt_text) == 0U) {
    return detail::refuse(error, scheme_status::not_taken, scheme_param::salt_text);
  }
  if (p.user != nullptr && (takes & scheme_takes_user) == 0U) {
    return detail::refuse(error, scheme_status::not_taken, scheme_param::user);
  }
  if (!row.family->check(row, *r, error)) {
    return false;
  }
  // What verify would refuse is not made: the value's parameters, with
  // their defaults, against the budget.
  scheme_info planned{};
  row.family->planned(*r, &planned);
  const std::uint64_t work = row.family->work(row, planned);
  const std::uint64_t budget =
      p.work_budget_ms != 0U ? p.work_budget_ms : scheme_default_work_budget_ms;
  if (work > budget) {
    detail::refuse(error, scheme_status::over_work_budget);
    if (error != nullptr) {
      error->work_ms = work;
      error->work_budget_ms = budget;
    }
    return false;
  }
  return true;
}

}  // namespace

std::int32_t scheme_check(scheme_id id, const scheme_params* params, scheme_error* error) {
  detail::make_request r{};
  return check_request(id, params, &r, error) ? 0 : -1;
}

std::int32_t scheme_plan(scheme_id id, const scheme_params* params, scheme_info* info,
                         scheme_error* error) {
  detail::make_request r{};
  if (info == nullptr || !check_request(id, params, &r, error)) {
    return -1;
  }
  scheme_info planned{};
  planned.id = id;
  planned.form = r.form;
  r.row->family->planned(r, &planned);
  planned.work_ms = r.row->family->work(*r.row, planned);
  *info = planned;
  return 0;
}

namespace {

// The rules of scheme_make for the password itself: true when the row
// takes it, else false with `*error` set.
bool password_taken(const detail::make_request& r, const std::uint8_t* password, std::uint32_t len,
                    scheme_error* error) {
  if (password == nullptr && len != 0U) {
    return detail::refuse(error, scheme_status::bad_argument, scheme_param::password);
  }
  const std::uint32_t takes = r.row->family->takes(*r.row, r.form);
  if ((takes & scheme_takes_no_nul) != 0U && detail::holds_nul(password, len)) {
    return detail::refuse(error, scheme_status::password_has_nul, scheme_param::password);
  }
  if ((takes & scheme_takes_crypt_length) != 0U && len > detail::crypt_max_password_length) {
    return detail::refuse(error, scheme_status::password_too_long, scheme_param::password,
                          {0, detail::crypt_max_password_length});
  }
  if ((takes & scheme_takes_nonempty) != 0U && len == 0U) {
    return detail::refuse(error, scheme_status::password_empty, scheme_param::password);
  }
  if ((takes & scheme_takes_utf8) != 0U && !detail::utf8_valid(password, len)) {
    return detail::refuse(error, scheme_status::password_not_utf8, scheme_param::password);
  }
  return true;
}

void clear_error(scheme_error* error) {
  if (error != nullptr) {
    *error = scheme_error{scheme_status::ok, scheme_param::none, {0, 0}, nullptr, 0, 0, 0};
  }
}

// How many values of the row scheme_make_many makes side by side with the
// request's workspace.
std::uint32_t lanes_of(const detail::make_request& r) {
  const scheme_workspace* w = r.params.workspace;
  if (w == nullptr || r.row->family->make_many == nullptr) {
    return 1;
  }
  const std::uint32_t row_lanes = r.row->family->lanes(*r.row);
  const std::uint32_t lanes = w->lanes < row_lanes ? w->lanes : row_lanes;
  return lanes < scheme_workspace_max_lanes ? lanes : scheme_workspace_max_lanes;
}

}  // namespace

void scheme_workspace_init(scheme_workspace* workspace, std::uint32_t lanes) {
  workspace->lanes = lanes == 0U                          ? 1U
                     : lanes > scheme_workspace_max_lanes ? scheme_workspace_max_lanes
                                                          : lanes;
  for (scrypt_region& region : workspace->regions) {
    scrypt_region_init(&region);
  }
}

void scheme_workspace_free(scheme_workspace* workspace) {
  for (scrypt_region& region : workspace->regions) {
    scrypt_region_free(&region);
  }
}

std::uint32_t scheme_make_lanes(scheme_id id) {
  const detail::scheme_row* row = nullptr;
  if (!detail::scheme_find(id, &row) || row->family->make_many == nullptr) {
    return 1;
  }
  return row->family->lanes(*row);
}

std::int32_t scheme_make(scheme_id id, const scheme_params* params, const std::uint8_t* password,
                         std::uint32_t len, char* out, std::uint32_t outcap, scheme_error* error) {
  if (out == nullptr || outcap == 0U) {
    detail::refuse(error,
                   out == nullptr ? scheme_status::bad_argument : scheme_status::output_too_small);
    return -1;
  }
  out[0] = '\0';
  detail::make_request r{};
  if (!check_request(id, params, &r, error) || !password_taken(r, password, len, error)) {
    return -1;
  }
  r.password = password;
  r.len = len;

  detail::make_work work;
  std::uint32_t length = 0;
  const bool made = r.row->family->make(r, &work, out, outcap, &length, error);
  mem_zero(&work, sizeof work);
  if (!made) {
    out[0] = '\0';
    return -1;
  }
  clear_error(error);
  return static_cast<std::int32_t>(length);
}

std::uint32_t scheme_make_many(scheme_id id, const scheme_params* params,
                               const std::uint8_t* const* passwords, const std::uint32_t* lengths,
                               std::uint32_t count, char* const* outs, std::uint32_t outcap,
                               std::uint32_t* value_lengths, scheme_error* error) {
  if (count == 0U) {
    clear_error(error);
    return 0;
  }
  if (outs == nullptr || passwords == nullptr || lengths == nullptr || value_lengths == nullptr) {
    detail::refuse(error, scheme_status::bad_argument);
    return 0;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (outs[i] == nullptr) {
      detail::refuse(error, scheme_status::bad_argument);
      return 0;
    }
  }
  for (std::uint32_t i = 0; i < count && outcap != 0U; ++i) {
    outs[i][0] = '\0';
  }
  if (outcap == 0U) {
    detail::refuse(error, scheme_status::output_too_small);
    return 0;
  }
  detail::make_request r{};
  if (!check_request(id, params, &r, error)) {
    return 0;
  }
  const std::uint32_t lanes = lanes_of(r);
  detail::make_request group[scheme_workspace_max_lanes];
  detail::make_work work[scheme_workspace_max_lanes];
  std::uint32_t made = 0;
  while (made < count) {
    // The next group: as many of the passwords that follow as the lanes
    // take, up to the first the row refuses.
    std::uint32_t n = 0;
    bool refused = false;
    while (n < lanes && made + n < count) {
      const std::uint32_t i = made + n;
      if (!password_taken(r, passwords[i], lengths[i], error)) {
        refused = true;
        break;
      }
      group[n] = r;
      group[n].password = passwords[i];
      group[n].len = lengths[i];
      ++n;
    }
    bool ok = true;
    if (n > 1U) {
      ok = r.row->family->make_many(group, n, work, outs + made, outcap, value_lengths + made,
                                    error);
    } else if (n == 1U) {
      ok = r.row->family->make(group[0], &work[0], outs[made], outcap, &value_lengths[made], error);
    }
    mem_zero(work, n * static_cast<std::uint32_t>(sizeof work[0]));
    if (!ok) {
      for (std::uint32_t i = made; i < made + n; ++i) {
        outs[i][0] = '\0';
      }
      return made;
    }
    made += n;
    if (refused) {
      return made;
    }
  }
  clear_error(error);
  return made;
}

}  // namespace schemehash
