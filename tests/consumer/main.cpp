// Hashes a known password through the installed library and compares the
// results with its MD5 (RFC 1321) and SHA-1 (FIPS 180-1) digests as md5sum and
// sha1sum compute them, and with the SHA-256-crypt value the system's crypt
// library makes for it; then checks and reads that value back. Exit status 0
// on a match, 1 on any difference.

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
  schemehash::scheme_params params{};
  params.salt_text = "saltsalt";
  char value[schemehash::scheme_value_capacity];
  schemehash::scheme_error error{};
  if (schemehash::scheme_make(schemehash::scheme_id::sha256_crypt, &params, bytes, len, value,
                              sizeof value, &error) < 0) {
    value[0] = '\0';
  }
  failures +=
      expect("scheme_make", value, "$5$saltsalt$myjXcpMpE2Ofk7fj9hqyNYSn6lmWG4Mqnjx.KIRRr4/");
  schemehash::scheme_info info{};
  if (schemehash::scheme_verify(bytes, len, value) != 0 ||
      schemehash::scheme_identify(value, &info) != 0 || info.rounds != 5000) {
    std::fprintf(stderr, "scheme_verify or scheme_identify: the value made does not read back\n");
    ++failures;
  }
  if (failures != 0) {
    return 1;
  }
  std::printf("schemehash consumer: md5_base64, sha1_hex and the scheme calls match\n");
  return 0;
}
