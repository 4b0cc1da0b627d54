#pragma once

// schemehash-make --batch: every line of standard input is a password, and
// each gives one output line of its values separated by tabs, in input
// order, made on --jobs threads.

#include <cstdint>

#include "cli/make_options.hpp"

namespace schemehash::cli {

// Makes the values of every line of standard input and ends the process:
// status 0 after the last line, 2 (with one line on standard error) at the
// first failure, every line before it printed whole. TERM, INT and HUP stop
// the run: no more input is taken, the output ends at a line boundary, the
// passwords are wiped and the process ends by that signal. Values whose
// memory together would pass the memory budget are made fewer at a time.
[[noreturn]] void run_batch(const make_options& o);

// The memory the values being made at once may take: --memory-budget, or
// half of the machine's memory.
std::uint64_t memory_budget(const make_options& o);

}  // namespace schemehash::cli
