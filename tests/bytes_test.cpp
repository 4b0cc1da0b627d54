/*
 * Checks the byte helpers for copying, zeroing and measuring text, and the comparison ct_compare,
 * on small local arrays. The copy and zero cases sweep the count from 0 to 50 with guard bytes
 * around the target, so a write that is short or runs over shows up. The comparison case flips
 * bits in one byte at a time, within the count or just past it.
 */
#include "schemehash/support/bytes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "schemehash/detail/ct_compare.hpp"

namespace {

using schemehash::mem_copy;
using schemehash::mem_zero;
using schemehash::str_length;

// Differs from zero and from the source bytes 1 to 64 of the copy case, so an untouched byte
// cannot pass for a written one.
constexpr std::uint8_t guard = 0xa5;

TEST(MemCopy, CopiesExactlyCountBytesAtEveryLength) {
  std::array<std::uint8_t, 64> src{};
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i + 1);
  for (std::uint32_t n = 0; n <= 50; ++n) {
    SCOPED_TRACE(n);
    std::array<std::uint8_t, 64> dst;
    dst.fill(guard);
    // Starting at dst[1] leaves dst[0] to catch a write before the target; at n = 50, dst[51] to
    // dst[63] catch one after it.
    mem_copy(dst.data() + 1, n, src.data());
    EXPECT_EQ(dst[0], guard);
    for (std::uint32_t i = 0; i < n; ++i) ASSERT_EQ(dst[1 + i], src[i]);
    for (std::size_t i = 1 + n; i < dst.size(); ++i) ASSERT_EQ(dst[i], guard);
  }
}

TEST(MemCopy, ZeroCountTouchesNeitherArea) {
  mem_copy(nullptr, 0, nullptr);  // would fault if either pointer were used
  SUCCEED();
}

TEST(MemZero, ZeroesExactlyCountBytesAtEveryLength) {
  for (std::uint32_t n = 0; n <= 50; ++n) {
    SCOPED_TRACE(n);
    std::array<std::uint8_t, 64> buf;
    buf.fill(guard);
    mem_zero(buf.data() + 1, n);
    EXPECT_EQ(buf[0], guard);
    for (std::uint32_t i = 0; i < n; ++i) ASSERT_EQ(buf[1 + i], 0);
    for (std::size_t i = 1 + n; i < buf.size(); ++i) ASSERT_EQ(buf[i], guard);
  }
  mem_zero(nullptr, 0);
}

TEST(StrLength, CountsBytesBeforeTheFirstNul) {
  struct Case {
    const char* text;
    std::uint32_t length;
  };
  const Case cases[] = {
      {"", 0}, {"a", 1}, {"correct horse", 13}, {"ab\0cd", 2}, {"\xff\x80\x01", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(str_length(c.text), c.length);
  }
}

// 0 or exactly 1, whichever byte differs and however; bytes past the count
// do not take part.
TEST(CtCompare, GivesOneForADifferenceAnywhereAndZeroOtherwise) {
  using schemehash::detail::ct_compare;
  std::array<std::uint8_t, 40> a;
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(0x30 + i);
  for (std::uint32_t n = 0; n < 33; ++n) {
    SCOPED_TRACE(n);
    std::array<std::uint8_t, 40> b = a;
    b[n] = static_cast<std::uint8_t>(b[n] ^ 0xff);  // just past the count
    EXPECT_EQ(ct_compare(a.data(), b.data(), n), 0);
    for (std::uint32_t i = 0; i < n; ++i) {
      // Lowest and highest bit: a difference of 0x80 must still come out as 1, not as the raw
      // difference.
      for (const std::uint8_t bit : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
        std::array<std::uint8_t, 40> c = a;
        c[i] = static_cast<std::uint8_t>(c[i] ^ bit);
        ASSERT_EQ(ct_compare(a.data(), c.data(), n), 1) << "byte " << i << " bit " << int{bit};
      }
    }
  }
  EXPECT_EQ(ct_compare(nullptr, nullptr, 0), 0);
}

}  // namespace
