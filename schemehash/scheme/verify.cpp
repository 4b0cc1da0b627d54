// scheme_identify and scheme_verify: the row that reads a stored value is
// found by its tag (or, for a value without one, by its text), and the
// row's family reads it.

#include <initializer_list>

#include "schemehash/scheme/detail/row.hpp"
#include "schemehash/scheme/scheme.hpp"

namespace schemehash {

namespace {

// The row and layout of `stored`. A value that begins with "{" is read as
// tagged: its tag runs to the first "}", and the text after it is the
// body. Any other value is given to the rows as it is: first to every row
// that is made, in table order, then to the read-only rows, some of which
// (traditional DES, bigcrypt, the salted MD5 value) read values without a
// prefix that a made row's exact layout may also take ("md5" and 32 hex
// digits is a bigcrypt text too).
bool find_reading(const char* stored, detail::reading* r) {
  const char* tag = nullptr;
  const char* body = stored;
  if (stored[0] == '{') {
    const char* close = stored + 1;
    while (*close != '\0' && *close != '}') {
      ++close;
    }
    if (*close != '}') {
      return false;
    }
    tag = stored + 1;
    body = close + 1;
  }
  const detail::scheme_row* rows = nullptr;
  std::uint32_t count = 0;
  detail::scheme_rows_all(&rows, &count);
  for (const bool read_only : {false, true}) {
    for (std::uint32_t i = 0; i < count; ++i) {
      scheme_form form = scheme_form::plain;
      std::uint32_t layout = 0;
      if (rows[i].read_only == read_only &&
          rows[i].family->reads(rows[i], tag, body, &form, &layout)) {
        *r = detail::reading{&rows[i], form, layout, body};
        return true;
      }
    }
  }
  return false;
}

// What the row's family reads of the value, and what its check costs.
bool identify(const detail::reading& r, scheme_info* info) {
  info->id = r.row->id;
  info->form = r.form;
  if (!r.row->family->identify(r, info)) {
    return false;
  }
  info->work_ms = r.row->family->work(*r.row, *info);
  return true;
}

// -1, with `error` (when not null) saying why.
std::int32_t refused(scheme_error* error, scheme_status status) {
  if (error != nullptr) {
    *error = scheme_error{status, scheme_param::none, {0, 0}, nullptr, 0, 0, 0};
  }
  return -1;
}

}  // namespace

std::int32_t scheme_identify(const char* stored, scheme_info* info) {
  detail::reading r{};
  if (stored == nullptr || info == nullptr || !find_reading(stored, &r)) {
    return -1;
  }
  scheme_info read{};
  if (!identify(r, &read)) {
    return -1;
  }
  *info = read;
  return 0;
}

std::int32_t scheme_verify(const std::uint8_t* password, std::uint32_t len, const char* stored) {
  return scheme_verify_with(password, len, stored, nullptr);
}

std::int32_t scheme_verify_with(const std::uint8_t* password, std::uint32_t len, const char* stored,
                                const scheme_verify_params* params) {
  scheme_error* error = params != nullptr ? params->error : nullptr;
  detail::reading r{};
  if (stored == nullptr || (password == nullptr && len != 0U)) {
    return refused(error, scheme_status::bad_argument);
  }
  if (!find_reading(stored, &r)) {
    return refused(error, scheme_status::unreadable);
  }
  // The value's cost, decided from its parameters before any work starts.
  const std::uint64_t budget = params != nullptr && params->work_budget_ms != 0U
                                   ? params->work_budget_ms
                                   : scheme_default_work_budget_ms;
  scheme_info info{};
  if (!identify(r, &info)) {
    return refused(error, scheme_status::unreadable);
  }
  if (info.work_ms > budget) {
    refused(error, scheme_status::over_work_budget);
    if (error != nullptr) {
      error->work_ms = info.work_ms;
      error->work_budget_ms = budget;
    }
    return -1;
  }
  r.user = params != nullptr ? params->user : nullptr;
  if ((info.params & scheme_takes_user) != 0U && r.user == nullptr) {
    return refused(error, scheme_status::needs_user);
  }
  scheme_status why = scheme_status::unreadable;
  r.why = &why;
  const std::int32_t result = r.row->family->verify(r, password, len);
  if (result < 0) {
    return refused(error, why);
  }
  if (error != nullptr) {
    *error = scheme_error{scheme_status::ok, scheme_param::none, {0, 0}, nullptr, 0, 0, 0};
  }
  return result;
}

}  // namespace schemehash
