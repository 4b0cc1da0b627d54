// The web applications' schemes, one whole value per iteration, at their
// applications' defaults: phpass ($P$, cost 13) and Drupal 7 ($S$, cost 15)
// beside the same iterations on OpenSSL's MD5 and SHA-512 (EVP_Digest of
// the last hash and the password, as phpass's loop runs them); WordPress
// 6.8's bcrypt (cost 10) and Django's and Werkzeug's PBKDF2, Argon2 and
// scrypt through scheme_verify, as a migration checks them.
//
// Names: app/<scheme>/<implementation>; time per value.
//
// scheme.hpp's rates of phpass and Drupal 7 come from these figures. One run
// on an AMD EPYC (15 cores at 2.6 GHz, flags sha_ni, avx2, avx512f), bench
// preset (g++ 12, -O2), pinned to one core of a machine busy with other
// builds (load average 24), medians of 5:
//
//   scheme                     ours       OpenSSL    per iteration (ours)
//   phpass, cost 13            0.636 ms   2.23 ms    78 ns
//   Drupal 7, cost 15          4.96 ms    11.3 ms    151 ns
//   WordPress, cost 10         37.3 ms
//   Django PBKDF2, 1500000     164 ms
//   Werkzeug PBKDF2, 1000000   109 ms
//   Django Argon2, 100 MiB     90.3 ms (8 lanes on threads)
//   Django scrypt, 2^14        129 ms
//   Werkzeug scrypt, 2^15      55.5 ms
//
// 78 ns an MD5 iteration is 12,900,000 a second and 151 ns a SHA-512 one
// 6,600,000: the rates of 12,000,000 and 6,000,000 stay on the safe side.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <string>

#include "schemehash/crypt/phpass.hpp"
#include "schemehash/scheme/scheme.hpp"

namespace {

const std::string password = "correct horse battery";

const std::uint8_t* password_bytes() {
  return reinterpret_cast<const std::uint8_t*>(password.data());
}
std::uint32_t password_length() { return static_cast<std::uint32_t>(password.size()); }

void bm_phpass_ours(benchmark::State& state, schemehash::phpass_variant variant,
                    std::uint32_t cost) {
  char out[64];
  for (auto _ : state) {
    const std::int32_t r = schemehash::phpass_make(password_bytes(), password_length(), variant,
                                                   cost, "saltsalt", out, sizeof out);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}

// The loop of phpass and Drupal 7 on OpenSSL's digest: H(salt || password),
// then 2^cost times H(hash || password).
void bm_phpass_openssl(benchmark::State& state, const EVP_MD* md, std::uint32_t cost) {
  const std::string salt = "saltsalt";
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  std::string message;
  for (auto _ : state) {
    message = salt + password;
    EVP_Digest(message.data(), message.size(), hash, &n, md, nullptr);
    for (std::uint32_t count = 1U << cost; count != 0U; --count) {
      message.assign(reinterpret_cast<const char*>(hash), n);
      message += password;
      EVP_Digest(message.data(), message.size(), hash, &n, md, nullptr);
    }
    benchmark::DoNotOptimize(hash);
    benchmark::ClobberMemory();
  }
}

// A value made once at the scheme's defaults, then checked.
void bm_verify(benchmark::State& state, schemehash::scheme_id id) {
  char stored[schemehash::scheme_value_capacity];
  if (schemehash::scheme_make(id, nullptr, password_bytes(), password_length(), stored,
                              sizeof stored, nullptr) < 0) {
    state.SkipWithError("no value made");
    return;
  }
  for (auto _ : state) {
    const std::int32_t r = schemehash::scheme_verify(password_bytes(), password_length(), stored);
    if (r != 0) {
      state.SkipWithError("the value does not verify");
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}

using schemehash::phpass_variant;
using schemehash::scheme_id;

BENCHMARK_CAPTURE(bm_phpass_ours, phpass_cost_13, phpass_variant::portable, 13)
    ->Name("app/phpass-13/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_phpass_openssl, phpass_cost_13, EVP_md5(), 13)
    ->Name("app/phpass-13/openssl")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_phpass_ours, drupal7_cost_15, phpass_variant::drupal, 15)
    ->Name("app/drupal7-15/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_phpass_openssl, drupal7_cost_15, EVP_sha512(), 15)
    ->Name("app/drupal7-15/openssl")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_verify, wordpress, scheme_id::wordpress)
    ->Name("app/wordpress-10/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_verify, django_pbkdf2, scheme_id::django_pbkdf2_sha256)
    ->Name("app/django-pbkdf2-sha256-1500000/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_verify, werkzeug_pbkdf2, scheme_id::werkzeug_pbkdf2)
    ->Name("app/werkzeug-pbkdf2-1000000/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_verify, django_argon2, scheme_id::django_argon2)
    ->Name("app/django-argon2/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_verify, django_scrypt, scheme_id::django_scrypt)
    ->Name("app/django-scrypt/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_verify, werkzeug_scrypt, scheme_id::werkzeug_scrypt)
    ->Name("app/werkzeug-scrypt/ours")
    ->Unit(benchmark::kMillisecond);

}  // namespace
