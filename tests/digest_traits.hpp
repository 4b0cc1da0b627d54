#pragma once

// One record per digest module for the tests, the benchmarks and the fuzz
// targets: the library's own traits (schemehash/detail/digest_traits.hpp:
// ctx, digest_length, block_length, init, update, final) and what the
// checks need besides. A test file adds its vectors and, where a module has
// several block kernels, the kernel to force:
//
//   struct Md5Tested : schemehash_test::Md5 {
//     static std::vector<DigestVector> vectors();  // each row names its source
//   };
//
// `name` is the module's prefix, `evp_name` OpenSSL's name of the digest, and
// `block_edge` the column of block_edges.hpp that holds the module's digests.
// The modules that count bits in `count[2]` and pad with the Merkle-Damgard
// 0x80-zeros-length tail (MD4, MD5, SHA-1) also give `transform`,
// `state_words` and `big_endian` (the length field's and the digest words'
// byte order), which BitCountContract uses.

#include <cstdint>

#include "block_edges.hpp"
#include "schemehash/detail/digest_traits.hpp"

namespace schemehash_test {

struct Md4 : schemehash::detail::md4_traits {
  static constexpr const char* name = "md4";
  static constexpr const char* evp_name = "MD4";
  static constexpr auto final_hex = schemehash::md4_final_hex;
  static constexpr auto hex = schemehash::md4_hex;
  static constexpr auto base64 = schemehash::md4_base64;
  static constexpr bool final_wipes_context = true;
  static constexpr auto block_edge = &BlockEdge::md4;

  static constexpr auto transform = schemehash::md4_transform;
  static constexpr std::uint32_t state_words = 4;
  static constexpr bool big_endian = false;
};

struct Md5 : schemehash::detail::md5_traits {
  static constexpr const char* name = "md5";
  static constexpr const char* evp_name = "MD5";
  static constexpr auto final_hex = schemehash::md5_final_hex;
  static constexpr auto hex = schemehash::md5_hex;
  static constexpr auto base64 = schemehash::md5_base64;
  static constexpr bool final_wipes_context = true;
  static constexpr auto block_edge = &BlockEdge::md5;

  static constexpr auto transform = schemehash::md5_transform;
  static constexpr std::uint32_t state_words = 4;
  static constexpr bool big_endian = false;
};

struct Rmd160 : schemehash::detail::rmd160_traits {
  static constexpr const char* name = "rmd160";
  static constexpr const char* evp_name = "RIPEMD160";
  static constexpr auto final_hex = schemehash::rmd160_final_hex;
  static constexpr auto hex = schemehash::rmd160_hex;
  static constexpr auto base64 = schemehash::rmd160_base64;
  // rmd160_final never clears the caller's context.
  static constexpr bool final_wipes_context = false;
  static constexpr auto block_edge = &BlockEdge::rmd160;
};

struct Sha1 : schemehash::detail::sha1_traits {
  static constexpr const char* name = "sha1";
  static constexpr const char* evp_name = "SHA1";
  static constexpr auto final_hex = schemehash::sha1_final_hex;
  static constexpr auto hex = schemehash::sha1_hex;
  static constexpr auto base64 = schemehash::sha1_base64;
  static constexpr bool final_wipes_context = true;
  static constexpr auto block_edge = &BlockEdge::sha1;

  static constexpr auto transform = schemehash::sha1_transform;
  static constexpr std::uint32_t state_words = 5;
  static constexpr bool big_endian = true;
};

}  // namespace schemehash_test
