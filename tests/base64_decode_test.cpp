#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "schemehash/codec/base64.hpp"

namespace {

using schemehash::base64_decode;
using schemehash::str_index;

constexpr std::uint8_t untouched = 0xee;

std::string as_string(const std::uint8_t* p, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

// RFC 4648, section 10, plus the two alphabet characters above 61, every
// group form and text with white space wherever it may stand.
TEST(Base64Decode, ReadsWellFormedText) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  const Case cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"},
      {"AAAA", std::string(3, '\0')},
      {"AAAAAA==", std::string(4, '\0')},
      {"///+", "\xff\xff\xfe"},
      {"++++", "\xfb\xef\xbe"},
      {" \t\r\n", ""},
      {" Z m 9 v ", "foo"},
      {"\tZm\r\n9vYg\n=\r=\t ", "foob"},
      {"Zg= \t\r\n=", "f"},
      {"Zm8= \n", "fo"},
      {"Zm9v\r\nYmFy\r\n", "foobar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.text << '"');
    std::uint8_t dst[16];
    std::memset(dst, untouched, sizeof dst);
    const auto n = static_cast<std::int32_t>(c.bytes.size());
    ASSERT_EQ(base64_decode(c.text, dst, sizeof dst), n);
    EXPECT_EQ(as_string(dst, c.bytes.size()), c.bytes);
    // Pads leave the byte past the content written as zero; without pads
    // nothing past the content is written.
    const bool padded = std::strchr(c.text, '=') != nullptr;
    EXPECT_EQ(dst[n], padded ? 0 : untouched);
    EXPECT_EQ(dst[n + 1], untouched);
    EXPECT_EQ(base64_decode(c.text, nullptr, 0), n);
  }
}

TEST(Base64Decode, RejectsMalformedText) {
  struct Case {
    const char* why;
    std::string text;
  };
  const Case cases[] = {
      {"character outside the alphabet", "Zm-v"},
      {"url-safe character", "Zm_v"},
      {"dot", "Zm9v."},
      {"group cut after one character", "Zm9vY"},
      {"group cut after two characters", "Zg"},
      {"group cut after three characters", "Zm8"},
      {"pad first in the text", "=Zg="},
      {"pad first in a group", "Zm9v=Zg=="},
      {"pad second in a group", "Z==="},
      {"single pad after two characters", "Zg="},
      {"single pad then white space", "Zg= \n"},
      {"data between the two pads", "Zg=A="},
      {"NUL between the two pads", std::string("Zg=\0=", 5)},
      {"third pad", "Zg==="},
      {"second pad after three characters", "Zm8=="},
      {"new group after the pads", "Zg==Zg=="},
      {"data after a single pad", "Zm8=A"},
      {"white space then data after the pads", "Zg== A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::uint8_t dst[16];
    EXPECT_EQ(base64_decode(c.text.c_str(), dst, sizeof dst), -1);
    EXPECT_EQ(base64_decode(c.text.c_str(), nullptr, 0), -1);
  }
}

// Only the four white-space characters, the pad and the alphabet are
// accepted: every other byte fails at the start, inside a group, between the
// pads and after them. Vertical tab, form feed and the bytes from 0x80 on
// are the ones a decoder built on the C library's classification or on
// signed characters lets through.
TEST(Base64Decode, AcceptsNoOtherByteAnywhere) {
  const std::string alphabet = schemehash::base64_alphabet;
  for (int v = 1; v < 256; ++v) {
    const char c = static_cast<char>(v);
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (space || c == '=' || alphabet.find(c) != std::string::npos) {
      continue;
    }
    SCOPED_TRACE(::testing::Message() << "byte " << v);
    const std::string s(1, c);
    for (const std::string& text : {s + "Zg==", "Z" + s + "g==", "Zg=" + s + "=", "Zg==" + s}) {
      std::uint8_t dst[4];
      EXPECT_EQ(base64_decode(text.c_str(), dst, sizeof dst), -1);
      EXPECT_EQ(base64_decode(text.c_str(), nullptr, 0), -1);
    }
  }
  for (const char* text : {" Zg==", "Z\tg==", "Zg=\n=", "Zg==\r"}) {
    std::uint8_t dst[4];
    EXPECT_EQ(base64_decode(text, dst, sizeof dst), 1) << text;
  }
}

// For each text and every capacity up to 12: the count when the capacity
// holds the bytes (and, for a padded text, the byte after them), else -1; no
// byte at or beyond the capacity is written.
TEST(Base64Decode, WritesOnlyWithinTheCapacity) {
  struct Case {
    const char* text;
    std::int32_t count;
    std::uint32_t needed;
  };
  const Case cases[] = {
      {"", 0, 0},         {"Zg==", 1, 2},     {"Zm8=", 2, 3},     {"Zm9v", 3, 3},
      {"Zm9vYg==", 4, 5}, {"Zm9vYmE=", 5, 6}, {"Zm9vYmFy", 6, 6},
  };
  for (const auto& c : cases) {
    for (std::uint32_t cap = 0; cap <= 12; ++cap) {
      SCOPED_TRACE(::testing::Message() << c.text << " dstcap " << cap);
      std::uint8_t dst[16];
      std::memset(dst, untouched, sizeof dst);
      EXPECT_EQ(base64_decode(c.text, dst, cap), cap >= c.needed ? c.count : -1);
      for (std::uint32_t i = cap; i < sizeof dst; ++i) {
        ASSERT_EQ(dst[i], untouched) << "at " << i;
      }
    }
    EXPECT_EQ(base64_decode(c.text, nullptr, 0), c.count);
  }
}

// Bytes are stored whole first and then completed, and what was written
// before a failure stays: "Zm9v" into 2 bytes fails on its third character
// with "f" whole and the second byte holding the high four bits of "o".
TEST(Base64Decode, LeavesWhatItWroteBeforeACapacityFailure) {
  std::uint8_t dst[4];
  std::memset(dst, 0xff, sizeof dst);
  EXPECT_EQ(base64_decode("Zm9v", dst, 2), -1);
  EXPECT_EQ(dst[0], 0x66);
  EXPECT_EQ(dst[1], 0x60);
  EXPECT_EQ(dst[2], 0xff);
  // The buffer's old bits never show through.
  EXPECT_EQ(base64_decode("Zm9v", dst, 3), 3);
  EXPECT_EQ(as_string(dst, 3), "foo");
}

// The low bits of the last data character that make up no whole byte must be
// zero; only a decode into a buffer sees them, a count-only decode does not.
TEST(Base64Decode, RejectsLeftoverBitsOnlyWhenWriting) {
  struct Case {
    const char* text;
    std::int32_t count;
    std::uint8_t partial;  // the byte past the content as left on failure
  };
  const Case cases[] = {
      {"Zh==", 1, 0x10},         // "h" is 33: low four bits 0001
      {"Zv==", 1, 0xf0},         // "v" is 47: low four bits 1111
      {"Zm9=", 2, 0x40},         // "9" is 61: low two bits 01
      {"Zm/=", 2, 0xc0},         // "/" is 63: low two bits 11
      {"Zm9vYh = = ", 4, 0x10},  // the same after white space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::uint8_t dst[8];
    std::memset(dst, untouched, sizeof dst);
    EXPECT_EQ(base64_decode(c.text, dst, sizeof dst), -1);
    EXPECT_EQ(dst[c.count], c.partial);
    EXPECT_EQ(base64_decode(c.text, nullptr, 0), c.count);
  }
}

// Random byte runs through the encoder and back, with and without white space
// put in at random places, into exactly the capacity they need and into one
// byte less. SCHEMEHASH_DECODE_SEED picks another seed.
TEST(Base64Decode, ReturnsTheEncodersBytes) {
  const char* env = std::getenv("SCHEMEHASH_DECODE_SEED");
  const std::uint64_t seed = env != nullptr ? std::strtoull(env, nullptr, 0) : 20260517U;
  std::mt19937_64 rng(seed);
  const char spaces[] = {' ', '\t', '\n', '\r'};
  for (std::uint32_t len = 0; len <= 300; ++len) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " length " << len);
    std::vector<std::uint8_t> src(len);
    for (auto& b : src) b = static_cast<std::uint8_t>(rng());
    std::string text(4 * (len / 3 + 1) + 1, '\0');
    const std::int32_t textlen = schemehash::base64_encode(src.data(), len, text.data(),
                                                           static_cast<std::uint32_t>(text.size()));
    ASSERT_GE(textlen, 0);
    text.resize(static_cast<std::size_t>(textlen));

    std::string spaced;
    for (const char c : text) {
      while (rng() % 4 == 0) spaced += spaces[rng() % 4];
      spaced += c;
    }
    while (rng() % 4 == 0) spaced += spaces[rng() % 4];

    const std::uint32_t cap = len % 3 == 0 ? len : len + 1;
    for (const std::string& t : {text, spaced}) {
      std::vector<std::uint8_t> dst(cap + 1, untouched);
      ASSERT_EQ(base64_decode(t.c_str(), dst.data(), cap), static_cast<std::int32_t>(len)) << t;
      ASSERT_EQ(std::vector<std::uint8_t>(dst.begin(), dst.begin() + len), src) << t;
      ASSERT_EQ(dst[cap], untouched);
      ASSERT_EQ(base64_decode(t.c_str(), nullptr, 0), static_cast<std::int32_t>(len));
      if (cap > 0) {
        ASSERT_EQ(base64_decode(t.c_str(), dst.data(), cap - 1), -1) << t;
      }
    }
  }
}

// The decoder's rules applied one character at a time, as plainly as they
// read: the oracle for the comparison below. Characters are looked up with
// str_index in the alphabet.
std::int32_t model_decode(const char* src, std::uint8_t* dst, std::uint32_t dstcap) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::uint32_t pos = 0;
  std::uint32_t count = 0;
  const char* p = src;
  for (;;) {
    const char c = *p++;
    if (c == '\0') return pos == 0 ? static_cast<std::int32_t>(count) : -1;
    if (space(c)) continue;
    if (c == '=') break;
    const std::uint32_t v = str_index(schemehash::base64_alphabet, c);
    if (v > 63) return -1;
    if (dst != nullptr) {
      const std::uint32_t need = pos == 1 || pos == 2 ? count + 1 : count;
      if (need >= dstcap) return -1;
      if (pos == 0) dst[count] = static_cast<std::uint8_t>(v << 2);
      if (pos == 1) {
        dst[count] = static_cast<std::uint8_t>(dst[count] | (v >> 4));
        dst[count + 1] = static_cast<std::uint8_t>((v & 15) << 4);
      }
      if (pos == 2) {
        dst[count] = static_cast<std::uint8_t>(dst[count] | (v >> 2));
        dst[count + 1] = static_cast<std::uint8_t>((v & 3) << 6);
      }
      if (pos == 3) dst[count] = static_cast<std::uint8_t>(dst[count] | v);
    }
    if (pos != 0) ++count;
    pos = (pos + 1) % 4;
  }
  if (pos < 2) return -1;
  if (pos == 2) {
    char c = *p++;
    while (space(c)) c = *p++;
    if (c != '=') return -1;
  }
  for (char c = *p++; c != '\0'; c = *p++) {
    if (!space(c)) return -1;
  }
  if (dst != nullptr && dst[count] != 0) return -1;
  return static_cast<std::int32_t>(count);
}

// Long random texts, well formed and damaged in every way the rules name
// (white space anywhere, a foreign byte, a pad out of place, a missing end,
// junk after the pads, nonzero leftover bits), decoded into every kind of
// capacity: the result and every byte of the buffer, what a failure leaves
// behind included, are the oracle's. SCHEMEHASH_DECODE_SEED picks another
// seed.
TEST(Base64Decode, AgreesWithTheCharacterByCharacterRules) {
  const char* env = std::getenv("SCHEMEHASH_DECODE_SEED");
  const std::uint64_t seed = env != nullptr ? std::strtoull(env, nullptr, 0) : 20261223U;
  std::mt19937_64 rng(seed);
  const char spaces[] = {' ', '\t', '\n', '\r'};
  const char foreign[] = {'-', '_', '\v', '\f', '\x80', '\xff', '*', '='};
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int round = 0; round < 3000; ++round) {
    const std::uint32_t len = static_cast<std::uint32_t>(rng() % 200);
    std::vector<std::uint8_t> src(len);
    for (auto& b : src) b = static_cast<std::uint8_t>(rng());
    std::string text(4 * (len / 3 + 1) + 1, '\0');
    text.resize(static_cast<std::size_t>(schemehash::base64_encode(
        src.data(), len, text.data(), static_cast<std::uint32_t>(text.size()))));

    switch (rng() % 8) {
      case 0:  // well formed
        break;
      case 1:  // white space
        for (int k = 0; k < 3; ++k) text.insert(pick(text.size() + 1), 1, spaces[pick(4)]);
        break;
      case 2:  // a foreign byte or a pad anywhere
        text.insert(pick(text.size() + 1), 1, foreign[pick(std::size(foreign))]);
        break;
      case 3:  // cut short
        text.resize(pick(text.size() + 1));
        break;
      case 4:  // something after the end
        text += rng() % 2 == 0 ? " \n" : " A";
        break;
      case 5:  // a last character with its low bits set
        if (!text.empty() && text.back() == '=') {
          const std::size_t last = text.find('=') - 1;
          text[last] = text[last] == '/' ? 'A' : '/';
        }
        break;
      case 6:  // a character replaced by another of the alphabet
        if (!text.empty()) text[pick(text.size())] = schemehash::base64_alphabet[pick(64)];
        break;
      default:  // white space everywhere
        for (std::size_t at = text.size(); at-- > 0;) {
          if (pick(3) == 0) text.insert(at, 1, spaces[pick(4)]);
        }
        break;
    }

    const std::uint32_t caps[] = {0,   len / 2, len > 0 ? len - 1 : 0,
                                  len, len + 1, static_cast<std::uint32_t>(rng() % (len + 3))};
    for (const std::uint32_t cap : caps) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " round " << round << " dstcap "
                                        << cap << " text \"" << text << "\"");
      std::vector<std::uint8_t> want(cap + 2, untouched);
      std::vector<std::uint8_t> got(cap + 2, untouched);
      ASSERT_EQ(base64_decode(text.c_str(), got.data(), cap),
                model_decode(text.c_str(), want.data(), cap));
      ASSERT_EQ(got, want);
    }
    ASSERT_EQ(base64_decode(text.c_str(), nullptr, 0), model_decode(text.c_str(), nullptr, 0))
        << "seed " << seed << " round " << round << " text \"" << text << "\"";
  }
}

// Every end a text can have, against the oracle at every capacity: no, one
// and two whole groups ("Zm9v", "Zm9vYmFy") and then every string of up to
// five characters from a small set: data characters whose low bits are zero
// ("A", "g") and not ("Z"), the pad, a space and a foreign byte. So every
// short ending, pads in every place, white space and junk before and after
// them, the NUL right after a pad, a last group one byte beyond the capacity
// and leftover bits, is decoded into every capacity from 0 to two bytes past
// what it needs and counted. Each text sits at the very end of its heap
// block, so that AddressSanitizer sees any read past the NUL.
TEST(Base64Decode, AgreesWithTheRulesAtEveryShortEndAndCapacity) {
  const char letters[] = {'A', 'g', 'Z', '=', ' ', '*'};
  std::vector<std::string> ends = {""};
  for (std::size_t from = 0; ends[from].size() < 5; ++from) {
    for (const char c : letters) ends.push_back(ends[from] + c);
  }
  for (const std::string prefix : {"", "Zm9v", "Zm9vYmFy"}) {
    for (const std::string& end : ends) {
      const std::string s = prefix + end;
      const std::vector<char> text(s.c_str(), s.c_str() + s.size() + 1);
      // Up to 6 bytes of the prefix and 3 of the end, so 32 bytes hold every
      // capacity tried and two guard bytes past it.
      const std::uint32_t most = static_cast<std::uint32_t>(s.size() / 4 * 3 + 5);
      for (std::uint32_t cap = 0; cap <= most; ++cap) {
        std::uint8_t want[32];
        std::uint8_t got[32];
        std::memset(want, untouched, sizeof want);
        std::memset(got, untouched, sizeof got);
        const std::int32_t n = base64_decode(text.data(), got, cap);
        const std::int32_t m = model_decode(text.data(), want, cap);
        if (n != m || std::memcmp(got, want, cap + 2) != 0) {
          FAIL() << "text \"" << s << "\" dstcap " << cap << ": " << n << " for " << m << ", "
                 << testing::PrintToString(std::vector<std::uint8_t>(got, got + cap + 2)) << " for "
                 << testing::PrintToString(std::vector<std::uint8_t>(want, want + cap + 2));
        }
      }
      ASSERT_EQ(base64_decode(text.data(), nullptr, 0), model_decode(text.data(), nullptr, 0))
          << "text \"" << s << "\"";
    }
  }
}

TEST(StrIndex, FindsTheFirstOccurrenceOrTheLength) {
  EXPECT_EQ(str_index("", 'a'), 0U);
  EXPECT_EQ(str_index("", '\0'), 0U);
  EXPECT_EQ(str_index("abcabc", 'c'), 2U);
  EXPECT_EQ(str_index("abcabc", 'a'), 0U);
  EXPECT_EQ(str_index("abcabc", 'z'), 6U);
  EXPECT_EQ(str_index("abcabc", '\0'), 6U);
  EXPECT_EQ(str_index("a\x80\xff", '\xff'), 2U);
  EXPECT_EQ(str_index("ab\0cd", 'c'), 2U);  // never past the NUL
  EXPECT_EQ(str_index(schemehash::base64_alphabet, '/'), 63U);
  EXPECT_EQ(str_index(schemehash::base64_alphabet, '='), 64U);
}

}  // namespace
