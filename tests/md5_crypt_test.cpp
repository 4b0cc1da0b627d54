// MD5-crypt ("$1$") and Apache's variant ("$apr1$"): known values checked and
// remade, how the salt is read, the bounds of the output buffer, and every
// unreadable stored form. The comparison with the system's crypt library and
// with `openssl passwd -apr1` over random passwords is in
// crypt_differential_test.cpp.

#include "schemehash/crypt/md5_crypt.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "schemehash/crypt/detail/md5_crypt_lanes.hpp"
#include "test_bytes.hpp"
#include "vector_registers.hpp"

namespace {

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash::md5_crypt_variant;

std::string make(const std::string& pw, md5_crypt_variant v, const char* salt) {
  char out[40];
  const std::int32_t n =
      schemehash::md5_crypt_make(bytes(pw), size32(pw), v, salt, out, sizeof out);
  return n > 0 && std::strlen(out) == static_cast<std::size_t>(n) ? std::string(out) : "(refused)";
}

struct Known {
  const char* source;
  std::string password;
  const char* stored;
};

// Apache's documentation of its password formats (the htpasswd -m example),
// values made by `openssl passwd -1` and `openssl passwd -apr1` with the salt
// given, and by `htpasswd -nbm` with its own random salts. The lengths 15, 16,
// 47 and 48 sit on the edges of one and two MD5 blocks in the 1000 rounds.
const Known known_values[] = {
    {"Apache docs", "myPassword", "$apr1$r31.....$HqJZimcKQFAMYayBlzkrA/"},
    {"openssl passwd -1", "correct horse", "$1$saltsalt$NuzA7WTAelpl95xgBGWN60"},
    {"openssl passwd -apr1", "correct horse", "$apr1$saltsalt$EGVZDNN6gOqijy.tv9axG/"},
    {"openssl passwd -1", "", "$1$saltsalt$5Jhcit4zN9UlGiA0txPkO0"},
    {"openssl passwd -apr1", "", "$apr1$saltsalt$a8ml/vK5HEjiZ5oypDWA7/"},
    {"openssl passwd -1", "p\xc3\xa4ssw\xc3\xb6rd", "$1$saltsalt$VReRfkQ8Hs1aayf/oxMkG/"},
    {"openssl passwd -apr1", "p\xc3\xa4ssw\xc3\xb6rd", "$apr1$saltsalt$i5XfNxJNeh2E8ljXycZFm0"},
    {"openssl passwd -apr1", "a", "$apr1$x$16j9.5e7KiXmuYFAYpPJM/"},
    {"openssl passwd -apr1", "correct horse", "$apr1$ab:c$XlCX/FSm2waA1iJdL0AQs0"},
    {"openssl passwd -apr1", "correct horse", "$apr1$$Kk3FVxmBymAi8nmLHdg0s/"},
    {"openssl passwd -apr1", std::string(100, 'A'), "$apr1$12345678$u5XQAWths3UVQqCVkNSzN0"},
    {"openssl passwd -1", std::string(60, 'x'), "$1$ab$f0p.i1oAvhIyGNgznsjuN1"},
    {"openssl passwd -1", std::string(47, 'y'), "$1$abcdefgh$anjtFz2NSQ2NkMKifzVB50"},
    {"openssl passwd -1", std::string(48, 'y'), "$1$abcdefgh$kcBihKu7OUkuaLtji7sD40"},
    {"openssl passwd -1", std::string(16, 'y'), "$1$abcdefgh$cv6vLqLx4vyw7Fqg8Fj0P."},
    {"openssl passwd -1", std::string(15, 'y'), "$1$abcdefgh$37Bvnm/AOE7b3X/vGOerl0"},
    {"htpasswd -nbm", "correct horse", "$apr1$vhe1Ba/.$eIFnTfwvNSRXGH5QMnlEz/"},
    {"htpasswd -nbm", "", "$apr1$xNBx/fCD$a3T1TkvqbD2fzFmK.FmtB/"},
};

TEST(Md5Crypt, KnownValuesCheckAndRemake) {
  for (const auto& k : known_values) {
    SCOPED_TRACE(std::string(k.source) + ": " + k.stored);
    const std::string stored = k.stored;
    EXPECT_EQ(schemehash::md5_crypt_check(bytes(k.password), size32(k.password), k.stored), 0);
    const bool apr1 = stored.compare(0, 6, "$apr1$") == 0;
    const std::string salt = stored.substr(apr1 ? 6 : 3);
    EXPECT_EQ(
        make(k.password, apr1 ? md5_crypt_variant::apr1 : md5_crypt_variant::md5, salt.c_str()),
        stored);
    std::string other = k.password + "x";
    EXPECT_EQ(schemehash::md5_crypt_check(bytes(other), size32(other), k.stored), 1);
    if (!k.password.empty()) {
      other = k.password;
      other.back() = static_cast<char>(other.back() ^ 1);
      EXPECT_EQ(schemehash::md5_crypt_check(bytes(other), size32(other), k.stored), 1);
    }
  }
}

// The prefix is part of what is hashed: the same password and salt give
// other hash characters under "$1$" and "$apr1$".
TEST(Md5Crypt, PrefixIsMixedIntoTheHash) {
  const std::string md5 = make("correct horse", md5_crypt_variant::md5, "saltsalt");
  const std::string apr1 = make("correct horse", md5_crypt_variant::apr1, "saltsalt");
  EXPECT_EQ(md5, "$1$saltsalt$NuzA7WTAelpl95xgBGWN60");
  EXPECT_EQ(apr1, "$apr1$saltsalt$EGVZDNN6gOqijy.tv9axG/");
}

// The salt is the text up to the first '$' or its end, at most 8 characters;
// for "$1$" every character of the text must be one the crypt library takes
// in a setting, also past the salt (as libxcrypt's crypt_rn has it), for
// "$apr1$" any byte.
TEST(Md5Crypt, SaltIsReadAsTheCryptLibraryAndApacheReadIt) {
  const std::string pw = "x";
  const struct {
    const char* why;
    md5_crypt_variant variant;
    const char* salt;
    const char* expected;  // from libxcrypt's crypt_rn and openssl passwd -apr1
  } rows[] = {
      {"longer than 8: cut", md5_crypt_variant::md5, "abcdefghijk",
       "$1$abcdefgh$znAnv9M.XU2pRYfmSs46h/"},
      {"8 and a '$'", md5_crypt_variant::md5, "abcdefgh$", "$1$abcdefgh$znAnv9M.XU2pRYfmSs46h/"},
      {"8 and a hash", md5_crypt_variant::md5, "abcdefgh$xxxx",
       "$1$abcdefgh$znAnv9M.XU2pRYfmSs46h/"},
      {"stops at '$'", md5_crypt_variant::md5, "abc$def", "$1$abc$OGyl6dDvZCDiGmIVbeuCq/"},
      {"empty", md5_crypt_variant::md5, "", "$1$$LP5.V3ajGqHDdXW6XwZQy."},
      {"just '$'", md5_crypt_variant::md5, "$", "$1$$LP5.V3ajGqHDdXW6XwZQy."},
      {"'-' is taken", md5_crypt_variant::md5, "ab-c", "$1$ab-c$wVvRpMi6dMiXNtZAMe9Mh."},
      {"'~' is taken", md5_crypt_variant::md5, "ab~c", "$1$ab~c$Ak8uH2SrzKoFZhDe4Temi."},
      {"':' refused", md5_crypt_variant::md5, "ab:c", "(refused)"},
      {"space refused", md5_crypt_variant::md5, "ab c", "(refused)"},
      {"'!' refused", md5_crypt_variant::md5, "ab!c", "(refused)"},
      {"'*' refused", md5_crypt_variant::md5, "ab*c", "(refused)"},
      {"';' refused", md5_crypt_variant::md5, "ab;c", "(refused)"},
      {"backslash refused", md5_crypt_variant::md5, "ab\\c", "(refused)"},
      {"line feed refused", md5_crypt_variant::md5, "ab\nc", "(refused)"},
      {"byte 0xff refused", md5_crypt_variant::md5, "ab\xff", "(refused)"},
      {"DEL refused", md5_crypt_variant::md5, "ab\x7f", "(refused)"},
      {"':' past the salt refused too", md5_crypt_variant::md5, "abc$d:", "(refused)"},
      {"':' past 8 characters refused too", md5_crypt_variant::md5, "abcdefgh:", "(refused)"},
      {"apr1: longer than 8: cut", md5_crypt_variant::apr1, "abcdefghijk",
       "$apr1$abcdefgh$82JubPF2dQkt1tVfvLnXS."},
      {"apr1: ':' is taken", md5_crypt_variant::apr1, "ab:c", "$apr1$ab:c$BokUEILqTlwLFQD/5GnQg/"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(make(pw, r.variant, r.salt), r.expected);
  }
}

TEST(Md5Crypt, MakeWritesTheValueAndItsNulOrNothing) {
  const std::string pw = "correct horse";
  for (const auto v : {md5_crypt_variant::md5, md5_crypt_variant::apr1}) {
    const std::string want = make(pw, v, "saltsalt");
    const auto len = static_cast<std::uint32_t>(want.size());
    ASSERT_EQ(len, v == md5_crypt_variant::md5 ? 34U : 37U);
    char buf[64];
    std::memset(buf, 0x5c, sizeof buf);
    EXPECT_EQ(schemehash::md5_crypt_make(bytes(pw), size32(pw), v, "saltsalt", buf, len), -1);
    EXPECT_EQ(std::string(buf, 64), std::string(64, 0x5c));
    EXPECT_EQ(schemehash::md5_crypt_make(bytes(pw), size32(pw), v, "saltsalt", buf, 0), -1);
    EXPECT_EQ(std::string(buf, 64), std::string(64, 0x5c));
    EXPECT_EQ(schemehash::md5_crypt_make(bytes(pw), size32(pw), v, "saltsalt", buf, len + 1),
              static_cast<std::int32_t>(len));
    EXPECT_EQ(std::string(buf), want);
    EXPECT_EQ(std::string(buf + len + 1, 64 - len - 1), std::string(64 - len - 1, 0x5c));
  }
  // A short salt gives a short value: "$1$" + "ab" + "$" + 22 characters.
  char buf[29];
  EXPECT_EQ(
      schemehash::md5_crypt_make(bytes(pw), size32(pw), md5_crypt_variant::md5, "ab", buf, 28), -1);
  EXPECT_EQ(
      schemehash::md5_crypt_make(bytes(pw), size32(pw), md5_crypt_variant::md5, "ab", buf, 29), 28);
  EXPECT_EQ(schemehash::md5_crypt_check(bytes(pw), size32(pw), buf), 0);
}

TEST(Md5Crypt, PasswordWithNulIsRefusedAndNeverMatches) {
  const std::string with_nul("correct\0horse", 13);
  char buf[40];
  std::memset(buf, 0x5c, sizeof buf);
  for (const auto v : {md5_crypt_variant::md5, md5_crypt_variant::apr1}) {
    EXPECT_EQ(schemehash::md5_crypt_make(bytes(with_nul), 13, v, "saltsalt", buf, sizeof buf), -1);
  }
  EXPECT_EQ(std::string(buf, 40), std::string(40, 0x5c));
  const std::string pw("correct horse\0", 14);
  EXPECT_EQ(schemehash::md5_crypt_check(bytes(pw), 14, "$1$saltsalt$NuzA7WTAelpl95xgBGWN60"), 1);
  EXPECT_EQ(schemehash::md5_crypt_check(bytes(pw), 13, "$1$saltsalt$NuzA7WTAelpl95xgBGWN60"), 0);
}

// "$1$" takes passwords of at most 511 bytes, as the crypt library does;
// "$apr1$", as Apache, any length.
TEST(Md5Crypt, PasswordsOver511BytesAreRefusedForMd5CryptOnly) {
  const std::string p511(511, 'k');
  const std::string p512(512, 'k');
  const std::string made = make(p511, md5_crypt_variant::md5, "saltsalt");
  ASSERT_NE(made, "(refused)");
  EXPECT_EQ(schemehash::md5_crypt_check(bytes(p511), size32(p511), made.c_str()), 0);
  EXPECT_EQ(make(p512, md5_crypt_variant::md5, "saltsalt"), "(refused)");
  const std::string apr1 = make(p512 + p512, md5_crypt_variant::apr1, "saltsalt");
  ASSERT_NE(apr1, "(refused)");
  EXPECT_EQ(schemehash::md5_crypt_check(bytes(p512 + p512), 1024, apr1.c_str()), 0);
  // A password of 512 bytes matches no "$1$" value.
  EXPECT_EQ(schemehash::md5_crypt_check(bytes(p512), size32(p512), made.c_str()), 1);
}

TEST(Md5Crypt, UnreadableStoredValues) {
  const std::string good = "$1$saltsalt$NuzA7WTAelpl95xgBGWN60";
  const std::string pw = "correct horse";
  ASSERT_EQ(schemehash::md5_crypt_check(bytes(pw), size32(pw), good.c_str()), 0);
  auto with = [&](std::size_t at, char c) {
    std::string s = good;
    s[at] = c;
    return s;
  };
  const struct {
    const char* why;
    std::string stored;
  } rows[] = {
      {"empty", ""},
      {"just the prefix", "$1$"},
      {"prefix and salt", "$1$saltsalt"},
      {"prefix, salt and '$'", "$1$saltsalt$"},
      {"$2$", with(1, '2')},
      {"$11$", "$11$saltsalt$NuzA7WTAelpl95xgBGWN60"},
      {"no leading $", with(0, '1')},
      {"$APR1$ in capitals", "$APR1$saltsalt$EGVZDNN6gOqijy.tv9axG/"},
      {"$apr$", "$apr$saltsalt$EGVZDNN6gOqijy.tv9axG/"},
      {"$md5$", "$md5$saltsalt$NuzA7WTAelpl95xgBGWN60"},
      {"salt of 9 characters", "$1$saltsalts$NuzA7WTAelpl95xgBGWN60"},
      {"no '$' after the salt", "$1$saltsaltNuzA7WTAelpl95xgBGWN60"},
      {"':' in the salt", with(5, ':')},
      {"space in the salt", with(5, ' ')},
      {"'*' in the salt", with(5, '*')},
      {"byte 0xc3 in the salt", with(5, '\xc3')},
      {"'$' in the hash", with(20, '$')},
      {"'+' in the hash", with(20, '+')},
      {"'=' as the last character", with(33, '=')},
      {"':' in the hash", with(12, ':')},
      {"hash one character short", good.substr(0, good.size() - 1)},
      {"hash one character long", good + "."},
      {"trailing line feed", good + "\n"},
      {"trailing '$'", good + "$"},
      {"leading space", " " + good},
      {"brace tag in front", "{CRYPT}" + good},
      {"apr1: salt of 9 bytes", "$apr1$saltsalts$EGVZDNN6gOqijy.tv9axG/"},
      {"apr1: hash short", "$apr1$saltsalt$EGVZDNN6gOqijy.tv9axG"},
      {"apr1: hash long", "$apr1$saltsalt$EGVZDNN6gOqijy.tv9axG/."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(schemehash::md5_crypt_check(bytes(pw), size32(pw), r.stored.c_str()), -1);
  }
}

// The last hash character carries 2 bits of the digest's last byte; with its
// unused bits set it is never written, and never matches.
TEST(Md5Crypt, UnusedBitsOfTheLastHashCharacterNeverMatch) {
  const std::string pw = "correct horse";
  std::string loose = "$1$saltsalt$NuzA7WTAelpl95xgBGWN60";
  loose.back() = '2';  // '0' is 2; '2' is 4, a bit past the digest's 8
  EXPECT_EQ(schemehash::md5_crypt_check(bytes(pw), size32(pw), loose.c_str()), 1);
}

// Round trips over random passwords of 0 to 100 bytes (every byte value but
// NUL) and random salts of the crypt alphabet, both prefixes (a few, which
// the slow targets run too; the differential test runs many natively).
TEST(Md5Crypt, MakeThenCheckRoundTrips) {
  std::mt19937_64 rng(20261224);
  const char alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int c = 0; c < 64; ++c) {
    std::string pw(static_cast<std::size_t>(rng() % 101), '\0');
    for (auto& ch : pw) ch = static_cast<char>(1 + rng() % 255);
    std::string salt(static_cast<std::size_t>(rng() % 9), '\0');
    for (auto& ch : salt) ch = alphabet[rng() % 64];
    const auto v = static_cast<md5_crypt_variant>(rng() % 2);
    const std::string stored = make(pw, v, salt.c_str());
    SCOPED_TRACE(stored);
    EXPECT_EQ(schemehash::md5_crypt_check(bytes(pw), size32(pw), stored.c_str()), 0);
    if (!pw.empty()) {
      pw[static_cast<std::size_t>(rng() % pw.size())] ^= 0x20;
      EXPECT_EQ(schemehash::md5_crypt_check(bytes(pw), size32(pw), stored.c_str()), 1);
    }
  }
}

// --- md5_crypt_make_many --------------------------------------------------

using schemehash::detail::md5_crypt_kernel;

// The kernels to run the lanes on: every one this build and CPU have.
std::vector<md5_crypt_kernel> lane_kernels() {
  std::vector<md5_crypt_kernel> kernels;
  for (const auto k :
       {md5_crypt_kernel::portable, md5_crypt_kernel::avx2, md5_crypt_kernel::avx512})
    if (schemehash::detail::md5_crypt_kernel_available(k)) kernels.push_back(k);
  return kernels;
}

const char* kernel_name(md5_crypt_kernel k) {
  return k == md5_crypt_kernel::avx512 ? "avx512"
         : k == md5_crypt_kernel::avx2 ? "avx2"
                                       : "portable";
}

// Puts the automatic choice back when a test ends.
struct KernelForced {
  explicit KernelForced(md5_crypt_kernel k) {
    EXPECT_TRUE(schemehash::detail::md5_crypt_force_kernel(k));
  }
  ~KernelForced() { schemehash::detail::md5_crypt_force_kernel(md5_crypt_kernel::automatic); }
  KernelForced(const KernelForced&) = delete;
  KernelForced& operator=(const KernelForced&) = delete;
};

struct Request {
  std::string password;
  std::string salt;
};

constexpr std::size_t guard = 16;

// md5_crypt_make_many of `requests` into buffers of `outcap` bytes and
// `guard` more, all '#' first: its result, and each buffer's text up to its
// NUL; the bytes past each NUL must still be '#'.
std::vector<std::string> make_many(const std::vector<Request>& requests, md5_crypt_variant v,
                                   std::int32_t* result, std::uint32_t outcap = 40) {
  std::vector<std::vector<char>> out(requests.size(), std::vector<char>(outcap + guard, '#'));
  std::vector<char*> outs;
  std::vector<const std::uint8_t*> passwords;
  std::vector<std::uint32_t> lengths;
  std::vector<const char*> salts;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    outs.push_back(out[i].data());
    passwords.push_back(bytes(requests[i].password));
    lengths.push_back(size32(requests[i].password));
    salts.push_back(requests[i].salt.c_str());
  }
  *result = schemehash::md5_crypt_make_many(passwords.data(), lengths.data(), v, salts.data(),
                                            static_cast<std::uint32_t>(requests.size()),
                                            outs.data(), outcap);
  std::vector<std::string> values;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const std::vector<char>& o = out[i];
    if (o[0] == '#') {
      EXPECT_EQ(std::string(o.begin(), o.end()), std::string(o.size(), '#')) << "value " << i;
      values.emplace_back("(nothing)");
      continue;
    }
    const std::size_t n = std::strlen(o.data());
    EXPECT_EQ(std::string(o.begin() + static_cast<std::ptrdiff_t>(n) + 1, o.end()),
              std::string(o.size() - n - 1, '#'))
        << "written past value " << i;
    values.emplace_back(o.data(), n);
  }
  return values;
}

// The known values, all of a variant in one call, are what they are under
// every kernel: the one- and two-block edges (15, 16, 47 bytes), the
// passwords made one at a time (48, 60 and 100 bytes), the empty password
// and salt.
TEST(Md5CryptMany, KnownValuesUnderEveryKernel) {
  for (const md5_crypt_kernel k : lane_kernels()) {
    SCOPED_TRACE(kernel_name(k));
    KernelForced forced(k);
    for (const auto v : {md5_crypt_variant::md5, md5_crypt_variant::apr1}) {
      std::vector<Request> requests;
      std::vector<std::string> want;
      for (const auto& known : known_values) {
        const std::string stored = known.stored;
        const std::size_t at = v == md5_crypt_variant::md5 ? 3 : 6;
        if (stored.compare(0, at, v == md5_crypt_variant::md5 ? "$1$" : "$apr1$") != 0) continue;
        requests.push_back({known.password, stored.substr(at, stored.rfind('$') - at)});
        want.push_back(stored);
      }
      ASSERT_GE(requests.size(), 8U);
      std::int32_t result = -2;
      EXPECT_EQ(make_many(requests, v, &result), want);
      EXPECT_EQ(result, 0);
    }
  }
}

// Random groups of 2 to 32 values, each with a password and salt of its own
// (lengths 0 to 130, and the edges of one and two blocks and the longest
// "$1$" takes, salts of 0 to 8 characters, any byte for "$apr1$"), under
// every kernel, are what md5_crypt_make writes one at a time. Seeded.
TEST(Md5CryptMany, EachValueIsWhatMakeWritesUnderEveryKernel) {
  const char alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const std::uint32_t edges[] = {0, 1, 15, 16, 23, 24, 39, 40, 43, 44, 47, 48, 51, 52, 511};
  for (const md5_crypt_kernel k : lane_kernels()) {
    SCOPED_TRACE(kernel_name(k));
    KernelForced forced(k);
    std::mt19937_64 rng(20270104);
    for (int group = 0; group < 12; ++group) {
      const auto v = static_cast<md5_crypt_variant>(group % 2);
      const std::size_t count = group < 2 ? 32 : 2 + static_cast<std::size_t>(rng() % 31);
      std::vector<Request> requests(count);
      std::vector<std::string> want;
      for (Request& r : requests) {
        const std::size_t len = rng() % 3 == 0 ? edges[rng() % std::size(edges)]
                                               : static_cast<std::size_t>(rng() % 131);
        r.password.assign(len, '\0');
        for (auto& ch : r.password) ch = static_cast<char>(1 + rng() % 255);
        r.salt.assign(static_cast<std::size_t>(rng() % 9), '\0');
        for (auto& ch : r.salt) {
          ch = v == md5_crypt_variant::apr1 && rng() % 4 == 0 ? static_cast<char>(37 + rng() % 200)
                                                              : alphabet[rng() % 64];
        }
        want.push_back(make(r.password, v, r.salt.c_str()));
      }
      SCOPED_TRACE("group " + std::to_string(group));
      std::int32_t result = -2;
      EXPECT_EQ(make_many(requests, v, &result), want);
      EXPECT_EQ(result, 0);
    }
  }
}

// A group with one value that md5_crypt_make refuses is refused whole, with
// nothing written; so are no values, more than 32 and too small a buffer.
TEST(Md5CryptMany, RefusesTheGroupWhenMakeRefusesAValue) {
  const std::vector<Request> good(5, Request{"correct horse", "saltsalt"});
  const struct {
    const char* why;
    md5_crypt_variant variant;
    std::size_t at;
    Request request;
    std::uint32_t outcap;
  } rows[] = {
      {"a NUL in a password", md5_crypt_variant::md5, 3, {std::string("p\0w", 3), "saltsalt"}, 40},
      {"a NUL in an apr1 password", md5_crypt_variant::apr1, 0, {std::string("\0", 1), "a"}, 40},
      {"512 bytes for $1$", md5_crypt_variant::md5, 4, {std::string(512, 'x'), "saltsalt"}, 40},
      {"a salt character $1$ does not take", md5_crypt_variant::md5, 1, {"pw", "ab:c"}, 40},
      {"no room for a value and its NUL", md5_crypt_variant::md5, 0, {"pw", "saltsalt"}, 34},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    std::vector<Request> requests = good;
    requests[r.at] = r.request;
    std::int32_t result = 0;
    EXPECT_EQ(make_many(requests, r.variant, &result, r.outcap),
              std::vector<std::string>(requests.size(), "(nothing)"));
    EXPECT_EQ(result, -1);
  }
  std::int32_t result = 0;
  EXPECT_EQ(make_many(std::vector<Request>(33, good[0]), md5_crypt_variant::md5, &result),
            std::vector<std::string>(33, "(nothing)"));
  EXPECT_EQ(result, -1);
  EXPECT_EQ(make_many({}, md5_crypt_variant::md5, &result), std::vector<std::string>{});
  EXPECT_EQ(result, -1);
  // 512 bytes and any salt byte are Apache's.
  std::vector<Request> apache = good;
  apache[2] = {std::string(512, 'x'), "ab:c"};
  EXPECT_EQ(make_many(apache, md5_crypt_variant::apr1, &result)[2],
            make(apache[2].password, md5_crypt_variant::apr1, "ab:c"));
  EXPECT_EQ(result, 0);
}

// The lanes are worth their setup only on a vector kernel: the width says
// 32 on AVX-512 (two vectors of sixteen), 16 on AVX2 and 1 on the portable
// kernel.
TEST(Md5CryptMany, WidthIsTheLanesOfTheKernel) {
  for (const md5_crypt_kernel k : lane_kernels()) {
    SCOPED_TRACE(kernel_name(k));
    KernelForced forced(k);
    EXPECT_EQ(schemehash::md5_crypt_many_width(), k == md5_crypt_kernel::avx512 ? 32U
                                                  : k == md5_crypt_kernel::avx2 ? 16U
                                                                                : 1U);
  }
}

// Each vector kernel returns with every vector register it wrote cleared:
// with the registers filled with junk before a run over one or two plans of
// random messages and digests, every byte read right after it is zero or
// junk.
TEST(Md5CryptMany, VectorKernelsClearTheVectorRegistersTheyWrote) {
  const schemehash_test::VectorRegisters regs = schemehash_test::vector_registers();
  if (regs.count == 0U)
    GTEST_SKIP() << "no vector registers to read (not x86, or AddressSanitizer)";
  const struct {
    md5_crypt_kernel kernel;
    schemehash::detail::md5_crypt_rounds_fn rounds;
  } kernels[] = {
#if defined(SCHEMEHASH_HAVE_MD5_CRYPT_AVX2)
    {md5_crypt_kernel::avx2, schemehash::detail::md5_crypt_rounds_avx2},
#endif
#if defined(SCHEMEHASH_HAVE_MD5_CRYPT_AVX512)
    {md5_crypt_kernel::avx512, schemehash::detail::md5_crypt_rounds_avx512},
#endif
    {md5_crypt_kernel::portable, nullptr},
  };
  constexpr std::uint8_t junk = 0x5c;
  std::uint8_t junk_bytes[64];
  std::memset(junk_bytes, junk, sizeof junk_bytes);
  std::vector<std::uint8_t> dump(32 * 64);
  std::mt19937_64 rng(20270104);
  for (const auto& k : kernels) {
    if (k.rounds == nullptr || !schemehash::detail::md5_crypt_kernel_available(k.kernel)) continue;
    SCOPED_TRACE(kernel_name(k.kernel));
    auto plans = std::make_unique<schemehash::detail::md5_crypt_plan[]>(2);
    for (std::uint32_t k2 = 0; k2 < 2; ++k2) {
      schemehash::detail::md5_crypt_plan* plan = &plans[k2];
      for (auto& pattern : plan->words)
        for (auto& word : pattern)
          for (auto& lane : word) lane = static_cast<std::uint32_t>(rng());
      for (std::uint32_t p = 0; p < schemehash::detail::md5_crypt_patterns; ++p) {
        plan->two_block_lanes[p] = static_cast<std::uint32_t>(rng()) & 0xffffU;
        for (std::uint32_t l = 0; l < 16; ++l)
          plan->two_blocks[p][l] = (plan->two_block_lanes[p] >> l & 1U) != 0U ? ~0U : 0U;
      }
      for (auto& q : plan->odd) {
        q.pieces = 5;
        for (std::uint32_t n = 0; n < 5; ++n) {
          q.word[n] = static_cast<std::uint8_t>(4 + n);
          q.part[n] = static_cast<std::uint8_t>(n);
          for (auto& f : q.fill[n]) f = ~0U;
        }
        for (auto& s : q.shift) s = 8U * static_cast<std::uint32_t>(rng() % 4);
      }
      for (auto& word : plan->digest)
        for (auto& lane : word) lane = static_cast<std::uint32_t>(rng());
    }
    for (const std::uint32_t count : {1U, 2U}) {
      SCOPED_TRACE(count);
      schemehash_test::fill_vector_registers(regs, junk_bytes);
      k.rounds(plans.get(), count);
      schemehash_test::read_vector_registers(regs, dump.data());
      EXPECT_EQ(schemehash_test::bytes_left(dump.data(), regs, junk), 0U);
    }
  }
}

}  // namespace
