#include "schemehash/digest/batch.hpp"

#include <cstddef>
#include <iterator>
#include <type_traits>

#include "schemehash/detail/cpu.hpp"
#include "schemehash/detail/dispatch.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/copy_short.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/digest_traits.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::batch_digest;
using detail::batch_kernel;
using detail::sha256_initial_state;
using detail::sha512_initial_state;

using batch_fn = void (*)(const std::uint8_t* const*, const std::uint32_t*, std::uint32_t,
                          std::uint8_t*);

// A kernel's function of staged blocks (detail::staged_blocks): the blocks,
// the messages' lengths, their count, the digests.
using staged_fn = void (*)(const std::uint8_t*, const std::uint32_t*, std::uint32_t, std::uint8_t*);

// What the dispatch of a digest chooses: one kernel's two functions.
struct batch_fns {
  batch_fn many;
  staged_fn staged;
};

// How a group of one-block messages is staged: byte by byte in the driver,
// by stage_one_block_avx2, or by stage_short_avx512.
enum class staging { bytes, avx2, avx512 };

// The portable kernel: the module's one-shot, message after message.
template <class D>
void oneshots(const std::uint8_t* const* messages, const std::uint32_t* lengths,
              std::uint32_t count, std::uint8_t* digests) {
  for (std::uint32_t i = 0; i < count; ++i) {
    typename D::ctx ctx;
    D::init(&ctx);
    D::update(&ctx, messages[i], lengths[i]);
    D::final(digests + std::size_t{i} * D::digest_length, &ctx);
    // RIPEMD-160's final leaves the message's last bytes in the context.
    mem_zero(&ctx, sizeof ctx);
  }
}

// The portable kernel of staged blocks: each message is the start of its
// block.
template <class D>
void oneshots_staged(const std::uint8_t* blocks, const std::uint32_t* lengths, std::uint32_t count,
                     std::uint8_t* digests) {
  for (std::uint32_t i = 0; i < count; ++i) {
    typename D::ctx ctx;
    D::init(&ctx);
    D::update(&ctx, blocks + std::size_t{i} * detail::staged_block_length, lengths[i]);
    D::final(digests + std::size_t{i} * D::digest_length, &ctx);
    mem_zero(&ctx, sizeof ctx);
  }
}

template <class D>
constexpr batch_fns oneshot_fns = {oneshots<D>, oneshots_staged<D>};

// The lane driver of the vector kernels. `S` describes the digest and its
// kernel: its lanes, its block and length field (bytes), the byte order of
// the length field, the state its lane compression carries (`state_type`,
// `state_size` of them), that state with every lane at the initial value
// (`fresh_state`), how a lane's state starts and how it becomes the lane's
// digest, and the lane compression. Each lane runs one message at a time
// through its padded blocks (RFC 1320/1321 section 3.1-3.2, FIPS 180-4
// section 5.1: the message, 0x80, zeros, the bit length): a whole block is
// read in place, the last bytes and the padding are built in the lane's own
// staging block. When a lane's message ends, its digest is written and the
// lane takes the next message from its initial state; once no message is
// left, the lane compresses a zero block whose result nobody reads. Lane l
// reads only its own message and its own staging block.
template <class S>
void lanes_batch(const std::uint8_t* const* messages, const std::uint32_t* lengths,
                 std::uint32_t count, std::uint8_t* digests) {
  constexpr std::uint32_t lanes = S::lanes;
  constexpr std::uint32_t block_length = S::block_length;
  static constexpr std::uint8_t idle_block[block_length] = {};

  struct lane {
    const std::uint8_t* message;
    std::uint32_t length;
    std::uint32_t block;   // the next of the message's padded blocks
    std::uint32_t blocks;  // the padded blocks of the message
    std::uint32_t index;   // the message's place in the batch; count when idle
  };

  alignas(32) typename S::state_type state[S::state_size];
  alignas(32) std::uint8_t stage[lanes][block_length];
  alignas(64) std::uint8_t work[S::work_size];
  const std::uint8_t* blocks[lanes];
  lane lane_of[lanes];
  std::uint32_t next = 0;
  std::uint32_t busy = 0;

  const auto start = [&](std::uint32_t l) {
    lane& ln = lane_of[l];
    if (next == count) {
      ln.index = count;
      return false;
    }
    ln.message = messages[next];
    ln.length = lengths[next];
    ln.block = 0;
    // The message, the 0x80 byte and the length field, rounded up to blocks.
    ln.blocks = static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>(ln.length) + 1U + S::length_field + block_length - 1U) /
        block_length);
    ln.index = next++;
    S::start_lane(state, l);
    return true;
  };

  // The message's bit length at the end of its last block `st`.
  const auto put_length = [](std::uint8_t* st, std::uint32_t length) {
    const std::uint64_t bits = static_cast<std::uint64_t>(length) << 3;
    if constexpr (S::big_endian) {
      detail::store64_be(st + block_length - 8U, bits);
    } else {
      detail::store64_le(st + block_length - 8U, bits);
    }
  };

  // Lane l's next block: in place while a whole block of the message is
  // left, else built in `st` from the message's last bytes (none, once they
  // are all taken), the 0x80 byte in the block where the message ends, zeros,
  // and the bit length at the end of the last block.
  const auto next_block = [&put_length](const lane& ln, std::uint8_t* st) -> const std::uint8_t* {
    const std::uint64_t offset = static_cast<std::uint64_t>(ln.block) * block_length;
    if (offset + block_length <= ln.length) {
      return ln.message + offset;
    }
    // A whole block of zeros first: a fixed count, which compilers store in
    // a few vector stores, where zeros from a variable offset would go one
    // byte at a time. (Not mem_zero: this is no wipe, and its barrier would
    // make the compiler reload every lane's record.)
    for (std::uint32_t i = 0; i < block_length; ++i) {
      st[i] = 0;
    }
    std::uint32_t rest = 0;
    if (offset < ln.length) {
      rest = ln.length - static_cast<std::uint32_t>(offset);
      detail::copy_short(st, ln.message + offset, rest);
    }
    if (offset <= ln.length) {
      st[rest] = 0x80;
    }
    if (ln.block + 1U == ln.blocks) {
      put_length(st, ln.length);
    }
    return st;
  };

  // While the next `lanes` messages each fit in one padded block (55 bytes
  // for 64-byte blocks, 111 for 128), lane l takes the l-th of them whole:
  // its one block built in its staging block, one compression from the
  // constant initial state of every lane (no store for the kernel's loads
  // to wait on), every digest written, with none of the per-block
  // bookkeeping below. The first group with a longer message (or the last,
  // short of `lanes` messages) hands the rest of the batch to the loop after.
  constexpr std::uint32_t one_block = block_length - 1U - S::length_field;
  for (std::uint32_t l = 0; l < lanes; ++l) {
    blocks[l] = stage[l];
  }
  // Whether the `lanes` messages from `first` are there and each fits.
  const auto short_group = [&](std::uint32_t first) {
    if (count - first < lanes) {
      return false;
    }
    bool all_short = true;
    for (std::uint32_t l = 0; l < lanes; ++l) {
      all_short = all_short & (lengths[first + l] <= one_block);
    }
    return all_short;
  };
  // Lane l's one block of message first + l.
  const auto stage_group = [&](std::uint32_t first) {
    if constexpr (S::stage == staging::avx2) {
      detail::stage_one_block_avx2(stage[0], block_length, S::big_endian, messages + first,
                                   lengths + first, lanes);
      return;
    } else if constexpr (S::stage == staging::avx512) {
      detail::stage_short_avx512(stage[0], block_length, messages + first, lengths + first, lanes);
    } else {
      for (std::uint32_t l = 0; l < lanes; ++l) {
        std::uint8_t* st = stage[l];
        const std::uint32_t length = lengths[first + l];
        for (std::uint32_t i = 0; i < block_length; ++i) {
          st[i] = 0;
        }
        if (length != 0U) {
          detail::copy_short(st, messages[first + l], length);
        }
        st[length] = 0x80;
      }
    }
    for (std::uint32_t l = 0; l < lanes; ++l) {
      put_length(stage[l], lengths[first + l]);
    }
  };
  // The next group is staged before this one's digests are read, so that
  // the kernel's stores of the state have landed by then.
  bool staged = short_group(next);
  if (staged) {
    stage_group(next);
  }
  while (staged) {
    S::compress(S::fresh_state, state, blocks, work);
    const std::uint32_t done = next;
    next += lanes;
    staged = short_group(next);
    if (staged) {
      stage_group(next);
    }
    for (std::uint32_t l = 0; l < lanes; ++l) {
      S::finish_lane(state, l, digests + std::size_t{done + l} * S::digest_length);
    }
  }

  for (std::uint32_t l = 0; l < lanes; ++l) {
    busy += start(l) ? 1U : 0U;
  }
  while (busy != 0U) {
    for (std::uint32_t l = 0; l < lanes; ++l) {
      blocks[l] = lane_of[l].index == count ? idle_block : next_block(lane_of[l], stage[l]);
    }
    S::compress(state, state, blocks, work);
    for (std::uint32_t l = 0; l < lanes; ++l) {
      lane& ln = lane_of[l];
      if (ln.index == count || ++ln.block != ln.blocks) {
        continue;
      }
      S::finish_lane(state, l, digests + std::size_t{ln.index} * S::digest_length);
      if (!start(l)) {
        --busy;
      }
    }
  }
  // The staging blocks and the schedule held message bytes; the state is
  // what a digest came from.
  mem_zero(stage, sizeof stage);
  mem_zero(work, sizeof work);
  mem_zero(state, sizeof state);
}

// The vector kernels over staged blocks, whose length fields are in the
// digest's byte order: `lanes` blocks a compression from the initial state,
// the last group's idle lanes on its first block again, their digests
// unwritten.
template <class S>
void lanes_staged(const std::uint8_t* blocks, std::uint32_t count, std::uint8_t* digests) {
  constexpr std::uint32_t lanes = S::lanes;
  alignas(32) typename S::state_type state[S::state_size];
  alignas(64) std::uint8_t work[S::work_size];
  const std::uint8_t* group[lanes];
  for (std::uint32_t first = 0; first < count; first += lanes) {
    const std::uint32_t m = count - first < lanes ? count - first : lanes;
    for (std::uint32_t l = 0; l < lanes; ++l) {
      group[l] = blocks + std::size_t{first + (l < m ? l : 0U)} * S::block_length;
    }
    S::compress(S::fresh_state, state, group, work);
    for (std::uint32_t l = 0; l < m; ++l) {
      S::finish_lane(state, l, digests + std::size_t{first + l} * S::digest_length);
    }
  }
  mem_zero(work, sizeof work);
  mem_zero(state, sizeof state);
}

// Stages one-block messages byte by byte, as detail::batch_stage does.
void stage_bytes(const std::uint8_t* const* messages, const std::uint32_t* lengths,
                 std::uint32_t count, std::uint8_t* blocks) {
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t* st = blocks + std::size_t{i} * detail::staged_block_length;
    for (std::uint32_t j = 0; j < detail::staged_block_length; ++j) {
      st[j] = 0;
    }
    if (lengths[i] != 0U) {
      detail::copy_short(st, messages[i], lengths[i]);
    }
    st[lengths[i]] = 0x80;
    detail::store64_le(st + detail::staged_block_length - 8U, std::uint64_t{lengths[i]} << 3);
  }
}

// RFC 1320 and RFC 1321, section 3.3; the RIPEMD-160 paper, appendix A; FIPS
// 180-1, section 7: the initial words, which the four share up to the fifth.
constexpr std::uint32_t md_initial_state[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476,
                                               0xc3d2e1f0};

// What lanes_batch needs of a digest whose kernel keeps the state word by
// word across the lanes (word i of lane l at state[i * lanes + l]), as the
// AVX2 kernels do. The length field is 64 bits for 64-byte blocks and 128
// bits for 128-byte blocks; the digest is the whole state. Vectors of 256
// bits hold 8 words of 32 bits or 4 of 64; MD4 and MD5 run two vectors'
// worth of lanes at once.
template <class Word, std::uint32_t Lanes, std::uint32_t BlockLength, std::uint32_t StateWords,
          bool BigEndian, const Word* InitialState,
          void (*Compress)(const Word*, Word*, const std::uint8_t* const*, void*),
          staging Stage = staging::bytes>
struct lane_shape {
  using state_type = Word;
  static constexpr std::uint32_t lanes = Lanes;
  static constexpr std::uint32_t block_length = BlockLength;
  static constexpr std::uint32_t length_field = BlockLength / 8;
  static constexpr std::uint32_t state_size = StateWords * Lanes;
  static constexpr std::uint32_t digest_length = sizeof(Word) * StateWords;
  static constexpr std::uint32_t work_size = Lanes * BlockLength > 1024 ? Lanes* BlockLength : 1024;
  static constexpr bool big_endian = BigEndian;
  static constexpr staging stage = Stage;
  struct words {
    Word w[StateWords * Lanes];
  };
  // Every lane at the initial value.
  static constexpr words fresh = [] {
    words out{};
    for (std::uint32_t i = 0; i < StateWords * Lanes; ++i) {
      out.w[i] = InitialState[i / Lanes];
    }
    return out;
  }();
  static constexpr const Word* fresh_state = fresh.w;
  static void start_lane(Word* state, std::uint32_t l) {
    for (std::uint32_t i = 0; i < StateWords; ++i) {
      state[i * Lanes + l] = InitialState[i];
    }
  }
  static void finish_lane(const Word* state, std::uint32_t l, std::uint8_t* out) {
    for (std::uint32_t i = 0; i < StateWords; ++i) {
      const Word w = state[i * Lanes + l];
      if constexpr (sizeof(Word) == 8) {
        detail::store64_be(out + 8U * i, w);
      } else if constexpr (BigEndian) {
        detail::store32_be(out + 4U * i, w);
      } else {
        detail::store32_le(out + 4U * i, w);
      }
    }
  }
  static void compress(const Word* from, Word* state, const std::uint8_t* const* blocks,
                       void* work) {
    Compress(from, state, blocks, work);
  }
};

// What lanes_batch needs of SHA-1 or SHA-256 on the SHA extensions, whose
// kernels keep each lane's state as the lane's digest would be written
// (lane l's at state + l * digest_length, FIPS 180-4's words big-endian):
// a lane starts from a copy of the initial value's bytes and its digest is
// a copy of its state.
template <std::uint32_t StateWords, const std::uint32_t* InitialState,
          void (*Compress)(const std::uint8_t*, std::uint8_t*, const std::uint8_t* const*, void*),
          staging Stage>
struct digest_shape {
  using state_type = std::uint8_t;
  static constexpr std::uint32_t lanes = detail::shani_lanes;
  static constexpr std::uint32_t block_length = 64;
  static constexpr std::uint32_t length_field = 8;
  static constexpr std::uint32_t digest_length = 4 * StateWords;
  static constexpr std::uint32_t state_size = digest_length * lanes;
  static constexpr std::uint32_t work_size = 1024;
  static constexpr bool big_endian = true;
  static constexpr staging stage = Stage;
  struct bytes {
    std::uint8_t b[state_size];
  };
  // Every lane at the initial value.
  static constexpr bytes fresh = [] {
    bytes out{};
    for (std::uint32_t i = 0; i < StateWords * lanes; ++i) {
      detail::store32_be(out.b + 4U * i, InitialState[i % StateWords]);
    }
    return out;
  }();
  static constexpr const std::uint8_t* fresh_state = fresh.b;
  static void start_lane(std::uint8_t* state, std::uint32_t l) {
    mem_copy(state + l * digest_length, digest_length, fresh.b);
  }
  static void finish_lane(const std::uint8_t* state, std::uint32_t l, std::uint8_t* out) {
    mem_copy(out, digest_length, state + l * digest_length);
  }
  static void compress(const std::uint8_t* from, std::uint8_t* state,
                       const std::uint8_t* const* blocks, void* work) {
    Compress(from, state, blocks, work);
  }
};

template <std::uint32_t Lanes, std::uint32_t StateWords, bool BigEndian,
          void (*Compress)(const std::uint32_t*, std::uint32_t*, const std::uint8_t* const*, void*),
          staging Stage>
using lanes32 =
    lane_shape<std::uint32_t, Lanes, 64, StateWords, BigEndian, md_initial_state, Compress, Stage>;

// How the AVX-512 and the AVX2 kernels stage their messages; every build
// that has them has the staging of their instruction set.
#if defined(SCHEMEHASH_HAVE_BATCH_STAGE_AVX512)
[[maybe_unused]] constexpr staging wide_stage = staging::avx512;
#else
[[maybe_unused]] constexpr staging wide_stage = staging::bytes;
#endif
#if defined(SCHEMEHASH_HAVE_BATCH_STAGE_AVX2)
[[maybe_unused]] constexpr staging avx2_stage = staging::avx2;
#else
[[maybe_unused]] constexpr staging avx2_stage = staging::bytes;
#endif

[[maybe_unused]] bool cpu_has_avx2() { return detail::cpu_has({detail::cpu_feature::avx2}); }

// Whether the SHA-extension kernels stage their one-block messages with
// AVX2, which a CPU with the SHA extensions need not have: asked once (CPUID
// costs more than a batch of short messages), under the same mask as every
// kernel choice.
[[maybe_unused]] bool shani_stage_avx2() {
  static const bool yes = avx2_stage == staging::avx2 && cpu_has_avx2();
  return yes;
}

// Each vector kernel of a digest: its batch function and its function of
// staged blocks, over one shape.
template <class S>
void shape_batch(const std::uint8_t* const* messages, const std::uint32_t* lengths,
                 std::uint32_t count, std::uint8_t* digests) {
  lanes_batch<S>(messages, lengths, count, digests);
}
template <class S>
void shape_staged(const std::uint8_t* blocks, const std::uint32_t*, std::uint32_t count,
                  std::uint8_t* digests) {
  lanes_staged<S>(blocks, count, digests);
}
template <class S>
constexpr batch_fns shape_fns = {shape_batch<S>, shape_staged<S>};

#if defined(SCHEMEHASH_HAVE_MD4_BATCH_AVX2)
using md4_avx2 = lanes32<16, 4, false, detail::md4_compress_avx2, avx2_stage>;
#endif
#if defined(SCHEMEHASH_HAVE_MD4_BATCH_AVX512)
using md4_avx512 = lanes32<32, 4, false, detail::md4_compress_avx512, wide_stage>;
#endif
#if defined(SCHEMEHASH_HAVE_MD5_BATCH_AVX2)
using md5_avx2 = lanes32<16, 4, false, detail::md5_compress_avx2, avx2_stage>;
#endif
#if defined(SCHEMEHASH_HAVE_MD5_BATCH_AVX512)
using md5_avx512 = lanes32<32, 4, false, detail::md5_compress_avx512, wide_stage>;
#endif
#if defined(SCHEMEHASH_HAVE_RMD160_BATCH_AVX2)
using rmd160_avx2 = lanes32<8, 5, false, detail::rmd160_compress_avx2, avx2_stage>;
#endif
#if defined(SCHEMEHASH_HAVE_RMD160_BATCH_AVX512)
using rmd160_avx512 = lanes32<16, 5, false, detail::rmd160_compress_avx512, wide_stage>;
#endif
#if defined(SCHEMEHASH_HAVE_SHA1_BATCH_AVX512)
using sha1_avx512 = lanes32<32, 5, true, detail::sha1_compress_avx512, wide_stage>;
#endif
#if defined(SCHEMEHASH_HAVE_SHA1_BATCH_AVX2)
using sha1_avx2 = lanes32<8, 5, true, detail::sha1_compress_avx2, avx2_stage>;
#endif
#if defined(SCHEMEHASH_HAVE_SHA256_BATCH_AVX2)
using sha256_avx2 = lane_shape<std::uint32_t, 8, 64, 8, true, sha256_initial_state,
                               detail::sha256_compress_avx2, avx2_stage>;
#endif
#if defined(SCHEMEHASH_HAVE_SHA512_BATCH_AVX2)
using sha512_avx2 = lane_shape<std::uint64_t, 4, 128, 8, true, sha512_initial_state,
                               detail::sha512_compress_avx2, avx2_stage>;
#endif
#if defined(SCHEMEHASH_HAVE_SHA512_BATCH_AVX512)
using sha512_avx512 = lane_shape<std::uint64_t, 8, 128, 8, true, sha512_initial_state,
                                 detail::sha512_compress_avx512, wide_stage>;
#endif

// The SHA-extension kernels, whose staging is chosen at run time.
#if defined(SCHEMEHASH_HAVE_SHA1_BATCH_SHANI)
template <staging Stage>
using sha1_shani = digest_shape<5, md_initial_state, detail::sha1_compress_shani, Stage>;
void sha1_batch_shani(const std::uint8_t* const* messages, const std::uint32_t* lengths,
                      std::uint32_t count, std::uint8_t* digests) {
  if (shani_stage_avx2()) {
    lanes_batch<sha1_shani<avx2_stage>>(messages, lengths, count, digests);
  } else {
    lanes_batch<sha1_shani<staging::bytes>>(messages, lengths, count, digests);
  }
}
constexpr batch_fns sha1_shani_fns = {sha1_batch_shani, shape_staged<sha1_shani<staging::bytes>>};
#endif
#if defined(SCHEMEHASH_HAVE_SHA256_BATCH_SHANI)
template <staging Stage>
using sha256_shani = digest_shape<8, sha256_initial_state, detail::sha256_compress_shani, Stage>;
void sha256_batch_shani(const std::uint8_t* const* messages, const std::uint32_t* lengths,
                        std::uint32_t count, std::uint8_t* digests) {
  if (shani_stage_avx2()) {
    lanes_batch<sha256_shani<avx2_stage>>(messages, lengths, count, digests);
  } else {
    lanes_batch<sha256_shani<staging::bytes>>(messages, lengths, count, digests);
  }
}
constexpr batch_fns sha256_shani_fns = {sha256_batch_shani,
                                        shape_staged<sha256_shani<staging::bytes>>};
#endif

// The AVX-512 kernels use AVX2 for their loads, AVX-512BW and BMI2 for their
// staging.
[[maybe_unused]] bool cpu_has_avx512() {
  using detail::cpu_feature;
  return detail::cpu_has(
      {cpu_feature::avx2, cpu_feature::avx512f, cpu_feature::avx512bw, cpu_feature::bmi2});
}

[[maybe_unused]] bool cpu_has_sha_extensions() {
  using detail::cpu_feature;
  return detail::cpu_has({cpu_feature::sha, cpu_feature::ssse3, cpu_feature::sse41});
}

// The known answer of a batch kernel: a batch of messages at lengths around
// the block edges (more messages than any kernel has lanes, so that lanes are
// refilled, and lanes that end at different blocks), against the module's
// one-shots.
template <class D>
bool batch_known_answer(batch_fns kernel) {
  constexpr std::uint32_t n = 19;
  constexpr std::uint32_t lengths[n] = {0,   1, 3,  55, 56, 64,  111, 112, 119, 128,
                                        200, 2, 17, 63, 65, 120, 127, 129, 31};
  std::uint8_t text[216];
  for (std::uint32_t i = 0; i < sizeof text; ++i) {
    text[i] = static_cast<std::uint8_t>(i * 7U + 1U);
  }
  const std::uint8_t* messages[n];
  for (std::uint32_t i = 0; i < n; ++i) {
    messages[i] = text + i % 8U;
  }
  std::uint8_t want[n * D::digest_length];
  std::uint8_t got[n * D::digest_length];
  oneshots<D>(messages, lengths, n, want);
  kernel.many(messages, lengths, n, got);
  bool same = true;
  for (std::uint32_t i = 0; i < sizeof got; ++i) {
    same = same && got[i] == want[i];
  }
  // And over staged blocks, where the digest takes them: the messages of
  // one block (their length fields little-endian for MD4, MD5 and
  // RIPEMD-160, big-endian for SHA-1 and SHA-256).
  if constexpr (D::block_length == detail::staged_block_length) {
    constexpr std::uint32_t shorts[] = {0, 1, 2, 3, 17, 31, 55, 54, 9};
    constexpr std::uint32_t m = std::size(shorts);
    const std::uint8_t* short_messages[m];
    for (std::uint32_t i = 0; i < m; ++i) {
      short_messages[i] = text + i;
    }
    std::uint8_t blocks[m * detail::staged_block_length];
    stage_bytes(short_messages, shorts, m, blocks);
    if constexpr (std::is_same_v<D, detail::sha1_traits> ||
                  std::is_same_v<D, detail::sha256_traits>) {
      for (std::uint32_t i = 0; i < m; ++i) {
        detail::store64_be(blocks + std::size_t{i} * detail::staged_block_length + 56U,
                           std::uint64_t{shorts[i]} << 3);
      }
    }
    oneshots<D>(short_messages, shorts, m, want);
    kernel.staged(blocks, shorts, m, got);
    for (std::uint32_t i = 0; i < m * D::digest_length; ++i) {
      same = same && got[i] == want[i];
    }
  }
  return same;
}

using batch_entry = detail::kernel_entry<batch_kernel, batch_fns>;

// The kernels of each digest in order of preference, the first that this
// CPU runs taken (bench/README.md has the figures behind the order).
//
// MD4 and MD5: thirty-two AVX-512 lanes, then sixteen AVX2 lanes. With
// VPROLD and VPTERNLOGD a step's chain is four operations, against six on
// AVX2, and two groups of sixteen lanes, step by step together, keep two of
// those chains in flight.
constexpr batch_entry md4_batch_kernels[] = {
    {batch_kernel::portable, oneshot_fns<detail::md4_traits>, nullptr},
#if defined(SCHEMEHASH_HAVE_MD4_BATCH_AVX512)
    {batch_kernel::avx512, shape_fns<md4_avx512>, cpu_has_avx512},
#endif
#if defined(SCHEMEHASH_HAVE_MD4_BATCH_AVX2)
    {batch_kernel::avx2, shape_fns<md4_avx2>, cpu_has_avx2},
#endif
};
constexpr batch_entry md5_batch_kernels[] = {
    {batch_kernel::portable, oneshot_fns<detail::md5_traits>, nullptr},
#if defined(SCHEMEHASH_HAVE_MD5_BATCH_AVX512)
    {batch_kernel::avx512, shape_fns<md5_avx512>, cpu_has_avx512},
#endif
#if defined(SCHEMEHASH_HAVE_MD5_BATCH_AVX2)
    {batch_kernel::avx2, shape_fns<md5_avx2>, cpu_has_avx2},
#endif
};
// RIPEMD-160: sixteen AVX-512 lanes, then eight AVX2 lanes; a step is seven
// operations on sixteen lanes there against thirteen on eight.
constexpr batch_entry rmd160_batch_kernels[] = {
    {batch_kernel::portable, oneshot_fns<detail::rmd160_traits>, nullptr},
#if defined(SCHEMEHASH_HAVE_RMD160_BATCH_AVX512)
    {batch_kernel::avx512, shape_fns<rmd160_avx512>, cpu_has_avx512},
#endif
#if defined(SCHEMEHASH_HAVE_RMD160_BATCH_AVX2)
    {batch_kernel::avx2, shape_fns<rmd160_avx2>, cpu_has_avx2},
#endif
};
// SHA-1: thirty-two AVX-512 lanes, then four lanes on the SHA extensions
// (SHA1RNDS4 does four steps at once), then eight AVX2 lanes, whose three
// rotations a step cost three operations each.
constexpr batch_entry sha1_batch_kernels[] = {
    {batch_kernel::portable, oneshot_fns<detail::sha1_traits>, nullptr},
#if defined(SCHEMEHASH_HAVE_SHA1_BATCH_AVX512)
    {batch_kernel::avx512, shape_fns<sha1_avx512>, cpu_has_avx512},
#endif
#if defined(SCHEMEHASH_HAVE_SHA1_BATCH_SHANI)
    {batch_kernel::shani, sha1_shani_fns, cpu_has_sha_extensions},
#endif
#if defined(SCHEMEHASH_HAVE_SHA1_BATCH_AVX2)
    {batch_kernel::avx2, shape_fns<sha1_avx2>, cpu_has_avx2},
#endif
};

// SHA-256: four lanes on the SHA extensions, then eight AVX2 lanes: the
// lanes' rotations are three vector operations each, where SHA256RNDS2 does
// two steps at once.
constexpr batch_entry sha256_batch_kernels[] = {
    {batch_kernel::portable, oneshot_fns<detail::sha256_traits>, nullptr},
#if defined(SCHEMEHASH_HAVE_SHA256_BATCH_SHANI)
    {batch_kernel::shani, sha256_shani_fns, cpu_has_sha_extensions},
#endif
#if defined(SCHEMEHASH_HAVE_SHA256_BATCH_AVX2)
    {batch_kernel::avx2, shape_fns<sha256_avx2>, cpu_has_avx2},
#endif
};
// SHA-512: eight AVX-512 lanes, then four AVX2 lanes; each rotation is one
// operation there, three on AVX2.
constexpr batch_entry sha512_batch_kernels[] = {
    {batch_kernel::portable, oneshot_fns<detail::sha512_traits>, nullptr},
#if defined(SCHEMEHASH_HAVE_SHA512_BATCH_AVX512)
    {batch_kernel::avx512, shape_fns<sha512_avx512>, cpu_has_avx512},
#endif
#if defined(SCHEMEHASH_HAVE_SHA512_BATCH_AVX2)
    {batch_kernel::avx2, shape_fns<sha512_avx2>, cpu_has_avx2},
#endif
};

constinit detail::kernel_dispatch md4_batch_dispatch{md4_batch_kernels,
                                                     batch_known_answer<detail::md4_traits>};
constinit detail::kernel_dispatch md5_batch_dispatch{md5_batch_kernels,
                                                     batch_known_answer<detail::md5_traits>};
constinit detail::kernel_dispatch rmd160_batch_dispatch{rmd160_batch_kernels,
                                                        batch_known_answer<detail::rmd160_traits>};
constinit detail::kernel_dispatch sha1_batch_dispatch{sha1_batch_kernels,
                                                      batch_known_answer<detail::sha1_traits>};
constinit detail::kernel_dispatch sha256_batch_dispatch{sha256_batch_kernels,
                                                        batch_known_answer<detail::sha256_traits>};
constinit detail::kernel_dispatch sha512_batch_dispatch{sha512_batch_kernels,
                                                        batch_known_answer<detail::sha512_traits>};

// Calls `f` with the dispatch of `digest`.
template <class F>
auto with_dispatch(batch_digest digest, F f) {
  switch (digest) {
    case batch_digest::md4:
      return f(md4_batch_dispatch);
    case batch_digest::md5:
      return f(md5_batch_dispatch);
    case batch_digest::rmd160:
      return f(rmd160_batch_dispatch);
    case batch_digest::sha1:
      return f(sha1_batch_dispatch);
    case batch_digest::sha256:
      return f(sha256_batch_dispatch);
    case batch_digest::sha512:
      break;
  }
  return f(sha512_batch_dispatch);
}

}  // namespace

namespace detail {

bool batch_kernel_available(batch_digest digest, batch_kernel kernel) {
  return with_dispatch(digest, [kernel](const auto& d) { return d.available(kernel); });
}

bool batch_force_kernel(batch_digest digest, batch_kernel kernel) {
  return with_dispatch(digest, [kernel](auto& d) { return d.force(kernel); });
}

batch_kernel batch_active_kernel(batch_digest digest) {
  return with_dispatch(digest, [](auto& d) { return d.active(); });
}

void batch_stage(const std::uint8_t* const* messages, const std::uint32_t* lengths,
                 std::uint32_t count, staged_blocks* out) {
  // Chosen once, under the same mask as every kernel choice.
  static const bool vector = avx2_stage == staging::avx2 && cpu_has_avx2();
  if constexpr (avx2_stage == staging::avx2) {
    if (vector) {
      stage_one_block_avx2(out->blocks, staged_block_length, false, messages, lengths, count);
    } else {
      stage_bytes(messages, lengths, count, out->blocks);
    }
  } else {
    stage_bytes(messages, lengths, count, out->blocks);
  }
  out->lengths = lengths;
  out->count = count;
  out->big_endian = false;
}

void batch_of_staged(batch_digest digest, staged_blocks* staged, std::uint8_t* digests) {
  const bool big_endian = digest == batch_digest::sha1 || digest == batch_digest::sha256;
  if (big_endian != staged->big_endian) {
    for (std::uint32_t i = 0; i < staged->count; ++i) {
      std::uint8_t* field = staged->blocks + std::size_t{i} * staged_block_length + 56U;
      const std::uint64_t bits = std::uint64_t{staged->lengths[i]} << 3;
      if (big_endian) {
        store64_be(field, bits);
      } else {
        store64_le(field, bits);
      }
    }
    staged->big_endian = big_endian;
  }
  with_dispatch(digest, [&](auto& d) {
    d.kernel().staged(staged->blocks, staged->lengths, staged->count, digests);
  });
}

}  // namespace detail

void md4_batch(const std::uint8_t* const* messages, const std::uint32_t* lengths,
               std::uint32_t count, std::uint8_t* digests) {
  md4_batch_dispatch.kernel().many(messages, lengths, count, digests);
}

void md5_batch(const std::uint8_t* const* messages, const std::uint32_t* lengths,
               std::uint32_t count, std::uint8_t* digests) {
  md5_batch_dispatch.kernel().many(messages, lengths, count, digests);
}

void rmd160_batch(const std::uint8_t* const* messages, const std::uint32_t* lengths,
                  std::uint32_t count, std::uint8_t* digests) {
  rmd160_batch_dispatch.kernel().many(messages, lengths, count, digests);
}

void sha1_batch(const std::uint8_t* const* messages, const std::uint32_t* lengths,
                std::uint32_t count, std::uint8_t* digests) {
  sha1_batch_dispatch.kernel().many(messages, lengths, count, digests);
}

void sha256_batch(const std::uint8_t* const* messages, const std::uint32_t* lengths,
                  std::uint32_t count, std::uint8_t* digests) {
  sha256_batch_dispatch.kernel().many(messages, lengths, count, digests);
}

void sha512_batch(const std::uint8_t* const* messages, const std::uint32_t* lengths,
                  std::uint32_t count, std::uint8_t* digests) {
  sha512_batch_dispatch.kernel().many(messages, lengths, count, digests);
}

}  // namespace schemehash
