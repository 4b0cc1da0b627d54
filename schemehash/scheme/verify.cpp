// scheme_identify and scheme_verify: the row that reads a stored value is
// found by its tag (or, for a value without one, by its text), and the
// row's family reads it.

#include "schemehash/scheme/detail/row.hpp"
#include "schemehash/scheme/scheme.hpp"

namespace schemehash {

namespace {

// The row and layout of `stored`. A value that begins with "{" is read as
// tagged: its tag runs to the first "}", and the text after it is the
// body. Any other value is given to the rows as it is.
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
  for (std::uint32_t i = 0; i < count; ++i) {
    scheme_form form = scheme_form::plain;
    std::uint32_t layout = 0;
    if (rows[i].family->reads(rows[i], tag, body, &form, &layout)) {
      *r = detail::reading{&rows[i], form, layout, body};
      return true;
    }
  }
  return false;
}

}  // namespace

std::int32_t scheme_identify(const char* stored, scheme_info* info) {
  detail::reading r{};
  if (stored == nullptr || info == nullptr || !find_reading(stored, &r)) {
    return -1;
  }
  scheme_info read{};
  read.id = r.row->id;
  read.form = r.form;
  if (!r.row->family->identify(r, &read)) {
    return -1;
  }
  *info = read;
  return 0;
}

std::int32_t scheme_verify(const std::uint8_t* password, std::uint32_t len, const char* stored) {
  detail::reading r{};
  if (stored == nullptr || (password == nullptr && len != 0U) || !find_reading(stored, &r)) {
    return -1;
  }
  return r.row->family->verify(r, password, len);
}

}  // namespace schemehash
