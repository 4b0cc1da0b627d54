// The wipe of a digest context: mem_zero beside one plain memset of the whole
// count behind the same barrier, for the sizes of the contexts that are wiped
// (96 to 216 bytes), each count fixed at compile time as in the library's
// callers. Bytes per second count the bytes cleared.
//
// Names: wipe/<implementation>/<bytes>; the implementation is "mem_zero" or
// "memset" (a single __builtin_memset).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "schemehash/support/bytes.hpp"

namespace {

// A context-like record: 8-byte aligned, as the digest contexts are.
template <std::uint32_t N>
struct context {
  alignas(8) unsigned char bytes[N];
};

template <std::uint32_t N>
void wipe_memset(context<N>& c) {
  __builtin_memset(c.bytes, 0, N);
  __asm__ __volatile__("" : : "r"(c.bytes) : "memory");
}

template <std::uint32_t N>
void bm_mem_zero(benchmark::State& state) {
  context<N> c{};
  for (auto _ : state) {
    schemehash::mem_zero(c.bytes, N);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * N);
}

template <std::uint32_t N>
void bm_memset(benchmark::State& state) {
  context<N> c{};
  for (auto _ : state) {
    wipe_memset(c);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * N);
}

#define SCHEMEHASH_WIPE_BENCH(n)                        \
  BENCHMARK(bm_mem_zero<n>)->Name("wipe/mem_zero/" #n); \
  BENCHMARK(bm_memset<n>)->Name("wipe/memset/" #n)

SCHEMEHASH_WIPE_BENCH(96);
SCHEMEHASH_WIPE_BENCH(104);
SCHEMEHASH_WIPE_BENCH(112);
SCHEMEHASH_WIPE_BENCH(128);
SCHEMEHASH_WIPE_BENCH(160);
SCHEMEHASH_WIPE_BENCH(216);

}  // namespace
