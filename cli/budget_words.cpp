#include "cli/budget_words.hpp"

#include <cstdio>

namespace schemehash::cli {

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
