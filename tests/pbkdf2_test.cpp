// PBKDF2 (RFC 8018) on HMAC-SHA-1, -SHA-256 and -SHA-512: RFC 6070's and
// RFC 7914's vectors, the derived key's
// blocks, the refused arguments and what is left behind.

#include "schemehash/kdf/pbkdf2.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hex_text.hpp"
#include "schemehash/digest/sha1.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash_test::to_hex;

struct Pbkdf2Vector {
  const char* name;
  std::string password;
  std::string salt;
  std::uint32_t iterations;
  const char* hex;
};

// RFC 6070, section 2, all but the 16777216-round case (below).
const Pbkdf2Vector rfc6070[] = {
    {"RFC 6070: c = 1", "password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
    {"RFC 6070: c = 2", "password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
    {"RFC 6070: c = 4096", "password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
    {"RFC 6070: c = 4096, 25 bytes", "passwordPASSWORDpassword",
     "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
     "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
    {"RFC 6070: c = 4096, NUL bytes", std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096,
     "56fa6aa75548099dcc37d7f03425e0c3"},
};

std::string derive_sha1(const Pbkdf2Vector& v, std::uint32_t length) {
  std::string out(length + 8, '\xee');
  auto* p = reinterpret_cast<std::uint8_t*>(out.data());
  EXPECT_EQ(schemehash::pbkdf2_hmac_sha1(bytes(v.password), size32(v.password), bytes(v.salt),
                                         size32(v.salt), v.iterations, p, length),
            0);
  EXPECT_EQ(out.substr(length), std::string(8, '\xee')) << "written past the key";
  return to_hex(p, length);
}

TEST(Pbkdf2, Sha1Rfc6070Vectors) {
  for (const auto& v : rfc6070) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(derive_sha1(v, static_cast<std::uint32_t>(std::strlen(v.hex) / 2)), v.hex);
  }
}

// RFC 6070's fourth case takes seconds; it runs when SCHEMEHASH_LONG_TESTS
// is set.
TEST(Pbkdf2, Sha1Rfc6070SixteenMillionRounds) {
  if (std::getenv("SCHEMEHASH_LONG_TESTS") == nullptr) {
    GTEST_SKIP() << "set SCHEMEHASH_LONG_TESTS=1 to run the 16777216-round case";
  }
  const Pbkdf2Vector v = {"RFC 6070: c = 16777216", "password", "salt", 16777216,
                          "eefe3d61cd4da4e4e9945b3d6ba2158c2634e984"};
  EXPECT_EQ(derive_sha1(v, 20), v.hex);
}

// RFC 7914, section 11: PBKDF2-HMAC-SHA-256 with 64-byte keys; and
// PBKDF2-HMAC-SHA-512, from `openssl kdf -keylen 64 -kdfopt digest:SHA512
// -kdfopt pass:password -kdfopt salt:salt -kdfopt iter:N PBKDF2`.
TEST(Pbkdf2, Sha256And512Vectors) {
  const struct {
    const char* name;
    decltype(&schemehash::pbkdf2_hmac_sha256) derive;
    Pbkdf2Vector v;
  } cases[] = {
      {"RFC 7914: SHA-256, c = 1",
       schemehash::pbkdf2_hmac_sha256,
       {"", "passwd", "salt", 1,
        "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
        "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"}},
      {"RFC 7914: SHA-256, c = 80000",
       schemehash::pbkdf2_hmac_sha256,
       {"", "Password", "NaCl", 80000,
        "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
        "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"}},
      {"openssl: SHA-512, c = 1",
       schemehash::pbkdf2_hmac_sha512,
       {"", "password", "salt", 1,
        "867f70cf1ade02cff3752599a3a53dc4af34c7a669815ae5d513554e1c8cf252"
        "c02d470a285a0501bad999bfe943c08f050235d7d68b1da55e63f73b60a57fce"}},
      {"openssl: SHA-512, c = 4096",
       schemehash::pbkdf2_hmac_sha512,
       {"", "password", "salt", 4096,
        "d197b1b33db0143e018b12f3d1d1479e6cdebdcc97c5c0f87f6902e072f457b5"
        "143f30602641b3d55cd335988cb36b84376060ecd532e039b742a239434af2d5"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::uint8_t out[72];
    std::memset(out, 0xee, sizeof out);
    EXPECT_EQ(k.derive(bytes(k.v.password), size32(k.v.password), bytes(k.v.salt), size32(k.v.salt),
                       k.v.iterations, out, 64),
              0);
    EXPECT_EQ(to_hex(out, 64), k.v.hex);
    for (std::size_t i = 64; i < sizeof out; ++i) EXPECT_EQ(out[i], 0xee) << i;
  }
}

// The key is T_1 || T_2 || ... cut to length: every shorter key is a prefix
// of a longer one, across the 20-byte block edges.
TEST(Pbkdf2, ShorterKeysArePrefixesAcrossBlocks) {
  const Pbkdf2Vector v = {"", "password", "salt", 3, ""};
  const std::string longest = derive_sha1(v, 61);
  for (const std::uint32_t n : {1U, 19U, 20U, 21U, 39U, 40U, 41U, 60U}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(derive_sha1(v, n), longest.substr(0, 2 * n));
  }
  // The second block differs from the first: the block index is hashed.
  EXPECT_NE(longest.substr(0, 40), longest.substr(40, 40));
}

// Zero rounds or a zero-length key are refused with nothing written; empty
// passwords and salts are keys like any other.
TEST(Pbkdf2, RefusesZeroRoundsAndZeroLength) {
  std::uint8_t out[24];
  std::memset(out, 0xee, sizeof out);
  EXPECT_EQ(schemehash::pbkdf2_hmac_sha1(bytes("p"), 1, bytes("s"), 1, 0, out, 20), -1);
  EXPECT_EQ(schemehash::pbkdf2_hmac_sha1(bytes("p"), 1, bytes("s"), 1, 1, out, 0), -1);
  for (const std::uint8_t b : out) EXPECT_EQ(b, 0xee);

  EXPECT_EQ(schemehash::pbkdf2_hmac_sha1(nullptr, 0, nullptr, 0, 2, out, 20), 0);
  // `openssl kdf -keylen 20 -kdfopt digest:SHA1 -kdfopt hexpass: -kdfopt
  // hexsalt: -kdfopt iter:2 PBKDF2`
  EXPECT_EQ(to_hex(out, 20), "620c000a06fed9c10bca11516b3ac0228d671700");
}

// No schedule word of the last block stays in SHA-1's workspace.
TEST(Pbkdf2, Sha1LeavesTheWorkspaceWiped) {
  std::memset(schemehash::sha1_workspace, 0x5c, sizeof schemehash::sha1_workspace);
  std::uint8_t out[20];
  ASSERT_EQ(schemehash::pbkdf2_hmac_sha1(bytes("p"), 1, bytes("s"), 1, 2, out, 20), 0);
  for (const std::uint32_t w : schemehash::sha1_workspace) EXPECT_EQ(w, 0U);
}

}  // namespace
