// The policy's text. Whatever the text, scheme_policy_parse answers 0 or -1
// with a reason of its words and a line within the text; a policy it reads
// round-trips (the rules written back as text read as the same rules), and
// a value made with its default meets it. Every line of the text, judged as
// a stored value under the built-in policy, gets a verdict whose reason
// holds no "$", so never a crypt value's salt or hash.

#include <cstdlib>
#include <cstring>
#include <string>

#include "schemehash/scheme/policy.hpp"

namespace {

using schemehash::scheme_policy;

// The rules of a policy written back as a policy's text.
std::string text_of(const scheme_policy& p) {
  std::string text = std::string("default ") + schemehash::scheme_name(p.default_id);
  const struct {
    const char* name;
    std::uint32_t value;
  } given[] = {
      {"rounds", p.default_params.rounds},     {"cost", p.default_params.cost},
      {"memory", p.default_params.memory_kib}, {"passes", p.default_params.passes},
      {"lanes", p.default_params.lanes},       {"salt-bytes", p.default_params.salt_length},
  };
  for (const auto& g : given) {
    if (g.value != 0U) text += std::string(" ") + g.name + "=" + std::to_string(g.value);
  }
  text += "\n";
  for (std::uint32_t i = 1; i < p.rule_count; ++i) {
    text += std::string("accept ") + schemehash::scheme_name(p.rules[i].id);
    for (std::uint32_t c = 0; c < p.rules[i].condition_count; ++c) {
      text += std::string(" ") +
              schemehash::scheme_policy_param_name(p.rules[i].conditions[c].param) +
              ">=" + std::to_string(p.rules[i].conditions[c].at_least);
    }
    text += "\n";
  }
  return text;
}

bool same_rules(const scheme_policy& a, const scheme_policy& b) {
  if (a.default_id != b.default_id || a.rule_count != b.rule_count) return false;
  for (std::uint32_t i = 0; i < a.rule_count; ++i) {
    const auto& x = a.rules[i];
    const auto& y = b.rules[i];
    if (x.id != y.id || x.condition_count != y.condition_count) return false;
    for (std::uint32_t c = 0; c < x.condition_count; ++c) {
      if (x.conditions[c].param != y.conditions[c].param ||
          x.conditions[c].at_least != y.conditions[c].at_least) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::uint32_t lines = 1;
  for (char c : text) lines += c == '\n' ? 1U : 0U;

  scheme_policy p{};
  schemehash::scheme_policy_error e{};
  const std::int32_t r =
      schemehash::scheme_policy_parse(text.data(), static_cast<std::uint32_t>(size), &p, &e);
  if (r == 0) {
    if (p.rule_count < 1 || p.rule_count > schemehash::scheme_policy_max_rules) std::abort();
    if (p.rules[0].id != p.default_id) std::abort();
    const std::string again = text_of(p);
    scheme_policy q{};
    if (schemehash::scheme_policy_parse(again.data(), static_cast<std::uint32_t>(again.size()), &q,
                                        nullptr) != 0 ||
        !same_rules(p, q)) {
      std::abort();
    }
    schemehash::scheme_info planned{};
    if (schemehash::scheme_plan(p.default_id, &p.default_params, &planned, nullptr) != 0) {
      std::abort();
    }
    schemehash::scheme_judgement j{};
    if (schemehash::scheme_policy_judge(&planned, &p, &j) != 0 ||
        j.verdict != schemehash::scheme_verdict::ok) {
      std::abort();
    }
  } else {
    if (r != -1 || e.status == schemehash::scheme_policy_status::ok || e.line > lines ||
        e.reason[0] == '\0' ||
        std::memchr(e.reason, '\0', schemehash::scheme_reason_capacity) == nullptr) {
      std::abort();
    }
  }

  scheme_policy builtin{};
  schemehash::scheme_policy_builtin(&builtin);
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string stored = text.substr(at, end - at);
    at = end + 1;
    if (stored.find('\0') != std::string::npos) continue;
    schemehash::scheme_judgement j{};
    if (schemehash::scheme_policy_judge_stored(stored.c_str(), &builtin, nullptr, &j) != 0 ||
        static_cast<std::uint32_t>(j.verdict) > 3U ||
        std::memchr(j.reason, '$', std::strlen(j.reason)) != nullptr) {
      std::abort();
    }
  }
  return 0;
}
