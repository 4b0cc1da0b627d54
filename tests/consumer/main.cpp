// Hashes a known password through the installed library and compares the
// results with its MD5 (RFC 1321) and SHA-1 (FIPS 180-1) digests as md5sum and
// sha1sum compute them. Exit status 0 on a match, 1 on any difference.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <schemehash/schemehash.hpp>

namespace {

int expect(const char* what, const char* got, const char* want) {
  if (std::strcmp(got, want) == 0) {
    return 0;
  }
  std::fprintf(stderr, "%s: got \"%s\", want \"%s\"\n", what, got, want);
  return 1;
}

}  // namespace

int main() {
  static const char password[] = "correct horse";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(password);
  const std::uint32_t len = schemehash::str_length(password);

  char base64[32];
  char hex[2 * schemehash::sha1_digest_length + 1];
  int failures = 0;
  failures += expect("md5_base64", schemehash::md5_base64(bytes, len, base64, sizeof base64),
                     "PLTnMmMfR+brlh80VUt83g==");
  failures += expect("sha1_hex", schemehash::sha1_hex(bytes, len, hex),
                     "2f9e53523b62abc141a2b4d6019d23cba835dbd0");
  if (failures != 0) {
    return 1;
  }
  std::printf("schemehash consumer: md5_base64 and sha1_hex match\n");
  return 0;
}
