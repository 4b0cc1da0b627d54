// A probe of the programs' password reader, for its tests:
//   password_reader_probe confirm   password_read with two prompts, as a
//                                   program that sets a new password asks
//   password_reader_probe lines     password_next_line until the end
// Prints what each read gave on standard output, a password as hex digits in
// brackets; exits 0 when every read succeeded, 2 otherwise.

#include <cstdio>
#include <cstring>

#include "cli/password_reader.hpp"

namespace {

using schemehash::cli::password_result;
using schemehash::cli::password_status;

bool report(const password_result& r) {
  switch (r.status) {
    case password_status::ok:
      std::printf("ok [");
      for (std::uint32_t i = 0; i < r.length; ++i) std::printf("%02x", r.bytes[i]);
      std::printf("]\n");
      return true;
    case password_status::end:
      std::printf("end\n");
      return true;
    case password_status::failed:
      std::printf("failed: %s\n", std::strerror(r.error));
      return false;
    case password_status::too_long:
      std::printf("too long\n");
      return false;
    case password_status::mismatch:
      std::printf("mismatch\n");
      return false;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  bool good = false;
  if (argc == 2 && std::strcmp(argv[1], "confirm") == 0) {
    good = report(schemehash::cli::password_read("New password: ", "Re-enter new password: "));
  } else if (argc == 2 && std::strcmp(argv[1], "lines") == 0) {
    for (;;) {
      const password_result r = schemehash::cli::password_next_line();
      good = report(r);
      if (!good || r.status == password_status::end) break;
    }
  } else {
    std::fprintf(stderr, "usage: password_reader_probe confirm|lines\n");
  }
  schemehash::cli::password_wipe();
  return good ? 0 : 2;
}
