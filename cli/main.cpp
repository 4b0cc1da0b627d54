// schemehash PASSWORD
//
// Prints the four unsalted scheme lines of PASSWORD, "{MD4}", "{MD5}",
// "{RMD160}" and "{SHA}" each followed by the Base64 of the raw digest, and
// exits 0. Any other number of arguments prints "Only one Parameter" and
// exits 1. A write to standard output that fails exits 2 with one line on
// standard error, so that a full disk never passes for a stored hash.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "schemehash/digest/md4.hpp"
#include "schemehash/digest/md5.hpp"
#include "schemehash/digest/rmd160.hpp"
#include "schemehash/digest/sha1.hpp"
#include "schemehash/support/bytes.hpp"

namespace {

constexpr std::uint32_t line_capacity = 100;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("Only one Parameter\n");
    std::exit(1);
  }

  // The password is hashed in place, byte for byte up to its NUL.
  const auto* password = reinterpret_cast<const std::uint8_t*>(argv[1]);
  const std::uint32_t len = schemehash::str_length(argv[1]);
  char line[line_capacity];

  std::printf("{MD4}%s\n", schemehash::md4_base64(password, len, line, line_capacity));
  std::printf("{MD5}%s\n", schemehash::md5_base64(password, len, line, line_capacity));
  std::printf("{RMD160}%s\n", schemehash::rmd160_base64(password, len, line, line_capacity));
  std::printf("{SHA}%s\n", schemehash::sha1_base64(password, len, line, line_capacity));

  // printf's results say little: buffered output fails only when flushed.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    const int error = errno;
    std::fprintf(stderr, "schemehash: cannot write to standard output: %s\n", std::strerror(error));
    std::exit(2);
  }
  std::exit(0);
}
