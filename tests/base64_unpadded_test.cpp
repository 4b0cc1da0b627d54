#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "schemehash/codec/base64.hpp"

namespace {

// RFC 4648, section 10, without the pads (section 3.2 allows leaving them
// out where the length is known), in the standard alphabet and with "." for
// "+" as OpenLDAP's PBKDF2 layout writes it.
TEST(Base64Unpadded, Rfc4648VectorsBothWaysInBothAlphabets) {
  const struct {
    const char* bytes;
    const char* text;
  } vectors[] = {{"", ""},           {"f", "Zg"},          {"fo", "Zm8"},         {"foo", "Zm9v"},
                 {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.bytes);
    const std::string b = v.bytes;
    char text[16] = "###############";
    const auto n = static_cast<std::uint32_t>(b.size());
    EXPECT_EQ(schemehash::base64_unpadded_length(n), std::string(v.text).size());
    ASSERT_EQ(schemehash::base64_unpadded_encode(reinterpret_cast<const std::uint8_t*>(b.data()), n,
                                                 '+', text, sizeof text),
              static_cast<std::int32_t>(std::string(v.text).size()));
    EXPECT_STREQ(text, v.text);
    std::uint8_t out[8];
    const auto chars = static_cast<std::uint32_t>(std::string(v.text).size());
    ASSERT_EQ(schemehash::base64_unpadded_decode(v.text, chars, '+', out, sizeof out),
              static_cast<std::int32_t>(n));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), b);
  }
  // 0xfb 0xff gives "+/8" in the standard alphabet and "./8" in OpenLDAP's.
  const std::uint8_t high[] = {0xfb, 0xff};
  char text[8];
  ASSERT_EQ(schemehash::base64_unpadded_encode(high, 2, '.', text, sizeof text), 3);
  EXPECT_STREQ(text, "./8");
  std::uint8_t out[4];
  EXPECT_EQ(schemehash::base64_unpadded_decode("./8", 3, '.', out, sizeof out), 2);
  EXPECT_EQ(out[0], 0xfb);
  EXPECT_EQ(schemehash::base64_unpadded_decode("+/8", 3, '.', out, sizeof out), -1)
      << "\"+\" is not OpenLDAP's alphabet";
  EXPECT_EQ(schemehash::base64_unpadded_decode("./8", 3, '+', out, sizeof out), -1);
}

TEST(Base64Unpadded, RefusesWhatNoEncoderWrites) {
  std::uint8_t out[8];
  const struct {
    const char* why;
    const char* text;
    std::uint32_t cap;
  } refused[] = {
      {"a lone character", "Zm9vY", 8},
      {"leftover bits not zero", "Zh", 8},
      {"a pad", "Zg==", 8},
      {"white space", "Zm 9v", 8},
      {"more bytes than room", "Zm9vYmFy", 5},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(schemehash::base64_unpadded_decode(
                  r.text, static_cast<std::uint32_t>(std::string(r.text).size()), '+', out, r.cap),
              -1);
  }
  // The encoder writes nothing where the text and its NUL do not fit.
  char text[4] = "###";
  const std::uint8_t foo[] = {'f', 'o', 'o'};
  EXPECT_EQ(schemehash::base64_unpadded_encode(foo, 3, '+', text, 4), -1);
  EXPECT_STREQ(text, "###");
  char room[5];
  EXPECT_EQ(schemehash::base64_unpadded_encode(foo, 3, '+', room, 5), 4);
}

}  // namespace
