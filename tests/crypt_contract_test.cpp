// The rules every crypt scheme of the table shares, as one table over them:
// what crypt(3) cannot carry (a NUL inside, more than 511 bytes) is refused
// when made and never matches when checked; a salt outside the scheme's
// alphabet or lengths is refused; a value made in any form verifies for its
// password only and reads back as its own scheme and form; and a value
// damaged anywhere is unreadable, to the identify as to the verify. A new
// crypt scheme is one row here.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "schemehash/scheme/scheme.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash::scheme_error;
using schemehash::scheme_form;
using schemehash::scheme_id;
using schemehash::scheme_params;
using schemehash::scheme_status;
using schemehash_test::bytes;
using schemehash_test::size32;

struct CryptRow {
  scheme_id id;
  std::uint32_t rounds;  // the cheapest the scheme takes, or 0
  std::uint32_t cost;
  const char* salt;            // a salt of the scheme's longest
  std::uint32_t salt_max;      // characters
  bool length_limit;           // refuses passwords of more than 511 bytes
  const char* bad_salt_chars;  // characters outside the scheme's salt alphabet
};

const CryptRow rows[] = {
    {scheme_id::md5_crypt, 0, 0, "saltsalt", 8, true, "*: \\!"},
    {scheme_id::apr1, 0, 0, "saltsalt", 8, false, "$:*"},
    {scheme_id::sha256_crypt, 1000, 0, "0123456789abcdef", 16, true, "$:* _"},
    {scheme_id::sha512_crypt, 1000, 0, "0123456789abcdef", 16, true, "$:* _"},
    {scheme_id::bcrypt, 0, 4, "abcdefghijklmnopqrstuu", 22, true, "$:*_"},
    {scheme_id::bcrypt_2y, 0, 4, "abcdefghijklmnopqrstuu", 22, true, "$:*_"},
    // yescrypt's longest salt text, 64 bytes, all zero bits.
    {scheme_id::yescrypt, 0, 1,
     "......................................................................................", 86,
     true, "$:*_"},
    {scheme_id::gost_yescrypt, 0, 1,
     "......................................................................................", 86,
     true, "$:*_"},
    {scheme_id::scrypt, 0, 6, "abcdefghijklmnopqrstuvwxyzABCDEFabcdefghijklmnopqrstuvwxyzABCDEF",
     64, true, "$:*_"},
};

const scheme_form forms[] = {scheme_form::plain, scheme_form::ldap, scheme_form::dovecot};

scheme_params params_of(const CryptRow& r, scheme_form form, const char* salt) {
  scheme_params p{};
  p.form = form;
  p.rounds = r.rounds;
  p.cost = r.cost;
  p.salt_text = salt;
  return p;
}

// The value of `pw`, or "(refused: N)" with the reason's number.
std::string make(const CryptRow& r, scheme_form form, const std::string& pw, const char* salt) {
  const scheme_params p = params_of(r, form, salt);
  char out[schemehash::scheme_value_capacity];
  scheme_error e{};
  const std::int32_t n =
      schemehash::scheme_make(r.id, &p, bytes(pw), size32(pw), out, sizeof out, &e);
  if (n < 0) return "(refused: " + std::to_string(static_cast<std::uint32_t>(e.status)) + ")";
  return std::string(out, static_cast<std::size_t>(n));
}

std::string refused(scheme_status s) {
  return "(refused: " + std::to_string(static_cast<std::uint32_t>(s)) + ")";
}

std::int32_t verify(const std::string& pw, const std::string& stored) {
  return schemehash::scheme_verify(bytes(pw), size32(pw), stored.c_str());
}

TEST(CryptContract, MadeInEveryFormVerifiesForItsPasswordOnlyAndReadsBackAsItself) {
  for (const CryptRow& r : rows) {
    for (const scheme_form form : forms) {
      if (schemehash::scheme_takes(r.id, form) < 0) continue;
      SCOPED_TRACE(std::string(schemehash::scheme_name(r.id)) + " form " +
                   std::to_string(static_cast<std::uint32_t>(form)));
      const std::string value = make(r, form, "correct horse", nullptr);
      ASSERT_EQ(value.find("(refused"), std::string::npos) << value;
      EXPECT_EQ(verify("correct horse", value), 0);
      EXPECT_EQ(verify("correct horsf", value), 1);
      EXPECT_EQ(verify("", value), 1);
      schemehash::scheme_info info{};
      ASSERT_EQ(schemehash::scheme_identify(value.c_str(), &info), 0);
      EXPECT_EQ(info.id, r.id);
      // Where the mail server's form shares the directory servers' {CRYPT},
      // the value reads as the directory servers' form.
      const bool shared = form == scheme_form::dovecot && value.rfind("{CRYPT}", 0) == 0;
      EXPECT_EQ(info.form, shared ? scheme_form::ldap : form);
      // A fresh salt each time.
      EXPECT_NE(make(r, form, "correct horse", nullptr), value);
    }
  }
}

TEST(CryptContract, APasswordWithANulIsRefusedAndNeverMatches) {
  const std::string with_nul("correct\0horse", 13);
  for (const CryptRow& r : rows) {
    SCOPED_TRACE(schemehash::scheme_name(r.id));
    EXPECT_EQ(make(r, scheme_form::plain, with_nul, r.salt),
              refused(scheme_status::password_has_nul));
    // The value of the bytes before the NUL, which crypt(3) itself would
    // match, is never matched by the password that holds the NUL.
    const std::string head = make(r, scheme_form::plain, "correct", r.salt);
    EXPECT_EQ(verify("correct", head), 0);
    EXPECT_EQ(verify(with_nul, head), 1);
  }
}

TEST(CryptContract, PasswordsOfMoreThan511BytesAreRefusedWhereCryptCannotTakeThem) {
  const std::string longest(511, 'p');
  const std::string over(512, 'p');
  for (const CryptRow& r : rows) {
    SCOPED_TRACE(schemehash::scheme_name(r.id));
    const std::string value = make(r, scheme_form::plain, longest, r.salt);
    EXPECT_EQ(verify(longest, value), 0);
    if (r.length_limit) {
      EXPECT_EQ(make(r, scheme_form::plain, over, r.salt),
                refused(scheme_status::password_too_long));
      EXPECT_EQ(verify(over, value), 1);
      scheme_error e{};
      const scheme_params p = params_of(r, scheme_form::plain, r.salt);
      char out[schemehash::scheme_value_capacity];
      EXPECT_EQ(schemehash::scheme_make(r.id, &p, bytes(over), size32(over), out, sizeof out, &e),
                -1);
      EXPECT_EQ(e.range.high, 511U);
    } else {
      const std::string taken = make(r, scheme_form::plain, over, r.salt);
      EXPECT_EQ(verify(over, taken), 0);
    }
  }
}

TEST(CryptContract, SaltsOutsideTheAlphabetOrTheLengthsAreRefused) {
  for (const CryptRow& r : rows) {
    SCOPED_TRACE(schemehash::scheme_name(r.id));
    EXPECT_EQ(make(r, scheme_form::plain, "pw", r.salt).find("(refused"), std::string::npos);
    std::vector<std::string> bad = {"", std::string(r.salt) + "a"};
    for (const char* c = r.bad_salt_chars; *c != '\0'; ++c) {
      std::string s = r.salt;
      s[1] = *c;
      bad.push_back(s);
    }
    for (const std::string& salt : bad) {
      SCOPED_TRACE("salt \"" + salt + "\"");
      EXPECT_EQ(make(r, scheme_form::plain, "pw", salt.c_str()), refused(scheme_status::bad_salt));
      scheme_error e{};
      const scheme_params p = params_of(r, scheme_form::plain, salt.c_str());
      EXPECT_EQ(schemehash::scheme_check(r.id, &p, &e), -1);
      EXPECT_EQ(e.param, schemehash::scheme_param::salt_text);
      EXPECT_EQ(e.range.high, r.salt_max);
      EXPECT_NE(e.alphabet, nullptr);
    }
  }
}

TEST(CryptContract, AValueDamagedAnywhereIsUnreadable) {
  for (const CryptRow& r : rows) {
    SCOPED_TRACE(schemehash::scheme_name(r.id));
    const std::string value = make(r, scheme_form::plain, "correct horse", r.salt);
    std::vector<std::string> damaged = {
        value.substr(0, value.size() - 1),  // a hash character short
        value + "a",                        // one too many
        value.substr(1),                    // no leading "$"
        "{CRYPT}" + value.substr(1),
        "{NOSUCH}" + value,
    };
    std::string bad_char = value;
    bad_char.back() = '*';
    damaged.push_back(bad_char);
    std::string no_salt_end = value;
    no_salt_end[value.rfind('$')] = '.';
    damaged.push_back(no_salt_end);
    for (const std::string& d : damaged) {
      SCOPED_TRACE(d);
      EXPECT_EQ(verify("correct horse", d), -1);
      schemehash::scheme_info info{};
      EXPECT_EQ(schemehash::scheme_identify(d.c_str(), &info), -1);
    }
  }
}

}  // namespace
