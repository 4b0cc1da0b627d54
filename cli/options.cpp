#include "cli/options.hpp"

#include <cstdio>
#include <cstring>

#include "cli/output.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::cli {

const char* form_name(scheme_form form) {
  switch (form) {
    case scheme_form::plain:
      return "plain";
    case scheme_form::ldap:
      return "ldap";
    case scheme_form::dovecot:
      break;
  }
  return "dovecot";
}

const char* option_value(int argc, char** argv, int* i, const char* name, const char* short_name) {
  const char* arg = argv[*i];
  const std::uint32_t n = str_length(name);
  const char* value = nullptr;
  if (std::strncmp(arg, name, n) == 0 && (arg[n] == '\0' || arg[n] == '=')) {
    value = arg[n] == '=' ? arg + n + 1 : nullptr;
  } else if (short_name != nullptr && std::strncmp(arg, short_name, 2) == 0) {
    value = arg[2] != '\0' ? arg + 2 : nullptr;
  } else {
    return nullptr;
  }
  if (value == nullptr) {
    if (*i + 1 >= argc) {
      fail("missing value for ", arg);
    }
    value = argv[++*i];
  }
  return value;
}

bool parse_number(const char* text, std::uint32_t low, std::uint32_t high, std::uint32_t* value) {
  if (*text == '\0') {
    return false;
  }
  // The number grows in 64 bits and stops once it passes `high`, so that no
  // count of digits can wrap it back into the range.
  std::uint64_t v = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') {
      return false;
    }
    v = v * 10U + static_cast<std::uint64_t>(*text - '0');
    if (v > high) {
      return false;
    }
  }
  if (v < low) {
    return false;
  }
  *value = static_cast<std::uint32_t>(v);
  return true;
}

std::uint64_t parse_work_budget(const char* text) {
  std::uint32_t seconds = 0;
  if (!parse_number(text, 1, max_work_budget_seconds, &seconds)) {
    char line[96];
    std::snprintf(line, sizeof line, "--work-budget takes a number of seconds from 1 to %u, not ",
                  max_work_budget_seconds);
    fail(line, text);
  }
  return std::uint64_t{seconds} * 1000U;
}

}  // namespace schemehash::cli
