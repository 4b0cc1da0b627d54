#include "cli/make_values.hpp"

#include <cstdio>
#include <cstring>

namespace schemehash::cli {

namespace {

// The words for a refusal of scheme_make that scheme_check could not see
// coming: the password, the random source, the memory.
void word_refusal(const scheme_error& e, scheme_id id, scheme_form form, const char* where,
                  failure* why) {
  const char* name = scheme_name(id);
  const std::int32_t takes = scheme_takes(id, form);
  switch (e.status) {
    case scheme_status::password_has_nul:
      std::snprintf(why->text, sizeof why->text,
                    "%sthe password holds a NUL byte, which %s (a crypt(3) scheme) cannot carry",
                    where, name);
      break;
    case scheme_status::password_too_long:
      // The crypt schemes' limit is crypt(3)'s, SCRAM's (a range from 1)
      // SASLprep's, the others' their store's.
      if (takes >= 0 && (static_cast<std::uint32_t>(takes) & scheme_takes_crypt_length) != 0U) {
        std::snprintf(why->text, sizeof why->text,
                      "%sthe password is longer than %u bytes, which %s (a crypt(3) scheme) "
                      "cannot carry",
                      where, e.range.high, name);
      } else if (e.range.low != 0U) {
        std::snprintf(why->text, sizeof why->text,
                      "%sthe password is not ASCII and longer than %u bytes, the most that %s "
                      "prepares with SASLprep",
                      where, e.range.high, name);
      } else {
        std::snprintf(why->text, sizeof why->text,
                      "%sthe password is longer than %u bytes, the most that %s takes", where,
                      e.range.high, name);
      }
      break;
    case scheme_status::password_empty:
      std::snprintf(why->text, sizeof why->text,
                    "%sthe password is empty, and the servers that read %s values accept no "
                    "empty password",
                    where, name);
      break;
    case scheme_status::password_not_utf8:
      std::snprintf(why->text, sizeof why->text,
                    "%sthe password is not UTF-8, and %s in this form hashes its UTF-16", where,
                    name);
      break;
    case scheme_status::saslprep_unavailable:
      std::snprintf(why->text, sizeof why->text,
                    "%sthe password is not ASCII: %s prepares it with SASLprep as PostgreSQL "
                    "does, and this build of schemehash has no SASLprep (built without GNU "
                    "libidn)",
                    where, name);
      break;
    case scheme_status::random_failed:
      std::snprintf(why->text, sizeof why->text, "cannot read the kernel's random source: %s",
                    std::strerror(e.error_number));
      break;
    case scheme_status::memory_failed:
      std::snprintf(why->text, sizeof why->text, "cannot make a value of %s: %s", name,
                    std::strerror(e.error_number));
      break;
    default:
      std::snprintf(why->text, sizeof why->text, "cannot make a value of %s", name);
      break;
  }
}

}  // namespace

std::uint32_t values_room(const make_options& o) { return o.scheme_count * scheme_value_capacity; }

std::int32_t make_values(const make_options& o, const std::uint8_t* password, std::uint32_t len,
                         char separator, const char* where, char* dst, failure* why) {
  const std::uint32_t room = values_room(o);
  std::uint32_t used = 0;
  for (std::uint32_t k = 0; k < o.scheme_count; ++k) {
    const scheme_id id = o.schemes[k];
    const scheme_params p = params_for(o, k);
    scheme_error e{};
    // Room for the value and the separator after it.
    const std::int32_t n = scheme_make(id, &p, password, len, dst + used, room - used - 1U, &e);
    if (n < 0) {
      word_refusal(e, id, p.form, where, why);
      return -1;
    }
    used += static_cast<std::uint32_t>(n);
    dst[used++] = k + 1U == o.scheme_count ? '\n' : separator;
  }
  return static_cast<std::int32_t>(used);
}

std::uint32_t make_values_many(const make_options& o, scheme_workspace* workspace,
                               const std::uint8_t* const* passwords, const std::uint32_t* lengths,
                               std::uint32_t count, unsigned long long first_line, char* dst,
                               std::uint32_t* line_lengths, failure* why) {
  const std::uint32_t room = values_room(o);
  std::uint32_t made = count;
  for (std::uint32_t i = 0; i < count; ++i) {
    line_lengths[i] = 0;
  }
  for (std::uint32_t k = 0; k < o.scheme_count && made != 0U; ++k) {
    const scheme_id id = o.schemes[k];
    scheme_params p = params_for(o, k);
    p.workspace = workspace;
    // Each value and the separator after it fit scheme_value_capacity, and
    // a slot holds that for every scheme.
    char* outs[scheme_workspace_max_lanes];
    std::uint32_t value_lengths[scheme_workspace_max_lanes];
    for (std::uint32_t i = 0; i < made; ++i) {
      outs[i] = dst + std::size_t{i} * room + line_lengths[i];
    }
    scheme_error e{};
    const std::uint32_t n = scheme_make_many(id, &p, passwords, lengths, made, outs,
                                             scheme_value_capacity, value_lengths, &e);
    if (n < made) {
      // The first line that fails: the lines before it are made whole by
      // the schemes after this one too, unless one of those fails earlier.
      char where[64];
      std::snprintf(where, sizeof where, "line %llu: ", first_line + n);
      word_refusal(e, id, p.form, where, why);
      made = n;
    }
    for (std::uint32_t i = 0; i < made; ++i) {
      line_lengths[i] += value_lengths[i];
      outs[i][value_lengths[i]] = k + 1U == o.scheme_count ? '\n' : '\t';
      ++line_lengths[i];
    }
  }
  return made;
}

}  // namespace schemehash::cli
