#include "cli/policy_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/options.hpp"
#include "cli/output.hpp"

namespace schemehash::cli {

namespace {

// The policy file's text; a policy is no secret, but it is read whole so
// that a line number means the file's line.
char policy_text[max_policy_file + 1U];

// Appends `piece` to `text` of `size` bytes at `*at`, cut where it is full.
void append(char* text, std::uint32_t size, std::uint32_t* at, const char* piece) {
  while (*piece != '\0' && *at + 1U < size) {
    text[(*at)++] = *piece++;
  }
  if (size != 0U) {
    text[*at] = '\0';
  }
}

}  // namespace

void load_policy(const char* name, std::uint64_t work_budget_ms, scheme_policy* policy) {
  scheme_policy_error e{};
  std::int32_t parsed = 0;
  if (std::strcmp(name, "default") == 0) {
    parsed = scheme_policy_builtin(policy);
  } else {
    if (std::strcmp(name, "-") == 0) {
      fail("--policy takes a file or default, not standard input");
    }
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      char line[128];
      std::snprintf(line, sizeof line, "cannot open the policy file %.60s", name);
      fail_errno(line, error);
    }
    std::uint32_t n = 0;
    for (;;) {
      const ssize_t got = ::read(fd, policy_text + n, sizeof policy_text - n);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0) {
        const int error = errno;
        close(fd);
        char line[128];
        std::snprintf(line, sizeof line, "cannot read the policy file %.60s", name);
        fail_errno(line, error);
      }
      if (got == 0) {
        break;
      }
      n += static_cast<std::uint32_t>(got);
      if (n > max_policy_file) {
        close(fd);
        char line[128];
        std::snprintf(line, sizeof line, "the policy file %.60s is longer than 1 MiB", name);
        fail(line);
      }
    }
    close(fd);
    parsed = scheme_policy_parse(policy_text, n, policy, &e);
  }
  if (parsed != 0) {
    char line[scheme_reason_capacity + 96U];
    if (e.line != 0U) {
      std::snprintf(line, sizeof line, "policy %.60s line %u: %s", name, e.line, e.reason);
    } else {
      std::snprintf(line, sizeof line, "policy %.60s: %s", name, e.reason);
    }
    fail(line);
  }
  policy->work_budget_ms = work_budget_ms;
}

std::uint32_t params_words(const scheme_info& info, char* text, std::uint32_t size) {
  std::uint32_t at = 0;
  append(text, size, &at, "");
  for (std::uint32_t i = 0; i < scheme_policy_param_count; ++i) {
    const auto param = static_cast<scheme_policy_param>(i);
    std::uint32_t value = 0;
    if (scheme_info_param(&info, param, &value) != 0) {
      continue;
    }
    char piece[48];
    std::snprintf(piece, sizeof piece, "%s%s=%u", at != 0U ? " " : "",
                  scheme_policy_param_name(param), value);
    append(text, size, &at, piece);
  }
  return at;
}

std::uint32_t identity_words(const scheme_info& info, char* text, std::uint32_t size) {
  std::uint32_t at = 0;
  append(text, size, &at, scheme_name(info.id));
  append(text, size, &at, " form=");
  append(text, size, &at, form_name(info.form));
  char params[160];
  if (params_words(info, params, sizeof params) != 0U) {
    append(text, size, &at, " ");
    append(text, size, &at, params);
  }
  return at;
}

}  // namespace schemehash::cli
