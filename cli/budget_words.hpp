#pragma once

// The words for a value over the work budget, shared by the programs and the
// Python module: how long its check would take, against the budget.

#include <cstdint>

namespace schemehash::cli {

// A time of `ms` milliseconds in words, rounded to what a reader needs
// ("0.2 seconds", "45 seconds", "3.5 minutes", "32 hours"), into `text`.
void duration_words(std::uint64_t ms, char* text, std::uint32_t size);

// "about X on one core, N times the work budget of Y", for the refusals of
// a value over the budget.
void over_budget_words(std::uint64_t work_ms, std::uint64_t budget_ms, char* text,
                       std::uint32_t size);

}  // namespace schemehash::cli
