// Blowfish (Schneier 1993) and its expensive key schedule (Provos and
// Mazieres 1999): published block vectors both ways, the key-length bounds,
// every kernel and the schedule of several states side by side against the
// portable one-state schedule, and, where OpenSSL is there, random keys and
// blocks against its Blowfish.

#include "schemehash/cipher/blowfish.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hex_text.hpp"
#include "schemehash/cipher/detail/blowfish_eks.hpp"
#include "schemehash/cipher/detail/blowfish_kernel.hpp"

#if SCHEMEHASH_HAVE_OPENSSL
#include <openssl/blowfish.h>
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

// A context full of junk, so that a schedule that leaves a word unset shows.
void junk_fill(schemehash::blowfish_ctx* ctx) { std::memset(ctx, 0x5c, sizeof *ctx); }

struct BlockVector {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};

// Eric Young's Blowfish ECB test set (the first six rows and the 24-byte key
// of its set_key series) and Schneier's own two text-key vectors.
const BlockVector blowfish_vectors[] = {
    {"Young: zero key", "0000000000000000", "0000000000000000", "4ef997456198dd78"},
    {"Young: ones key", "ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
    {"Young: 3000..", "3000000000000000", "1000000000000001", "7d856f9a613063f2"},
    {"Young: 1111..", "1111111111111111", "1111111111111111", "2466dd878b963c9d"},
    {"Young: 0123..", "0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
    {"Young: fedc..", "fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    {"Young: 24-byte key", "f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677", "fedcba9876543210",
     "05044b62fa52d080"},
    {"Schneier: abcdefghijklmnopqrstuvwxyz", "6162636465666768696a6b6c6d6e6f707172737475767778797a",
     "424c4f5746495348", "324ed0fef413a203"},
    {"Schneier: Who is John Galt?", "57686f206973204a6f686e2047616c743f", "fedcba9876543210",
     "cc91732b8022f684"},
};

TEST(Blowfish, PublishedVectorsEncryptAndDecrypt) {
  for (const auto& v : blowfish_vectors) {
    SCOPED_TRACE(v.name);
    const auto key = from_hex(v.key);
    const auto plain = from_hex(v.plain);
    schemehash::blowfish_ctx ctx;
    junk_fill(&ctx);
    ASSERT_EQ(
        schemehash::blowfish_set_key(&ctx, key.data(), static_cast<std::uint32_t>(key.size())), 0);

    std::uint8_t out[9];
    std::memset(out, 0xa5, sizeof out);
    schemehash::blowfish_encrypt(&ctx, out, plain.data());
    EXPECT_EQ(to_hex(out, 8), v.cipher);
    EXPECT_EQ(out[8], 0xa5);  // nothing past the block

    std::uint8_t back[8];
    schemehash::blowfish_decrypt(&ctx, back, out);
    EXPECT_EQ(to_hex(back, 8), v.plain);

    // In place, and through the word interface: the block's halves are
    // big-endian words.
    std::uint8_t block[8];
    std::memcpy(block, plain.data(), 8);
    schemehash::blowfish_encrypt(&ctx, block, block);
    EXPECT_EQ(to_hex(block, 8), v.cipher);
    std::uint32_t l = (std::uint32_t{plain[0]} << 24) | (std::uint32_t{plain[1]} << 16) |
                      (std::uint32_t{plain[2]} << 8) | plain[3];
    std::uint32_t r = (std::uint32_t{plain[4]} << 24) | (std::uint32_t{plain[5]} << 16) |
                      (std::uint32_t{plain[6]} << 8) | plain[7];
    schemehash::blowfish_encrypt_words(&ctx, &l, &r);
    char words[17];
    std::snprintf(words, sizeof words, "%08x%08x", l, r);
    EXPECT_EQ(std::string(words), v.cipher);
  }
}

// The key is repeated to fill the 18 words of P, so a key and the same key
// written out to 72 bytes give the same cipher; 72 bytes are the most that
// reach P.
TEST(Blowfish, KeyIsRepeatedOverTheWholePArray) {
  const std::uint8_t key[5] = {'a', 'b', 'c', 0x00, 0xff};
  std::uint8_t long_key[72];
  for (unsigned i = 0; i < 72; ++i) long_key[i] = key[i % 5];
  schemehash::blowfish_ctx a;
  schemehash::blowfish_ctx b;
  junk_fill(&a);
  ASSERT_EQ(schemehash::blowfish_set_key(&a, key, 5), 0);
  ASSERT_EQ(schemehash::blowfish_set_key(&b, long_key, 72), 0);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  // A different last byte of the 72 is a different key.
  long_key[71] ^= 1;
  ASSERT_EQ(schemehash::blowfish_set_key(&b, long_key, 72), 0);
  EXPECT_NE(std::memcmp(&a, &b, sizeof a), 0);
}

TEST(Blowfish, KeyLengthOutOfRangeIsRefusedAndLeavesTheStateAlone) {
  std::uint8_t key[73] = {};
  const std::uint8_t salt[16] = {};
  schemehash::blowfish_ctx ctx;
  schemehash::blowfish_ctx junk;
  junk_fill(&ctx);
  junk_fill(&junk);
  EXPECT_EQ(schemehash::blowfish_set_key(&ctx, key, 0), -1);
  EXPECT_EQ(schemehash::blowfish_set_key(&ctx, key, 73), -1);
  EXPECT_EQ(schemehash::blowfish_eks_setup(&ctx, 4, salt, key, 0), -1);
  EXPECT_EQ(schemehash::blowfish_eks_setup(&ctx, 4, salt, key, 73), -1);
  EXPECT_EQ(schemehash::blowfish_eks_setup(&ctx, 32, salt, key, 8), -1);
  EXPECT_EQ(std::memcmp(&ctx, &junk, sizeof ctx), 0);
}

// The expensive schedule depends on the cost, the salt and the key, and on
// nothing the context held before (its known answers are the bcrypt vectors).
TEST(Blowfish, EksSetupDependsOnCostSaltAndKeyOnly) {
  const std::uint8_t key[] = "U*U";
  std::uint8_t salt[16] = {};
  schemehash::blowfish_ctx base;
  schemehash::blowfish_ctx other;
  junk_fill(&base);
  ASSERT_EQ(schemehash::blowfish_eks_setup(&base, 1, salt, key, 4), 0);
  std::memset(&other, 0, sizeof other);
  ASSERT_EQ(schemehash::blowfish_eks_setup(&other, 1, salt, key, 4), 0);
  EXPECT_EQ(std::memcmp(&base, &other, sizeof base), 0);
  ASSERT_EQ(schemehash::blowfish_eks_setup(&other, 2, salt, key, 4), 0);
  EXPECT_NE(std::memcmp(&base, &other, sizeof base), 0);
  salt[15] = 1;
  ASSERT_EQ(schemehash::blowfish_eks_setup(&other, 1, salt, key, 4), 0);
  EXPECT_NE(std::memcmp(&base, &other, sizeof base), 0);
  salt[15] = 0;
  ASSERT_EQ(schemehash::blowfish_eks_setup(&other, 1, salt, key, 3), 0);
  EXPECT_NE(std::memcmp(&base, &other, sizeof base), 0);
}

// Every kernel of the expensive loop leaves the same state as the portable
// one, for random keys of 1 to 72 bytes and random salts; the automatic
// choice is the BMI1 kernel wherever it runs (so its known answer holds).
TEST(Blowfish, EveryKernelGivesTheSameExpensiveSchedule) {
  using schemehash::detail::blowfish_kernel;
  EXPECT_EQ(schemehash::detail::blowfish_active_kernel(),
            schemehash::detail::blowfish_kernel_available(blowfish_kernel::bmi)
                ? blowfish_kernel::bmi
                : blowfish_kernel::portable);
  std::mt19937_64 rng(20261224);
  for (int c = 0; c < 8; ++c) {
    SCOPED_TRACE(c);
    const auto len = static_cast<std::uint32_t>(1 + rng() % 72);
    std::uint8_t key[72];
    std::uint8_t salt[16];
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    for (auto& b : salt) b = static_cast<std::uint8_t>(rng());
    ASSERT_TRUE(schemehash::detail::blowfish_force_kernel(blowfish_kernel::portable));
    schemehash::blowfish_ctx want;
    ASSERT_EQ(schemehash::blowfish_eks_setup(&want, 2, salt, key, len), 0);
    for (const auto k : {blowfish_kernel::bmi, blowfish_kernel::automatic}) {
      if (!schemehash::detail::blowfish_force_kernel(k)) continue;
      schemehash::blowfish_ctx got;
      junk_fill(&got);
      ASSERT_EQ(schemehash::blowfish_eks_setup(&got, 2, salt, key, len), 0);
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << static_cast<int>(k);
    }
  }
  schemehash::detail::blowfish_force_kernel(blowfish_kernel::automatic);
}

// The schedule side by side: for 1 to blowfish_lanes_max states, each with
// a random key and salt of its own (the first expansion's key words
// differing from the others' in one bit, as bcrypt's "$2a$" may ask), every
// state is what blowfish_eks_setup_words makes alone, under every kernel.
TEST(Blowfish, SideBySideScheduleIsEachStateAlone) {
  using schemehash::detail::blowfish_kernel;
  constexpr std::uint32_t most = schemehash::detail::blowfish_lanes_max;
  std::mt19937_64 rng(20270104);
  std::uint32_t first[most][18];
  std::uint32_t key[most][18];
  std::uint8_t salts[most][16];
  const std::uint8_t* salt_of[most];
  for (std::uint32_t k = 0; k < most; ++k) {
    for (auto& w : key[k]) w = static_cast<std::uint32_t>(rng());
    std::memcpy(first[k], key[k], sizeof key[k]);
    first[k][0] ^= 1U << 16;
    for (auto& b : salts[k]) b = static_cast<std::uint8_t>(rng());
    salt_of[k] = salts[k];
  }
  for (const auto kernel : {blowfish_kernel::portable, blowfish_kernel::bmi}) {
    if (!schemehash::detail::blowfish_force_kernel(kernel)) continue;
    SCOPED_TRACE(static_cast<int>(kernel));
    for (std::uint32_t lanes = 1; lanes <= most; ++lanes) {
      SCOPED_TRACE(lanes);
      schemehash::blowfish_ctx got[most + 1];
      for (auto& c : got) junk_fill(&c);
      schemehash::detail::blowfish_eks_setup_lanes(got, lanes, 3, salt_of, first, key);
      for (std::uint32_t k = 0; k < lanes; ++k) {
        schemehash::blowfish_ctx want;
        schemehash::detail::blowfish_eks_setup_words(&want, 3, salts[k], first[k], key[k]);
        EXPECT_EQ(std::memcmp(&got[k], &want, sizeof want), 0) << "state " << k;
      }
      schemehash::blowfish_ctx junk;
      junk_fill(&junk);
      EXPECT_EQ(std::memcmp(&got[lanes], &junk, sizeof junk), 0) << "the state after the last";
    }
  }
  schemehash::detail::blowfish_force_kernel(blowfish_kernel::automatic);
}

#if SCHEMEHASH_HAVE_OPENSSL
// Random keys of 1 to 72 bytes and random blocks against OpenSSL's Blowfish.
TEST(Blowfish, RandomKeysAndBlocksMatchOpenssl) {
  std::mt19937_64 rng(20261224);
  for (int c = 0; c < 2000; ++c) {
    const auto len = static_cast<std::uint32_t>(1 + rng() % 72);
    std::uint8_t key[72];
    std::uint8_t plain[8];
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    for (auto& b : plain) b = static_cast<std::uint8_t>(rng());
    BF_KEY theirs;
    BF_set_key(&theirs, static_cast<int>(len), key);
    unsigned char want[8];
    BF_ecb_encrypt(plain, want, &theirs, BF_ENCRYPT);

    schemehash::blowfish_ctx ours;
    junk_fill(&ours);
    ASSERT_EQ(schemehash::blowfish_set_key(&ours, key, len), 0);
    std::uint8_t got[8];
    schemehash::blowfish_encrypt(&ours, got, plain);
    std::uint8_t back[8];
    schemehash::blowfish_decrypt(&ours, back, got);
    ASSERT_EQ(to_hex(got, 8), to_hex(want, 8)) << "case " << c << " key " << to_hex(key, len);
    ASSERT_EQ(to_hex(back, 8), to_hex(plain, 8)) << "case " << c;
  }
}
#endif

}  // namespace
