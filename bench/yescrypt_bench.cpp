// yescrypt and scrypt: one value per iteration, one after another on one
// core, ours beside the reference.
//
// - yescrypt at crypt_gensalt's default cost (5: N = 4096, r = 32, 16 MiB):
//   ours with a work area kept between values, ours mapping its memory anew
//   for each, once per SMix kernel; and libxcrypt's crypt_rn in a loop (its
//   SSE2 code, which maps its memory anew for every call).
// - gost-yescrypt at the same cost, ours and crypt_rn.
// - "$7$" at crypt_gensalt's default (7: N = 16384, r = 32, 64 MiB): ours
//   per kernel, kept area, beside OpenSSL's EVP_PBE_scrypt with the same
//   parameters (it allocates for every call) and beside crypt_rn.
//
// - The same values several at a time, as schemehash-make --batch makes
//   them: yescrypt_make_many and scrypt_crypt_make_many with as many kept
//   work areas as the kernel computes values side by side
//   (yescrypt_many_width, scrypt_many_width), each value its own password
//   and salt, once per kernel ("-side-by-side").
//
// Every benchmark counts its values as items: the time of one value is one
// over items_per_second (bench/ratios.sh prints it so).
//
// Names: <scheme>/<implementation>/<parameters>.

#include <benchmark/benchmark.h>
#include <crypt.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "schemehash/crypt/scrypt_crypt.hpp"
#include "schemehash/crypt/yescrypt.hpp"
#include "schemehash/kdf/detail/smix_kernel.hpp"
#include "schemehash/kdf/scrypt.hpp"

namespace {

using schemehash::yescrypt_flavor;
using schemehash::detail::smix_kernel;

const char password[] = "correct horse battery staple";
const char y_setting[] = "$y$j9T$LdJMENpBABJJ3hIHjB1Bi.";
const char gy_setting[] = "$gy$j9T$LdJMENpBABJJ3hIHjB1Bi.";
const char seven_setting[] = "$7$CU..../....9.HJux7ldvkAMpbc5nS2q.";

const std::uint8_t* pw_bytes() { return reinterpret_cast<const std::uint8_t*>(password); }
constexpr std::uint32_t pw_length = sizeof password - 1;

template <class Make>
void bm_ours(benchmark::State& state, smix_kernel kernel, const char* setting, bool keep,
             Make make) {
  if (!schemehash::detail::smix_force_kernel(kernel)) {
    state.SkipWithError("kernel not available");
    return;
  }
  schemehash::scrypt_region region;
  schemehash::scrypt_region_init(&region);
  char out[256];
  if (keep && make(&region, pw_bytes(), pw_length, setting, out, sizeof out) <= 0) {
    state.SkipWithError("make failed");
  }
  for (auto _ : state) {
    if (make(keep ? &region : nullptr, pw_bytes(), pw_length, setting, out, sizeof out) <= 0) {
      state.SkipWithError("make failed");
      break;
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  schemehash::scrypt_region_free(&region);
  schemehash::detail::smix_force_kernel(smix_kernel::automatic);
}

// `width` values of `setting`'s parameters at once (the last character but
// one of its salt, which carries whole bits in either form, changed for
// each), each with a password of its own.
template <class MakeMany>
void bm_ours_many(benchmark::State& state, smix_kernel kernel, const char* setting,
                  std::uint32_t (*width)(), MakeMany make_many) {
  if (!schemehash::detail::smix_force_kernel(kernel)) {
    state.SkipWithError("kernel not available");
    return;
  }
  const std::uint32_t n = width();
  schemehash::scrypt_region regions[schemehash::scrypt_many_max];
  std::string settings[schemehash::scrypt_many_max];
  std::string passwords[schemehash::scrypt_many_max];
  const char* setting_texts[schemehash::scrypt_many_max];
  const std::uint8_t* password_bytes[schemehash::scrypt_many_max];
  std::uint32_t lengths[schemehash::scrypt_many_max];
  char out[schemehash::scrypt_many_max][256];
  char* outs[schemehash::scrypt_many_max];
  const std::size_t salt_at = std::strlen(setting) - 2;
  for (std::uint32_t i = 0; i < n; ++i) {
    schemehash::scrypt_region_init(&regions[i]);
    settings[i] = setting;
    settings[i][salt_at] = "./0123456789"[i];
    passwords[i] = std::string(password) + static_cast<char>('a' + i);
    setting_texts[i] = settings[i].c_str();
    password_bytes[i] = reinterpret_cast<const std::uint8_t*>(passwords[i].data());
    lengths[i] = static_cast<std::uint32_t>(passwords[i].size());
    outs[i] = out[i];
  }
  // Once untimed, so that the areas are mapped and touched, as they are
  // after a batch's first values.
  if (make_many(regions, password_bytes, lengths, setting_texts, n, outs, sizeof out[0]) != 0) {
    state.SkipWithError("make failed");
  }
  for (auto _ : state) {
    if (make_many(regions, password_bytes, lengths, setting_texts, n, outs, sizeof out[0]) != 0) {
      state.SkipWithError("make failed");
      break;
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["side_by_side"] = n;
  for (std::uint32_t i = 0; i < n; ++i) {
    schemehash::scrypt_region_free(&regions[i]);
  }
  schemehash::detail::smix_force_kernel(smix_kernel::automatic);
}

std::uint32_t yescrypt_width() { return schemehash::yescrypt_many_width(yescrypt_flavor::rw); }

void bm_crypt_rn(benchmark::State& state, const char* setting) {
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  for (auto _ : state) {
    if (crypt_rn(password, setting, &data, sizeof data) == nullptr) {
      state.SkipWithError("crypt_rn failed");
      break;
    }
    benchmark::DoNotOptimize(data.output);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// The key of "$7$CU..../....<salt>": N = 2^14, r = 32, p = 1, the salt's
// text as its bytes.
void bm_seven_openssl(benchmark::State& state) {
  const char* salt = seven_setting + 14;
  unsigned char key[32];
  for (auto _ : state) {
    if (EVP_PBE_scrypt(password, pw_length, reinterpret_cast<const unsigned char*>(salt),
                       std::strlen(salt), std::uint64_t{1} << 14, 32, 1, std::uint64_t{1} << 28,
                       key, sizeof key) != 1) {
      state.SkipWithError("EVP_PBE_scrypt failed");
      break;
    }
    benchmark::DoNotOptimize(key);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

const bool registered = [] {
  const struct {
    const char* label;
    smix_kernel kernel;
  } kernels[] = {{"portable", smix_kernel::portable},
                 {"sse2", smix_kernel::sse2},
                 {"avx2", smix_kernel::avx2},
                 {"avx512", smix_kernel::avx512}};
  for (const auto& k : kernels) {
    if (!schemehash::detail::smix_kernel_available(k.kernel)) continue;
    const std::string ours = std::string("/ours-") + k.label;
    benchmark::RegisterBenchmark(("yescrypt" + ours + "/cost5-kept").c_str(),
                                 bm_ours<decltype(&schemehash::yescrypt_region_make)>, k.kernel,
                                 y_setting, true, schemehash::yescrypt_region_make)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("yescrypt" + ours + "/cost5-mapped").c_str(),
                                 bm_ours<decltype(&schemehash::yescrypt_region_make)>, k.kernel,
                                 y_setting, false, schemehash::yescrypt_region_make)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("gost-yescrypt" + ours + "/cost5-kept").c_str(),
                                 bm_ours<decltype(&schemehash::yescrypt_region_make)>, k.kernel,
                                 gy_setting, true, schemehash::yescrypt_region_make)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("scrypt-7" + ours + "/cost7-kept").c_str(),
                                 bm_ours<decltype(&schemehash::scrypt_crypt_region_make)>, k.kernel,
                                 seven_setting, true, schemehash::scrypt_crypt_region_make)
        ->Unit(benchmark::kMillisecond);
    // The rest of one group of values, when a kernel's width is 1, is
    // the kept-area figure again.
    if (k.kernel == smix_kernel::portable) continue;
    benchmark::RegisterBenchmark(("yescrypt" + ours + "/cost5-side-by-side").c_str(),
                                 bm_ours_many<decltype(&schemehash::yescrypt_make_many)>, k.kernel,
                                 y_setting, yescrypt_width, schemehash::yescrypt_make_many)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("scrypt-7" + ours + "/cost7-side-by-side").c_str(),
                                 bm_ours_many<decltype(&schemehash::scrypt_crypt_make_many)>,
                                 k.kernel, seven_setting, schemehash::scrypt_many_width,
                                 schemehash::scrypt_crypt_make_many)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("yescrypt/crypt_rn/cost5", bm_crypt_rn, y_setting)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("gost-yescrypt/crypt_rn/cost5", bm_crypt_rn, gy_setting)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scrypt-7/crypt_rn/cost7", bm_crypt_rn, seven_setting)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scrypt-7/openssl/cost7", bm_seven_openssl)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
