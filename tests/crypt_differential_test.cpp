// Differential tests of the crypt family against the system's crypt library,
// libxcrypt's crypt_rn: random passwords (every byte value but NUL, 0 to 100
// bytes, so that bcrypt's 72-byte edge is crossed), random salts, and for
// bcrypt the three prefixes and costs 4 to 6. Both sides make the value from
// the same setting; the check must then agree with crypt_rn's, also for
// stored values with one character changed.
//
// Reproducible: SCHEMEHASH_DIFF_SEED picks the seed (printed by every test and
// named in every failure), SCHEMEHASH_CRYPT_DIFF_CASES the number of cases per
// test (a few hundred by default; bcrypt's cost makes each case slow).

#include <crypt.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "hex_text.hpp"
#include "schemehash/crypt/bcrypt.hpp"

namespace {

using schemehash::bcrypt_variant;

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 0) : fallback;
}

std::uint64_t seed() { return env_number("SCHEMEHASH_DIFF_SEED", 20261224); }
std::uint64_t cases(std::uint64_t quick) {
  return env_number("SCHEMEHASH_CRYPT_DIFF_CASES", quick);
}

void announce(const char* what, std::uint64_t n) {
  std::printf("%s: %llu cases, SCHEMEHASH_DIFF_SEED=%llu\n", what,
              static_cast<unsigned long long>(n), static_cast<unsigned long long>(seed()));
}

const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}
std::uint32_t size(const std::string& s) { return static_cast<std::uint32_t>(s.size()); }

std::string printable(const std::string& s) { return schemehash_test::to_hex(bytes(s), s.size()); }

// crypt_rn's answer for a setting, or "(null)" when it refuses it.
std::string crypt_of(const std::string& password, const std::string& setting) {
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  const char* r = crypt_rn(password.c_str(), setting.c_str(), &data, sizeof data);
  return r != nullptr ? std::string(r) : std::string("(null)");
}

// What a check through crypt(3) says: a match when crypt_rn gives back the
// stored value itself.
bool crypt_matches(const std::string& password, const std::string& stored) {
  return crypt_of(password, stored) == stored;
}

// Passwords of 0 to 100 bytes, none of them NUL: any byte; or runs of 0xff
// with bytes of the top bit set after them, which is where "$2a$" parts from
// "$2b$"; or printable text.
std::string random_password(std::mt19937_64& rng) {
  std::string pw(rng() % 101, '\0');
  switch (rng() % 4) {
    case 0:
      for (auto& c : pw) c = static_cast<char>(rng() % 5 == 0 ? 0x80 + rng() % 128 : 0xff);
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

std::string random_text(std::mt19937_64& rng, const char* alphabet, std::size_t n) {
  std::string s(n, '\0');
  const std::size_t k = std::strlen(alphabet);
  for (auto& c : s) c = alphabet[rng() % k];
  return s;
}

// One character of a stored value changed to a random byte other than NUL.
std::string mutated(std::mt19937_64& rng, const std::string& stored) {
  std::string s = stored;
  s[rng() % s.size()] = static_cast<char>(1 + rng() % 255);
  return s;
}

TEST(CryptDifferential, BcryptMatchesCryptRn) {
  const std::uint64_t n = cases(300);
  announce("bcrypt", n);
  std::mt19937_64 rng(seed());
  const char* prefixes[] = {"$2a$", "$2b$", "$2y$"};
  for (std::uint64_t c = 0; c < n; ++c) {
    const std::string pw = random_password(rng);
    const auto v = static_cast<std::uint32_t>(rng() % 3);
    const std::uint32_t cost = rng() % 4 == 0 ? 5U + static_cast<std::uint32_t>(rng() % 2) : 4U;
    // Any 22 characters of the alphabet: the last one's unused bits too.
    const std::string salt = random_text(rng, schemehash::bcrypt_alphabet, 22);
    char cost_text[4];
    std::snprintf(cost_text, sizeof cost_text, "%02u$", cost);
    const std::string setting = prefixes[v] + std::string(cost_text) + salt;
    const std::string want = crypt_of(pw, setting);

    char out[61];
    const std::int32_t r = schemehash::bcrypt_make_with_salt_text(
        out, sizeof out, bytes(pw), size(pw), static_cast<bcrypt_variant>(v), cost, salt.c_str());
    const std::string got = r == 60 ? std::string(out) : "(refused)";
    bool ok = got == want && schemehash::bcrypt_check(bytes(pw), size(pw), want.c_str()) == 0;
    // Every third case also checks a longer password and a changed value.
    std::string wrong = want;
    std::int32_t wrong_check = 0;
    if (c % 3 == 0) {
      const std::string other = pw + "!";
      wrong = mutated(rng, want);
      wrong_check = schemehash::bcrypt_check(bytes(pw), size(pw), wrong.c_str());
      ok = ok &&
           schemehash::bcrypt_check(bytes(other), size(other), want.c_str()) ==
               (crypt_matches(other, want) ? 0 : 1) &&
           (wrong_check == 0) == crypt_matches(pw, wrong);
    }
    if (!ok) {
      ADD_FAILURE() << "seed " << seed() << " case " << c << " setting " << setting << " password "
                    << printable(pw) << "\n  ours   " << got << "\n  crypt  " << want
                    << "\n  changed " << wrong << " -> " << wrong_check;
      return;
    }
  }
}

// Our values made from raw salt bytes are settings that crypt_rn reproduces.
TEST(CryptDifferential, BcryptRawSaltValuesAreWhatCryptRnWrites) {
  const std::uint64_t n = cases(300) / 3;
  announce("bcrypt, raw salts", n);
  std::mt19937_64 rng(seed() + 1);
  for (std::uint64_t c = 0; c < n; ++c) {
    const std::string pw = random_password(rng);
    std::uint8_t salt[16];
    for (auto& b : salt) b = static_cast<std::uint8_t>(rng());
    const auto v = static_cast<bcrypt_variant>(rng() % 3);
    char out[61];
    ASSERT_EQ(schemehash::bcrypt_make(out, sizeof out, bytes(pw), size(pw), v, 4, salt), 60);
    ASSERT_EQ(crypt_of(pw, out), out)
        << "seed " << seed() << " case " << c << " password " << printable(pw);
  }
}

}  // namespace
