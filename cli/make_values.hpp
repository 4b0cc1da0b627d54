#pragma once

// The values of one password, as schemehash-make prints them: each scheme's
// value in the order asked, separated by a separator, the last one ended by
// a line feed.

#include <cstdint>

#include "cli/make_options.hpp"

namespace schemehash::cli {

// Why the values of a password could not be made: the line the program
// prints after its name (batch mode puts the password's line number first
// where the password is to blame).
struct failure {
  char text[320];
};

// Room for the values of one password, whatever the schemes: each value and
// the separator after it fit scheme_value_capacity.
std::uint32_t values_room(const make_options& o);

// Writes the values of `password` into `dst` (values_room(o) bytes), each
// followed by `separator` except the last, which a line feed ends, and
// returns their length; or returns -1 with `why` filled. `where` names the
// password's line in batch mode ("" else).
std::int32_t make_values(const make_options& o, const std::uint8_t* password, std::uint32_t len,
                         char separator, const char* where, char* dst, failure* why);

// The values of `count` passwords (at most scheme_workspace_max_lanes) at
// once, as make_values writes them for each (separator `\t`), password i's
// line into its own slot of values_room(o) bytes at `dst + i *
// values_room(o)` and its length into `line_lengths[i]`, each scheme's
// values side by side where it computes them so (scheme_make_many), with
// the memory of `workspace`. Returns the number of passwords, from the
// first, whose lines were made whole; when fewer than `count`, `why` says
// why the next one's could not be (`first_line` numbers the first
// password's line in its words).
std::uint32_t make_values_many(const make_options& o, scheme_workspace* workspace,
                               const std::uint8_t* const* passwords, const std::uint32_t* lengths,
                               std::uint32_t count, unsigned long long first_line, char* dst,
                               std::uint32_t* line_lengths, failure* why);

}  // namespace schemehash::cli
