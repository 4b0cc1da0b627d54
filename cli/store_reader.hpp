#pragma once

// The stored values in the text of a store file, found line by line for
// schemehash-audit: LDIF (a "userPassword: ..." or Base64 "userPassword::
// ..." attribute, its account the entry's dn, folded lines joined), and one
// of these a line:
//   a bare value (the whole line reads as one, so that a value holding
//       colons itself, as Werkzeug's do, is found whole);
//   name:value:... of shadow and passwd files and the mail server's
//       passwd-file, and name:value of htpasswd files: split at the first
//       colon, the value running to the next.
// A file is LDIF when its first line that is neither blank nor a comment
// begins with "dn:" or "version:" (in any case); then only userPassword
// values count. Elsewhere blank lines and lines that begin with "#" say
// nothing, and a passwd line's "x" (the password is in the shadow file) is
// no value.
//
// The reader is fed one line at a time and hands back at most one value a
// line: an LDIF value when the line after it shows it is whole.

#include <cstdint>
#include <memory>

namespace schemehash::cli {

// The longest logical line kept (an LDIF line with its folds joined); a
// longer one is reported, not read.
inline constexpr std::uint32_t store_line_max = 1U << 16;

enum class store_problem : std::uint32_t {
  none,
  too_long,    // the line is longer than store_line_max
  bad_base64,  // an LDIF "::" value that is no Base64, or holds a NUL
  url,         // an LDIF ":<" value, which names a file or URL
  nul_byte,    // the line holds a NUL byte
};

// A value found: its line (of its first physical line), its account (the
// dn, or the name before the first colon; none for a bare value) and its
// text, NUL-terminated. The pointers are into the reader, good until the
// next call.
struct store_value {
  unsigned long long line;
  bool has_account;
  const char* account;
  std::uint32_t account_length;
  const char* value;
  store_problem problem;
};

struct store_reader {
  enum class mode : std::uint32_t { unknown, ldif, lines };
  mode kind = mode::unknown;
  unsigned long long line = 0;  // physical lines fed so far
  // LDIF: the logical line being joined, and its first line.
  std::unique_ptr<char[]> pending;
  std::uint32_t pending_length = 0;
  bool pending_long = false;
  bool pending_open = false;
  unsigned long long pending_line = 0;
  // LDIF: the dn of the entry being read (an entry before any dn has none).
  std::unique_ptr<char[]> dn;
  std::uint32_t dn_length = 0;
  bool has_dn = false;
  // The value handed back last, and the account of a line.
  std::unique_ptr<char[]> value;
  std::unique_ptr<char[]> account;
};

// A reader for a file, its buffers allocated.
void store_start(store_reader* r);

// Feeds the next physical line (without its line feed; a carriage return
// before it is dropped here), `n` bytes, of which `long_line` says whether
// bytes past them were cut off: true with `*out` when a value is whole.
bool store_line(store_reader* r, const char* text, std::uint32_t n, bool long_line,
                store_value* out);

// The end of the file: true with `*out` when a last LDIF value was waiting.
bool store_end(store_reader* r, store_value* out);

// Wipes the reader's buffers, which held stored values.
void store_wipe(store_reader* r);

}  // namespace schemehash::cli
