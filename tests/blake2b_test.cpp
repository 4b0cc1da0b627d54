// BLAKE2b (RFC 7693): the shared digest contract for BLAKE2b-512, and the
// keyed and shorter digests of RFC 7693 section 2.5.

#include "schemehash/digest/blake2b.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "digest_contract.hpp"
#include "hex_text.hpp"

namespace {

using schemehash::blake2b_ctx;
using schemehash_test::bytes;
using schemehash_test::DigestVector;
using schemehash_test::from_hex;
using schemehash_test::size32;

// RFC 7693, appendix A ("abc"), and "a", from `openssl dgst -blake2b512`.
const DigestVector blake2b_rfc7693[] = {
    {"RFC 7693 A: abc", "abc", 1,
     "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
     "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923"},
    {"openssl: a", "a", 1,
     "333fcb4ee1aa7c115355ec66ceac917c8bfd815bf7587d325aec1864edd24e34"
     "d5abe2c6b1b5ee3face62fed78dbef802f2a85cb91d455a8f5249d330853cb3c"},
};

// BLAKE2b's own block edges past the shared table's (block_edges.hpp), and
// one million "a"; digests from `openssl dgst -blake2b512`.
const DigestVector blake2b_block_edges[] = {
    {"openssl: 129 x a", "a", 129,
     "55e6e0eb418149a8af92fd9ddc99254781b2f522a131b4f4d984404b71a00e11"
     "67b8124d5dcddd4c6977b299392335d6edd303da6d344d74bbef2d38101b232b"},
    {"openssl: 255 x a", "a", 255,
     "792ea4793169359d36f13f472d4b427b40c663c680f47932a0cf3a110e6d8430"
     "5f46825da8ada4d83a6247bb09fb3bb1b5781186a81b2aff8c9c39a597e447dd"},
    {"openssl: 256 x a", "a", 256,
     "0eee13d0c73a2710c5015a8b4be0a16120bb88f826b662951ffe4b3b81441cfd"
     "ce1f712c58e237dba72a0dad7f9c86b9745ea0b4b3b850ff3a260fb7df9d3e81"},
    {"openssl: 257 x a", "a", 257,
     "0d686cbcff66401ab36b8a8e7fcf4085319eb296eaa55c4470c36bccaff2ecd4"
     "b3572c32ed48e8bb97cc5d08302a79b3a26e751feb7f565b19fa0d8f65247dd1"},
    {"openssl: 1000000 x a", "a", 1000000,
     "98fb3efb7206fd19ebf69b6f312cf7b64e3b94dbe1a17107913975a793f177e1"
     "d077609d7fba363cbba00d05f7aa4e4fa8715d6428104c0a75643b0ff3fd3eaf"},
};

struct Blake2b : schemehash_test::Blake2b {
  static std::vector<DigestVector> vectors() {
    std::vector<DigestVector> all(std::begin(blake2b_rfc7693), std::end(blake2b_rfc7693));
    all.insert(all.end(), std::begin(blake2b_block_edges), std::end(blake2b_block_edges));
    return all;
  }
};

}  // namespace

namespace schemehash_test {
INSTANTIATE_TYPED_TEST_SUITE_P(Blake2b, DigestContract, ::Blake2b);
// BLAKE2b counts bytes in 128 bits and pads with zeros: not the Merkle-Damgard tail.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BitCountContract);
}  // namespace schemehash_test

namespace {

std::string key_00_to_3f() {
  std::string k;
  for (int i = 0; i < 64; ++i) k += static_cast<char>(i);
  return k;
}

std::string bytes_00_to(std::size_t n) {
  std::string m;
  for (std::size_t i = 0; i < n; ++i) m += static_cast<char>(i);
  return m;
}

// Keyed and shortened digests, each whole, one byte at a time and split at
// every offset, with the bytes past the digest untouched.
TEST(Blake2b, KeyedAndShortDigestsMatchPublishedValues) {
  struct Case {
    const char* name;
    std::string key;
    std::string message;
    std::uint32_t length;
    const char* hex;
  };
  // The first and last rows of the BLAKE2 authors' keyed list (key 00..3f,
  // messages 00..(n-1)); the others from `openssl mac BLAKE2BMAC` with its
  // size option, and (unkeyed) from Python's hashlib.blake2b.
  const Case cases[] = {
      {"BLAKE2 keyed list: empty message", key_00_to_3f(), "", 64,
       "10ebb67700b1868efb4417987acf4690ae9d972fb7a590c2f02871799aaa4786"
       "b5e996e8f0f4eb981fc214b005f42d2ff4233499391653df7aefcbc13fc51568"},
      {"BLAKE2 keyed list: 255 bytes", key_00_to_3f(), bytes_00_to(255), 64,
       "142709d62e28fcccd0af97fad0f8465b971e82201dc51070faa0372aa43e9248"
       "4be1c1e73ba10906d5d1853db6a4106e0a7bf9800d373d6dee2d46d62ef2a461"},
      {"openssl: 64-byte key, 32-byte digest of abc", key_00_to_3f(), "abc", 32,
       "dff38c978666dff5631db35ca15535520d134f5c8060ea569c6a178ad393719f"},
      {"openssl: 2-byte key, 20-byte digest of abc", std::string("\x01\x02", 2), "abc", 20,
       "21e3b8aa24d1e96da18321fa5726bb7435687ce9"},
      {"hashlib: 32-byte digest of abc", "", "abc", 32,
       "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319"},
      {"hashlib: 1-byte digest of abc", "", "abc", 1, "6b"},
      {"hashlib: 48-byte digest of 128 x a", "", std::string(128, 'a'), 48,
       "0bd02bbca199ec748b5d3e391dee4594c9ce78541af3e4798d2aa5ed00cce7bc"
       "70027606cd3cd8daf44dafd15a3566db"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto start = [&] {
      blake2b_ctx c;
      std::memset(&c, 0x5c, sizeof c);
      EXPECT_EQ(schemehash::blake2b_init_keyed(&c, k.length, k.key.empty() ? nullptr : bytes(k.key),
                                               size32(k.key)),
                0);
      return c;
    };
    auto finish = [&](blake2b_ctx* c) {
      std::uint8_t out[72];
      std::memset(out, 0xee, sizeof out);
      schemehash::blake2b_final(out, c);
      for (std::size_t i = k.length; i < sizeof out; ++i) EXPECT_EQ(out[i], 0xee) << i;
      return schemehash_test::to_hex(out, k.length);
    };
    for (std::size_t split = 0; split <= k.message.size(); ++split) {
      SCOPED_TRACE(split);
      blake2b_ctx c = start();
      schemehash::blake2b_update(&c, bytes(k.message), static_cast<std::uint32_t>(split));
      blake2b_ctx copy = c;
      schemehash::blake2b_update(&copy, bytes(k.message) + split,
                                 static_cast<std::uint32_t>(k.message.size() - split));
      ASSERT_EQ(finish(&copy), k.hex);
    }
    blake2b_ctx c = start();
    for (const char ch : k.message) {
      schemehash::blake2b_update(&c, reinterpret_cast<const std::uint8_t*>(&ch), 1);
    }
    char hex[2 * 64 + 2];
    std::memset(hex, '#', sizeof hex);
    EXPECT_EQ(schemehash::blake2b_final_hex(&c, hex), hex);
    EXPECT_STREQ(hex, k.hex) << "byte by byte, as hex";
    EXPECT_EQ(hex[2 * k.length + 1], '#');
  }
}

// Digest lengths outside 1..64 and keys over 64 bytes are refused, and the
// context keeps every byte it had.
TEST(Blake2b, InitKeyedRefusesLengthsOutOfRange) {
  const std::string key(65, 'k');
  struct Case {
    const char* name;
    std::uint32_t digest_length, key_length;
    std::int32_t result;
  };
  const Case cases[] = {
      {"digest length 0", 0, 0, -1},          {"digest length 65", 65, 0, -1},
      {"key of 65 bytes", 64, 65, -1},        {"digest length 1, key of 64 bytes", 1, 64, 0},
      {"digest length 64, no key", 64, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    blake2b_ctx c;
    std::memset(&c, 0x5c, sizeof c);
    const blake2b_ctx before = c;
    EXPECT_EQ(schemehash::blake2b_init_keyed(&c, k.digest_length, bytes(key), k.key_length),
              k.result);
    EXPECT_EQ(std::memcmp(&c, &before, sizeof c) == 0, k.result != 0);
  }
}

// The compression function by itself: RFC 7693 appendix A's one block of
// "abc" (t = 3, final flag set) takes the initial state to the digest's
// words; without the flag, or with another counter, it does not.
TEST(Blake2b, CompressRunsFOnTheContextState) {
  std::uint8_t block[128] = {'a', 'b', 'c'};
  const std::vector<std::uint8_t> want = from_hex(blake2b_rfc7693[0].hex);
  auto state_bytes = [](const blake2b_ctx& c) {
    std::vector<std::uint8_t> out(64);
    for (unsigned i = 0; i < 64; ++i)
      out[i] = static_cast<std::uint8_t>(c.state[i / 8] >> (8 * (i % 8)));
    return out;
  };
  blake2b_ctx c;
  schemehash::blake2b_init(&c);
  const blake2b_ctx start = c;
  c.count[0] = 3;
  schemehash::blake2b_compress(&c, block, true);
  EXPECT_EQ(state_bytes(c), want);
  EXPECT_EQ(c.count[0], 3U) << "compress leaves the counter to the caller";

  c = start;
  c.count[0] = 3;
  schemehash::blake2b_compress(&c, block, false);
  EXPECT_NE(state_bytes(c), want);
  c = start;
  c.count[0] = 3;
  c.count[1] = 1;
  schemehash::blake2b_compress(&c, block, true);
  EXPECT_NE(state_bytes(c), want);
}

// A full block stays buffered until a byte past it arrives: the last block
// of a message is compressed only by final, with the flag.
TEST(Blake2b, FullBlockWaitsForMoreInput) {
  const std::string m(256, 'a');
  blake2b_ctx c;
  schemehash::blake2b_init(&c);
  schemehash::blake2b_update(&c, bytes(m), 128);
  EXPECT_EQ(c.buffered, 128U);
  EXPECT_EQ(c.count[0], 0U);
  schemehash::blake2b_update(&c, bytes(m), 128);
  EXPECT_EQ(c.buffered, 128U);
  EXPECT_EQ(c.count[0], 128U);
  schemehash::blake2b_update(&c, bytes(m), 1);
  EXPECT_EQ(c.buffered, 1U);
  EXPECT_EQ(c.count[0], 256U);
}

}  // namespace

namespace {

// t is 128 bits: a wrap of its low word carries into the high word.
TEST(Blake2b, CounterCarriesIntoItsHighWord) {
  const std::string m(129, 'a');
  blake2b_ctx c;
  schemehash::blake2b_init(&c);
  c.count[0] = ~std::uint64_t{0} - 63;
  schemehash::blake2b_update(&c, bytes(m), 129);
  EXPECT_EQ(c.count[0], 64U);
  EXPECT_EQ(c.count[1], 1U);
}

}  // namespace
