// MD4 (RFC 1320): the shared digest contract and the bit-count contract.

#include "schemehash/digest/md4.hpp"

#include <cstdint>
#include <iterator>
#include <vector>

#include "digest_contract.hpp"

namespace {

using schemehash_test::DigestVector;

// RFC 1320, appendix A.5: the test suite, all seven messages.
const DigestVector md4_rfc1320[] = {
    {"RFC 1320: empty", "", 1, "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {"RFC 1320: a", "a", 1, "bde52cb31de33e46245e05fbdbd6fb24"},
    {"RFC 1320: abc", "abc", 1, "a448017aaf21d8525fc10ae87aa6729d"},
    {"RFC 1320: message digest", "message digest", 1, "d9130a8164549fe818874806e1c7014b"},
    {"RFC 1320: a..z", "abcdefghijklmnopqrstuvwxyz", 1, "d79e1c308aa5bbcdeea8ed63df412da9"},
    {"RFC 1320: A..Za..z0..9", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
     "043f8582f241db351ce627e153e7f0e4"},
    {"RFC 1320: 8 x 1234567890", "1234567890", 8, "e33b4ddc9c38f2199c3e7b164fcc0536"},
};

// Lengths around the block edges ("a" repeated), digests from
// `openssl dgst -md4 -provider legacy -provider default`.
const DigestVector md4_block_edges[] = {
    {"openssl: 55 x a", "a", 55, "c889c81dd86c4d2e025778944ea02881"},
    {"openssl: 56 x a", "a", 56, "d5f9a9e9257077a5f08b0b92f348b0ad"},
    {"openssl: 63 x a", "a", 63, "7ea3da77432d44c323671097d1348fc8"},
    {"openssl: 64 x a", "a", 64, "52f5076fabd22680234a3fa9f9dc5732"},
    {"openssl: 65 x a", "a", 65, "330e377bf231f3cacfecc2c182fe7e5b"},
    {"openssl: 119 x a", "a", 119, "e65dd227ccef97fa1d34d70189120f76"},
    {"openssl: 120 x a", "a", 120, "b03ddbd470b47c013e0c7ab2ddd763db"},
    {"openssl: 1000000 x a", "a", 1000000, "bbce80cc6bb65e5c6745e30d4eeca9a4"},
};

struct Md4 {
  using ctx = schemehash::md4_ctx;
  static constexpr std::uint32_t digest_length = schemehash::md4_digest_length;
  static constexpr auto init = schemehash::md4_init;
  static constexpr auto update = schemehash::md4_update;
  static constexpr auto final = schemehash::md4_final;
  static constexpr auto final_hex = schemehash::md4_final_hex;
  static constexpr auto hex = schemehash::md4_hex;
  static constexpr auto base64 = schemehash::md4_base64;
  static constexpr bool final_wipes_context = true;

  static constexpr auto transform = schemehash::md4_transform;
  static constexpr std::uint32_t state_words = 4;
  static constexpr bool big_endian = false;

  static std::vector<DigestVector> vectors() {
    std::vector<DigestVector> all(std::begin(md4_rfc1320), std::end(md4_rfc1320));
    all.insert(all.end(), std::begin(md4_block_edges), std::end(md4_block_edges));
    return all;
  }
};

}  // namespace

namespace schemehash_test {
INSTANTIATE_TYPED_TEST_SUITE_P(Md4, DigestContract, ::Md4);
INSTANTIATE_TYPED_TEST_SUITE_P(Md4, BitCountContract, ::Md4);
}  // namespace schemehash_test
