#pragma once

// Reading the programs' command lines: option values and numbers, the same
// way in every program.

#include <cstdint>

#include "cli/budget_words.hpp"
#include "schemehash/scheme/scheme.hpp"

namespace schemehash::cli {

// The name of a form, as --form takes it and the programs print it.
const char* form_name(scheme_form form);

// "--name=value", "--name value" or, for the one-letter form, "-s value" and
// "-svalue": the value of option `name` at argv[*i] (moving *i past a value
// in the next argument), or null when the argument is not that option. A
// missing value ends the program through fail ("missing value for --name").
const char* option_value(int argc, char** argv, int* i, const char* name,
                         const char* short_name = nullptr);

// A number written with decimal digits alone (leading zeros allowed), within
// `low` to `high`: true with `*value`. Any other text, an empty one
// included, and any number outside the range, however many digits it has,
// gives false: the range is checked on the whole number before it is
// narrowed.
bool parse_number(const char* text, std::uint32_t low, std::uint32_t high, std::uint32_t* value);

// --work-budget SECONDS, as both programs take it: 1 to a day, in whole
// seconds. Returns the budget in milliseconds; a bad value ends the program
// through fail.
inline constexpr std::uint32_t max_work_budget_seconds = 86400;
std::uint64_t parse_work_budget(const char* text);

}  // namespace schemehash::cli
