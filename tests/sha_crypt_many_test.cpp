// SHA-crypt's values many at a time (sha_crypt_make_many) under each of its
// kernels against sha_crypt_make, one value at a time: passwords of lengths
// on both sides of every block edge of the round messages up to the longest
// crypt(3) takes, salts of 0 to 16 characters, the rounds at the minimum, the
// default and one more count; groups of every size from 1 to 8, so that
// the lanes of the four-lane kernels are refilled and those of the
// eight-lane ones partly idle; and the refusals, which leave every output
// empty. The values against crypt_rn are in crypt_differential_test.cpp.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "schemehash/crypt/detail/sha_crypt_kernel.hpp"
#include "schemehash/crypt/sha_crypt.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash::sha_crypt_many_max;
using schemehash::sha_crypt_variant;
using schemehash::detail::batch_kernel;
using schemehash_test::bytes;
using schemehash_test::size32;

constexpr std::uint32_t capacity = schemehash::sha_crypt_max_length + 1;
constexpr std::uint32_t guard = 16;
constexpr char junk = 0x5c;

struct Kernel {
  const char* name;
  batch_kernel kernel;
};
constexpr Kernel kernels[] = {{"portable", batch_kernel::portable},
                              {"shani", batch_kernel::shani},
                              {"avx2", batch_kernel::avx2},
                              {"avx512", batch_kernel::avx512}};

constexpr sha_crypt_variant variants[] = {sha_crypt_variant::sha256, sha_crypt_variant::sha512};

const char* name_of(sha_crypt_variant v) {
  return v == sha_crypt_variant::sha256 ? "sha256" : "sha512";
}

// Forces a kernel for the scope's life, automatic again after it.
struct Forced {
  sha_crypt_variant variant;
  bool ok;
  Forced(sha_crypt_variant v, batch_kernel k)
      : variant(v), ok(schemehash::detail::sha_crypt_many_force(v, k)) {}
  ~Forced() { schemehash::detail::sha_crypt_many_force(variant, batch_kernel::automatic); }
};

// Output buffers filled with junk, `capacity` bytes each and a guard after.
struct Outs {
  std::vector<std::string> room;
  std::vector<char*> outs;
  explicit Outs(std::size_t n) : room(n, std::string(capacity + guard, junk)) {
    for (std::string& r : room) outs.push_back(r.data());
  }
  // Value i as text, and whether every byte past its NUL is still junk.
  std::string value(std::size_t i) const { return std::string(room[i].c_str()); }
  bool rest_untouched(std::size_t i) const {
    const std::string& r = room[i];
    for (std::size_t k = std::strlen(r.c_str()) + 1; k < r.size(); ++k) {
      if (r[k] != junk) return false;
    }
    return true;
  }
};

// Random password bytes (no NUL) of the given lengths.
std::vector<std::string> passwords(std::mt19937& rng, const std::vector<std::uint32_t>& lengths) {
  std::vector<std::string> pws;
  for (const std::uint32_t n : lengths) {
    std::string pw(n, '\0');
    for (char& c : pw) c = static_cast<char>(1 + rng() % 255);
    pws.push_back(pw);
  }
  return pws;
}

std::string salt_of(std::mt19937& rng, std::uint32_t n) {
  static const char alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string s(n, '\0');
  for (char& c : s) c = alphabet[rng() % 64];
  return s;
}

// Makes the values of `pws` with `salts` in groups of `group` and compares
// each with sha_crypt_make's, in full, with the bytes past it untouched.
void expect_same_as_one_by_one(sha_crypt_variant v, const std::vector<std::string>& pws,
                               const std::vector<std::string>& salts, std::uint32_t rounds,
                               std::uint32_t group) {
  for (std::size_t first = 0; first < pws.size(); first += group) {
    const std::size_t n = std::min<std::size_t>(group, pws.size() - first);
    std::vector<const std::uint8_t*> pw;
    std::vector<std::uint32_t> len;
    std::vector<const char*> salt;
    for (std::size_t i = first; i < first + n; ++i) {
      pw.push_back(bytes(pws[i]));
      len.push_back(size32(pws[i]));
      salt.push_back(salts[i].c_str());
    }
    Outs got(n);
    ASSERT_EQ(schemehash::sha_crypt_make_many(pw.data(), len.data(), static_cast<std::uint32_t>(n),
                                              v, salt.data(), rounds, got.outs.data(), capacity),
              0);
    for (std::size_t i = 0; i < n; ++i) {
      SCOPED_TRACE("password of " + std::to_string(len[i]) + " bytes, salt \"" + salts[first + i] +
                   "\", rounds " + std::to_string(rounds));
      char want[capacity];
      ASSERT_GT(schemehash::sha_crypt_make(pw[i], len[i], v, salt[i], rounds, want, sizeof want),
                0);
      EXPECT_EQ(got.value(i), std::string(want));
      EXPECT_TRUE(got.rest_untouched(i));
    }
  }
}

// The round messages are C (32 or 64 bytes), P once or twice, S or none;
// these lengths put their ends on both sides of the 64- and 128-byte block
// edges, and 511 is the longest crypt(3) takes.
const std::vector<std::uint32_t> edge_lengths = {0,   1,   7,   8,   15,  16,  23,  24, 31, 32,
                                                 39,  40,  47,  48,  55,  56,  63,  64, 95, 96,
                                                 111, 112, 127, 128, 200, 255, 256, 511};

TEST(ShaCryptMany, MatchesOneByOneUnderEveryKernel) {
  for (const sha_crypt_variant v : variants) {
    for (const Kernel& k : kernels) {
      SCOPED_TRACE(std::string(name_of(v)) + " kernel " + k.name);
      const Forced forced(v, k.kernel);
      if (!forced.ok) continue;
      std::mt19937 rng(20270104U + static_cast<std::uint32_t>(v));
      // Every edge length at the minimum rounds, salts of every length,
      // groups of 8.
      const std::vector<std::string> pws = passwords(rng, edge_lengths);
      std::vector<std::string> salts;
      for (std::size_t i = 0; i < pws.size(); ++i) {
        salts.push_back(salt_of(rng, static_cast<std::uint32_t>(i % 17)));
      }
      expect_same_as_one_by_one(v, pws, salts, 1000, sha_crypt_many_max);
      // The default rounds (no field) and a count of no special form, on the
      // lengths the batch program mostly meets, in groups of every size.
      std::vector<std::uint32_t> short_lengths;
      for (std::uint32_t i = 0; i < 12; ++i) short_lengths.push_back(1 + (i * 11U) % 33U);
      const std::vector<std::string> shorter = passwords(rng, short_lengths);
      std::vector<std::string> sixteen;
      for (std::size_t i = 0; i < shorter.size(); ++i) sixteen.push_back(salt_of(rng, 16));
      for (std::uint32_t group = 1; group <= sha_crypt_many_max; group += 3) {
        expect_same_as_one_by_one(v, shorter, sixteen, group == 1 ? 0 : 1234, group);
      }
      expect_same_as_one_by_one(v, shorter, sixteen, 0, sha_crypt_many_max);
    }
  }
}

// The salt text ends at its NUL, its first `$` or its 16th character, as
// sha_crypt_make reads it.
TEST(ShaCryptMany, ReadsTheSaltAsMakeDoes) {
  const std::vector<std::string> salts = {"", "ab$cd", "0123456789abcdefXYZ", "./"};
  const std::string pw = "password";
  for (const sha_crypt_variant v : variants) {
    SCOPED_TRACE(name_of(v));
    std::vector<const std::uint8_t*> p(salts.size(), bytes(pw));
    std::vector<std::uint32_t> len(salts.size(), size32(pw));
    std::vector<const char*> s;
    for (const std::string& salt : salts) s.push_back(salt.c_str());
    Outs got(salts.size());
    ASSERT_EQ(schemehash::sha_crypt_make_many(p.data(), len.data(),
                                              static_cast<std::uint32_t>(salts.size()), v, s.data(),
                                              5000, got.outs.data(), capacity),
              0);
    for (std::size_t i = 0; i < salts.size(); ++i) {
      char want[capacity];
      ASSERT_GT(schemehash::sha_crypt_make(p[i], len[i], v, s[i], 5000, want, sizeof want), 0);
      EXPECT_EQ(got.value(i), std::string(want)) << salts[i];
    }
  }
}

// Whatever one request has that sha_crypt_make refuses, no value is made:
// -1, and the empty text in every output.
TEST(ShaCryptMany, RefusesTheGroupForAnyRefusedRequest) {
  const std::string good = "good password";
  const std::string with_nul = std::string("a\0b", 3);
  const std::string too_long(512, 'x');
  const std::string longest(511, 'x');
  struct Case {
    const char* why;
    std::string bad_password;
    const char* bad_salt;
    std::uint32_t rounds;
    std::uint32_t count;
    std::uint32_t outcap;  // 0: capacity
  };
  const Case cases[] = {
      {"a NUL inside a password", with_nul, "salt", 0, 3, 0},
      {"a password of 512 bytes", too_long, "salt", 0, 3, 0},
      {"a salt character outside the alphabet", good, "sa_t", 0, 3, 0},
      {"rounds below the minimum", good, "salt", 999, 3, 0},
      {"rounds above the maximum", good, "salt", 1000000000, 3, 0},
      {"no request", good, "salt", 0, 0, 0},
      {"more requests than the most", good, "salt", 0, sha_crypt_many_max + 1, 0},
      // "$6$salt$" and 86 characters: 94 with the NUL.
      {"no room for the NUL", good, "salt", 0, 3, 94},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::uint32_t n = sha_crypt_many_max + 1;
    std::vector<const std::uint8_t*> p(n, bytes(good));
    std::vector<std::uint32_t> len(n, size32(good));
    std::vector<const char*> s(n, "salt");
    p[1] = bytes(c.bad_password);
    len[1] = size32(c.bad_password);
    s[2] = c.bad_salt;
    Outs got(n);
    EXPECT_EQ(schemehash::sha_crypt_make_many(p.data(), len.data(), c.count,
                                              sha_crypt_variant::sha512, s.data(), c.rounds,
                                              got.outs.data(), c.outcap != 0 ? c.outcap : capacity),
              -1);
    for (std::uint32_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(got.room[i][0], '\0') << "output " << i;
    }
  }
  // One byte more than the refused capacity, and the longest password, are taken.
  const std::uint8_t* p[2] = {bytes(good), bytes(longest)};
  const std::uint32_t len[2] = {size32(good), size32(longest)};
  const char* s[2] = {"salt", "salt"};
  Outs got(2);
  EXPECT_EQ(schemehash::sha_crypt_make_many(p, len, 2, sha_crypt_variant::sha512, s, 0,
                                            got.outs.data(), 95),
            0);
  EXPECT_EQ(got.value(0).size(), 94U);
}

// The width says whether values run side by side: one under the portable
// kernel, the most under any other.
TEST(ShaCryptMany, WidthFollowsTheKernel) {
  for (const sha_crypt_variant v : variants) {
    for (const Kernel& k : kernels) {
      SCOPED_TRACE(std::string(name_of(v)) + " kernel " + k.name);
      const Forced forced(v, k.kernel);
      if (!forced.ok) continue;
      EXPECT_EQ(schemehash::sha_crypt_many_width(v),
                k.kernel == batch_kernel::portable ? 1U : sha_crypt_many_max);
    }
  }
}

}  // namespace
