#include "cli/store_reader.hpp"

#include <cstring>

#include "schemehash/codec/base64.hpp"
#include "schemehash/scheme/scheme.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::cli {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the `n` bytes at `text` are `word` in any case (ASCII).
bool is_word(const char* text, std::uint32_t n, const char* word) {
  std::uint32_t i = 0;
  for (; i < n && word[i] != '\0'; ++i) {
    if (lower(text[i]) != word[i]) {
      return false;
    }
  }
  return i == n && word[i] == '\0';
}

bool begins_with(const char* text, std::uint32_t n, const char* word) {
  const std::uint32_t k = str_length(word);
  return n >= k && is_word(text, k, word);
}

bool blank(const char* text, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    if (text[i] != ' ' && text[i] != '\t') {
      return false;
    }
  }
  return true;
}

// Copies `n` bytes and a NUL into `to`, which holds store_line_max + 1.
void keep(char* to, const char* text, std::uint32_t n) {
  if (n > store_line_max) {
    n = store_line_max;
  }
  mem_copy(to, n, text);
  to[n] = '\0';
}

// The text after an LDIF attribute's colon: "::" Base64, ":<" a URL, or
// the value after the blanks. Decoded into `to` (store_line_max + 1
// bytes): its length, or the problem.
store_problem ldif_value(const char* after, char* to, std::uint32_t* length) {
  if (*after == '<') {
    to[0] = '\0';
    *length = 0;
    return store_problem::url;
  }
  if (*after == ':') {
    const std::int32_t n =
        base64_decode(after + 1, reinterpret_cast<std::uint8_t*>(to), store_line_max);
    if (n < 0 || std::memchr(to, '\0', static_cast<std::size_t>(n)) != nullptr) {
      to[0] = '\0';
      *length = 0;
      return store_problem::bad_base64;
    }
    to[n] = '\0';
    *length = static_cast<std::uint32_t>(n);
    return store_problem::none;
  }
  while (*after == ' ') {
    ++after;
  }
  *length = str_length(after);
  keep(to, after, *length);
  return store_problem::none;
}

// A whole LDIF line (its folds joined): the entry's dn, or a userPassword
// value into `*out`.
bool ldif_logical(store_reader* r, store_value* out) {
  const char* text = r->pending.get();
  const std::uint32_t n = r->pending_length;
  if (n == 0U || text[0] == '#') {
    return false;
  }
  const char* colon = static_cast<const char*>(std::memchr(text, ':', n));
  if (colon == nullptr) {
    return false;
  }
  // The attribute's name, without its options ("userPassword;binary").
  std::uint32_t name = static_cast<std::uint32_t>(colon - text);
  const char* semicolon = static_cast<const char*>(std::memchr(text, ';', name));
  if (semicolon != nullptr) {
    name = static_cast<std::uint32_t>(semicolon - text);
  }
  if (is_word(text, name, "dn")) {
    r->has_dn = true;
    if (r->pending_long ||
        ldif_value(colon + 1, r->dn.get(), &r->dn_length) != store_problem::none) {
      keep(r->dn.get(), "(a dn that cannot be read)", 26);
      r->dn_length = 26;
    }
    return false;
  }
  if (!is_word(text, name, "userpassword")) {
    return false;
  }
  out->line = r->pending_line;
  out->has_account = r->has_dn;
  out->account = r->dn.get();
  out->account_length = r->dn_length;
  out->value = r->value.get();
  std::uint32_t length = 0;
  out->problem =
      r->pending_long ? store_problem::too_long : ldif_value(colon + 1, r->value.get(), &length);
  if (out->problem == store_problem::too_long) {
    r->value[0] = '\0';
  }
  return true;
}

bool ldif_line(store_reader* r, const char* text, std::uint32_t n, bool long_line,
               store_value* out) {
  if (n > 0U && text[0] == ' ') {
    // A fold: the line goes on, without its first blank (RFC 2849).
    if (r->pending_open) {
      const std::uint32_t more = n - 1U;
      if (long_line || more > store_line_max - r->pending_length) {
        r->pending_long = true;
      } else {
        mem_copy(r->pending.get() + r->pending_length, more, text + 1);
        r->pending_length += more;
        r->pending[r->pending_length] = '\0';
      }
    }
    return false;
  }
  bool ready = false;
  if (r->pending_open) {
    ready = ldif_logical(r, out);
    r->pending_open = false;
  }
  if (n == 0U) {
    r->has_dn = false;  // the entry ends
    return ready;
  }
  keep(r->pending.get(), text, n);
  r->pending_length = n > store_line_max ? store_line_max : n;
  r->pending_long = long_line || n > store_line_max;
  r->pending_line = r->line;
  r->pending_open = true;
  return ready;
}

bool plain_line(store_reader* r, const char* text, std::uint32_t n, bool long_line,
                store_value* out) {
  if (blank(text, n) || text[0] == '#') {
    return false;
  }
  out->line = r->line;
  out->has_account = false;
  out->account = r->account.get();
  out->account_length = 0;
  out->value = r->value.get();
  out->problem = store_problem::none;
  const char* colon = static_cast<const char*>(std::memchr(text, ':', n));
  if (long_line || std::memchr(text, '\0', n) != nullptr) {
    // A line that is not read whole: its account, where it has one, and
    // no value.
    if (colon != nullptr) {
      out->account_length = static_cast<std::uint32_t>(colon - text);
      keep(r->account.get(), text, out->account_length);
      out->has_account = true;
    }
    r->value[0] = '\0';
    out->problem = long_line ? store_problem::too_long : store_problem::nul_byte;
    return true;
  }
  keep(r->value.get(), text, n);
  scheme_info info{};
  if (colon == nullptr || scheme_identify(r->value.get(), &info) == 0) {
    return true;  // a bare value
  }
  const auto account = static_cast<std::uint32_t>(colon - text);
  const char* field = colon + 1;
  const char* end = static_cast<const char*>(std::memchr(field, ':', n - account - 1U));
  const auto field_length = static_cast<std::uint32_t>((end != nullptr ? end : text + n) - field);
  if (field_length == 1U && field[0] == 'x') {
    return false;  // a passwd file's "x": the value is in the shadow file
  }
  keep(r->account.get(), text, account);
  if (scheme_identify(r->account.get(), &info) == 0) {
    // What stands before the colon is itself a stored value: never shown
    // as an account; the line is a bare value.
    r->account[0] = '\0';
    return true;
  }
  out->has_account = true;
  out->account_length = account;
  keep(r->value.get(), field, field_length);
  return true;
}

}  // namespace

void store_start(store_reader* r) {
  r->kind = store_reader::mode::unknown;
  r->line = 0;
  r->pending = std::make_unique<char[]>(store_line_max + 1U);
  r->dn = std::make_unique<char[]>(store_line_max + 1U);
  r->value = std::make_unique<char[]>(store_line_max + 1U);
  r->account = std::make_unique<char[]>(store_line_max + 1U);
  r->pending_length = 0;
  r->pending_long = false;
  r->pending_open = false;
  r->has_dn = false;
  r->dn_length = 0;
}

bool store_line(store_reader* r, const char* text, std::uint32_t n, bool long_line,
                store_value* out) {
  ++r->line;
  if (!long_line && n > 0U && text[n - 1U] == '\r') {
    --n;
  }
  if (r->kind == store_reader::mode::unknown) {
    if (blank(text, n) || text[0] == '#') {
      return false;
    }
    r->kind = begins_with(text, n, "dn:") || begins_with(text, n, "version:")
                  ? store_reader::mode::ldif
                  : store_reader::mode::lines;
  }
  return r->kind == store_reader::mode::ldif ? ldif_line(r, text, n, long_line, out)
                                             : plain_line(r, text, n, long_line, out);
}

bool store_end(store_reader* r, store_value* out) {
  if (r->kind != store_reader::mode::ldif || !r->pending_open) {
    return false;
  }
  r->pending_open = false;
  return ldif_logical(r, out);
}

void store_wipe(store_reader* r) {
  for (char* buffer : {r->pending.get(), r->dn.get(), r->value.get(), r->account.get()}) {
    if (buffer != nullptr) {
      mem_zero(buffer, store_line_max + 1U);
    }
  }
}

}  // namespace schemehash::cli
