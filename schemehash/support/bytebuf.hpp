#pragma once

// A growable byte string whose storage comes from the arena allocator. It
// holds any bytes, NUL included, and is measured by `length`, never by a
// terminator.
//
// One thread only: it allocates through the arena, which takes no lock.

#include <cstdint>

namespace schemehash {

// All fields zero is the empty string. While `data` is null the string is
// empty whatever `length` and `capacity` hold, and the first operation that
// needs storage sets `length` to 0 and takes exactly what it needs. While
// `data` is set, `length` <= `capacity` and nothing is written at or beyond
// `capacity` bytes from `data`.
struct bytebuf {
  std::uint8_t* data;      // storage from arena_alloc, or null
  std::uint32_t length;    // content bytes at the start of the storage
  std::uint32_t capacity;  // bytes reserved: the size last asked of the allocator
};

// Every operation returns 1 on success and 0 when memory is refused (errno is
// then ENOMEM) or when a count would take a size past 2^32 - 1. On 0 a string
// with storage keeps its fields and content; an empty one stays empty, with
// `data` null and `length` 0, unless the count itself was refused, in which
// case the record is left exactly as it was.
//
// Growth asks for the need plus an eighth of it plus 30 bytes, carries the
// whole old capacity over and may move the storage. Capacity never shrinks.
// The source of a set or an append must lie outside the string's storage.
//
// The set and append operations of byte runs and texts reserve one byte past
// the content as well and write "Z" there (never NUL, so the content cannot
// pass for a NUL-terminated text); bytebuf_append_byte writes no marker.

// Content becomes the `n` bytes at `src`; needs n + 1 bytes.
std::int32_t bytebuf_set_bytes(bytebuf* b, const std::uint8_t* src, std::uint32_t n);

// bytebuf_set_bytes of the bytes of `text` before its NUL.
std::int32_t bytebuf_set_str(bytebuf* b, const char* text);

// Adds the `n` bytes at `src` after the content; needs length + n + 1 bytes.
// On an empty string it is bytebuf_set_bytes.
std::int32_t bytebuf_append_bytes(bytebuf* b, const std::uint8_t* src, std::uint32_t n);

// bytebuf_append_bytes of the bytes of `text` before its NUL.
std::int32_t bytebuf_append_str(bytebuf* b, const char* text);

// Adds the byte found at `byte` after the content; needs length + 1 bytes and
// writes no marker, so afterwards `length` may equal `capacity`.
std::int32_t bytebuf_append_byte(bytebuf* b, const std::uint8_t* byte);

// Makes `capacity` at least `want`.
std::int32_t bytebuf_reserve(bytebuf* b, std::uint32_t want);

// Makes `capacity` at least `length` + `extra`.
std::int32_t bytebuf_reserve_more(bytebuf* b, std::uint32_t extra);

// Hands the storage to arena_free and zeroes all three fields, leaving the
// empty string. The content is not wiped: a holder of secrets wipes the
// `capacity` bytes first. Arena storage stays taken, as all arena memory does.
void bytebuf_release(bytebuf* b);

}  // namespace schemehash
