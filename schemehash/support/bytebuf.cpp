#include "schemehash/support/bytebuf.hpp"

#include <cstdint>

#include "schemehash/support/arena.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

constexpr std::uint32_t max_count = 0xffffffffU;

// Written one past the content of every set or append of a run of bytes.
constexpr std::uint8_t bytebuf_end_marker = 'Z';

// First storage of an empty string: exactly `need` bytes. A refusal leaves it
// empty.
std::int32_t first_storage(bytebuf* b, std::uint32_t need) {
  void* block = arena_alloc(need);
  b->length = 0;
  if (block == nullptr) {
    b->capacity = 0;
    return 0;
  }
  b->data = static_cast<std::uint8_t*>(block);
  b->capacity = need;
  return 1;
}

// Makes room for `need` bytes in a string that has storage.
std::int32_t grow_to(bytebuf* b, std::uint32_t need) {
  if (b->capacity >= need) {
    return 1;
  }
  const std::uint32_t slack = need / 8U + 30U;
  if (slack > max_count - need) {
    return 0;
  }
  const std::uint32_t grown = need + slack;
  // The record changes only once the new block is in hand.
  void* slot = b->data;
  if (arena_regrow(&slot, b->capacity, grown) == 0) {
    return 0;
  }
  b->data = static_cast<std::uint8_t*>(slot);
  b->capacity = grown;
  return 1;
}

}  // namespace

std::int32_t bytebuf_reserve(bytebuf* b, std::uint32_t want) {
  if (b->data == nullptr) {
    return first_storage(b, want);
  }
  return grow_to(b, want);
}

std::int32_t bytebuf_reserve_more(bytebuf* b, std::uint32_t extra) {
  if (b->data == nullptr) {
    return first_storage(b, extra);
  }
  if (extra > max_count - b->length) {
    return 0;
  }
  return grow_to(b, b->length + extra);
}

std::int32_t bytebuf_set_bytes(bytebuf* b, const std::uint8_t* src, std::uint32_t n) {
  if (n == max_count || bytebuf_reserve(b, n + 1U) == 0) {
    return 0;
  }
  mem_copy(b->data, n, src);
  b->length = n;
  b->data[n] = bytebuf_end_marker;
  return 1;
}

std::int32_t bytebuf_set_str(bytebuf* b, const char* text) {
  return bytebuf_set_bytes(b, reinterpret_cast<const std::uint8_t*>(text), str_length(text));
}

std::int32_t bytebuf_append_bytes(bytebuf* b, const std::uint8_t* src, std::uint32_t n) {
  if (b->data == nullptr) {
    return bytebuf_set_bytes(b, src, n);
  }
  if (n == max_count || bytebuf_reserve_more(b, n + 1U) == 0) {
    return 0;
  }
  mem_copy(b->data + b->length, n, src);
  b->length += n;
  b->data[b->length] = bytebuf_end_marker;
  return 1;
}

std::int32_t bytebuf_append_str(bytebuf* b, const char* text) {
  return bytebuf_append_bytes(b, reinterpret_cast<const std::uint8_t*>(text), str_length(text));
}

std::int32_t bytebuf_append_byte(bytebuf* b, const std::uint8_t* byte) {
  // Read before any growth, which may release the block the byte lies in.
  const std::uint8_t v = *byte;
  if (bytebuf_reserve_more(b, 1) == 0) {
    return 0;
  }
  b->data[b->length] = v;
  b->length += 1U;
  return 1;
}

void bytebuf_release(bytebuf* b) {
  arena_free(b->data);
  b->data = nullptr;
  b->length = 0;
  b->capacity = 0;
}

}  // namespace schemehash
