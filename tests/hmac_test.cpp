// HMAC (RFC 2104) over MD5, SHA-1, SHA-256, SHA-384 and SHA-512: the
// published vectors of RFC 2202 and RFC 4231, keys on both sides of the
// block length, and what is left behind.

#include "schemehash/kdf/hmac.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hex_text.hpp"
#include "schemehash/digest/sha1.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash_test::to_hex;

std::string run(const std::string& key, std::uint32_t n) {
  std::string k;
  for (std::uint32_t i = 0; i < n; ++i) k += key;
  return k;
}

std::string key_01_to_19() {
  std::string k;
  for (int i = 1; i <= 0x19; ++i) k += static_cast<char>(i);
  return k;
}

struct HmacVector {
  const char* name;
  std::string key;
  std::string data;
  const char* md5;
  const char* sha1;
};

// RFC 2202, sections 2 and 3: test cases 1 to 7 of HMAC-MD5 and HMAC-SHA-1
// (the keys of cases 1, 3 and 5 are 16 bytes for MD5 and 20 for SHA-1).
std::vector<HmacVector> rfc2202() {
  const std::string large = "Test Using Larger Than Block-Size Key - Hash Key First";
  const std::string larger =
      "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data";
  return {
      {"RFC 2202 case 1", "\x0b", "Hi There", "9294727a3638bb1c13f48ef8158bfc9d",
       "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"RFC 2202 case 2", "Jefe", "what do ya want for nothing?",
       "750c783e6ab0b503eaa86e310a5db738", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {"RFC 2202 case 3", "\xaa", run("\xdd", 50), "56be34521d144c88dbb8c733f0e8b3f6",
       "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {"RFC 2202 case 4", key_01_to_19(), run("\xcd", 50), "697eaf0aca3a3aea3a75164746ffaa79",
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {"RFC 2202 case 5", "\x0c", "Test With Truncation", "56461ef2342edc00f9bab995690efd4c",
       "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {"RFC 2202 case 6", run("\xaa", 80), large, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {"RFC 2202 case 7", run("\xaa", 80), larger, "6f630fad67cda0ee1fb1f562db3aa53e",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
}

// The key of cases 1, 3 and 5 is one byte repeated to the digest's length.
std::string key_for(const HmacVector& v, std::uint32_t digest_length) {
  return v.key.size() == 1 ? run(v.key, digest_length) : v.key;
}

TEST(Hmac, Rfc2202VectorsWithNothingWrittenPastTheMac) {
  for (const auto& v : rfc2202()) {
    SCOPED_TRACE(v.name);
    std::uint8_t mac[32];
    std::memset(mac, 0xee, sizeof mac);
    const std::string k5 = key_for(v, 16);
    schemehash::hmac_md5(bytes(k5), size32(k5), bytes(v.data), size32(v.data), mac);
    EXPECT_EQ(to_hex(mac, 16), v.md5);
    EXPECT_EQ(mac[16], 0xee);

    std::memset(mac, 0xee, sizeof mac);
    const std::string k1 = key_for(v, 20);
    schemehash::hmac_sha1(bytes(k1), size32(k1), bytes(v.data), size32(v.data), mac);
    EXPECT_EQ(to_hex(mac, 20), v.sha1);
    EXPECT_EQ(mac[20], 0xee);
  }
}

// RFC 4231, section 4: test cases 1 to 7 of HMAC-SHA-256, HMAC-SHA-384 and
// HMAC-SHA-512; case 5's MACs are cut to 128 bits, as the RFC gives them.
TEST(Hmac, Rfc4231VectorsWithNothingWrittenPastTheMac) {
  const struct {
    const char* name;
    std::string key;
    std::string data;
    std::size_t length;
    const char* sha256;
    const char* sha384;
    const char* sha512;
  } cases[] = {
      {"RFC 4231 case 1", run("\x0b", 20), "Hi There", 64,
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
       "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec6"
       "82aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6",
       "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
       "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
      {"RFC 4231 case 2", "Jefe", "what do ya want for nothing?", 64,
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
       "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47"
       "e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649",
       "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
       "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
      {"RFC 4231 case 3", run("\xaa", 20), run("\xdd", 50), 64,
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
       "88062608d3e6ad8a0aa2ace014c8a86f0aa635d947ac9feb"
       "e83ef4e55966144b2a5ab39dc13814b94e3ab6e101a34f27",
       "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39"
       "bf3e848279a722c806b485a47e67c807b946a337bee8942674278859e13292fb"},
      {"RFC 4231 case 4", key_01_to_19(), run("\xcd", 50), 64,
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
       "3e8a69b7783c25851933ab6290af6ca77a9981480850009c"
       "c5577c6e1f573b4e6801dd23c4a7d679ccf8a386c674cffb",
       "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3db"
       "a91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2de2adebeb10a298dd"},
      {"RFC 4231 case 5", run("\x0c", 20), "Test With Truncation", 16,
       "a3b6167473100ee06e0c796c2955552b", "3abf34c3503b2a23a46efc619baef897",
       "415fad6271580a531d4179bc891d87a6"},
      {"RFC 4231 case 6", run("\xaa", 131),
       "Test Using Larger Than Block-Size Key - Hash Key First", 64,
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
       "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f"
       "3cd11f05033ac4c60c2ef6ab4030fe8296248df163f44952",
       "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
       "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
      {"RFC 4231 case 7", run("\xaa", 131),
       "This is a test using a larger than block-size key and a larger than block-size data. "
       "The key needs to be hashed before being used by the HMAC algorithm.",
       64, "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
       "6617178e941f020d351e2f254e8fd32c602420feb0b8fb9a"
       "dccebb82461e99c5a678cc31e799176d3860e6110c46523e",
       "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944"
       "b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::uint8_t mac[72];
    std::memset(mac, 0xee, sizeof mac);
    schemehash::hmac_sha256(bytes(k.key), size32(k.key), bytes(k.data), size32(k.data), mac);
    EXPECT_EQ(to_hex(mac, k.length < 32 ? k.length : 32), k.sha256);
    EXPECT_EQ(mac[32], 0xee);
    std::memset(mac, 0xee, sizeof mac);
    schemehash::hmac_sha384(bytes(k.key), size32(k.key), bytes(k.data), size32(k.data), mac);
    EXPECT_EQ(to_hex(mac, k.length < 48 ? k.length : 48), k.sha384);
    EXPECT_EQ(mac[48], 0xee);
    std::memset(mac, 0xee, sizeof mac);
    schemehash::hmac_sha512(bytes(k.key), size32(k.key), bytes(k.data), size32(k.data), mac);
    EXPECT_EQ(to_hex(mac, k.length), k.sha512);
    EXPECT_EQ(mac[64], 0xee);
  }
}

// RFC 2104, section 2: a key of exactly B = 64 bytes is used as it is, one
// byte more is hashed first; a key is padded with zeros, so a key with
// zeros appended up to B bytes gives the same MAC, and the empty key the
// same as 64 zero bytes.
TEST(Hmac, KeysAroundTheBlockLength) {
  const std::string data = "message";
  auto sha1_mac = [&](const std::string& key) {
    std::uint8_t mac[20];
    schemehash::hmac_sha1(key.empty() ? nullptr : bytes(key), size32(key), bytes(data),
                          size32(data), mac);
    return to_hex(mac, 20);
  };
  const std::string k64(64, 'k');
  const std::string k65(65, 'k');
  std::uint8_t digest65[20];
  schemehash::sha1_ctx c;
  schemehash::sha1_init(&c);
  schemehash::sha1_update(&c, bytes(k65), 65);
  schemehash::sha1_final(digest65, &c);
  const std::string hashed(reinterpret_cast<const char*>(digest65), 20);

  EXPECT_EQ(sha1_mac(k65), sha1_mac(hashed)) << "a 65-byte key is its SHA-1 digest";
  EXPECT_NE(sha1_mac(k64), sha1_mac(k64.substr(0, 20)));
  EXPECT_EQ(sha1_mac("key"), sha1_mac(std::string("key") + std::string(61, '\0')));
  EXPECT_EQ(sha1_mac(""), sha1_mac(std::string(64, '\0')));
  EXPECT_EQ(sha1_mac(""), "d5d1ed05121417247616cfc8378f360a39da7cfa")
      << "`openssl mac -digest SHA1 -macopt key: HMAC` of \"message\"";
}

// HMAC-SHA-1 leaves no schedule word of its last block in SHA-1's workspace.
TEST(Hmac, Sha1LeavesTheWorkspaceWiped) {
  std::memset(schemehash::sha1_workspace, 0x5c, sizeof schemehash::sha1_workspace);
  std::uint8_t mac[20];
  schemehash::hmac_sha1(bytes("key"), 3, bytes("data"), 4, mac);
  for (const std::uint32_t w : schemehash::sha1_workspace) EXPECT_EQ(w, 0U);
}

}  // namespace
