// MD5 (RFC 1321): the shared digest contract and the bit-count contract.

#include "schemehash/digest/md5.hpp"

#include <cstdint>
#include <iterator>
#include <vector>

#include "digest_contract.hpp"

namespace {

using schemehash_test::DigestVector;

// RFC 1321, appendix A.5: the test suite, all seven messages; then one
// million "a", its digest from `openssl dgst -md5`.
const DigestVector md5_rfc1321[] = {
    {"RFC 1321: empty", "", 1, "d41d8cd98f00b204e9800998ecf8427e"},
    {"RFC 1321: a", "a", 1, "0cc175b9c0f1b6a831c399e269772661"},
    {"RFC 1321: abc", "abc", 1, "900150983cd24fb0d6963f7d28e17f72"},
    {"RFC 1321: message digest", "message digest", 1, "f96b697d7cb7938d525a2f31aaf161d0"},
    {"RFC 1321: a..z", "abcdefghijklmnopqrstuvwxyz", 1, "c3fcd3d76192e4007dfb496cca67e13b"},
    {"RFC 1321: A..Za..z0..9", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"RFC 1321: 8 x 1234567890", "1234567890", 8, "57edf4a22be3c955ac49da2e2107b67a"},
    {"openssl: 1000000 x a", "a", 1000000, "7707d6ae4e027c70eea2a935c2296f21"},
};

struct Md5 : schemehash_test::Md5 {
  static std::vector<DigestVector> vectors() {
    return {std::begin(md5_rfc1321), std::end(md5_rfc1321)};
  }
};

}  // namespace

namespace schemehash_test {
INSTANTIATE_TYPED_TEST_SUITE_P(Md5, DigestContract, ::Md5);
INSTANTIATE_TYPED_TEST_SUITE_P(Md5, BitCountContract, ::Md5);
}  // namespace schemehash_test
