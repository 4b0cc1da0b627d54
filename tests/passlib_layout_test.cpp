// passlib's own layouts as rows of the scheme table: $pbkdf2$,
// $pbkdf2-sha256$, $pbkdf2-sha512$ and $scrypt$, made in the plain form
// alone, exactly as passlib writes them, and read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "schemehash/scheme/scheme.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash::scheme_error;
using schemehash::scheme_form;
using schemehash::scheme_id;
using schemehash::scheme_info;
using schemehash::scheme_param;
using schemehash::scheme_params;
using schemehash::scheme_status;

constexpr std::size_t guard = 16;

// scheme_make into a '#'-filled buffer of exactly the value's room and
// `guard` more: the text, with nothing written past its NUL.
std::string make_exact(scheme_id id, const scheme_params& p, const std::string& pw,
                       std::size_t length) {
  std::vector<char> out(length + 1 + guard, '#');
  scheme_error e{};
  const std::int32_t r = schemehash::scheme_make(id, &p, bytes(pw), size32(pw), out.data(),
                                                 static_cast<std::uint32_t>(length + 1), &e);
  EXPECT_EQ(r, static_cast<std::int32_t>(length)) << static_cast<int>(e.status);
  if (r < 0) return "";
  EXPECT_EQ(out[length], '\0');
  EXPECT_EQ(std::string(out.data() + length + 1, guard), std::string(guard, '#'));
  return std::string(out.data(), length);
}

scheme_params salted(const std::string& salt, std::uint32_t rounds, std::uint32_t cost) {
  scheme_params p{};
  p.salt = bytes(salt);
  p.salt_length = size32(salt);
  p.rounds = rounds;
  p.cost = cost;
  return p;
}

// Made with passlib 1.7.4: handler.using(salt=..., rounds=...).hash(password).
struct Made {
  scheme_id id;
  std::string password;
  std::string salt;
  std::uint32_t rounds;
  std::uint32_t cost;
  std::string value;
};

const std::string salt16 = "0123456789abcdef";

std::string salt_00ff() {
  std::string s;
  for (int i = 0; i < 32; ++i) s += std::string("\x00\xff", 2);
  return s;
}

TEST(PasslibLayout, MakesWhatPasslibMakesForTheSameSalt) {
  const Made made[] = {
      {scheme_id::passlib_pbkdf2_sha1, "correct horse", salt16, 1000, 0,
       "$pbkdf2$1000$MDEyMzQ1Njc4OWFiY2RlZg$aUfE2vx5Q7zgbb0jx49AaNpXUQQ"},
      {scheme_id::passlib_pbkdf2_sha256, "correct horse", salt16, 1000, 0,
       "$pbkdf2-sha256$1000$MDEyMzQ1Njc4OWFiY2RlZg$cBg8D2DungRB9k76szThf5ehfyBz991ay6PT8Srwk4M"},
      {scheme_id::passlib_pbkdf2_sha512, "correct horse", salt16, 1000, 0,
       "$pbkdf2-sha512$1000$MDEyMzQ1Njc4OWFiY2RlZg$OM0FAoIqCVK1sWtxDiffVlBejtLa."
       "ks4TP71JiecwuSZCG8iL"
       "bnlIEPOMoVX.i2B2wkSxjQ8CRGR9OkNGuIPMQ"},
      // A 64-byte salt of NUL and 0xff bytes, a password holding both.
      {scheme_id::passlib_pbkdf2_sha256, std::string("\x00pw\xff", 4), salt_00ff(), 1, 0,
       "$pbkdf2-sha256$1$AP8A/wD/AP8A/wD/AP8A/wD/AP8A/wD/AP8A/wD/AP8A/wD/AP8A/wD/AP8A/wD/AP8A/"
       "wD/AP8A/wD/AP8A/w$uv.AQDju41N6CFY5jt9nMSdbuiDOGngYqjd9UAAC2PA"},
      {scheme_id::passlib_scrypt, "correct horse", salt16, 0, 4,
       "$scrypt$ln=4,r=8,p=1$MDEyMzQ1Njc4OWFiY2RlZg$OAkZqUBelG6VIYdTJfYSENL5OmZRxMa3GwXn5oFliTg"},
      {scheme_id::passlib_scrypt, "", "NaCl", 0, 10,
       "$scrypt$ln=10,r=8,p=1$TmFDbA$8am9aO2BBadedIc8vldKwZYGOeBkPWX/Tzc8PX3QvsU"},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.value);
    EXPECT_EQ(make_exact(m.id, salted(m.salt, m.rounds, m.cost), m.password, m.value.size()),
              m.value);
    EXPECT_EQ(schemehash::scheme_verify(bytes(m.password), size32(m.password), m.value.c_str()), 0);
    const std::string other = m.password + "x";
    EXPECT_EQ(schemehash::scheme_verify(bytes(other), size32(other), m.value.c_str()), 1);
    // One byte of room less, and nothing is made.
    std::vector<char> out(m.value.size() + guard, '#');
    scheme_error e{};
    const scheme_params p = salted(m.salt, m.rounds, m.cost);
    EXPECT_EQ(schemehash::scheme_make(m.id, &p, bytes(m.password), size32(m.password), out.data(),
                                      size32(m.value), &e),
              -1);
    EXPECT_EQ(e.status, scheme_status::output_too_small);
    EXPECT_EQ(out[0], '\0');
  }
}

TEST(PasslibLayout, FreshValuesCarryTheDefaultsAndWhatIdentifyReads) {
  struct Row {
    scheme_id id;
    const char* prefix;
    scheme_params params;
    std::uint32_t flags;
  };
  scheme_params rounds{};
  rounds.rounds = 1234;
  scheme_params cost{};
  cost.cost = 5;
  const Row rows[] = {
      {scheme_id::passlib_pbkdf2_sha1, "$pbkdf2$1234$", rounds,
       schemehash::scheme_takes_rounds | schemehash::scheme_takes_salt_bytes},
      {scheme_id::passlib_pbkdf2_sha256, "$pbkdf2-sha256$1234$", rounds,
       schemehash::scheme_takes_rounds | schemehash::scheme_takes_salt_bytes},
      {scheme_id::passlib_pbkdf2_sha512, "$pbkdf2-sha512$1234$", rounds,
       schemehash::scheme_takes_rounds | schemehash::scheme_takes_salt_bytes},
      {scheme_id::passlib_scrypt, "$scrypt$ln=5,r=8,p=1$", cost,
       schemehash::scheme_takes_cost | schemehash::scheme_takes_salt_bytes},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.prefix);
    EXPECT_EQ(static_cast<std::uint32_t>(schemehash::scheme_takes(r.id, scheme_form::plain)),
              r.flags);
    char a[schemehash::scheme_value_capacity];
    char b[schemehash::scheme_value_capacity];
    ASSERT_GT(schemehash::scheme_make(r.id, &r.params, bytes("pw"), 2, a, sizeof a, nullptr), 0);
    ASSERT_GT(schemehash::scheme_make(r.id, &r.params, bytes("pw"), 2, b, sizeof b, nullptr), 0);
    EXPECT_EQ(std::string(a).rfind(r.prefix, 0), 0U) << a;
    EXPECT_NE(std::string(a), std::string(b));  // fresh salts
    scheme_info read{};
    scheme_info planned{};
    ASSERT_EQ(schemehash::scheme_identify(a, &read), 0);
    ASSERT_EQ(schemehash::scheme_plan(r.id, &r.params, &planned, nullptr), 0);
    EXPECT_EQ(read.id, r.id);
    EXPECT_EQ(read.form, scheme_form::plain);
    EXPECT_EQ(read.params, r.flags);
    EXPECT_EQ(read.salt_length, 16U);
    EXPECT_EQ(read.rounds, planned.rounds);
    EXPECT_EQ(read.cost, planned.cost);
    EXPECT_EQ(read.memory_bytes, planned.memory_bytes);
    EXPECT_EQ(read.work_ms, planned.work_ms);
    EXPECT_EQ(schemehash::scheme_verify(bytes("pw"), 2, a), 0);
  }
  // With no parameters: PBKDF2-SHA256's default rounds, scrypt's ln 17
  // (N = 2^17, the built-in policy's least).
  char v[schemehash::scheme_value_capacity];
  ASSERT_GT(schemehash::scheme_make(scheme_id::passlib_pbkdf2_sha256, nullptr, bytes("pw"), 2, v,
                                    sizeof v, nullptr),
            0);
  EXPECT_EQ(
      std::string(v).rfind(
          "$pbkdf2-sha256$" + std::to_string(schemehash::scheme_pbkdf2_sha256_default_rounds) + "$",
          0),
      0U);
  scheme_info info{};
  ASSERT_EQ(schemehash::scheme_plan(scheme_id::passlib_scrypt, nullptr, &info, nullptr), 0);
  EXPECT_EQ(info.cost, 17U);
  EXPECT_EQ(info.memory_bytes, 128U * 8U * 131072U);
}

TEST(PasslibLayout, RefusesWhatPasslibsLayoutsCannotCarry) {
  struct Case {
    const char* why;
    scheme_id id;
    scheme_params params;
    scheme_status status;
    scheme_param param;
    schemehash::scheme_range range;
  };
  const std::string long_salt(65, 's');
  scheme_params ldap{};
  ldap.form = scheme_form::ldap;
  scheme_params dovecot{};
  dovecot.form = scheme_form::dovecot;
  scheme_params too_many_rounds{};
  too_many_rounds.rounds = schemehash::scheme_pbkdf2_max_rounds + 1U;
  scheme_params cost{};
  cost.cost = 5;
  scheme_params rounds{};
  rounds.rounds = 5;
  scheme_params ln22{};
  ln22.cost = 22;
  scheme_params text{};
  text.salt_text = "saltsalt";
  const Case cases[] = {
      {"no ldap form",
       scheme_id::passlib_pbkdf2_sha256,
       ldap,
       scheme_status::no_name_in_form,
       scheme_param::form,
       {0, 0}},
      {"no dovecot form",
       scheme_id::passlib_scrypt,
       dovecot,
       scheme_status::no_name_in_form,
       scheme_param::form,
       {0, 0}},
      {"rounds past the most",
       scheme_id::passlib_pbkdf2_sha1,
       too_many_rounds,
       scheme_status::out_of_range,
       scheme_param::rounds,
       {1, schemehash::scheme_pbkdf2_max_rounds}},
      {"a salt of 65 bytes",
       scheme_id::passlib_pbkdf2_sha512,
       salted(long_salt, 0, 0),
       scheme_status::bad_salt,
       scheme_param::salt,
       {1, 64}},
      {"a salt of 65 bytes for scrypt",
       scheme_id::passlib_scrypt,
       salted(long_salt, 0, 0),
       scheme_status::bad_salt,
       scheme_param::salt,
       {1, 64}},
      {"PBKDF2 has no cost",
       scheme_id::passlib_pbkdf2_sha256,
       cost,
       scheme_status::not_taken,
       scheme_param::cost,
       {0, 0}},
      {"scrypt has no rounds",
       scheme_id::passlib_scrypt,
       rounds,
       scheme_status::not_taken,
       scheme_param::rounds,
       {0, 0}},
      {"ln 22 needs 4 GiB",
       scheme_id::passlib_scrypt,
       ln22,
       scheme_status::out_of_range,
       scheme_param::cost,
       {1, 21}},
      {"no salt text",
       scheme_id::passlib_pbkdf2_sha256,
       text,
       scheme_status::not_taken,
       scheme_param::salt_text,
       {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    scheme_error e{};
    EXPECT_EQ(schemehash::scheme_check(c.id, &c.params, &e), -1);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.param, c.param);
    EXPECT_EQ(e.range.low, c.range.low);
    EXPECT_EQ(e.range.high, c.range.high);
  }
  // ln 21: 2^24 blocks of BlockMix, over a budget of one second.
  scheme_params ln21{};
  ln21.cost = 21;
  ln21.work_budget_ms = 1000;
  scheme_error e{};
  EXPECT_EQ(schemehash::scheme_check(scheme_id::passlib_scrypt, &ln21, &e), -1);
  EXPECT_EQ(e.status, scheme_status::over_work_budget);
  EXPECT_EQ(e.work_ms, (std::uint64_t{1} << 24) * 1000U / schemehash::scheme_rate_scrypt + 1U);
}

}  // namespace
