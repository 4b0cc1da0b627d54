// HMAC (RFC 2104) over MD5 and SHA-1: the published vectors of RFC 2202,
// keys on both sides of the block length, and what is left behind.

#include "schemehash/kdf/hmac.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hex_text.hpp"
#include "schemehash/digest/sha1.hpp"

namespace {

using schemehash_test::to_hex;

const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

std::uint32_t size32(const std::string& s) { return static_cast<std::uint32_t>(s.size()); }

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
