#include "schemehash/codec/hex.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// RFC 4648, section 10: BASE16("foobar") = "666F6F626172", read in either
// case; and every refusal, with nothing read past the digits given.
TEST(Hex, DecodeReadsEitherCaseAndRefusesWhatIsNoHex) {
  std::uint8_t out[8];
  EXPECT_EQ(schemehash::hex_decode("666F6F626172", 12, out, sizeof out), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "foobar");
  EXPECT_EQ(schemehash::hex_decode("666f6f626172", 12, out, sizeof out), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "foobar");
  EXPECT_EQ(schemehash::hex_decode("00ff", 4, out, sizeof out), 2);
  EXPECT_EQ(out[0], 0x00);
  EXPECT_EQ(out[1], 0xff);
  EXPECT_EQ(schemehash::hex_decode("", 0, out, 0), 0);
  // Only the digits given are read: what follows them is not looked at.
  EXPECT_EQ(schemehash::hex_decode("41zz", 2, out, sizeof out), 1);
  EXPECT_EQ(out[0], 'A');
  const struct {
    const char* why;
    const char* text;
    std::uint32_t chars;
    std::uint32_t cap;
  } refused[] = {
      {"an odd count", "666", 3, 8},
      {"a 'g'", "6g", 2, 8},
      {"a blank", "6 ", 2, 8},
      {"a sign", "+6", 2, 8},
      {"more bytes than room", "6666", 4, 1},
      {"a NUL among the digits", "6\0", 2, 8},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(schemehash::hex_decode(r.text, r.chars, out, r.cap), -1);
  }
}

TEST(Hex, EncodeAndDecodeRoundTripEveryByte) {
  std::uint8_t all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  char text[512];
  schemehash::hex_encode(text, all, 256);
  std::uint8_t back[256];
  ASSERT_EQ(schemehash::hex_decode(text, 512, back, sizeof back), 256);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 256),
            std::string(reinterpret_cast<char*>(all), 256));
}

}  // namespace
