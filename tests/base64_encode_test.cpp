#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "schemehash/codec/base64.hpp"
#include "schemehash/detail/base64_put.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash::base64_encode;

TEST(Base64Alphabet, IsTheStandardAlphabetWithItsTerminator) {
  EXPECT_STREQ(schemehash::base64_alphabet,
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
  EXPECT_EQ(schemehash::base64_alphabet[64], '\0');
}

// RFC 4648, section 10, plus runs of zero bytes and every byte value.
TEST(Base64Encode, ProducesRfc4648Text) {
  struct Case {
    std::string src;
    const char* text;
  };
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string(3, '\0'), "AAAA"},
      {std::string(4, '\0'), "AAAAAA=="},
      {"\xff\xff\xfe", "///+"},
      {"\xfb\xef\xbe", "++++"},
      {all.substr(250), "+vv8/f7/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char dst[64];
    std::memset(dst, '#', sizeof dst);
    const auto len = static_cast<std::int32_t>(std::strlen(c.text));
    EXPECT_EQ(base64_encode(bytes(c.src.data()), static_cast<std::uint32_t>(c.src.size()), dst,
                            sizeof dst),
              len);
    EXPECT_STREQ(dst, c.text);
    EXPECT_EQ(dst[len + 1], '#');
  }
}

// For every source length up to 10 and every capacity up to 20: the result is
// the text length when the text and its NUL fit and -1 otherwise; exactly the
// whole groups that fit are written, the NUL only on success, and nothing at
// or beyond the capacity.
TEST(Base64Encode, WritesOnlyWhatTheCapacityAllows) {
  const std::uint8_t src[10] = {0x00, 0x10, 0x83, 0x10, 0x51, 0x87, 0x20, 0x92, 0x8b, 0x30};
  const char full[] = "ABCDEFGHIJKLMA==";  // base64 of all ten bytes
  for (std::uint32_t srclen = 0; srclen <= 10; ++srclen) {
    char reference[32];
    const std::int32_t textlen = base64_encode(src, srclen, reference, sizeof reference);
    ASSERT_EQ(textlen, static_cast<std::int32_t>(4 * ((srclen + 2) / 3)));
    if (srclen == 10) {
      EXPECT_STREQ(reference, full);
    }
    for (std::uint32_t cap = 0; cap <= 20; ++cap) {
      SCOPED_TRACE(::testing::Message() << "srclen " << srclen << " dstcap " << cap);
      char dst[32];
      std::memset(dst, '#', sizeof dst);
      const std::int32_t r = base64_encode(src, srclen, dst, cap);
      const bool fits = static_cast<std::uint32_t>(textlen) < cap;
      EXPECT_EQ(r, fits ? textlen : -1);
      const std::uint32_t written =
          fits ? static_cast<std::uint32_t>(textlen) + 1
               : std::min<std::uint32_t>(static_cast<std::uint32_t>(textlen), cap / 4 * 4);
      EXPECT_EQ(std::memcmp(dst, reference, written), 0);
      for (std::uint32_t i = written; i < sizeof dst; ++i) ASSERT_EQ(dst[i], '#') << "at " << i;
    }
  }
}

TEST(Base64Encode, DigestSizedSourcesNeedTheirTerminatorByte) {
  const std::uint8_t digest[20] = {};
  char dst[40];
  EXPECT_EQ(base64_encode(digest, 16, dst, 25), 24);
  EXPECT_EQ(dst[24], '\0');
  std::memset(dst, '#', sizeof dst);
  EXPECT_EQ(base64_encode(digest, 16, dst, 24), -1);
  EXPECT_EQ(std::string(dst, 24), "AAAAAAAAAAAAAAAAAAAAAA==");
  EXPECT_EQ(dst[24], '#');
  EXPECT_EQ(base64_encode(digest, 20, dst, 29), 28);
  EXPECT_EQ(base64_encode(digest, 20, dst, 28), -1);
}

// A source whose text would not fit the signed result is refused before a
// single byte is read or written: the one-byte source here would fault under
// the sanitizers if it were read past its end.
TEST(Base64Encode, RefusesSourcesWhoseTextLengthOverflowsTheResult) {
  const std::uint8_t one = 0;
  char dst[8];
  std::memset(dst, '#', sizeof dst);
  EXPECT_EQ(base64_encode(&one, 3U * 536870912U, dst, sizeof dst), -1);
  EXPECT_EQ(base64_encode(&one, 0xffffffffU, dst, 0xffffffffU), -1);
  EXPECT_EQ(dst[0], '#');
}

// --- the encoders behind the batch values -----------------------------------

using schemehash::detail::base64_kernel;

// base64_encode's text of `n` bytes, the reference for the encoders below.
std::string encoded(const std::uint8_t* bytes, std::uint32_t n) {
  std::string text(4 * ((n + 2) / 3) + 1, '\0');
  const std::int32_t r =
      schemehash::base64_encode(bytes, n, text.data(), static_cast<std::uint32_t>(text.size()));
  EXPECT_GE(r, 0);
  text.resize(r < 0 ? 0 : static_cast<std::size_t>(r));
  return text;
}

std::vector<std::uint8_t> patterned(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 151 + 7);
  return bytes;
}

// Two strings taken as one, cut at every place, every total up to 40.
TEST(Base64Put, EncodesTwoPiecesAsOneAtEveryCut) {
  const std::vector<std::uint8_t> bytes = patterned(40);
  for (std::uint32_t n = 0; n <= 40; ++n) {
    const std::string want = encoded(bytes.data(), n);
    for (std::uint32_t cut = 0; cut <= n; ++cut) {
      SCOPED_TRACE(std::to_string(n) + " bytes cut at " + std::to_string(cut));
      std::string got(want.size() + 8, '#');
      schemehash::detail::base64_put(bytes.data(), cut, bytes.data() + cut, n - cut, got.data());
      EXPECT_EQ(got, want + "########");
    }
  }
}

// Every kernel at every length up to 200 (each length's source at the very
// end of its own heap block, so that a read past it is seen under the
// address sanitizer), writing exactly the text and nothing past it.
TEST(Base64Put, EveryKernelWritesTheTextAtEveryLength) {
  for (const base64_kernel k :
       {base64_kernel::portable, base64_kernel::ssse3, base64_kernel::avx2}) {
    SCOPED_TRACE(static_cast<unsigned>(k));
    if (!schemehash::detail::base64_force_kernel(k)) {
      std::printf("kernel %u: not in this build or on this CPU\n", static_cast<unsigned>(k));
      continue;
    }
    EXPECT_EQ(schemehash::detail::base64_active_kernel(), k);
    for (std::uint32_t n = 0; n <= 200; ++n) {
      const std::vector<std::uint8_t> bytes = patterned(n);
      const std::string want = encoded(bytes.data(), n);
      std::string got(want.size() + 16, '#');
      schemehash::detail::base64_put_many(bytes.data(), n, 1, 0, got.data(), 0);
      ASSERT_EQ(got, want + std::string(16, '#')) << n << " bytes";
      // Three strings that overlap in the source, their texts one byte apart.
      if (n >= 2) {
        const std::uint32_t each = n - 2;
        const std::size_t chars = want.size() + 1;
        std::string three(3 * chars, '#');
        schemehash::detail::base64_put_many(bytes.data(), each, 3, 1, three.data(),
                                            static_cast<std::uint32_t>(chars));
        for (std::uint32_t i = 0; i < 3; ++i) {
          const std::string one = encoded(bytes.data() + i, each);
          ASSERT_EQ(three.substr(i * chars, one.size()), one) << each << " bytes, string " << i;
          ASSERT_EQ(three.substr(i * chars + one.size(), chars - one.size()),
                    std::string(chars - one.size(), '#'));
        }
      }
    }
  }
  schemehash::detail::base64_force_kernel(base64_kernel::automatic);
}

}  // namespace
