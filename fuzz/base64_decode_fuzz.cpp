// The decoder on arbitrary text: it never reads past the terminator (the text
// sits at the very end of a heap block) and never writes at or beyond dstcap
// (the destination is a heap block of exactly dstcap bytes); counting and
// writing agree; and decoding the encoder's text of any bytes gives them back.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_input.hpp"
#include "schemehash/codec/base64.hpp"

namespace {

void check_text(const std::uint8_t* bytes, std::size_t size, std::uint32_t dstcap) {
  char* text = static_cast<char*>(std::malloc(size + 1));
  std::memcpy(text, bytes, size);
  text[size] = '\0';

  const std::int32_t counted = schemehash::base64_decode(text, nullptr, 0);
  auto* dst = static_cast<std::uint8_t*>(std::malloc(dstcap == 0 ? 1 : dstcap));
  const std::int32_t written = schemehash::base64_decode(text, dst, dstcap);

  // Writing succeeds only where counting does, with the same count.
  if (written >= 0 && written != counted) std::abort();
  if (counted < 0 && written >= 0) std::abort();

  if (counted >= 0) {
    // With room for the count and the pad byte, writing fails only on
    // leftover bits; a smaller capacity only ever fails for want of room.
    const auto roomy_cap = static_cast<std::uint32_t>(counted) + 1;
    std::vector<std::uint8_t> roomy(roomy_cap);
    const std::int32_t ample = schemehash::base64_decode(text, roomy.data(), roomy_cap);
    if (ample >= 0 && ample != counted) std::abort();
    if (dstcap >= roomy_cap && written != ample) std::abort();
    if (written >= 0 && std::memcmp(dst, roomy.data(), static_cast<std::size_t>(written)) != 0) {
      std::abort();
    }
  }
  std::free(dst);
  std::free(text);
}

void check_round_trip(const std::uint8_t* bytes, std::size_t size) {
  const auto n = static_cast<std::uint32_t>(size);
  std::vector<char> text(4 * ((size + 2) / 3) + 1);
  if (schemehash::base64_encode(bytes, n, text.data(), static_cast<std::uint32_t>(text.size())) <
      0) {
    std::abort();
  }
  const std::uint32_t cap = n % 3 == 0 ? n : n + 1;
  std::vector<std::uint8_t> back(cap + 1);
  if (schemehash::base64_decode(text.data(), back.data(), cap) != static_cast<std::int32_t>(n)) {
    std::abort();
  }
  if (n != 0 && std::memcmp(back.data(), bytes, n) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  schemehash_fuzz::Input in{data, size};
  const std::uint32_t dstcap = in.take(2) % 2048;
  check_text(in.data, in.size, dstcap);
  check_round_trip(in.data, in.size);
  return 0;
}
