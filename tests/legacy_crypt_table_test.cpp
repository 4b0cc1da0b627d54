// The system's crypt library's own known answers for the old schemes: every
// row of libxcrypt's test/ka-table.inc (as Debian's libxcrypt-source package
// installs it) for descrypt, bigcrypt, bsdicrypt, sha1crypt, sunmd5 and
// bcrypt_x, read from the file at run time, so that the targets without the
// library (32-bit x86, s390x under qemu) meet them too. Each row's value
// checks as 0 for its password; the values of the forms this library writes
// are remade from what the reader says of them; and, but for "$2x$" (where a
// changed byte can be lost to the sign extension), another password does not
// match (for SunMD5 on every eighth row). Skipped where the file is not
// installed; the unit tests carry a few of its rows.
//
// SCHEMEHASH_LIBXCRYPT_KA_TABLE names the file, or is empty.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "schemehash/crypt/bcrypt.hpp"
#include "schemehash/crypt/des_crypt.hpp"
#include "schemehash/crypt/sha1_crypt.hpp"
#include "schemehash/crypt/sun_md5.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash_test::bytes;
using schemehash_test::size32;

struct Row {
  std::string setting;
  std::string expected;
  std::string phrase;
};

// The C string at `*at` on: one or more literals in a row (adjacent ones
// join, as in "Chl\xc3\xb6""e"), each with \xNN (any number of hex digits,
// as C reads them), \\, \" and \n; `*at` ends past the last closing quote.
// False when there is none.
bool c_string(const std::string& line, std::size_t* at, std::string* out) {
  std::size_t i = line.find('"', *at);
  if (i == std::string::npos) return false;
  out->clear();
  while (i < line.size() && line[i] == '"') {
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] != '\\') {
        out->push_back(line[i]);
        continue;
      }
      const char e = line[++i];
      if (e == 'x') {
        unsigned v = 0;
        while (i + 1 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
          const char h = line[++i];
          v = v * 16 + static_cast<unsigned>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
        }
        out->push_back(static_cast<char>(v & 0xffU));
      } else {
        out->push_back(e == 'n' ? '\n' : e);
      }
    }
    if (i >= line.size()) return false;
    *at = ++i;
    while (i < line.size() && line[i] == ' ') ++i;
  }
  return true;
}

// The rows of each section ("descrypt", "sha1crypt", ...) of the table, by
// the TEST_<name> of the #if line that opens it.
std::map<std::string, std::vector<Row>> read_table(const char* path) {
  std::map<std::string, std::vector<Row>> sections;
  std::ifstream in(path);
  std::string line;
  std::string section;
  while (std::getline(in, line)) {
    const std::size_t test = line.find("defined TEST_");
    if (line.rfind("#if", 0) == 0 && test != std::string::npos) {
      section = line.substr(test + std::strlen("defined TEST_"));
      continue;
    }
    if (line.rfind("#endif", 0) == 0) {
      section.clear();
      continue;
    }
    Row r;
    std::size_t at = 0;
    if (!section.empty() && line.find('{') != std::string::npos &&
        c_string(line, &at, &r.setting) && c_string(line, &at, &r.expected) &&
        c_string(line, &at, &r.phrase)) {
      sections[section].push_back(r);
    }
  }
  return sections;
}

const std::map<std::string, std::vector<Row>>& table() {
  static const std::map<std::string, std::vector<Row>> t =
      read_table(SCHEMEHASH_LIBXCRYPT_KA_TABLE);
  return t;
}

// The rows of one section, or a skip when the file is not there; a section
// of the file that yields no rows is a failure.
const std::vector<Row>* rows_of(const char* section) {
  static const std::vector<Row> none;
  const auto& t = table();
  const auto it = t.find(section);
  EXPECT_TRUE(it != t.end() && !it->second.empty()) << "no rows for " << section;
  return it != t.end() ? &it->second : &none;
}

#define SKIP_WITHOUT_TABLE()                                               \
  if (std::string(SCHEMEHASH_LIBXCRYPT_KA_TABLE).empty()) {                \
    GTEST_SKIP() << "libxcrypt's test/ka-table.inc is not installed here"; \
  }

// Another password: the first byte's bit 0x02 flipped (a key bit for DES
// too), or "x" for the empty one.
std::string other_password(const std::string& pw) {
  if (pw.empty()) return "x";
  std::string o = pw;
  o[0] = static_cast<char>(o[0] ^ 0x02);
  return o;
}

std::string des_remake(const Row& r) {
  schemehash::des_crypt_setting s;
  if (schemehash::des_crypt_read(r.expected.c_str(), &s) != 0) return "(unreadable)";
  const bool bsdi = s.variant == schemehash::des_crypt_variant::bsdi;
  char out[schemehash::des_crypt_max_length + 1];
  return schemehash::des_crypt_make(bytes(r.phrase), size32(r.phrase), s.variant,
                                    r.expected.c_str() + (bsdi ? 5 : 0), bsdi ? s.count : 0, out,
                                    sizeof out) > 0
             ? std::string(out)
             : "(refused)";
}

void replay_des(const char* section) {
  for (const Row& r : *rows_of(section)) {
    SCOPED_TRACE(r.setting + " -> " + r.expected);
    const std::string other = other_password(r.phrase);
    EXPECT_EQ(schemehash::des_crypt_check(bytes(r.phrase), size32(r.phrase), r.expected.c_str()),
              0);
    EXPECT_EQ(schemehash::des_crypt_check(bytes(other), size32(other), r.expected.c_str()), 1);
    EXPECT_EQ(des_remake(r), r.expected);
  }
}

TEST(LegacyCryptTable, Descrypt) {
  SKIP_WITHOUT_TABLE();
  replay_des("descrypt");
}
TEST(LegacyCryptTable, Bigcrypt) {
  SKIP_WITHOUT_TABLE();
  replay_des("bigcrypt");
}
TEST(LegacyCryptTable, Bsdicrypt) {
  SKIP_WITHOUT_TABLE();
  replay_des("bsdicrypt");
}

TEST(LegacyCryptTable, Sha1crypt) {
  SKIP_WITHOUT_TABLE();
  for (const Row& r : *rows_of("sha1crypt")) {
    SCOPED_TRACE(r.setting + " -> " + r.expected);
    const std::string other = r.phrase + "x";
    EXPECT_EQ(schemehash::sha1_crypt_check(bytes(r.phrase), size32(r.phrase), r.expected.c_str()),
              0);
    EXPECT_EQ(schemehash::sha1_crypt_check(bytes(other), size32(other), r.expected.c_str()), 1);
    schemehash::sha1_crypt_setting s;
    ASSERT_EQ(schemehash::sha1_crypt_read(r.expected.c_str(), &s), 0);
    char out[schemehash::sha1_crypt_max_length + 1];
    ASSERT_GT(
        schemehash::sha1_crypt_make(bytes(r.phrase), size32(r.phrase),
                                    r.expected.c_str() + s.salt_offset, s.rounds, out, sizeof out),
        0);
    EXPECT_EQ(std::string(out), r.expected);
  }
}

// Another password for every eighth row only: each SunMD5 hash is 4096
// rounds at least, and qemu runs them some fifteen times slower.
TEST(LegacyCryptTable, Sunmd5) {
  SKIP_WITHOUT_TABLE();
  std::size_t i = 0;
  for (const Row& r : *rows_of("sunmd5")) {
    SCOPED_TRACE(r.setting + " -> " + r.expected);
    EXPECT_EQ(schemehash::sun_md5_check(bytes(r.phrase), size32(r.phrase), r.expected.c_str()), 0);
    if (i++ % 8 == 0) {
      const std::string other = r.phrase + "x";
      EXPECT_EQ(schemehash::sun_md5_check(bytes(other), size32(other), r.expected.c_str()), 1);
    }
    schemehash::sun_md5_setting s;
    ASSERT_EQ(schemehash::sun_md5_read(r.expected.c_str(), &s), 0);
    char out[schemehash::sun_md5_max_length + 1];
    ASSERT_GT(
        schemehash::sun_md5_make(bytes(r.phrase), size32(r.phrase), s.variant,
                                 r.expected.c_str() + s.salt_offset, s.rounds, out, sizeof out),
        0);
    EXPECT_EQ(std::string(out), r.expected);
  }
}

TEST(LegacyCryptTable, BcryptX) {
  SKIP_WITHOUT_TABLE();
  for (const Row& r : *rows_of("bcrypt_x")) {
    SCOPED_TRACE(r.setting + " -> " + r.expected);
    EXPECT_EQ(schemehash::bcrypt_check(bytes(r.phrase), size32(r.phrase), r.expected.c_str()), 0);
  }
}

}  // namespace
