// The policy: its text and every refusal with its line, which schemes a name
// covers, the verdicts of peers' values under it with their reasons, the
// rule that a value made with the default meets the default, and the check
// that makes a new value on a match below the policy. The heap is watched to
// show that nothing allocates.

#include "schemehash/scheme/policy.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "heap_switch.hpp"
#include "schemehash/scheme/scheme.hpp"

namespace {

using schemehash::scheme_form;
using schemehash::scheme_id;
using schemehash::scheme_policy;
using schemehash::scheme_policy_error;
using schemehash::scheme_policy_status;
using schemehash::scheme_status;
using schemehash::scheme_verdict;

const std::string horse = "correct horse";

const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}
std::uint32_t size32(const std::string& s) { return static_cast<std::uint32_t>(s.size()); }

// The policy of the text, which must parse.
scheme_policy policy_of(const std::string& text) {
  scheme_policy p{};
  scheme_policy_error e{};
  EXPECT_EQ(schemehash::scheme_policy_parse(text.data(), size32(text), &p, &e), 0)
      << text << "\nline " << e.line << ": " << e.reason;
  return p;
}

// The rules as text: "NAME>=N ..." of each, one a line.
std::string rules_of(const scheme_policy& p) {
  std::string text;
  for (std::uint32_t i = 0; i < p.rule_count; ++i) {
    const schemehash::scheme_policy_rule& r = p.rules[i];
    text += std::string(schemehash::scheme_name(r.id)) + "@" + std::to_string(r.line);
    for (std::uint32_t c = 0; c < r.condition_count; ++c) {
      text += std::string(" ") + schemehash::scheme_policy_param_name(r.conditions[c].param) +
              ">=" + std::to_string(r.conditions[c].at_least);
    }
    text += "\n";
  }
  return text;
}

const char* verdict_name(scheme_verdict v) {
  switch (v) {
    case scheme_verdict::ok:
      return "ok";
    case scheme_verdict::needs_update:
      return "needs-update";
    case scheme_verdict::unreadable:
      return "unreadable";
    case scheme_verdict::no_password:
      break;
  }
  return "no-password";
}

// "VERDICT: REASON" of a stored text under `p`.
std::string verdict_of(const scheme_policy& p, const std::string& stored) {
  schemehash::scheme_judgement j{};
  std::memset(j.reason, 'x', sizeof j.reason);
  EXPECT_EQ(schemehash::scheme_policy_judge_stored(stored.c_str(), &p, nullptr, &j), 0);
  return std::string(verdict_name(j.verdict)) + ": " + j.reason;
}

// A site's policy: Argon2id for new values, yescrypt, SHA-512-crypt from
// 100000 rounds, bcrypt from cost 12 and salted SHA-512 still accepted.
const std::string site_policy =
    "# comment lines and blank lines are ignored\n"
    "default ARGON2ID memory=65536 passes=3 lanes=4\n"
    "accept YESCRYPT cost>=5\n"
    "accept SHA512-CRYPT rounds>=100000\n"
    "accept BCRYPT cost>=12\n"
    "accept SSHA512\n";

TEST(Policy, ReadsTheRulesOfItsText) {
  const scheme_policy p = policy_of(site_policy);
  EXPECT_EQ(p.default_id, scheme_id::argon2id);
  EXPECT_EQ(p.default_params.memory_kib, 65536U);
  EXPECT_EQ(p.default_params.passes, 3U);
  EXPECT_EQ(p.default_params.lanes, 4U);
  EXPECT_EQ(p.default_params.rounds, 0U);
  EXPECT_EQ(p.default_params.form, scheme_form::plain);
  EXPECT_EQ(p.work_budget_ms, 0U);
  // The default's own rule first: what a value made with it carries (a
  // 16-byte salt), then the accept lines in order.
  EXPECT_EQ(rules_of(p),
            "ARGON2ID@2 memory>=65536 passes>=3 lanes>=4 salt-bytes>=16\n"
            "YESCRYPT@3 cost>=5\n"
            "SHA512-CRYPT@4 rounds>=100000\n"
            "BCRYPT@5 cost>=12\n"
            "SSHA512@6\n");

  // Blanks, tabs, CRLF, a comment after blanks, names as scheme_lookup takes
  // them, leading zeros, no final line feed; a parameter the default does
  // not name takes scheme_make's default.
  const scheme_policy q = policy_of(
      "\r\n   # note\r\n\taccept\t{ssha}  \r\naccept bcrypt-2y cost>=0012 salt-bytes>=16\n"
      "default   blf-crypt\r\n\n   \naccept sha512-crypt rounds>=5000");
  EXPECT_EQ(q.default_id, scheme_id::bcrypt);
  EXPECT_EQ(q.default_params.cost, 0U);
  EXPECT_EQ(rules_of(q),
            "BCRYPT@5 cost>=10 salt-bytes>=16\n"
            "SSHA@3\n"
            "BCRYPT-2Y@4 cost>=12 salt-bytes>=16\n"
            "SHA512-CRYPT@8 rounds>=5000\n");

  // A condition below what the scheme makes holds for what it reads: passlib's
  // $scrypt$ at ln=12 (cost 3), which schemehash-make never writes.
  EXPECT_EQ(rules_of(policy_of("default SSHA\naccept SCRYPT cost>=3 salt-bytes>=0")),
            "SSHA@1 salt-bytes>=8\nSCRYPT@2 cost>=3 salt-bytes>=0\n");

  // A digest default carries its fresh salt's length; salt-bytes sets it.
  EXPECT_EQ(rules_of(policy_of("default SSHA512")), "SSHA512@1 salt-bytes>=8\n");
  EXPECT_EQ(rules_of(policy_of("default SSHA512 salt-bytes=16")), "SSHA512@1 salt-bytes>=16\n");
  EXPECT_EQ(rules_of(policy_of("default SHA512-CRYPT rounds=656000")),
            "SHA512-CRYPT@1 rounds>=656000 salt-bytes>=16\n");
  EXPECT_EQ(rules_of(policy_of("default PBKDF2-SHA256")),
            "PBKDF2-SHA256@1 rounds>=600000 salt-bytes>=16\n");
}

TEST(Policy, RefusesAMalformedTextWithItsLineAndReason) {
  const struct {
    std::string text;
    scheme_policy_status status;
    std::uint32_t line;
    std::string reason;
  } cases[] = {
      {"", scheme_policy_status::no_default, 0,
       "no default line: one names the scheme of new values"},
      {"# only a comment\naccept SSHA\n", scheme_policy_status::no_default, 0,
       "no default line: one names the scheme of new values"},
      {"default SSHA\n\ndefault BCRYPT\n", scheme_policy_status::second_default, 3,
       "a second default line (the first is line 1)"},
      {"default SSHA\nallow BCRYPT\n", scheme_policy_status::unknown_keyword, 2,
       "a line begins with default or accept, not allow"},
      {"Default SSHA\n", scheme_policy_status::unknown_keyword, 1,
       "a line begins with default or accept, not Default"},
      {"default\n", scheme_policy_status::missing_scheme, 1, "default names no scheme"},
      {"default SSHA\naccept \t\n", scheme_policy_status::missing_scheme, 2,
       "accept names no scheme"},
      {"default SSHA\naccept SHA3\n", scheme_policy_status::unknown_scheme, 2,
       "unknown scheme SHA3"},
      {"default {SSHA\n", scheme_policy_status::unknown_scheme, 1, "unknown scheme {SSHA"},
      {"default " + std::string(60, 'X') + "\n", scheme_policy_status::unknown_scheme, 1,
       "unknown scheme " + std::string(40, 'X') + "..."},
      {"default SSHA\naccept DES-CRYPT\n", scheme_policy_status::read_only, 2,
       "DES-CRYPT values are read, never made, and always weak: they cannot be accepted"},
      {"default SSHA\naccept BCRYPT cost=12\n", scheme_policy_status::bad_word, 2,
       "cost=12 is not NAME>=N"},
      {"default BCRYPT cost>=12\n", scheme_policy_status::bad_word, 1, "cost>=12 is not NAME=N"},
      {"default SSHA\naccept BCRYPT cost\n", scheme_policy_status::bad_word, 2,
       "cost is not NAME>=N"},
      {"default SSHA\naccept BCRYPT cost>12\n", scheme_policy_status::bad_word, 2,
       "cost>12 is not NAME>=N"},
      {"default SSHA\naccept BCRYPT work>=12\n", scheme_policy_status::unknown_param, 2,
       "unknown parameter work: rounds, cost, memory, passes, lanes or salt-bytes"},
      {"default SSHA\naccept BCRYPT Cost>=12\n", scheme_policy_status::unknown_param, 2,
       "unknown parameter Cost: rounds, cost, memory, passes, lanes or salt-bytes"},
      {"default SSHA\naccept BCRYPT cost>=\n", scheme_policy_status::bad_number, 2,
       " is not a number of decimal digits up to 4294967295"},
      {"default SSHA\naccept BCRYPT cost>=1e1\n", scheme_policy_status::bad_number, 2,
       "1e1 is not a number of decimal digits up to 4294967295"},
      {"default SSHA\naccept BCRYPT cost>=-4\n", scheme_policy_status::bad_number, 2,
       "-4 is not a number of decimal digits up to 4294967295"},
      {"default SSHA\naccept BCRYPT cost>=4294967296\n", scheme_policy_status::bad_number, 2,
       "4294967296 is not a number of decimal digits up to 4294967295"},
      {"default SSHA\naccept BCRYPT cost>=10 cost>=12\n", scheme_policy_status::repeated_param, 2,
       "cost is named twice"},
      {"default SSHA\naccept BCRYPT rounds>=5000\n", scheme_policy_status::not_carried, 2,
       "BCRYPT values carry no rounds"},
      {"default SSHA\naccept SHA salt-bytes>=4\n", scheme_policy_status::not_carried, 2,
       "SHA values carry no salt-bytes"},
      {"default SSHA\naccept YESCRYPT memory>=65536\n", scheme_policy_status::not_carried, 2,
       "YESCRYPT values carry no memory"},
      {"default SSHA\naccept BCRYPT cost>=32\n", scheme_policy_status::out_of_range, 2,
       "cost takes a number up to 31 for BCRYPT"},
      {"default SSHA\naccept SHA512-CRYPT rounds>=1000000000\n", scheme_policy_status::out_of_range,
       2, "rounds takes a number up to 999999999 for SHA512-CRYPT"},
      {"default BCRYPT cost=0\n", scheme_policy_status::out_of_range, 1,
       "cost takes a number from 4 to 31 for BCRYPT"},
      {"default BCRYPT rounds=0\n", scheme_policy_status::not_carried, 1,
       "BCRYPT values carry no rounds"},
      // The default's parameters as scheme_check refuses them.
      {"default BCRYPT cost=3\n", scheme_policy_status::default_refused, 1,
       "cost takes a number from 4 to 31 for BCRYPT"},
      {"default BCRYPT rounds=5000\n", scheme_policy_status::default_refused, 1,
       "BCRYPT takes no rounds in a default line"},
      {"default SHA512-CRYPT salt-bytes=16\n", scheme_policy_status::default_refused, 1,
       "SHA512-CRYPT takes no salt-bytes in a default line"},
      {"default ARGON2ID memory=100 lanes=255\n", scheme_policy_status::default_refused, 1,
       "memory must be at least 8 KiB per lane"},
      {"default BCRYPT cost=20\n", scheme_policy_status::default_refused, 1,
       "BCRYPT with these parameters is over the work budget: its check would take 42 seconds "
       "on one core, the budget is 10 seconds"},
      {"default DES-CRYPT\n", scheme_policy_status::default_refused, 1,
       "DES-CRYPT values are read, never made: make SHA512-CRYPT values instead"},
      {"default SSHA\n" + std::string("accept SSHA\n") + std::string("nul\0", 4),
       scheme_policy_status::nul_byte, 3, "the text holds a NUL byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    scheme_policy p{};
    p.rule_count = 99;
    scheme_policy_error e{};
    std::memset(&e, 0x5c, sizeof e);
    EXPECT_EQ(schemehash::scheme_policy_parse(c.text.data(), size32(c.text), &p, &e), -1);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.line, c.line);
    EXPECT_EQ(e.reason, c.reason);
    EXPECT_EQ(p.rule_count, 99U) << "a refusal leaves the policy as it was";
  }

  // The fields beside the words.
  scheme_policy p{};
  scheme_policy_error e{};
  const std::string second = "\ndefault SSHA\naccept SSHA\ndefault SSHA\n";
  ASSERT_EQ(schemehash::scheme_policy_parse(second.data(), size32(second), &p, &e), -1);
  EXPECT_EQ(e.other_line, 2U);
  const std::string range = "default SSHA\naccept BCRYPT cost>=99\n";
  ASSERT_EQ(schemehash::scheme_policy_parse(range.data(), size32(range), &p, &e), -1);
  EXPECT_EQ(e.range.low, 4U);
  EXPECT_EQ(e.range.high, 31U);
  const std::string refused = "default ARGON2ID passes=1001\n";
  ASSERT_EQ(schemehash::scheme_policy_parse(refused.data(), size32(refused), &p, &e), -1);
  EXPECT_EQ(e.check.status, schemehash::scheme_status::out_of_range);
  EXPECT_EQ(e.check.param, schemehash::scheme_param::passes);
  EXPECT_STREQ(e.reason, "passes takes a number from 1 to 1000 for ARGON2ID");

  // At most 63 accept lines.
  std::string many = "default SSHA\n";
  for (int i = 0; i < 63; ++i) many += "accept SSHA\n";
  EXPECT_EQ(schemehash::scheme_policy_parse(many.data(), size32(many), &p, &e), 0);
  EXPECT_EQ(p.rule_count, 64U);
  many += "accept SSHA\n";
  EXPECT_EQ(schemehash::scheme_policy_parse(many.data(), size32(many), &p, &e), -1);
  EXPECT_EQ(e.status, scheme_policy_status::too_many_rules);
  EXPECT_EQ(e.line, 65U);
  EXPECT_STREQ(e.reason, "more than 63 accept lines");

  // Null arguments; the error record may be left out.
  EXPECT_EQ(schemehash::scheme_policy_parse("default SSHA", 12, nullptr, &e), -1);
  EXPECT_EQ(e.status, scheme_policy_status::bad_argument);
  EXPECT_EQ(schemehash::scheme_policy_parse(nullptr, 3, &p, &e), -1);
  EXPECT_EQ(schemehash::scheme_policy_parse(nullptr, 0, &p, nullptr), -1);
  EXPECT_EQ(schemehash::scheme_policy_parse("accept", 6, &p, nullptr), -1);
}

// Which rows each name covers: the name's own, and BCRYPT also BCRYPT-2Y's
// $2y$ values, by this table written from what the schemes are, not read
// from the rows.
TEST(Policy, ANameCoversItsSchemeAndItsVariants) {
  const auto expected = [](scheme_id name, scheme_id id) {
    return name == id || (name == scheme_id::bcrypt && id == scheme_id::bcrypt_2y);
  };
  for (std::uint32_t a = 0; schemehash::scheme_name(static_cast<scheme_id>(a)) != nullptr; ++a) {
    for (std::uint32_t b = 0; schemehash::scheme_name(static_cast<scheme_id>(b)) != nullptr; ++b) {
      const auto name = static_cast<scheme_id>(a);
      const auto id = static_cast<scheme_id>(b);
      SCOPED_TRACE(std::string(schemehash::scheme_name(name)) + " over " +
                   schemehash::scheme_name(id));
      EXPECT_EQ(schemehash::scheme_policy_covers(name, id), expected(name, id) ? 0 : -1);
    }
  }
  EXPECT_EQ(schemehash::scheme_policy_covers(static_cast<scheme_id>(9999), scheme_id::bcrypt), -1);
  EXPECT_EQ(schemehash::scheme_policy_covers(scheme_id::bcrypt, static_cast<scheme_id>(9999)), -1);
}

// Peers' values of "correct horse" (the verify tests name their makers)
// under the site's policy.
TEST(Policy, JudgesPeersValuesWithTheirReasons) {
  const scheme_policy p = policy_of(site_policy);
  const struct {
    const char* maker;
    std::string stored;
    const char* verdict;
  } cases[] = {
      {"passlib ldap_salted_sha1", "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs",
       "needs-update: {SSHA} is not accepted"},
      {"schemehash-make -s SSHA512 --salt-hex 4e61436c",
       "{SSHA512}xdqJoPZy0z2ISyVALjTvBo5x9AkjiFnWKH0NsOP4U82KzmxCREKHlAwAwogawzZlmhW7qTj1fJZE7cutA"
       "pWFGE5hQ2w=",
       "ok: "},
      {"doveadm pw -s SHA512-CRYPT",
       "{SHA512-CRYPT}$6$UR1qqtbD0hDIt/UG$tc8ycCZnmu6c9O38z2QliTHaQc8HOnKrZeKqoacysra93U4ApA1V."
       "EmmIHl4AnWsAAdd/qz0JHakbZjZdSNyW.",
       "needs-update: rounds 5000 below 100000"},
      {"slappasswd -h {CRYPT} -c $6$%.16s",
       "{CRYPT}$6$mD1zDU87F7sekys2$s8hWNF.YBwFJalKVkcBEuapy5ApGyk7h7qOTscTTkvqlrK58CkIBHDzpDoFqUt0k"
       "7FX4.K4ucuHaAq5DKNx6E0",
       "needs-update: rounds 5000 below 100000"},
      {"htpasswd -B -C 4 ($2y$, which BCRYPT covers)",
       "$2y$04$3FK0i5WMW8jBwtQ/CdLKfOYiddX87zuyu2.DR9vZx.JRAmxHiyg/i",
       "needs-update: cost 4 below 12"},
      {"mkpasswd -m bcrypt-a -R 5", "$2a$05$Irl5ZvnoUO9Rrc1DaGf1w.Cy1Lbf2OZNT.BgOB5sByg.Zmk/.RVPm",
       "needs-update: cost 5 below 12"},
      {"mkpasswd -m yescrypt",
       "$y$j9T$IBba/r3lneWM7xww/ZTwc1$MCAy1UJ3IGKykM53RyjssMxyKl1IpQg/iQ3lQ.fKXt1", "ok: "},
      {"mkpasswd -m yescrypt -R 3",
       "{CRYPT}$y$j7T$S1R4hlLZLjFh.oax0kbdX1$mGTEKn6.aCYNsa44ZBhNJCUQ3JWv/oJR1gqjhmIm8a6",
       "needs-update: cost 3 below 5"},
      {"mkpasswd -m gost-yescrypt",
       "$gy$j9T$6sFZ0uFnzRWvg99aptXU6.$8QAWN.siD5USZv5eHyBO03kvhKyv/tPR1RhiMcvr/R0",
       "needs-update: GOST-YESCRYPT is not accepted"},
      {"doveadm pw -s ARGON2ID (one lane)",
       "{ARGON2ID}$argon2id$v=19$m=65536,t=3,p=1$1cwHdE7B4t+QxdZuOGv3Ow$"
       "C702vulpfe8ZtkAwg1sFUPpaFiMA1GEy6UH4ON0uQbg",
       "needs-update: lanes 1 below 4"},
      {"schemehash-make -s ARGON2ID --form ldap",
       "{ARGON2}$argon2id$v=19$m=65536,t=3,p=4$c2NoZW1laGFzaC1zYWx0IQ$3bndM7yTXD4S/olz3fhgFTuOfMM1/"
       "uF1PLYFU2ofmbY",
       "ok: "},
      {"slappasswd -h {ARGON2} (Argon2i)",
       "{ARGON2}$argon2i$v=19$m=4096,t=3,p=1$Ee/n+dJ1qjbqkBmymiE4QA$"
       "usUFj6N8wX1Lez7tpe4kRJapNYw6Q4f0BHtBqQbW7dc",
       "needs-update: ARGON2I is not accepted"},
      {"slappasswd -h {PBKDF2-SHA256}",
       "{PBKDF2-SHA256}10000$r2/rNQpzLFKlJlFJ30wbKw$LIIenGXsw.s6168GzHgaZYxIaaA.k6gL6Luq9b.0vRU",
       "needs-update: {PBKDF2-SHA256} is not accepted"},
      {"doveadm pw -s PBKDF2",
       "{PBKDF2}$1$9Wo3s25fnlqaXgKt$1000$7699d6a6e8624ee886ddd0b1990ae028b3133745",
       "needs-update: PBKDF2-SHA1 is not accepted"},
      {"htpasswd -m", "$apr1$Y13a3Oma$hY/H0yTK8PqYc79sMahx7/",
       "needs-update: APR1 is not accepted"},
      {"doveadm pw -s LDAP-MD5",
       "{LDAP-MD5}PLTnMmMfR+brlh80VUt83g==", "needs-update: {MD5} is not accepted"},
      {"passlib des_crypt", "/Gjwqd5RPZAxA",
       "needs-update: DES-CRYPT is not accepted (read only: SHA512-CRYPT replaces it)"},
      {"bcrypt's $2x$ under {CRYPT}",
       "{CRYPT}$2x$05$/OK.fbVrR/bpIqNJ5ianF.CE5elHaaO4EbggVDjb8P19RukzXSM3e",
       "needs-update: BCRYPT-2X is not accepted (read only: BCRYPT replaces it)"},
      {"a cost whose check takes 24 hours",
       "$2b$31$5wJ9ZsUYbTJgdL3mm0k4oei.WEq2rIcHGHaZECQZfqn/3EnJjstE6",
       "unreadable: its check would take 24 hours on one core, over the work budget of 10 "
       "seconds"},
      {"garbage", "not a value", "unreadable: none of the forms read here, or malformed"},
      {"a tag of no scheme", "{PLAIN}correct horse",
       "unreadable: none of the forms read here, or malformed"},
      {"an empty shadow field", "", "no-password: the field is empty"},
      {"a locked shadow field", "!", "no-password: the field is locked"},
      {"a never-set shadow field", "!!", "no-password: the field is locked"},
      {"a shadow field of no login", "*", "no-password: the field is locked"},
      {"a locked value",
       "!$6$mD1zDU87F7sekys2$s8hWNF.YBwFJalKVkcBEuapy5ApGyk7h7qOTscTTkvqlrK58CkIBHDzpDoFqUt0k7FX4."
       "K4ucuHaAq5DKNx6E0",
       "no-password: the field is locked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.maker) + ": " + c.stored);
    EXPECT_EQ(verdict_of(p, c.stored), c.verdict);
  }
}

TEST(Policy, TheReasonIsTheRuleThatFailsFewestConditions) {
  // Three lines for Argon2id: the value fails one condition of the second,
  // two of the first and all four of the default's own.
  const scheme_policy p = policy_of(
      "default ARGON2ID\n"
      "accept ARGON2ID memory>=65536 passes>=4\n"
      "accept ARGON2ID memory>=32768 passes>=1\n");
  const std::string slapd =
      "{ARGON2}$argon2id$v=19$m=4096,t=3,p=1$Ee/n+dJ1qjbqkBmymiE4QA$"
      "usUFj6N8wX1Lez7tpe4kRJapNYw6Q4f0BHtBqQbW7dc";
  EXPECT_EQ(verdict_of(p, slapd), "needs-update: memory 4096 below 32768");
  // On a tie the accept lines come first, in order; the default's own rule
  // speaks only where it alone covers the scheme.
  const scheme_policy tie = policy_of(
      "default ARGON2ID memory=65536 passes=4 lanes=1\n"
      "accept ARGON2ID memory>=8192 passes>=4\n"
      "accept ARGON2ID memory>=16384 passes>=3 lanes>=2\n");
  EXPECT_EQ(verdict_of(tie, slapd), "needs-update: memory 4096 below 8192, passes 3 below 4");
  EXPECT_EQ(verdict_of(policy_of("default ARGON2ID lanes=1"), slapd),
            "needs-update: memory 4096 below 65536");
  // The same value passes a line it meets, whatever the others say.
  EXPECT_EQ(
      verdict_of(policy_of("default ARGON2ID\naccept ARGON2ID memory>=4096 passes>=3"), slapd),
      "ok: ");
  // A work budget of the policy's own: 2^17 rounds of bcrypt, 5.2 s.
  scheme_policy tight = policy_of("default BCRYPT\naccept BCRYPT");
  const std::string cost17 = "$2b$17$5wJ9ZsUYbTJgdL3mm0k4oei.WEq2rIcHGHaZECQZfqn/3EnJjstE6";
  EXPECT_EQ(verdict_of(tight, cost17), "ok: ");
  tight.work_budget_ms = 5000;
  EXPECT_EQ(verdict_of(tight, cost17),
            "unreadable: its check would take 5.2 seconds on one core, over the work budget of "
            "5 seconds");
}

TEST(Policy, JudgesWhatScheme_identifyRead) {
  const scheme_policy p = policy_of(site_policy);
  schemehash::scheme_info info{};
  ASSERT_EQ(
      schemehash::scheme_identify(
          "$5$rounds=1000$/uG4UM45F1g/j5L3$TqrGXFYcH5zNE.Fx0Q4JY0FembvsgeXLIleVL5QJpA0", &info),
      0);
  schemehash::scheme_judgement j{};
  ASSERT_EQ(schemehash::scheme_policy_judge(&info, &p, &j), 0);
  EXPECT_EQ(j.verdict, scheme_verdict::needs_update);
  EXPECT_STREQ(j.reason, "SHA256-CRYPT is not accepted");
  // judge_stored hands back what it read.
  schemehash::scheme_info read{};
  ASSERT_EQ(schemehash::scheme_policy_judge_stored(
                "$5$rounds=1000$/uG4UM45F1g/j5L3$TqrGXFYcH5zNE.Fx0Q4JY0FembvsgeXLIleVL5QJpA0", &p,
                &read, &j),
            0);
  EXPECT_EQ(std::memcmp(&read, &info, sizeof info), 0);
  // A parameter the value does not carry fails its condition.
  schemehash::scheme_info bare = info;
  bare.params = 0;
  const scheme_policy q = policy_of("default SSHA\naccept SHA256-CRYPT rounds>=1000");
  ASSERT_EQ(schemehash::scheme_policy_judge(&bare, &q, &j), 0);
  EXPECT_STREQ(j.reason, "rounds not carried");

  schemehash::scheme_info none = info;
  none.id = static_cast<scheme_id>(9999);
  EXPECT_EQ(schemehash::scheme_policy_judge(&none, &p, &j), -1);
  EXPECT_EQ(schemehash::scheme_policy_judge(nullptr, &p, &j), -1);
  EXPECT_EQ(schemehash::scheme_policy_judge(&info, nullptr, &j), -1);
  EXPECT_EQ(schemehash::scheme_policy_judge(&info, &p, nullptr), -1);
  EXPECT_EQ(schemehash::scheme_policy_judge_stored(nullptr, &p, nullptr, &j), -1);
}

// The parameters as the programs name them, from what scheme_identify read.
TEST(Policy, NamesTheParametersAValueCarries) {
  const char* const names[] = {"rounds", "cost", "memory", "passes", "lanes", "salt-bytes"};
  for (std::uint32_t i = 0; i < schemehash::scheme_policy_param_count; ++i) {
    EXPECT_STREQ(
        schemehash::scheme_policy_param_name(static_cast<schemehash::scheme_policy_param>(i)),
        names[i]);
  }
  EXPECT_EQ(schemehash::scheme_policy_param_name(static_cast<schemehash::scheme_policy_param>(6)),
            nullptr);
  const struct {
    const char* stored;
    const char* params;
  } cases[] = {
      {"{SHA}L55TUjtiq8FBorTWAZ0jy6g129A=", ""},
      {"{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs", " salt-bytes=4"},
      {"$2a$05$Irl5ZvnoUO9Rrc1DaGf1w.Cy1Lbf2OZNT.BgOB5sByg.Zmk/.RVPm", " cost=5 salt-bytes=16"},
      {"{ARGON2ID}$argon2id$v=19$m=65536,t=3,p=1$1cwHdE7B4t+QxdZuOGv3Ow$"
       "C702vulpfe8ZtkAwg1sFUPpaFiMA1GEy6UH4ON0uQbg",
       " memory=65536 passes=3 lanes=1 salt-bytes=16"},
      {"{PBKDF2}$1$9Wo3s25fnlqaXgKt$1000$7699d6a6e8624ee886ddd0b1990ae028b3133745",
       " rounds=1000 salt-bytes=16"},
      {"$y$j9T$IBba/r3lneWM7xww/ZTwc1$MCAy1UJ3IGKykM53RyjssMxyKl1IpQg/iQ3lQ.fKXt1",
       " cost=5 salt-bytes=16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    schemehash::scheme_info info{};
    ASSERT_EQ(schemehash::scheme_identify(c.stored, &info), 0);
    std::string text;
    for (std::uint32_t i = 0; i < schemehash::scheme_policy_param_count; ++i) {
      const auto param = static_cast<schemehash::scheme_policy_param>(i);
      std::uint32_t value = 0xdeadbeef;
      if (schemehash::scheme_info_param(&info, param, &value) == 0) {
        text += std::string(" ") + names[i] + "=" + std::to_string(value);
      } else {
        EXPECT_EQ(value, 0xdeadbeefU);
      }
    }
    EXPECT_EQ(text, c.params);
  }
  std::uint32_t v = 0;
  schemehash::scheme_info info{};
  EXPECT_EQ(schemehash::scheme_info_param(nullptr, schemehash::scheme_policy_param::cost, &v), -1);
  EXPECT_EQ(schemehash::scheme_info_param(&info, schemehash::scheme_policy_param::cost, nullptr),
            -1);
}

// "{TAG}" of a value, or "" for a bare one.
std::string tag_text(const std::string& value) {
  return value[0] == '{' ? value.substr(0, value.find('}') + 1) : "";
}

// The default's parameters at their cheapest, for every scheme that is made.
std::string cheapest_default(scheme_id id) {
  std::string text = std::string("default ") + schemehash::scheme_name(id);
  const struct {
    schemehash::scheme_param param;
    const char* name;
  } params[] = {
      {schemehash::scheme_param::rounds, "rounds"}, {schemehash::scheme_param::cost, "cost"},
      {schemehash::scheme_param::lanes, "lanes"},   {schemehash::scheme_param::memory, "memory"},
      {schemehash::scheme_param::passes, "passes"},
  };
  for (const auto& p : params) {
    schemehash::scheme_range r{};
    if (schemehash::scheme_param_range(id, scheme_form::plain, p.param, &r) == 0) {
      text += std::string(" ") + p.name + "=" + std::to_string(r.low);
    }
  }
  return text;
}

// A value made with a policy's default, in every form its scheme has a name
// in, is read in a form that writes its tag and meets the default's own rule; raising any
// condition by one above what it carries makes it need an update, with that
// condition for its reason. The rule's conditions are what scheme_plan
// says, so this holds what scheme_plan and scheme_identify agree on for
// every row.
TEST(Policy, AValueOfTheDefaultMeetsTheDefault) {
  for (std::uint32_t i = 0; schemehash::scheme_name(static_cast<scheme_id>(i)) != nullptr; ++i) {
    const auto id = static_cast<scheme_id>(i);
    const std::int32_t plain_takes = schemehash::scheme_takes(id, scheme_form::plain);
    if (plain_takes < 0 ||
        (static_cast<std::uint32_t>(plain_takes) & schemehash::scheme_takes_user) != 0U) {
      continue;  // read only, or made for one user name (a policy names none)
    }
    const std::string text = cheapest_default(id);
    SCOPED_TRACE(text);
    const scheme_policy p = policy_of(text);
    for (const scheme_form form : {scheme_form::plain, scheme_form::ldap, scheme_form::dovecot}) {
      if (schemehash::scheme_takes(id, form) < 0) {
        continue;
      }
      // The cheapest default is the plain form's: a form that asks for more
      // rounds (the mail server's SCRAM) cannot be made with it.
      schemehash::scheme_range plain_rounds{}, form_rounds{};
      if (schemehash::scheme_param_range(id, scheme_form::plain, schemehash::scheme_param::rounds,
                                         &plain_rounds) == 0 &&
          schemehash::scheme_param_range(id, form, schemehash::scheme_param::rounds,
                                         &form_rounds) == 0 &&
          form_rounds.low > plain_rounds.low) {
        continue;
      }
      SCOPED_TRACE(static_cast<int>(form));
      char value[schemehash::scheme_value_capacity];
      ASSERT_GT(schemehash::scheme_policy_make(&p, form, bytes(horse), size32(horse), value,
                                               sizeof value, nullptr),
                0);
      schemehash::scheme_info info{};
      schemehash::scheme_judgement j{};
      ASSERT_EQ(schemehash::scheme_policy_judge_stored(value, &p, &info, &j), 0);
      EXPECT_EQ(info.id, id) << value;
      // Forms may share a tag ({SSHA} is the plain and the ldap form's): the
      // form read makes values under the same tag.
      char again[schemehash::scheme_value_capacity];
      ASSERT_GT(schemehash::scheme_policy_make(&p, info.form, bytes(horse), size32(horse), again,
                                               sizeof again, nullptr),
                0);
      EXPECT_EQ(tag_text(again), tag_text(value)) << value;
      EXPECT_EQ(j.verdict, scheme_verdict::ok) << value << ": " << j.reason;
      EXPECT_EQ(schemehash::scheme_verify(bytes(horse), size32(horse), value), 0) << value;

      for (std::uint32_t c = 0; c < p.rules[0].condition_count; ++c) {
        schemehash::scheme_policy raised = p;
        schemehash::scheme_policy_condition& condition = raised.rules[0].conditions[c];
        ++condition.at_least;
        const std::string reason = std::string("needs-update: ") +
                                   schemehash::scheme_policy_param_name(condition.param) + " " +
                                   std::to_string(condition.at_least - 1U) + " below " +
                                   std::to_string(condition.at_least);
        EXPECT_EQ(verdict_of(raised, value), reason);
      }
    }
  }
}

TEST(Policy, TheBuiltInPolicyIsOwaspsFigures) {
  scheme_policy p{};
  ASSERT_EQ(schemehash::scheme_policy_builtin(&p), 0);
  EXPECT_EQ(schemehash::scheme_policy_builtin(nullptr), -1);
  const std::string text = schemehash::scheme_policy_builtin_text();
  const scheme_policy again = policy_of(text);
  EXPECT_EQ(rules_of(again), rules_of(p));
  // Each rule at its line of the text; the figures are the OWASP Password
  // Storage Cheat Sheet's and, for yescrypt, crypt_gensalt's default
  // ($y$j9T$).
  EXPECT_EQ(rules_of(p),
            "ARGON2ID@6 memory>=65536 passes>=3 lanes>=4 salt-bytes>=16\n"
            "ARGON2ID@10 memory>=47104 passes>=1\n"
            "ARGON2ID@11 memory>=19456 passes>=2\n"
            "ARGON2ID@12 memory>=12288 passes>=3\n"
            "ARGON2ID@13 memory>=9216 passes>=4\n"
            "ARGON2ID@14 memory>=7168 passes>=5\n"
            "SCRYPT@17 cost>=8\n"
            "PASSLIB-SCRYPT@18 cost>=17\n"
            "BCRYPT@21 cost>=10\n"
            "DJANGO-BCRYPT-SHA256@22 cost>=10\n"
            "PBKDF2-SHA1@25 rounds>=1300000\n"
            "DJANGO-PBKDF2-SHA1@26 rounds>=1300000\n"
            "PASSLIB-PBKDF2-SHA1@27 rounds>=1300000\n"
            "PBKDF2-SHA256@28 rounds>=600000\n"
            "PBKDF2_SHA256@29 rounds>=600000\n"
            "DJANGO-PBKDF2-SHA256@30 rounds>=600000\n"
            "PASSLIB-PBKDF2-SHA256@31 rounds>=600000\n"
            "PBKDF2-SHA512@32 rounds>=210000\n"
            "PASSLIB-PBKDF2-SHA512@33 rounds>=210000\n"
            "YESCRYPT@35 cost>=5\n"
            "GOST-YESCRYPT@36 cost>=5\n");
  EXPECT_EQ(p.default_id, scheme_id::argon2id);

  // What scheme_make makes by default meets it, for every scheme it accepts.
  for (const scheme_id id :
       {scheme_id::argon2id, scheme_id::scrypt, scheme_id::bcrypt, scheme_id::bcrypt_2y,
        scheme_id::pbkdf2_sha1, scheme_id::pbkdf2_sha256, scheme_id::pbkdf2_sha256_389,
        scheme_id::pbkdf2_sha512, scheme_id::yescrypt, scheme_id::gost_yescrypt,
        scheme_id::passlib_scrypt, scheme_id::django_bcrypt_sha256, scheme_id::django_pbkdf2_sha1,
        scheme_id::django_pbkdf2_sha256, scheme_id::passlib_pbkdf2_sha1,
        scheme_id::passlib_pbkdf2_sha256, scheme_id::passlib_pbkdf2_sha512}) {
    SCOPED_TRACE(schemehash::scheme_name(id));
    schemehash::scheme_info planned{};
    ASSERT_EQ(schemehash::scheme_plan(id, nullptr, &planned, nullptr), 0);
    schemehash::scheme_judgement j{};
    ASSERT_EQ(schemehash::scheme_policy_judge(&planned, &p, &j), 0);
    EXPECT_EQ(j.verdict, scheme_verdict::ok) << j.reason;
  }
  // The cheat sheet's minimum for Argon2id passes, one step less does not.
  const std::string owasp =
      "$argon2id$v=19$m=19456,t=2,p=1$c2NoZW1laGFzaC1zYWx0IQ$3bndM7yTXD4S/olz3fhgFTuOfMM1/"
      "uF1PLYFU2ofmbY";
  EXPECT_EQ(verdict_of(p, owasp), "ok: ");
  EXPECT_EQ(verdict_of(p,
                       "$argon2id$v=19$m=19455,t=2,p=1$c2NoZW1laGFzaC1zYWx0IQ$3bndM7yTXD4S/"
                       "olz3fhgFTuOfMM1/uF1PLYFU2ofmbY"),
            "needs-update: memory 19455 below 47104");
  EXPECT_EQ(verdict_of(p, "$2y$04$3FK0i5WMW8jBwtQ/CdLKfOYiddX87zuyu2.DR9vZx.JRAmxHiyg/i"),
            "needs-update: cost 4 below 10");
  EXPECT_EQ(verdict_of(p,
                       "{PBKDF2-SHA256}10000$r2/rNQpzLFKlJlFJ30wbKw$"
                       "LIIenGXsw.s6168GzHgaZYxIaaA.k6gL6Luq9b.0vRU"),
            "needs-update: rounds 10000 below 600000");
  // The applications' PBKDF2 by the same figures: Django 4.0's 260000
  // rounds are below them.
  EXPECT_EQ(
      verdict_of(p, "pbkdf2_sha256$260000$seasalt$htpQDYdyy5MZ7bxS8mQJ0sjrWSVIvZJLEHJYe2DWsYQ="),
      "needs-update: rounds 260000 below 600000");
  EXPECT_EQ(verdict_of(p,
                       "$6$mD1zDU87F7sekys2$s8hWNF.YBwFJalKVkcBEuapy5ApGyk7h7qOTscTTkvqlrK58CkIB"
                       "HDzpDoFqUt0k7FX4.K4ucuHaAq5DKNx6E0"),
            "needs-update: SHA512-CRYPT is not accepted");
}

// schemehash-audit's manual page prints the built-in policy, as it stands,
// so that a site can start its own from it.
TEST(Policy, TheManualPagePrintsTheBuiltInPolicy) {
  std::ifstream in(SCHEMEHASH_AUDIT_PAGE);
  ASSERT_TRUE(in) << SCHEMEHASH_AUDIT_PAGE;
  std::string line;
  while (std::getline(in, line) && line != ".SS The built\\-in policy") {
  }
  while (std::getline(in, line) && line != ".EX") {
  }
  std::string shown;
  while (std::getline(in, line) && line != ".EE") {
    for (std::size_t at = 0; (at = line.find("\\-", at)) != std::string::npos;) {
      line.replace(at, 2, "-");
    }
    for (std::size_t at = 0; (at = line.find("\\e", at)) != std::string::npos; ++at) {
      line.replace(at, 2, "\\");
    }
    shown += line + "\n";
  }
  EXPECT_EQ(shown, schemehash::scheme_policy_builtin_text());
}

// The value to store instead, on a match below the policy only; the bytes
// of `out` past what a call may write, and all of it where it may write
// nothing, stay as they were.
TEST(Policy, MakesTheNewValueOnAMatchBelowThePolicy) {
  const scheme_policy p = policy_of(
      "default ARGON2ID memory=256 passes=1 lanes=1\n"
      "accept BCRYPT cost>=5\n");
  const std::string weak_ldap = "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs";
  const struct {
    const char* why;
    std::string stored;
    std::string password;
    std::int32_t result;
    const char* verdict;
    scheme_form form;
    const char* prefix;  // of the new value, or "" for none
  } cases[] = {
      {"{SSHA}: ldap", weak_ldap, horse, 0, "needs-update", scheme_form::ldap,
       "{ARGON2}$argon2id$v=19$m=256,t=1,p=1$"},
      {"{SHA512-CRYPT}: dovecot",
       "{SHA512-CRYPT}$6$UR1qqtbD0hDIt/UG$tc8ycCZnmu6c9O38z2QliTHaQc8HOnKrZeKqoacysra93U4ApA1V."
       "EmmIHl4AnWsAAdd/qz0JHakbZjZdSNyW.",
       horse, 0, "needs-update", scheme_form::dovecot, "{ARGON2ID}$argon2id$v=19$m=256,t=1,p=1$"},
      {"$2y$04$: plain", "$2y$04$3FK0i5WMW8jBwtQ/CdLKfOYiddX87zuyu2.DR9vZx.JRAmxHiyg/i", horse, 0,
       "needs-update", scheme_form::plain, "$argon2id$v=19$m=256,t=1,p=1$"},
      {"a value that meets the policy",
       "$2a$05$Irl5ZvnoUO9Rrc1DaGf1w.Cy1Lbf2OZNT.BgOB5sByg.Zmk/.RVPm", horse, 0, "ok",
       scheme_form::plain, ""},
      {"the wrong password", weak_ldap, "correct horsE", 1, "", scheme_form::plain, ""},
      {"an unreadable value", "{SSHA}Ki+Q9Ri8", horse, -1, "", scheme_form::plain, ""},
      {"over the work budget", "$2b$31$5wJ9ZsUYbTJgdL3mm0k4oei.WEq2rIcHGHaZECQZfqn/3EnJjstE6",
       horse, -1, "", scheme_form::plain, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    char out[schemehash::scheme_value_capacity + 8];
    std::memset(out, 0x5c, sizeof out);
    schemehash::scheme_update u{};
    std::memset(&u, 0x5c, sizeof u);
    EXPECT_EQ(schemehash::scheme_verify_update_make(bytes(c.password), size32(c.password),
                                                    c.stored.c_str(), nullptr, &p, &u, out,
                                                    schemehash::scheme_value_capacity),
              c.result);
    const std::string prefix = c.prefix;
    if (c.result == 0) {
      EXPECT_STREQ(verdict_name(u.judgement.verdict), c.verdict);
      EXPECT_EQ(u.form, c.form);
      EXPECT_EQ(u.error.status, schemehash::scheme_status::ok);
    }
    if (prefix.empty()) {
      EXPECT_EQ(u.length, 0U);
      for (char b : out) ASSERT_EQ(b, 0x5c) << "out is not written";
      continue;
    }
    ASSERT_EQ(u.length, std::strlen(out));
    EXPECT_EQ(std::string(out).rfind(prefix, 0), 0U) << out;
    for (std::size_t k = schemehash::scheme_value_capacity; k < sizeof out; ++k) {
      EXPECT_EQ(out[k], 0x5c);
    }
    // The new value is the password's, in the stored value's form, and
    // meets the policy.
    EXPECT_EQ(schemehash::scheme_verify(bytes(horse), size32(horse), out), 0);
    schemehash::scheme_info info{};
    ASSERT_EQ(schemehash::scheme_identify(out, &info), 0);
    EXPECT_EQ(info.form, c.form);
    EXPECT_EQ(verdict_of(p, out), "ok: ");
  }
}

TEST(Policy, SaysWhyNoNewValueWasWritten) {
  const std::string weak_ldap = "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs";
  // APR1 has no name in the ldap form: nothing is written, and the call
  // still says the value needs an update.
  const scheme_policy apr1 = policy_of("default APR1");
  char out[64];
  std::memset(out, 0x5c, sizeof out);
  schemehash::scheme_update u{};
  EXPECT_EQ(schemehash::scheme_verify_update_make(bytes(horse), size32(horse), weak_ldap.c_str(),
                                                  nullptr, &apr1, &u, out, sizeof out),
            0);
  EXPECT_EQ(u.judgement.verdict, scheme_verdict::needs_update);
  EXPECT_STREQ(u.judgement.reason, "{SSHA} is not accepted");
  EXPECT_EQ(u.form, scheme_form::ldap);
  EXPECT_EQ(u.length, 0U);
  EXPECT_EQ(u.error.status, schemehash::scheme_status::no_name_in_form);
  EXPECT_EQ(out[0], '\0');
  for (std::size_t k = 1; k < sizeof out; ++k) ASSERT_EQ(out[k], 0x5c);

  // Too little room: the empty string, and the status.
  const scheme_policy ssha512 = policy_of("default SSHA512");
  std::memset(out, 0x5c, sizeof out);
  EXPECT_EQ(schemehash::scheme_verify_update_make(bytes(horse), size32(horse), weak_ldap.c_str(),
                                                  nullptr, &ssha512, &u, out, 40),
            0);
  EXPECT_EQ(u.error.status, schemehash::scheme_status::output_too_small);
  EXPECT_EQ(u.length, 0U);
  EXPECT_EQ(out[0], '\0');
  for (std::size_t k = 40; k < sizeof out; ++k) ASSERT_EQ(out[k], 0x5c);
  // No room at all, and no buffer.
  EXPECT_EQ(schemehash::scheme_verify_update_make(bytes(horse), size32(horse), weak_ldap.c_str(),
                                                  nullptr, &ssha512, &u, nullptr, 0),
            0);
  EXPECT_NE(u.error.status, schemehash::scheme_status::ok);

  // The arguments.
  EXPECT_EQ(schemehash::scheme_verify_update_make(bytes(horse), size32(horse), weak_ldap.c_str(),
                                                  nullptr, nullptr, &u, out, sizeof out),
            -1);
  EXPECT_EQ(schemehash::scheme_verify_update_make(bytes(horse), size32(horse), weak_ldap.c_str(),
                                                  nullptr, &ssha512, nullptr, out, sizeof out),
            -1);
  EXPECT_EQ(schemehash::scheme_verify_update_make(bytes(horse), size32(horse), nullptr, nullptr,
                                                  &ssha512, &u, out, sizeof out),
            -1);
  EXPECT_EQ(schemehash::scheme_verify_update_make(nullptr, 3, weak_ldap.c_str(), nullptr, &ssha512,
                                                  &u, out, sizeof out),
            -1);
  schemehash::scheme_error e{};
  EXPECT_EQ(schemehash::scheme_policy_make(nullptr, scheme_form::plain, bytes(horse), size32(horse),
                                           out, sizeof out, &e),
            -1);
  EXPECT_EQ(e.status, schemehash::scheme_status::bad_argument);
}

// A PostgreSQL md5 value is checked for the user's name it is given, and
// without one is not checked at all; a refused check says why.
TEST(Policy, ChecksAValueForItsUserAndSaysWhyItWasNotChecked) {
  const scheme_policy ssha512 = policy_of("default SSHA512");
  const std::string pg_md5 = "md527d601e4766ef321bab4559b3758b31c";  // "correct horse", alice
  char out[schemehash::scheme_value_capacity];
  schemehash::scheme_update u{};
  EXPECT_EQ(schemehash::scheme_verify_update_make(bytes(horse), size32(horse), pg_md5.c_str(),
                                                  "alice", &ssha512, &u, out, sizeof out),
            0);
  EXPECT_EQ(u.judgement.verdict, scheme_verdict::needs_update);
  ASSERT_GT(u.length, 0U);
  EXPECT_EQ(std::string(out).rfind("{SSHA512}", 0), 0U) << out;
  EXPECT_EQ(schemehash::scheme_verify_update_make(bytes(horse), size32(horse), pg_md5.c_str(),
                                                  "bob", &ssha512, &u, out, sizeof out),
            1);
  const struct {
    const char* stored;
    const char* user;
    scheme_status status;
  } refused[] = {
      {pg_md5.c_str(), nullptr, scheme_status::needs_user},
      {"{SSHA}Ki+Q9Ri8", nullptr, scheme_status::unreadable},
      {"$2b$31$5wJ9ZsUYbTJgdL3mm0k4oei.WEq2rIcHGHaZECQZfqn/3EnJjstE6", "alice",
       scheme_status::over_work_budget},
      {nullptr, nullptr, scheme_status::bad_argument},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.stored == nullptr ? "null" : c.stored);
    EXPECT_EQ(schemehash::scheme_verify_update_make(bytes(horse), size32(horse), c.stored, c.user,
                                                    &ssha512, &u, out, sizeof out),
              -1);
    EXPECT_EQ(u.error.status, c.status);
    EXPECT_EQ(u.length, 0U);
  }
}

// Reading a policy, judging and checking allocate nothing (the default's
// Argon2 aside, which takes its memory as scheme_make does).
TEST(Policy, NothingAllocates) {
  scheme_policy p{};
  scheme_policy_error e{};
  schemehash::scheme_judgement j{};
  schemehash::scheme_update u{};
  char out[schemehash::scheme_value_capacity];
  {
    const heap_switch::scope watch(0);
    EXPECT_EQ(schemehash::scheme_policy_parse(site_policy.data(), size32(site_policy), &p, &e), 0);
    EXPECT_EQ(schemehash::scheme_policy_builtin(&p), 0);
    EXPECT_EQ(schemehash::scheme_policy_judge_stored("{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs", &p,
                                                     nullptr, &j),
              0);
  }
  EXPECT_EQ(heap_switch::seen.malloc_calls, 0U);
  const scheme_policy ssha512 = policy_of("default SSHA512");
  {
    const heap_switch::scope watch(0);
    EXPECT_EQ(schemehash::scheme_verify_update_make(bytes(horse), size32(horse),
                                                    "{SSHA}Ki+Q9Ri8Nn2QN1jUbcaqfsgK/pJOYUNs",
                                                    nullptr, &ssha512, &u, out, sizeof out),
              0);
  }
  EXPECT_EQ(heap_switch::seen.malloc_calls, 0U);
  EXPECT_GT(u.length, 0U);
}

}  // namespace
