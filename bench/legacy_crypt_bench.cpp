// The old crypt(3) schemes, read for migration, one whole value per
// iteration: ours beside the system's crypt library, libxcrypt's crypt_rn
// (one crypt_data reused), from the same setting and password, at a typical
// setting of each: traditional DES; bigcrypt of a 21-byte password (three
// pieces); BSDi at 725, the count the crypt library gives by default
// ("_J9.."); sha1-crypt at 24680 rounds, NetBSD's default, under each SHA-1
// block kernel; SunMD5 without a rounds field (Solaris' 4096); "$2x$" at
// cost 10, through bcrypt_check, as bcrypt_make does not write it.
//
// Names: crypt/<scheme>/<implementation>, where the implementation is "ours",
// "ours-<kernel>" or "libxcrypt"; time per value.
//
// The bounds on the hostile counts (des_crypt.hpp, sha1_crypt.hpp,
// sun_md5.hpp) come from these figures. One run on an AMD EPYC (flags
// sha_ni, ssse3, sse4_1, avx2, bmi2, avx512f, avx512bw, avx512vl), bench
// preset (g++ 12, -O2), pinned to one idle core, medians of 15:
//
//   scheme               ours                 libxcrypt   per round (ours)
//   traditional DES      2.35 us              2.58 us
//   bigcrypt, 3 pieces   7.03 us              7.32 us
//   BSDi, 725            65.0 us              66.3 us     90 ns
//   sha1-crypt, 24680    1.68 ms SHA-NI,      10.6 ms     68 ns, 109 ns
//                        2.69 ms portable
//   SunMD5, 4096         3.53 ms              4.05 ms     0.86 us
//   $2x$, cost 10        37.1 ms              40.2 ms
//
// So one check at each bound, timed alone on the same core: BSDi's largest
// count, 0xffffff (the layout holds no larger), 1.49 s; sha1-crypt's
// 90,000,000 rounds 6.11 s on SHA-NI and 9.81 s on the portable kernel;
// SunMD5's 4096 + 11,000,000 rounds 9.66 s.

#include <benchmark/benchmark.h>
#include <crypt.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "schemehash/crypt/bcrypt.hpp"
#include "schemehash/crypt/des_crypt.hpp"
#include "schemehash/crypt/sha1_crypt.hpp"
#include "schemehash/crypt/sun_md5.hpp"
#include "schemehash/digest/detail/sha1_kernel.hpp"

namespace {

using schemehash::detail::sha1_kernel;

const std::string password = "correct horse battery";

const std::uint8_t* password_bytes() {
  return reinterpret_cast<const std::uint8_t*>(password.data());
}
std::uint32_t password_length() { return static_cast<std::uint32_t>(password.size()); }

void bm_crypt_rn(benchmark::State& state, const std::string& setting) {
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  for (auto _ : state) {
    const char* r = crypt_rn(password.c_str(), setting.c_str(), &data, sizeof data);
    if (r == nullptr) {
      state.SkipWithError("crypt_rn refused the setting");
      break;
    }
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}

void bm_des_crypt_ours(benchmark::State& state, schemehash::des_crypt_variant variant,
                       const char* salt, std::uint32_t count) {
  char out[schemehash::des_crypt_max_length + 1];
  for (auto _ : state) {
    const std::int32_t r = schemehash::des_crypt_make(password_bytes(), password_length(), variant,
                                                      salt, count, out, sizeof out);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}

void bm_sha1_crypt_ours(benchmark::State& state, sha1_kernel kernel) {
  if (!schemehash::detail::sha1_force_kernel(kernel)) {
    state.SkipWithError("kernel not available");
    return;
  }
  char out[schemehash::sha1_crypt_max_length + 1];
  for (auto _ : state) {
    const std::int32_t r = schemehash::sha1_crypt_make(password_bytes(), password_length(),
                                                       "saltsaltsalt", 24680, out, sizeof out);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
  schemehash::detail::sha1_force_kernel(sha1_kernel::automatic);
}

void bm_sun_md5_ours(benchmark::State& state) {
  char out[schemehash::sun_md5_max_length + 1];
  for (auto _ : state) {
    const std::int32_t r = schemehash::sun_md5_make(password_bytes(), password_length(),
                                                    schemehash::sun_md5_variant::doubled,
                                                    "saltsalt", 0, out, sizeof out);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}

constexpr const char* bcrypt_2x_setting = "$2x$10$CCCCCCCCCCCCCCCCCCCCC.";

void bm_bcrypt_2x_ours(benchmark::State& state) {
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  const std::string stored = crypt_rn(password.c_str(), bcrypt_2x_setting, &data, sizeof data);
  for (auto _ : state) {
    const std::int32_t r =
        schemehash::bcrypt_check(password_bytes(), password_length(), stored.c_str());
    if (r != 0) {
      state.SkipWithError("the check does not match crypt_rn's value");
      break;
    }
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}

using schemehash::des_crypt_variant;

BENCHMARK_CAPTURE(bm_des_crypt_ours, traditional, des_crypt_variant::traditional, "ab", 0)
    ->Name("crypt/des-crypt/ours")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_crypt_rn, traditional, std::string("ab"))
    ->Name("crypt/des-crypt/libxcrypt")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_des_crypt_ours, bigcrypt, des_crypt_variant::bigcrypt, "ab", 0)
    ->Name("crypt/bigcrypt/ours")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_crypt_rn, bigcrypt, std::string("ab............"))
    ->Name("crypt/bigcrypt/libxcrypt")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_des_crypt_ours, bsdi, des_crypt_variant::bsdi, "abcd", 725)
    ->Name("crypt/bsdi-725/ours")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_crypt_rn, bsdi, std::string("_J9..abcd"))
    ->Name("crypt/bsdi-725/libxcrypt")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_sha1_crypt_ours, portable, sha1_kernel::portable)
    ->Name("crypt/sha1-crypt-24680/ours-portable")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_sha1_crypt_ours, shani, sha1_kernel::shani)
    ->Name("crypt/sha1-crypt-24680/ours-shani")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_crypt_rn, sha1, std::string("$sha1$24680$saltsaltsalt"))
    ->Name("crypt/sha1-crypt-24680/libxcrypt")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bm_sun_md5_ours)->Name("crypt/sun-md5/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_crypt_rn, sun_md5, std::string("$md5$saltsalt$"))
    ->Name("crypt/sun-md5/libxcrypt")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bm_bcrypt_2x_ours)->Name("crypt/bcrypt-2x-cost10/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_crypt_rn, bcrypt_2x, std::string(bcrypt_2x_setting))
    ->Name("crypt/bcrypt-2x-cost10/libxcrypt")
    ->Unit(benchmark::kMillisecond);

}  // namespace
