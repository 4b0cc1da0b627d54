// RIPEMD-160: the shared digest contract, and the module's own byte count,
// fill and never-clearing final, checked against the compression function
// driven by hand.

#include "schemehash/digest/rmd160.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "digest_contract.hpp"

namespace {

using schemehash::rmd160_compress;
using schemehash::rmd160_ctx;
using schemehash_test::bytes;
using schemehash_test::DigestVector;
using schemehash_test::pattern;
using schemehash_test::size32;
using schemehash_test::to_hex;

// The RIPEMD-160 authors' list of test vectors (Dobbertin, Bosselaers,
// Preneel), all eight messages and one million "a".
const DigestVector rmd160_authors[] = {
    {"authors: empty", "", 1, "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
    {"authors: a", "a", 1, "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
    {"authors: abc", "abc", 1, "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {"authors: message digest", "message digest", 1, "5d0689ef49d2fae572b881b123a85ffa21595f36"},
    {"authors: a..z", "abcdefghijklmnopqrstuvwxyz", 1, "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
    {"authors: abcdbcde...nopq", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
    {"authors: A..Za..z0..9", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
     "b0e20b6e3116640286ed3a87a5713079b21f5189"},
    {"authors: 8 x 1234567890", "1234567890", 8, "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
    {"authors: 1000000 x a", "a", 1000000, "52783243c1697bdbe16d37f97f68f08325dc1528"},
};

struct Rmd160 : schemehash_test::Rmd160 {
  static std::vector<DigestVector> vectors() {
    return {std::begin(rmd160_authors), std::end(rmd160_authors)};
  }
};

rmd160_ctx fresh() { return schemehash_test::fresh_context<Rmd160>(); }

// 16 words from 64 bytes, least significant byte first, assembled here
// rather than with the library's helpers.
void words_of(std::uint32_t* words, const std::uint8_t* block) {
  for (unsigned i = 0; i < 16; ++i) {
    words[i] = 0;
    for (unsigned k = 0; k < 4; ++k) words[i] |= std::uint32_t{block[4 * i + k]} << (8 * k);
  }
}

// Compresses every whole block of `stream` into `state`; returns how many
// bytes are left over.
std::size_t compress_blocks(std::uint32_t* state, const std::string& stream) {
  std::size_t at = 0;
  for (; stream.size() - at >= 64; at += 64) {
    std::uint32_t words[16];
    words_of(words, bytes(stream) + at);
    rmd160_compress(state, words);
  }
  return stream.size() - at;
}

std::string state_hex(const std::uint32_t* state) {
  std::uint8_t out[20];
  for (unsigned i = 0; i < 5; ++i) {
    for (unsigned k = 0; k < 4; ++k)
      out[4 * i + k] = static_cast<std::uint8_t>(state[i] >> (8 * k));
  }
  return to_hex(out, sizeof out);
}

}  // namespace

namespace schemehash_test {
INSTANTIATE_TYPED_TEST_SUITE_P(Rmd160, DigestContract, ::Rmd160);
// RIPEMD-160 counts bytes and its final never clears; the bit-count suite of
// the other three modules does not apply.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BitCountContract);
}  // namespace schemehash_test

namespace {

// Final pads the pending bytes with 0x80 and zeros, puts the bit length in
// words 14 and 15 (in a block of its own when 56 or more bytes are pending),
// compresses, and clears nothing: the state keeps the final chaining values,
// the counts and fill stay, the buffer keeps the padded tail.
TEST(Rmd160, FinalFinishesInPlaceAndNeverClears) {
  const std::uint32_t lengths[] = {0, 3, 55, 56, 63, 64, 70, 127};
  for (const std::uint32_t n : lengths) {
    const std::string m = pattern(n);
    char expected_hex[41];
    schemehash::rmd160_hex(bytes(m), n, expected_hex);

    rmd160_ctx before = fresh();
    schemehash::rmd160_update(&before, bytes(m), n);
    ASSERT_EQ(before.bytes_lo, n);
    ASSERT_EQ(before.bytes_hi, 0U);
    ASSERT_EQ(before.fill, n % 64);

    // The final blocks, built by hand.
    const std::uint32_t fill = n % 64;
    std::uint8_t last[64] = {};
    std::memcpy(last, m.data() + (n - fill), fill);
    last[fill] = 0x80;
    std::uint32_t state[5];
    std::memcpy(state, before.state, sizeof state);
    std::uint32_t words[16];
    words_of(words, last);
    if (fill > 55) {
      rmd160_compress(state, words);
      std::memset(words, 0, sizeof words);
    }
    words[14] = 8 * n;
    words[15] = 0;
    rmd160_compress(state, words);
    ASSERT_EQ(state_hex(state), expected_hex);

    for (const bool with_digest : {true, false}) {
      SCOPED_TRACE(::testing::Message() << n << " bytes, " << (with_digest ? "digest" : "null"));
      rmd160_ctx c = before;
      std::uint8_t digest[24];
      std::memset(digest, 0xee, sizeof digest);
      schemehash::rmd160_final(with_digest ? digest : nullptr, &c);

      EXPECT_EQ(std::memcmp(c.state, state, sizeof state), 0) << "final chaining values";
      EXPECT_EQ(c.bytes_lo, before.bytes_lo);
      EXPECT_EQ(c.bytes_hi, before.bytes_hi);
      EXPECT_EQ(c.fill, before.fill);
      EXPECT_EQ(std::memcmp(c.buffer, last, sizeof last), 0) << "tail, 0x80, zeros";
      if (with_digest) {
        EXPECT_EQ(to_hex(digest, 20), expected_hex);
        for (std::size_t i = 20; i < sizeof digest; ++i) EXPECT_EQ(digest[i], 0xee) << i;
      } else {
        for (const std::uint8_t b : digest) EXPECT_EQ(b, 0xee);
      }
    }
  }
}

// The byte count carries from bytes_lo into bytes_hi and wraps modulo 2^64;
// fill follows the byte count and every completed block is compressed.
TEST(Rmd160, ByteCountCarriesIntoTheHighWord) {
  struct Case {
    const char* name;
    std::uint32_t lo, hi, len, lo_after, hi_after, fill_after;
  };
  const Case cases[] = {
      {"5 bytes carry past the wrap", 0xfffffffdU, 0, 5, 2, 1, 2},
      {"the whole count wraps", 0xffffffffU, 0xffffffffU, 1, 0, 0, 0},
      {"no carry just short of the wrap", 0xfffffff0U, 4, 15, 0xffffffffU, 4, 63},
      {"a long update carries once", 0xffffff00U, 7, 1000, 0x2e8, 8, 40},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    rmd160_ctx c = fresh();
    c.bytes_lo = k.lo;
    c.bytes_hi = k.hi;
    c.fill = k.lo % 64;
    const std::string pending = pattern(c.fill);
    std::memcpy(c.buffer, pending.data(), c.fill);
    const std::string data = pattern(k.len + 1).substr(1);

    std::uint32_t state[5];
    std::memcpy(state, c.state, sizeof state);
    const std::string stream = pending + data;
    const std::size_t left = compress_blocks(state, stream);

    schemehash::rmd160_update(&c, bytes(data), k.len);
    EXPECT_EQ(c.bytes_lo, k.lo_after);
    EXPECT_EQ(c.bytes_hi, k.hi_after);
    EXPECT_EQ(c.fill, k.fill_after);
    ASSERT_EQ(left, k.fill_after);
    EXPECT_EQ(std::memcmp(c.state, state, sizeof state), 0) << "blocks compressed";
    EXPECT_EQ(std::memcmp(c.buffer, stream.data() + stream.size() - left, left), 0);
  }
}

// The bit length is 8 * the 64-bit byte count: with bytes_hi 1 and bytes_lo
// 2^29 + 3, word 14 is 24 and word 15 is 9.
TEST(Rmd160, FinalLengthWordsCarryTheHighBitsOfTheByteCount) {
  rmd160_ctx c = fresh();
  schemehash::rmd160_update(&c, reinterpret_cast<const std::uint8_t*>("abc"), 3);
  c.bytes_lo = (1U << 29) + 3;
  c.bytes_hi = 1;

  std::uint32_t words[16] = {};
  words[0] = 0x80636261;  // "abc", then 0x80
  words[14] = 24;
  words[15] = 9;
  std::uint32_t state[5];
  std::memcpy(state, c.state, sizeof state);
  rmd160_compress(state, words);

  std::uint8_t digest[20];
  schemehash::rmd160_final(digest, &c);
  EXPECT_EQ(to_hex(digest, sizeof digest), state_hex(state));
}

// The compression function writes the five state words and nothing past them.
TEST(Rmd160, CompressWritesOnlyTheFiveStateWords) {
  std::uint32_t state[7] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476,
                            0xc3d2e1f0, 0xa5a5a5a5, 0xa5a5a5a5};
  // The empty message's single block: 0x80, zeros, a zero length.
  const std::uint32_t empty[16] = {0x80};
  rmd160_compress(state, empty);
  EXPECT_EQ(state_hex(state), "9c1185a5c5e9fc54612808977ee8f548b2258d31");
  EXPECT_EQ(state[5], 0xa5a5a5a5U);
  EXPECT_EQ(state[6], 0xa5a5a5a5U);
}

}  // namespace
