// What schemehash-audit spends a value on: the verdict of one stored text
// under the built-in policy (scheme_policy_judge_stored: scheme_identify,
// then the rules), for the kinds of value shadow files and directories
// hold; and reading the built-in policy's text. Items are values.

#include <benchmark/benchmark.h>

#include <string>

#include "schemehash/scheme/policy.hpp"

namespace {

struct kind {
  const char* name;
  const char* stored;
};

// Values of "correct horse" (tests/audit_cli_test.cpp names their makers).
constexpr kind kinds[] = {
    {"yescrypt", "$y$j9T$IBba/r3lneWM7xww/ZTwc1$MCAy1UJ3IGKykM53RyjssMxyKl1IpQg/iQ3lQ.fKXt1"},
    {"sha512-crypt",
     "$6$mD1zDU87F7sekys2$s8hWNF.YBwFJalKVkcBEuapy5ApGyk7h7qOTscTTkvqlrK58CkIBHDzpDoFqUt0k7FX4."
     "K4ucuHaAq5DKNx6E0"},
    {"bcrypt", "$2b$10$5wJ9ZsUYbTJgdL3mm0k4oei.WEq2rIcHGHaZECQZfqn/3EnJjstE6"},
    {"ssha", "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs"},
    {"argon2-ldap",
     "{ARGON2}$argon2id$v=19$m=65536,t=3,p=4$c2NoZW1laGFzaC1zYWx0IQ$3bndM7yTXD4S/"
     "olz3fhgFTuOfMM1/uF1PLYFU2ofmbY"},
    {"locked", "!"},
    {"unreadable", "user0000001"},
};

void bm_judge(benchmark::State& state, const char* stored) {
  schemehash::scheme_policy policy{};
  schemehash::scheme_policy_builtin(&policy);
  schemehash::scheme_judgement j{};
  for (auto _ : state) {
    schemehash::scheme_policy_judge_stored(stored, &policy, nullptr, &j);
    benchmark::DoNotOptimize(j);
  }
  state.SetItemsProcessed(state.iterations());
}

void bm_builtin(benchmark::State& state) {
  schemehash::scheme_policy policy{};
  for (auto _ : state) {
    schemehash::scheme_policy_builtin(&policy);
    benchmark::DoNotOptimize(policy);
  }
  state.SetItemsProcessed(state.iterations());
}

const bool registered = [] {
  for (const kind& k : kinds) {
    benchmark::RegisterBenchmark((std::string("policy/judge_stored/") + k.name).c_str(), bm_judge,
                                 k.stored);
  }
  benchmark::RegisterBenchmark("policy/parse_builtin", bm_builtin);
  return true;
}();

}  // namespace
