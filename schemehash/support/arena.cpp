#include "schemehash/support/arena.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "schemehash/support/bytes.hpp"

namespace schemehash {

alignas(16) std::uint8_t arena[arena_size];
std::uint32_t arena_remaining = arena_size;

const int errno_table[13] = {EINTR,       ENOMEM, ENOENT,      ETXTBSY, EIO,   EEXIST, ETIMEDOUT,
                             EINPROGRESS, EAGAIN, EWOULDBLOCK, EPIPE,   EPERM, EACCES};

namespace {

// Requests from here on would round past 2^32 - 1.
constexpr std::uint32_t arena_max_request = 0xfffffff0U;

bool in_arena(const void* p) {
  // Compared as addresses: the pointer may belong to a different object.
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  const auto start = reinterpret_cast<std::uintptr_t>(arena);
  return a >= start && a - start < arena_size;
}

}  // namespace

void* arena_alloc(std::uint32_t size) {
  if (size >= arena_max_request) {
    errno = errno_table[1];
    return nullptr;
  }
  const std::uint32_t rounded = (size & ~std::uint32_t{15}) + 16U;
  if (rounded <= arena_remaining) {
    arena_remaining -= rounded;
    return arena + arena_remaining;
  }
  void* p = std::malloc(rounded);
  if (p == nullptr) {
    errno = errno_table[1];
  }
  return p;
}

void arena_free(void* p) {
  if (in_arena(p)) {
    return;
  }
  std::free(p);
}

std::int32_t arena_regrow(void** slot, std::uint32_t old_size, std::uint32_t new_size) {
  void* block = arena_alloc(new_size);
  if (block == nullptr) {
    return 0;
  }
  // A smaller new block takes only what fits in it.
  mem_copy(block, old_size < new_size ? old_size : new_size, *slot);
  arena_free(*slot);
  *slot = block;
  return 1;
}

}  // namespace schemehash
