// The crypt family, one whole value per iteration: ours beside the system's
// crypt library, libxcrypt's crypt_rn (one crypt_data reused), from the same
// setting and password. bcrypt runs at cost 10 (the peers' common default
// and ours) under the automatic choice of kernel and under the portable
// kernel forced, and many values at once (bcrypt_make_many of 2, 3, 4 and 8,
// as two groups of 4), MD5-crypt with an 8-character salt; "$apr1$" has no
// libxcrypt side and is timed alone. SHA-256-crypt and SHA-512-crypt run at
// the default 5000 rounds with a 16-character salt, once per block kernel
// that this build and CPU offer. md5_crypt_make_many runs 32 values an
// iteration, once per kernel of its lanes: the password above in every lane
// (beside crypt_rn's one value), and passwords of 1 to 32 bytes; the items
// a second are values.
//
// Names: crypt/<scheme>/<implementation>, where the implementation is "ours",
// "ours-<kernel>" or "libxcrypt"; time per value.

#include <benchmark/benchmark.h>
#include <crypt.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bcrypt_text.hpp"
#include "schemehash/cipher/detail/blowfish_kernel.hpp"
#include "schemehash/crypt/bcrypt.hpp"
#include "schemehash/crypt/detail/md5_crypt_lanes.hpp"
#include "schemehash/crypt/detail/sha_crypt_kernel.hpp"
#include "schemehash/crypt/md5_crypt.hpp"
#include "schemehash/crypt/sha_crypt.hpp"
#include "schemehash/digest/detail/sha256_kernel.hpp"
#include "schemehash/digest/detail/sha512_kernel.hpp"

namespace {

// The variant of SHA-crypt on the SHA-2 digest of `bits` bits.
constexpr schemehash::sha_crypt_variant variant_of(std::uint32_t bits) {
  return bits == 256U ? schemehash::sha_crypt_variant::sha256
                      : schemehash::sha_crypt_variant::sha512;
}

using schemehash_test::bcrypt_make_text;

using schemehash::detail::blowfish_kernel;

// Contains no zero byte, so the C string given to crypt_rn and the pointer with length given to
// our functions describe the same 21 bytes.
const std::string password = "correct horse battery";

const std::uint8_t* password_bytes() {
  return reinterpret_cast<const std::uint8_t*>(password.data());
}
std::uint32_t password_length() { return static_cast<std::uint32_t>(password.size()); }

// Bcrypt's 22 salt characters carry 132 bits for a 128-bit salt. The final '.' has the value 0,
// which leaves the four spare bits zero.
constexpr const char* bcrypt_salt = "CCCCCCCCCCCCCCCCCCCCC.";

void bm_bcrypt_ours(benchmark::State& state, std::uint32_t cost, blowfish_kernel kernel) {
  if (!schemehash::detail::blowfish_force_kernel(kernel)) {
    state.SkipWithError("kernel not available");
    return;
  }
  char out[61];
  for (auto _ : state) {
    const std::int32_t r =
        bcrypt_make_text(password_bytes(), password_length(), schemehash::bcrypt_variant::b, cost,
                         bcrypt_salt, out, sizeof out);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
  schemehash::detail::blowfish_force_kernel(blowfish_kernel::automatic);
}

// bcrypt_make_many of `count` passwords (the one password, each value with
// a salt of its own) per iteration: items are values, so that items per
// second compare with one value per iteration of the others.
void bm_bcrypt_many_ours(benchmark::State& state, std::uint32_t cost, blowfish_kernel kernel,
                         std::uint32_t count) {
  if (!schemehash::detail::blowfish_force_kernel(kernel)) {
    state.SkipWithError("kernel not available");
    return;
  }
  constexpr std::uint32_t most = 8;
  std::uint8_t salts[most][16];
  const std::uint8_t* salt_of[most];
  const std::uint8_t* passwords[most];
  std::uint32_t lengths[most];
  char out[most][61];
  char* outs[most];
  for (std::uint32_t i = 0; i < most; ++i) {
    std::memset(salts[i], static_cast<int>(i), sizeof salts[i]);
    salt_of[i] = salts[i];
    passwords[i] = password_bytes();
    lengths[i] = password_length();
    outs[i] = out[i];
  }
  for (auto _ : state) {
    const std::int32_t r =
        schemehash::bcrypt_make_many(passwords, lengths, schemehash::bcrypt_variant::b, cost,
                                     salt_of, count, outs, sizeof out[0]);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
  schemehash::detail::blowfish_force_kernel(blowfish_kernel::automatic);
}

// The libxcrypt side of every scheme runs through here; only the setting string differs. The large
// crypt_data is cleared once before the loop, as the library wants for its first use, so clearing
// it is not part of the time.
void bm_crypt_rn(benchmark::State& state, const std::string& setting) {
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  for (auto _ : state) {
    const char* r = crypt_rn(password.c_str(), setting.c_str(), &data, sizeof data);
    // A null result means failure. SkipWithError only marks the run, so the break is needed to
    // leave the loop.
    if (r == nullptr) {
      state.SkipWithError("crypt_rn refused the setting");
      break;
    }
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}

void bm_bcrypt_libxcrypt(benchmark::State& state, std::uint32_t cost) {
  char digits[4];
  // Bcrypt settings need a cost of two digits: 10 becomes "10$" and 5 would become "05$". Either
  // fills the four bytes exactly, with the terminator.
  std::snprintf(digits, sizeof digits, "%02u$", cost);
  bm_crypt_rn(state, std::string("$2b$") + digits + bcrypt_salt);
}

void bm_md5_crypt_ours(benchmark::State& state, schemehash::md5_crypt_variant v) {
  char out[40];
  for (auto _ : state) {
    const std::int32_t r = schemehash::md5_crypt_make(password_bytes(), password_length(), v,
                                                      "saltsalt", out, sizeof out);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}

void bm_md5_crypt_libxcrypt(benchmark::State& state) { bm_crypt_rn(state, "$1$saltsalt"); }

using schemehash::detail::md5_crypt_kernel;

// 32 values a call on `kernel`: the bench password in every lane, or
// (`mixed`) the first 1 to 32 bytes of it doubled, each length once.
void bm_md5_crypt_many(benchmark::State& state, md5_crypt_kernel kernel, bool mixed) {
  if (!schemehash::detail::md5_crypt_force_kernel(kernel)) {
    state.SkipWithError("kernel not available");
    return;
  }
  const std::string doubled = password + password;
  const std::uint8_t* passwords[32];
  std::uint32_t lengths[32];
  const char* salts[32];
  char out[32][40];
  char* outs[32];
  for (std::uint32_t l = 0; l < 32; ++l) {
    passwords[l] = reinterpret_cast<const std::uint8_t*>(doubled.data());
    lengths[l] = mixed ? (l * 17U) % 32U + 1U : password_length();
    salts[l] = "saltsalt";
    outs[l] = out[l];
  }
  for (auto _ : state) {
    const std::int32_t r = schemehash::md5_crypt_make_many(
        passwords, lengths, schemehash::md5_crypt_variant::md5, salts, 32, outs, 40);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 32);
  schemehash::detail::md5_crypt_force_kernel(md5_crypt_kernel::automatic);
}

const bool md5_crypt_many_registered = [] {
  const struct {
    const char* name;
    md5_crypt_kernel kernel;
  } kernels[] = {{"portable", md5_crypt_kernel::portable},
                 {"avx2", md5_crypt_kernel::avx2},
                 {"avx512", md5_crypt_kernel::avx512}};
  for (const auto& k : kernels) {
    for (const bool mixed : {false, true}) {
      benchmark::RegisterBenchmark(
          (std::string("crypt/md5-crypt/ours-many32-") + k.name + (mixed ? "-mixed" : "")).c_str(),
          bm_md5_crypt_many, k.kernel, mixed)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return true;
}();

using schemehash::detail::sha256_kernel;
using schemehash::detail::sha512_kernel;

constexpr const char* sha_crypt_salt = "abcdefghijklmnop";  // the longest, 16 characters

// These overloads let the template below pick the right switch from the type of the kernel alone.
bool force(sha256_kernel k) { return schemehash::detail::sha256_force_kernel(k); }
bool force(sha512_kernel k) { return schemehash::detail::sha512_force_kernel(k); }

// Rounds 0: no rounds field, the default 5000, as in libxcrypt's setting.
template <class Kernel>
void bm_sha_crypt_ours(benchmark::State& state, std::uint32_t bits, Kernel kernel) {
  if (!force(kernel)) {
    state.SkipWithError("kernel not available");
    return;
  }
  char out[schemehash::sha_crypt_max_length + 1];
  for (auto _ : state) {
    const std::int32_t r = schemehash::sha_crypt_make(
        password_bytes(), password_length(), variant_of(bits), sha_crypt_salt, 0, out, sizeof out);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
  force(Kernel::automatic);
}

void bm_sha_crypt_libxcrypt(benchmark::State& state, std::uint32_t bits) {
  // Any value other than 256 selects "$6$"; the registrations pass only 256 and 512.
  bm_crypt_rn(state, std::string(bits == 256 ? "$5$" : "$6$") + sha_crypt_salt);
}

const bool sha_crypt_registered = [] {
  const struct {
    const char* label;
    sha256_kernel kernel;
  } k256[] = {{"portable", sha256_kernel::portable}, {"shani", sha256_kernel::shani}};
  for (const auto& k : k256) {
    if (!schemehash::detail::sha256_kernel_available(k.kernel)) continue;
    benchmark::RegisterBenchmark((std::string("crypt/sha256-crypt/ours-") + k.label).c_str(),
                                 bm_sha_crypt_ours<sha256_kernel>, 256U, k.kernel)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("crypt/sha256-crypt/libxcrypt", bm_sha_crypt_libxcrypt, 256U)
      ->Unit(benchmark::kMicrosecond);

  const struct {
    const char* label;
    sha512_kernel kernel;
  } k512[] = {{"portable", sha512_kernel::portable},
              {"avx2", sha512_kernel::avx2},
              {"avx512", sha512_kernel::avx512}};
  for (const auto& k : k512) {
    if (!schemehash::detail::sha512_kernel_available(k.kernel)) continue;
    benchmark::RegisterBenchmark((std::string("crypt/sha512-crypt/ours-") + k.label).c_str(),
                                 bm_sha_crypt_ours<sha512_kernel>, 512U, k.kernel)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("crypt/sha512-crypt/libxcrypt", bm_sha_crypt_libxcrypt, 512U)
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

// Eight values at a time, passwords of 1 to 32 bytes as the batch program
// meets them: sha_crypt_make_many under each of its kernels, our one-shot
// and crypt_rn over the same eight; items are values.
struct eight_passwords {
  std::string text[8];
  const std::uint8_t* bytes[8];
  std::uint32_t lengths[8];
  eight_passwords() {
    constexpr std::uint32_t sizes[8] = {1, 6, 9, 14, 17, 22, 27, 32};
    for (std::uint32_t i = 0; i < 8; ++i) {
      for (std::uint32_t j = 0; j < sizes[i]; ++j) {
        text[i] += static_cast<char>('!' + (i * 31U + j * 7U) % 90U);
      }
      bytes[i] = reinterpret_cast<const std::uint8_t*>(text[i].data());
      lengths[i] = sizes[i];
    }
  }
};

void bm_sha_crypt_many(benchmark::State& state, std::uint32_t bits,
                       schemehash::detail::batch_kernel kernel) {
  const auto v = variant_of(bits);
  if (!schemehash::detail::sha_crypt_many_force(v, kernel)) {
    state.SkipWithError("kernel not available");
    return;
  }
  const eight_passwords pw;
  const char* salts[8];
  char out[8][schemehash::sha_crypt_max_length + 1];
  char* outs[8];
  for (std::uint32_t i = 0; i < 8; ++i) {
    salts[i] = sha_crypt_salt;
    outs[i] = out[i];
  }
  for (auto _ : state) {
    const std::int32_t r =
        schemehash::sha_crypt_make_many(pw.bytes, pw.lengths, 8, v, salts, 0, outs, sizeof out[0]);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 8);
  schemehash::detail::sha_crypt_many_force(v, schemehash::detail::batch_kernel::automatic);
}

void bm_sha_crypt_eight_ours(benchmark::State& state, std::uint32_t bits) {
  const eight_passwords pw;
  char out[schemehash::sha_crypt_max_length + 1];
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < 8; ++i) {
      const std::int32_t r = schemehash::sha_crypt_make(
          pw.bytes[i], pw.lengths[i], variant_of(bits), sha_crypt_salt, 0, out, sizeof out);
      benchmark::DoNotOptimize(r);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 8);
}

void bm_sha_crypt_eight_libxcrypt(benchmark::State& state, std::uint32_t bits) {
  const eight_passwords pw;
  const std::string setting = std::string(bits == 256 ? "$5$" : "$6$") + sha_crypt_salt;
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < 8; ++i) {
      const char* r = crypt_rn(pw.text[i].c_str(), setting.c_str(), &data, sizeof data);
      benchmark::DoNotOptimize(r);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 8);
}

const bool sha_crypt_many_registered = [] {
  using schemehash::detail::batch_kernel;
  const struct {
    const char* label;
    batch_kernel kernel;
  } kernels[] = {{"portable", batch_kernel::portable},
                 {"shani", batch_kernel::shani},
                 {"avx2", batch_kernel::avx2},
                 {"avx512", batch_kernel::avx512}};
  for (const std::uint32_t bits : {256U, 512U}) {
    const std::string base =
        std::string("crypt/sha") + (bits == 256U ? "256" : "512") + "-crypt-x8/";
    for (const auto& k : kernels) {
      if (!schemehash::detail::sha_crypt_many_available(variant_of(bits), k.kernel)) continue;
      benchmark::RegisterBenchmark((base + "many-" + k.label).c_str(), bm_sha_crypt_many, bits,
                                   k.kernel)
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark((base + "ours-one-by-one").c_str(), bm_sha_crypt_eight_ours, bits)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((base + "libxcrypt").c_str(), bm_sha_crypt_eight_libxcrypt, bits)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

BENCHMARK_CAPTURE(bm_bcrypt_ours, cost10, 10, blowfish_kernel::automatic)
    ->Name("crypt/bcrypt-cost10/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_bcrypt_ours, cost10_portable, 10, blowfish_kernel::portable)
    ->Name("crypt/bcrypt-cost10/ours-portable")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_bcrypt_libxcrypt, cost10, 10)
    ->Name("crypt/bcrypt-cost10/libxcrypt")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_bcrypt_many_ours, cost10_two, 10, blowfish_kernel::automatic, 2)
    ->Name("crypt/bcrypt-cost10/ours-many2")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_bcrypt_many_ours, cost10_three, 10, blowfish_kernel::automatic, 3)
    ->Name("crypt/bcrypt-cost10/ours-many3")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_bcrypt_many_ours, cost10_four, 10, blowfish_kernel::automatic, 4)
    ->Name("crypt/bcrypt-cost10/ours-many4")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_bcrypt_many_ours, cost10_six, 10, blowfish_kernel::automatic, 6)
    ->Name("crypt/bcrypt-cost10/ours-many6")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_bcrypt_many_ours, cost10_six_portable, 10, blowfish_kernel::portable, 6)
    ->Name("crypt/bcrypt-cost10/ours-many6-portable")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_bcrypt_many_ours, cost10_eight, 10, blowfish_kernel::automatic, 8)
    ->Name("crypt/bcrypt-cost10/ours-many8")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bm_md5_crypt_ours, md5, schemehash::md5_crypt_variant::md5)
    ->Name("crypt/md5-crypt/ours")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_md5_crypt_libxcrypt)->Name("crypt/md5-crypt/libxcrypt")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bm_md5_crypt_ours, apr1, schemehash::md5_crypt_variant::apr1)
    ->Name("crypt/apr1/ours")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
