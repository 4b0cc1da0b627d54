// Digest throughput: ours (init, update, final on a fresh context) beside
// OpenSSL's EVP interface (a pre-fetched EVP_MD and one EVP_MD_CTX reused for
// every iteration) and OpenSSL's one-shot functions MD4(), MD5(), RIPEMD160(),
// SHA1(), SHA256() and SHA512(), for 16 B, 64 B, 1 KiB and 1 MiB messages.
// SHA-1, SHA-256 and SHA-512 run once per block kernel that this build and CPU
// offer.
//
// Names: <digest>/<implementation>/<message bytes>, where the implementation
// is "ours" (or "ours-<kernel>"), "evp" or "openssl".

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/md4.h>
#include <openssl/md5.h>
#include <openssl/provider.h>
#include <openssl/ripemd.h>
#include <openssl/sha.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "bench_data.hpp"
#include "digest_traits.hpp"
#include "schemehash/digest/detail/sha1_kernel.hpp"
#include "schemehash/digest/detail/sha256_kernel.hpp"
#include "schemehash/digest/detail/sha512_kernel.hpp"
#include "schemehash/digest/md4.hpp"
#include "schemehash/digest/md5.hpp"
#include "schemehash/digest/rmd160.hpp"
#include "schemehash/digest/sha1.hpp"
#include "schemehash/digest/sha256.hpp"
#include "schemehash/digest/sha512.hpp"

namespace {

using schemehash::detail::sha1_kernel;
using schemehash::detail::sha256_kernel;
using schemehash::detail::sha512_kernel;

// The kernel switches of the modules with more than one block kernel.
bool force(sha1_kernel k) { return schemehash::detail::sha1_force_kernel(k); }
bool force(sha256_kernel k) { return schemehash::detail::sha256_force_kernel(k); }
bool force(sha512_kernel k) { return schemehash::detail::sha512_force_kernel(k); }
bool available(sha1_kernel k) { return schemehash::detail::sha1_kernel_available(k); }
bool available(sha256_kernel k) { return schemehash::detail::sha256_kernel_available(k); }
bool available(sha512_kernel k) { return schemehash::detail::sha512_kernel_available(k); }

constexpr std::int64_t message_sizes[] = {16, 64, 1024, 1 << 20};

std::vector<std::uint8_t> message(std::size_t n) {
  return schemehash_bench::pseudo_random_bytes(n, 0x9e3779b9U);
}

// OpenSSL 3 keeps MD4 (and, depending on the build, RIPEMD-160) in its legacy
// provider; both providers are loaded once, before the first fetch.
EVP_MD* fetch(const char* name) {
  static const bool loaded = OSSL_PROVIDER_load(nullptr, "legacy") != nullptr &&
                             OSSL_PROVIDER_load(nullptr, "default") != nullptr;
  if (!loaded) return nullptr;
  return EVP_MD_fetch(nullptr, name, nullptr);
}

struct Md4 : schemehash_test::Md4 {
  static void openssl(const std::uint8_t* p, std::size_t n, unsigned char* out) { MD4(p, n, out); }
  // The low-level context functions, OpenSSL's fastest calls for short messages.
  static void openssl_ctx(const std::uint8_t* p, std::size_t n, unsigned char* out) {
    MD4_CTX c;
    MD4_Init(&c);
    MD4_Update(&c, p, n);
    MD4_Final(out, &c);
  }
};
struct Md5 : schemehash_test::Md5 {
  static void openssl(const std::uint8_t* p, std::size_t n, unsigned char* out) { MD5(p, n, out); }
  // The low-level context functions, OpenSSL's fastest calls for short messages.
  static void openssl_ctx(const std::uint8_t* p, std::size_t n, unsigned char* out) {
    MD5_CTX c;
    MD5_Init(&c);
    MD5_Update(&c, p, n);
    MD5_Final(out, &c);
  }
};
struct Rmd160 : schemehash_test::Rmd160 {
  static void openssl(const std::uint8_t* p, std::size_t n, unsigned char* out) {
    RIPEMD160(p, n, out);
  }
  // The low-level context functions, OpenSSL's fastest calls for short messages.
  static void openssl_ctx(const std::uint8_t* p, std::size_t n, unsigned char* out) {
    RIPEMD160_CTX c;
    RIPEMD160_Init(&c);
    RIPEMD160_Update(&c, p, n);
    RIPEMD160_Final(out, &c);
  }
};
struct Sha1 : schemehash_test::Sha1 {
  static void openssl(const std::uint8_t* p, std::size_t n, unsigned char* out) { SHA1(p, n, out); }
  // The low-level context functions, OpenSSL's fastest calls for short messages.
  static void openssl_ctx(const std::uint8_t* p, std::size_t n, unsigned char* out) {
    SHA_CTX c;
    SHA1_Init(&c);
    SHA1_Update(&c, p, n);
    SHA1_Final(out, &c);
  }
};
struct Sha256 : schemehash_test::Sha256 {
  static void openssl(const std::uint8_t* p, std::size_t n, unsigned char* out) {
    SHA256(p, n, out);
  }
  static void openssl_ctx(const std::uint8_t* p, std::size_t n, unsigned char* out) {
    SHA256_CTX c;
    SHA256_Init(&c);
    SHA256_Update(&c, p, n);
    SHA256_Final(out, &c);
  }
};
struct Sha512 : schemehash_test::Sha512 {
  static void openssl(const std::uint8_t* p, std::size_t n, unsigned char* out) {
    SHA512(p, n, out);
  }
  static void openssl_ctx(const std::uint8_t* p, std::size_t n, unsigned char* out) {
    SHA512_CTX c;
    SHA512_Init(&c);
    SHA512_Update(&c, p, n);
    SHA512_Final(out, &c);
  }
};

template <class D, class Kernel>
void bm_ours(benchmark::State& state, Kernel kernel) {
  if (!force(kernel)) {
    state.SkipWithError("kernel not available");
    return;
  }
  const auto m = message(static_cast<std::size_t>(state.range(0)));
  const auto len = static_cast<std::uint32_t>(m.size());
  std::uint8_t digest[D::digest_length];
  for (auto _ : state) {
    typename D::ctx ctx;
    D::init(&ctx);
    D::update(&ctx, m.data(), len);
    D::final(digest, &ctx);
    benchmark::DoNotOptimize(digest);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  force(Kernel::automatic);
}

template <class D>
void bm_evp(benchmark::State& state) {
  EVP_MD* md = fetch(D::evp_name);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (md == nullptr || ctx == nullptr) {
    state.SkipWithError("OpenSSL digest not available");
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    return;
  }
  const auto m = message(static_cast<std::size_t>(state.range(0)));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  for (auto _ : state) {
    EVP_DigestInit_ex2(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, m.data(), m.size());
    EVP_DigestFinal_ex(ctx, digest, &n);
    benchmark::DoNotOptimize(digest);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
}

template <class D, bool Ctx>
void bm_openssl(benchmark::State& state) {
  const auto m = message(static_cast<std::size_t>(state.range(0)));
  unsigned char digest[D::digest_length];
  for (auto _ : state) {
    if constexpr (Ctx) {
      D::openssl_ctx(m.data(), m.size(), digest);
    } else {
      D::openssl(m.data(), m.size(), digest);
    }
    benchmark::DoNotOptimize(digest);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t n : message_sizes) b->Arg(n);
}

// Ours once per kernel in `kernels` that this build and CPU run (named
// "ours-<label>"), or once as "ours" when there are none, then OpenSSL's.
template <class D, class Kernel = sha1_kernel>
void register_digest(std::initializer_list<std::pair<const char*, Kernel>> kernels = {}) {
  const std::string name = D::name;
  for (const auto& [label, kernel] : kernels) {
    if (!available(kernel)) continue;
    benchmark::RegisterBenchmark((name + "/ours-" + label).c_str(), bm_ours<D, Kernel>, kernel)
        ->Apply(sizes);
  }
  if (kernels.size() == 0) {
    benchmark::RegisterBenchmark((name + "/ours").c_str(), bm_ours<D, sha1_kernel>,
                                 sha1_kernel::automatic)
        ->Apply(sizes);
  }
  benchmark::RegisterBenchmark((name + "/evp").c_str(), bm_evp<D>)->Apply(sizes);
  // OpenSSL offers BLAKE2b through EVP only.
  if constexpr (requires { D::openssl; }) {
    benchmark::RegisterBenchmark((name + "/openssl").c_str(), bm_openssl<D, false>)->Apply(sizes);
    benchmark::RegisterBenchmark((name + "/openssl-ctx").c_str(), bm_openssl<D, true>)
        ->Apply(sizes);
  }
}

const bool registered = [] {
  register_digest<Md4>();
  register_digest<Md5>();
  register_digest<Rmd160>();
  register_digest<Sha1, sha1_kernel>(
      {{"portable", sha1_kernel::portable}, {"shani", sha1_kernel::shani}});
  register_digest<Sha256, sha256_kernel>(
      {{"portable", sha256_kernel::portable}, {"shani", sha256_kernel::shani}});
  register_digest<Sha512, sha512_kernel>({{"portable", sha512_kernel::portable},
                                          {"avx2", sha512_kernel::avx2},
                                          {"avx512", sha512_kernel::avx512}});
  register_digest<schemehash_test::Blake2b>();
  return true;
}();

}  // namespace
