#include "schemehash/support/random.hpp"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// This binary is linked with -Wl,--wrap=getrandom: the library's calls come
// here first. Each call takes the next action of `script` ('p' passes the
// call on, 's' passes on at most `short_read` bytes of it, 'i' fails with
// EINTR, 'e' fails with `error`, 'z' returns 0); once the script is used up,
// every call is passed on. What the real source gave is kept in `delivered`.
extern "C" ssize_t __real_getrandom(void* buf, std::size_t len, unsigned flags);

namespace fake {
std::string script;
std::size_t short_read = 1;
int error = 0;
std::size_t calls = 0;
std::vector<unsigned> flags;
std::string delivered;
}  // namespace fake

extern "C" ssize_t __wrap_getrandom(void* buf, std::size_t len, unsigned flags) {
  const char action = fake::calls < fake::script.size() ? fake::script[fake::calls] : 'p';
  ++fake::calls;
  fake::flags.push_back(flags);
  switch (action) {
    case 'i':
      errno = EINTR;
      return -1;
    case 'e':
      errno = fake::error;
      return -1;
    case 'z':
      return 0;
    case 's':
      len = len < fake::short_read ? len : fake::short_read;
      break;
    default:
      break;
  }
  const ssize_t r = __real_getrandom(buf, len, flags);
  if (r > 0) fake::delivered.append(static_cast<const char*>(buf), static_cast<std::size_t>(r));
  return r;
}

namespace {

using schemehash::random_fill;

constexpr std::size_t guard = 16;

// A buffer of `n` bytes with `guard` bytes of '#' on both sides, and the
// whole filled with '#'.
struct Guarded {
  explicit Guarded(std::size_t n) : size(n), area(n + 2 * guard, '#') {}
  std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(area.data()) + guard; }
  std::string bytes() const { return area.substr(guard, size); }
  bool guards_intact() const {
    return area.substr(0, guard) == std::string(guard, '#') &&
           area.substr(guard + size) == std::string(guard, '#');
  }
  std::size_t size;
  std::string area;
};

TEST(Random, FillsExactlyTheBytesAskedFromTheKernelsSource) {
  for (const std::size_t n : {1U, 2U, 15U, 16U, 17U, 255U, 256U, 4096U, 65537U}) {
    SCOPED_TRACE(::testing::Message() << n << " bytes");
    fake::calls = 0;
    fake::delivered.clear();
    fake::flags.clear();
    Guarded buf(n);
    EXPECT_EQ(random_fill(buf.data(), static_cast<std::uint32_t>(n)), 0);
    EXPECT_TRUE(buf.guards_intact());
    EXPECT_EQ(buf.bytes(), fake::delivered);
    EXPECT_EQ(fake::calls, 1U);
    EXPECT_EQ(fake::flags, std::vector<unsigned>{0U});
  }
}

// 2^-256 is the chance that two honest fills of 32 bytes are equal, and that
// one is all zero.
TEST(Random, TwoFillsDiffer) {
  Guarded a(32);
  Guarded b(32);
  ASSERT_EQ(random_fill(a.data(), 32), 0);
  ASSERT_EQ(random_fill(b.data(), 32), 0);
  EXPECT_NE(a.bytes(), b.bytes());
  EXPECT_NE(a.bytes(), std::string(32, '\0'));
  EXPECT_TRUE(a.guards_intact());
  EXPECT_TRUE(b.guards_intact());
}

TEST(Random, ZeroBytesTouchNothingAndAskNothing) {
  Guarded buf(8);
  EXPECT_EQ(random_fill(buf.data(), 0), 0);
  EXPECT_EQ(random_fill(nullptr, 0), 0);
  EXPECT_EQ(buf.bytes(), std::string(8, '#'));
  EXPECT_EQ(fake::calls, 0U);
}

TEST(Random, NullOutputIsRefusedWithoutAsking) {
  errno = 0;
  EXPECT_EQ(random_fill(nullptr, 16), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(fake::calls, 0U);
}

// Interrupted calls are made again and short reads continued where they
// ended, until every byte is had.
TEST(Random, RetriesInterruptedCallsAndContinuesShortReads) {
  struct Case {
    const char* script;
    std::size_t short_read;
    std::size_t n;
    std::size_t calls;
  };
  const Case cases[] = {
      {"i", 1, 16, 2},        {"iiiii", 1, 16, 6}, {"s", 5, 16, 2},
      {"sss", 5, 16, 4},      {"ssss", 4, 16, 4},  {"ssssssss", 1, 8, 8},
      {"isisisis", 3, 16, 9}, {"siiis", 7, 20, 6}, {"sssssssssssssssss", 1, 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.script << " reading at most " << c.short_read);
    fake::script = c.script;
    fake::short_read = c.short_read;
    fake::calls = 0;
    fake::delivered.clear();
    Guarded buf(c.n);
    EXPECT_EQ(random_fill(buf.data(), static_cast<std::uint32_t>(c.n)), 0);
    EXPECT_EQ(fake::calls, c.calls);
    EXPECT_EQ(buf.bytes(), fake::delivered);
    EXPECT_TRUE(buf.guards_intact());
  }
}

// Any other failure fails the fill: -1 with getrandom's errno, the bytes
// zero (also those that an earlier short read gave), and no further call.
TEST(Random, FailsOnAnyOtherErrorWithZeroBytesAndNoOtherSource) {
  struct Case {
    const char* script;
    int error;
    std::size_t calls;
    int errno_after;
  };
  const Case cases[] = {
      {"e", ENOSYS, 1, ENOSYS},  {"e", EIO, 1, EIO},        {"se", EFAULT, 2, EFAULT},
      {"ie", EAGAIN, 2, EAGAIN}, {"ssie", EPERM, 4, EPERM}, {"z", 0, 1, EIO},
      {"sz", 0, 2, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.script << " errno " << c.error);
    fake::script = c.script;
    fake::short_read = 3;
    fake::error = c.error;
    fake::calls = 0;
    errno = 0;
    Guarded buf(16);
    EXPECT_EQ(random_fill(buf.data(), 16), -1);
    EXPECT_EQ(errno, c.errno_after);
    EXPECT_EQ(fake::calls, c.calls);
    EXPECT_EQ(buf.bytes(), std::string(16, '\0'));
    EXPECT_TRUE(buf.guards_intact());
  }
}

}  // namespace
