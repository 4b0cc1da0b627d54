#pragma once

// schemehash-make --batch: every line of standard input is a password, and
// each gives one output line of its values separated by tabs, in input
// order, made on --jobs threads.

#include "cli/make_options.hpp"

namespace schemehash::cli {

// Makes the values of every line of standard input and ends the process:
// status 0 after the last line, 2 (with one line on standard error) at the
// first failure, every line before it printed whole.
[[noreturn]] void run_batch(const make_options& o);

}  // namespace schemehash::cli
