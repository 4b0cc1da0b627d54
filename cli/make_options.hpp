#pragma once

// schemehash-make's command line: the schemes asked for and their
// parameters, read and checked against every scheme before a password is
// read.

#include <cstdint>

#include "schemehash/scheme/scheme.hpp"

namespace schemehash::cli {

// The most --memory-budget takes, in MiB (a TiB).
inline constexpr std::uint32_t max_memory_budget_mib = 1U << 20;
// More schemes than any sensible command asks for; -s beyond them is refused.
inline constexpr std::uint32_t max_schemes = 64;
// The most workers that --jobs starts.
inline constexpr std::uint32_t max_jobs = 256;

struct make_options {
  scheme_id schemes[max_schemes];
  std::uint32_t scheme_count = 0;
  std::uint32_t salt_bytes = scheme_salt_default_length;  // fresh salts of the digest schemes
  bool salt_bytes_given = false;
  std::uint8_t fixed_salt[scheme_salt_max_length];
  std::uint32_t fixed_salt_length = 0;  // --salt-hex; 0: fresh random salts
  const char* salt_text = nullptr;      // --salt; null: fresh random salts
  // The parameters as given (0: not given, the scheme's default), with the
  // salts left out: params_for() puts in each scheme's own.
  scheme_params params{};
  bool batch = false;
  std::uint32_t jobs = 0;  // --jobs; 0: the CPUs the process may run on
  // --memory-budget, in MiB; 0: half of the machine's memory.
  std::uint32_t memory_budget_mib = 0;
};

// Reads the command line; --help and --version print and end, every error
// ends the program with its line. Every scheme asked for has been checked
// with the parameters it takes: none is refused later but for its password.
make_options parse_make_options(int argc, char** argv);

// The parameters of scheme `k` of the options: the form, and each parameter
// and salt that the scheme takes (--salt to a scheme that takes salt text,
// --salt-hex to one that takes salt bytes and no text, --salt-bytes to a
// digest scheme's fresh salts).
scheme_params params_for(const make_options& o, std::uint32_t k);

}  // namespace schemehash::cli
