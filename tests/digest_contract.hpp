#pragma once

// The behaviour every digest module shares, written once and instantiated for
// each module. A module's test file takes the module's record from
// digest_traits.hpp, adds its published vectors and registers it:
//
//   struct Md5 : schemehash_test::Md5 {
//     static std::vector<DigestVector> vectors();  // each row names its source
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Md5, DigestContract, Md5);
//
// Every module also meets the shared messages of block_edges.hpp. The
// modules that count bits in `count[2]` and pad with the Merkle-Damgard
// 0x80-zeros-length tail in 64-byte blocks (MD4, MD5, SHA-1, SHA-256 and
// SHA-224) also register BitCountContract.
//
// Traits may also offer `static bool prepare()`, run before every test of
// both suites: SHA-1's traits force one block kernel with it, and a kernel
// that this machine cannot run (prepare returns false) skips the test.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "block_edges.hpp"
#include "digest_traits.hpp"
#include "hex_text.hpp"
#include "schemehash/codec/base64.hpp"
#include "test_bytes.hpp"

namespace schemehash_test {

// A test vector: `text` repeated `repeat` times hashes to `hex`.
struct DigestVector {
  std::string name;
  std::string text;
  std::uint32_t repeat;
  const char* hex;

  std::string message() const {
    std::string m;
    m.reserve(text.size() * repeat);
    for (std::uint32_t i = 0; i < repeat; ++i) m += text;
    return m;
  }
};

// Characters of the padded Base64 text of one digest, without its NUL.
template <class D>
constexpr std::uint32_t base64_length() {
  return (D::digest_length + 2U) / 3U * 4U;
}

// A module's own vectors, then the shared block-edge messages.
template <class D>
std::vector<DigestVector> vectors_of() {
  std::vector<DigestVector> all = D::vectors();
  for (const BlockEdge& e : block_edges) {
    all.push_back(
        {"block edge: " + std::to_string(e.length) + " x a", "a", e.length, e.*D::block_edge});
  }
  return all;
}

using schemehash_test::bytes;
using schemehash_test::size32;

inline std::vector<std::uint8_t> from_hex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// `n` bytes of a fixed pattern that is no multiple of anything near a block.
inline std::string pattern(std::size_t n) {
  std::string m(n, '\0');
  for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<char>((i * 131 + 7) & 0xff);
  return m;
}

// A context filled with junk first, so that a field init forgets shows up.
template <class D>
typename D::ctx fresh_context() {
  typename D::ctx c;
  std::memset(&c, 0x5c, sizeof c);
  D::init(&c);
  return c;
}

template <class D>
std::string finish_hex(typename D::ctx* c) {
  std::uint8_t digest[D::digest_length + 8];
  std::memset(digest, 0xee, sizeof digest);
  D::final(digest, c);
  for (std::size_t i = D::digest_length; i < sizeof digest; ++i) {
    EXPECT_EQ(digest[i], 0xee) << "final wrote past the digest at " << i;
  }
  return to_hex(digest, D::digest_length);
}

// Digest of `m` fed in the pieces `sizes` (cycled until the message is used up).
template <class D>
std::string digest_in_pieces(const std::string& m, const std::vector<std::uint32_t>& sizes) {
  auto c = fresh_context<D>();
  std::size_t at = 0;
  for (std::size_t k = 0; at < m.size(); k = (k + 1) % sizes.size()) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(sizes[k], m.size() - at));
    D::update(&c, bytes(m) + at, n);
    at += n;
  }
  return finish_hex<D>(&c);
}

// The fixture of both suites: runs the traits' prepare step, if any.
template <class D>
class DigestFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if constexpr (requires { D::prepare(); }) {
      if (!D::prepare()) GTEST_SKIP() << "this machine cannot run the code path under test";
    }
  }
};

template <class D>
class DigestContract : public DigestFixture<D> {};

TYPED_TEST_SUITE_P(DigestContract);

// Every vector, whole, one byte at a time, (for the short ones) split at
// every offset with the context copied at the split, and as Base64 text.
TYPED_TEST_P(DigestContract, VectorsWholeBytewiseSplitAndAsBase64) {
  using D = TypeParam;
  for (const auto& v : vectors_of<D>()) {
    SCOPED_TRACE(v.name);
    const std::string m = v.message();

    char buf[2 * D::digest_length + 2];
    std::memset(buf, '#', sizeof buf);
    ASSERT_EQ(D::hex(bytes(m), size32(m), buf), buf);
    EXPECT_EQ(std::string(buf), v.hex);
    EXPECT_EQ(buf[2 * D::digest_length + 1], '#') << "hex wrote past its NUL";

    const std::vector<std::uint8_t> expected = from_hex(v.hex);
    char text[base64_length<D>() + 8];
    ASSERT_GT(schemehash::base64_encode(expected.data(), D::digest_length, text, sizeof text), 0);
    char out[base64_length<D>() + 8];
    EXPECT_EQ(D::base64(bytes(m), size32(m), out, sizeof out), out);
    EXPECT_STREQ(out, text) << "base64 of the expected digest";

    EXPECT_EQ(digest_in_pieces<D>(m, {1}), v.hex) << "byte by byte";

    if (m.size() <= 1000) {
      for (std::size_t split = 0; split <= m.size(); ++split) {
        SCOPED_TRACE(split);
        auto c = fresh_context<D>();
        D::update(&c, bytes(m), static_cast<std::uint32_t>(split));
        typename D::ctx copy = c;
        D::update(&copy, bytes(m) + split, static_cast<std::uint32_t>(m.size() - split));
        ASSERT_EQ(finish_hex<D>(&copy), v.hex);
      }
    }
  }
}

// Mixtures of the piece sizes around the block edges give the one-call digest.
TYPED_TEST_P(DigestContract, AnyChunkingGivesTheOneCallDigest) {
  using D = TypeParam;
  const std::string m = pattern(1000);
  const std::string whole = digest_in_pieces<D>(m, {size32(m)});
  const std::vector<std::vector<std::uint32_t>> chunkings = {
      {0, 1, 55, 56, 63, 64, 65, 127},
      {127, 65, 64, 63, 56, 55, 1, 0},
      {3, 64, 0, 61},
      {55, 9},
      {56, 8},
      {63, 1},
      {64},
      {65},
      {1, 127},
      {128, 0, 0, 1},
  };
  for (const auto& sizes : chunkings) {
    SCOPED_TRACE(::testing::PrintToString(sizes));
    EXPECT_EQ(digest_in_pieces<D>(m, sizes), whole);
  }
}

// A zero-length update reads nothing (null data) and changes no byte.
TYPED_TEST_P(DigestContract, ZeroLengthUpdateChangesNothing) {
  using D = TypeParam;
  auto c = fresh_context<D>();
  D::update(&c, reinterpret_cast<const std::uint8_t*>("abc"), 3);
  const typename D::ctx before = c;
  D::update(&c, nullptr, 0);
  EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0);
}

// _final_hex with a null buffer returns null and leaves the context absorbing.
TYPED_TEST_P(DigestContract, FinalHexWithNullBufferLeavesContextAbsorbing) {
  using D = TypeParam;
  const std::string m = "message digest";
  auto c = fresh_context<D>();
  D::update(&c, bytes(m), 7);
  const typename D::ctx before = c;
  EXPECT_EQ(D::final_hex(&c, nullptr), nullptr);
  EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0);
  D::update(&c, bytes(m) + 7, size32(m) - 7);

  char buf[2 * D::digest_length + 1];
  char expected[2 * D::digest_length + 1];
  EXPECT_EQ(D::final_hex(&c, buf), buf);
  D::hex(bytes(m), size32(m), expected);
  EXPECT_STREQ(buf, expected);
  EXPECT_EQ(D::hex(bytes(m), size32(m), nullptr), nullptr);
}

// _final_hex writes 2N lowercase digits and a NUL, nothing more, and finishes
// the context exactly as _final does.
TYPED_TEST_P(DigestContract, FinalHexWritesDigitsAndNulOnly) {
  using D = TypeParam;
  auto a = fresh_context<D>();
  auto b = fresh_context<D>();
  D::update(&a, reinterpret_cast<const std::uint8_t*>("abc"), 3);
  D::update(&b, reinterpret_cast<const std::uint8_t*>("abc"), 3);
  char buf[2 * D::digest_length + 2];
  std::memset(buf, '#', sizeof buf);
  ASSERT_EQ(D::final_hex(&a, buf), buf);
  const std::size_t n = 2 * D::digest_length;
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_TRUE((buf[i] >= '0' && buf[i] <= '9') || (buf[i] >= 'a' && buf[i] <= 'f')) << i;
  }
  EXPECT_EQ(buf[n], '\0');
  EXPECT_EQ(buf[n + 1], '#');
  EXPECT_EQ(std::string(buf), finish_hex<D>(&b));
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "final_hex and final leave different contexts";
}

// _base64 is the Base64 text of the raw digest; it always returns `out`, and a
// capacity one short of the NUL leaves the text unterminated.
TYPED_TEST_P(DigestContract, Base64IsTheEncodedDigestAndHonoursCapacity) {
  using D = TypeParam;
  const std::string m = "abc";
  auto c = fresh_context<D>();
  D::update(&c, bytes(m), size32(m));
  std::uint8_t digest[D::digest_length];
  D::final(digest, &c);
  char expected[base64_length<D>() + 8];
  const std::int32_t len =
      schemehash::base64_encode(digest, D::digest_length, expected, sizeof expected);
  ASSERT_EQ(len, static_cast<std::int32_t>(base64_length<D>()));

  char out[100];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(D::base64(bytes(m), size32(m), out, 100), out);
  EXPECT_STREQ(out, expected);
  EXPECT_EQ(out[len + 1], '#');

  std::memset(out, '#', sizeof out);
  EXPECT_EQ(D::base64(bytes(m), size32(m), out, static_cast<std::uint32_t>(len) + 1), out);
  EXPECT_STREQ(out, expected) << "the text and its NUL fit exactly";
  EXPECT_EQ(out[len + 1], '#');

  // Too small a capacity leaves an empty text, so that a caller that prints
  // the result without looking at it reads nothing past the buffer.
  for (std::uint32_t cap = 1; cap <= static_cast<std::uint32_t>(len); ++cap) {
    SCOPED_TRACE(cap);
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(D::base64(bytes(m), size32(m), out, cap), out);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[cap], '#') << "nothing written at or past the capacity";
  }

  std::memset(out, '#', sizeof out);
  EXPECT_EQ(D::base64(bytes(m), size32(m), out, 0), out);
  EXPECT_EQ(out[0], '#');
}

// _final with a digest writes exactly N bytes; the modules that wipe leave
// every byte of the context zero.
TYPED_TEST_P(DigestContract, FinalWritesDigestAndWipesAsDocumented) {
  using D = TypeParam;
  auto c = fresh_context<D>();
  D::update(&c, reinterpret_cast<const std::uint8_t*>("abcdefgh"), 8);
  finish_hex<D>(&c);
  typename D::ctx zero;
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(std::memcmp(&c, &zero, sizeof c) == 0, D::final_wipes_context);
}

REGISTER_TYPED_TEST_SUITE_P(DigestContract, VectorsWholeBytewiseSplitAndAsBase64,
                            AnyChunkingGivesTheOneCallDigest, ZeroLengthUpdateChangesNothing,
                            FinalHexWithNullBufferLeavesContextAbsorbing,
                            FinalHexWritesDigitsAndNulOnly,
                            Base64IsTheEncodedDigestAndHonoursCapacity,
                            FinalWritesDigestAndWipesAsDocumented);

// ---------------------------------------------------------------------------
// MD4, MD5, SHA-1 and SHA-256: a 64-bit bit count in two words, padding absorbed
// through the module's own update, a context that a null-digest final leaves
// standing for the padded message.

// `m`, 0x80, zeros up to 56 bytes modulo 64, and the 64-bit bit count
// `bits` in the module's byte order.
inline std::string with_padding(const std::string& m, std::uint64_t bits, bool big_endian) {
  std::string p = m;
  p += '\x80';
  while (p.size() % 64 != 56) p += '\0';
  for (unsigned i = 0; i < 8; ++i) {
    const unsigned shift = big_endian ? 56 - 8 * i : 8 * i;
    p += static_cast<char>((bits >> shift) & 0xff);
  }
  return p;
}

// What the modules digest in the end for the message `m`.
inline std::string padded_message(const std::string& m, bool big_endian) {
  return with_padding(m, std::uint64_t{m.size()} * 8, big_endian);
}

// The chaining words as digest bytes, in the module's byte order.
template <class D>
std::string state_hex(const typename D::ctx& c) {
  std::uint8_t out[4 * D::state_words];
  for (std::uint32_t i = 0; i < D::state_words; ++i) {
    const std::uint32_t w = c.state[i];
    for (unsigned k = 0; k < 4; ++k) {
      const unsigned shift = D::big_endian ? 24 - 8 * k : 8 * k;
      out[4 * i + k] = static_cast<std::uint8_t>(w >> shift);
    }
  }
  return to_hex(out, 4 * D::state_words);
}

template <class D>
class BitCountContract : public DigestFixture<D> {};

TYPED_TEST_SUITE_P(BitCountContract);

// The low word wraps into the high word, and the high word wraps modulo 2^64;
// every block that the update completes is transformed.
TYPED_TEST_P(BitCountContract, CountCarriesBetweenItsWords) {
  using D = TypeParam;
  struct Case {
    const char* name;
    std::uint32_t low, high, len, low_after, high_after;
  };
  const Case cases[] = {
      {"64 bytes on a block edge wrap the low word", 0xfffffe00U, 5, 64, 0, 6},
      {"1 byte completes the block and wraps", 0xfffffff8U, 5, 1, 0, 6},
      {"5 bytes carry past the wrap", 0xfffffff8U, 7, 5, 32, 8},
      {"the whole count wraps", 0xfffffff8U, 0xffffffffU, 1, 0, 0},
      {"no carry just short of the wrap", 0xfffffff0U, 3, 1, 0xfffffff8U, 3},
      {"a long update carries once", 0xffff0000U, 0, 8448, 0x800, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = fresh_context<D>();
    c.count[0] = k.low;
    c.count[1] = k.high;
    const std::uint32_t index = (k.low >> 3) & 63;
    const std::string pending = pattern(index);
    std::memcpy(c.buffer, pending.data(), index);
    const std::string data = pattern(k.len + 1).substr(1);

    // What the update must do: transform every whole block of pending + data.
    auto model = c;
    const std::string stream = pending + data;
    std::size_t at = 0;
    for (; stream.size() - at >= 64; at += 64) D::transform(&model, bytes(stream) + at);

    D::update(&c, bytes(data), k.len);
    EXPECT_EQ(c.count[0], k.low_after);
    EXPECT_EQ(c.count[1], k.high_after);
    EXPECT_EQ(std::memcmp(c.state, model.state, sizeof c.state), 0) << "blocks transformed";
    EXPECT_EQ(std::memcmp(c.buffer, stream.data() + at, stream.size() - at), 0) << "tail kept";
  }
}

// A null-digest final pads the context in place: the count covers the
// padding and length field (one more block with up to 55 bytes pending, two
// from 56 on), the state holds the message's digest, the buffer the last
// block, and a second final digests the padded message.
TYPED_TEST_P(BitCountContract, FinalWithNullDigestLeavesThePaddedMessage) {
  using D = TypeParam;
  struct Case {
    std::uint32_t length, padded_length;
  };
  const Case cases[] = {{0, 64},   {3, 64},   {55, 64},   {56, 128},  {63, 128},
                        {64, 128}, {70, 128}, {119, 128}, {120, 192}, {128, 192}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.length);
    const std::string m = pattern(k.length);
    const std::string padded = padded_message(m, D::big_endian);
    ASSERT_EQ(padded.size(), k.padded_length);
    char message_hex[2 * D::digest_length + 1];
    char padded_hex[2 * D::digest_length + 1];
    D::hex(bytes(m), size32(m), message_hex);
    D::hex(bytes(padded), size32(padded), padded_hex);

    auto c = fresh_context<D>();
    D::update(&c, bytes(m), size32(m));
    ASSERT_EQ(c.count[0], 8 * k.length);
    D::final(nullptr, &c);
    EXPECT_EQ(c.count[0], 8 * k.padded_length);
    EXPECT_EQ(c.count[1], 0U);
    EXPECT_EQ(state_hex<D>(c), message_hex) << "the state holds the digest, unwiped";
    EXPECT_EQ(std::memcmp(c.buffer, padded.data() + padded.size() - 64, 64), 0)
        << "the buffer holds the last block";

    EXPECT_EQ(finish_hex<D>(&c), padded_hex) << "a second final digests the padded message";
    typename D::ctx zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&c, &zero, sizeof c), 0) << "the second final wipes";
  }
}

// The length field carries both count words, in the module's byte order:
// final digests pending bytes, 0x80, zeros and the 64-bit count as they
// stand, whatever the count's high word.
TYPED_TEST_P(BitCountContract, FinalEncodesBothCountWordsInTheLengthField) {
  using D = TypeParam;
  struct Case {
    const char* name;
    std::uint32_t low, high;
  };
  const Case cases[] = {
      {"3 bytes pending, high word 5", 24, 5},
      {"55 bytes pending, high word 1", 440, 1},
      {"63 bytes pending, high word and low word full", 0xfffffff8U, 0x89abcdefU},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = fresh_context<D>();
    D::update(&c, reinterpret_cast<const std::uint8_t*>("abcdefgh"), 8);  // any state
    c.count[0] = k.low;
    c.count[1] = k.high;
    const std::uint32_t index = (k.low >> 3) & 63;
    const std::string pending = pattern(index);
    std::memcpy(c.buffer, pending.data(), index);

    const std::uint64_t bits = (std::uint64_t{k.high} << 32) | k.low;
    const std::string tail = with_padding(pending, bits, D::big_endian);
    auto model = c;
    for (std::size_t at = 0; at < tail.size(); at += 64) D::transform(&model, bytes(tail) + at);

    EXPECT_EQ(finish_hex<D>(&c), state_hex<D>(model));
  }
}

// One update of 2^29 bytes adds 2^32 bits: the low word stays, the high word
// grows by one. The bytes are untouched anonymous pages, which all map the
// kernel's one zero page, so the test costs address space, not memory.
TYPED_TEST_P(BitCountContract, UpdateOf2To29BytesRaisesOnlyTheHighWord) {
  using D = TypeParam;
  constexpr std::size_t n = std::size_t{1} << 29;
  void* zeros = ::mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(zeros, MAP_FAILED);

  auto c = fresh_context<D>();
  D::update(&c, reinterpret_cast<const std::uint8_t*>("abc"), 3);
  D::update(&c, static_cast<const std::uint8_t*>(zeros), static_cast<std::uint32_t>(n));
  EXPECT_EQ(c.count[0], 24U);
  EXPECT_EQ(c.count[1], 1U);
  const std::uint8_t tail[3] = {0, 0, 0};
  EXPECT_EQ(std::memcmp(c.buffer, tail, 3), 0);

  ::munmap(zeros, n);
}

REGISTER_TYPED_TEST_SUITE_P(BitCountContract, CountCarriesBetweenItsWords,
                            FinalWithNullDigestLeavesThePaddedMessage,
                            FinalEncodesBothCountWordsInTheLengthField,
                            UpdateOf2To29BytesRaisesOnlyTheHighWord);

}  // namespace schemehash_test
