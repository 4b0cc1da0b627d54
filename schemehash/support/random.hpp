#pragma once

// Bytes from the kernel's random source, for salts.

#include <cstdint>

namespace schemehash {

// Fills the `n` bytes at `out` from the kernel's random source, getrandom(2)
// with no flags (the pool that /dev/urandom reads, which waits only until the
// kernel has first seeded it), and returns 0. A call cut short by a signal
// (EINTR) is made again and a short read is continued, until all `n` bytes
// are had. On any other failure of getrandom it returns -1 with errno as
// getrandom left it (ENOSYS on a kernel without the call, for one), and the
// `n` bytes at `out` are then zero: no other source stands in. A null `out`
// with an `n` that is not 0 gives -1 (errno EINVAL); an `n` of 0 returns 0 and
// touches nothing. Nothing allocates.
std::int32_t random_fill(std::uint8_t* out, std::uint32_t n);

}  // namespace schemehash
