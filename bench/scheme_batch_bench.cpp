// The lines of `schemehash-make --batch -s MD4 -s MD5 -s RMD160 -s SHA`
// made as the program makes them, in memory: scheme_make_batch for each
// scheme over runs of 64 passwords, straight into lines of one length, then
// the tabs and line feeds; 1024 passwords of 1 to 32 bytes, as in
// batch/lines/*. Items are lines.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_data.hpp"
#include "schemehash/scheme/scheme.hpp"

namespace {

using schemehash::scheme_id;

void bm_lines_scheme_batch(benchmark::State& state) {
  constexpr std::uint32_t count = 1024;
  constexpr std::uint32_t run = 64;
  const std::vector<std::uint8_t> bytes =
      schemehash_bench::pseudo_random_bytes(32 * count, 0x7f4a7c15U);
  std::vector<const std::uint8_t*> pointers;
  std::vector<std::uint32_t> lengths;
  for (std::uint32_t i = 0; i < count; ++i) {
    pointers.push_back(bytes.data() + 32 * i);
    lengths.push_back(1 + bytes[32 * i] % 32);
  }
  const scheme_id ids[] = {scheme_id::md4, scheme_id::md5, scheme_id::rmd160, scheme_id::sha};
  std::uint32_t offset[4];
  std::uint32_t length[4];
  std::uint32_t line = 0;
  for (std::uint32_t k = 0; k < 4; ++k) {
    offset[k] = line;
    length[k] = static_cast<std::uint32_t>(schemehash::scheme_make_batch(
        ids[k], schemehash::scheme_form::plain, nullptr, nullptr, 0, nullptr, 0, nullptr, 0));
    line += length[k] + 1;
  }
  std::vector<char> out(std::size_t{count} * line);
  for (auto _ : state) {
    for (std::uint32_t first = 0; first < count; first += run) {
      for (std::uint32_t k = 0; k < 4; ++k) {
        schemehash::scheme_make_batch(ids[k], schemehash::scheme_form::plain,
                                      pointers.data() + first, lengths.data() + first, run, nullptr,
                                      0, out.data() + std::size_t{first} * line + offset[k], line);
      }
      for (std::uint32_t i = first; i < first + run; ++i) {
        char* l = out.data() + std::size_t{i} * line;
        for (std::uint32_t k = 0; k < 3; ++k) l[offset[k] + length[k]] = '\t';
        l[line - 1] = '\n';
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

const bool registered = [] {
  benchmark::RegisterBenchmark("batch/lines/scheme-make-batch", bm_lines_scheme_batch);
  return true;
}();

}  // namespace
