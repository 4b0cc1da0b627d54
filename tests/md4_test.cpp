// MD4 (RFC 1320): the shared digest contract and the bit-count contract.

#include "schemehash/digest/md4.hpp"

#include <cstdint>
#include <iterator>
#include <vector>

#include "digest_contract.hpp"

namespace {

using schemehash_test::DigestVector;

// RFC 1320, appendix A.5: the test suite, all seven messages; then one
// million "a", its digest from `openssl dgst -md4`.
const DigestVector md4_rfc1320[] = {
    {"RFC 1320: empty", "", 1, "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {"RFC 1320: a", "a", 1, "bde52cb31de33e46245e05fbdbd6fb24"},
    {"RFC 1320: abc", "abc", 1, "a448017aaf21d8525fc10ae87aa6729d"},
    {"RFC 1320: message digest", "message digest", 1, "d9130a8164549fe818874806e1c7014b"},
    {"RFC 1320: a..z", "abcdefghijklmnopqrstuvwxyz", 1, "d79e1c308aa5bbcdeea8ed63df412da9"},
    {"RFC 1320: A..Za..z0..9", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
     "043f8582f241db351ce627e153e7f0e4"},
    {"RFC 1320: 8 x 1234567890", "1234567890", 8, "e33b4ddc9c38f2199c3e7b164fcc0536"},
    {"openssl: 1000000 x a", "a", 1000000, "bbce80cc6bb65e5c6745e30d4eeca9a4"},
};

struct Md4 : schemehash_test::Md4 {
  static std::vector<DigestVector> vectors() {
    return {std::begin(md4_rfc1320), std::end(md4_rfc1320)};
  }
};

}  // namespace

namespace schemehash_test {
INSTANTIATE_TYPED_TEST_SUITE_P(Md4, DigestContract, ::Md4);
INSTANTIATE_TYPED_TEST_SUITE_P(Md4, BitCountContract, ::Md4);
}  // namespace schemehash_test
