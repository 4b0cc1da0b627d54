/*
 * Diverted malloc and free calls land here and, during a watch, update one shared log before
 * reaching the real allocator.
 */
#include "heap_switch.hpp"

#include <cstddef>

extern "C" {
void* __real_malloc(std::size_t size);
void __real_free(void* p);
void* __wrap_malloc(std::size_t size);
void __wrap_free(void* p);
}

namespace heap_switch {

watch_log seen;

namespace {

bool watching = false;
// Counts down to 0, which refuses; start(2) passes two requests and fails the third, while a
// negative value never changes.
long granted = -1;

}  // namespace

void start(long grant) {
  seen = watch_log{};
  granted = grant;
  watching = true;
}

void stop() { watching = false; }

}  // namespace heap_switch

void* __wrap_malloc(std::size_t size) {
  using namespace heap_switch;
  if (!watching) {
    return __real_malloc(size);
  }
  ++seen.malloc_calls;
  seen.last_malloc_size = size;
  if (granted == 0) {
    return nullptr;
  }
  if (granted > 0) {
    --granted;
  }
  void* p = __real_malloc(size);
  // Blocks beyond the log's capacity are still handed out, only not recorded.
  if (p != nullptr && seen.blocks_logged < max_blocks) {
    block& b = seen.blocks[seen.blocks_logged++];
    b.ptr = p;
    b.size = size;
  }
  return p;
}

void __wrap_free(void* p) {
  using namespace heap_switch;
  if (watching) {
    ++seen.free_calls;
    seen.last_freed = p;
    for (int i = 0; i < seen.blocks_logged; ++i) {
      block& b = seen.blocks[i];
      // malloc may reuse a freed address, so an earlier entry can hold the same pointer; skipping
      // freed entries preserves its capture.
      if (b.ptr == p && !b.freed) {
        // Copy before the real free, after which the bytes may not be read.
        const auto* bytes = static_cast<const unsigned char*>(p);
        for (std::size_t k = 0; k < b.size && k < max_capture; ++k) {
          b.at_free[k] = bytes[k];
        }
        b.freed = true;
      }
    }
  }
  __real_free(p);
}
