#include "schemehash/kdf/pbkdf2.hpp"

#include "schemehash/detail/endian.hpp"
#include "schemehash/digest/detail/digest_traits.hpp"
#include "schemehash/kdf/detail/hmac.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::load32_be;
using detail::load64_be;
using detail::store32_be;
using detail::store64_be;

// What the rounds need beyond the digest traits: the block function on a
// context and the digest as words of the state. Each round of RFC 8018's
// F is U_j = HMAC(P, U_{j-1}), two hashes of exactly one block each once the
// padded keys are absorbed: U_{j-1} (or the inner digest), 0x80, zeros and
// the bit length of one block plus one digest, the same for every round.
template <class D>
struct pbkdf2_rounds;

template <>
struct pbkdf2_rounds<detail::sha1_traits> {
  using word = std::uint32_t;
  static constexpr std::uint32_t words = 5;
  static void transform(sha1_ctx* c, const std::uint8_t* block) { sha1_transform(c, block); }
  static word load(const std::uint8_t* in) { return load32_be(in); }
  static void store(std::uint8_t* out, word w) { store32_be(out, w); }
};

template <>
struct pbkdf2_rounds<detail::sha256_traits> {
  using word = std::uint32_t;
  static constexpr std::uint32_t words = 8;
  static void transform(sha256_ctx* c, const std::uint8_t* block) { sha256_transform(c, block); }
  static word load(const std::uint8_t* in) { return load32_be(in); }
  static void store(std::uint8_t* out, word w) { store32_be(out, w); }
};

template <>
struct pbkdf2_rounds<detail::sha512_traits> {
  using word = std::uint64_t;
  static constexpr std::uint32_t words = 8;
  static void transform(sha512_ctx* c, const std::uint8_t* block) { sha512_transform(c, block); }
  static word load(const std::uint8_t* in) { return load64_be(in); }
  static void store(std::uint8_t* out, word w) { store64_be(out, w); }
};

// One block of the inner or outer hash of a round: a digest's room, then the
// padding and the big-endian bit length of B + digest_length bytes, whose
// high bytes (of SHA-512's 128-bit field too) are zero.
template <class D>
void prepare_round_block(std::uint8_t* block) {
  mem_zero(block, D::block_length);
  block[D::digest_length] = 0x80;
  std::uint64_t bits = std::uint64_t{D::block_length + D::digest_length} * 8U;
  for (std::uint32_t i = 0; i < 8; ++i) {
    block[D::block_length - 1 - i] = static_cast<std::uint8_t>(bits);
    bits >>= 8;
  }
}

template <class D>
std::int32_t pbkdf2(const std::uint8_t* password, std::uint32_t password_length,
                    const std::uint8_t* salt, std::uint32_t salt_length, std::uint32_t iterations,
                    std::uint8_t* out, std::uint32_t out_length) {
  using R = pbkdf2_rounds<D>;
  if (iterations == 0 || out_length == 0) {
    return -1;
  }
  detail::hmac_state<D> keyed;
  detail::hmac_init(&keyed, password, password_length);

  std::uint8_t inner_block[D::block_length];
  std::uint8_t outer_block[D::block_length];
  prepare_round_block<D>(inner_block);
  prepare_round_block<D>(outer_block);
  typename D::ctx work;
  typename R::word t[R::words];

  for (std::uint32_t index = 1, done = 0; done < out_length; ++index) {
    // U_1 = PRF(P, S || INT(i)), INT(i) the block index as 4 bytes, big-endian.
    std::uint8_t index_bytes[4];
    store32_be(index_bytes, index);
    detail::hmac_state<D> first = keyed;
    detail::hmac_update(&first, salt, salt_length);
    detail::hmac_update(&first, index_bytes, 4);
    detail::hmac_final(inner_block, &first);

    // T_i = U_1 ^ U_2 ^ ... ^ U_c, kept as digest words: after each round
    // the outer hash's state is U_j, which also goes into the next inner
    // block.
    for (std::uint32_t k = 0; k < R::words; ++k) {
      t[k] = R::load(inner_block + sizeof(typename R::word) * k);
    }
    for (std::uint32_t j = 1; j < iterations; ++j) {
      mem_copy(work.state, sizeof work.state, keyed.inner.state);
      R::transform(&work, inner_block);
      for (std::uint32_t k = 0; k < R::words; ++k) {
        R::store(outer_block + sizeof(typename R::word) * k, work.state[k]);
      }
      mem_copy(work.state, sizeof work.state, keyed.outer.state);
      R::transform(&work, outer_block);
      for (std::uint32_t k = 0; k < R::words; ++k) {
        R::store(inner_block + sizeof(typename R::word) * k, work.state[k]);
        t[k] ^= work.state[k];
      }
    }

    std::uint8_t block_key[D::digest_length];
    for (std::uint32_t k = 0; k < R::words; ++k) {
      R::store(block_key + sizeof(typename R::word) * k, t[k]);
    }
    const std::uint32_t take =
        out_length - done < D::digest_length ? out_length - done : D::digest_length;
    mem_copy(out + done, take, block_key);
    done += take;
    mem_zero(block_key, sizeof block_key);
  }

  mem_zero(&keyed, sizeof keyed);
  mem_zero(&work, sizeof work);
  mem_zero(inner_block, sizeof inner_block);
  mem_zero(outer_block, sizeof outer_block);
  mem_zero(t, sizeof t);
  return 0;
}

}  // namespace

std::int32_t pbkdf2_hmac_sha1(const std::uint8_t* password, std::uint32_t password_length,
                              const std::uint8_t* salt, std::uint32_t salt_length,
                              std::uint32_t iterations, std::uint8_t* out,
                              std::uint32_t out_length) {
  const std::int32_t r = pbkdf2<detail::sha1_traits>(password, password_length, salt, salt_length,
                                                     iterations, out, out_length);
  // The rounds call the block function, which keeps the workspace.
  mem_zero(sha1_workspace, sizeof sha1_workspace);
  return r;
}

std::int32_t pbkdf2_hmac_sha256(const std::uint8_t* password, std::uint32_t password_length,
                                const std::uint8_t* salt, std::uint32_t salt_length,
                                std::uint32_t iterations, std::uint8_t* out,
                                std::uint32_t out_length) {
  return pbkdf2<detail::sha256_traits>(password, password_length, salt, salt_length, iterations,
                                       out, out_length);
}

std::int32_t pbkdf2_hmac_sha512(const std::uint8_t* password, std::uint32_t password_length,
                                const std::uint8_t* salt, std::uint32_t salt_length,
                                std::uint32_t iterations, std::uint8_t* out,
                                std::uint32_t out_length) {
  return pbkdf2<detail::sha512_traits>(password, password_length, salt, salt_length, iterations,
                                       out, out_length);
}

}  // namespace schemehash
