#pragma once

// What schemehash-verify and schemehash-audit share of a policy: --policy
// read into the library's record, and what a stored value is, in the words
// both print.

#include <cstdint>

#include "schemehash/scheme/policy.hpp"
#include "schemehash/scheme/scheme.hpp"

namespace schemehash::cli {

// The most bytes of a policy file.
inline constexpr std::uint32_t max_policy_file = 1U << 20;

// The policy that --policy names: "default" is the built-in one
// (scheme_policy_builtin), anything else a file (standard input, "-",
// carries passwords or store files and is refused). A file that cannot be
// read, or is no policy, ends the program through fail: "policy FILE line
// N: REASON", the reason the library's. `work_budget_ms` becomes the
// policy's.
void load_policy(const char* name, std::uint64_t work_budget_ms, scheme_policy* policy);

// The parameters that a value carries, as the programs name them
// ("rounds=5000 salt-bytes=16"; empty for none), into `text` of `size`
// bytes; returns the characters written.
std::uint32_t params_words(const scheme_info& info, char* text, std::uint32_t size);

// One line of what a value is, without its line feed: the scheme's name,
// "form=FORM", then its parameters ("SHA512-CRYPT form=plain rounds=5000
// salt-bytes=16").
std::uint32_t identity_words(const scheme_info& info, char* text, std::uint32_t size);

}  // namespace schemehash::cli
