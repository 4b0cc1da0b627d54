// Batch throughput: each batch function (schemehash/digest/batch.hpp) under
// each of its kernels against a loop of the same module's one-shots (init,
// update, final; the module's own block kernel, as the CPU chooses it) and a
// loop of OpenSSL's low-level context functions, over 1024 messages of 16,
// 64 and 256 bytes, each message its own bytes.
//
// Names: batch/<digest>/<implementation>/<message bytes>, where the
// implementation is "batch-<kernel>", "oneshots" or "openssl-ctx".

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/md4.h>
#include <openssl/md5.h>
#include <openssl/ripemd.h>
#include <openssl/sha.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "digest_traits.hpp"
#include "schemehash/codec/base64.hpp"
#include "schemehash/digest/batch.hpp"
#include "schemehash/digest/detail/batch_kernel.hpp"

namespace {

using schemehash::detail::batch_digest;
using schemehash::detail::batch_kernel;

using batch_fn = void (*)(const std::uint8_t* const*, const std::uint32_t*, std::uint32_t,
                          std::uint8_t*);

// This count sizes the message tables, the digest buffers and the output buffers here, and it is
// also the factor in the reported rates, so all of them follow if it changes.
constexpr std::uint32_t batch_size = 1024;
constexpr std::int64_t message_sizes[] = {16, 64, 256};

// `batch_size` messages of `n` bytes, one after another in one buffer.
struct Messages {
  // Owns the storage that `pointers` refers to. It must not grow or be reallocated once the
  // constructor has run, and a copied Messages would still point into the buffer of the one it was
  // copied from.
  std::vector<std::uint8_t> bytes;
  std::vector<const std::uint8_t*> pointers;
  std::vector<std::uint32_t> lengths;

  // Relies on `bytes` being declared first, so that it is filled before the loop takes addresses
  // in it. With n = 64, message 3 starts at offset 192 and ends just before message 4 at 256.
  explicit Messages(std::uint32_t n)
      : bytes(schemehash_bench::pseudo_random_bytes(std::size_t{n} * batch_size, 0x2545f491U)) {
    for (std::uint32_t i = 0; i < batch_size; ++i) {
      pointers.push_back(bytes.data() + std::size_t{n} * i);
      lengths.push_back(n);
    }
  }
};

// The base supplies the name, the context type, the one-shot steps and the digest length. `batch`
// and `id` must belong to the same digest: bm_batch forces a kernel through `id` and then times
// `batch`, so a mismatch would put a wrong kernel name on the result.
struct Md4 : schemehash_test::Md4 {
  static constexpr batch_fn batch = schemehash::md4_batch;
  static constexpr batch_digest id = batch_digest::md4;
  // The context is local to the call, so each message pays for the whole sequence from init to
  // final. `out` needs room for one digest, here 16 bytes.
  static void openssl_ctx(const std::uint8_t* p, std::size_t n, unsigned char* out) {
    MD4_CTX c;
    MD4_Init(&c);
    MD4_Update(&c, p, n);
    MD4_Final(out, &c);
  }
};
struct Md5 : schemehash_test::Md5 {
  static constexpr batch_fn batch = schemehash::md5_batch;
  static constexpr batch_digest id = batch_digest::md5;
  static void openssl_ctx(const std::uint8_t* p, std::size_t n, unsigned char* out) {
    MD5_CTX c;
    MD5_Init(&c);
    MD5_Update(&c, p, n);
    MD5_Final(out, &c);
  }
};
struct Rmd160 : schemehash_test::Rmd160 {
  static constexpr batch_fn batch = schemehash::rmd160_batch;
  static constexpr batch_digest id = batch_digest::rmd160;
  static void openssl_ctx(const std::uint8_t* p, std::size_t n, unsigned char* out) {
    RIPEMD160_CTX c;
    RIPEMD160_Init(&c);
    RIPEMD160_Update(&c, p, n);
    RIPEMD160_Final(out, &c);
  }
};
struct Sha1 : schemehash_test::Sha1 {
  static constexpr batch_fn batch = schemehash::sha1_batch;
  static constexpr batch_digest id = batch_digest::sha1;
  static void openssl_ctx(const std::uint8_t* p, std::size_t n, unsigned char* out) {
    SHA_CTX c;
    SHA1_Init(&c);
    SHA1_Update(&c, p, n);
    SHA1_Final(out, &c);
  }
};

struct Sha256 : schemehash_test::Sha256 {
  static constexpr batch_fn batch = schemehash::sha256_batch;
  static constexpr batch_digest id = batch_digest::sha256;
  static void openssl_ctx(const std::uint8_t* p, std::size_t n, unsigned char* out) {
    SHA256_CTX c;
    SHA256_Init(&c);
    SHA256_Update(&c, p, n);
    SHA256_Final(out, &c);
  }
};
// The widest digest of the set: 1024 messages give 1024 * 64 = 65536 bytes of results per
// iteration.
struct Sha512 : schemehash_test::Sha512 {
  static constexpr batch_fn batch = schemehash::sha512_batch;
  static constexpr batch_digest id = batch_digest::sha512;
  static void openssl_ctx(const std::uint8_t* p, std::size_t n, unsigned char* out) {
    SHA512_CTX c;
    SHA512_Init(&c);
    SHA512_Update(&c, p, n);
    SHA512_Final(out, &c);
  }
};

// Call it after the timing loop, when iterations() holds the full count. Bytes are message bytes,
// not digest bytes: at 64 bytes per message an iteration adds 1024 items and 65536 bytes.
void count(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * batch_size);
  state.SetBytesProcessed(state.iterations() * batch_size * state.range(0));
}

// The kernel is forced before the messages are built and set back to automatic after the loop, so
// that one run's choice does not carry over into later benchmarks of the same digest.
template <class D>
void bm_batch(benchmark::State& state, batch_kernel kernel) {
  if (!schemehash::detail::batch_force_kernel(D::id, kernel)) {
    state.SkipWithError("kernel not available");
    return;
  }
  const Messages m(static_cast<std::uint32_t>(state.range(0)));
  std::vector<std::uint8_t> digests(std::size_t{batch_size} * D::digest_length);
  for (auto _ : state) {
    D::batch(m.pointers.data(), m.lengths.data(), batch_size, digests.data());
    // Passing the pointer makes the buffer visible to the outside as far as the compiler can tell,
    // and ClobberMemory then forces the pending writes to it. Without the pair, digests that
    // nobody reads could be optimized away.
    benchmark::DoNotOptimize(digests.data());
    benchmark::ClobberMemory();
  }
  count(state);
  schemehash::detail::batch_force_kernel(D::id, batch_kernel::automatic);
}

// Uses the same messages and the same packed digest layout as bm_batch, so that the two differ in
// the hashing calls and not in the memory they touch.
template <class D>
void bm_oneshots(benchmark::State& state) {
  const Messages m(static_cast<std::uint32_t>(state.range(0)));
  std::vector<std::uint8_t> digests(std::size_t{batch_size} * D::digest_length);
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < batch_size; ++i) {
      typename D::ctx ctx;
      D::init(&ctx);
      D::update(&ctx, m.pointers[i], m.lengths[i]);
      D::final(digests.data() + i * D::digest_length, &ctx);
    }
    benchmark::DoNotOptimize(digests.data());
    benchmark::ClobberMemory();
  }
  count(state);
}

template <class D>
void bm_openssl_ctx(benchmark::State& state) {
  const Messages m(static_cast<std::uint32_t>(state.range(0)));
  std::vector<std::uint8_t> digests(std::size_t{batch_size} * D::digest_length);
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < batch_size; ++i) {
      D::openssl_ctx(m.pointers[i], m.lengths[i], digests.data() + i * D::digest_length);
    }
    benchmark::DoNotOptimize(digests.data());
    benchmark::ClobberMemory();
  }
  count(state);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t n : message_sizes) b->Arg(n);
}

// A kernel that is not available gets no row at all, so the error path in bm_batch is only a
// second guard. The one-shot and OpenSSL rows are registered unconditionally as the baselines.
template <class D>
void register_digest() {
  const std::string name = std::string("batch/") + D::name;
  const struct {
    const char* label;
    batch_kernel kernel;
  } kernels[] = {{"portable", batch_kernel::portable},
                 {"avx2", batch_kernel::avx2},
                 {"shani", batch_kernel::shani},
                 {"avx512", batch_kernel::avx512}};
  for (const auto& k : kernels) {
    if (!schemehash::detail::batch_kernel_available(D::id, k.kernel)) continue;
    // The joined name is a temporary that dies at the end of this statement; the benchmark library
    // keeps its own copy.
    benchmark::RegisterBenchmark((name + "/batch-" + k.label).c_str(), bm_batch<D>, k.kernel)
        ->Apply(sizes);
  }
  benchmark::RegisterBenchmark((name + "/oneshots").c_str(), bm_oneshots<D>)->Apply(sizes);
  benchmark::RegisterBenchmark((name + "/openssl-ctx").c_str(), bm_openssl_ctx<D>)->Apply(sizes);
}

// The lines of `schemehash-make --batch -s MD4 -s MD5 -s RMD160 -s SHA` for
// 1024 passwords of 1 to 32 bytes, in memory (no input or output): the four
// batch functions and base64_encode, against OpenSSL's context calls and
// EVP_EncodeBlock per password as bench/openssl_lines.c makes them. Items are
// lines.
struct Passwords {
  std::vector<std::uint8_t> bytes;
  std::vector<const std::uint8_t*> pointers;
  std::vector<std::uint32_t> lengths;
  Passwords() : bytes(schemehash_bench::pseudo_random_bytes(32 * batch_size, 0x7f4a7c15U)) {
    for (std::uint32_t i = 0; i < batch_size; ++i) {
      pointers.push_back(bytes.data() + 32 * i);
      // The first byte of each 32-byte slot also decides the password's length. A byte of 32 gives
      // 1 + 0 = 1 and a byte of 255 gives 1 + 31 = 32, so no password is empty or runs into the
      // next slot.
      lengths.push_back(1 + bytes[32 * i] % 32);
    }
  }
};

// An upper bound for one line: four fields of at most 8 tag characters and 29 for the text of a
// 20-byte digest with its terminator, plus four separators, 152 in all. A real line takes 23 + 104
// + 4 = 131.
constexpr std::size_t line_room = 4 * (8 + 29) + 4;

// Works column by column: each batch call fills one digest array for all passwords, and only then
// are the lines put together row by row. The buffers are allocated outside the loop and so are not
// timed.
void bm_lines_batch(benchmark::State& state) {
  const Passwords p;
  std::vector<std::uint8_t> md4(batch_size * 16), md5(batch_size * 16), rmd160(batch_size * 20),
      sha1(batch_size * 20);
  std::vector<char> out(batch_size * line_room);
  for (auto _ : state) {
    schemehash::md4_batch(p.pointers.data(), p.lengths.data(), batch_size, md4.data());
    schemehash::md5_batch(p.pointers.data(), p.lengths.data(), batch_size, md5.data());
    schemehash::rmd160_batch(p.pointers.data(), p.lengths.data(), batch_size, rmd160.data());
    schemehash::sha1_batch(p.pointers.data(), p.lengths.data(), batch_size, sha1.data());
    char* o = out.data();
    // Captures the write position by reference, so successive calls append to one another.
    const auto put = [&o](const char* tag, std::uint32_t tag_length, const std::uint8_t* d,
                          std::uint32_t n, char end) {
      for (std::uint32_t i = 0; i < tag_length; ++i) *o++ = tag[i];
      const std::int32_t k = schemehash::base64_encode(d, n, o, 29);
      // Moving on by the returned length puts the separator directly after the text.
      o += k;
      *o++ = end;
    };
    for (std::uint32_t i = 0; i < batch_size; ++i) {
      put("{MD4}", 5, md4.data() + 16 * i, 16, '\t');
      put("{MD5}", 5, md5.data() + 16 * i, 16, '\t');
      put("{RMD160}", 8, rmd160.data() + 20 * i, 20, '\t');
      put("{SHA}", 5, sha1.data() + 20 * i, 20, '\n');
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * batch_size);
}

// Works row by row instead: each digest is encoded before the next one is computed, which is why a
// single small buffer is enough.
void bm_lines_openssl(benchmark::State& state) {
  const Passwords p;
  std::vector<char> out(batch_size * line_room);
  for (auto _ : state) {
    char* o = out.data();
    const auto put = [&o](const char* tag, std::uint32_t tag_length, const unsigned char* d, int n,
                          char end) {
      for (std::uint32_t i = 0; i < tag_length; ++i) *o++ = tag[i];
      o += EVP_EncodeBlock(reinterpret_cast<unsigned char*>(o), d, n);
      *o++ = end;
    };
    for (std::uint32_t i = 0; i < batch_size; ++i) {
      // Sized for the 20-byte digests; the 16-byte ones leave the tail unused, and `put` is given
      // the exact length.
      unsigned char d[20];
      Md4::openssl_ctx(p.pointers[i], p.lengths[i], d);
      put("{MD4}", 5, d, 16, '\t');
      Md5::openssl_ctx(p.pointers[i], p.lengths[i], d);
      put("{MD5}", 5, d, 16, '\t');
      Rmd160::openssl_ctx(p.pointers[i], p.lengths[i], d);
      put("{RMD160}", 8, d, 20, '\t');
      Sha1::openssl_ctx(p.pointers[i], p.lengths[i], d);
      put("{SHA}", 5, d, 20, '\n');
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * batch_size);
}

// The variable exists for its initializer, which runs during static initialization and so
// registers everything before main starts the benchmarks. The two line benchmarks take no size
// argument and therefore must not read range(0).
const bool registered = [] {
  benchmark::RegisterBenchmark("batch/lines/four-batches", bm_lines_batch);
  benchmark::RegisterBenchmark("batch/lines/openssl-ctx", bm_lines_openssl);
  register_digest<Md4>();
  register_digest<Md5>();
  register_digest<Rmd160>();
  register_digest<Sha1>();
  register_digest<Sha256>();
  register_digest<Sha512>();
  return true;
}();

}  // namespace
