// The values schemehash-audit finds in a store file: fed line by line as
// the program feeds it (lines cut at store_line_max), the reader hands back
// values in the order of their lines, each line one it was fed, each text
// and account NUL-terminated and no longer than a line it keeps (and, but
// for LDIF's Base64, without a line feed); a value of the lines mode
// without a problem is text of its line, never made up.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/store_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 200000) return 0;
  const std::string file(reinterpret_cast<const char*>(data), size);
  schemehash::cli::store_reader r;
  schemehash::cli::store_start(&r);
  unsigned long long fed = 0;
  unsigned long long last = 0;
  const auto check = [&](const schemehash::cli::store_value& v) {
    if (v.line == 0 || v.line > fed || v.line < last) std::abort();
    last = v.line;
    const std::size_t n = std::strlen(v.value);
    // Only a value decoded from LDIF's Base64 may hold a line feed.
    if (n > schemehash::cli::store_line_max ||
        (r.kind == schemehash::cli::store_reader::mode::lines &&
         std::memchr(v.value, '\n', n) != nullptr)) {
      std::abort();
    }
    if (v.has_account && (v.account_length > schemehash::cli::store_line_max ||
                          v.account[v.account_length] != '\0')) {
      std::abort();
    }
    if (v.problem != schemehash::cli::store_problem::none && n != 0) std::abort();
  };
  std::size_t at = 0;
  schemehash::cli::store_value v{};
  while (at < file.size()) {
    std::size_t end = file.find('\n', at);
    if (end == std::string::npos) end = file.size();
    std::size_t n = end - at;
    const bool cut = n > schemehash::cli::store_line_max;
    if (cut) n = schemehash::cli::store_line_max;
    ++fed;
    if (schemehash::cli::store_line(&r, file.data() + at, static_cast<std::uint32_t>(n), cut, &v)) {
      check(v);
      // A value of the lines mode without a problem, and not from Base64, is
      // text of the line it came from.
      if (r.kind == schemehash::cli::store_reader::mode::lines &&
          v.problem == schemehash::cli::store_problem::none &&
          std::string(file.data() + at, n).find(v.value) == std::string::npos) {
        std::abort();
      }
    }
    at = end + 1;
  }
  if (schemehash::cli::store_end(&r, &v)) check(v);
  schemehash::cli::store_wipe(&r);
  return 0;
}
