// Every digest gives the same result whatever the chunking: the input's first
// bytes choose piece sizes, the rest is the message, and the chunked digest
// must equal the one-shot digest of the whole message.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "digest_traits.hpp"
#include "fuzz_input.hpp"

namespace {

template <class D>
void check(const std::vector<std::uint32_t>& pieces, const std::vector<std::uint8_t>& msg) {
  typename D::ctx one;
  D::init(&one);
  D::update(&one, msg.data(), static_cast<std::uint32_t>(msg.size()));
  std::uint8_t whole[D::digest_length];
  D::final(whole, &one);

  // Pieces repeat in turn (zero-length ones included) for a bounded number of
  // rounds; whatever is left then goes in one piece.
  typename D::ctx ctx;
  D::init(&ctx);
  std::size_t at = 0;
  for (std::size_t k = 0; at < msg.size(); ++k) {
    std::size_t len = msg.size() - at;
    if (!pieces.empty() && k < 64 * pieces.size() && pieces[k % pieces.size()] < len) {
      len = pieces[k % pieces.size()];
    }
    D::update(&ctx, msg.data() + at, static_cast<std::uint32_t>(len));
    at += len;
  }
  std::uint8_t chunked[D::digest_length];
  D::final(chunked, &ctx);
  if (std::memcmp(whole, chunked, D::digest_length) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  schemehash_fuzz::Input in{data, size};
  std::vector<std::uint32_t> pieces(in.take(1) % 8);
  for (auto& p : pieces) p = in.take(1);
  const std::vector<std::uint8_t> msg(in.data, in.data + in.size);

  check<schemehash_test::Md4>(pieces, msg);
  check<schemehash_test::Md5>(pieces, msg);
  check<schemehash_test::Rmd160>(pieces, msg);
  check<schemehash_test::Sha1>(pieces, msg);
  check<schemehash_test::Sha224>(pieces, msg);
  check<schemehash_test::Sha256>(pieces, msg);
  check<schemehash_test::Sha384>(pieces, msg);
  check<schemehash_test::Sha512>(pieces, msg);
  check<schemehash_test::Blake2b>(pieces, msg);
  return 0;
}
