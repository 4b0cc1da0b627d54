// SHA-crypt's values many at a time: the rounds of several values side by
// side, one value per lane of the batch digests' lane compressions.
//
// A round's message is the previous round's digest C, the P sequence and
// the S sequence in an order fixed by the round's number ("Unix crypt using
// SHA-256 and SHA-512", U. Drepper, steps 21a-21j): of the C and P pieces,
// only C changes from round to round. So each lane lays out, once for its
// value, the eight messages that the round's number can call for (odd or
// even, S or not, P in the middle or not), padded (FIPS 180-4, section 5.1)
// and with a hole where C goes; a round then writes the previous digest into
// the hole of its message and compresses that message's blocks in place.
// The lanes run independently: each compression takes the next block of
// every lane, and a lane whose round ends takes up its next round (or its
// next value) at once, so that passwords of different lengths, whose rounds
// take different numbers of blocks, share the lanes without waiting on each
// other.

#include <cstddef>
#include <cstdint>

#include "schemehash/crypt/detail/sha_crypt_kernel.hpp"
#include "schemehash/crypt/detail/sha_crypt_parts.hpp"
#include "schemehash/crypt/sha_crypt.hpp"
#include "schemehash/detail/cpu.hpp"
#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/detail/dispatch.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/digest_constants.hpp"
#include "schemehash/digest/detail/digest_traits.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::batch_kernel;

// What the rounds of one value start from: digest A (C before the first
// round), the P sequence and the S sequence.
struct round_input {
  std::uint8_t a[64];
  std::uint8_t p[detail::crypt_max_password_length];
  std::uint8_t s[sha_crypt_max_salt_length];
  std::uint32_t pl;
  std::uint32_t sl;
};

// A kernel: the rounds of `count` values (1 to sha_crypt_many_max), value
// i's last C into digests + i * digest length.
using rounds_fn = void (*)(const round_input* in, std::uint32_t count, std::uint32_t rounds,
                           std::uint8_t* digests);

// The portable kernel: each value's rounds on the module's one-shots, one
// value after the other.
template <class D>
void rounds_one_by_one(const round_input* in, std::uint32_t count, std::uint32_t rounds,
                       std::uint8_t* digests) {
  constexpr std::uint32_t n = D::digest_length;
  for (std::uint32_t i = 0; i < count; ++i) {
    const round_input& v = in[i];
    std::uint8_t* c = digests + std::size_t{i} * n;
    mem_copy(c, n, v.a);
    typename D::ctx ctx;
    for (std::uint32_t r = 0; r < rounds; ++r) {
      const bool odd = (r & 1U) != 0U;
      D::init(&ctx);
      D::update(&ctx, odd ? v.p : c, odd ? v.pl : n);
      if (r % 3U != 0U) {
        D::update(&ctx, v.s, v.sl);
      }
      if (r % 7U != 0U) {
        D::update(&ctx, v.p, v.pl);
      }
      D::update(&ctx, odd ? c : v.p, odd ? n : v.pl);
      D::final(c, &ctx);
    }
    mem_zero(&ctx, sizeof ctx);
  }
}

// The shape of a lane compression whose state is word by word across the
// lanes (word i of lane l at state[i * Lanes + l]), as the AVX2 and AVX-512
// kernels keep it; the digest is the eight words big-endian (FIPS 180-4,
// sections 6.2.2 and 6.4.2).
template <class Word, std::uint32_t Lanes, const Word* InitialState,
          void (*Compress)(const Word*, Word*, const std::uint8_t* const*, void*)>
struct words_shape {
  using state_type = Word;
  static constexpr std::uint32_t lanes = Lanes;
  static constexpr std::uint32_t block_length = 8U * sizeof(Word) * 2U;
  static constexpr std::uint32_t length_field = 2U * sizeof(Word);
  static constexpr std::uint32_t digest_length = 8U * sizeof(Word);
  static constexpr std::uint32_t state_size = 8U * Lanes;
  static void start_lane(Word* state, std::uint32_t l) {
    for (std::uint32_t i = 0; i < 8U; ++i) {
      state[i * Lanes + l] = InitialState[i];
    }
  }
  static void finish_lane(const Word* state, std::uint32_t l, std::uint8_t* out) {
    for (std::uint32_t i = 0; i < 8U; ++i) {
      if constexpr (sizeof(Word) == 8U) {
        detail::store64_be(out + 8U * i, state[i * Lanes + l]);
      } else {
        detail::store32_be(out + 4U * i, state[i * Lanes + l]);
      }
    }
  }
  static void compress(Word* state, const std::uint8_t* const* blocks, void* work) {
    Compress(state, state, blocks, work);
  }
};

// The shape of SHA-256 on the SHA extensions, whose kernel keeps lane l's
// state as its digest is written, at state + 32 * l.
template <void (*Compress)(const std::uint8_t*, std::uint8_t*, const std::uint8_t* const*, void*)>
struct digest_shape {
  using state_type = std::uint8_t;
  static constexpr std::uint32_t lanes = detail::shani_lanes;
  static constexpr std::uint32_t block_length = 64;
  static constexpr std::uint32_t length_field = 8;
  static constexpr std::uint32_t digest_length = 32;
  static constexpr std::uint32_t state_size = 32U * lanes;
  static void start_lane(std::uint8_t* state, std::uint32_t l) {
    for (std::uint32_t i = 0; i < 8U; ++i) {
      detail::store32_be(state + 32U * l + 4U * i, detail::sha256_initial_state[i]);
    }
  }
  static void finish_lane(const std::uint8_t* state, std::uint32_t l, std::uint8_t* out) {
    mem_copy(out, 32, state + 32U * l);
  }
  static void compress(std::uint8_t* state, const std::uint8_t* const* blocks, void* work) {
    Compress(state, state, blocks, work);
  }
};

// The eight messages a round can call for, by kind: bit 0 an odd round (P
// first and C last, else C first and P last), bit 1 a round whose number is
// no multiple of 3 (S follows), bit 2 one whose number is no multiple of 7
// (P follows).
constexpr std::uint32_t kinds = 8;

constexpr std::uint32_t kind_of(std::uint32_t odd, std::uint32_t mod3, std::uint32_t mod7) {
  return odd | (mod3 != 0U ? 2U : 0U) | (mod7 != 0U ? 4U : 0U);
}

// The lane driver over the lane compression of `S`.
template <class S>
void rounds_in_lanes(const round_input* in, std::uint32_t count, std::uint32_t rounds,
                     std::uint8_t* digests) {
  constexpr std::uint32_t lanes = S::lanes;
  constexpr std::uint32_t bl = S::block_length;
  constexpr std::uint32_t n = S::digest_length;
  // The longest message: C, the P sequence twice and S, then its padding.
  constexpr std::uint32_t longest =
      n + 2U * detail::crypt_max_password_length + sha_crypt_max_salt_length;
  constexpr std::uint32_t room = kinds * ((longest + 1U + S::length_field + bl - 1U) / bl) * bl;
  static constexpr std::uint8_t idle_block[bl] = {};

  struct lane {
    std::uint32_t index;  // the value's place in `in`; count when idle
    std::uint32_t round;
    std::uint32_t odd, mod3, mod7;  // the round's number mod 2, 3 and 7
    std::uint32_t kind;             // the round's message
    std::uint32_t block;            // its next block
    std::uint32_t offset[kinds];    // each message's place in the lane's room
    std::uint32_t blocks[kinds];    // its blocks
    std::uint32_t hole[kinds];      // where C goes in it
  };

  alignas(64) std::uint8_t message[lanes][room];
  // Zeroed, so that idle lanes compress known words.
  alignas(64) typename S::state_type state[S::state_size] = {};
  alignas(64) std::uint8_t work[lanes * bl > 1024U ? lanes * bl : 1024U];
  const std::uint8_t* blocks[lanes];
  lane lane_of[lanes];
  std::uint32_t next = 0;
  std::uint32_t busy = 0;

  // The values enter the lanes longest password first, so that the lanes
  // refilled last take the shortest rounds and end close together.
  std::uint32_t order[sha_crypt_many_max];
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t j = i;
    for (; j > 0 && in[order[j - 1]].pl < in[i].pl; --j) {
      order[j] = order[j - 1];
    }
    order[j] = i;
  }

  // Lane l takes the next value: its eight messages laid out, digest A in
  // the hole of round 0's.
  const auto start = [&](std::uint32_t l) {
    lane& ln = lane_of[l];
    if (next == count) {
      ln.index = count;
      return false;
    }
    ln.index = order[next++];
    const round_input& v = in[ln.index];
    std::uint8_t* room_of = message[l];
    std::uint32_t at = 0;
    for (std::uint32_t k = 0; k < kinds; ++k) {
      const std::uint32_t length = n + v.pl * (k & 4U ? 2U : 1U) + (k & 2U ? v.sl : 0U);
      const std::uint32_t nb = (length + 1U + S::length_field + bl - 1U) / bl;
      std::uint8_t* m = room_of + at;
      for (std::uint32_t i = 0; i < nb * bl; ++i) {
        m[i] = 0;
      }
      std::uint32_t pos = 0;
      if ((k & 1U) != 0U) {
        mem_copy(m, v.pl, v.p);
        pos = v.pl;
      } else {
        ln.hole[k] = 0;
        pos = n;
      }
      if ((k & 2U) != 0U) {
        mem_copy(m + pos, v.sl, v.s);
        pos += v.sl;
      }
      if ((k & 4U) != 0U) {
        mem_copy(m + pos, v.pl, v.p);
        pos += v.pl;
      }
      if ((k & 1U) != 0U) {
        ln.hole[k] = pos;
      } else {
        mem_copy(m + pos, v.pl, v.p);
      }
      m[length] = 0x80;
      detail::store64_be(m + nb * bl - 8U, std::uint64_t{length} << 3);
      ln.offset[k] = at;
      ln.blocks[k] = nb;
      at += nb * bl;
    }
    ln.round = 0;
    ln.odd = 0;
    ln.mod3 = 0;
    ln.mod7 = 0;
    ln.kind = kind_of(0, 0, 0);
    ln.block = 0;
    mem_copy(room_of + ln.offset[ln.kind] + ln.hole[ln.kind], n, v.a);
    S::start_lane(state, l);
    return true;
  };

  for (std::uint32_t l = 0; l < lanes; ++l) {
    busy += start(l) ? 1U : 0U;
  }
  while (busy != 0U) {
    for (std::uint32_t l = 0; l < lanes; ++l) {
      const lane& ln = lane_of[l];
      blocks[l] = ln.index == count ? idle_block
                                    : message[l] + ln.offset[ln.kind] + std::size_t{ln.block} * bl;
    }
    S::compress(state, blocks, work);
    for (std::uint32_t l = 0; l < lanes; ++l) {
      lane& ln = lane_of[l];
      if (ln.index == count || ++ln.block != ln.blocks[ln.kind]) {
        continue;
      }
      // The round is done: its digest is the next round's C, or the value's.
      if (++ln.round == rounds) {
        S::finish_lane(state, l, digests + std::size_t{ln.index} * n);
        if (!start(l)) {
          --busy;
        }
        continue;
      }
      ln.odd ^= 1U;
      ln.mod3 = ln.mod3 == 2U ? 0U : ln.mod3 + 1U;
      ln.mod7 = ln.mod7 == 6U ? 0U : ln.mod7 + 1U;
      ln.kind = kind_of(ln.odd, ln.mod3, ln.mod7);
      ln.block = 0;
      S::finish_lane(state, l, message[l] + ln.offset[ln.kind] + ln.hole[ln.kind]);
      S::start_lane(state, l);
    }
  }
  // The messages held the P and S sequences and every C; the state and the
  // work area what the digests came from.
  mem_zero(message, sizeof message);
  mem_zero(state, sizeof state);
  mem_zero(work, sizeof work);
}

#if defined(SCHEMEHASH_HAVE_SHA512_BATCH_AVX512)
void sha512_rounds_avx512(const round_input* in, std::uint32_t count, std::uint32_t rounds,
                          std::uint8_t* digests) {
  rounds_in_lanes<
      words_shape<std::uint64_t, 8, detail::sha512_initial_state, detail::sha512_compress_avx512>>(
      in, count, rounds, digests);
}
#endif
#if defined(SCHEMEHASH_HAVE_SHA512_BATCH_AVX2)
void sha512_rounds_avx2(const round_input* in, std::uint32_t count, std::uint32_t rounds,
                        std::uint8_t* digests) {
  rounds_in_lanes<
      words_shape<std::uint64_t, 4, detail::sha512_initial_state, detail::sha512_compress_avx2>>(
      in, count, rounds, digests);
}
#endif
#if defined(SCHEMEHASH_HAVE_SHA256_BATCH_SHANI)
void sha256_rounds_shani(const round_input* in, std::uint32_t count, std::uint32_t rounds,
                         std::uint8_t* digests) {
  rounds_in_lanes<digest_shape<detail::sha256_compress_shani>>(in, count, rounds, digests);
}
#endif
#if defined(SCHEMEHASH_HAVE_SHA256_BATCH_AVX2)
void sha256_rounds_avx2(const round_input* in, std::uint32_t count, std::uint32_t rounds,
                        std::uint8_t* digests) {
  rounds_in_lanes<
      words_shape<std::uint32_t, 8, detail::sha256_initial_state, detail::sha256_compress_avx2>>(
      in, count, rounds, digests);
}
#endif

[[maybe_unused]] bool cpu_has_avx2() { return detail::cpu_has({detail::cpu_feature::avx2}); }

// The AVX-512 lane compression uses AVX2 for its loads.
[[maybe_unused]] bool cpu_has_avx512() {
  return detail::cpu_has({detail::cpu_feature::avx2, detail::cpu_feature::avx512f});
}

[[maybe_unused]] bool cpu_has_sha_extensions() {
  using detail::cpu_feature;
  return detail::cpu_has({cpu_feature::sha, cpu_feature::ssse3, cpu_feature::sse41});
}

// The known answer of a kernel: the values of passwords of lengths around
// the block edges (more than four, so that lanes are refilled), with salts
// of several lengths, over 43 rounds (every kind of round message and the
// turn of the 42-round cycle), against the portable kernel.
template <class D>
bool rounds_known_answer(rounds_fn kernel) {
  constexpr std::uint32_t n = D::digest_length;
  constexpr std::uint32_t values = 8;
  constexpr std::uint32_t lengths[values] = {0, 1, 30, 56, 64, 111, 200, 511};
  round_input in[values];
  for (std::uint32_t i = 0; i < values; ++i) {
    round_input& v = in[i];
    v.pl = lengths[i];
    v.sl = (5U * i + 3U) % (sha_crypt_max_salt_length + 1U);
    for (std::uint32_t j = 0; j < sizeof v.a; ++j) {
      v.a[j] = static_cast<std::uint8_t>(j * 13U + i);
    }
    for (std::uint32_t j = 0; j < sizeof v.p; ++j) {
      v.p[j] = static_cast<std::uint8_t>(j * 7U + i + 1U);
    }
    for (std::uint32_t j = 0; j < sizeof v.s; ++j) {
      v.s[j] = static_cast<std::uint8_t>(j * 5U + 2U * i);
    }
  }
  std::uint8_t want[values * n];
  std::uint8_t got[values * n];
  rounds_one_by_one<D>(in, values, 43, want);
  kernel(in, values, 43, got);
  bool same = true;
  for (std::uint32_t i = 0; i < sizeof got; ++i) {
    same = same && got[i] == want[i];
  }
  return same;
}

using rounds_entry = detail::kernel_entry<batch_kernel, rounds_fn>;

// The kernels of each digest in order of preference (bench/README.md has
// the figures behind the order). SHA-512: eight AVX-512 lanes, then four
// AVX2 lanes. SHA-256: four lanes on the SHA extensions, then eight AVX2
// lanes.
constexpr rounds_entry sha512_rounds_kernels[] = {
    {batch_kernel::portable, rounds_one_by_one<detail::sha512_traits>, nullptr},
#if defined(SCHEMEHASH_HAVE_SHA512_BATCH_AVX512)
    {batch_kernel::avx512, sha512_rounds_avx512, cpu_has_avx512},
#endif
#if defined(SCHEMEHASH_HAVE_SHA512_BATCH_AVX2)
    {batch_kernel::avx2, sha512_rounds_avx2, cpu_has_avx2},
#endif
};
constexpr rounds_entry sha256_rounds_kernels[] = {
    {batch_kernel::portable, rounds_one_by_one<detail::sha256_traits>, nullptr},
#if defined(SCHEMEHASH_HAVE_SHA256_BATCH_SHANI)
    {batch_kernel::shani, sha256_rounds_shani, cpu_has_sha_extensions},
#endif
#if defined(SCHEMEHASH_HAVE_SHA256_BATCH_AVX2)
    {batch_kernel::avx2, sha256_rounds_avx2, cpu_has_avx2},
#endif
};

constinit detail::kernel_dispatch sha512_rounds_dispatch{
    sha512_rounds_kernels, rounds_known_answer<detail::sha512_traits>};
constinit detail::kernel_dispatch sha256_rounds_dispatch{
    sha256_rounds_kernels, rounds_known_answer<detail::sha256_traits>};

// Calls `f` with the dispatch of `variant`.
template <class F>
auto with_dispatch(sha_crypt_variant variant, F f) {
  if (variant == sha_crypt_variant::sha256) {
    return f(sha256_rounds_dispatch);
  }
  return f(sha512_rounds_dispatch);
}

// The values of checked requests: the steps before the rounds one value at
// a time, the rounds side by side, then each value's text.
template <class D>
void make_values(const std::uint8_t* const* passwords, const std::uint32_t* lengths,
                 std::uint32_t count, sha_crypt_variant variant, const char* const* salts,
                 const std::uint32_t* salt_lengths, std::uint32_t rounds, rounds_fn kernel,
                 char* const* heads_end) {
  constexpr std::uint32_t n = D::digest_length;
  // Zeroed, so that the compiler sees every record the kernel may read set.
  round_input in[sha_crypt_many_max] = {};
  std::uint8_t dp[n];
  std::uint8_t ds[n];
  for (std::uint32_t i = 0; i < count; ++i) {
    round_input& v = in[i];
    v.pl = lengths[i];
    v.sl = salt_lengths[i];
    detail::sha_crypt_prelude<D>(
        passwords[i], v.pl, reinterpret_cast<const std::uint8_t*>(salts[i]), v.sl, v.a, dp, ds);
    // The P sequence: `pl` bytes of dp repeated; the S sequence: `sl` of ds.
    for (std::uint32_t j = 0; j < v.pl; j += n) {
      mem_copy(v.p + j, v.pl - j < n ? v.pl - j : n, dp);
    }
    mem_copy(v.s, v.sl, ds);
  }
  std::uint8_t digests[sha_crypt_many_max * n];
  kernel(in, count, rounds, digests);
  for (std::uint32_t i = 0; i < count; ++i) {
    char* end = detail::sha_crypt_encode(heads_end[i], variant, digests + std::size_t{i} * n);
    *end = '\0';
  }
  mem_zero(in, sizeof in);
  mem_zero(dp, sizeof dp);
  mem_zero(ds, sizeof ds);
  mem_zero(digests, sizeof digests);
}

}  // namespace

namespace detail {

bool sha_crypt_many_available(sha_crypt_variant variant, batch_kernel kernel) {
  return with_dispatch(variant, [kernel](const auto& d) { return d.available(kernel); });
}

bool sha_crypt_many_force(sha_crypt_variant variant, batch_kernel kernel) {
  return with_dispatch(variant, [kernel](auto& d) { return d.force(kernel); });
}

batch_kernel sha_crypt_many_active(sha_crypt_variant variant) {
  return with_dispatch(variant, [](auto& d) { return d.active(); });
}

}  // namespace detail

std::uint32_t sha_crypt_many_width(sha_crypt_variant variant) {
  return detail::sha_crypt_many_active(variant) == batch_kernel::portable ? 1U : sha_crypt_many_max;
}

std::int32_t sha_crypt_make_many(const std::uint8_t* const* passwords, const std::uint32_t* lengths,
                                 std::uint32_t count, sha_crypt_variant variant,
                                 const char* const* salts, std::uint32_t rounds, char* const* outs,
                                 std::uint32_t outcap) {
  bool ok = count != 0U && count <= sha_crypt_many_max;
  std::uint32_t salt_lengths[sha_crypt_many_max];
  char* heads_end[sha_crypt_many_max];
  const std::uint32_t used = rounds != 0U ? rounds : sha_crypt_default_rounds;
  for (std::uint32_t i = 0; ok && i < count; ++i) {
    ok = detail::sha_crypt_takes(passwords[i], lengths[i], variant, salts[i], rounds,
                                 &salt_lengths[i]);
    // The value's text, NUL not counted, is its head and its digest.
    char head[sha_crypt_max_length];
    const char* end =
        ok ? detail::sha_crypt_head(variant, salts[i], salt_lengths[i], used, rounds != 0U, head)
           : head;
    const auto total =
        static_cast<std::uint32_t>(end - head) + detail::sha_crypt_text_digest_length(variant);
    ok = ok && total < outcap;
    if (ok) {
      mem_copy(outs[i], static_cast<std::uint32_t>(end - head), head);
      heads_end[i] = outs[i] + (end - head);
    }
  }
  if (!ok) {
    for (std::uint32_t i = 0; i < count && outcap != 0U; ++i) {
      outs[i][0] = '\0';
    }
    return -1;
  }
  if (variant == sha_crypt_variant::sha256) {
    make_values<detail::sha256_traits>(passwords, lengths, count, variant, salts, salt_lengths,
                                       used, sha256_rounds_dispatch.kernel(), heads_end);
  } else {
    make_values<detail::sha512_traits>(passwords, lengths, count, variant, salts, salt_lengths,
                                       used, sha512_rounds_dispatch.kernel(), heads_end);
  }
  return 0;
}

}  // namespace schemehash
