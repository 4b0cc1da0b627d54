#include "schemehash/support/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>

#include "schemehash/support/bytes.hpp"

namespace schemehash {

std::int32_t random_fill(std::uint8_t* out, std::uint32_t n) {
  if (n == 0U) {
    return 0;
  }
  if (out == nullptr) {
    errno = EINVAL;
    return -1;
  }
  std::uint32_t got = 0;
  while (got < n) {
    const ssize_t r = getrandom(out + got, static_cast<std::size_t>(n - got), 0);
    if (r > 0) {
      got += static_cast<std::uint32_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else {
      // getrandom never returns 0 for a request of at least one byte; should
      // it, no progress is made, and that is a failure like any other.
      const int error = r == 0 ? EIO : errno;
      mem_zero(out, n);
      errno = error;
      return -1;
    }
  }
  return 0;
}

}  // namespace schemehash
