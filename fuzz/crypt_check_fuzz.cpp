// bcrypt_check and md5_crypt_check against the library's own makers. For any
// password and any stored text: each check gives -1, 0 or 1, the same twice,
// never reads past the text's NUL (it lies in a heap block of exactly its
// size), and gives something other than -1 only for text of the form it
// reads. The stored bytes also serve as salt text: whatever the makers
// accept from them checks as 0 for the password and as 1 for another one,
// and "$1$" takes exactly the salt texts whose every character the crypt
// library takes in a setting.
//
// Input: a flags byte, the password's length, the password, then the bytes
// of the stored text (up to the first NUL). A bcrypt cost above 05 in the
// stored text is lowered to 04 so that no run takes long.

#include <cstdlib>
#include <cstring>
#include <string>

#include "bcrypt_text.hpp"
#include "fuzz_input.hpp"
#include "schemehash/crypt/bcrypt.hpp"
#include "schemehash/crypt/md5_crypt.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash_test::bcrypt_make_text;

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash::bcrypt_variant;
using schemehash::md5_crypt_variant;

void require(bool holds) {
  if (!holds) std::abort();
}

// Runs `check` on a copy of `stored` in a heap block of exactly its size,
// twice, and returns the result.
template <class Check>
std::int32_t checked(Check check, const std::string& pw, const std::string& stored) {
  const std::size_t n = std::strlen(stored.c_str()) + 1;
  char* text = new char[n];
  std::memcpy(text, stored.c_str(), n);
  const std::int32_t r = check(bytes(pw), size32(pw), text);
  require(r >= -1 && r <= 1);
  require(check(bytes(pw), size32(pw), text) == r);
  delete[] text;
  return r;
}

bool crypt_setting_character(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x22 && u <= 0x7e && c != '*' && c != ':' && c != ';' && c != '\\';
}

// Another password for the same value: longer by one byte, which bcrypt
// does not see past 71 bytes, and which MD5-crypt always does.
std::string other_password(const std::string& pw) { return pw + "x"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size_) {
  schemehash_fuzz::Input in{data, size_};
  const std::uint32_t flags = in.take(1);
  const std::uint32_t pw_len = in.take(1);
  std::string pw;
  for (std::uint32_t i = 0; i < pw_len && in.size > 0; ++i) {
    pw.push_back(static_cast<char>(in.take(1)));
  }
  std::string stored(reinterpret_cast<const char*>(in.data), in.size);
  stored = stored.c_str();
  if (stored.size() >= 6 && stored.compare(0, 2, "$2") == 0 &&
      (stored[4] != '0' || stored[5] > '5')) {
    stored[4] = '0';
    stored[5] = '4';
  }
  const bool has_nul = pw.find('\0') != std::string::npos;

  // Direct checks: -1 unless the text has the form each one reads.
  const std::int32_t b = checked(schemehash::bcrypt_check, pw, stored);
  if (b != -1) {
    require(stored.size() == 60 && stored[0] == '$' && stored[1] == '2' &&
            (stored[2] == 'a' || stored[2] == 'b' || stored[2] == 'y' || stored[2] == 'x') &&
            stored[3] == '$');
    require(!has_nul || b == 1);
  }
  const std::int32_t m = checked(schemehash::md5_crypt_check, pw, stored);
  if (m != -1) {
    require(stored.compare(0, 3, "$1$") == 0 || stored.compare(0, 6, "$apr1$") == 0);
    require(stored.size() >= 3 + 1 + 22 && stored.size() <= 6 + 8 + 1 + 22);
    require(!has_nul || m == 1);
  }

  // The stored bytes as salt text for the makers.
  const auto bv = static_cast<bcrypt_variant>(flags % 3);
  char made[64];
  if (bcrypt_make_text(bytes(pw), size32(pw), bv, 4, stored.c_str(), made, 61) == 60) {
    require(!has_nul && stored.size() == 22);
    require(checked(schemehash::bcrypt_check, pw, made) == 0);
    require(checked(schemehash::bcrypt_check, other_password(pw), made) ==
            (pw.size() >= 72 ? 0 : 1));
  }
  const auto mv = static_cast<md5_crypt_variant>((flags >> 2) % 2);
  const std::int32_t n =
      schemehash::md5_crypt_make(bytes(pw), size32(pw), mv, stored.c_str(), made, sizeof made);
  if (mv == md5_crypt_variant::md5 && !has_nul) {
    bool takes = true;
    for (const char c : stored) takes = takes && crypt_setting_character(c);
    require((n > 0) == takes);
  }
  if (n > 0) {
    require(!has_nul && std::strlen(made) == static_cast<std::size_t>(n));
    require(checked(schemehash::md5_crypt_check, pw, made) == 0);
    require(checked(schemehash::md5_crypt_check, other_password(pw), made) == 1);
  }
  return 0;
}
