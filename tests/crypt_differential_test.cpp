// Differential tests of the crypt family against the system's crypt library,
// libxcrypt's crypt_rn: random passwords (every byte value but NUL, 0 to 100
// bytes, so that bcrypt's 72-byte edge is crossed), random salts, and for
// bcrypt the three prefixes and costs 4 to 6, for SHA-256-crypt and
// SHA-512-crypt rounds mostly just above the minimum and salts of up to 20
// characters (both sides use the first 16); Apache's "$apr1$" against
// `openssl passwd -apr1`, run as a process; and Apache's htpasswd both ways,
// for "$apr1$" and "$2y$"; and bcrypt's values made many at once, each
// against crypt_rn's. Both sides make the value from
// the same setting; the check must then agree with crypt_rn's, also for
// stored values with one character changed.
//
// Reproducible: SCHEMEHASH_DIFF_SEED picks the seed (printed by every test and
// named in every failure), SCHEMEHASH_CRYPT_DIFF_CASES the number of cases per
// test (a few hundred by default; bcrypt's cost makes each case slow).

#include <crypt.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bcrypt_text.hpp"
#include "crypt_oracle.hpp"
#include "hex_text.hpp"
#include "run_process.hpp"
#include "schemehash/cipher/detail/blowfish_kernel.hpp"
#include "schemehash/crypt/bcrypt.hpp"
#include "schemehash/crypt/detail/md5_crypt_lanes.hpp"
#include "schemehash/crypt/detail/sha_crypt_kernel.hpp"
#include "schemehash/crypt/md5_crypt.hpp"
#include "schemehash/crypt/sha_crypt.hpp"
#include "schemehash/digest/detail/sha256_kernel.hpp"
#include "schemehash/digest/detail/sha512_kernel.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash_test::crypt_matches;
using schemehash_test::crypt_of;

// The variant of SHA-crypt on the SHA-2 digest of `bits` bits.
constexpr schemehash::sha_crypt_variant variant_of(std::uint32_t bits) {
  return bits == 256U ? schemehash::sha_crypt_variant::sha256
                      : schemehash::sha_crypt_variant::sha512;
}

using schemehash_test::bcrypt_make_text;

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash::bcrypt_variant;
using schemehash::md5_crypt_variant;

std::uint64_t seed() { return schemehash_test::diff_seed(20261224); }
std::uint64_t cases(std::uint64_t quick) { return schemehash_test::crypt_diff_cases(quick); }

void announce(const char* what, std::uint64_t n) {
  schemehash_test::announce_cases(what, n, seed());
}

std::string printable(const std::string& s) { return schemehash_test::to_hex(bytes(s), s.size()); }

// Passwords of 0 to 100 bytes, none of them NUL: any byte; or runs of 0xff
// with bytes of the top bit set after them, which is where "$2a$" parts from
// "$2b$"; or printable text.
std::string random_password(std::mt19937_64& rng) {
  std::string pw(static_cast<std::size_t>(rng() % 101), '\0');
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
  for (auto& c : s) c = alphabet[static_cast<std::size_t>(rng() % k)];
  return s;
}

// One character of a stored value changed to a random byte other than NUL.
std::string mutated(std::mt19937_64& rng, const std::string& stored) {
  std::string s = stored;
  s[static_cast<std::size_t>(rng() % s.size())] = static_cast<char>(1 + rng() % 255);
  return s;
}

void bcrypt_matches_crypt_rn(const char* name, std::uint64_t n) {
  announce(name, n);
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
    const std::int32_t r = bcrypt_make_text(bytes(pw), size32(pw), static_cast<bcrypt_variant>(v),
                                            cost, salt.c_str(), out, sizeof out);
    const std::string got = r == 60 ? std::string(out) : "(refused)";
    bool ok = got == want && schemehash::bcrypt_check(bytes(pw), size32(pw), want.c_str()) == 0;
    // Every third case also checks a longer password and a changed value.
    std::string wrong = want;
    std::int32_t wrong_check = 0;
    if (c % 3 == 0) {
      const std::string other = pw + "!";
      wrong = mutated(rng, want);
      wrong_check = schemehash::bcrypt_check(bytes(pw), size32(pw), wrong.c_str());
      ok = ok &&
           schemehash::bcrypt_check(bytes(other), size32(other), want.c_str()) ==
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

TEST(CryptDifferential, BcryptMatchesCryptRn) { bcrypt_matches_crypt_rn("bcrypt", cases(300)); }

// The same under each kernel of the expensive key schedule, forced, with
// fewer cases: the kernels also meet every published vector.
TEST(CryptDifferential, BcryptPortableKernelMatchesCryptRn) {
  using schemehash::detail::blowfish_kernel;
  ASSERT_TRUE(schemehash::detail::blowfish_force_kernel(blowfish_kernel::portable));
  bcrypt_matches_crypt_rn("bcrypt, portable kernel", cases(300) / 3);
}
TEST(CryptDifferential, BcryptBmiKernelMatchesCryptRn) {
  using schemehash::detail::blowfish_kernel;
  if (!schemehash::detail::blowfish_force_kernel(blowfish_kernel::bmi)) {
    GTEST_SKIP() << "no BMI1 kernel in this build or on this CPU";
  }
  bcrypt_matches_crypt_rn("bcrypt, BMI1 kernel", cases(300) / 3);
}

// Many values at once: groups of 1 to 6 passwords (random_password's,
// across the 72-byte edge; the second group 0, 1, 72 and 511 bytes), each value with a random salt
// of its own, one prefix and cost a group (4 or 5, the first group 10), made by bcrypt_make_many
// and compared with crypt_rn's value for each setting.
void bcrypt_many_matches_crypt_rn(const char* name, std::uint64_t groups) {
  announce(name, groups);
  std::mt19937_64 rng(seed() + 1U);
  const char* prefixes[] = {"$2a$", "$2b$", "$2y$"};
  for (std::uint64_t g = 0; g < groups; ++g) {
    const auto count = static_cast<std::uint32_t>(g <= 1U ? 4U : 1U + rng() % 6);
    const auto v = static_cast<std::uint32_t>(rng() % 3);
    const std::uint32_t cost = g == 0U ? 10U : 4U + static_cast<std::uint32_t>(rng() % 2);
    char cost_text[4];
    std::snprintf(cost_text, sizeof cost_text, "%02u$", cost);
    std::vector<std::string> pw(count);
    std::vector<std::string> settings(count);
    std::vector<std::array<std::uint8_t, 16>> salts(count);
    std::vector<std::array<char, 61>> out(count);
    std::vector<const std::uint8_t*> passwords(count);
    std::vector<std::uint32_t> lengths(count);
    std::vector<const std::uint8_t*> salt_of(count);
    std::vector<char*> outs(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      pw[i] = random_password(rng);
      if (g == 1U) {
        // The edges side by side: empty, one byte, the key's 72, the longest.
        const std::size_t edge[] = {0, 1, 72, 511};
        pw[i] = std::string(edge[i], static_cast<char>('a' + i));
      }
      const std::string salt = random_text(rng, schemehash::bcrypt_alphabet, 22);
      settings[i] = prefixes[v] + std::string(cost_text) + salt;
      ASSERT_EQ(schemehash::bcrypt_salt_decode(salt.c_str(), salts[i].data()), 0);
      passwords[i] = bytes(pw[i]);
      lengths[i] = size32(pw[i]);
      salt_of[i] = salts[i].data();
      outs[i] = out[i].data();
    }
    ASSERT_EQ(schemehash::bcrypt_make_many(passwords.data(), lengths.data(),
                                           static_cast<bcrypt_variant>(v), cost, salt_of.data(),
                                           count, outs.data(), 61),
              0);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::string want = crypt_of(pw[i], settings[i]);
      if (std::string(out[i].data()) != want) {
        ADD_FAILURE() << "seed " << seed() << " group " << g << " value " << i << " of " << count
                      << " setting " << settings[i] << " password " << printable(pw[i])
                      << "\n  ours   " << out[i].data() << "\n  crypt  " << want;
        return;
      }
    }
  }
}

TEST(CryptDifferential, BcryptManyAtOnceMatchesCryptRn) {
  bcrypt_many_matches_crypt_rn("bcrypt, many at once", cases(100));
}
TEST(CryptDifferential, BcryptManyAtOncePortableKernelMatchesCryptRn) {
  using schemehash::detail::blowfish_kernel;
  ASSERT_TRUE(schemehash::detail::blowfish_force_kernel(blowfish_kernel::portable));
  bcrypt_many_matches_crypt_rn("bcrypt, many at once, portable kernel", cases(100) / 3);
  schemehash::detail::blowfish_force_kernel(blowfish_kernel::automatic);
}
TEST(CryptDifferential, BcryptManyAtOnceBmiKernelMatchesCryptRn) {
  using schemehash::detail::blowfish_kernel;
  if (!schemehash::detail::blowfish_force_kernel(blowfish_kernel::bmi)) {
    GTEST_SKIP() << "no BMI1 kernel in this build or on this CPU";
  }
  bcrypt_many_matches_crypt_rn("bcrypt, many at once, BMI1 kernel", cases(100) / 3);
  schemehash::detail::blowfish_force_kernel(blowfish_kernel::automatic);
}

// Around the crypt library's limit of 511 bytes: both take or refuse the
// same passwords, and make the same values of those they take.
TEST(CryptDifferential, LongPasswordsAsCryptRnTakesThem) {
  std::mt19937_64 rng(seed() + 5);
  for (std::size_t len = 500; len <= 520; ++len) {
    std::string pw(len, '\0');
    for (auto& ch : pw) ch = static_cast<char>(1 + rng() % 255);
    SCOPED_TRACE(len);
    char out[61];
    const std::string b = crypt_of(pw, "$2b$04$abcdefghijklmnopqrstuu");
    EXPECT_EQ(bcrypt_make_text(bytes(pw), size32(pw), bcrypt_variant::b, 4,
                               "abcdefghijklmnopqrstuu", out, sizeof out) == 60
                  ? std::string(out)
                  : "(null)",
              b);
    for (const std::uint32_t bits : {256U, 512U}) {
      char value[schemehash::sha_crypt_max_length + 1];
      const std::string want =
          crypt_of(pw, bits == 256 ? "$5$rounds=1000$NaCl" : "$6$rounds=1000$NaCl");
      EXPECT_EQ(schemehash::sha_crypt_make(bytes(pw), size32(pw), variant_of(bits), "NaCl", 1000,
                                           value, sizeof value) > 0
                    ? std::string(value)
                    : "(null)",
                want);
    }
    const std::string m = crypt_of(pw, "$1$saltsalt");
    EXPECT_EQ(schemehash::md5_crypt_make(bytes(pw), size32(pw), md5_crypt_variant::md5, "saltsalt",
                                         out, sizeof out) > 0
                  ? std::string(out)
                  : "(null)",
              m);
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
    ASSERT_EQ(schemehash::bcrypt_make(bytes(pw), size32(pw), v, 4, salt, out, sizeof out), 60);
    ASSERT_EQ(crypt_of(pw, out), out)
        << "seed " << seed() << " case " << c << " password " << printable(pw);
  }
}

// Random salt texts for "$1$": mostly the crypt alphabet, sometimes longer
// than 8, with a '$' inside, or with any byte at all (which crypt_rn takes or
// refuses by its own rules).
std::string random_md5_salt(std::mt19937_64& rng) {
  std::string s(static_cast<std::size_t>(rng() % 13), '\0');
  for (auto& c : s) {
    const std::uint64_t pick = rng() % 16;
    c = pick == 0 ? '$'
        : pick == 1
            ? static_cast<char>(1 + rng() % 255)
            : "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"[rng() % 64];
  }
  return s;
}

TEST(CryptDifferential, Md5CryptMatchesCryptRn) {
  const std::uint64_t n = cases(300) * 4;
  announce("MD5-crypt", n);
  std::mt19937_64 rng(seed() + 2);
  for (std::uint64_t c = 0; c < n; ++c) {
    const std::string pw = random_password(rng);
    const std::string salt = random_md5_salt(rng);
    const std::string want = crypt_of(pw, "$1$" + salt);
    char out[40];
    const std::int32_t r = schemehash::md5_crypt_make(bytes(pw), size32(pw), md5_crypt_variant::md5,
                                                      salt.c_str(), out, sizeof out);
    const std::string got = r > 0 ? std::string(out) : "(null)";
    bool ok = got == want;
    std::string wrong = want;
    std::int32_t wrong_check = 0;
    if (ok && want != "(null)") {
      const std::string other = pw + "!";
      wrong = mutated(rng, want);
      wrong_check = schemehash::md5_crypt_check(bytes(pw), size32(pw), wrong.c_str());
      ok = schemehash::md5_crypt_check(bytes(pw), size32(pw), want.c_str()) == 0 &&
           schemehash::md5_crypt_check(bytes(other), size32(other), want.c_str()) == 1 &&
           (wrong_check == 0) == crypt_matches(pw, wrong);
    }
    if (!ok) {
      ADD_FAILURE() << "seed " << seed() << " case " << c << " salt " << printable(salt)
                    << " password " << printable(pw) << "\n  ours   " << got << "\n  crypt  "
                    << want << "\n  changed " << wrong << " -> " << wrong_check;
      return;
    }
  }
}

// md5_crypt_make_many under each of its kernels, forced, in groups of 32
// with salts of 0 to 8 characters of the crypt alphabet: every value is
// crypt_rn's for its own setting.
TEST(CryptDifferential, Md5CryptManyMatchesCryptRnUnderEveryKernel) {
  using schemehash::detail::md5_crypt_kernel;
  const char alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (const auto kernel :
       {md5_crypt_kernel::portable, md5_crypt_kernel::avx2, md5_crypt_kernel::avx512}) {
    if (!schemehash::detail::md5_crypt_force_kernel(kernel)) continue;
    const std::uint64_t groups = cases(300) / 32 + 1;
    announce("MD5-crypt, 32 at a time", groups * 32);
    std::mt19937_64 rng(seed() + 6);
    for (std::uint64_t g = 0; g < groups; ++g) {
      std::string pw[32];
      std::string salt[32];
      const std::uint8_t* passwords[32];
      std::uint32_t lengths[32];
      const char* salts[32];
      char out[32][40];
      char* outs[32];
      for (std::uint32_t i = 0; i < 32; ++i) {
        pw[i] = random_password(rng);
        salt[i] = random_text(rng, alphabet, static_cast<std::size_t>(rng() % 9));
        passwords[i] = bytes(pw[i]);
        lengths[i] = size32(pw[i]);
        salts[i] = salt[i].c_str();
        outs[i] = out[i];
      }
      ASSERT_EQ(schemehash::md5_crypt_make_many(passwords, lengths, md5_crypt_variant::md5, salts,
                                                32, outs, 40),
                0);
      for (std::uint32_t i = 0; i < 32; ++i) {
        ASSERT_EQ(std::string(out[i]), crypt_of(pw[i], "$1$" + salt[i]))
            << "kernel " << static_cast<std::uint32_t>(kernel) << " seed " << seed() << " group "
            << g << " value " << i << " salt " << salt[i] << " password " << printable(pw[i]);
      }
    }
  }
  schemehash::detail::md5_crypt_force_kernel(md5_crypt_kernel::automatic);
}

// `openssl passwd -apr1 -salt S -stdin` with the password as its one line
// (so no line feed or carriage return in it) and salts of up to 8 characters
// without '$' (openssl takes a '$' into the salt, Apache stops there).
TEST(CryptDifferential, Apr1MatchesOpensslPasswd) {
  const std::string openssl = SCHEMEHASH_OPENSSL_PROGRAM;
  if (openssl.empty()) GTEST_SKIP() << "no openssl program";
  const std::uint64_t n = cases(300) / 6;
  announce("APR1 against openssl passwd", n);
  std::mt19937_64 rng(seed() + 3);
  for (std::uint64_t c = 0; c < n; ++c) {
    std::string pw = random_password(rng);
    for (auto& ch : pw) {
      if (ch == '\n' || ch == '\r') ch = 'n';
    }
    std::string salt(static_cast<std::size_t>(rng() % 9), '\0');
    for (auto& ch : salt) {
      ch = static_cast<char>(rng() % 4 == 0 ? 0x21 + rng() % 94 : 'a' + rng() % 26);
      if (ch == '$') ch = 's';
    }
    const auto outcome = schemehash_test::run_program(
        openssl.c_str(), {"openssl", "passwd", "-apr1", "-salt", salt, "-stdin"},
        schemehash_test::Stdout::pipe, schemehash_test::Stdin{pw + "\n", ""});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string want = outcome.out.substr(0, outcome.out.find('\n'));
    char out[40];
    ASSERT_GT(schemehash::md5_crypt_make(bytes(pw), size32(pw), md5_crypt_variant::apr1,
                                         salt.c_str(), out, sizeof out),
              0);
    ASSERT_EQ(std::string(out), want) << "seed " << seed() << " case " << c << " salt "
                                      << printable(salt) << " password " << printable(pw);
    ASSERT_EQ(schemehash::md5_crypt_check(bytes(pw), size32(pw), want.c_str()), 0) << want;
  }
}

// Apache's own tool both ways: `htpasswd -vb` accepts our "$apr1$" and "$2y$"
// lines for the right password (exit 0) and refuses them for another (exit
// 3), and the lines `htpasswd -nbm` and `htpasswd -nbB -C 4` make check with
// ours. Passwords are arguments there: no NUL, at most 100 bytes.
TEST(CryptDifferential, HtpasswdAgreesBothWays) {
  const std::string htpasswd = SCHEMEHASH_HTPASSWD_PROGRAM;
  if (htpasswd.empty()) GTEST_SKIP() << "no htpasswd program";
  const std::uint64_t n = cases(300) / 15;
  announce("htpasswd both ways", n);
  std::mt19937_64 rng(seed() + 4);
  char file_name[] = "/tmp/schemehash-htpasswd-XXXXXX";
  const int fd = mkstemp(file_name);
  ASSERT_GE(fd, 0);
  close(fd);
  for (std::uint64_t c = 0; c < n; ++c) {
    const std::string pw = random_password(rng);
    SCOPED_TRACE("seed " + std::to_string(seed()) + " case " + std::to_string(c) + " password " +
                 printable(pw));
    char apr1[40];
    const std::string salt =
        random_text(rng, "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 8);
    ASSERT_GT(schemehash::md5_crypt_make(bytes(pw), size32(pw), md5_crypt_variant::apr1,
                                         salt.c_str(), apr1, sizeof apr1),
              0);
    std::uint8_t raw_salt[16];
    for (auto& b : raw_salt) b = static_cast<std::uint8_t>(rng());
    char bcrypt[61];
    ASSERT_EQ(schemehash::bcrypt_make(bytes(pw), size32(pw), bcrypt_variant::y, 4, raw_salt, bcrypt,
                                      sizeof bcrypt),
              60);
    // Another password: the first byte changed (appending would not do past
    // bcrypt's 72 bytes).
    std::string wrong = pw.empty() ? std::string("!") : pw;
    wrong[0] = wrong[0] == 'z' ? 'y' : 'z';
    for (const char* line : {apr1, bcrypt}) {
      SCOPED_TRACE(line);
      FILE* f = std::fopen(file_name, "w");
      ASSERT_NE(f, nullptr);
      std::fprintf(f, "alice:%s\n", line);
      std::fclose(f);
      EXPECT_EQ(schemehash_test::run_program(htpasswd.c_str(),
                                             {"htpasswd", "-vb", file_name, "alice", pw})
                    .status,
                0);
      EXPECT_EQ(schemehash_test::run_program(htpasswd.c_str(),
                                             {"htpasswd", "-vb", file_name, "alice", wrong})
                    .status,
                3);
    }
    for (const char* option : {"-nbm", "-nbB"}) {
      const auto made = schemehash_test::run_program(htpasswd.c_str(),
                                                     {"htpasswd", option, "-C", "4", "alice", pw});
      ASSERT_EQ(made.status, 0) << made.err;
      const std::string line = made.out.substr(0, made.out.find('\n'));
      ASSERT_EQ(line.compare(0, 6, "alice:"), 0) << line;
      const std::string value = line.substr(6);
      SCOPED_TRACE(value);
      const std::int32_t ours =
          value.compare(0, 4, "$2y$") == 0
              ? schemehash::bcrypt_check(bytes(pw), size32(pw), value.c_str())
              : schemehash::md5_crypt_check(bytes(pw), size32(pw), value.c_str());
      EXPECT_EQ(ours, 0);
    }
  }
  unlink(file_name);
}

// SHA-256-crypt and SHA-512-crypt: random passwords and salts of 0 to 20
// characters of the alphabet, rounds mostly just above the minimum and
// sometimes none given (5000). sha_crypt must write crypt_rn's value, and
// sha_crypt_check must accept it and refuse the password with its last byte
// changed.
void sha_crypt_matches_crypt_rn(std::uint32_t bits, const char* name, std::uint64_t n) {
  announce(name, n);
  static const char alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::mt19937_64 rng(seed() + bits);
  for (std::uint64_t c = 0; c < n; ++c) {
    std::string pw(static_cast<std::size_t>(rng() % 101), '\0');
    for (auto& ch : pw) ch = static_cast<char>(1 + rng() % 255);
    std::string salt(static_cast<std::size_t>(rng() % 21), '\0');
    for (auto& ch : salt) ch = alphabet[rng() % 64];
    const std::uint64_t pick = rng() % 16;
    const std::uint32_t rounds = c == 0 || pick == 0 ? 0
                                 : pick == 1         ? 5000
                                             : 1000 + static_cast<std::uint32_t>(rng() % 64);

    std::string setting = bits == 256 ? "$5$" : "$6$";
    if (rounds != 0) setting += "rounds=" + std::to_string(rounds) + "$";
    setting += salt;
    const std::string want = crypt_of(pw, setting);

    char got[schemehash::sha_crypt_max_length + 1];
    const std::int32_t r = schemehash::sha_crypt_make(bytes(pw), size32(pw), variant_of(bits),
                                                      salt.c_str(), rounds, got, sizeof got);
    std::string other = pw.empty() ? std::string("x") : pw;
    other.back() = static_cast<char>(other.back() == 'x' ? 'y' : 'x');
    const bool ok = r == static_cast<std::int32_t>(want.size()) && want == got &&
                    schemehash::sha_crypt_check(bytes(pw), size32(pw), want.c_str()) == 0 &&
                    schemehash::sha_crypt_check(bytes(other), size32(other), want.c_str()) == 1;
    if (!ok) {
      ADD_FAILURE() << "seed " << seed() << " case " << c << " password " << printable(pw)
                    << " setting " << setting << "\n  ours      " << (r < 0 ? "(refused)" : got)
                    << "\n  libxcrypt " << want;
      return;
    }
  }
}

TEST(CryptDifferential, Sha256CryptMatchesCryptRn) {
  sha_crypt_matches_crypt_rn(256, "SHA-256-crypt", cases(150));
}
TEST(CryptDifferential, Sha256CryptPortableKernelMatchesCryptRn) {
  using schemehash::detail::sha256_kernel;
  ASSERT_TRUE(schemehash::detail::sha256_force_kernel(sha256_kernel::portable));
  sha_crypt_matches_crypt_rn(256, "SHA-256-crypt, portable kernel", cases(150) / 3);
}
TEST(CryptDifferential, Sha512CryptMatchesCryptRn) {
  sha_crypt_matches_crypt_rn(512, "SHA-512-crypt", cases(150));
}
TEST(CryptDifferential, Sha512CryptPortableKernelMatchesCryptRn) {
  using schemehash::detail::sha512_kernel;
  ASSERT_TRUE(schemehash::detail::sha512_force_kernel(sha512_kernel::portable));
  sha_crypt_matches_crypt_rn(512, "SHA-512-crypt, portable kernel", cases(150) / 3);
}

// sha_crypt_make_many under each of its kernels: groups of up to eight
// random passwords (0 to 100 bytes) with salts of 0 to 16 characters, at
// rounds just above the minimum or none given, must each be crypt_rn's value.
void sha_crypt_many_matches_crypt_rn(std::uint32_t bits, std::uint64_t n) {
  using schemehash::detail::batch_kernel;
  static const char alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const struct {
    const char* name;
    batch_kernel kernel;
  } kernels[] = {{"portable", batch_kernel::portable},
                 {"shani", batch_kernel::shani},
                 {"avx2", batch_kernel::avx2},
                 {"avx512", batch_kernel::avx512}};
  for (const auto& k : kernels) {
    if (!schemehash::detail::sha_crypt_many_force(variant_of(bits), k.kernel)) continue;
    const std::string what = std::string(bits == 256 ? "SHA-256" : "SHA-512") +
                             "-crypt many at a time, kernel " + k.name;
    announce(what.c_str(), n);
    std::mt19937_64 rng(seed() + bits + 7);
    for (std::uint64_t c = 0; c < n;) {
      const std::uint32_t count = 1 + static_cast<std::uint32_t>(rng() % 8);
      const std::uint32_t rounds =
          rng() % 4 == 0 ? 0 : 1000 + static_cast<std::uint32_t>(rng() % 64);
      std::string pws[8];
      std::string salts[8];
      const std::uint8_t* pw[8];
      std::uint32_t len[8];
      const char* salt[8];
      char out[8][schemehash::sha_crypt_max_length + 1];
      char* outs[8];
      for (std::uint32_t i = 0; i < count; ++i) {
        pws[i].assign(static_cast<std::size_t>(rng() % 101), '\0');
        for (auto& ch : pws[i]) ch = static_cast<char>(1 + rng() % 255);
        salts[i].assign(static_cast<std::size_t>(rng() % 17), '\0');
        for (auto& ch : salts[i]) ch = alphabet[rng() % 64];
        pw[i] = bytes(pws[i]);
        len[i] = size32(pws[i]);
        salt[i] = salts[i].c_str();
        outs[i] = out[i];
      }
      ASSERT_EQ(schemehash::sha_crypt_make_many(pw, len, count, variant_of(bits), salt, rounds,
                                                outs, sizeof out[0]),
                0);
      for (std::uint32_t i = 0; i < count; ++i, ++c) {
        std::string setting = bits == 256 ? "$5$" : "$6$";
        if (rounds != 0) setting += "rounds=" + std::to_string(rounds) + "$";
        setting += salts[i];
        const std::string want = crypt_of(pws[i], setting);
        if (want != out[i]) {
          ADD_FAILURE() << what << ": seed " << seed() << " case " << c << " password "
                        << printable(pws[i]) << " setting " << setting << "\n  ours      " << out[i]
                        << "\n  libxcrypt " << want;
          schemehash::detail::sha_crypt_many_force(variant_of(bits), batch_kernel::automatic);
          return;
        }
      }
    }
  }
  schemehash::detail::sha_crypt_many_force(variant_of(bits), batch_kernel::automatic);
}

TEST(CryptDifferential, Sha256CryptManyMatchesCryptRnUnderEveryKernel) {
  sha_crypt_many_matches_crypt_rn(256, cases(150) / 2);
}
TEST(CryptDifferential, Sha512CryptManyMatchesCryptRnUnderEveryKernel) {
  sha_crypt_many_matches_crypt_rn(512, cases(150) / 2);
}

}  // namespace
