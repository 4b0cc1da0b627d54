// Key derivation: ours beside the reference implementations, one derivation
// per iteration. PBKDF2 at 100,000 rounds against OpenSSL's
// PKCS5_PBKDF2_HMAC (a 32-byte key from a 16-byte salt); Argon2id at 64 MiB
// and 3 passes, with 1 and 4 lanes, against the reference library's
// argon2_hash (Debian's libargon2, as many threads as lanes), ours once per
// block kernel. SCRAM's StoredKey and ServerKey at 4096 iterations (a
// 16-byte salt), ours (scram_keys) against what a server built on OpenSSL
// computes: PKCS5_PBKDF2_HMAC, HMAC for the client key, SHA for StoredKey
// and HMAC for ServerKey.
//
// Names: <function>/<implementation>/<parameters>.

#include <argon2.h>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <string>

#include "schemehash/kdf/argon2.hpp"
#include "schemehash/kdf/detail/argon2_kernel.hpp"
#include "schemehash/kdf/pbkdf2.hpp"
#include "schemehash/kdf/scram.hpp"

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

constexpr std::uint32_t scram_rounds = 4096;

void bm_scram_ours(benchmark::State& state, schemehash::scram_digest digest) {
  std::uint8_t stored[32], server[32];
  for (auto _ : state) {
    schemehash::scram_keys(digest, password, sizeof password - 1, salt, sizeof salt, scram_rounds,
                           stored, server);
    benchmark::DoNotOptimize(stored);
    benchmark::DoNotOptimize(server);
    benchmark::ClobberMemory();
  }
}

void bm_scram_openssl(benchmark::State& state, const EVP_MD* md) {
  const int length = EVP_MD_size(md);
  unsigned char salted[32], client[32], stored[32], server[32];
  unsigned n = 0;
  for (auto _ : state) {
    PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password), sizeof password - 1, salt,
                      sizeof salt, scram_rounds, md, length, salted);
    HMAC(md, salted, length, reinterpret_cast<const unsigned char*>("Client Key"), 10, client, &n);
    EVP_Digest(client, static_cast<std::size_t>(length), stored, &n, md, nullptr);
    HMAC(md, salted, length, reinterpret_cast<const unsigned char*>("Server Key"), 10, server, &n);
    benchmark::DoNotOptimize(stored);
    benchmark::DoNotOptimize(server);
    benchmark::ClobberMemory();
  }
}

using schemehash::detail::argon2_kernel;

constexpr std::uint32_t argon2_memory_kib = 65536;
constexpr std::uint32_t argon2_passes = 3;

void bm_argon2_ours(benchmark::State& state, argon2_kernel kernel) {
  if (!schemehash::detail::argon2_force_kernel(kernel)) {
    state.SkipWithError("kernel not available");
    return;
  }
  const auto lanes = static_cast<std::uint32_t>(state.range(0));
  const schemehash::argon2_params params = {schemehash::argon2_type::id,
                                            argon2_memory_kib,
                                            argon2_passes,
                                            lanes,
                                            salt,
                                            sizeof salt,
                                            nullptr,
                                            0,
                                            nullptr,
                                            0};
  std::uint8_t tag[32];
  for (auto _ : state) {
    if (schemehash::argon2_derive(&params, password, sizeof password - 1, tag, sizeof tag) != 0) {
      state.SkipWithError("argon2_derive failed");
      break;
    }
    benchmark::DoNotOptimize(tag);
    benchmark::ClobberMemory();
  }
  schemehash::detail::argon2_force_kernel(argon2_kernel::automatic);
}

void bm_argon2_reference(benchmark::State& state) {
  const auto lanes = static_cast<std::uint32_t>(state.range(0));
  std::uint8_t tag[32];
  for (auto _ : state) {
    if (argon2_hash(argon2_passes, argon2_memory_kib, lanes, password, sizeof password - 1, salt,
                    sizeof salt, tag, sizeof tag, nullptr, 0, Argon2_id,
                    ARGON2_VERSION_13) != ARGON2_OK) {
      state.SkipWithError("argon2_hash failed");
      break;
    }
    benchmark::DoNotOptimize(tag);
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
  benchmark::RegisterBenchmark("pbkdf2-sha256/ours/100000",
                               bm_pbkdf2_ours<decltype(&schemehash::pbkdf2_hmac_sha256)>,
                               schemehash::pbkdf2_hmac_sha256)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("pbkdf2-sha256/openssl/100000", bm_pbkdf2_openssl, EVP_sha256())
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("pbkdf2-sha512/ours/100000",
                               bm_pbkdf2_ours<decltype(&schemehash::pbkdf2_hmac_sha512)>,
                               schemehash::pbkdf2_hmac_sha512)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("pbkdf2-sha512/openssl/100000", bm_pbkdf2_openssl, EVP_sha512())
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scram-sha1/ours/4096", bm_scram_ours,
                               schemehash::scram_digest::sha1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scram-sha1/openssl/4096", bm_scram_openssl, EVP_sha1())
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scram-sha256/ours/4096", bm_scram_ours,
                               schemehash::scram_digest::sha256)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scram-sha256/openssl/4096", bm_scram_openssl, EVP_sha256())
      ->Unit(benchmark::kMillisecond);
  const struct {
    const char* label;
    argon2_kernel kernel;
  } kernels[] = {{"portable", argon2_kernel::portable}, {"avx2", argon2_kernel::avx2}};
  for (const auto& k : kernels) {
    if (!schemehash::detail::argon2_kernel_available(k.kernel)) continue;
    benchmark::RegisterBenchmark((std::string("argon2id-64MiB-t3/ours-") + k.label).c_str(),
                                 bm_argon2_ours, k.kernel)
        ->ArgName("p")
        ->Arg(1)
        ->Arg(4)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("argon2id-64MiB-t3/libargon2", bm_argon2_reference)
      ->ArgName("p")
      ->Arg(1)
      ->Arg(4)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  return true;
}();

}  // namespace
