// DES (FIPS 46-3) in encryption, and the salted, repeated form that the
// crypt(3) DES schemes run: published block vectors, the parity bits, the
// salt's exchange of expansion bits, repeated encryption as a chain of single
// ones, and, where OpenSSL is there, random keys and blocks against its DES.
// The salted form meets the system's crypt library through the DES crypt
// schemes (des_crypt_test.cpp, legacy_crypt_differential_test.cpp).

#include "schemehash/cipher/des.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hex_text.hpp"

#if SCHEMEHASH_HAVE_OPENSSL
#include <openssl/des.h>
#endif

namespace {

using schemehash_test::to_hex;

std::vector<std::uint8_t> from_hex(const std::string& h) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// A context full of junk, so that a schedule that leaves a round key unset
// shows.
schemehash::des_ctx keyed(const std::uint8_t* key) {
  schemehash::des_ctx ctx;
  std::memset(&ctx, 0x5c, sizeof ctx);
  schemehash::des_set_key(&ctx, key);
  return ctx;
}

struct BlockVector {
  const char* source;
  const char* key;
  const char* plain;
  const char* cipher;
};

// FIPS 81's ECB example (its Appendix B, "Now is the time for all ", three
// blocks), and NBS Special Publication 500-20's tests as libxcrypt's
// test/des-cases.h carries them: rows of the variable-plaintext,
// variable-key and permutation tests, and the whole substitution-table test,
// which drives every S-box entry that the others miss.
const BlockVector des_vectors[] = {
    {"FIPS 81", "0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
    {"FIPS 81", "0123456789abcdef", "68652074696d6520", "6a271787ab8883f9"},
    {"FIPS 81", "0123456789abcdef", "666f7220616c6c20", "893d51ec4b563b53"},
    {"SP 500-20 variable plaintext", "0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
    {"SP 500-20 variable plaintext", "0101010101010101", "0000000000000001", "166b40b44aba4bd6"},
    {"SP 500-20 variable key", "8001010101010101", "0000000000000000", "95a8d72813daa94d"},
    {"SP 500-20 variable key", "0101010101010102", "0000000000000000", "869efd7f9f265a09"},
    {"SP 500-20 permutation", "1046913489980131", "0000000000000000", "88d55e54f54c97b4"},
    {"SP 500-20 permutation", "1002911598100201", "0000000000000000", "e2f5728f0995013c"},
    {"SP 500-20 substitution", "7ca110454a1a6e57", "01a1d6d039776742", "690f5b0d9a26939b"},
    {"SP 500-20 substitution", "0131d9619dc1376e", "5cd54ca83def57da", "7a389d10354bd271"},
    {"SP 500-20 substitution", "07a1133e4a0b2686", "0248d43806f67172", "868ebb51cab4599a"},
    {"SP 500-20 substitution", "3849674c2602319e", "51454b582ddf440a", "7178876e01f19b2a"},
    {"SP 500-20 substitution", "04b915ba43feb5b6", "42fd443059577fa2", "af37fb421f8c4095"},
    {"SP 500-20 substitution", "0113b970fd34f2ce", "059b5e0851cf143a", "86a560f10ec6d85b"},
    {"SP 500-20 substitution", "0170f175468fb5e6", "0756d8e0774761d2", "0cd3da020021dc09"},
    {"SP 500-20 substitution", "43297fad38e373fe", "762514b829bf486a", "ea676b2cb7db2b7a"},
    {"SP 500-20 substitution", "07a7137045da2a16", "3bdd119049372802", "dfd64a815caf1a0f"},
    {"SP 500-20 substitution", "04689104c2fd3b2f", "26955f6835af609a", "5c513c9c4886c088"},
    {"SP 500-20 substitution", "37d06bb516cb7546", "164d5e404f275232", "0a2aeeae3ff4ab77"},
    {"SP 500-20 substitution", "1f08260d1ac2465e", "6b056e18759f5cca", "ef1bf03e5dfa575a"},
    {"SP 500-20 substitution", "584023641aba6176", "004bd6ef09176062", "88bf0db6d70dee56"},
    {"SP 500-20 substitution", "025816164629b007", "480d39006ee762f2", "a1f9915541020b56"},
    {"SP 500-20 substitution", "49793ebc79b3258f", "437540c8698f3cfa", "6fbf1cafcffd0556"},
    {"SP 500-20 substitution", "4fb05e1515ab73a7", "072d43a077075292", "2f22e49bab7ca1ac"},
    {"SP 500-20 substitution", "49e95d6d4ca229bf", "02fe55778117f12a", "5a6b612cc26cce4a"},
    {"SP 500-20 substitution", "018310dc409b26d6", "1d9d5c5018f728c2", "5f4c038ed12b2e41"},
    {"SP 500-20 substitution", "1c587f1c13924fef", "305532286d6f295a", "63fac0d034d9f793"},
};

TEST(Des, PublishedVectorsEncrypt) {
  for (const auto& v : des_vectors) {
    SCOPED_TRACE(std::string(v.source) + ": key " + v.key + ", plain " + v.plain);
    const auto key = from_hex(v.key);
    const auto plain = from_hex(v.plain);
    const schemehash::des_ctx ctx = keyed(key.data());
    std::uint8_t out[10];
    std::memset(out, 0x5c, sizeof out);
    schemehash::des_encrypt(&ctx, out, plain.data());
    EXPECT_EQ(to_hex(out, 8), v.cipher);
    EXPECT_EQ(out[8], 0x5c);
    EXPECT_EQ(out[9], 0x5c);
    // In place, and as the salted form with salt 0 and one encryption.
    std::uint8_t block[8];
    std::memcpy(block, plain.data(), 8);
    schemehash::des_encrypt_salted(&ctx, 0, 1, block, block);
    EXPECT_EQ(to_hex(block, 8), v.cipher);
  }
}

// The least significant bit of each key byte is FIPS 46-3's parity bit,
// which the key schedule does not read.
TEST(Des, ParityBitsOfTheKeyAreIgnored) {
  const auto key = from_hex("0123456789abcdef");
  const auto plain = from_hex("4e6f772069732074");
  for (unsigned i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    std::vector<std::uint8_t> flipped = key;
    flipped[i] ^= 1U;
    const schemehash::des_ctx a = keyed(key.data());
    const schemehash::des_ctx b = keyed(flipped.data());
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    flipped[i] ^= 2U;  // a key bit proper
    const schemehash::des_ctx c = keyed(flipped.data());
    std::uint8_t x[8];
    std::uint8_t y[8];
    schemehash::des_encrypt(&a, x, plain.data());
    schemehash::des_encrypt(&c, y, plain.data());
    EXPECT_NE(to_hex(x, 8), to_hex(y, 8));
  }
}

// Repeated encryption is a chain of single ones, salted or not; a count of
// 0 copies the block.
TEST(Des, RepeatedEncryptionChainsSingleOnes) {
  std::mt19937_64 rng(20261224);
  for (int c = 0; c < 50; ++c) {
    SCOPED_TRACE(c);
    std::uint8_t key[8];
    std::uint8_t block[8];
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    for (auto& b : block) b = static_cast<std::uint8_t>(rng());
    const auto salt = static_cast<std::uint32_t>(c == 0 ? 0 : rng() & 0xffffff);
    const auto count = static_cast<std::uint32_t>(1 + rng() % 30);
    const schemehash::des_ctx ctx = keyed(key);
    std::uint8_t chained[8];
    std::memcpy(chained, block, 8);
    for (std::uint32_t i = 0; i < count; ++i) {
      schemehash::des_encrypt_salted(&ctx, salt, 1, chained, chained);
    }
    std::uint8_t whole[8];
    schemehash::des_encrypt_salted(&ctx, salt, count, whole, block);
    EXPECT_EQ(to_hex(whole, 8), to_hex(chained, 8));
    std::uint8_t copy[8];
    schemehash::des_encrypt_salted(&ctx, salt, 0, copy, block);
    EXPECT_EQ(to_hex(copy, 8), to_hex(block, 8));
  }
}

// Each of the 24 salt bits changes the result on its own, and only its own
// 24 bits are read: the bits above them change nothing.
TEST(Des, EverySaltBitPerturbsAndOnlyThoseBitsAreRead) {
  const auto key = from_hex("0123456789abcdef");
  const std::uint8_t zero[8] = {};
  const schemehash::des_ctx ctx = keyed(key.data());
  std::uint8_t plain[8];
  schemehash::des_encrypt_salted(&ctx, 0, 25, plain, zero);
  std::vector<std::string> seen = {to_hex(plain, 8)};
  for (unsigned i = 0; i < 24; ++i) {
    SCOPED_TRACE(i);
    std::uint8_t out[8];
    schemehash::des_encrypt_salted(&ctx, 1U << i, 25, out, zero);
    for (const auto& s : seen) EXPECT_NE(to_hex(out, 8), s);
    seen.push_back(to_hex(out, 8));
  }
  std::uint8_t low[8];
  std::uint8_t high[8];
  schemehash::des_encrypt_salted(&ctx, 0x000abc, 25, low, zero);
  schemehash::des_encrypt_salted(&ctx, 0xff000abc, 25, high, zero);
  EXPECT_EQ(to_hex(high, 8), to_hex(low, 8));
}

#if SCHEMEHASH_HAVE_OPENSSL
// Random keys and blocks against OpenSSL's DES.
TEST(Des, RandomKeysAndBlocksMatchOpenssl) {
  std::mt19937_64 rng(20261225);
  for (int c = 0; c < 2000; ++c) {
    DES_cblock key;
    DES_cblock plain;
    for (auto& b : key) b = static_cast<unsigned char>(rng());
    for (auto& b : plain) b = static_cast<unsigned char>(rng());
    DES_key_schedule theirs;
    DES_set_key_unchecked(&key, &theirs);
    DES_cblock want;
    DES_ecb_encrypt(&plain, &want, &theirs, DES_ENCRYPT);

    const schemehash::des_ctx ours = keyed(key);
    std::uint8_t got[8];
    schemehash::des_encrypt(&ours, got, plain);
    ASSERT_EQ(to_hex(got, 8), to_hex(want, 8)) << "case " << c << " key " << to_hex(key, 8);
  }
}
#endif

}  // namespace
