// The CPU-feature mask SCHEMEHASH_CPU: its parsing, that every dispatch of
// the library sees it (tests/cpu_mask_probe.cpp, run as a process under each
// mask), and that the programs print exactly the same under every mask, so
// that every kernel path of the whole programs gives the same bytes.

#include "schemehash/detail/cpu.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.hpp"

namespace {

using schemehash::detail::cpu_bit;
using schemehash::detail::cpu_feature;
using schemehash::detail::cpu_mask_parse;
using schemehash::detail::cpu_mask_words;
using schemehash_test::Outcome;
using schemehash_test::Stdin;
using schemehash_test::Stdout;

std::vector<std::string> unknown_words;

void collect_unknown(const char* word, std::uint32_t length) {
  unknown_words.emplace_back(word, length);
}

constexpr std::uint32_t avx512_bits =
    cpu_bit(cpu_feature::avx512f) | cpu_bit(cpu_feature::avx512bw) | cpu_bit(cpu_feature::avx512vl);

TEST(CpuMask, ParsesKnownWordsAndReportsEachUnknownOne) {
  const struct {
    const char* name;
    const char* text;
    std::uint32_t off;
    std::vector<std::string> unknown;
  } cases[] = {
      {"no variable", nullptr, 0, {}},
      {"empty", "", 0, {}},
      {"only commas and blanks", " , ,,\t", 0, {}},
      {"one word", "no-avx512", avx512_bits, {}},
      {"two words", "no-avx2,no-sha", cpu_bit(cpu_feature::avx2) | cpu_bit(cpu_feature::sha), {}},
      {"both BMI sets", "no-bmi", cpu_bit(cpu_feature::bmi1) | cpu_bit(cpu_feature::bmi2), {}},
      {"SSSE3", "no-ssse3", cpu_bit(cpu_feature::ssse3), {}},
      {"everything", "portable", ~0U, {}},
      {"a repeated word counts once", "no-avx512,no-avx512,no-avx512", avx512_bits, {}},
      {"blanks around words",
       " no-sha \t,\tno-avx2 ",
       cpu_bit(cpu_feature::sha) | cpu_bit(cpu_feature::avx2),
       {}},
      {"near misses are unknown",
       "no-sse,no-avx5120,NO-AVX2,portabl,no-avx",
       0,
       {"no-sse", "no-avx5120", "NO-AVX2", "portabl", "no-avx"}},
      {"an unknown word between known ones",
       "no-avx2, bogus word ,no-sha",
       cpu_bit(cpu_feature::avx2) | cpu_bit(cpu_feature::sha),
       {"bogus word"}},
      {"another separator is part of the word", "no-avx2;no-sha", 0, {"no-avx2;no-sha"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unknown_words.clear();
    EXPECT_EQ(cpu_mask_parse(c.text, collect_unknown), c.off);
    EXPECT_EQ(unknown_words, c.unknown);
  }
}

// What the probe prints: feature name to 0 or 1, module to kernel name.
struct Probe {
  Outcome outcome;
  std::map<std::string, int> features;
  std::map<std::string, std::string> kernels;
};

// The environment of a run under `mask`, or of a run without the variable.
std::vector<std::string> environment(const char* mask) {
  if (mask == nullptr) return {};
  return {std::string("SCHEMEHASH_CPU=") + mask};
}

Probe probe(const char* mask) {
  Probe p;
  p.outcome = schemehash_test::run_program(SCHEMEHASH_PROBE_PATH, {"cpu_mask_probe"}, Stdout::pipe,
                                           {}, environment(mask));
  std::istringstream lines(p.outcome.out);
  std::string kind;
  std::string name;
  std::string value;
  while (lines >> kind >> name >> value) {
    if (kind == "feature") p.features[name] = std::stoi(value);
    if (kind == "kernel") p.kernels[name] = value;
  }
  return p;
}

// The probe's names of the features, in the order of cpu_feature.
const char* const feature_names[] = {"sse2", "ssse3", "sse41",   "sha",      "avx2",
                                     "bmi2", "bmi1",  "avx512f", "avx512bw", "avx512vl"};

// The kernel names that need a feature of `off`: AVX-512 kernels also need
// AVX2, the SHA-extension kernels SSSE3.
std::vector<std::string> kernels_needing(std::uint32_t off) {
  std::vector<std::string> names;
  if ((off & avx512_bits) != 0U) names.push_back("avx512");
  if ((off & cpu_bit(cpu_feature::avx2)) != 0U) {
    names.insert(names.end(), {"avx2", "avx512"});
  }
  if ((off & (cpu_bit(cpu_feature::sha) | cpu_bit(cpu_feature::ssse3))) != 0U) {
    names.push_back("shani");
  }
  if ((off & cpu_bit(cpu_feature::ssse3)) != 0U) names.push_back("ssse3");
  if ((off & cpu_bit(cpu_feature::bmi1)) != 0U) names.push_back("bmi");
  if ((off & cpu_bit(cpu_feature::sse2)) != 0U) names.push_back("sse2");
  return names;
}

// Every word of the mask clears exactly its features from every question the
// library asks, and no dispatch then runs a kernel that needs one of them;
// `portable` leaves every dispatch on its portable kernel. (Off x86 every
// feature reads 0 and every kernel is portable under any mask.)
TEST(CpuMask, EachWordTurnsOffItsFeaturesInEveryDispatch) {
  const Probe base = probe(nullptr);
  ASSERT_EQ(base.outcome.status, 0) << base.outcome.err;
  ASSERT_EQ(base.features.size(), std::size(feature_names));
  ASSERT_EQ(base.kernels.size(), 14U) << base.outcome.out;
  for (const auto& w : cpu_mask_words) {
    SCOPED_TRACE(w.word);
    const Probe p = probe(w.word);
    ASSERT_EQ(p.outcome.status, 0);
    EXPECT_EQ(p.outcome.err, "");
    for (std::uint32_t f = 0; f < std::size(feature_names); ++f) {
      SCOPED_TRACE(feature_names[f]);
      const bool off = (w.off & (1U << f)) != 0U;
      EXPECT_EQ(p.features.at(feature_names[f]), off ? 0 : base.features.at(feature_names[f]));
    }
    ASSERT_EQ(p.kernels.size(), base.kernels.size());
    const std::vector<std::string> gone = kernels_needing(w.off);
    for (const auto& [module, kernel] : p.kernels) {
      SCOPED_TRACE(module);
      for (const std::string& g : gone) {
        EXPECT_NE(kernel, g);
      }
      if (module == "sha512" && (w.off & cpu_bit(cpu_feature::bmi2)) != 0U) {
        EXPECT_EQ(kernel, "portable") << "the SHA-512 vector kernels need BMI2's RORX";
      }
      if (w.off == ~0U) {
        EXPECT_EQ(kernel, "portable");
      }
    }
  }
}

// An unknown word costs one line on standard error each time it appears and
// changes nothing; the words around it still count.
TEST(CpuMask, UnknownWordIsReportedOnceAndIgnored) {
  const Probe base = probe(nullptr);
  const Probe p = probe("no-avx512, no-avx-512 ,no-avx512");
  ASSERT_EQ(p.outcome.status, 0);
  EXPECT_EQ(p.outcome.err, "SCHEMEHASH_CPU: unknown word \"no-avx-512\" ignored\n");
  EXPECT_EQ(p.features.at("avx512f"), 0);
  EXPECT_EQ(p.features.at("avx2"), base.features.at("avx2"));
  EXPECT_EQ(probe("").outcome.err, "");
}

// The masks of the CPU classes: AVX-512, AVX2 with the SHA extensions, AVX2
// without them, and no vector unit at all; then every single word.
const char* const program_masks[] = {"no-avx512", "no-avx512,no-sha", "no-avx2", "portable",
                                     "no-sha",    "no-bmi",           "no-ssse3"};

struct ProgramRun {
  const char* program;
  std::vector<std::string> args;
  std::string input;
};

std::vector<ProgramRun> program_runs() {
  const std::string salt = "--salt-hex=00112233445566778899aabbccddeeff";
  std::vector<ProgramRun> runs = {
      {SCHEMEHASH_CLI_PATH, {"schemehash", "correct horse battery staple"}, ""},
      {SCHEMEHASH_MAKE_PATH,
       {"schemehash-make",
        "-s",
        "MD4",
        "-s",
        "MD5",
        "-s",
        "SMD5",
        "-s",
        "RMD160",
        "-s",
        "SHA",
        "-s",
        "SSHA",
        "-s",
        "SHA256",
        "-s",
        "SSHA256",
        "-s",
        "SHA384",
        "-s",
        "SSHA384",
        "-s",
        "SHA512",
        "-s",
        "SSHA512",
        "-s",
        "SHA256-CRYPT",
        "-s",
        "SHA512-CRYPT",
        "-s",
        "ARGON2ID",
        "-s",
        "ARGON2I",
        "-s",
        "PBKDF2-SHA1",
        "-s",
        "PBKDF2-SHA256",
        "-s",
        "PBKDF2-SHA512",
        salt,
        "--salt",
        "abcdefghijklmnop",
        "--rounds",
        "1000",
        "--memory",
        "64",
        "--passes",
        "1",
        "--lanes",
        "2"},
       "correct horse battery staple\n"},
      {SCHEMEHASH_MAKE_PATH,
       {"schemehash-make", "-s", "MD5-CRYPT", "-s", "APR1", "--salt", "abcdefgh"},
       "correct horse battery staple\n"},
      {SCHEMEHASH_MAKE_PATH,
       {"schemehash-make", "-s", "BCRYPT", "--salt", "abcdefghijklmnopqrstuu", "--cost", "4"},
       "correct horse battery staple\n"},
  };
  // Batches: every batch digest, lines of 0 to 299 bytes (one and several
  // blocks, lanes ending at different blocks).
  std::string lines;
  for (std::uint32_t i = 0; i < 300; ++i) {
    std::string line;
    for (std::uint32_t j = 0; j < (i * 37U) % 300U; ++j) {
      line += static_cast<char>('!' + (i * 7U + j * 13U) % 90U);
    }
    lines += line + "\n";
  }
  runs.push_back({SCHEMEHASH_MAKE_PATH,
                  {"schemehash-make",
                   "--batch",
                   "--jobs",
                   "2",
                   "-s",
                   "MD4",
                   "-s",
                   "MD5",
                   "-s",
                   "RMD160",
                   "-s",
                   "SHA",
                   "-s",
                   "SHA256",
                   "-s",
                   "SHA512",
                   "-s",
                   "SSHA",
                   "-s",
                   "SSHA512",
                   salt},
                  lines});
  // bcrypt's values side by side, groups full and short, of lines of 0 to
  // 299 bytes.
  runs.push_back({SCHEMEHASH_MAKE_PATH,
                  {"schemehash-make", "--batch", "--jobs", "2", "-s", "BCRYPT", "-s", "BCRYPT-2Y",
                   "--cost", "4", "--salt", "abcdefghijklmnopqrstuu"},
                  lines.substr(0, lines.find('\n', lines.size() / 5) + 1)});
  // MD5-crypt and APR1 in their lanes: passwords of 0 to 69 bytes (one and
  // two blocks, and past the lanes' 47), more lines than a group.
  std::string md5_lines;
  for (std::uint32_t i = 0; i < 40; ++i) {
    md5_lines += std::string((i * 23U) % 70U, static_cast<char>('!' + i)) + "\n";
  }
  runs.push_back({SCHEMEHASH_MAKE_PATH,
                  {"schemehash-make", "--batch", "--jobs", "1", "-s", "MD5-CRYPT", "-s", "APR1",
                   "--salt", "abcdefgh"},
                  md5_lines});
  // Checks of the values the unmasked runs make: each matches.
  runs.push_back(
      {SCHEMEHASH_VERIFY_PATH,
       {"schemehash-verify",
        "$6$rounds=1000$abcdefghijklmnop$K9ViLilDpRy6xLunKXsaoeGhKInKdDtpCLyoTSCkDcguT34R"
        "9cMK08/eq3hGwOWWgyYCTwWqVmKpFAHjf73Mv/"},
       "correct horse\n"});
  runs.push_back(
      {SCHEMEHASH_VERIFY_PATH,
       {"schemehash-verify", "$2b$04$abcdefghijklmnopqrstuujydOTSfIH/d5oUHpsygqV5X9xJLQc6e"},
       "correct horse\n"});
  return runs;
}

std::string describe(const ProgramRun& r) {
  std::string s;
  for (const auto& a : r.args) s += a + " ";
  return s;
}

// Every program run prints the same bytes, with the same status and nothing
// on standard error, under every mask as without one.
TEST(CpuMask, ProgramsPrintTheSameUnderEveryMask) {
  for (const ProgramRun& r : program_runs()) {
    SCOPED_TRACE(describe(r));
    const Outcome base =
        schemehash_test::run_program(r.program, r.args, Stdout::pipe, Stdin{r.input, {}});
    ASSERT_EQ(base.status, 0) << base.err;
    // schemehash-verify says nothing on a match; the others print values.
    const bool checks = r.program == std::string(SCHEMEHASH_VERIFY_PATH);
    ASSERT_EQ(base.out.empty(), checks);
    for (const char* mask : program_masks) {
      SCOPED_TRACE(mask);
      const Outcome masked = schemehash_test::run_program(r.program, r.args, Stdout::pipe,
                                                          Stdin{r.input, {}}, environment(mask));
      EXPECT_EQ(masked.status, base.status);
      EXPECT_EQ(masked.err, "");
      EXPECT_EQ(masked.out, base.out);
    }
  }
}

}  // namespace
