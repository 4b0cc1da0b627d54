#include "schemehash/support/bytebuf.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "heap_switch.hpp"
#include "schemehash/support/arena.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash::bytebuf;
using schemehash::bytebuf_append_byte;
using schemehash::bytebuf_append_bytes;
using schemehash::bytebuf_append_str;
using schemehash::bytebuf_release;
using schemehash::bytebuf_reserve;
using schemehash::bytebuf_reserve_more;
using schemehash::bytebuf_set_bytes;
using schemehash::bytebuf_set_str;

std::string content(const bytebuf& b) {
  return std::string(reinterpret_cast<const char*>(b.data), b.length);
}

// The storage comes from the process-wide arena, which never resets: each case
// runs in a process of its own and starts from the program's start state.
class Bytebuf : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(schemehash::arena_remaining, 4096U) << "run each case in a fresh process";
  }
};

// The arena taken whole up front (arena_alloc(4095) rounds to 4096), so that
// every block of the string comes from the heap, which the cases can refuse.
class BytebufOnHeap : public Bytebuf {
 protected:
  void SetUp() override {
    Bytebuf::SetUp();
    ASSERT_EQ(schemehash::arena_alloc(4095), schemehash::arena);
    ASSERT_EQ(schemehash::arena_remaining, 0U);
  }
};

TEST_F(Bytebuf, GrowsOnlyWhenTheNeedPassesTheCapacity) {
  bytebuf b{nullptr, 0, 0};
  ASSERT_EQ(bytebuf_set_bytes(&b, bytes("a\0c"), 3), 1);
  EXPECT_EQ(b.capacity, 4U);  // exact: n + 1, no slack
  EXPECT_EQ(content(b), std::string("a\0c", 3));
  EXPECT_EQ(b.data[3], 'Z');
  std::uint8_t* const first = b.data;

  const std::uint8_t d = 'd';
  ASSERT_EQ(bytebuf_append_byte(&b, &d), 1);  // needs 4: fits, and no marker
  EXPECT_EQ(b.length, 4U);
  EXPECT_EQ(b.capacity, 4U);
  EXPECT_EQ(b.data, first);

  const std::uint8_t e = 'e';
  ASSERT_EQ(bytebuf_append_byte(&b, &e), 1);  // needs 5: 5 + 0 + 30
  EXPECT_EQ(b.capacity, 35U);
  EXPECT_NE(b.data, first);
  EXPECT_EQ(content(b), std::string("a\0cde", 5));
  std::uint8_t* const second = b.data;

  ASSERT_EQ(bytebuf_append_bytes(&b, bytes("fg"), 2), 1);  // needs 8
  EXPECT_EQ(b.capacity, 35U);
  EXPECT_EQ(b.data, second);
  EXPECT_EQ(content(b), std::string("a\0cdefg", 7));
  EXPECT_EQ(b.data[7], 'Z');

  b.data[7] = '#';
  ASSERT_EQ(bytebuf_append_bytes(&b, bytes("x"), 0), 1);
  EXPECT_EQ(content(b), std::string("a\0cdefg", 7));
  EXPECT_EQ(b.data[7], 'Z');
  EXPECT_EQ(b.capacity, 35U);
}

// Appending nothing still needs the marker's byte.
TEST_F(Bytebuf, AppendingNothingGrowsAFullString) {
  bytebuf b{nullptr, 0, 0};
  const std::uint8_t d = 'd';
  ASSERT_EQ(bytebuf_set_bytes(&b, bytes("abc"), 3), 1);
  ASSERT_EQ(bytebuf_append_byte(&b, &d), 1);
  ASSERT_EQ(b.capacity, b.length);
  ASSERT_EQ(bytebuf_append_bytes(&b, bytes(""), 0), 1);
  EXPECT_EQ(b.capacity, 35U);
  EXPECT_EQ(content(b), "abcd");
  EXPECT_EQ(b.data[4], 'Z');
}

TEST_F(Bytebuf, AppendByteOnAnEmptyStringTakesOneByte) {
  bytebuf b{nullptr, 0, 0};
  const std::uint8_t x = 0x00;
  const std::uint8_t y = 0xff;
  ASSERT_EQ(bytebuf_append_byte(&b, &x), 1);
  EXPECT_EQ(b.capacity, 1U);
  EXPECT_EQ(b.length, 1U);
  ASSERT_EQ(bytebuf_append_byte(&b, &y), 1);  // needs 2: 2 + 0 + 30
  EXPECT_EQ(b.capacity, 32U);
  EXPECT_EQ(content(b), std::string("\x00\xff", 2));
}

// Null `data` makes a record empty whatever its other fields hold, and the
// first storage is exactly the need of the operation.
TEST_F(Bytebuf, NullDataIsEmptyWhateverTheOtherFieldsHold) {
  bytebuf a{nullptr, 77, 99};
  ASSERT_EQ(bytebuf_append_bytes(&a, bytes("hello"), 5), 1);
  EXPECT_EQ(a.length, 5U);
  EXPECT_EQ(a.capacity, 6U);
  EXPECT_EQ(content(a), "hello");
  EXPECT_EQ(a.data[5], 'Z');

  bytebuf r{nullptr, 77, 99};
  ASSERT_EQ(bytebuf_reserve_more(&r, 7), 1);  // the length is 0 now: 7, not 84
  EXPECT_EQ(r.length, 0U);
  EXPECT_EQ(r.capacity, 7U);

  bytebuf s{nullptr, 77, 99};
  const std::uint8_t z = 'z';
  ASSERT_EQ(bytebuf_append_byte(&s, &z), 1);
  EXPECT_EQ(s.length, 1U);
  EXPECT_EQ(s.capacity, 1U);
}

// Growth carries the whole old capacity over, not only the bytes in use.
TEST_F(Bytebuf, ReserveKeepsCapacityAndGrowsWithSlack) {
  bytebuf b{nullptr, 0, 0};
  ASSERT_EQ(bytebuf_reserve(&b, 10), 1);
  EXPECT_EQ(b.capacity, 10U);
  EXPECT_EQ(b.length, 0U);
  std::uint8_t* const first = b.data;
  for (std::uint8_t i = 0; i < 10; ++i) b.data[i] = static_cast<std::uint8_t>(0xa0 + i);

  ASSERT_EQ(bytebuf_reserve(&b, 10), 1);
  ASSERT_EQ(bytebuf_reserve(&b, 5), 1);
  EXPECT_EQ(b.capacity, 10U);
  EXPECT_EQ(b.data, first);

  ASSERT_EQ(bytebuf_reserve(&b, 11), 1);  // 11 + 1 + 30
  EXPECT_EQ(b.capacity, 42U);
  EXPECT_NE(b.data, first);
  for (std::uint8_t i = 0; i < 10; ++i) EXPECT_EQ(b.data[i], 0xa0 + i) << "at " << int{i};

  bytebuf m{nullptr, 0, 0};
  ASSERT_EQ(bytebuf_reserve(&m, 10), 1);
  ASSERT_EQ(bytebuf_set_bytes(&m, bytes("abcd"), 4), 1);
  ASSERT_EQ(bytebuf_reserve_more(&m, 6), 1);
  EXPECT_EQ(m.capacity, 10U);
  ASSERT_EQ(bytebuf_reserve_more(&m, 7), 1);  // needs 11
  EXPECT_EQ(m.capacity, 42U);
  EXPECT_EQ(content(m), "abcd");
}

TEST_F(Bytebuf, GrowthAddsAnEighthOfTheNeedAndThirty) {
  const std::uint32_t cases[][2] = {{2, 32}, {5, 35}, {11, 42}, {35, 69}, {75, 114}, {100, 142}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "need " << c[0]);
    bytebuf b{nullptr, 0, 0};
    ASSERT_EQ(bytebuf_reserve(&b, 1), 1);
    ASSERT_EQ(bytebuf_reserve(&b, c[0]), 1);
    EXPECT_EQ(b.capacity, c[1]);
  }
}

// A shorter set reuses the storage in place.
TEST_F(Bytebuf, TextsSetAndAppendByTheirLength) {
  bytebuf b{nullptr, 0, 0};
  const char* salt = "0123456789abcdef0123456789abcdef";
  ASSERT_EQ(bytebuf_set_str(&b, salt), 1);
  EXPECT_EQ(b.capacity, 33U);
  EXPECT_EQ(content(b), salt);
  ASSERT_EQ(bytebuf_append_str(&b, "xy"), 1);  // needs 35
  EXPECT_EQ(b.capacity, 69U);
  EXPECT_EQ(b.length, 34U);
  EXPECT_EQ(b.data[34], 'Z');
  std::uint8_t* const storage = b.data;
  const std::uint32_t remaining = schemehash::arena_remaining;

  ASSERT_EQ(bytebuf_set_str(&b, "ab"), 1);
  EXPECT_EQ(content(b), "ab");
  EXPECT_EQ(b.data[2], 'Z');
  EXPECT_EQ(b.capacity, 69U);
  EXPECT_EQ(b.data, storage);
  ASSERT_EQ(bytebuf_set_str(&b, ""), 1);
  EXPECT_EQ(b.length, 0U);
  EXPECT_EQ(b.data[0], 'Z');
  EXPECT_EQ(b.data, storage);
  EXPECT_EQ(schemehash::arena_remaining, remaining);
}

// While the heap refuses, what needs growth fails and leaves the record and
// its content as they were; what fits still succeeds.
TEST_F(BytebufOnHeap, RefusedGrowthChangesNothing) {
  bytebuf b{nullptr, 0, 0};
  ASSERT_EQ(bytebuf_set_bytes(&b, bytes("abc"), 3), 1);
  const bytebuf before = b;

  errno = 0;
  {
    heap_switch::scope refuse(0);
    EXPECT_EQ(bytebuf_append_bytes(&b, bytes("hello"), 5), 0);
    EXPECT_EQ(bytebuf_reserve(&b, 100), 0);
    EXPECT_EQ(bytebuf_reserve_more(&b, 2), 0);
  }
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(heap_switch::seen.malloc_calls, 3U);
  EXPECT_EQ(heap_switch::seen.free_calls, 0U);
  EXPECT_EQ(b.data, before.data);
  EXPECT_EQ(b.length, 3U);
  EXPECT_EQ(b.capacity, 4U);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data), 4), "abcZ");

  const std::uint8_t d = 'd';
  {
    heap_switch::scope refuse(0);
    EXPECT_EQ(bytebuf_append_byte(&b, &d), 1);  // needs 4
  }
  EXPECT_EQ(heap_switch::seen.malloc_calls, 0U);
  EXPECT_EQ(content(b), "abcd");
  bytebuf_release(&b);
}

TEST_F(BytebufOnHeap, RefusedFirstStorageLeavesTheStringEmpty) {
  bytebuf b{nullptr, 0, 0};
  bytebuf junk{nullptr, 77, 99};
  {
    heap_switch::scope refuse(0);
    EXPECT_EQ(bytebuf_set_bytes(&b, bytes("abc"), 3), 0);
    EXPECT_EQ(bytebuf_append_str(&junk, "abc"), 0);
  }
  EXPECT_EQ(heap_switch::seen.malloc_calls, 2U);
  EXPECT_EQ(heap_switch::seen.last_malloc_size, 16U);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.length, 0U);
  EXPECT_EQ(b.capacity, 0U);
  EXPECT_EQ(junk.data, nullptr);
  EXPECT_EQ(junk.length, 0U);
  EXPECT_EQ(junk.capacity, 0U);
}

// Counts that would take a size past 2^32 - 1 are refused before anything
// is asked of the allocator, and the record stays exactly as it was.
TEST_F(Bytebuf, RefusesCountsThatWouldWrap) {
  bytebuf b{nullptr, 0, 0};
  ASSERT_EQ(bytebuf_set_bytes(&b, bytes("abc"), 3), 1);
  const std::uint32_t remaining = schemehash::arena_remaining;
  const std::uint8_t one = 1;
  {
    heap_switch::scope watch(0);
    EXPECT_EQ(bytebuf_set_bytes(&b, &one, 0xffffffffU), 0);     // n + 1
    EXPECT_EQ(bytebuf_append_bytes(&b, &one, 0xffffffffU), 0);  // n + 1
    EXPECT_EQ(bytebuf_append_bytes(&b, &one, 0xfffffffcU), 0);  // 3 + n + 1
    EXPECT_EQ(bytebuf_reserve_more(&b, 0xfffffffdU), 0);        // 3 + extra
    EXPECT_EQ(bytebuf_reserve(&b, 0xe38e38c9U), 0);             // need + need / 8 + 30
    EXPECT_EQ(bytebuf_reserve(&b, 0xffffffffU), 0);
  }
  EXPECT_EQ(heap_switch::seen.malloc_calls, 0U);
  EXPECT_EQ(schemehash::arena_remaining, remaining);
  EXPECT_EQ(b.length, 3U);
  EXPECT_EQ(b.capacity, 4U);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data), 4), "abcZ");

  // The same on an empty record whose fields hold junk: nothing is touched.
  bytebuf junk{nullptr, 77, 99};
  EXPECT_EQ(bytebuf_set_bytes(&junk, &one, 0xffffffffU), 0);
  EXPECT_EQ(junk.data, nullptr);
  EXPECT_EQ(junk.length, 77U);
  EXPECT_EQ(junk.capacity, 99U);
}

// The largest needs whose growth still fits: 0xe38e38c8 grows to 0xffffffff,
// which the allocator refuses itself; 0xe38e38ba grows to 0xffffffef, which
// reaches malloc as its rounding, 0xfffffff0.
TEST_F(Bytebuf, GrowthUpToTheLastSizeIsAskedFor) {
  bytebuf b{nullptr, 0, 0};
  ASSERT_EQ(bytebuf_set_bytes(&b, bytes("abc"), 3), 1);
  errno = 0;
  {
    heap_switch::scope refuse(0);
    EXPECT_EQ(bytebuf_reserve(&b, 0xe38e38c8U), 0);
  }
  EXPECT_EQ(heap_switch::seen.malloc_calls, 0U);
  EXPECT_EQ(errno, ENOMEM);
  {
    heap_switch::scope refuse(0);
    EXPECT_EQ(bytebuf_reserve(&b, 0xe38e38baU), 0);
  }
  EXPECT_EQ(heap_switch::seen.malloc_calls, 1U);
  EXPECT_EQ(heap_switch::seen.last_malloc_size, 0xfffffff0U);
  EXPECT_EQ(b.capacity, 4U);
}

TEST_F(BytebufOnHeap, ReleaseHandsHeapStorageToFree) {
  bytebuf b{nullptr, 0, 0};
  ASSERT_EQ(bytebuf_set_str(&b, "secret"), 1);
  std::uint8_t* const storage = b.data;
  {
    heap_switch::scope watch;
    bytebuf_release(&b);
  }
  EXPECT_EQ(heap_switch::seen.free_calls, 1U);
  EXPECT_EQ(heap_switch::seen.last_freed, storage);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.length, 0U);
  EXPECT_EQ(b.capacity, 0U);
}

TEST_F(Bytebuf, ReleaseOfArenaStorageOnlyEmptiesTheRecord) {
  bytebuf b{nullptr, 0, 0};
  ASSERT_EQ(bytebuf_set_str(&b, "secret"), 1);
  const std::uint32_t remaining = schemehash::arena_remaining;
  {
    heap_switch::scope watch;
    bytebuf_release(&b);
  }
  EXPECT_EQ(heap_switch::seen.free_calls, 0U);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.length, 0U);
  EXPECT_EQ(b.capacity, 0U);
  EXPECT_EQ(schemehash::arena_remaining, remaining);
}

}  // namespace
