#include "schemehash/support/arena.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "heap_switch.hpp"

namespace {

using schemehash::arena;
using schemehash::arena_alloc;
using schemehash::arena_free;
using schemehash::arena_regrow;
using schemehash::arena_remaining;

std::uint8_t* at(std::uint32_t offset) { return arena + offset; }

// The arena never resets, so every test here starts from the program's start
// state: each runs in a process of its own (one ctest test per case), and
// SetUp refuses to run a case on an arena that something already used.
class Arena : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(arena_remaining, 4096U) << "run each case in a fresh process"; }
};

TEST_F(Arena, StartsZeroAndAligned) {
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(arena) % 16, 0U);
  for (std::uint32_t i = 0; i < schemehash::arena_size; ++i) {
    ASSERT_EQ(arena[i], 0) << "at " << i;
  }
}

// Blocks come from the top down, each directly below the last, each of its
// request with the low four bits cleared plus 16; none reaches the heap.
TEST_F(Arena, HandsOutRoundedBlocksFromTheTopDown) {
  struct Case {
    std::uint32_t size;
    std::uint32_t offset;
  };
  const Case cases[] = {
      {0, 4080},  {1, 4064},  {15, 4048}, {16, 4016},  {17, 3984},
      {31, 3952}, {32, 3904}, {47, 3856}, {100, 3744},
  };
  heap_switch::scope watch;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "size " << c.size);
    EXPECT_EQ(arena_alloc(c.size), at(c.offset));
    EXPECT_EQ(arena_remaining, c.offset);
  }
  EXPECT_EQ(heap_switch::seen.malloc_calls, 0U);
}

TEST_F(Arena, Request4095TakesTheWholeArena) {
  EXPECT_EQ(arena_alloc(4095), at(0));
  EXPECT_EQ(arena_remaining, 0U);
  heap_switch::scope watch(0);
  EXPECT_EQ(arena_alloc(0), nullptr);
  EXPECT_EQ(heap_switch::seen.last_malloc_size, 16U);
}

TEST_F(Arena, Request4096GoesToTheHeapRounded) {
  void* p = nullptr;
  {
    heap_switch::scope watch;
    p = arena_alloc(4096);
  }
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(heap_switch::seen.malloc_calls, 1U);
  EXPECT_EQ(heap_switch::seen.last_malloc_size, 4112U);
  EXPECT_EQ(heap_switch::seen.blocks[0].ptr, p);
  EXPECT_EQ(arena_remaining, 4096U);
  arena_free(p);
}

// A request too large for what is left goes to the heap without touching the
// counter, and later smaller ones still come from the arena.
TEST_F(Arena, JudgesEachRequestAgainstWhatIsLeft) {
  EXPECT_EQ(arena_alloc(4000), at(80));
  EXPECT_EQ(arena_remaining, 80U);

  void* heap = nullptr;
  {
    heap_switch::scope watch;
    heap = arena_alloc(100);
  }
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(heap_switch::seen.last_malloc_size, 112U);
  EXPECT_EQ(arena_remaining, 80U);

  EXPECT_EQ(arena_alloc(70), at(0));
  EXPECT_EQ(arena_remaining, 0U);

  void* last = nullptr;
  {
    heap_switch::scope watch;
    last = arena_alloc(0);
  }
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(heap_switch::seen.last_malloc_size, 16U);
  arena_free(heap);
  arena_free(last);
}

TEST_F(Arena, RefusedHeapGivesNullAndEnomem) {
  arena_alloc(4000);
  errno = 0;
  {
    heap_switch::scope watch(0);
    EXPECT_EQ(arena_alloc(100), nullptr);
  }
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(errno, 12);
  EXPECT_EQ(heap_switch::seen.malloc_calls, 1U);
  EXPECT_EQ(arena_remaining, 80U);

  // The arena still serves what fits while the heap refuses, and leaves
  // errno alone.
  errno = 0;
  {
    heap_switch::scope watch(0);
    EXPECT_EQ(arena_alloc(64), at(0));
  }
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(heap_switch::seen.malloc_calls, 0U);
}

// Sizes whose rounded size would not fit 32 bits are refused before the
// heap is asked; the largest one that fits is asked for as it rounds.
TEST_F(Arena, RefusesSizesWhoseRoundingWouldWrap) {
  for (const std::uint32_t size : {0xfffffff0U, 0xfffffffeU, 0xffffffffU}) {
    SCOPED_TRACE(size);
    errno = 0;
    {
      heap_switch::scope watch;
      EXPECT_EQ(arena_alloc(size), nullptr);
    }
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(heap_switch::seen.malloc_calls, 0U);
    EXPECT_EQ(arena_remaining, 4096U);
  }
  heap_switch::scope watch(0);
  EXPECT_EQ(arena_alloc(0xffffffefU), nullptr);
  EXPECT_EQ(heap_switch::seen.last_malloc_size, 0xfffffff0U);
}

// The Linux numbers of EINTR, ENOMEM, ENOENT, ETXTBSY, EIO, EEXIST,
// ETIMEDOUT, EINPROGRESS, EAGAIN, EWOULDBLOCK, EPIPE, EPERM and EACCES.
TEST(ErrnoTable, HoldsThePlatformNumbersInOrder) {
  const int linux_numbers[13] = {4, 12, 2, 26, 5, 17, 110, 115, 11, 11, 32, 1, 13};
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(schemehash::errno_table[i], linux_numbers[i]) << "entry " << i;
  }
}

TEST_F(Arena, FreeIgnoresArenaBlocksAndPassesTheRestOn) {
  void* block = arena_alloc(32);
  {
    heap_switch::scope watch;
    arena_free(at(0));
    arena_free(at(4095));
    arena_free(block);
  }
  EXPECT_EQ(heap_switch::seen.free_calls, 0U);
  EXPECT_EQ(arena_remaining, 4048U);

  void* heap = arena_alloc(5000);
  ASSERT_NE(heap, nullptr);
  {
    heap_switch::scope watch;
    arena_free(heap);
  }
  EXPECT_EQ(heap_switch::seen.free_calls, 1U);
  EXPECT_EQ(heap_switch::seen.last_freed, heap);

  {
    heap_switch::scope watch;
    arena_free(nullptr);
  }
  EXPECT_EQ(heap_switch::seen.free_calls, 1U);
  EXPECT_EQ(heap_switch::seen.last_freed, nullptr);
}

// Old block in the arena: exactly `old_size` bytes move (the new block's
// bytes after them keep the arena's zeros) and nothing is freed.
TEST_F(Arena, RegrowCopiesTheOldSizeIntoANewBlock) {
  void* slot = arena_alloc(10);
  ASSERT_EQ(slot, at(4080));
  std::memset(slot, 0xab, 16);
  {
    heap_switch::scope watch;
    ASSERT_EQ(arena_regrow(&slot, 10, 20), 1);
  }
  EXPECT_EQ(heap_switch::seen.free_calls, 0U);
  ASSERT_EQ(slot, at(4048));
  for (std::uint32_t i = 0; i < 32; ++i) {
    EXPECT_EQ(at(4048)[i], i < 10 ? 0xab : 0) << "at " << i;
  }
}

TEST_F(Arena, RegrowFreesAnOldHeapBlock) {
  void* old = arena_alloc(5000);
  ASSERT_NE(old, nullptr);
  std::memset(old, 0x5c, 5000);
  void* slot = old;
  {
    heap_switch::scope watch;
    ASSERT_EQ(arena_regrow(&slot, 5000, 6000), 1);
  }
  ASSERT_EQ(heap_switch::seen.free_calls, 1U);
  EXPECT_EQ(heap_switch::seen.last_freed, old);
  ASSERT_EQ(heap_switch::seen.blocks_logged, 1);
  EXPECT_EQ(slot, heap_switch::seen.blocks[0].ptr);
  EXPECT_EQ(heap_switch::seen.blocks[0].size, 6016U);  // 6000 rounded
  const auto* p = static_cast<const std::uint8_t*>(slot);
  for (std::uint32_t i = 0; i < 5000; ++i) {
    ASSERT_EQ(p[i], 0x5c) << "at " << i;
  }
  arena_free(slot);
}

TEST_F(Arena, RegrowThatCannotGetABlockChangesNothing) {
  void* slot = arena_alloc(4000);
  std::memset(slot, 0x3c, 4000);
  errno = 0;
  {
    heap_switch::scope watch(0);
    EXPECT_EQ(arena_regrow(&slot, 4000, 200), 0);
  }
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(heap_switch::seen.free_calls, 0U);
  EXPECT_EQ(slot, at(80));
  EXPECT_EQ(arena_remaining, 80U);
  for (std::uint32_t i = 0; i < 4000; ++i) {
    ASSERT_EQ(at(80)[i], 0x3c) << "at " << i;
  }
}

// A smaller new size takes only what fits: the 20-byte block (32 with its
// rounding) lies right below a guard block that copying all 100 old bytes
// would overwrite, and its bytes from 20 on stay as they were.
TEST_F(Arena, RegrowToASmallerSizeCopiesOnlyTheNewSize) {
  void* guard = arena_alloc(15);
  ASSERT_EQ(guard, at(4080));
  std::memset(guard, 0x11, 16);
  void* old = arena_alloc(5000);
  ASSERT_NE(old, nullptr);
  std::memset(old, 0x77, 5008);
  void* slot = old;
  ASSERT_EQ(arena_regrow(&slot, 100, 20), 1);
  ASSERT_EQ(slot, at(4048));
  for (std::uint32_t i = 0; i < 48; ++i) {
    EXPECT_EQ(at(4048)[i], i < 20 ? 0x77 : i < 32 ? 0 : 0x11) << "at " << i;
  }
}

// With nothing to carry over the slot may hold null, which goes on to free.
TEST_F(Arena, RegrowFromNullCopiesNothing) {
  void* slot = nullptr;
  {
    heap_switch::scope watch;
    ASSERT_EQ(arena_regrow(&slot, 0, 8), 1);
  }
  EXPECT_EQ(slot, at(4080));
  EXPECT_EQ(heap_switch::seen.free_calls, 1U);
  EXPECT_EQ(heap_switch::seen.last_freed, nullptr);
}

}  // namespace
