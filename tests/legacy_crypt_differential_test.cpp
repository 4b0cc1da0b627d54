// Differential tests of the old crypt(3) schemes against the system's crypt
// library, libxcrypt's crypt_rn: random passwords (every byte value but NUL,
// 0 to 100 bytes, some of them runs of bytes with the top bit set) and random
// valid settings in every form the crypt library reads: traditional DES,
// bigcrypt and BSDi; sha1-crypt with low rounds and salts of 1 to 64
// characters; SunMD5 with either separator, with and without a rounds field,
// bare and "$$"; bcrypt's "$2x$". Where this library writes the form, both
// sides make the value from the same setting; for every value crypt_rn makes
// the check must say 0, and agree with crypt_rn for another password and for
// the value with one character changed. Besides: passwords around the crypt
// library's 511-byte limit, and one table of malformed values that are
// unreadable here and never match in crypt_rn either.
//
// Reproducible: SCHEMEHASH_DIFF_SEED picks the seed (printed by every test and
// named in every failure), SCHEMEHASH_CRYPT_DIFF_CASES the number of cases per
// test (a few hundred by default).

#include <crypt.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "crypt_oracle.hpp"
#include "hex_text.hpp"
#include "schemehash/crypt/bcrypt.hpp"
#include "schemehash/crypt/des_crypt.hpp"
#include "schemehash/crypt/sha1_crypt.hpp"
#include "schemehash/crypt/sun_md5.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash_test::crypt_matches;
using schemehash_test::crypt_of;

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash::des_crypt_variant;
using schemehash::sun_md5_variant;

constexpr const char* crypt_alphabet =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::uint64_t seed() { return schemehash_test::diff_seed(20261224); }
std::uint64_t cases(std::uint64_t quick) { return schemehash_test::crypt_diff_cases(quick); }

void announce(const char* what, std::uint64_t n) {
  schemehash_test::announce_cases(what, n, seed());
}

std::string printable(const std::string& s) { return schemehash_test::to_hex(bytes(s), s.size()); }

// Passwords of 0 to 100 bytes, none of them NUL: any byte; runs of bytes
// with the top bit set (which DES drops, and "$2x$" sign-extends); or
// printable text.
std::string random_password(std::mt19937_64& rng) {
  std::string pw(static_cast<std::size_t>(rng() % 101), '\0');
  switch (rng() % 4) {
    case 0:
      for (auto& c : pw)
        c = static_cast<char>(rng() % 3 == 0 ? 0x20 + rng() % 95 : 0x80 + rng() % 128);
      break;
    case 1:
      for (auto& c : pw) c = static_cast<char>(0x20 + rng() % 95);
      break;
    default:
      for (auto& c : pw) c = static_cast<char>(1 + rng() % 255);
      break;
  }
  return pw;
}

std::string random_text(std::mt19937_64& rng, std::size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = crypt_alphabet[rng() % 64];
  return s;
}

// Whether crypt_rn could spend long on a value: a BSDi count above 2^16, a
// bcrypt cost above 8, or rounds of five digits or more for sha1-crypt or
// SunMD5 (a changed '$' can run the rounds into a salt of digits).
bool costly(const std::string& v) {
  if (v.size() >= 5 && v[0] == '_') {
    std::uint32_t count = 0;
    for (unsigned i = 0; i < 4; ++i) {
      const char* at = std::strchr(crypt_alphabet, v[1 + i]);
      count |= static_cast<std::uint32_t>(at != nullptr && *at != '\0' ? at - crypt_alphabet : 0)
               << (6 * i);
    }
    if (count > 65536U) return true;
  }
  if (v.size() >= 6 && v[0] == '$' && v[1] == '2' && v[4] >= '0' && v[4] <= '9' && v[5] >= '0' &&
      v[5] <= '9' && (v[4] - '0') * 10 + (v[5] - '0') > 8) {
    return true;
  }
  for (const std::string rounds : {"$sha1$", "$md5,rounds=", "$md5$rounds="}) {
    if (v.compare(0, rounds.size(), rounds) == 0) {
      std::size_t digits = 0;
      while (rounds.size() + digits < v.size() && v[rounds.size() + digits] >= '0' &&
             v[rounds.size() + digits] <= '9') {
        ++digits;
      }
      if (digits >= 5) return true;
    }
  }
  return false;
}

// One character of a stored value changed to a random byte other than NUL,
// so that crypt_rn does not spend long on the result.
std::string mutated(std::mt19937_64& rng, const std::string& stored) {
  for (;;) {
    std::string s = stored;
    s[static_cast<std::size_t>(rng() % s.size())] = static_cast<char>(1 + rng() % 255);
    if (!costly(s)) return s;
  }
}

// Another password: the first byte's key bit 0x02 flipped (a bit that DES
// keeps), or one byte for the empty one.
std::string other_password(const std::string& pw) {
  if (pw.empty()) return "x";
  std::string o = pw;
  o[0] = static_cast<char>(o[0] ^ 0x02);
  return o;
}

using check_fn = std::int32_t (*)(const std::uint8_t*, std::uint32_t, const char*);

// The checks of one value that crypt_rn made: 0 for its password, and what
// crypt_rn says for another password and for the value changed. Empty when
// all agree, else what went wrong.
std::string check_agrees(check_fn check, std::mt19937_64& rng, const std::string& pw,
                         const std::string& value) {
  if (check(bytes(pw), size32(pw), value.c_str()) != 0) return "no match for its own password";
  const std::string other = other_password(pw);
  const std::int32_t o = check(bytes(other), size32(other), value.c_str());
  if (o == -1 || (o == 0) != crypt_matches(other, value)) {
    return "another password " + printable(other) + " -> " + std::to_string(o);
  }
  const std::string changed = mutated(rng, value);
  const std::int32_t c = check(bytes(pw), size32(pw), changed.c_str());
  if ((c == 0) != crypt_matches(pw, changed)) {
    return "changed value " + changed + " -> " + std::to_string(c);
  }
  return "";
}

TEST(LegacyCryptDifferential, DesCryptMatchesCryptRn) {
  const std::uint64_t n = cases(300) * 4;
  announce("DES crypt", n);
  std::mt19937_64 rng(seed());
  for (std::uint64_t c = 0; c < n; ++c) {
    const std::string pw = random_password(rng);
    const auto variant = static_cast<des_crypt_variant>(rng() % 3);
    const bool bsdi = variant == des_crypt_variant::bsdi;
    const std::string salt = random_text(rng, bsdi ? 4 : 2);
    // BSDi counts mostly small, sometimes up to 2^14, sometimes 0.
    const std::uint32_t count = !bsdi            ? 0U
                                : rng() % 8 == 0 ? 0U
                                : rng() % 4 == 0 ? static_cast<std::uint32_t>(rng() % 16384)
                                                 : static_cast<std::uint32_t>(1 + rng() % 64);
    std::string setting;
    if (bsdi) {
      setting = "_";
      for (unsigned i = 0; i < 4; ++i) setting += crypt_alphabet[(count >> (6 * i)) & 63U];
      setting += salt;
    } else {
      // Twelve characters past the salt make crypt_rn take bigcrypt.
      setting = variant == des_crypt_variant::bigcrypt ? salt + "............" : salt;
    }
    const std::string want = crypt_of(pw, setting);
    char out[schemehash::des_crypt_max_length + 1];
    const std::int32_t r = schemehash::des_crypt_make(bytes(pw), size32(pw), variant, salt.c_str(),
                                                      count, out, sizeof out);
    const std::string got = r > 0 ? std::string(out) : "(refused)";
    const std::string why = got != want ? "made values differ"
                                        : check_agrees(schemehash::des_crypt_check, rng, pw, want);
    if (!why.empty()) {
      ADD_FAILURE() << "seed " << seed() << " case " << c << " setting " << setting << " password "
                    << printable(pw) << ": " << why << "\n  ours   " << got << "\n  crypt  "
                    << want;
      return;
    }
  }
}

TEST(LegacyCryptDifferential, Sha1CryptMatchesCryptRn) {
  const std::uint64_t n = cases(300);
  announce("sha1-crypt", n);
  std::mt19937_64 rng(seed() + 1);
  for (std::uint64_t c = 0; c < n; ++c) {
    const std::string pw = random_password(rng);
    const std::string salt = random_text(rng, 1 + rng() % 64);
    const auto rounds = static_cast<std::uint32_t>(rng() % 8 == 0 ? rng() % 2 : rng() % 300);
    const std::string setting =
        "$sha1$" + std::to_string(rounds) + "$" + salt + (rng() % 2 == 0 ? "$" : "");
    const std::string want = crypt_of(pw, setting);
    char out[schemehash::sha1_crypt_max_length + 1];
    const std::int32_t r =
        schemehash::sha1_crypt_make(bytes(pw), size32(pw), salt.c_str(), rounds, out, sizeof out);
    const std::string got = r > 0 ? std::string(out) : "(refused)";
    const std::string why = got != want ? "made values differ"
                                        : check_agrees(schemehash::sha1_crypt_check, rng, pw, want);
    if (!why.empty()) {
      ADD_FAILURE() << "seed " << seed() << " case " << c << " setting " << setting << " password "
                    << printable(pw) << ": " << why << "\n  ours   " << got << "\n  crypt  "
                    << want;
      return;
    }
  }
}

// Every setting form the crypt library reads: "$md5$" or "$md5,", "rounds=N$"
// or none, a salt of 0 to 16 characters, and a closing '$' (the "$$" form)
// or none. Only "$md5$" without rounds and "$md5," with them are made here.
TEST(LegacyCryptDifferential, SunMd5MatchesCryptRn) {
  const std::uint64_t n = cases(300) / 2;
  announce("SunMD5", n);
  std::mt19937_64 rng(seed() + 2);
  for (std::uint64_t c = 0; c < n; ++c) {
    const std::string pw = random_password(rng);
    const bool comma = rng() % 2 == 0;
    const auto rounds = rng() % 3 == 0 ? 0U : static_cast<std::uint32_t>(1 + rng() % 300);
    const std::string salt = random_text(rng, rng() % 17);
    const bool doubled = rng() % 2 == 0;
    std::string setting = comma ? "$md5," : "$md5$";
    if (rounds != 0) setting += "rounds=" + std::to_string(rounds) + "$";
    setting += salt;
    if (doubled) setting += "$";
    const std::string want = crypt_of(pw, setting);
    std::string got = "(not made here)";
    if (comma == (rounds != 0)) {
      char out[schemehash::sun_md5_max_length + 1];
      const std::int32_t r = schemehash::sun_md5_make(
          bytes(pw), size32(pw), doubled ? sun_md5_variant::doubled : sun_md5_variant::bare,
          salt.c_str(), rounds, out, sizeof out);
      got = r > 0 ? std::string(out) : "(refused)";
    }
    const std::string why = got != want && got != "(not made here)"
                                ? "made values differ"
                                : check_agrees(schemehash::sun_md5_check, rng, pw, want);
    if (!why.empty()) {
      ADD_FAILURE() << "seed " << seed() << " case " << c << " setting " << setting << " password "
                    << printable(pw) << ": " << why << "\n  ours   " << got << "\n  crypt  "
                    << want;
      return;
    }
  }
}

// "$2x$" values that crypt_rn makes from random salts at cost 4, checked.
TEST(LegacyCryptDifferential, Bcrypt2xChecksAsCryptRn) {
  const std::uint64_t n = cases(300) / 3;
  announce("bcrypt $2x$", n);
  std::mt19937_64 rng(seed() + 3);
  for (std::uint64_t c = 0; c < n; ++c) {
    const std::string pw = random_password(rng);
    std::string salt(22, '\0');
    for (auto& ch : salt) ch = schemehash::bcrypt_alphabet[rng() % 64];
    const std::string setting = "$2x$04$" + salt;
    const std::string want = crypt_of(pw, setting);
    const std::string why = want == "(null)"
                                ? "crypt_rn refused the setting"
                                : check_agrees(schemehash::bcrypt_check, rng, pw, want);
    if (!why.empty()) {
      ADD_FAILURE() << "seed " << seed() << " case " << c << " setting " << setting << " password "
                    << printable(pw) << ": " << why << "\n  crypt  " << want;
      return;
    }
  }
}

// Around the crypt library's limit of 511 bytes: both take or refuse the
// same passwords, and make the same values of those they take.
TEST(LegacyCryptDifferential, LongPasswordsAsCryptRnTakesThem) {
  std::mt19937_64 rng(seed() + 4);
  for (std::size_t len = 505; len <= 515; ++len) {
    std::string pw(len, '\0');
    for (auto& ch : pw) ch = static_cast<char>(1 + rng() % 255);
    SCOPED_TRACE(len);
    char out[400];
    auto made = [&](std::int32_t r) { return r > 0 ? std::string(out) : std::string("(null)"); };
    EXPECT_EQ(made(schemehash::des_crypt_make(bytes(pw), size32(pw), des_crypt_variant::traditional,
                                              "ab", 0, out, sizeof out)),
              crypt_of(pw, "ab"));
    EXPECT_EQ(made(schemehash::des_crypt_make(bytes(pw), size32(pw), des_crypt_variant::bigcrypt,
                                              "ab", 0, out, sizeof out)),
              crypt_of(pw, "ab............"));
    EXPECT_EQ(made(schemehash::des_crypt_make(bytes(pw), size32(pw), des_crypt_variant::bsdi,
                                              "abcd", 7, out, sizeof out)),
              crypt_of(pw, "_5...abcd"));
    EXPECT_EQ(made(schemehash::sha1_crypt_make(bytes(pw), size32(pw), "salt", 3, out, sizeof out)),
              crypt_of(pw, "$sha1$3$salt"));
    EXPECT_EQ(made(schemehash::sun_md5_make(bytes(pw), size32(pw), sun_md5_variant::doubled, "salt",
                                            0, out, sizeof out)),
              crypt_of(pw, "$md5$salt$"));
  }
}

// One table of malformed values of every scheme here: each is unreadable
// (-1) to its module's check, and crypt_rn matches it for no password tried
// either, so that nothing the crypt library reads is refused. The values
// past the bounds on the rounds are left to the unit tests, as crypt_rn
// would spend minutes on them.
TEST(LegacyCryptDifferential, MalformedValuesAreUnreadableAndNeverMatchInCryptRn) {
  const std::string sha1_hash = "cjWYY8m.GxzIaOChpqX.LIZkGuOY";
  const std::string md5_hash = "0XWUyO5foTuTHGCTvb49N1";
  const struct {
    check_fn check;
    std::string stored;
  } rows[] = {
      {schemehash::des_crypt_check, "abmF1QH4PEr."},
      {schemehash::des_crypt_check, "abmF1QH4PEr.E."},
      {schemehash::des_crypt_check, "ab2wHQ4RTFVKI3cyxPgr4a7"},
      {schemehash::des_crypt_check, "ab$F1QH4PEr.E"},
      {schemehash::des_crypt_check, "ab" + std::string(11 * 17, '.')},
      {schemehash::des_crypt_check, "_J9..CCCCBeguG7nmIe"},
      {schemehash::des_crypt_check, "_J9..CCCCBeguG7nmIew."},
      {schemehash::des_crypt_check, "_J9.$CCCCBeguG7nmIew"},
      {schemehash::sha1_crypt_check, "$sha1$$saltsalt$" + sha1_hash},
      {schemehash::sha1_crypt_check, "$sha1$024680$saltsalt$" + sha1_hash},
      {schemehash::sha1_crypt_check, "$sha1$+24680$saltsalt$" + sha1_hash},
      {schemehash::sha1_crypt_check, "$sha1$24680$$" + sha1_hash},
      {schemehash::sha1_crypt_check, "$sha1$24680$saltsalt$$" + sha1_hash},
      {schemehash::sha1_crypt_check, "$sha1$24680$saltsalt$" + sha1_hash.substr(1)},
      {schemehash::sha1_crypt_check, "$sha1$24680$sa:tsalt$" + sha1_hash},
      {schemehash::sun_md5_check, "$md5x$9ZLwtuTO$$" + md5_hash},
      {schemehash::sun_md5_check, "$md5,rounds=0$9ZLwtuTO$$" + md5_hash},
      {schemehash::sun_md5_check, "$md5,rounds=05$9ZLwtuTO$$" + md5_hash},
      {schemehash::sun_md5_check, "$md5,rounds=$9ZLwtuTO$$" + md5_hash},
      {schemehash::sun_md5_check, "$md5,rounds=5abc$$" + md5_hash},
      {schemehash::sun_md5_check, "$md5$9ZLwtuTO$$$" + md5_hash},
      {schemehash::sun_md5_check, "$md5$9ZLw:uTO$$" + md5_hash},
      {schemehash::sun_md5_check, "$md5$9ZLwtuTO$$" + md5_hash + "."},
      {schemehash::sun_md5_check, "$md5$" + std::string(355, 's') + "$$" + md5_hash},
      {schemehash::bcrypt_check, "$2x$03$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
      {schemehash::bcrypt_check, "$2x$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOe"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.stored);
    for (const std::string pw : {"", "password", "U*U"}) {
      EXPECT_EQ(r.check(bytes(pw), size32(pw), r.stored.c_str()), -1);
      EXPECT_FALSE(crypt_matches(pw, r.stored));
    }
  }
}

}  // namespace
