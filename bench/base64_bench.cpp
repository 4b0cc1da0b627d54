// Base64 throughput: base64_encode beside OpenSSL's EVP_EncodeBlock and
// base64_decode beside EVP_DecodeBlock, for short values and 1 MiB. Bytes per
// second count the raw bytes on both sides. The short sizes and their texts:
//   13 B: 20 characters, two pads     14 B: 20 characters, one pad
//   16 B: 24 characters, two pads (an MD5 or MD4 digest)
//   20 B: 28 characters, one pad (a SHA-1 or RIPEMD-160 digest)
//   24 B: 32 characters, no pad       28 B: 40 characters, one pad
//   32 B: 44 characters, one pad (a 256-bit digest)
//
// Names: base64-encode/<implementation>/<bytes>, base64-decode/...; the
// implementation is "ours" or "openssl".

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "schemehash/codec/base64.hpp"

namespace {

constexpr std::int64_t source_sizes[] = {13, 14, 16, 20, 24, 28, 32, 1 << 20};

std::vector<std::uint8_t> source(std::size_t n) {
  return schemehash_bench::pseudo_random_bytes(n, 0x7f4a7c15U);
}

std::uint32_t text_length(std::size_t n) { return static_cast<std::uint32_t>(4 * ((n + 2) / 3)); }

std::string text_of(const std::vector<std::uint8_t>& src) {
  std::string text(text_length(src.size()) + 1, '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), src.data(),
                  static_cast<int>(src.size()));
  text.resize(text_length(src.size()));
  return text;
}

void bm_encode_ours(benchmark::State& state) {
  const auto src = source(static_cast<std::size_t>(state.range(0)));
  std::vector<char> dst(text_length(src.size()) + 1);
  for (auto _ : state) {
    const std::int32_t r =
        schemehash::base64_encode(src.data(), static_cast<std::uint32_t>(src.size()), dst.data(),
                                  static_cast<std::uint32_t>(dst.size()));
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void bm_encode_openssl(benchmark::State& state) {
  const auto src = source(static_cast<std::size_t>(state.range(0)));
  std::vector<unsigned char> dst(text_length(src.size()) + 1);
  for (auto _ : state) {
    const int r = EVP_EncodeBlock(dst.data(), src.data(), static_cast<int>(src.size()));
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void bm_decode_ours(benchmark::State& state) {
  const auto src = source(static_cast<std::size_t>(state.range(0)));
  const std::string text = text_of(src);
  // A text that ends in pads needs one byte beyond its decoded bytes.
  std::vector<std::uint8_t> dst(src.size() + 1);
  for (auto _ : state) {
    const std::int32_t r =
        schemehash::base64_decode(text.c_str(), dst.data(), static_cast<std::uint32_t>(dst.size()));
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void bm_decode_openssl(benchmark::State& state) {
  const auto src = source(static_cast<std::size_t>(state.range(0)));
  const std::string text = text_of(src);
  std::vector<unsigned char> dst(src.size() + 3);
  for (auto _ : state) {
    const int r = EVP_DecodeBlock(dst.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t n : source_sizes) b->Arg(n);
}

BENCHMARK(bm_encode_ours)->Name("base64-encode/ours")->Apply(sizes);
BENCHMARK(bm_encode_openssl)->Name("base64-encode/openssl")->Apply(sizes);
BENCHMARK(bm_decode_ours)->Name("base64-decode/ours")->Apply(sizes);
BENCHMARK(bm_decode_openssl)->Name("base64-decode/openssl")->Apply(sizes);

}  // namespace
