// The batch functions (schemehash/digest/batch.hpp): every digest under every
// batch kernel forced, each batch against the module's one-shot of every
// message, with the bytes past the last digest untouched.

#include "schemehash/digest/batch.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "digest_traits.hpp"
#include "hex_text.hpp"
#include "schemehash/digest/detail/batch_kernel.hpp"
#include "vector_registers.hpp"

namespace {

using schemehash::detail::batch_digest;
using schemehash::detail::batch_kernel;

using batch_fn = void (*)(const std::uint8_t* const*, const std::uint32_t*, std::uint32_t,
                          std::uint8_t*);

// A digest module with its batch function, the kernel to force, and the
// number of messages that kernel hashes side by side (`Lanes` under AVX2,
// four on the SHA extensions, `WideLanes` on AVX-512, one for the portable
// kernel).
template <class D, batch_fn Batch, batch_digest Id, batch_kernel K, std::uint32_t Lanes,
          std::uint32_t WideLanes>
struct Batched : D {
  static constexpr batch_fn batch = Batch;
  static constexpr batch_digest id = Id;
  static constexpr batch_kernel kernel = K;
  static constexpr std::uint32_t lanes = K == batch_kernel::avx2     ? Lanes
                                         : K == batch_kernel::shani  ? 4
                                         : K == batch_kernel::avx512 ? WideLanes
                                                                     : 1;
};

template <batch_kernel K>
using Md4On = Batched<schemehash_test::Md4, schemehash::md4_batch, batch_digest::md4, K, 16, 32>;
template <batch_kernel K>
using Md5On = Batched<schemehash_test::Md5, schemehash::md5_batch, batch_digest::md5, K, 16, 32>;
template <batch_kernel K>
using Rmd160On =
    Batched<schemehash_test::Rmd160, schemehash::rmd160_batch, batch_digest::rmd160, K, 8, 16>;
template <batch_kernel K>
using Sha1On = Batched<schemehash_test::Sha1, schemehash::sha1_batch, batch_digest::sha1, K, 8, 32>;
template <batch_kernel K>
using Sha256On =
    Batched<schemehash_test::Sha256, schemehash::sha256_batch, batch_digest::sha256, K, 8, 1>;
template <batch_kernel K>
using Sha512On =
    Batched<schemehash_test::Sha512, schemehash::sha512_batch, batch_digest::sha512, K, 4, 8>;

using BatchTypes = ::testing::Types<
    Md4On<batch_kernel::portable>, Md4On<batch_kernel::avx2>, Md4On<batch_kernel::avx512>,
    Md5On<batch_kernel::portable>, Md5On<batch_kernel::avx2>, Md5On<batch_kernel::avx512>,
    Rmd160On<batch_kernel::portable>, Rmd160On<batch_kernel::avx2>, Rmd160On<batch_kernel::avx512>,
    Sha1On<batch_kernel::portable>, Sha1On<batch_kernel::avx2>, Sha1On<batch_kernel::shani>,
    Sha1On<batch_kernel::avx512>, Sha256On<batch_kernel::portable>, Sha256On<batch_kernel::avx2>,
    Sha256On<batch_kernel::shani>, Sha512On<batch_kernel::portable>, Sha512On<batch_kernel::avx2>,
    Sha512On<batch_kernel::avx512>>;

struct BatchNames {
  template <class T>
  static std::string GetName(int) {
    const char* kernel = T::kernel == batch_kernel::avx2     ? "Avx2"
                         : T::kernel == batch_kernel::shani  ? "ShaNi"
                         : T::kernel == batch_kernel::avx512 ? "Avx512"
                                                             : "Portable";
    return std::string(T::name) + kernel;
  }
};

// Lengths around every edge of a 64-byte block, of the 56-byte room for a
// 64-bit length field, and of a 128-byte block with its 112-byte room, up to
// 4 KiB.
constexpr std::uint32_t edge_lengths[] = {0,   1,   55,  56,  57,  63,  64,   65,   111,
                                          112, 113, 119, 120, 127, 128, 129,  191,  192,
                                          193, 239, 240, 255, 256, 257, 1000, 4095, 4096};

// Random bytes, from which messages are taken at any offset.
std::vector<std::uint8_t> random_text(std::size_t n) {
  std::mt19937 rng(20261224);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

constexpr std::uint8_t guard = 0xa5;
constexpr std::uint32_t guard_bytes = 64;

template <class D>
std::vector<std::uint8_t> one_shot(const std::uint8_t* p, std::uint32_t n) {
  typename D::ctx ctx;
  D::init(&ctx);
  D::update(&ctx, p, n);
  std::vector<std::uint8_t> digest(D::digest_length);
  D::final(digest.data(), &ctx);
  return digest;
}

// Runs one batch and checks every digest against the one-shot and the guard
// bytes past the last digest.
template <class D>
void expect_batch_matches_one_shots(const std::vector<const std::uint8_t*>& messages,
                                    const std::vector<std::uint32_t>& lengths) {
  const auto count = static_cast<std::uint32_t>(messages.size());
  std::vector<std::uint8_t> out(count * D::digest_length + guard_bytes, guard);
  D::batch(messages.data(), lengths.data(), count, out.data());
  for (std::uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE("message " + std::to_string(i) + " of " + std::to_string(count) + ", " +
                 std::to_string(lengths[i]) + " bytes");
    EXPECT_EQ(
        schemehash_test::to_hex(out.data() + i * D::digest_length, D::digest_length),
        schemehash_test::to_hex(one_shot<D>(messages[i], lengths[i]).data(), D::digest_length));
  }
  for (std::uint32_t i = 0; i < guard_bytes; ++i) {
    ASSERT_EQ(out[count * D::digest_length + i], guard) << "byte " << i << " past the digests";
  }
}

template <class T>
class Batch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!schemehash::detail::batch_force_kernel(T::id, T::kernel)) {
      GTEST_SKIP() << "this build or CPU has no such kernel";
    }
  }
  void TearDown() override {
    schemehash::detail::batch_force_kernel(T::id, batch_kernel::automatic);
  }
};
TYPED_TEST_SUITE(Batch, BatchTypes, BatchNames);

TYPED_TEST(Batch, ForcedKernelIsTheActiveOne) {
  EXPECT_EQ(schemehash::detail::batch_active_kernel(TypeParam::id), TypeParam::kernel);
}

// Batch sizes 0, 1, around the lane count and large; message i has the
// length edge_lengths[(i * 7) % n] and starts at offset i % 8 of one buffer,
// so that neighbouring lanes end at different blocks and no message is
// aligned like the one before it.
TYPED_TEST(Batch, MixedLengthsAtEveryBatchSizeMatchOneShots) {
  const std::vector<std::uint8_t> text = random_text(4096 + 8);
  const std::uint32_t lanes = TypeParam::lanes;
  const std::uint32_t sizes[] = {0, 1, 2, lanes - 1, lanes, lanes + 1, 2 * lanes + 3, 1000};
  for (const std::uint32_t size : sizes) {
    SCOPED_TRACE("batch of " + std::to_string(size));
    std::vector<const std::uint8_t*> messages;
    std::vector<std::uint32_t> lengths;
    for (std::uint32_t i = 0; i < size; ++i) {
      lengths.push_back(edge_lengths[(i * 7U) % std::size(edge_lengths)]);
      messages.push_back(text.data() + i % 8U);
    }
    expect_batch_matches_one_shots<TypeParam>(messages, lengths);
  }
}

// Whole batches of one edge length each, at every offset 0..7: each lane
// meets that edge, in the first message and in every refill.
TYPED_TEST(Batch, EveryEdgeLengthAtEveryOffsetMatchesOneShots) {
  const std::vector<std::uint8_t> text = random_text(4096 + 8);
  for (const std::uint32_t length : edge_lengths) {
    SCOPED_TRACE(std::to_string(length) + " bytes each");
    std::vector<const std::uint8_t*> messages;
    std::vector<std::uint32_t> lengths;
    for (std::uint32_t i = 0; i < 2 * TypeParam::lanes + 1; ++i) {
      messages.push_back(text.data() + i % 8U);
      lengths.push_back(length);
    }
    expect_batch_matches_one_shots<TypeParam>(messages, lengths);
  }
}

// Lanes that end far apart: one long message beside many short ones (the
// other lanes refilled while it runs), long ones last, and one block count
// per lane.
TYPED_TEST(Batch, LanesEndingAtDifferentBlocksMatchOneShots) {
  const std::vector<std::uint8_t> text = random_text(4096 + 8);
  struct Row {
    const char* name;
    std::vector<std::uint32_t> lengths;
  };
  std::vector<Row> rows = {
      {"long first", {4096}},
      {"long last", {}},
      {"one more block per lane", {}},
      {"short, then lengths falling", {}},
  };
  for (int i = 0; i < 40; ++i) rows[0].lengths.push_back(16);
  for (int i = 0; i < 20; ++i) rows[1].lengths.push_back(static_cast<std::uint32_t>(i));
  rows[1].lengths.push_back(4096);
  rows[1].lengths.push_back(4095);
  for (std::uint32_t i = 0; i < 2 * TypeParam::lanes + 1; ++i) rows[2].lengths.push_back(64 * i);
  for (std::uint32_t i = 0; i < 3 * TypeParam::lanes; ++i) {
    rows[3].lengths.push_back(
        i < TypeParam::lanes ? 3 : 1200 - 1200 * (i - TypeParam::lanes) / (2 * TypeParam::lanes));
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<const std::uint8_t*> messages;
    for (std::size_t i = 0; i < row.lengths.size(); ++i)
      messages.push_back(text.data() + 1 + i % 7);
    expect_batch_matches_one_shots<TypeParam>(messages, row.lengths);
  }
}

// The same pointer in every place, with one length and with several, and
// null pointers of length 0, which are never read.
TYPED_TEST(Batch, RepeatedAndNullPointersMatchOneShots) {
  const std::vector<std::uint8_t> text = random_text(300);
  const std::uint32_t n = 2 * TypeParam::lanes + 1;
  std::vector<const std::uint8_t*> same(n, text.data() + 3);
  expect_batch_matches_one_shots<TypeParam>(same, std::vector<std::uint32_t>(n, 16));
  std::vector<std::uint32_t> lengths;
  for (std::uint32_t i = 0; i < n; ++i) lengths.push_back(i * 37U % 297U);
  expect_batch_matches_one_shots<TypeParam>(same, lengths);
  std::vector<const std::uint8_t*> null(n, nullptr);
  expect_batch_matches_one_shots<TypeParam>(null, std::vector<std::uint32_t>(n, 0));
}

// Every message ends at the last byte of a page whose next page is
// unreadable, so that a read of one byte past any message faults: short
// lengths of every size (groups of one-block messages, 55 bytes at most for
// 64-byte blocks and 111 for 128-byte ones) and longer ones.
TYPED_TEST(Batch, MessagesEndingBeforeAnUnreadablePageMatchOneShots) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* area = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  auto* bytes = static_cast<std::uint8_t*>(area);
  const std::vector<std::uint8_t> text = random_text(page);
  std::copy(text.begin(), text.end(), bytes);
  ASSERT_EQ(mprotect(bytes + page, page, PROT_NONE), 0);
  const std::uint8_t* end = bytes + page;
  for (const std::uint32_t longest : {55U, 111U, 300U}) {
    SCOPED_TRACE("lengths up to " + std::to_string(longest));
    std::vector<const std::uint8_t*> messages;
    std::vector<std::uint32_t> lengths;
    for (std::uint32_t i = 0; i < 3 * TypeParam::lanes + 1; ++i) {
      const std::uint32_t length = i * 5U % (longest + 1U);
      lengths.push_back(length);
      messages.push_back(end - length);
    }
    expect_batch_matches_one_shots<TypeParam>(messages, lengths);
  }
  munmap(area, 2 * page);
}

// A batch of none reads nothing (null arrays) and writes nothing.
TYPED_TEST(Batch, EmptyBatchWritesNothing) {
  std::uint8_t out[guard_bytes];
  for (auto& b : out) b = guard;
  TypeParam::batch(nullptr, nullptr, 0, out);
  for (const std::uint8_t b : out) ASSERT_EQ(b, guard);
}

// The messages of the published vector "abc" and its digest, batched with
// others (RFC 1320 and RFC 1321 appendix A.5, the RIPEMD-160 authors' list,
// FIPS 180-1 appendix A, FIPS 180-2 appendices B.1 and C.1), so that a batch matches a published
// value and not only the one-shots.
TYPED_TEST(Batch, AbcBatchedWithOthersGivesThePublishedDigest) {
  const char* want = nullptr;
  switch (TypeParam::id) {
    case batch_digest::md4:
      want = "a448017aaf21d8525fc10ae87aa6729d";
      break;
    case batch_digest::md5:
      want = "900150983cd24fb0d6963f7d28e17f72";
      break;
    case batch_digest::rmd160:
      want = "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc";
      break;
    case batch_digest::sha1:
      want = "a9993e364706816aba3e25717850c26c9cd0d89d";
      break;
    case batch_digest::sha256:
      want = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
      break;
    case batch_digest::sha512:
      want =
          "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
          "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";
      break;
  }
  const std::vector<std::uint8_t> text = random_text(200);
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  std::vector<const std::uint8_t*> messages(2 * TypeParam::lanes + 1, text.data());
  std::vector<std::uint32_t> lengths(messages.size(), 150);
  messages[TypeParam::lanes] = abc;
  lengths[TypeParam::lanes] = 3;
  std::vector<std::uint8_t> out(messages.size() * TypeParam::digest_length);
  TypeParam::batch(messages.data(), lengths.data(), static_cast<std::uint32_t>(messages.size()),
                   out.data());
  EXPECT_EQ(schemehash_test::to_hex(out.data() + TypeParam::lanes * TypeParam::digest_length,
                                    TypeParam::digest_length),
            want);
}

// The padded block of a message of one block (RFC 1320 section 3.1-3.2,
// FIPS 180-4 section 5.1): the message, 0x80, zeros, the bit length in its
// last 8 bytes, little- or big-endian.
[[maybe_unused]] std::vector<std::uint8_t> padded_block(const std::uint8_t* m, std::uint32_t n,
                                                        std::uint32_t block_length,
                                                        bool big_endian) {
  std::vector<std::uint8_t> b(block_length, 0);
  std::copy(m, m + n, b.begin());
  b[n] = 0x80;
  const std::uint64_t bits = std::uint64_t{n} << 3;
  for (std::uint32_t i = 0; i < 8; ++i) {
    b[block_length - 8 + i] = static_cast<std::uint8_t>(bits >> (big_endian ? 8 * (7 - i) : 8 * i));
  }
  return b;
}

// The AVX2 staging writes every block as the padding rules lay it out, at
// every length that fits one block (0..55 of 64 bytes, 0..111 of 128), for
// messages that end right before an unreadable page (a read past one
// faults) and a null message of length 0, in runs of every count from 1,
// and nothing past the last block.
TEST(BatchStaging, Avx2StagesEveryOneBlockLengthAsPadded) {
#if defined(SCHEMEHASH_HAVE_BATCH_STAGE_AVX2)
  if (!schemehash::detail::batch_kernel_available(batch_digest::md4, batch_kernel::avx2)) {
    GTEST_SKIP() << "no AVX2 on this CPU";
  }
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* area = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  auto* text = static_cast<std::uint8_t*>(area);
  const std::vector<std::uint8_t> random = random_text(page);
  std::copy(random.begin(), random.end(), text);
  ASSERT_EQ(mprotect(text + page, page, PROT_NONE), 0);
  const struct {
    std::uint32_t block_length;
    bool big_endian;
  } layouts[] = {{64, false}, {64, true}, {128, true}};
  for (const auto& layout : layouts) {
    const std::uint32_t longest = layout.block_length - 9U;
    SCOPED_TRACE(std::to_string(layout.block_length) + "-byte blocks, " +
                 (layout.big_endian ? "big-endian" : "little-endian"));
    std::vector<const std::uint8_t*> messages;
    std::vector<std::uint32_t> lengths;
    for (std::uint32_t n = 0; n <= longest; ++n) {
      messages.push_back(n == 0 ? nullptr : text + page - n);
      lengths.push_back(n);
    }
    for (std::uint32_t count = 1; count <= messages.size(); count += count < 9 ? 1U : 13U) {
      SCOPED_TRACE("count " + std::to_string(count));
      const std::size_t room = std::size_t{count} * layout.block_length;
      std::vector<std::uint8_t> stage(room + guard_bytes, guard);
      schemehash::detail::stage_one_block_avx2(stage.data(), layout.block_length, layout.big_endian,
                                               messages.data(), lengths.data(), count);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::vector<std::uint8_t> want =
            padded_block(messages[i], lengths[i], layout.block_length, layout.big_endian);
        ASSERT_EQ(
            schemehash_test::to_hex(stage.data() + i * layout.block_length, layout.block_length),
            schemehash_test::to_hex(want.data(), layout.block_length))
            << lengths[i] << " bytes";
      }
      for (std::uint32_t i = 0; i < guard_bytes; ++i) {
        ASSERT_EQ(stage[room + i], guard) << "byte " << i << " past the blocks";
      }
    }
  }
  munmap(area, 2 * page);
#else
  GTEST_SKIP() << "no AVX2 staging in this build";
#endif
}

// Staged blocks (batch_stage, batch_of_staged) give every digest that takes
// them what its batch function gives, under every kernel: every length
// 0..55 at every offset, counts that leave the last group's lanes short,
// and the digests run in an order that turns the length fields from
// little- to big-endian and back.
TEST(BatchStaging, StagedBlocksGiveTheBatchDigestsUnderEveryKernel) {
  const std::vector<std::uint8_t> text = random_text(64 + 8);
  const batch_digest order[] = {batch_digest::md4, batch_digest::sha1, batch_digest::md5,
                                batch_digest::sha256, batch_digest::rmd160};
  const std::uint32_t digest_lengths[] = {16, 20, 16, 32, 20};
  const batch_fn batches[] = {schemehash::md4_batch, schemehash::sha1_batch, schemehash::md5_batch,
                              schemehash::sha256_batch, schemehash::rmd160_batch};
  for (const batch_kernel kernel :
       {batch_kernel::portable, batch_kernel::avx2, batch_kernel::shani, batch_kernel::avx512}) {
    for (const std::uint32_t count : {1U, 5U, 33U, 56U, 97U}) {
      SCOPED_TRACE("kernel " + std::to_string(static_cast<unsigned>(kernel)) + ", count " +
                   std::to_string(count));
      std::vector<const std::uint8_t*> messages;
      std::vector<std::uint32_t> lengths;
      for (std::uint32_t i = 0; i < count; ++i) {
        lengths.push_back(i * 11U % 56U);
        messages.push_back(text.data() + i % 8U);
      }
      std::vector<std::uint8_t> blocks(count * schemehash::detail::staged_block_length);
      schemehash::detail::staged_blocks staged{blocks.data(), nullptr, 0, false};
      schemehash::detail::batch_stage(messages.data(), lengths.data(), count, &staged);
      for (std::size_t d = 0; d < std::size(order); ++d) {
        if (!schemehash::detail::batch_force_kernel(order[d], kernel)) continue;
        SCOPED_TRACE("digest " + std::to_string(d));
        const std::uint32_t dl = digest_lengths[d];
        std::vector<std::uint8_t> got(count * dl + guard_bytes, guard);
        std::vector<std::uint8_t> want(count * dl);
        schemehash::detail::batch_of_staged(order[d], &staged, got.data());
        batches[d](messages.data(), lengths.data(), count, want.data());
        EXPECT_EQ(schemehash_test::to_hex(got.data(), count * dl),
                  schemehash_test::to_hex(want.data(), count * dl));
        for (std::uint32_t i = 0; i < guard_bytes; ++i) {
          ASSERT_EQ(got[count * dl + i], guard) << "byte " << i << " past the digests";
        }
        schemehash::detail::batch_force_kernel(order[d], batch_kernel::automatic);
      }
    }
  }
}

// Runs lane compression `Compress` once, on `Lanes` blocks of random bytes,
// between a fill of the vector registers with `junk` and a read of them
// into `dump`.
template <class State, std::uint32_t Lanes, std::uint32_t StateBytes, std::uint32_t Block,
          void (*Compress)(const State*, State*, const std::uint8_t* const*, void*)>
void compress_between_fill_and_read(schemehash_test::VectorRegisters regs, const std::uint8_t* junk,
                                    std::vector<std::uint8_t>& dump) {
  const std::vector<std::uint8_t> text = random_text(Lanes * Block + StateBytes);
  std::vector<State> from(StateBytes / sizeof(State));
  std::memcpy(from.data(), text.data() + Lanes * Block, StateBytes);
  std::vector<State> state(from.size());
  const std::uint8_t* blocks[Lanes];
  for (std::uint32_t l = 0; l < Lanes; ++l) blocks[l] = text.data() + l * Block;
  alignas(64) std::uint8_t work[Lanes * Block > 1024 ? Lanes * Block : 1024];
  schemehash_test::fill_vector_registers(regs, junk);
  Compress(from.data(), state.data(), blocks, work);
  schemehash_test::read_vector_registers(regs, dump.data());
}

struct LaneCompression {
  const char* name;
  batch_digest digest;
  batch_kernel kernel;
  void (*run)(schemehash_test::VectorRegisters, const std::uint8_t*, std::vector<std::uint8_t>&);
};

namespace d = schemehash::detail;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using u8 = std::uint8_t;

// Every lane compression of the build: digest, kernel, lanes, the state's
// bytes (word i of lane l at state[i * lanes + l]; the SHA-extension kernels'
// lanes one after the other) and the block's.
std::vector<LaneCompression> lane_compressions() {
  return {
#if defined(SCHEMEHASH_HAVE_MD4_BATCH_AVX2)
    {"MD4, AVX2", batch_digest::md4, batch_kernel::avx2,
     compress_between_fill_and_read<u32, 16, 4 * 4 * 16, 64, d::md4_compress_avx2>},
#endif
#if defined(SCHEMEHASH_HAVE_MD5_BATCH_AVX2)
        {"MD5, AVX2", batch_digest::md5, batch_kernel::avx2,
         compress_between_fill_and_read<u32, 16, 4 * 4 * 16, 64, d::md5_compress_avx2>},
#endif
#if defined(SCHEMEHASH_HAVE_RMD160_BATCH_AVX2)
        {"RIPEMD-160, AVX2", batch_digest::rmd160, batch_kernel::avx2,
         compress_between_fill_and_read<u32, 8, 4 * 5 * 8, 64, d::rmd160_compress_avx2>},
#endif
#if defined(SCHEMEHASH_HAVE_SHA1_BATCH_AVX2)
        {"SHA-1, AVX2", batch_digest::sha1, batch_kernel::avx2,
         compress_between_fill_and_read<u32, 8, 4 * 5 * 8, 64, d::sha1_compress_avx2>},
#endif
#if defined(SCHEMEHASH_HAVE_SHA256_BATCH_AVX2)
        {"SHA-256, AVX2", batch_digest::sha256, batch_kernel::avx2,
         compress_between_fill_and_read<u32, 8, 4 * 8 * 8, 64, d::sha256_compress_avx2>},
#endif
#if defined(SCHEMEHASH_HAVE_SHA512_BATCH_AVX2)
        {"SHA-512, AVX2", batch_digest::sha512, batch_kernel::avx2,
         compress_between_fill_and_read<u64, 4, 8 * 8 * 4, 128, d::sha512_compress_avx2>},
#endif
#if defined(SCHEMEHASH_HAVE_MD4_BATCH_AVX512)
        {"MD4, AVX-512", batch_digest::md4, batch_kernel::avx512,
         compress_between_fill_and_read<u32, 32, 4 * 4 * 32, 64, d::md4_compress_avx512>},
#endif
#if defined(SCHEMEHASH_HAVE_MD5_BATCH_AVX512)
        {"MD5, AVX-512", batch_digest::md5, batch_kernel::avx512,
         compress_between_fill_and_read<u32, 32, 4 * 4 * 32, 64, d::md5_compress_avx512>},
#endif
#if defined(SCHEMEHASH_HAVE_RMD160_BATCH_AVX512)
        {"RIPEMD-160, AVX-512", batch_digest::rmd160, batch_kernel::avx512,
         compress_between_fill_and_read<u32, 16, 4 * 5 * 16, 64, d::rmd160_compress_avx512>},
#endif
#if defined(SCHEMEHASH_HAVE_SHA1_BATCH_AVX512)
        {"SHA-1, AVX-512", batch_digest::sha1, batch_kernel::avx512,
         compress_between_fill_and_read<u32, 32, 4 * 5 * 32, 64, d::sha1_compress_avx512>},
#endif
#if defined(SCHEMEHASH_HAVE_SHA512_BATCH_AVX512)
        {"SHA-512, AVX-512", batch_digest::sha512, batch_kernel::avx512,
         compress_between_fill_and_read<u64, 8, 8 * 8 * 8, 128, d::sha512_compress_avx512>},
#endif
#if defined(SCHEMEHASH_HAVE_SHA1_BATCH_SHANI)
        {"SHA-1, SHA extensions", batch_digest::sha1, batch_kernel::shani,
         compress_between_fill_and_read<u8, 4, 20 * 4, 64, d::sha1_compress_shani>},
#endif
#if defined(SCHEMEHASH_HAVE_SHA256_BATCH_SHANI)
        {"SHA-256, SHA extensions", batch_digest::sha256, batch_kernel::shani,
         compress_between_fill_and_read<u8, 4, 32 * 4, 64, d::sha256_compress_shani>},
#endif
  };
}

// Every lane compression returns with every vector register it wrote
// cleared (the AVX2 ones end with VZEROALL, the AVX-512 ones also clear
// zmm16-31, the SHA-extension ones xmm0-15), so that no message word of a
// batch stays in one: with the registers filled with junk before the call
// and read right after it, every byte is either zero or junk. The control:
// the same reading sees a block left in two registers on purpose.
TEST(BatchKernels, ClearTheVectorRegistersTheyWrote) {
  const schemehash_test::VectorRegisters regs = schemehash_test::vector_registers();
  if (regs.count == 0U) {
    GTEST_SKIP() << "no vector registers to read (not x86, or AddressSanitizer)";
  }
  constexpr std::uint8_t junk = 0x5c;
  std::uint8_t junk_bytes[64];
  std::memset(junk_bytes, junk, sizeof junk_bytes);
  std::vector<std::uint8_t> dump(32 * 64);
  for (const LaneCompression& c : lane_compressions()) {
    SCOPED_TRACE(c.name);
    if (!schemehash::detail::batch_kernel_available(c.digest, c.kernel)) continue;
    c.run(regs, junk_bytes, dump);
    EXPECT_EQ(schemehash_test::bytes_left(dump.data(), regs, junk), 0U);
  }
  const std::vector<std::uint8_t> text = random_text(64);
  schemehash_test::fill_vector_registers(regs, junk_bytes);
  schemehash_test::leave_in_vector_registers(regs, text.data());
  schemehash_test::read_vector_registers(regs, dump.data());
  EXPECT_GT(schemehash_test::bytes_left(dump.data(), regs, junk), 0U)
      << "the control: a block left in registers";
}

}  // namespace
