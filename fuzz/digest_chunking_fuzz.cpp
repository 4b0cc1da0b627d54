// Every digest gives the same result whatever the chunking: the input's first
// bytes choose piece sizes, the rest is the message, and the chunked digest
// must equal the one-shot digest of the whole message.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_input.hpp"
#include "schemehash/schemehash.hpp"

namespace {

template <class Ctx, class Init, class Update, class Final>
void check(const std::vector<std::uint32_t>& pieces, const std::vector<std::uint8_t>& msg,
           std::size_t n, Init init, Update update, Final final) {
  Ctx one;
  init(&one);
  update(&one, msg.data(), static_cast<std::uint32_t>(msg.size()));
  std::uint8_t whole[20];
  final(whole, &one);

  // Pieces repeat in turn (zero-length ones included) for a bounded number of
  // rounds; whatever is left then goes in one piece.
  Ctx ctx;
  init(&ctx);
  std::size_t at = 0;
  for (std::size_t k = 0; at < msg.size(); ++k) {
    std::size_t len = msg.size() - at;
    if (!pieces.empty() && k < 64 * pieces.size() && pieces[k % pieces.size()] < len) {
      len = pieces[k % pieces.size()];
    }
    update(&ctx, msg.data() + at, static_cast<std::uint32_t>(len));
    at += len;
  }
  std::uint8_t chunked[20];
  final(chunked, &ctx);
  if (std::memcmp(whole, chunked, n) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  schemehash_fuzz::Input in{data, size};
  std::vector<std::uint32_t> pieces(in.take(1) % 8);
  for (auto& p : pieces) p = in.take(1);
  const std::vector<std::uint8_t> msg(in.data, in.data + in.size);

  using namespace schemehash;
  check<md4_ctx>(pieces, msg, 16, md4_init, md4_update, md4_final);
  check<md5_ctx>(pieces, msg, 16, md5_init, md5_update, md5_final);
  check<rmd160_ctx>(pieces, msg, 20, rmd160_init, rmd160_update, rmd160_final);
  check<sha1_ctx>(pieces, msg, 20, sha1_init, sha1_update, sha1_final);
  return 0;
}
