#pragma once

// Watches and refuses heap requests of the test binaries linked with
// -Wl,--wrap=malloc -Wl,--wrap=free (arena_test, bytebuf_test,
// salted_md5_test): every direct call of malloc or free in the binary's own
// code, the library's included, goes through heap_switch.cpp. Outside a watch
// the wrappers only pass calls on, so GoogleTest's own allocations are never
// refused or counted; keep each watch around the call under test alone.

#include <cstddef>

namespace heap_switch {

inline constexpr int max_blocks = 16;
inline constexpr std::size_t max_capture = 512;

// One block that malloc handed out during the watch.
struct block {
  void* ptr;
  std::size_t size;
  bool freed;
  // The block's first min(size, max_capture) bytes as free found them.
  unsigned char at_free[max_capture];
};

struct watch_log {
  std::size_t malloc_calls;      // every call, refused ones included
  std::size_t last_malloc_size;  // size of the last call
  std::size_t free_calls;
  void* last_freed;
  int blocks_logged;  // handed out, in order; at most max_blocks are kept
  block blocks[max_blocks];
};

extern watch_log seen;

// Starts a watch with a fresh log. The first `grant` calls of malloc are
// passed on; every later one returns null. A negative `grant` passes all.
void start(long grant = -1);

// Ends the watch; the log keeps what it saw.
void stop();

// Watches for as long as it lives.
struct scope {
  explicit scope(long grant = -1) { start(grant); }
  ~scope() { stop(); }
  scope(const scope&) = delete;
  scope& operator=(const scope&) = delete;
};

}  // namespace heap_switch
