#pragma once

// Dynamic memory of the library: a fixed static arena of 4096 bytes, handed
// out from its top end downward and never reclaimed, and the platform heap
// for every request that no longer fits in what is left of it.
//
// One thread only: the arena's counter is read and written without a lock.

#include <cstdint>

namespace schemehash {

inline constexpr std::uint32_t arena_size = 4096;

// The arena's storage, zero at program start and aligned to 16 bytes; the
// blocks from offset `arena_remaining` to its end have been handed out. Both
// are exposed so that callers can inspect them; only this module writes them.
alignas(16) extern std::uint8_t arena[arena_size];

// Arena bytes not yet handed out: 4096 at program start, never rising.
extern std::uint32_t arena_remaining;

// Platform error numbers, in this order: EINTR, ENOMEM, ENOENT, ETXTBSY, EIO,
// EEXIST, ETIMEDOUT, EINPROGRESS, EAGAIN, EWOULDBLOCK, EPIPE, EPERM, EACCES.
// arena_alloc stores entry 1 (ENOMEM) in errno when memory is refused.
extern const int errno_table[13];

// Returns a block of (size with its low four bits cleared) + 16 bytes, always
// a multiple of 16 and more than `size`: from the arena while that rounded size
// fits in what is left (lowering arena_remaining by it; every arena block is
// 16-byte aligned and lies directly below the previous one), otherwise from
// malloc of the rounded size. Returns null with errno ENOMEM when the heap
// refuses, and for sizes of 2^32 - 16 or more, whose rounded size does not fit
// 32 bits; arena_remaining is then unchanged. Blocks are not cleared.
void* arena_alloc(std::uint32_t size);

// Gives a heap block from arena_alloc back to free. A pointer into the arena
// is ignored: arena memory is never reclaimed. Null goes to free, which
// ignores it.
void arena_free(void* p);

// Moves the block held in `*slot` into a new block of `new_size` from
// arena_alloc: copies the first `old_size` bytes (at most `new_size`), releases
// the old block with arena_free and stores the new address in `*slot`, then
// returns 1. When the new block cannot be had it returns 0 and `*slot` still
// holds the old block, unchanged. With `old_size` 0 `*slot` may be null.
std::int32_t arena_regrow(void** slot, std::uint32_t old_size, std::uint32_t new_size);

}  // namespace schemehash
