#pragma once

// Each digest module described as one record, so that code written once for
// any digest (the check of stored values, HMAC, the tests) names the module's
// operations through its traits instead of a switch per operation.
//
//   using D = detail::sha1_traits;
//   D::ctx c;  D::init(&c);  D::update(&c, data, len);  D::final(digest, &c);
//
// `final` of every module but RIPEMD-160 wipes the context; code that must
// leave nothing behind wipes it again, which costs little.

#include <cstdint>

#include "schemehash/digest/blake2b.hpp"
#include "schemehash/digest/md4.hpp"
#include "schemehash/digest/md5.hpp"
#include "schemehash/digest/rmd160.hpp"
#include "schemehash/digest/sha1.hpp"
#include "schemehash/digest/sha256.hpp"
#include "schemehash/digest/sha512.hpp"

namespace schemehash::detail {

template <class Ctx, std::uint32_t DigestLength, std::uint32_t BlockLength, void (*Init)(Ctx*),
          void (*Update)(Ctx*, const std::uint8_t*, std::uint32_t),
          void (*Final)(std::uint8_t*, Ctx*)>
struct digest_traits_of {
  using ctx = Ctx;
  static constexpr std::uint32_t digest_length = DigestLength;
  static constexpr std::uint32_t block_length = BlockLength;
  static void init(ctx* c) { Init(c); }
  static void update(ctx* c, const std::uint8_t* data, std::uint32_t len) { Update(c, data, len); }
  static void final(std::uint8_t* digest, ctx* c) { Final(digest, c); }
};

using md4_traits =
    digest_traits_of<md4_ctx, md4_digest_length, 64, md4_init, md4_update, md4_final>;
using md5_traits =
    digest_traits_of<md5_ctx, md5_digest_length, 64, md5_init, md5_update, md5_final>;
using rmd160_traits = digest_traits_of<rmd160_ctx, rmd160_digest_length, 64, rmd160_init,
                                       rmd160_update, rmd160_final>;
using sha1_traits =
    digest_traits_of<sha1_ctx, sha1_digest_length, 64, sha1_init, sha1_update, sha1_final>;
using sha224_traits = digest_traits_of<sha256_ctx, sha224_digest_length, 64, sha224_init,
                                       sha224_update, sha224_final>;
using sha256_traits = digest_traits_of<sha256_ctx, sha256_digest_length, 64, sha256_init,
                                       sha256_update, sha256_final>;
using sha384_traits = digest_traits_of<sha512_ctx, sha384_digest_length, 128, sha384_init,
                                       sha384_update, sha384_final>;
using sha512_traits = digest_traits_of<sha512_ctx, sha512_digest_length, 128, sha512_init,
                                       sha512_update, sha512_final>;
using blake2b_traits = digest_traits_of<blake2b_ctx, blake2b_digest_length, 128, blake2b_init,
                                        blake2b_update, blake2b_final>;

// The longest digest of the modules above, for buffers that serve any.
inline constexpr std::uint32_t max_digest_length = 64;

}  // namespace schemehash::detail
