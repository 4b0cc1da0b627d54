// What the differential tests against the system's crypt library share: the
// numbers they take from the environment, the line that makes a run
// reproducible, and crypt_rn's answer for a setting.
#pragma once

#include <crypt.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace schemehash_test {

// The number in the environment variable `name` (decimal, or hex after
// 0x), or `fallback` when it is unset or empty.
inline std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 0) : fallback;
}

// The seed of a run: SCHEMEHASH_DIFF_SEED, or the test file's own.
inline std::uint64_t diff_seed(std::uint64_t fallback) {
  return env_number("SCHEMEHASH_DIFF_SEED", fallback);
}

// The cases of a test: SCHEMEHASH_CRYPT_DIFF_CASES (CI's long mode), or
// the quick count of a normal run.
inline std::uint64_t crypt_diff_cases(std::uint64_t quick) {
  return env_number("SCHEMEHASH_CRYPT_DIFF_CASES", quick);
}

// The line that says what runs and how to run it again.
inline void announce_cases(const char* what, std::uint64_t n, std::uint64_t seed) {
  std::printf("%s: %llu cases, SCHEMEHASH_DIFF_SEED=%llu\n", what,
              static_cast<unsigned long long>(n), static_cast<unsigned long long>(seed));
}

// crypt_rn's answer for a setting, or "(null)" when it refuses it.
inline std::string crypt_of(const std::string& password, const std::string& setting) {
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  const char* r = crypt_rn(password.c_str(), setting.c_str(), &data, sizeof data);
  return r != nullptr ? std::string(r) : std::string("(null)");
}

// A match through crypt(3): crypt_rn gives back the stored value itself.
inline bool crypt_matches(const std::string& password, const std::string& stored) {
  return crypt_of(password, stored) == stored;
}

}  // namespace schemehash_test
