// Key derivation: ours beside the reference implementations, one derivation
// per iteration. PBKDF2 at 100,000 rounds against OpenSSL's
// PKCS5_PBKDF2_HMAC (a 32-byte key from a 16-byte salt).
//
// Names: <function>/<implementation>/<parameters>.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <string>

#include "schemehash/kdf/pbkdf2.hpp"

namespace {

constexpr std::uint32_t pbkdf2_rounds = 100000;
const std::uint8_t password[] = "correct horse battery staple";
const std::uint8_t salt[16] = {0x9e, 0x37, 0x79, 0xb9, 0x7f, 0x4a, 0x7c, 0x15,
                               0xf3, 0x9c, 0xc0, 0x60, 0x5c, 0xed, 0xc8, 0x34};

template <class Ours>
void bm_pbkdf2_ours(benchmark::State& state, Ours ours) {
  std::uint8_t key[32];
  for (auto _ : state) {
    ours(password, sizeof password - 1, salt, sizeof salt, pbkdf2_rounds, key, sizeof key);
    benchmark::DoNotOptimize(key);
    benchmark::ClobberMemory();
  }
}

void bm_pbkdf2_openssl(benchmark::State& state, const EVP_MD* md) {
  unsigned char key[32];
  for (auto _ : state) {
    PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password), sizeof password - 1, salt,
                      sizeof salt, pbkdf2_rounds, md, sizeof key, key);
    benchmark::DoNotOptimize(key);
    benchmark::ClobberMemory();
  }
}

const bool registered = [] {
  benchmark::RegisterBenchmark("pbkdf2-sha1/ours/100000",
                               bm_pbkdf2_ours<decltype(&schemehash::pbkdf2_hmac_sha1)>,
                               schemehash::pbkdf2_hmac_sha1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("pbkdf2-sha1/openssl/100000", bm_pbkdf2_openssl, EVP_sha1())
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
