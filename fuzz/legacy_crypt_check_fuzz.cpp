// The readers and checks of the old crypt(3) schemes (DES, BSDi and bigcrypt;
// sha1-crypt; SunMD5) against the library's own makers. For any password and
// any stored text: each check gives -1, 0 or 1, the same twice, -1 exactly
// when its reader says -1, and never reads past the text's NUL (it lies in a
// heap block of exactly its size); a text that a reader reads has that
// scheme's form, and the maker, given what the reader says, writes the same
// text up to the hash for a form it writes. The stored bytes also serve as
// salt text: whatever the makers accept from them checks as 0 for the
// password and as 1 for another one, and they refuse exactly what the
// schemes cannot carry.
//
// Input: a flags byte, the password's length, the password, then the bytes
// of the stored text (up to the first NUL). Values that ask for much work
// (a BSDi count above 4096, more than 5000 sha1-crypt or 1000 added SunMD5
// rounds) are read but not checked, and SunMD5 makes a value from the text
// only when the flags' top bit is set (its 4096 rounds cost milliseconds
// under the sanitizers), so that most inputs run in well under one.

#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.hpp"
#include "schemehash/crypt/des_crypt.hpp"
#include "schemehash/crypt/sha1_crypt.hpp"
#include "schemehash/crypt/sun_md5.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash::des_crypt_variant;
using schemehash::sun_md5_variant;

void require(bool holds) {
  if (!holds) std::abort();
}

bool is_crypt_char(char c) {
  return c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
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

// The reader on a copy of exactly the text's size.
template <class Setting, class Read>
std::int32_t read_copy(Read read, const std::string& stored, Setting* s) {
  const std::size_t n = stored.size() + 1;
  char* text = new char[n];
  std::memcpy(text, stored.c_str(), n);
  const std::int32_t r = read(text, s);
  delete[] text;
  return r;
}

bool cannot_carry(const std::string& pw) {
  return pw.size() > 511 || pw.find('\0') != std::string::npos;
}

// Another password: the first byte's bit 0x02 flipped (a key bit of DES), or
// "x" for the empty one.
std::string other_password(const std::string& pw) {
  if (pw.empty()) return "x";
  std::string o = pw;
  o[0] = static_cast<char>(o[0] ^ 0x02);
  return o;
}

void fuzz_des(const std::string& pw, const std::string& stored, std::uint32_t flags) {
  schemehash::des_crypt_setting s;
  const std::int32_t read = read_copy(schemehash::des_crypt_read, stored, &s);
  if (read == 0) {
    const std::size_t n = stored.size();
    require(stored[0] == '_' ? n == 20 : n == 13 || (n >= 24 && n <= 178 && (n - 2) % 11 == 0));
    for (std::size_t i = stored[0] == '_' ? 1 : 0; i < n; ++i) require(is_crypt_char(stored[i]));
    // The maker writes the salt and count characters back as they were (for
    // the counts that are checked).
    const bool bsdi = s.variant == des_crypt_variant::bsdi;
    char made[schemehash::des_crypt_max_length + 1];
    const std::string probe = "probe";
    if (s.count <= 4096U) {
      require(schemehash::des_crypt_make(bytes(probe), size32(probe), s.variant,
                                         stored.c_str() + (bsdi ? 5 : 0), bsdi ? s.count : 0, made,
                                         sizeof made) > 0);
      require(std::memcmp(made, stored.c_str(), bsdi ? 9 : 2) == 0);
    }
  }
  if (read != 0 || s.count <= 4096U) {
    const std::int32_t r = checked(schemehash::des_crypt_check, pw, stored);
    require((r == -1) == (read == -1));
    require(!cannot_carry(pw) || r != 0);
  }

  // The stored bytes as salt.
  const auto variant = static_cast<des_crypt_variant>(flags % 3);
  const bool bsdi = variant == des_crypt_variant::bsdi;
  const std::uint32_t count = bsdi ? flags >> 2 : 0U;
  char made[schemehash::des_crypt_max_length + 1];
  const std::int32_t n = schemehash::des_crypt_make(bytes(pw), size32(pw), variant, stored.c_str(),
                                                    count, made, sizeof made);
  bool takes = !cannot_carry(pw) && stored.size() >= (bsdi ? 4U : 2U);
  for (std::size_t i = 0; takes && i < (bsdi ? 4U : 2U); ++i) takes = is_crypt_char(stored[i]);
  require((n > 0) == takes);
  if (n > 0) {
    require(std::strlen(made) == static_cast<std::size_t>(n));
    require(checked(schemehash::des_crypt_check, pw, made) == 0);
    require(checked(schemehash::des_crypt_check, other_password(pw), made) == 1);
  }
}

void fuzz_sha1(const std::string& pw, const std::string& stored, std::uint32_t flags) {
  schemehash::sha1_crypt_setting s;
  const std::int32_t read = read_copy(schemehash::sha1_crypt_read, stored, &s);
  if (read == 0) {
    require(stored.compare(0, 6, "$sha1$") == 0 && stored.size() <= 383);
    if (s.rounds <= 5000U) {
      char made[schemehash::sha1_crypt_max_length + 1];
      require(schemehash::sha1_crypt_make(bytes(""), 0, stored.c_str() + s.salt_offset, s.rounds,
                                          made, sizeof made) > 0);
      require(std::strlen(made) == stored.size());
      require(std::memcmp(made, stored.c_str(), stored.size() - 28) == 0);
    }
  }
  if (read != 0 || s.rounds <= 5000U) {
    const std::int32_t r = checked(schemehash::sha1_crypt_check, pw, stored);
    require((r == -1) == (read == -1));
    require(!cannot_carry(pw) || r != 0);
  }

  const std::uint32_t rounds = flags % 64;
  char made[schemehash::sha1_crypt_max_length + 1];
  const std::int32_t n =
      schemehash::sha1_crypt_make(bytes(pw), size32(pw), stored.c_str(), rounds, made, sizeof made);
  std::size_t sl = 0;
  while (sl < stored.size() && is_crypt_char(stored[sl])) ++sl;
  const bool takes = !cannot_carry(pw) && sl > 0 && (sl == stored.size() || stored[sl] == '$') &&
                     6 + std::to_string(rounds).size() + 2 + sl + 28 <= 383;
  require((n > 0) == takes);
  if (n > 0) {
    require(checked(schemehash::sha1_crypt_check, pw, made) == 0);
    require(checked(schemehash::sha1_crypt_check, pw + "x", made) == 1);
  }
}

void fuzz_sun_md5(const std::string& pw, const std::string& stored, std::uint32_t flags) {
  schemehash::sun_md5_setting s;
  const std::int32_t read = read_copy(schemehash::sun_md5_read, stored, &s);
  if (read == 0) {
    require(stored.compare(0, 4, "$md5") == 0 && stored.size() <= 383);
    require(s.hashed_length + 23 == stored.size());
    // The forms the maker writes come out as they were read.
    const bool comma = stored[4] == ',';
    if (comma == (s.rounds != 0) && s.rounds <= 1000U) {
      char made[schemehash::sun_md5_max_length + 1];
      require(schemehash::sun_md5_make(bytes(""), 0, s.variant, stored.c_str() + s.salt_offset,
                                       s.rounds, made, sizeof made) > 0);
      require(std::strlen(made) == stored.size());
      require(std::memcmp(made, stored.c_str(), stored.size() - 22) == 0);
    }
  }
  if (read != 0 || s.rounds <= 1000U) {
    const std::int32_t r = checked(schemehash::sun_md5_check, pw, stored);
    require((r == -1) == (read == -1));
    require(!cannot_carry(pw) || r != 0);
  }

  if ((flags & 0x80U) == 0U) {
    return;
  }
  const auto variant = static_cast<sun_md5_variant>(flags % 2);
  const std::uint32_t rounds = (flags >> 1) % 4 == 0 ? 0U : (flags >> 3);
  char made[schemehash::sun_md5_max_length + 1];
  const std::int32_t n = schemehash::sun_md5_make(bytes(pw), size32(pw), variant, stored.c_str(),
                                                  rounds, made, sizeof made);
  std::size_t sl = 0;
  while (sl < stored.size() && is_crypt_char(stored[sl])) ++sl;
  const std::size_t head = rounds == 0 ? 5 : 12 + std::to_string(rounds).size() + 1;
  const bool takes = !cannot_carry(pw) && (sl == stored.size() || stored[sl] == '$') &&
                     head + sl + (variant == sun_md5_variant::doubled ? 1 : 0) + 23 <= 383;
  require((n > 0) == takes);
  if (n > 0) {
    require(checked(schemehash::sun_md5_check, pw, made) == 0);
    require(checked(schemehash::sun_md5_check, pw + "x", made) == 1);
  }
}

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

  fuzz_des(pw, stored, flags);
  fuzz_sha1(pw, stored, flags);
  fuzz_sun_md5(pw, stored, flags);
  return 0;
}
