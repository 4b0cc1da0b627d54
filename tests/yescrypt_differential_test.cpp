// yescrypt, gost-yescrypt and "$7$" against the system's crypt library,
// libxcrypt's crypt_rn and crypt_gensalt_rn: random passwords (every byte
// value but NUL, 0 to 100 bytes), random salts, the settings crypt_gensalt
// makes for every yescrypt cost from 1 to 5 and every "$7$" cost it takes
// that stays cheap, and hand-written settings over the flavors, N, r, p, t
// and salts of 0 to 64 bytes. Both sides make the value from the same
// setting; the check must then agree with crypt_rn's, also for stored values
// with one character of the salt or hash changed, and every setting one
// side refuses the other refuses too.
//
// Reproducible: SCHEMEHASH_DIFF_SEED picks the seed (printed by every test),
// SCHEMEHASH_CRYPT_DIFF_CASES the number of cases per test.

#include <crypt.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypt_oracle.hpp"
#include "schemehash/crypt/scrypt_crypt.hpp"
#include "schemehash/crypt/yescrypt.hpp"
#include "schemehash/kdf/detail/smix_kernel.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash_test::crypt_of;

std::uint64_t seed() { return schemehash_test::diff_seed(20270104); }
std::uint64_t cases(std::uint64_t quick) { return schemehash_test::crypt_diff_cases(quick); }

void announce(const char* what, std::uint64_t n) {
  schemehash_test::announce_cases(what, n, seed());
}

using schemehash_test::bytes;
using schemehash_test::size32;

const char alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Ours for either module, "(null)" when refused.
std::string ours_of(const std::string& password, const std::string& setting) {
  char out[512];
  const std::int32_t n = setting.compare(0, 3, "$7$") == 0
                             ? schemehash::scrypt_crypt_make(bytes(password), size32(password),
                                                             setting.c_str(), out, sizeof out)
                             : schemehash::yescrypt_make(bytes(password), size32(password),
                                                         setting.c_str(), out, sizeof out);
  return n < 0 ? std::string("(null)") : std::string(out, static_cast<std::size_t>(n));
}

std::int32_t ours_check(const std::string& password, const std::string& stored) {
  return stored.compare(0, 3, "$7$") == 0
             ? schemehash::scrypt_crypt_check(bytes(password), size32(password), stored.c_str())
             : schemehash::yescrypt_check(bytes(password), size32(password), stored.c_str());
}

std::string random_password(std::mt19937_64& rng) {
  std::string pw(static_cast<std::size_t>(rng() % 101), '\0');
  const bool printable = rng() % 2 == 0;
  for (auto& c : pw) {
    c = static_cast<char>(printable ? 0x20 + rng() % 95 : 1 + rng() % 255);
  }
  return pw;
}

std::string random_bytes(std::mt19937_64& rng, std::size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// The crypt alphabet's text of `n` random bytes.
std::string salt_text(std::mt19937_64& rng, std::size_t n) {
  const std::string b = random_bytes(rng, n);
  std::string s;
  for (std::size_t i = 0; i < n; i += 3) {
    const std::size_t left = n - i < 3 ? n - i : 3;
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < left; ++k) {
      v |= std::uint32_t{static_cast<std::uint8_t>(b[i + k])} << (8 * k);
    }
    for (std::size_t k = 0; k <= left; ++k) s += alphabet[(v >> (6 * k)) & 63U];
  }
  return s;
}

// A variable field as the settings write it (min as the field takes it).
std::string field(std::uint32_t value, std::uint32_t min) {
  std::uint32_t v = value - min;
  std::uint32_t start = 0;
  std::uint32_t end = 47;
  std::uint32_t chars = 1;
  std::uint32_t bits = 0;
  while (v >= ((end + 1 - start) << bits)) {
    v -= (end + 1 - start) << bits;
    start = end + 1;
    end = start + (62 - end) / 2;
    ++chars;
    bits += 6;
  }
  std::string s(1, alphabet[start + (v >> bits)]);
  while (--chars != 0U) {
    bits -= 6;
    s += alphabet[(v >> bits) & 63U];
  }
  return s;
}

// A cheap hand-written setting: any flavor, log2 N 2 to 9, r 1 to 8, p 1 to
// 4, t 0 to 3, a salt of 0 to 64 bytes, with "$y$" or "$gy$".
std::string hand_setting(std::mt19937_64& rng) {
  const std::uint32_t flavors[] = {0, 1, 47};
  const std::uint32_t flavor = flavors[rng() % 3];
  std::uint32_t n_log2 = 2 + static_cast<std::uint32_t>(rng() % 8);
  const auto r = static_cast<std::uint32_t>(1 + rng() % 8);
  const auto p = static_cast<std::uint32_t>(1 + rng() % 4);
  const std::uint32_t t = flavor == 0 ? 0U : static_cast<std::uint32_t>(rng() % 4);
  if (flavor == 47) {
    while ((std::uint32_t{1} << n_log2) / p < 4) ++n_log2;
  }
  std::string s = rng() % 4 == 0 ? "$gy$" : "$y$";
  s += field(flavor, 0) + field(n_log2, 1) + field(r, 1);
  const std::uint32_t mask = (p != 1 ? 1U : 0U) | (t != 0 ? 2U : 0U);
  if (mask != 0U) {
    s += field(mask, 1);
    if (p != 1) s += field(p, 2);
    if (t != 0) s += field(t, 1);
  }
  return s + "$" + salt_text(rng, static_cast<std::size_t>(rng() % 65));
}

std::string gensalt(const char* prefix, unsigned long cost, const std::string& random) {
  char out[CRYPT_GENSALT_OUTPUT_SIZE];
  const char* r = crypt_gensalt_rn(prefix, cost, random.data(), static_cast<int>(random.size()),
                                   out, sizeof out);
  return r != nullptr ? std::string(r) : std::string("(null)");
}

// Makes the value both ways and compares; then the check of the value, of
// another password and of the value with one character of its salt or hash
// changed, against crypt_rn's answer.
void agree(std::mt19937_64& rng, const std::string& pw, const std::string& setting) {
  SCOPED_TRACE("setting " + setting);
  const std::string theirs = crypt_of(pw, setting);
  const std::string ours = ours_of(pw, setting);
  ASSERT_EQ(ours, theirs);
  if (ours == "(null)") return;
  EXPECT_EQ(ours_check(pw, ours), 0);
  EXPECT_EQ(ours_check(pw + "!", ours), 1);
  std::string changed = ours;
  const std::size_t salt_start = ours.find('$', ours[1] == 'g' ? 4 : 3) + 1;
  const std::size_t at = salt_start + static_cast<std::size_t>(rng() % (ours.size() - salt_start));
  changed[at] = static_cast<char>(1 + rng() % 255);
  SCOPED_TRACE("changed " + changed);
  const bool crypt_matches = crypt_of(pw, changed) == changed;
  const std::int32_t result = ours_check(pw, changed);
  EXPECT_EQ(result == 0, crypt_matches) << "check said " << result;
}

TEST(YescryptDifferential, GensaltSettingsForEveryCost) {
  const std::uint64_t n = cases(40);
  announce("yescrypt, crypt_gensalt costs 1 to 5", n);
  std::mt19937_64 rng(seed());
  for (std::uint64_t c = 0; c < n; ++c) {
    const auto cost = static_cast<unsigned long>(1 + c % 5);
    const char* prefix = rng() % 3 == 0 ? "$gy$" : "$y$";
    const std::string random = random_bytes(rng, 16 + static_cast<std::size_t>(rng() % 49));
    const std::string setting = gensalt(prefix, cost, random);
    ASSERT_NE(setting, "(null)");
    // Ours makes the same setting from the same bytes.
    char mine[160];
    ASSERT_GT(
        schemehash::yescrypt_setting_make(
            prefix[1] == 'g' ? schemehash::yescrypt_variant::gost : schemehash::yescrypt_variant::y,
            static_cast<std::uint32_t>(cost), bytes(random), size32(random), mine, sizeof mine),
        0);
    EXPECT_EQ(std::string(mine), setting);
    SCOPED_TRACE("case " + std::to_string(c));
    agree(rng, random_password(rng), setting);
  }
}

TEST(YescryptDifferential, HandWrittenSettings) {
  const std::uint64_t n = cases(300);
  announce("yescrypt, hand-written settings", n);
  std::mt19937_64 rng(seed() + 1);
  for (std::uint64_t c = 0; c < n; ++c) {
    SCOPED_TRACE("case " + std::to_string(c));
    agree(rng, random_password(rng), hand_setting(rng));
  }
}

// "$7$": crypt_gensalt's cheapest cost (6: 32 MiB) a few times, and
// hand-written settings with small N, r and p and salts of any printable
// text, `$` and characters the crypt library refuses included.
TEST(YescryptDifferential, SevenSettings) {
  const std::uint64_t n = cases(200);
  announce("$7$", n);
  std::mt19937_64 rng(seed() + 2);
  for (std::uint64_t c = 0; c < n; ++c) {
    SCOPED_TRACE("case " + std::to_string(c));
    std::string setting;
    if (c % 50 == 0) {
      setting = gensalt("$7$", 6, random_bytes(rng, 16));
      ASSERT_NE(setting, "(null)");
    } else {
      setting = "$7$";
      setting += alphabet[1 + rng() % 10];
      for (std::uint32_t v :
           {static_cast<std::uint32_t>(1 + rng() % 8), static_cast<std::uint32_t>(1 + rng() % 3)}) {
        for (int k = 0; k < 5; ++k, v >>= 6) setting += alphabet[v & 63U];
      }
      const std::size_t len = static_cast<std::size_t>(rng() % 40);
      for (std::size_t i = 0; i < len; ++i) {
        const std::uint64_t pick = rng() % 20;
        setting += pick == 0   ? '$'
                   : pick == 1 ? static_cast<char>(0x21 + rng() % 94)
                               : alphabet[rng() % 64];
      }
    }
    agree(rng, random_password(rng), setting);
  }
}

// The text of `setting` up to its salt: the parameters and their `$`.
std::string params_of(const std::string& setting) {
  if (setting.compare(0, 3, "$7$") == 0) return setting.substr(0, 14);
  return setting.substr(0, setting.find('$', setting[1] == 'g' ? 4 : 3) + 1);
}

// Several values at once: groups of 1 to scrypt_many_max values of one
// setting's parameters (hand-written "$y$" ones, crypt_gensalt's cost 1 and
// 5, "$7$" with small N, r and p), each value with a salt and a password of
// its own and, for yescrypt, "$y$" and "$gy$" mixed, under every SMix
// kernel: every value is exactly what crypt_rn gives for it.
TEST(YescryptDifferential, ManyValuesAtOnceAgreeWithCryptRn) {
  using schemehash::detail::smix_kernel;
  const std::uint64_t n = cases(24);
  announce("yescrypt and $7$, several values at once", n);
  std::mt19937_64 rng(seed() + 3);
  for (const smix_kernel k :
       {smix_kernel::portable, smix_kernel::sse2, smix_kernel::avx2, smix_kernel::avx512}) {
    if (!schemehash::detail::smix_force_kernel(k)) continue;
    SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(k)));
    for (std::uint64_t c = 0; c < n; ++c) {
      SCOPED_TRACE("case " + std::to_string(c));
      const auto count = static_cast<std::uint32_t>(1 + rng() % schemehash::scrypt_many_max);
      const std::uint64_t kind = c % 4;
      const std::string params =
          kind == 0   ? params_of(gensalt(c % 8 == 0 ? "$y$" : "$gy$", c % 8 == 0 ? 5 : 1,
                                          random_bytes(rng, 16)))
          : kind == 1 ? params_of(hand_setting(rng))
          : kind == 2 ? params_of(hand_setting(rng))
                      : std::string("$7$") + alphabet[2 + rng() % 8] + alphabet[1 + rng() % 8] +
                            "...." + alphabet[1 + rng() % 3] + "....";
      const bool seven = kind == 3;
      std::vector<std::string> settings;
      std::vector<std::string> pws;
      for (std::uint32_t i = 0; i < count; ++i) {
        std::string setting = params;
        if (!seven && rng() % 2 == 0) {
          // The other variant, with the same parameters.
          setting = setting[1] == 'g' ? "$y$" + setting.substr(4) : "$gy$" + setting.substr(3);
        }
        settings.push_back(setting + salt_text(rng, static_cast<std::size_t>(rng() % 33)));
        pws.push_back(random_password(rng));
      }
      std::vector<const std::uint8_t*> pw_bytes;
      std::vector<std::uint32_t> lengths;
      std::vector<const char*> setting_texts;
      std::vector<std::string> outs(count, std::string(512, '\xee'));
      std::vector<char*> out_texts;
      for (std::uint32_t i = 0; i < count; ++i) {
        pw_bytes.push_back(bytes(pws[i]));
        lengths.push_back(size32(pws[i]));
        setting_texts.push_back(settings[i].c_str());
        out_texts.push_back(outs[i].data());
      }
      SCOPED_TRACE("parameters " + params + ", " + std::to_string(count) + " values");
      const std::int32_t made =
          seven
              ? schemehash::scrypt_crypt_make_many(nullptr, pw_bytes.data(), lengths.data(),
                                                   setting_texts.data(), count, out_texts.data(),
                                                   512)
              : schemehash::yescrypt_make_many(nullptr, pw_bytes.data(), lengths.data(),
                                               setting_texts.data(), count, out_texts.data(), 512);
      ASSERT_EQ(made, 0);
      for (std::uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE("value " + std::to_string(i) + ": " + settings[i]);
        EXPECT_EQ(std::string(outs[i].c_str()), crypt_of(pws[i], settings[i]));
      }
    }
  }
  schemehash::detail::smix_force_kernel(smix_kernel::automatic);
}

// Settings that crypt_rn refuses; ours refuse them too (the rows of
// yescrypt_test.cpp's table that are not this library's own limits).
TEST(YescryptDifferential, MalformedSettingsRefusedByBoth) {
  const char* rows[] = {
      "$y$",
      "$y$j9T",
      "$y$j9$PKXc3hCOSyMqdaEQArI62/$",
      "$y$095$abcd",
      "$y$i95$abcd",
      "$y$j.5$abcd",
      "$y$jT5$abcd",
      "$y$j751.$abcd",
      "$y$j755.$abcd",
      "$y$j75.$abcd",
      "$y$.75/.$abcd",
      "$y$j0..0$abcd",
      "$y$j75$abcde",
      "$y$j75$az",
      "$y$j75$ab-d",
      "$gy$j75$az",
      "$7$/6..../....salt",
      "$7$U6..../....salt",
      "$7$C6...-/....salt",
      "$7$C...../....salt",
      "$7$C6.........salt",
      "$7$C6..../....sa%lt",
      "$7$C6..../....salt$:",
  };
  for (const char* s : rows) {
    SCOPED_TRACE(s);
    EXPECT_EQ(crypt_of("pw", s), "(null)");
    EXPECT_EQ(ours_of("pw", s), "(null)");
  }
}

}  // namespace
