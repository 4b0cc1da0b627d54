#pragma once

// Reading the programs' command lines: option values and numbers, the same
// way in every program.

#include <cstdint>

namespace schemehash::cli {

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

}  // namespace schemehash::cli
