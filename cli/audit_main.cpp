// schemehash-audit [--policy FILE] [--work-budget SECONDS] [--json] [FILE...]
// schemehash-audit --help | --version
//
// Says, for every stored value in store files (LDIF exports, shadow and
// passwd files, htpasswd files, the mail server's passwd-file, one bare
// value a line; store_reader.hpp), where it is, whose it is, what it is
// (scheme, form, parameters) and what a policy says of it (policy.hpp; the
// built-in one unless --policy names a file): ok, needs-update with its
// reason, unreadable with its reason, or no-password for a locked or empty
// field. Standard input is read when no file, or "-", is named. No
// password is read and no value is computed: every value is only read, by
// scheme_identify. Nothing printed is a hash or a salt, so that a report can
// be shared.
//
// Text: one aligned line per value (the columns as wide as the longest
// field among the first lines, a later longer field pushing only its own
// line), then counts per scheme and verdict. --json: one JSON object per
// value a line, and nothing else.
//
// Exit status 0 when every value is ok or has no password, 3 when some
// need an update or are unreadable, 2 when a file cannot be read (the
// others are read all the same), the policy is no policy, the options are
// wrong or standard output cannot be written.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "cli/output.hpp"
#include "cli/policy_file.hpp"
#include "cli/store_reader.hpp"
#include "schemehash/scheme/policy.hpp"
#include "schemehash/scheme/scheme.hpp"
#include "schemehash/support/bytes.hpp"

namespace {

using namespace schemehash;
using namespace schemehash::cli;

constexpr char usage[] =
    "Usage: schemehash-audit [--policy FILE] [--work-budget SECONDS] [--json] [FILE]...\n"
    "       schemehash-audit --help | --version\n"
    "Reads store files (standard input when no FILE, or -, is named) and says for\n"
    "every stored value in them where it is, whose it is, its scheme, form and\n"
    "parameters, and what the policy says of it: ok, needs-update, unreadable\n"
    "(each with its reason) or no-password. It reads LDIF (userPassword: and\n"
    "userPassword::, the account the entry's dn), shadow and passwd lines\n"
    "(name:value:...), htpasswd lines (name:value), the mail server's passwd-file\n"
    "and one bare value a line. No password is read, nothing is computed, and no\n"
    "hash or salt is printed.\n"
    "\n"
    "  --policy FILE          the policy to judge by (default: the built-in one,\n"
    "                         from the OWASP Password Storage Cheat Sheet; see\n"
    "                         man schemehash-audit)\n"
    "  --work-budget SECONDS  a value whose check would take longer on one core is\n"
    "                         unreadable, 1 to 86400 (default 10)\n"
    "  --json                 one JSON object per value a line, and nothing else\n"
    "  --help, --version      this text, or the version, on standard output\n"
    "\n"
    "Exit status: 0 when every value is ok or has no password, 3 when some need\n"
    "an update or are unreadable, 2 when a file cannot be read, the policy is\n"
    "malformed or the options are wrong (with a line on standard error).\n";

constexpr char version[] = "schemehash-audit " SCHEMEHASH_VERSION "\n";

// The bytes read at a time; a line is at most store_line_max before it is
// cut, so the buffer holds a whole line and a read's worth more.
constexpr std::uint32_t read_size = 1U << 20;
constexpr std::uint32_t buffer_size = read_size + store_line_max + 1U;
// The lines whose fields set the widths of the text columns.
constexpr std::size_t width_lines = 65536;

// The file text being read: it holds stored values, as secret as passwords.
std::unique_ptr<char[]> input;
store_reader reader;

void wipe_audit() {
  if (input != nullptr) {
    mem_zero(input.get(), buffer_size);
  }
  store_wipe(&reader);
}

constexpr const char* verdict_names[] = {"ok", "needs-update", "unreadable", "no-password"};

struct options {
  const char* policy = "default";
  std::uint64_t budget = scheme_default_work_budget_ms;
  bool json = false;
  std::vector<const char*> files;
};

options parse_options(int argc, char** argv) {
  options o;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* v = nullptr;
    if (only_files || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
      o.files.push_back(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      only_files = true;
    } else if (std::strcmp(arg, "--help") == 0) {
      print_and_exit(usage);
    } else if (std::strcmp(arg, "--version") == 0) {
      print_and_exit(version);
    } else if (std::strcmp(arg, "--json") == 0) {
      o.json = true;
    } else if ((v = option_value(argc, argv, &i, "--policy")) != nullptr) {
      o.policy = v;
    } else if ((v = option_value(argc, argv, &i, "--work-budget")) != nullptr) {
      o.budget = parse_work_budget(v);
    } else {
      fail("unknown option: ", arg);
    }
  }
  if (o.files.empty()) {
    o.files.push_back("-");
  }
  return o;
}

// --- what is printed of a value ------------------------------------------------

struct finding {
  const char* file;
  unsigned long long line;
  const store_value* where;
  bool readable;  // `info` holds what scheme_identify read
  scheme_info info;
  scheme_judgement judgement;
};

const char* problem_words(store_problem p) {
  switch (p) {
    case store_problem::too_long:
      return "the line is longer than 65536 bytes";
    case store_problem::bad_base64:
      return "its Base64 cannot be read, or holds a NUL byte";
    case store_problem::url:
      return "a value named by a URL (:<) is not read";
    case store_problem::nul_byte:
      return "the line holds a NUL byte";
    case store_problem::none:
      break;
  }
  return "";
}

// The bytes of the valid UTF-8 sequence at text[i] (RFC 3629: shortest
// form, no surrogates, at most U+10FFFF), or 0 when none begins there or the
// byte is ASCII.
std::uint32_t utf8_sequence(const char* text, std::uint32_t i, std::uint32_t n) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::uint32_t more = 0;
  std::uint32_t point = 0;
  std::uint32_t least = 0;
  if (c >= 0xc2U && c <= 0xdfU) {
    more = 1;
    point = c & 0x1fU;
    least = 0x80;
  } else if (c >= 0xe0U && c <= 0xefU) {
    more = 2;
    point = c & 0x0fU;
    least = 0x800;
  } else if (c >= 0xf0U && c <= 0xf4U) {
    more = 3;
    point = c & 0x07U;
    least = 0x10000;
  }
  if (more == 0U || more >= n - i) {
    return 0;
  }
  for (std::uint32_t k = 1; k <= more; ++k) {
    const auto d = static_cast<unsigned char>(text[i + k]);
    if ((d & 0xc0U) != 0x80U) {
      return 0;
    }
    point = (point << 6U) | (d & 0x3fU);
  }
  const bool valid = point >= least && point <= 0x10ffffU && (point < 0xd800U || point > 0xdfffU);
  return valid ? more + 1U : 0U;
}

// A field as a text line shows it, and its width in characters: UTF-8 kept,
// control characters and bytes of no valid UTF-8 as "?".
struct field {
  std::string text;
  std::size_t width = 0;
};

field shown(const char* text, std::uint32_t n) {
  field f;
  for (std::uint32_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::uint32_t sequence = c >= 0x80U ? utf8_sequence(text, i, n) : 0U;
    if (sequence != 0U) {
      f.text.append(text + i, sequence);
      i += sequence;
    } else {
      f.text += c < 0x20U || c >= 0x7fU ? '?' : static_cast<char>(c);
      ++i;
    }
    ++f.width;
  }
  return f;
}

field shown(const std::string& text) {
  return shown(text.data(), static_cast<std::uint32_t>(text.size()));
}

// A JSON string: quotes, backslashes and control characters escaped, UTF-8
// kept, and every byte that is no part of valid UTF-8 as U+FFFD.
void put_json_string(const char* text, std::uint32_t n) {
  std::string out = "\"";
  for (std::uint32_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20U || c == 0x7fU) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
      ++i;
    } else if (c < 0x80U) {
      out += static_cast<char>(c);
      ++i;
    } else if (const std::uint32_t sequence = utf8_sequence(text, i, n); sequence != 0U) {
      out.append(text + i, sequence);
      i += sequence;
    } else {
      out += "\\ufffd";
      ++i;
    }
  }
  out += '"';
  put(out.data(), static_cast<std::uint32_t>(out.size()));
}

void put_text(const char* text) { put(text, str_length(text)); }

void put_json(const finding& f) {
  put_text("{\"file\":");
  put_json_string(f.file, str_length(f.file));
  char number[32];
  std::snprintf(number, sizeof number, ",\"line\":%llu,\"account\":", f.line);
  put_text(number);
  if (f.where->has_account) {
    put_json_string(f.where->account, f.where->account_length);
  } else {
    put_text("null");
  }
  put_text(",\"scheme\":");
  if (f.readable) {
    put_json_string(scheme_name(f.info.id), str_length(scheme_name(f.info.id)));
    put_text(",\"form\":\"");
    put_text(form_name(f.info.form));
    put_text("\",\"params\":{");
    bool first = true;
    for (std::uint32_t i = 0; i < scheme_policy_param_count; ++i) {
      const auto param = static_cast<scheme_policy_param>(i);
      std::uint32_t value = 0;
      if (scheme_info_param(&f.info, param, &value) == 0) {
        char pair[48];
        std::snprintf(pair, sizeof pair, "%s\"%s\":%u", first ? "" : ",",
                      scheme_policy_param_name(param), value);
        put_text(pair);
        first = false;
      }
    }
    put_text("}");
  } else {
    put_text("null,\"form\":null,\"params\":{}");
  }
  put_text(",\"verdict\":\"");
  put_text(verdict_names[static_cast<std::uint32_t>(f.judgement.verdict)]);
  put_text("\",\"reason\":");
  if (f.judgement.reason[0] != '\0') {
    put_json_string(f.judgement.reason, str_length(f.judgement.reason));
  } else {
    put_text("null");
  }
  put_text("}\n");
}

// --- the text report -------------------------------------------------------------

using row = std::array<field, 7>;

struct text_report {
  std::vector<row> held;  // the first lines, until the widths are known
  std::array<std::size_t, 7> widths{};
  bool streaming = false;
  bool any = false;
};

text_report text;

void put_row(const row& r) {
  std::string line;
  for (std::size_t k = 0; k < r.size(); ++k) {
    line += r[k].text;
    if (k + 1U < r.size()) {
      const std::size_t pad = r[k].width < text.widths[k] ? text.widths[k] - r[k].width : 0U;
      line.append(pad + 2U, ' ');
    }
  }
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  line += '\n';
  put(line.data(), static_cast<std::uint32_t>(line.size()));
}

const row header = {field{"FILE:LINE", 9}, field{"ACCOUNT", 7},     field{"SCHEME", 6},
                    field{"FORM", 4},      field{"PARAMETERS", 10}, field{"VERDICT", 7},
                    field{"REASON", 6}};

void start_streaming() {
  for (std::size_t k = 0; k < header.size(); ++k) {
    text.widths[k] = header[k].width;
  }
  for (const row& r : text.held) {
    for (std::size_t k = 0; k < r.size(); ++k) {
      text.widths[k] = std::max(text.widths[k], r[k].width);
    }
  }
  put_row(header);
  for (const row& r : text.held) {
    put_row(r);
  }
  text.held.clear();
  text.held.shrink_to_fit();
  text.streaming = true;
}

void put_text_row(const finding& f) {
  row r;
  r[0] = shown(std::string(f.file) + ":" + std::to_string(f.line));
  r[1] = f.where->has_account ? shown(f.where->account, f.where->account_length) : shown("-");
  if (r[1].width == 0U) {
    r[1] = shown("\"\"");
  }
  r[2] = shown(f.readable ? scheme_name(f.info.id) : "-");
  r[3] = shown(f.readable ? form_name(f.info.form) : "-");
  char params[160] = "";
  if (f.readable) {
    static_cast<void>(params_words(f.info, params, sizeof params));
  }
  r[4] = shown(params[0] != '\0' ? params : "-");
  r[5] = shown(verdict_names[static_cast<std::uint32_t>(f.judgement.verdict)]);
  r[6] = shown(f.judgement.reason);
  text.any = true;
  if (text.streaming) {
    put_row(r);
    return;
  }
  text.held.push_back(std::move(r));
  if (text.held.size() == width_lines) {
    start_streaming();
  }
}

// Counts by scheme (index: its id; the last, values without one) and verdict.
std::vector<std::array<unsigned long long, 4>> counts;

void put_summary() {
  if (!text.streaming && text.any) {
    start_streaming();
  }
  const char* const titles[] = {"SCHEME",     "ok",          "needs-update",
                                "unreadable", "no-password", "total"};
  std::vector<std::array<std::string, 6>> lines;
  std::array<unsigned long long, 4> all{};
  for (std::size_t id = 0; id < counts.size(); ++id) {
    const auto& c = counts[id];
    const unsigned long long total = c[0] + c[1] + c[2] + c[3];
    if (total == 0U) {
      continue;
    }
    std::array<std::string, 6> line;
    line[0] = id + 1U < counts.size() ? scheme_name(static_cast<scheme_id>(id)) : "-";
    for (std::size_t v = 0; v < 4; ++v) {
      line[v + 1U] = std::to_string(c[v]);
      all[v] += c[v];
    }
    line[5] = std::to_string(total);
    lines.push_back(line);
  }
  std::array<std::string, 6> sum{"total"};
  for (std::size_t v = 0; v < 4; ++v) {
    sum[v + 1U] = std::to_string(all[v]);
  }
  sum[5] = std::to_string(all[0] + all[1] + all[2] + all[3]);
  lines.push_back(sum);
  std::array<std::size_t, 6> w{};
  for (std::size_t k = 0; k < 6; ++k) {
    w[k] = std::strlen(titles[k]);
    for (const auto& line : lines) {
      w[k] = std::max(w[k], line[k].size());
    }
  }
  std::string out = text.any ? "\n" : "";
  const auto put_line = [&](const std::array<std::string, 6>& line) {
    out += line[0];
    out.append(w[0] - line[0].size(), ' ');
    for (std::size_t k = 1; k < 6; ++k) {
      out.append(w[k] - line[k].size() + 2U, ' ');
      out += line[k];
    }
    out += '\n';
  };
  put_line({titles[0], titles[1], titles[2], titles[3], titles[4], titles[5]});
  for (const auto& line : lines) {
    put_line(line);
  }
  put(out.data(), static_cast<std::uint32_t>(out.size()));
}

// --- reading ---------------------------------------------------------------------

struct run {
  options o;
  scheme_policy policy{};
  bool weak = false;  // a value needs an update or is unreadable
  bool unreadable_file = false;
};

void judge(run* r, const char* file, const store_value& v) {
  finding f{};
  f.file = file;
  f.line = v.line;
  f.where = &v;
  if (v.problem != store_problem::none) {
    f.judgement.verdict = scheme_verdict::unreadable;
    std::snprintf(f.judgement.reason, sizeof f.judgement.reason, "%s", problem_words(v.problem));
  } else if (scheme_identify(v.value, &f.info) == 0) {
    // Read (a value over the work budget too, which the verdict calls
    // unreadable): its scheme, form and parameters are shown.
    f.readable = true;
    static_cast<void>(scheme_policy_judge(&f.info, &r->policy, &f.judgement));
  } else {
    static_cast<void>(scheme_policy_judge_stored(v.value, &r->policy, nullptr, &f.judgement));
  }
  const std::size_t index = f.readable ? static_cast<std::size_t>(f.info.id) : counts.size() - 1U;
  ++counts[index][static_cast<std::uint32_t>(f.judgement.verdict)];
  r->weak = r->weak || f.judgement.verdict == scheme_verdict::needs_update ||
            f.judgement.verdict == scheme_verdict::unreadable;
  if (r->o.json) {
    put_json(f);
  } else {
    put_text_row(f);
  }
}

// Reads one file (standard input for "-") line by line through the reader.
void audit_file(run* r, const char* name) {
  const bool stdin_file = std::strcmp(name, "-") == 0;
  const int fd = stdin_file ? STDIN_FILENO : open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    char line[320];
    std::snprintf(line, sizeof line, "cannot open %.200s: %s", name, std::strerror(error));
    flush_output();
    report(line);
    r->unreadable_file = true;
    return;
  }
  store_start(&reader);
  char* const buf = input.get();
  std::uint32_t start = 0;  // the line being read begins here
  std::uint32_t end = 0;    // the bytes read end here
  std::uint32_t scan = 0;   // no line feed before this, from `start`
  bool skipping = false;    // the rest of a line cut at store_line_max
  bool at_end = false;
  store_value v{};
  for (;;) {
    const void* found = std::memchr(buf + scan, '\n', end - scan);
    if (found != nullptr) {
      const auto nl = static_cast<std::uint32_t>(static_cast<const char*>(found) - buf);
      if (!skipping && store_line(&reader, buf + start, nl - start, false, &v)) {
        judge(r, name, v);
      }
      skipping = false;
      start = nl + 1U;
      scan = start;
      continue;
    }
    scan = end;
    if (!skipping && end - start > store_line_max) {
      if (store_line(&reader, buf + start, store_line_max, true, &v)) {
        judge(r, name, v);
      }
      skipping = true;
    }
    if (skipping) {
      start = end;
      scan = end;
    }
    if (at_end) {
      break;
    }
    // Keep the line begun, read more after it.
    if (start != 0U) {
      std::memmove(buf, buf + start, end - start);
      mem_zero(buf + (end - start), start);
      end -= start;
      scan -= start;
      start = 0;
    }
    ssize_t got = 0;
    do {
      got = read(fd, buf + end,
                 buffer_size - 1U - end < read_size ? buffer_size - 1U - end : read_size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      const int error = errno;
      char line[320];
      std::snprintf(line, sizeof line, "cannot read %.200s: %s", name, std::strerror(error));
      flush_output();
      report(line);
      r->unreadable_file = true;
      break;
    }
    if (got == 0) {
      at_end = true;
      if (!skipping && end > start && store_line(&reader, buf + start, end - start, false, &v)) {
        judge(r, name, v);
      }
      start = end;
      scan = end;
      continue;
    }
    end += static_cast<std::uint32_t>(got);
  }
  if (store_end(&reader, &v)) {
    judge(r, name, v);
  }
  mem_zero(buf, buffer_size);
  store_wipe(&reader);
  if (!stdin_file) {
    close(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  output_start("schemehash-audit", wipe_audit);
  run r;
  r.o = parse_options(argc, argv);
  load_policy(r.o.policy, r.o.budget, &r.policy);
  std::uint32_t rows = 0;
  while (scheme_name(static_cast<scheme_id>(rows)) != nullptr) {
    ++rows;
  }
  counts.assign(rows + 1U, {});
  input = std::make_unique<char[]>(buffer_size);
  for (const char* file : r.o.files) {
    audit_file(&r, file);
  }
  if (!r.o.json) {
    put_summary();
  }
  flush_output();
  finish(r.unreadable_file ? 2 : r.weak ? 3 : 0);
}
