// MD5 (RFC 1321): the shared digest contract and the bit-count contract.

#include "schemehash/digest/md5.hpp"

#include <cstdint>
#include <iterator>
#include <vector>

#include "digest_contract.hpp"

namespace {

using schemehash_test::DigestVector;

// RFC 1321, appendix A.5: the test suite, all seven messages.
const DigestVector md5_rfc1321[] = {
    {"RFC 1321: empty", "", 1, "d41d8cd98f00b204e9800998ecf8427e"},
    {"RFC 1321: a", "a", 1, "0cc175b9c0f1b6a831c399e269772661"},
    {"RFC 1321: abc", "abc", 1, "900150983cd24fb0d6963f7d28e17f72"},
    {"RFC 1321: message digest", "message digest", 1, "f96b697d7cb7938d525a2f31aaf161d0"},
    {"RFC 1321: a..z", "abcdefghijklmnopqrstuvwxyz", 1, "c3fcd3d76192e4007dfb496cca67e13b"},
    {"RFC 1321: A..Za..z0..9", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"RFC 1321: 8 x 1234567890", "1234567890", 8, "57edf4a22be3c955ac49da2e2107b67a"},
};

// Lengths around the block edges ("a" repeated), digests from `openssl dgst -md5`.
const DigestVector md5_block_edges[] = {
    {"openssl: 55 x a", "a", 55, "ef1772b6dff9a122358552954ad0df65"},
    {"openssl: 56 x a", "a", 56, "3b0c8ac703f828b04c6c197006d17218"},
    {"openssl: 63 x a", "a", 63, "b06521f39153d618550606be297466d5"},
    {"openssl: 64 x a", "a", 64, "014842d480b571495a4a0363793f7367"},
    {"openssl: 65 x a", "a", 65, "c743a45e0d2e6a95cb859adae0248435"},
    {"openssl: 119 x a", "a", 119, "8a7bd0732ed6a28ce75f6dabc90e1613"},
    {"openssl: 120 x a", "a", 120, "5f61c0ccad4cac44c75ff505e1f1e537"},
    {"openssl: 1000000 x a", "a", 1000000, "7707d6ae4e027c70eea2a935c2296f21"},
};

struct Md5 {
  using ctx = schemehash::md5_ctx;
  static constexpr std::uint32_t digest_length = schemehash::md5_digest_length;
  static constexpr auto init = schemehash::md5_init;
  static constexpr auto update = schemehash::md5_update;
  static constexpr auto final = schemehash::md5_final;
  static constexpr auto final_hex = schemehash::md5_final_hex;
  static constexpr auto hex = schemehash::md5_hex;
  static constexpr auto base64 = schemehash::md5_base64;
  static constexpr bool final_wipes_context = true;

  static constexpr auto transform = schemehash::md5_transform;
  static constexpr std::uint32_t state_words = 4;
  static constexpr bool big_endian = false;

  static std::vector<DigestVector> vectors() {
    std::vector<DigestVector> all(std::begin(md5_rfc1321), std::end(md5_rfc1321));
    all.insert(all.end(), std::begin(md5_block_edges), std::end(md5_block_edges));
    return all;
  }
};

}  // namespace

namespace schemehash_test {
INSTANTIATE_TYPED_TEST_SUITE_P(Md5, DigestContract, ::Md5);
INSTANTIATE_TYPED_TEST_SUITE_P(Md5, BitCountContract, ::Md5);
}  // namespace schemehash_test
