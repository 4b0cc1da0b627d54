// The web applications' rows of the scheme table, one table over them: made
// in the plain form and no other, each made value verifies for its password
// only and reads back as its own scheme; from the salts and parameters of
// the applications' own values the same text comes out; the applications'
// current defaults, password rules and limits, ranges and the work budget.
// Values the applications made are read in scheme_verify_test.cpp; the
// applications themselves (PHP, Django, Werkzeug, passlib) check ours in
// tests/apps_php_check.php and tests/apps_python_check.py.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "schemehash/scheme/scheme.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash::scheme_error;
using schemehash::scheme_form;
using schemehash::scheme_id;
using schemehash::scheme_info;
using schemehash::scheme_params;
using schemehash::scheme_status;
using schemehash_test::bytes;
using schemehash_test::size32;

const std::string horse = "correct horse";

// A made row at its cheapest parameters, and the longest password its
// application takes (0: any).
struct AppRow {
  scheme_id id;
  const char* prefix;  // every value begins with it
  std::uint32_t rounds;
  std::uint32_t cost;
  std::uint32_t memory_kib;
  std::uint32_t limit;
};

const AppRow rows[] = {
    {scheme_id::phpass, "$P$5", 0, 7, 0, 4096},
    {scheme_id::drupal7, "$S$5", 0, 7, 0, 512},
    {scheme_id::wordpress, "$wp$2y$04$", 0, 4, 0, 4096},
    {scheme_id::django_pbkdf2_sha256, "pbkdf2_sha256$2$", 2, 0, 0, 0},
    {scheme_id::django_pbkdf2_sha1, "pbkdf2_sha1$2$", 2, 0, 0, 0},
    {scheme_id::django_argon2, "argon2$argon2id$v=19$m=8,t=1,p=1$", 0, 0, 8, 0},
    {scheme_id::django_bcrypt_sha256, "bcrypt_sha256$$2b$04$", 0, 4, 0, 0},
    {scheme_id::django_scrypt, "scrypt$2$", 0, 1, 0, 0},
    {scheme_id::werkzeug_pbkdf2, "pbkdf2:sha256:2$", 2, 0, 0, 0},
    {scheme_id::werkzeug_scrypt, "scrypt:128:8:1$", 0, 7, 0, 0},
};

scheme_params params_of(const AppRow& r, scheme_form form, const char* salt) {
  scheme_params p{};
  p.form = form;
  p.rounds = r.rounds;
  p.cost = r.cost;
  if (r.memory_kib != 0) {
    p.memory_kib = r.memory_kib;
    p.passes = 1;
    p.lanes = 1;
  }
  p.salt_text = salt;
  return p;
}

// The value of `pw`, or "(refused: N)" with the reason's number.
std::string make(scheme_id id, const scheme_params& p, const std::string& pw,
                 scheme_error* error = nullptr) {
  char out[schemehash::scheme_value_capacity];
  scheme_error e{};
  const std::int32_t n =
      schemehash::scheme_make(id, &p, bytes(pw), size32(pw), out, sizeof out, &e);
  if (error != nullptr) *error = e;
  if (n < 0) return "(refused: " + std::to_string(static_cast<std::uint32_t>(e.status)) + ")";
  EXPECT_EQ(std::string(out).size(), static_cast<std::size_t>(n));
  return std::string(out, static_cast<std::size_t>(n));
}

std::string refused(scheme_status s) {
  return "(refused: " + std::to_string(static_cast<std::uint32_t>(s)) + ")";
}

std::int32_t verify(const std::string& pw, const std::string& stored) {
  return schemehash::scheme_verify(bytes(pw), size32(pw), stored.c_str());
}

TEST(AppScheme, MadeInThePlainFormOnlyVerifiesForItsPasswordAndReadsBackAsItself) {
  for (const AppRow& r : rows) {
    SCOPED_TRACE(schemehash::scheme_name(r.id));
    const scheme_params p = params_of(r, scheme_form::plain, nullptr);
    const std::string value = make(r.id, p, horse);
    ASSERT_EQ(value.rfind(r.prefix, 0), 0U) << value;
    EXPECT_EQ(verify(horse, value), 0);
    EXPECT_EQ(verify("correct horsf", value), 1);
    EXPECT_EQ(verify("", value), 1);
    scheme_info info{};
    ASSERT_EQ(schemehash::scheme_identify(value.c_str(), &info), 0);
    EXPECT_EQ(info.id, r.id);
    EXPECT_EQ(info.form, scheme_form::plain);
    // What scheme_plan says of the value is what identify reads of it.
    scheme_info planned{};
    ASSERT_EQ(schemehash::scheme_plan(r.id, &p, &planned, nullptr), 0);
    EXPECT_EQ(planned.params, info.params);
    EXPECT_EQ(planned.rounds, info.rounds);
    EXPECT_EQ(planned.cost, info.cost);
    EXPECT_EQ(planned.memory_kib, info.memory_kib);
    EXPECT_EQ(planned.salt_length, info.salt_length);
    EXPECT_EQ(planned.work_ms, info.work_ms);
    // A fresh salt each time.
    EXPECT_NE(make(r.id, p, horse), value);
    // No directory or mail server reads the layout: the other forms have no
    // name for it.
    for (const scheme_form form : {scheme_form::ldap, scheme_form::dovecot}) {
      EXPECT_EQ(schemehash::scheme_takes(r.id, form), -1);
      scheme_error e{};
      EXPECT_EQ(make(r.id, params_of(r, form, nullptr), horse, &e),
                refused(scheme_status::no_name_in_form));
      EXPECT_EQ(e.param, schemehash::scheme_param::form);
    }
  }
}

// From the salt and parameters of a value that the application made, the
// application's text (the values of scheme_verify_test.cpp's table of
// peers, made by PHP, WordPress's class-phpass.php, Django, Werkzeug and
// hashlib).
TEST(AppScheme, MakesWhatTheApplicationsMadeFromTheSameSalt) {
  const struct {
    scheme_id id;
    std::uint32_t rounds;
    std::uint32_t cost;
    std::uint32_t memory_kib, passes, lanes;
    const char* salt;
    const char* value;
  } cases[] = {
      {scheme_id::phpass, 0, 13, 0, 0, 0, "JqW6XmgP", "$P$BJqW6XmgP1J4LytSbLBTWm2oGMcRnK."},
      {scheme_id::drupal7, 0, 9, 0, 0, 0, "Xk3pQz8W",
       "$S$7Xk3pQz8Wn6TeSK2b4UY6YrESP5ukSMvP8D3fQG5qdKjkVmBEE3."},
      {scheme_id::wordpress, 0, 5, 0, 0, 0, "Omu9D32p/UUudLpTbExUfO",
       "$wp$2y$05$Omu9D32p/UUudLpTbExUfOcpwixu6hBbcAcTccPgX/ffvsGxpBuwy"},
      {scheme_id::django_pbkdf2_sha256, 10000, 0, 0, 0, 0, "Fv8JqzmD1kXrBnW3yT6pLa",
       "pbkdf2_sha256$10000$Fv8JqzmD1kXrBnW3yT6pLa$/2Co0+A5al5VmJkckbc/A7cPJbfxNfdwbALV2vcXz7E="},
      {scheme_id::django_pbkdf2_sha1, 10000, 0, 0, 0, 0, "Fv8JqzmD1kXrBnW3yT6pLa",
       "pbkdf2_sha1$10000$Fv8JqzmD1kXrBnW3yT6pLa$syAe+z9HbNppqryq2EZFifbRzgM="},
      {scheme_id::django_argon2, 0, 0, 256, 1, 2, "Fv8JqzmD1kXrBnW3yT6pLa",
       "argon2$argon2id$v=19$m=256,t=1,p=2$RnY4SnF6bUQxa1hyQm5XM3lUNnBMYQ$j/wSJn/Fia9Tq2dMx5U/9Q"},
      {scheme_id::django_bcrypt_sha256, 0, 5, 0, 0, 0, "x5tS4VFC50qRAh/suaGmwu",
       "bcrypt_sha256$$2b$05$x5tS4VFC50qRAh/suaGmwubNKOtwkfdwZv37ZWNQ9wJ4RBbX/v3b6"},
      {scheme_id::django_scrypt, 0, 10, 0, 0, 0, "Fv8JqzmD1kXrBnW3yT6pLa",
       "scrypt$1024$Fv8JqzmD1kXrBnW3yT6pLa$8$5$Z9jXbADe9uDaWmleIm8Aj/WRF1f1/"
       "TwVhZlSzHchZhcK3fNp4xIp2Q"
       "nsgVBj0Y19sVlWXaJJG0swo8gnPmYBSA=="},
      {scheme_id::werkzeug_pbkdf2, 10000, 0, 0, 0, 0, "Q7mXk2rTz9LwBv4n",
       "pbkdf2:sha256:10000$Q7mXk2rTz9LwBv4n$"
       "85b3b0cd9012ed88a5aba2c0278a32edf68aa66ea66cebf7e23d29e7605dac98"},
      {scheme_id::werkzeug_scrypt, 0, 10, 0, 0, 0, "Q7mXk2rTz9LwBv4n",
       "scrypt:1024:8:1$Q7mXk2rTz9LwBv4n$4334c0e1b73c30112c52624bbb7dd733fc2098f3f21be5cc5cc490d1f0"
       "871a94ce683086793a01c1c8e3cbd6e1a81fe2f5a7b458752e1f1476405f130587a546"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(schemehash::scheme_name(c.id));
    scheme_params p{};
    p.rounds = c.rounds;
    p.cost = c.cost;
    p.memory_kib = c.memory_kib;
    p.passes = c.passes;
    p.lanes = c.lanes;
    p.salt_text = c.salt;
    EXPECT_EQ(make(c.id, p, horse), c.value);
  }
}

// What each makes with no parameters given: its application's current
// defaults, told by scheme_plan without any work, and the fresh salts of
// the applications' lengths and alphabets.
TEST(AppScheme, DefaultsAreTheApplicationsCurrentOnes) {
  const struct {
    scheme_id id;
    std::uint32_t rounds, cost, memory_kib, passes, lanes, salt_length;
  } cases[] = {
      {scheme_id::phpass, 0, 13, 0, 0, 0, 8},
      {scheme_id::drupal7, 0, 15, 0, 0, 0, 8},
      {scheme_id::wordpress, 0, 10, 0, 0, 0, 16},
      {scheme_id::django_pbkdf2_sha256, 1500000, 0, 0, 0, 0, 22},
      {scheme_id::django_pbkdf2_sha1, 1500000, 0, 0, 0, 0, 22},
      {scheme_id::django_argon2, 0, 0, 102400, 2, 8, 22},
      {scheme_id::django_bcrypt_sha256, 0, 12, 0, 0, 0, 16},
      {scheme_id::django_scrypt, 0, 14, 16384 * 8 * 5 / 8, 1, 5, 22},
      {scheme_id::werkzeug_pbkdf2, 1000000, 0, 0, 0, 0, 16},
      {scheme_id::werkzeug_scrypt, 0, 15, 32768 * 8 / 8, 1, 1, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(schemehash::scheme_name(c.id));
    scheme_info info{};
    ASSERT_EQ(schemehash::scheme_plan(c.id, nullptr, &info, nullptr), 0);
    EXPECT_EQ(info.rounds, c.rounds);
    EXPECT_EQ(info.cost, c.cost);
    EXPECT_EQ(info.memory_kib, c.memory_kib);
    EXPECT_EQ(info.passes, c.passes);
    EXPECT_EQ(info.lanes, c.lanes);
    EXPECT_EQ(info.salt_length, c.salt_length);
    EXPECT_LE(info.work_ms, schemehash::scheme_default_work_budget_ms);
  }
  // The text of the quick ones at their defaults.
  scheme_params none{};
  EXPECT_EQ(make(scheme_id::phpass, none, horse).substr(0, 4), "$P$B");
  EXPECT_EQ(make(scheme_id::drupal7, none, horse).substr(0, 4), "$S$D");
  EXPECT_EQ(make(scheme_id::wordpress, none, horse).substr(0, 10), "$wp$2y$10$");
  // Django's and Werkzeug's fresh salts: letters and digits, as their own
  // salts are drawn from, 22 and 16 of them; 40 values see every kind.
  std::set<char> seen;
  for (const scheme_id id : {scheme_id::django_pbkdf2_sha1, scheme_id::werkzeug_pbkdf2}) {
    for (int i = 0; i < 20; ++i) {
      scheme_params cheap{};
      cheap.rounds = 1;
      const std::string v = make(id, cheap, horse);
      // The salt stands between the last two "$".
      const std::size_t b = v.rfind('$');
      const std::size_t a = v.rfind('$', b - 1) + 1;
      const std::string salt = v.substr(a, b - a);
      EXPECT_EQ(salt.size(), id == scheme_id::werkzeug_pbkdf2 ? 16U : 22U) << v;
      for (const char ch : salt) {
        EXPECT_TRUE((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    (ch >= '0' && ch <= '9'))
            << v;
        seen.insert(ch >= 'a' ? 'a' : ch >= 'A' ? 'A' : '0');
      }
    }
  }
  EXPECT_EQ(seen.size(), 3U);
}

// Published values: hashcat's example hashes of modes 400 and 7900 (the
// password "hashcat") and the examples of passlib's documentation of
// bcrypt_sha256, of versions 1 (pythonhosted.org's page of passlib 1.7) and
// 2 (passlib.readthedocs.io), the password "password".
TEST(AppScheme, ReadsThePublishedValues) {
  const struct {
    const char* password;
    const char* stored;
    scheme_id id;
  } values[] = {
      {"hashcat", "$P$984478476IagS59wHZvyQMArzfx58u.", scheme_id::phpass},
      {"hashcat", "$H$984478476IagS59wHZvyQMArzfx58u.", scheme_id::phpass},
      {"hashcat", "$S$C33783772bRXEx1aCsvY.dqgaaSu76XmVlKrW9Qu8IQlvxHlmzLf", scheme_id::drupal7},
      {"password", "$bcrypt-sha256$2a,12$LrmaIX5x4TRtAwEfwJZa1.$2ehnw6LvuIUTM0iz4iz9hTxv21B6KFO",
       scheme_id::passlib_bcrypt_sha256},
      {"password",
       "$bcrypt-sha256$v=2,t=2b,r=12$n79VH.0Q2TMWmt3Oqt9uku$Kq4Noyk3094Y2QlB8NdRT8SvGiI4ft2",
       scheme_id::passlib_bcrypt_sha256},
  };
  for (const auto& v : values) {
    SCOPED_TRACE(v.stored);
    scheme_info info{};
    ASSERT_EQ(schemehash::scheme_identify(v.stored, &info), 0);
    EXPECT_EQ(info.id, v.id);
    EXPECT_EQ(verify(v.password, v.stored), 0);
    EXPECT_EQ(verify(std::string(v.password) + "x", v.stored), 1);
  }
}

// wp_hash_password hashes trim($password): PHP's trim takes the space, tab,
// line feed, carriage return, NUL and vertical tab off both ends, nothing
// else; wp_check_password hashes the password it is given.
TEST(AppScheme, WordPressTrimsThePasswordItMakesAValueOfAndNotTheOneItChecks) {
  scheme_params p{};
  p.cost = 4;
  p.salt_text = "Omu9D32p/UUudLpTbExUfO";
  const std::string plain = make(scheme_id::wordpress, p, horse);
  const std::string edges(" \t\n\r\v\0", 6);
  const std::string padded = edges + horse + edges;
  EXPECT_EQ(make(scheme_id::wordpress, p, padded), plain);
  EXPECT_EQ(verify(horse, plain), 0);
  EXPECT_EQ(verify(padded, plain), 1);
  for (const std::string& kept :
       {std::string("\f") + horse, horse + "\xa0", std::string("correct  horse")}) {
    SCOPED_TRACE(kept);
    const std::string v = make(scheme_id::wordpress, p, kept);
    EXPECT_NE(v, plain);
    EXPECT_EQ(verify(kept, v), 0);
  }
  // A password of blanks alone is the empty one.
  EXPECT_EQ(make(scheme_id::wordpress, p, edges), make(scheme_id::wordpress, p, ""));
}

// The longest passwords the applications take: one more byte is refused
// when made and never matches when checked. The others take any length,
// and every row any bytes, NUL included, but Django's plain bcrypt, whose
// Python module refuses a NUL.
TEST(AppScheme, PasswordLimitsAndBytesOfTheApplications) {
  for (const AppRow& r : rows) {
    SCOPED_TRACE(schemehash::scheme_name(r.id));
    const scheme_params p = params_of(r, scheme_form::plain, nullptr);
    const std::string longest(r.limit != 0 ? r.limit : 10000, 'k');
    const std::string value = make(r.id, p, longest);
    EXPECT_EQ(verify(longest, value), 0);
    if (r.limit != 0) {
      scheme_error e{};
      EXPECT_EQ(make(r.id, p, longest + "k", &e), refused(scheme_status::password_too_long));
      EXPECT_EQ(e.param, schemehash::scheme_param::password);
      EXPECT_EQ(e.range.high, r.limit);
      EXPECT_EQ(verify(longest + "k", value), 1);
    }
    const std::string nul("nul\0inside", 10);
    const std::string with_nul = make(r.id, p, nul);
    EXPECT_EQ(verify(nul, with_nul), 0);
    EXPECT_EQ(verify("nul", with_nul), 1);
  }
  // passlib's MAX_PASSWORD_SIZE: its value of 4096 bytes (passlib 1.7.4's
  // bcrypt_sha256, rounds=4), which 4097 never match.
  const char* passlib =
      "$bcrypt-sha256$v=2,t=2b,r=4$abcdefghijklmnopqrstuu$aKYNCu0WtmxVzo3vtNKJEpO4GH7a5Y2";
  EXPECT_EQ(verify(std::string(4096, 'k'), passlib), 0);
  EXPECT_EQ(verify(std::string(4097, 'k'), passlib), 1);
  // Django's bcrypt$ (Python's bcrypt module): a NUL never matches, and
  // only the first 72 bytes count, however many follow.
  const char* django_bcrypt = "bcrypt$$2b$05$.mwDW/dv84B7Br6lWVwbzempJXY.HhQe3aqJhTiWFxxTnPxOVU0.a";
  EXPECT_EQ(verify(horse, django_bcrypt), 0);
  EXPECT_EQ(verify(std::string("correct horse\0", 14), django_bcrypt), 1);
}

TEST(AppScheme, RefusesParametersOutsideTheApplicationsRanges) {
  const std::uint8_t salt16[16] = {};
  using schemehash::scheme_param;
  const struct {
    const char* why;
    scheme_id id;
    std::uint32_t rounds, cost, memory_kib, lanes;
    const char* salt_text;
    bool salt_bytes;
    scheme_status status;
    scheme_param param;
    schemehash::scheme_range range;
  } cases[] = {
      {"phpass cost 6",
       scheme_id::phpass,
       0,
       6,
       0,
       0,
       nullptr,
       false,
       scheme_status::out_of_range,
       scheme_param::cost,
       {7, 30}},
      {"Drupal cost 31",
       scheme_id::drupal7,
       0,
       31,
       0,
       0,
       nullptr,
       false,
       scheme_status::out_of_range,
       scheme_param::cost,
       {7, 30}},
      {"phpass rounds",
       scheme_id::phpass,
       1000,
       0,
       0,
       0,
       nullptr,
       false,
       scheme_status::not_taken,
       scheme_param::rounds,
       {0, 0}},
      {"phpass salt of 7",
       scheme_id::phpass,
       0,
       0,
       0,
       0,
       "saltsal",
       false,
       scheme_status::bad_salt,
       scheme_param::salt_text,
       {8, 8}},
      {"phpass salt outside the alphabet",
       scheme_id::phpass,
       0,
       0,
       0,
       0,
       "salt$alt",
       false,
       scheme_status::bad_salt,
       scheme_param::salt_text,
       {8, 8}},
      {"WordPress cost 3",
       scheme_id::wordpress,
       0,
       3,
       0,
       0,
       nullptr,
       false,
       scheme_status::out_of_range,
       scheme_param::cost,
       {4, 31}},
      {"WordPress salt with unused bits",
       scheme_id::wordpress,
       0,
       0,
       0,
       0,
       "Omu9D32p/UUudLpTbExUfP",
       false,
       scheme_status::bad_salt,
       scheme_param::salt_text,
       {22, 22}},
      {"Django PBKDF2 above 10,000,000",
       scheme_id::django_pbkdf2_sha256,
       10000001,
       0,
       0,
       0,
       nullptr,
       false,
       scheme_status::out_of_range,
       scheme_param::rounds,
       {1, 10000000}},
      {"Django PBKDF2 salt bytes",
       scheme_id::django_pbkdf2_sha256,
       0,
       0,
       0,
       0,
       nullptr,
       true,
       scheme_status::not_taken,
       scheme_param::salt,
       {0, 0}},
      {"Django PBKDF2 salt of 65",
       scheme_id::django_pbkdf2_sha1,
       0,
       0,
       0,
       0,
       "0123456789012345678901234567890123456789012345678901234567890123x",
       false,
       scheme_status::bad_salt,
       scheme_param::salt_text,
       {1, 64}},
      {"Django PBKDF2 salt with '$'",
       scheme_id::django_pbkdf2_sha1,
       0,
       0,
       0,
       0,
       "sea$alt",
       false,
       scheme_status::bad_salt,
       scheme_param::salt_text,
       {1, 64}},
      {"Django Argon2 salt of 7",
       scheme_id::django_argon2,
       0,
       0,
       0,
       0,
       "seasalt",
       false,
       scheme_status::bad_salt,
       scheme_param::salt_text,
       {8, 64}},
      {"Django Argon2 memory below 8 KiB a lane",
       scheme_id::django_argon2,
       0,
       0,
       32,
       8,
       nullptr,
       false,
       scheme_status::memory_per_lane,
       scheme_param::memory,
       {64, 2097152}},
      {"Django scrypt N = 2^15, which Django cannot check",
       scheme_id::django_scrypt,
       0,
       15,
       0,
       0,
       nullptr,
       false,
       scheme_status::out_of_range,
       scheme_param::cost,
       {1, 14}},
      {"Werkzeug scrypt N = 2^6, below Werkzeug's maxmem",
       scheme_id::werkzeug_scrypt,
       0,
       6,
       0,
       0,
       nullptr,
       false,
       scheme_status::out_of_range,
       scheme_param::cost,
       {7, 20}},
      {"Werkzeug scrypt N = 2^21, past hashlib's maxmem",
       scheme_id::werkzeug_scrypt,
       0,
       21,
       0,
       0,
       nullptr,
       false,
       scheme_status::out_of_range,
       scheme_param::cost,
       {7, 20}},
      {"Werkzeug PBKDF2 cost",
       scheme_id::werkzeug_pbkdf2,
       0,
       10,
       0,
       0,
       nullptr,
       false,
       scheme_status::not_taken,
       scheme_param::cost,
       {0, 0}},
      {"a read-only row",
       scheme_id::hex_md5,
       0,
       0,
       0,
       0,
       nullptr,
       false,
       scheme_status::read_only,
       scheme_param::form,
       {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    scheme_params p{};
    p.rounds = c.rounds;
    p.cost = c.cost;
    p.memory_kib = c.memory_kib;
    p.lanes = c.lanes;
    p.salt_text = c.salt_text;
    if (c.salt_bytes) {
      p.salt = salt16;
      p.salt_length = sizeof salt16;
    }
    scheme_error e{};
    EXPECT_EQ(schemehash::scheme_check(c.id, &p, &e), -1);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.param, c.param);
    EXPECT_EQ(e.range.low, c.range.low);
    EXPECT_EQ(e.range.high, c.range.high);
  }
}

// The fixed rates decide a value's work from its parameters: phpass's MD5
// and Drupal's SHA-512 iterations, PBKDF2's, bcrypt's, scrypt's and
// Argon2's. What passes the budget is neither made nor read.
TEST(AppScheme, TheWorkBudgetFromTheApplicationsParameters) {
  const struct {
    std::string stored;
    std::uint64_t work_ms;
  } values[] = {
      // 2^30 MD5 iterations at 12,000,000 a second, 2^26 SHA-512 ones at
      // 6,000,000.
      {"$P$SJqW6XmgP1J4LytSbLBTWm2oGMcRnK.", 89479},
      {"$S$OXk3pQz8Wn6TeSK2b4UY6YrESP5ukSMvP8D3fQG5qdKjkVmBEE3.", 11185},
      {"$P$OJqW6XmgP1J4LytSbLBTWm2oGMcRnK.", 5593},
      // bcrypt's 2^18 rounds at 25,000.
      {"$wp$2y$18$Omu9D32p/UUudLpTbExUfOcpwixu6hBbcAcTccPgX/ffvsGxpBuwy", 10486},
      {"bcrypt_sha256$$2b$17$x5tS4VFC50qRAh/suaGmwubNKOtwkfdwZv37ZWNQ9wJ4RBbX/v3b6", 5243},
      // PBKDF2 at its digest's rate: 10,000,000 of SHA-512 at 4,000,000.
      {"pbkdf2:sha512:10000000$Q7mXk2rTz9LwBv4n$ba5b0f339e877a4ae0bb338696fd2f0d327847f8f620b88c"
       "db3f1046d5590abdbe52c621664674db2d02407c82a3e989506d4d407e0366bf905d587ba69b9618",
       2500},
      {"pbkdf2:sha256$Q7mXk2rTz9LwBv4n$54741048769c0ef7374eb98d5893c4e07ea4f0513e5ba176ae5f6a13f82"
       "7b322",
       84},
      {"pbkdf2_sha256$10000000$Fv8JqzmD1kXrBnW3yT6pLa$/2Co0+A5al5VmJkckbc/A7cPJbfxNfdwbALV2vcXz7E=",
       834},
      // scrypt's N r p blocks at 5,000,000.
      {"scrypt:262144:8:1$Q7mXk2rTz9LwBv4n$" + std::string(128, 'a'), 420},
      {"scrypt$16384$Fv8JqzmD1kXrBnW3yT6pLa$8$5$" + std::string(86, 'A') + "==", 132},
  };
  for (const auto& v : values) {
    SCOPED_TRACE(v.stored);
    scheme_info info{};
    ASSERT_EQ(schemehash::scheme_identify(v.stored.c_str(), &info), 0);
    EXPECT_EQ(info.work_ms, v.work_ms);
    if (v.work_ms > schemehash::scheme_default_work_budget_ms) {
      EXPECT_EQ(verify(horse, v.stored), -1);
    }
  }
  scheme_params p{};
  p.cost = 27;
  scheme_error e{};
  EXPECT_EQ(schemehash::scheme_check(scheme_id::phpass, &p, &e), -1);
  EXPECT_EQ(e.status, scheme_status::over_work_budget);
  EXPECT_EQ(e.work_ms, 11185U);
  p.cost = 26;
  EXPECT_EQ(schemehash::scheme_check(scheme_id::phpass, &p, &e), 0);
  EXPECT_EQ(schemehash::scheme_check(scheme_id::drupal7, &p, &e), -1);
}

}  // namespace
