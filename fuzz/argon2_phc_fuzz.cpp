// Argon2's PHC strings. With the first byte even, the rest chooses small
// parameters, a salt and a password: the string that argon2_phc_make writes
// must check as 0 for that password and as 1 for another. With it odd, the
// rest is a text for argon2_phc_check, which must answer -1, 0 or 1 and read
// nothing past the NUL; texts that ask for more than 256 KiB or 3 passes are
// left out, as they only cost time.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "schemehash/kdf/argon2.hpp"

namespace {

// The decimal number after `key` in `text`, or 0 when there is none.
unsigned long number_after(const std::string& text, const char* key) {
  const std::size_t at = text.find(key);
  return at == std::string::npos ? 0
                                 : std::strtoul(text.c_str() + at + std::strlen(key), nullptr, 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  schemehash_fuzz::Input in{data, size};
  if (in.take(1) % 2 == 1) {
    const std::string text(reinterpret_cast<const char*>(in.data), in.size);
    if (text.find('\0') != std::string::npos || number_after(text, "m=") > 256 ||
        number_after(text, "t=") > 3 || text.find("m=0") != std::string::npos) {
      return 0;
    }
    const std::int32_t r = schemehash::argon2_phc_check(
        reinterpret_cast<const std::uint8_t*>("password"), 8, text.c_str());
    if (r < -1 || r > 1) std::abort();
    return 0;
  }

  const std::uint32_t lanes = 1 + in.take(1) % 3;
  schemehash::argon2_params params = {};
  params.type = static_cast<schemehash::argon2_type>(in.take(1) % 3);
  params.lanes = lanes;
  params.memory_kib = 8 * lanes + in.take(1) % 57;
  params.passes = 1 + in.take(1) % 2;
  const std::uint32_t tag_length = 4 + in.take(1) % 60;
  // The PHC string carries a salt of at least 8 bytes (RFC 9106 section 3.1).
  const std::uint32_t salt_length = schemehash::argon2_phc_min_salt_length + in.take(1) % 25;
  std::vector<std::uint8_t> salt(salt_length);
  for (auto& b : salt) b = static_cast<std::uint8_t>(in.take(1));
  params.salt = salt.data();
  params.salt_length = salt_length;
  std::vector<std::uint8_t> password(in.data, in.data + in.size);
  const auto length = static_cast<std::uint32_t>(password.size());

  char phc[400];
  if (schemehash::argon2_phc_make(&params, password.data(), length, tag_length, phc, sizeof phc) <=
      0) {
    std::abort();
  }
  if (schemehash::argon2_phc_check(password.data(), length, phc) != 0) std::abort();
  password.push_back(0);
  if (schemehash::argon2_phc_check(password.data(), length + 1, phc) != 1) std::abort();
  return 0;
}
