// The encoder's capacity rule for any (srclen, dstcap): the result is the
// text length when text and NUL fit and -1 otherwise, exactly the whole groups
// that fit are written, and nothing at or beyond dstcap (the destination is a
// heap block of exactly dstcap bytes, so the sanitizer sees any stray write).

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_input.hpp"
#include "schemehash/codec/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  schemehash_fuzz::Input in{data, size};
  const std::uint32_t dstcap = in.take(2) % 1200;
  const std::vector<std::uint8_t> src(in.data, in.data + in.size);
  const auto srclen = static_cast<std::uint32_t>(src.size());
  const std::uint32_t textlen = 4 * ((srclen + 2) / 3);

  std::vector<char> reference(textlen + 1);
  if (schemehash::base64_encode(src.data(), srclen, reference.data(), textlen + 1) !=
      static_cast<std::int32_t>(textlen)) {
    std::abort();
  }

  char* dst = static_cast<char*>(std::malloc(dstcap == 0 ? 1 : dstcap));
  std::memset(dst, '#', dstcap);
  const std::int32_t r = schemehash::base64_encode(src.data(), srclen, dst, dstcap);
  const bool fits = textlen < dstcap;
  if (r != (fits ? static_cast<std::int32_t>(textlen) : -1)) std::abort();
  const std::uint32_t written =
      fits ? textlen + 1 : (textlen < dstcap / 4 * 4 ? textlen : dstcap / 4 * 4);
  if (std::memcmp(dst, reference.data(), written) != 0) std::abort();
  for (std::uint32_t i = written; i < dstcap; ++i) {
    if (dst[i] != '#') std::abort();
  }
  std::free(dst);
  return 0;
}
