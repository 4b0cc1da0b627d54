// The scrypt modules on standard input, for scrypt_passlib_check.py: one
// command a line, one answer a line.
//
//   make <password hex> <setting>       the value, or (null)
//   check <password hex> <stored>       0, 1 or -1
//   derive <password hex> <salt hex> <N> <r> <p> <length>   the key in hex, or (null)

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "hex_text.hpp"
#include "schemehash/crypt/scrypt_crypt.hpp"
#include "schemehash/kdf/scrypt.hpp"

namespace {

using schemehash_test::text_of_hex;

const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

}  // namespace

int main() {
  schemehash::scrypt_region region;
  schemehash::scrypt_region_init(&region);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string verb;
    std::string pw_hex;
    in >> verb >> pw_hex;
    const std::string pw = text_of_hex(pw_hex == "-" ? "" : pw_hex);
    const auto pl = static_cast<std::uint32_t>(pw.size());
    if (verb == "make" || verb == "check") {
      std::string text;
      in >> text;
      if (verb == "make") {
        char out[2048];
        const std::int32_t n = schemehash::scrypt_crypt_region_make(&region, bytes(pw), pl,
                                                                    text.c_str(), out, sizeof out);
        std::cout << (n < 0 ? std::string("(null)") : std::string(out)) << '\n';
      } else {
        std::cout << schemehash::scrypt_crypt_region_check(&region, bytes(pw), pl, text.c_str())
                  << '\n';
      }
    } else if (verb == "derive") {
      std::string salt_hex;
      std::uint64_t n = 0;
      std::uint32_t r = 0;
      std::uint32_t p = 0;
      std::uint32_t length = 0;
      in >> salt_hex >> n >> r >> p >> length;
      const std::string salt = text_of_hex(salt_hex == "-" ? "" : salt_hex);
      std::string key(length, '\0');
      const std::int32_t k = schemehash::scrypt_derive(
          &region, bytes(pw), pl, bytes(salt), static_cast<std::uint32_t>(salt.size()), n, r, p,
          reinterpret_cast<std::uint8_t*>(key.data()), length);
      std::cout << (k != 0 ? std::string("(null)") : schemehash_test::to_hex(bytes(key), length))
                << '\n';
    } else {
      std::cout << "?\n";
    }
    std::cout.flush();
  }
  schemehash::scrypt_region_free(&region);
  return 0;
}
