#pragma once

// One record per digest module for the tests, the benchmarks and the fuzz
// targets: the library's own traits (schemehash/digest/detail/digest_traits.hpp:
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
// 0x80-zeros-length tail (MD4, MD5, SHA-1, SHA-256, SHA-224) also give
// `transform`, `state_words` and `big_endian` (the length field's and the
// digest words' byte order), which BitCountContract uses; SHA-512 and
// SHA-384, whose count has 128 bits, give `transform` and `state_words` for
// the equivalent tests in sha512_test.cpp.

#include <cstdint>

#include "block_edges.hpp"
#include "schemehash/digest/detail/digest_traits.hpp"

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

struct Sha224 : schemehash::detail::sha224_traits {
  static constexpr const char* name = "sha224";
  static constexpr const char* evp_name = "SHA224";
  static constexpr auto final_hex = schemehash::sha224_final_hex;
  static constexpr auto hex = schemehash::sha224_hex;
  static constexpr auto base64 = schemehash::sha224_base64;
  static constexpr bool final_wipes_context = true;
  static constexpr auto block_edge = &BlockEdge::sha224;

  static constexpr auto transform = schemehash::sha256_transform;
  static constexpr std::uint32_t state_words = 7;  // the words the digest shows
  static constexpr bool big_endian = true;
};

struct Sha256 : schemehash::detail::sha256_traits {
  static constexpr const char* name = "sha256";
  static constexpr const char* evp_name = "SHA256";
  static constexpr auto final_hex = schemehash::sha256_final_hex;
  static constexpr auto hex = schemehash::sha256_hex;
  static constexpr auto base64 = schemehash::sha256_base64;
  static constexpr bool final_wipes_context = true;
  static constexpr auto block_edge = &BlockEdge::sha256;

  static constexpr auto transform = schemehash::sha256_transform;
  static constexpr std::uint32_t state_words = 8;
  static constexpr bool big_endian = true;
};

struct Sha384 : schemehash::detail::sha384_traits {
  static constexpr const char* name = "sha384";
  static constexpr const char* evp_name = "SHA384";
  static constexpr auto final_hex = schemehash::sha384_final_hex;
  static constexpr auto hex = schemehash::sha384_hex;
  static constexpr auto base64 = schemehash::sha384_base64;
  static constexpr bool final_wipes_context = true;
  static constexpr auto block_edge = &BlockEdge::sha384;

  static constexpr auto transform = schemehash::sha512_transform;
  static constexpr std::uint32_t state_words = 6;  // the words the digest shows
};

struct Sha512 : schemehash::detail::sha512_traits {
  static constexpr const char* name = "sha512";
  static constexpr const char* evp_name = "SHA512";
  static constexpr auto final_hex = schemehash::sha512_final_hex;
  static constexpr auto hex = schemehash::sha512_hex;
  static constexpr auto base64 = schemehash::sha512_base64;
  static constexpr bool final_wipes_context = true;
  static constexpr auto block_edge = &BlockEdge::sha512;

  static constexpr auto transform = schemehash::sha512_transform;
  static constexpr std::uint32_t state_words = 8;
};

struct Blake2b : schemehash::detail::blake2b_traits {
  static constexpr const char* name = "blake2b";
  static constexpr const char* evp_name = "BLAKE2B-512";
  static constexpr auto final_hex = schemehash::blake2b_final_hex;
  static constexpr auto hex = schemehash::blake2b_hex;
  static constexpr auto base64 = schemehash::blake2b_base64;
  static constexpr bool final_wipes_context = true;
  static constexpr auto block_edge = &BlockEdge::blake2b;
};

}  // namespace schemehash_test
