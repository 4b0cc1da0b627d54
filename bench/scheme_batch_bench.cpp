// The lines of `schemehash-make --batch -s MD4 -s MD5 -s RMD160 -s SHA`
// made in memory over runs of 64 passwords, straight into lines of one
// length, then the tabs and line feeds: with scheme_make_batch for each
// scheme, and with one scheme_make_batch_many for all four (the passwords
// staged once), as the program makes them; 1024 passwords of 1 to 32
// bytes, as in batch/lines/*. Items are lines.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_data.hpp"
#include "schemehash/scheme/scheme.hpp"

namespace {

using schemehash::scheme_id;

// Run `make(first, offsets, line)` over the runs of the passwords.
template <class Make>
void lines_by(benchmark::State& state, Make make) {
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
      make(ids, pointers.data() + first, lengths.data() + first, run,
           out.data() + std::size_t{first} * line, offset, line);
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

void bm_lines_scheme_batch(benchmark::State& state) {
  lines_by(state,
           [](const scheme_id* ids, const std::uint8_t* const* pw, const std::uint32_t* len,
              std::uint32_t n, char* lines, const std::uint32_t* offset, std::uint32_t line) {
             for (std::uint32_t k = 0; k < 4; ++k) {
               schemehash::scheme_make_batch(ids[k], schemehash::scheme_form::plain, pw, len, n,
                                             nullptr, 0, lines + offset[k], line);
             }
           });
}

void bm_lines_scheme_batch_many(benchmark::State& state) {
  lines_by(state,
           [](const scheme_id* ids, const std::uint8_t* const* pw, const std::uint32_t* len,
              std::uint32_t n, char* lines, const std::uint32_t* offset, std::uint32_t line) {
             const std::uint8_t* salts[4] = {};
             const std::uint32_t salt_lengths[4] = {};
             schemehash::scheme_make_batch_many(ids, 4, schemehash::scheme_form::plain, pw, len, n,
                                                salts, salt_lengths, lines, offset, line);
           });
}

const bool registered = [] {
  benchmark::RegisterBenchmark("batch/lines/scheme-make-batch", bm_lines_scheme_batch);
  benchmark::RegisterBenchmark("batch/lines/scheme-make-batch-many", bm_lines_scheme_batch_many);
  return true;
}();

}  // namespace
