// Names the machine the suite really runs on, so that a log shows which
// target was exercised (a cross build runs under an emulator), and checks
// that the byte order is the one that target must have.

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <bit>
#include <cstdio>
#include <string>

namespace {

TEST(Platform, NamesTheMachineAndItsByteOrder) {
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  const bool big = std::endian::native == std::endian::big;
  std::printf("running on %s, %s-endian, %zu-bit pointers\n", u.machine, big ? "big" : "little",
              sizeof(void*) * 8);
  RecordProperty("machine", u.machine);

  const std::string target = SCHEMEHASH_TARGET_PROCESSOR;
  if (target == "s390x") {
    EXPECT_TRUE(big);
    EXPECT_STREQ(u.machine, "s390x");
  }
  if (SCHEMEHASH_TARGET_POINTER_BITS == 32) {
    EXPECT_EQ(sizeof(void*), 4U);
  }
}

}  // namespace
