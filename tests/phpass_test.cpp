// phpass's portable hash ("$P$", "$H$") and Drupal 7's SHA-512 form ("$S$"):
// published and application-made values checked and remade, the cost and
// salt as the applications read them, the password limits, the bounds of
// the output buffer, and every unreadable stored form. PHP's own phpass
// (WordPress's class-phpass.php) over random passwords is in
// tests/apps_php_check.php.

#include "schemehash/crypt/phpass.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "test_bytes.hpp"

namespace {

using schemehash::phpass_variant;
using schemehash_test::bytes;
using schemehash_test::size32;

// The value of `pw` with the variant, cost and salt that `like` holds.
std::string remake(const std::string& pw, const std::string& like) {
  schemehash::phpass_setting s{};
  if (schemehash::phpass_read(like.c_str(), &s) != 0) return "(unreadable)";
  const std::string salt = like.substr(4, 8);
  char out[64];
  const std::int32_t n = schemehash::phpass_make(bytes(pw), size32(pw), s.variant, s.cost,
                                                 salt.c_str(), out, sizeof out);
  return n > 0 && std::strlen(out) == static_cast<std::size_t>(n) ? std::string(out) : "(refused)";
}

struct Known {
  const char* source;
  std::string password;
  const char* stored;
};

// hashcat's example hashes of modes 400 and 7900 (the password "hashcat"),
// the example of wp-kama.com's page on wp_hash_password, values that
// WordPress 6.1's class-phpass.php (Debian's wordpress package, PHP 8.2)
// made with crypt_private from the setting each begins with, and values
// of Drupal 7's _password_crypt computed with Python's hashlib from its
// definition.
const Known known_values[] = {
    {"hashcat 400", "hashcat", "$P$984478476IagS59wHZvyQMArzfx58u."},
    {"hashcat 400, phpBB3's prefix", "hashcat", "$H$984478476IagS59wHZvyQMArzfx58u."},
    {"wp-kama.com", "test", "$P$B55D6LjfHDkINU5wF.v2BuuzO0/XPk/"},
    {"class-phpass.php", "", "$P$5saltsalt/VyEB6TNW7sFL3r0f4uQ31"},
    {"class-phpass.php", "correct horse", "$P$BQ0Z8aXhqDmMj1NRY8XQbjqEBVYlXr1"},
    {"class-phpass.php", "p\xc3\xa4ssw\xc3\xb6rd", "$P$6./09AZazJ2VbkPCaGnqTPbMSFjbY11"},
    {"class-phpass.php", std::string("nul\0inside", 10), "$P$8abcdefgh0rKZujb427jW.33MSeI6A."},
    {"class-phpass.php", std::string(4096, 'k'), "$P$5zzzzzzzzEuq7zEPUV/U8/1J2b8rTQ1"},
    {"hashcat 7900", "hashcat", "$S$C33783772bRXEx1aCsvY.dqgaaSu76XmVlKrW9Qu8IQlvxHlmzLf"},
    {"hashlib", "", "$S$5saltsaltdLOFhqsQ4uCw7nSTaALkk6vgVcqNw8FCnNKlMNhmZDB"},
    {"hashlib", "correct horse", "$S$DQ0Z8aXhqiSLzkiHVN1WZvmdXoFXbTK8kOckJDDPoHvXNaly2.DF"},
    {"hashlib", std::string("nul\0inside", 10),
     "$S$6abcdefghoCBKLxmWkWcgEb7/vBAsesaawSnXOVbRPRlPGv/.A.m"},
    {"hashlib", std::string(512, 'k'), "$S$5zzzzzzzzmCCTW8WUTk9VG1O3UfyFFQCBB6.t.8UFCYAOt92y7Fn"},
    {"hashlib", "p\xc3\xa4ssw\xc3\xb6rd",
     "$S$7./09AZazrhdMdduLOHhQ.JfWIjJS81EQFzBukumWbSHCi5b.WsC"},
};

TEST(Phpass, KnownValuesCheckAndAreRemade) {
  for (const Known& k : known_values) {
    SCOPED_TRACE(std::string(k.source) + ": " + k.stored);
    EXPECT_EQ(schemehash::phpass_check(bytes(k.password), size32(k.password), k.stored), 0);
    std::string other = k.password + "x";
    EXPECT_EQ(schemehash::phpass_check(bytes(other), size32(other), k.stored), 1);
    other = k.password.empty() ? "x" : k.password.substr(0, k.password.size() - 1);
    EXPECT_EQ(schemehash::phpass_check(bytes(other), size32(other), k.stored), 1);
    // "$H$" is read as "$P$" and written as it.
    std::string made = k.stored;
    if (made[1] == 'H') made[1] = 'P';
    EXPECT_EQ(remake(k.password, k.stored), made);
  }
}

TEST(Phpass, ReaderFields) {
  const struct {
    const char* stored;
    phpass_variant variant;
    std::uint32_t cost;
  } cases[] = {
      {"$P$984478476IagS59wHZvyQMArzfx58u.", phpass_variant::portable, 11},
      {"$H$5saltsalt/VyEB6TNW7sFL3r0f4uQ31", phpass_variant::portable, 7},
      {"$P$BQ0Z8aXhqDmMj1NRY8XQbjqEBVYlXr1", phpass_variant::portable, 13},
      {"$P$SQ0Z8aXhqDmMj1NRY8XQbjqEBVYlXr1", phpass_variant::portable, 30},
      {"$S$C33783772bRXEx1aCsvY.dqgaaSu76XmVlKrW9Qu8IQlvxHlmzLf", phpass_variant::drupal, 14},
      {"$S$DQ0Z8aXhqiSLzkiHVN1WZvmdXoFXbTK8kOckJDDPoHvXNaly2.DF", phpass_variant::drupal, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    schemehash::phpass_setting s{};
    ASSERT_EQ(schemehash::phpass_read(c.stored, &s), 0);
    EXPECT_EQ(s.variant, c.variant);
    EXPECT_EQ(s.cost, c.cost);
  }
}

TEST(Phpass, UnreadableValues) {
  const std::string p = "$P$BQ0Z8aXhqDmMj1NRY8XQbjqEBVYlXr1";
  const std::string s = "$S$DQ0Z8aXhqiSLzkiHVN1WZvmdXoFXbTK8kOckJDDPoHvXNaly2.DF";
  const struct {
    const char* why;
    std::string stored;
  } cases[] = {
      {"empty", ""},
      {"a prefix alone", "$P$"},
      {"another letter", "$Q$BQ0Z8aXhqDmMj1NRY8XQbjqEBVYlXr1"},
      {"lower case", "$p$BQ0Z8aXhqDmMj1NRY8XQbjqEBVYlXr1"},
      {"no second '$'", "$PBQ0Z8aXhqDmMj1NRY8XQbjqEBVYlXr1x"},
      {"cost 6", "$P$4Q0Z8aXhqDmMj1NRY8XQbjqEBVYlXr1"},
      {"cost 31", "$P$TQ0Z8aXhqDmMj1NRY8XQbjqEBVYlXr1"},
      {"a cost outside the alphabet", "$P$*Q0Z8aXhqDmMj1NRY8XQbjqEBVYlXr1"},
      {"a salt character outside the alphabet", "$P$BQ0Z8a$hqDmMj1NRY8XQbjqEBVYlXr1"},
      {"a hash character outside the alphabet", "$P$BQ0Z8aXhqDmMj1NRY8XQbjqEB_YlXr1"},
      {"a hash one character short", p.substr(0, 33)},
      {"a hash one character long", p + "."},
      {"unused bits set in the last character", p.substr(0, 33) + "4"},
      {"white space after", p + " "},
      {"only a setting", p.substr(0, 12)},
      {"Drupal's cut one short", s.substr(0, 54)},
      {"Drupal's cut one long", s + "."},
      {"Drupal's whole 98 characters", s + std::string(43, '.')},
      {"Drupal's cost 31", "$S$TQ0Z8aXhqiSLzkiHVN1WZvmdXoFXbTK8kOckJDDPoHvXNaly2.DF"},
      {"Drupal's 'U$' upgrade prefix", "U" + s},
      {"a portable hash under Drupal's prefix", "$S$BQ0Z8aXhqDmMj1NRY8XQbjqEBVYlXr1"},
      {"Drupal's hash under phpass's prefix", "$P" + s.substr(2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.stored);
    schemehash::phpass_setting setting{};
    EXPECT_EQ(schemehash::phpass_read(c.stored.c_str(), &setting), -1);
    EXPECT_EQ(schemehash::phpass_check(bytes("correct horse"), 13, c.stored.c_str()), -1);
  }
  schemehash::phpass_setting setting{};
  EXPECT_EQ(schemehash::phpass_read(nullptr, &setting), -1);
  EXPECT_EQ(schemehash::phpass_read(p.c_str(), nullptr), -1);
  EXPECT_EQ(schemehash::phpass_check(nullptr, 1, p.c_str()), -1);
}

// WordPress's phpass takes passwords of up to 4096 bytes, Drupal's of up to
// 512: one more is refused when made and never matches when checked.
TEST(Phpass, PasswordsPastTheApplicationsLimits) {
  const struct {
    phpass_variant variant;
    std::size_t limit;
  } cases[] = {{phpass_variant::portable, 4096}, {phpass_variant::drupal, 512}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    const std::string longest(c.limit, 'k');
    const std::string over(c.limit + 1, 'k');
    char out[64];
    ASSERT_GT(schemehash::phpass_make(bytes(longest), size32(longest), c.variant, 7, "zzzzzzzz",
                                      out, sizeof out),
              0);
    const std::string made = out;
    EXPECT_EQ(schemehash::phpass_check(bytes(longest), size32(longest), made.c_str()), 0);
    EXPECT_EQ(schemehash::phpass_make(bytes(over), size32(over), c.variant, 7, "zzzzzzzz", out,
                                      sizeof out),
              -1);
    // The value of the first 4096 (or 512) bytes is no value of more.
    EXPECT_EQ(schemehash::phpass_check(bytes(over), size32(over), made.c_str()), 1);
  }
}

TEST(Phpass, MakeRefusesWhatNoApplicationWrites) {
  char out[64];
  const struct {
    const char* why;
    phpass_variant variant;
    std::uint32_t cost;
    const char* salt;
  } cases[] = {
      {"cost 6", phpass_variant::portable, 6, "saltsalt"},
      {"cost 31", phpass_variant::drupal, 31, "saltsalt"},
      {"a salt of 7", phpass_variant::portable, 7, "saltsal"},
      {"a salt of 9", phpass_variant::portable, 7, "saltsalt9"},
      {"a salt character outside the alphabet", phpass_variant::portable, 7, "salt$alt"},
      {"no salt", phpass_variant::portable, 7, nullptr},
      {"no such variant", static_cast<phpass_variant>(2), 7, "saltsalt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(schemehash::phpass_make(bytes("pw"), 2, c.variant, c.cost, c.salt, out, sizeof out),
              -1);
    EXPECT_EQ(out[0], '#');
  }
  EXPECT_EQ(
      schemehash::phpass_make(nullptr, 1, phpass_variant::portable, 7, "saltsalt", out, sizeof out),
      -1);
  EXPECT_EQ(
      schemehash::phpass_make(bytes("pw"), 2, phpass_variant::portable, 7, "saltsalt", nullptr, 64),
      -1);
}

// The value and its NUL fit exactly or nothing is written; nothing past
// the NUL is touched.
TEST(Phpass, MakeHonoursTheCapacity) {
  for (const auto& [variant, length] : {std::pair{phpass_variant::portable, std::size_t{34}},
                                        std::pair{phpass_variant::drupal, std::size_t{55}}}) {
    SCOPED_TRACE(length);
    char out[80];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(schemehash::phpass_make(bytes("pw"), 2, variant, 7, "saltsalt", out,
                                      static_cast<std::uint32_t>(length)),
              -1);
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(schemehash::phpass_make(bytes("pw"), 2, variant, 7, "saltsalt", out,
                                      static_cast<std::uint32_t>(length + 1)),
              static_cast<std::int32_t>(length));
    EXPECT_EQ(out[length], '\0');
    EXPECT_EQ(std::string(out + length + 1, sizeof out - length - 1),
              std::string(sizeof out - length - 1, '#'));
    EXPECT_EQ(schemehash::phpass_check(bytes("pw"), 2, out), 0);
  }
}

}  // namespace
