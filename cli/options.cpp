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

void duration_words(std::uint64_t ms, char* text, std::uint32_t size) {
  const double seconds = static_cast<double>(ms) / 1000.0;
  if (ms == 1000U) {
    std::snprintf(text, size, "1 second");
  } else if (ms % 1000U == 0U && seconds < 120.0) {
    std::snprintf(text, size, "%u seconds", static_cast<unsigned>(ms / 1000U));
  } else if (seconds < 100.0) {
    std::snprintf(text, size, "%.1f seconds", seconds);
  } else if (seconds < 120.0) {
    std::snprintf(text, size, "%.0f seconds", seconds);
  } else if (seconds < 7200.0) {
    std::snprintf(text, size, "%.1f minutes", seconds / 60.0);
  } else if (seconds < 172800.0) {
    std::snprintf(text, size, "%.1f hours", seconds / 3600.0);
  } else {
    std::snprintf(text, size, "%.1f days", seconds / 86400.0);
  }
}

void over_budget_words(std::uint64_t work_ms, std::uint64_t budget_ms, char* text,
                       std::uint32_t size) {
  char work[32];
  char budget[32];
  char over[32];
  duration_words(work_ms, work, sizeof work);
  duration_words(budget_ms, budget, sizeof budget);
  const double times = static_cast<double>(work_ms) / static_cast<double>(budget_ms);
  if (times < 2.0) {
    duration_words(work_ms - budget_ms, over, sizeof over);
    std::snprintf(text, size, "about %s on one core, %s over the work budget of %s", work, over,
                  budget);
  } else {
    std::snprintf(text, size, "about %s on one core, %.0f times the work budget of %s", work, times,
                  budget);
  }
}

}  // namespace schemehash::cli
