// Streebog (GOST R 34.11-2012, RFC 6986) and HMAC-Streebog-256: the RFC's
// examples and the carry vector, each whole, byte by byte and split at every
// offset with the context copied there (the digest contract's helpers),
// chunkings around the block edge, the context's wipe and HMAC's vector.

#include "schemehash/digest/streebog.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "digest_contract.hpp"
#include "hex_text.hpp"

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DigestContract);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BitCountContract);

namespace {

using schemehash_test::bytes;
using schemehash_test::digest_in_pieces;
using schemehash_test::finish_hex;
using schemehash_test::fresh_context;
using schemehash_test::pattern;
using schemehash_test::size32;

struct Streebog512 {
  using ctx = schemehash::streebog_ctx;
  static constexpr std::uint32_t digest_length = schemehash::streebog512_digest_length;
  static void init(ctx* c) { schemehash::streebog512_init(c); }
  static void update(ctx* c, const std::uint8_t* d, std::uint32_t n) {
    schemehash::streebog_update(c, d, n);
  }
  static void final(std::uint8_t* out, ctx* c) { schemehash::streebog_final(out, c); }
};

struct Streebog256 : Streebog512 {
  static constexpr std::uint32_t digest_length = schemehash::streebog256_digest_length;
  static void init(ctx* c) { schemehash::streebog256_init(c); }
};

struct StreebogVector {
  const char* name;
  std::string message;
  const char* hex512;
  const char* hex256;
};

// RFC 6986, section 10: M1 (10.1) and M2 (10.2, a line of the Igor Tale in
// Windows-1251) with the digests' bytes in the order the hash writes them
// (the RFC prints each as a number, most significant byte first). The carry
// vector (64 bytes 0xee, then 0x16, 62 bytes 0x11, 0x16), whose Sigma
// additions carry across every word, is the GOST engine's.
const std::vector<StreebogVector>& vectors() {
  static const std::vector<StreebogVector> v = {
      {"RFC 6986 M1", "012345678901234567890123456789012345678901234567890123456789012",
       "1b54d01a4af5b9d5cc3d86d68d285462b19abc2475222f35c085122be4ba1ffa"
       "00ad30f8767b3a82384c6574f024c311e2a481332b08ef7f41797891c1646f48",
       "9d151eefd8590b89daa6ba6cb74af9275dd051026bb149a452fd84e5e57b5500"},
      {"RFC 6986 M2",
       "\xD1\xE5\x20\xE2\xE5\xF2\xF0\xE8\x2C\x20\xD1\xF2\xF0\xE8\xE1\xEE"
       "\xE6\xE8\x20\xE2\xED\xF3\xF6\xE8\x2C\x20\xE2\xE5\xFE\xF2\xFA\x20"
       "\xF1\x20\xEC\xEE\xF0\xFF\x20\xF1\xF2\xF0\xE5\xEB\xE0\xEC\xE8\x20"
       "\xED\xE0\x20\xF5\xF0\xE0\xE1\xF0\xFB\xFF\x20\xEF\xEB\xFA\xEA\xFB"
       "\x20\xC8\xE3\xEE\xF0\xE5\xE2\xFB",
       "1e88e62226bfca6f9994f1f2d51569e0daf8475a3b0fe61a5300eee46d961376"
       "035fe83549ada2b8620fcd7c496ce5b33f0cb9dddc2b6460143b03dabac9fb28",
       "9dd2fe4e90409e5da87f53976d7405b0c0cac628fc669a741d50063c557e8f50"},
      {"carry", std::string(64, '\xee') + "\x16" + std::string(62, '\x11') + "\x16",
       "8b06f41e59907d9636e892caf5942fcdfb71fa31169a5e70f0edb873664df41c"
       "2cce6e06dc6755d15a61cdeb92bd607cc4aaca6732bf3568a23a210dd520fd41",
       "81bb632fa31fcc38b4c379a662dbc58b9bed83f50d3a1b2ce7271ab02d25babb"},
  };
  return v;
}

template <class D>
void check_every_way(const std::string& m, const char* hex) {
  EXPECT_EQ(digest_in_pieces<D>(m, {size32(m) == 0 ? 1U : size32(m)}), hex) << "whole";
  EXPECT_EQ(digest_in_pieces<D>(m, {1}), hex) << "byte by byte";
  for (std::size_t split = 0; split <= m.size(); ++split) {
    SCOPED_TRACE(split);
    auto c = fresh_context<D>();
    D::update(&c, bytes(m), static_cast<std::uint32_t>(split));
    typename D::ctx copy = c;
    D::update(&copy, bytes(m) + split, static_cast<std::uint32_t>(m.size() - split));
    ASSERT_EQ(finish_hex<D>(&copy), hex);
  }
}

TEST(Streebog, PublishedVectorsEveryWay) {
  for (const auto& v : vectors()) {
    SCOPED_TRACE(v.name);
    check_every_way<Streebog512>(v.message, v.hex512);
    check_every_way<Streebog256>(v.message, v.hex256);
    std::uint8_t d[64];
    schemehash::streebog512(bytes(v.message), size32(v.message), d);
    EXPECT_EQ(schemehash_test::to_hex(d, 64), v.hex512);
    schemehash::streebog256(bytes(v.message), size32(v.message), d);
    EXPECT_EQ(schemehash_test::to_hex(d, 32), v.hex256);
  }
}

// Mixtures of piece sizes around the 64-byte block give the one-call digest.
TEST(Streebog, AnyChunkingGivesTheOneCallDigest) {
  const std::string m = pattern(1000);
  const std::string whole512 = digest_in_pieces<Streebog512>(m, {size32(m)});
  const std::string whole256 = digest_in_pieces<Streebog256>(m, {size32(m)});
  const std::vector<std::vector<std::uint32_t>> chunkings = {
      {0, 1, 55, 56, 63, 64, 65, 127}, {127, 65, 64, 63, 0, 1}, {3, 64, 0, 61}, {63, 1}, {64}, {65},
  };
  for (const auto& sizes : chunkings) {
    SCOPED_TRACE(::testing::PrintToString(sizes));
    EXPECT_EQ(digest_in_pieces<Streebog512>(m, sizes), whole512);
    EXPECT_EQ(digest_in_pieces<Streebog256>(m, sizes), whole256);
  }
  // The two lengths are different hashes, not one cut short.
  EXPECT_NE(whole512.substr(64), whole256);
}

TEST(Streebog, FinalWipesTheContext) {
  schemehash::streebog_ctx c;
  schemehash::streebog256_init(&c);
  schemehash::streebog_update(&c, bytes("abc"), 3);
  std::uint8_t d[32];
  schemehash::streebog_final(d, &c);
  const std::vector<std::uint8_t> zero(sizeof c, 0);
  EXPECT_EQ(std::memcmp(&c, zero.data(), sizeof c), 0);
}

// R 50.1.113-2016, section A.1.1 (as RFC 7836, section 4.1.1): the key
// 00..1f, the text 0126bdb87800af214341456563780100.
TEST(HmacStreebog256, PublishedVector) {
  std::uint8_t key[32];
  for (std::uint32_t i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(i);
  const std::uint8_t text[16] = {0x01, 0x26, 0xbd, 0xb8, 0x78, 0x00, 0xaf, 0x21,
                                 0x43, 0x41, 0x45, 0x65, 0x63, 0x78, 0x01, 0x00};
  std::uint8_t mac[40];
  std::memset(mac, 0xee, sizeof mac);
  schemehash::hmac_streebog256(key, sizeof key, text, sizeof text, mac);
  EXPECT_EQ(schemehash_test::to_hex(mac, 32),
            "a1aa5f7de402d7b3d323f2991c8d4534013137010a83754fd0af6d7cd4922ed9");
  for (std::uint32_t i = 32; i < sizeof mac; ++i) EXPECT_EQ(mac[i], 0xee);
  // The MAC may be written over the text it covers (gost-yescrypt does).
  std::uint8_t in_place[32];
  std::memcpy(in_place, text, 16);
  schemehash::hmac_streebog256(key, sizeof key, in_place, 16, in_place);
  EXPECT_EQ(schemehash_test::to_hex(in_place, 32), schemehash_test::to_hex(mac, 32));
}

}  // namespace
