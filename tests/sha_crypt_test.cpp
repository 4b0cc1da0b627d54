// SHA-256-crypt and SHA-512-crypt: the published test vectors, the values
// that a check must refuse to read, and the output's capacity, under every
// block kernel of the two digests.

#include "schemehash/crypt/sha_crypt.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "schemehash/digest/detail/sha256_kernel.hpp"
#include "schemehash/digest/detail/sha512_kernel.hpp"
#include "test_bytes.hpp"

namespace {

// The variant of SHA-crypt on the SHA-2 digest of `bits` bits.
constexpr schemehash::sha_crypt_variant variant_of(std::uint32_t bits) {
  return bits == 256U ? schemehash::sha_crypt_variant::sha256
                      : schemehash::sha_crypt_variant::sha512;
}

using schemehash_test::bytes;
using schemehash_test::size32;

using schemehash::sha_crypt_check;
using schemehash::sha_crypt_make;
using schemehash::detail::sha256_kernel;
using schemehash::detail::sha512_kernel;

struct CryptVector {
  const char* password;
  const char* salt;
  std::uint32_t rounds;  // 0: no rounds field given
  std::uint32_t bits;
  const char* value;
};

// The test vectors published with "Unix crypt using SHA-256 and SHA-512"
// (U. Drepper), their settings split into salt text and rounds: salts over
// 16 characters cut to 16, an explicit rounds=5000 kept in the output. Their
// setting rounds=10 is raised to 1000 by the algorithm; sha_crypt_make
// refuses a count below 1000, so those rows give it 1000 itself.
const CryptVector published[] = {
    {"Hello world!", "saltstring", 0, 256,
     "$5$saltstring$5B8vYYiY.CVt1RlTTf8KbXBH3hsxY/GNooZaBBGWEc5"},
    {"Hello world!", "saltstringsaltstring", 10000, 256,
     "$5$rounds=10000$saltstringsaltst$3xv.VbSHBb41AL9AvLeujZkZRBAwqFMz2.opqey6IcA"},
    {"This is just a test", "toolongsaltstring", 5000, 256,
     "$5$rounds=5000$toolongsaltstrin$Un/5jzAHMgOGZ5.mWJpuVolil07guHPvOW8mGRcvxa5"},
    {"a very much longer text to encrypt.  This one even stretches over morethan one line.",
     "anotherlongsaltstring", 1400, 256,
     "$5$rounds=1400$anotherlongsalts$Rx.j8H.h8HjEDGomFU8bDkXm3XIUnzyxf12oP84Bnq1"},
    {"we have a short salt string but not a short password", "short", 77777, 256,
     "$5$rounds=77777$short$JiO1O3ZpDAxGJeaDIuqCoEFysAe1mZNJRs3pw0KQRd/"},
    {"a short string", "asaltof16chars..", 123456, 256,
     "$5$rounds=123456$asaltof16chars..$gP3VQ/6X7UUEW3HkBn2w1/Ptq2jxPyzV/cZKmF/wJvD"},
    {"the minimum number is still observed", "roundstoolow", 1000, 256,
     "$5$rounds=1000$roundstoolow$yfvwcWrQ8l/K0DAWyuPMDNHpIVlTQebY9l/gL972bIC"},
    {"Hello world!", "saltstring", 0, 512,
     "$6$saltstring$svn8UoSVapNtMuq1ukKS4tPQd8iKwSMHWjl/"
     "O817G3uBnIFNjnQJuesI68u4OTLiBFdcbYEdFCoEOfaS"
     "35inz1"},
    {"Hello world!", "saltstringsaltstring", 10000, 512,
     "$6$rounds=10000$saltstringsaltst$OW1/O6BYHV6BcXZu8QVeXbDWra3Oeqh0sbHbbMCVNSnCM/UrjmM0Dp8vOuZ"
     "eHBy/YTBmSK6H9qs/y3RnOaw5v."},
    {"This is just a test", "toolongsaltstring", 5000, 512,
     "$6$rounds=5000$toolongsaltstrin$lQ8jolhgVRVhY4b5pZKaysCLi0QBxGoNeKQzQ3glMhwllF7oGDZxUhx1yxd"
     "Ycz/e1JSbq3y6JMxxl8audkUEm0"},
    {"a very much longer text to encrypt.  This one even stretches over morethan one line.",
     "anotherlongsaltstring", 1400, 512,
     "$6$rounds=1400$anotherlongsalts$POfYwTEok97VWcjxIiSOjiykti.o/pQs.wPvMxQ6Fm7I6IoYN3CmLs66x9t"
     "0oSwbtEW7o7UmJEiDwGqd8p4ur1"},
    {"we have a short salt string but not a short password", "short", 77777, 512,
     "$6$rounds=77777$short$WuQyW2YR.hBNpjjRhpYD/ifIw05xdfeEyQoMxIXbkvr0gge1a1x3yRULJ5CCaUeOxFmtlc"
     "GZelFl5CxtgfiAc0"},
    {"a short string", "asaltof16chars..", 123456, 512,
     "$6$rounds=123456$asaltof16chars..$BtCwjqMJGx5hrJhZywWvt0RLE8uZ4oPwcelCjmw2kSYu.Ec6ycULevoBK2"
     "5fs2xXgMNrCzIMVcgEJAstJeonj1"},
    {"the minimum number is still observed", "roundstoolow", 1000, 512,
     "$6$rounds=1000$roundstoolow$kUMsbe306n21p9R.FRkW3IGn.S9NPN0x50YhH1xhLsPuWGsUSklZt58jaTfF4ZEQ"
     "pyUNGc0dqbpBYYBaHHrsX."},
};

struct NamedKernels {
  const char* name;
  sha256_kernel k256;
  sha512_kernel k512;
};
constexpr NamedKernels kernels[] = {
    {"portable kernels", sha256_kernel::portable, sha512_kernel::portable},
    {"SHA extensions and AVX2", sha256_kernel::shani, sha512_kernel::avx2},
    {"SHA extensions and AVX-512", sha256_kernel::shani, sha512_kernel::avx512},
};

// Every published vector of one digest made and checked under each kernel
// this CPU runs; the check refuses the password with one more byte and one
// byte less.
void run_published_vectors(std::uint32_t bits) {
  for (const auto& k : kernels) {
    SCOPED_TRACE(k.name);
    if (!schemehash::detail::sha256_force_kernel(k.k256) ||
        !schemehash::detail::sha512_force_kernel(k.k512)) {
      continue;  // not on this CPU
    }
    for (const auto& v : published) {
      if (v.bits != bits) continue;
      SCOPED_TRACE(v.value);
      const std::string pw = v.password;
      char out[schemehash::sha_crypt_max_length + 2];
      std::memset(out, '#', sizeof out);
      const auto n = static_cast<std::int32_t>(std::strlen(v.value));
      ASSERT_EQ(sha_crypt_make(bytes(pw), size32(pw), variant_of(v.bits), v.salt, v.rounds, out,
                               sizeof out),
                n);
      EXPECT_STREQ(out, v.value);
      EXPECT_EQ(out[n + 1], '#') << "written past the NUL";

      EXPECT_EQ(sha_crypt_check(bytes(pw), size32(pw), v.value), 0);
      const std::string longer = pw + "!";
      EXPECT_EQ(sha_crypt_check(bytes(longer), size32(longer), v.value), 1);
      EXPECT_EQ(sha_crypt_check(bytes(pw), size32(pw) - 1, v.value), 1);
    }
  }
  schemehash::detail::sha256_force_kernel(sha256_kernel::automatic);
  schemehash::detail::sha512_force_kernel(sha512_kernel::automatic);
}

TEST(ShaCrypt, PublishedSha256VectorsUnderEveryKernel) { run_published_vectors(256); }
TEST(ShaCrypt, PublishedSha512VectorsUnderEveryKernel) { run_published_vectors(512); }

// A check reads only values this module could have written; everything else
// is unreadable (-1), never a match and never a mismatch.
TEST(ShaCrypt, CheckRefusesEveryMalformedValue) {
  const std::string pw = "Hello world!";
  const std::string good256 = "$5$saltstring$5B8vYYiY.CVt1RlTTf8KbXBH3hsxY/GNooZaBBGWEc5";
  const std::string hash256 = "5B8vYYiY.CVt1RlTTf8KbXBH3hsxY/GNooZaBBGWEc5";
  const std::string hash512 =
      "svn8UoSVapNtMuq1ukKS4tPQd8iKwSMHWjl/O817G3uBnIFNjnQJuesI68u4OTLiBFdcbYEdFCoEOfaS35inz1";
  ASSERT_EQ(sha_crypt_check(bytes(pw), size32(pw), good256.c_str()), 0);
  ASSERT_EQ(sha_crypt_check(bytes(pw), size32(pw), ("$6$saltstring$" + hash512).c_str()), 0);

  const struct {
    const char* why;
    std::string value;
  } cases[] = {
      {"empty", ""},
      {"prefix only", "$5$"},
      {"no digest", "$5$saltstring"},
      {"no digest after the salt's $", "$5$saltstring$"},
      {"another scheme", "$1$saltstring$" + hash256},
      {"$7$", "$7$saltstring$" + hash256},
      {"prefix without its second $", "$5saltstring$" + hash256},
      {"digest one character short", "$5$saltstring$" + hash256.substr(1)},
      {"digest one character long", "$5$saltstring$" + hash256 + "A"},
      {"SHA-512 digest under $5$", "$5$saltstring$" + hash512},
      {"SHA-256 digest under $6$", "$6$saltstring$" + hash256},
      {"digest character outside the alphabet", "$5$saltstring$" + hash256.substr(1) + "*"},
      {"digest with a $ inside",
       "$5$saltstring$" + hash256.substr(0, 20) + "$" + hash256.substr(21)},
      {"salt character outside the alphabet", "$5$salt*tring$" + hash256},
      {"salt with a blank", "$5$salt tring$" + hash256},
      {"salt of 17 characters", "$5$saltstringsaltstr$" + hash256},
      {"rounds without digits", "$5$rounds=$saltstring$" + hash256},
      {"rounds not a number", "$5$rounds=abc$saltstring$" + hash256},
      {"rounds with a leading zero", "$5$rounds=05000$saltstring$" + hash256},
      {"rounds zero", "$5$rounds=0$saltstring$" + hash256},
      {"rounds below 1000", "$5$rounds=999$saltstring$" + hash256},
      {"rounds of ten digits", "$5$rounds=1000000000$saltstring$" + hash256},
      {"rounds with a sign", "$5$rounds=+5000$saltstring$" + hash256},
      {"rounds not ended by $", "$5$rounds=5000saltstring$" + hash256},
      {"rounds and no more", "$5$rounds=5000$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(sha_crypt_check(bytes(pw), size32(pw), c.value.c_str()), -1) << c.value;
  }
  EXPECT_EQ(sha_crypt_check(bytes(pw), size32(pw), nullptr), -1);
}

// The value and its NUL fit exactly or nothing but an empty text is written;
// a bad salt or digest size is refused the same way.
TEST(ShaCrypt, OutputHonoursCapacityAndRefusesBadArguments) {
  const std::string pw = "Hello world!";
  const std::string value = "$5$saltstring$5B8vYYiY.CVt1RlTTf8KbXBH3hsxY/GNooZaBBGWEc5";
  const auto n = static_cast<std::uint32_t>(value.size());
  char out[200];

  std::memset(out, '#', sizeof out);
  ASSERT_EQ(sha_crypt_make(bytes(pw), size32(pw), schemehash::sha_crypt_variant::sha256,
                           "saltstring", 0, out, n + 1),
            static_cast<std::int32_t>(n));
  EXPECT_STREQ(out, value.c_str());
  EXPECT_EQ(out[n + 1], '#');

  for (const std::uint32_t cap : {n, 1U}) {
    SCOPED_TRACE(cap);
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(sha_crypt_make(bytes(pw), size32(pw), schemehash::sha_crypt_variant::sha256,
                             "saltstring", 0, out, cap),
              -1);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], '#') << "only the empty text is written";
  }
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(sha_crypt_make(bytes(pw), size32(pw), schemehash::sha_crypt_variant::sha256,
                           "saltstring", 0, out, 0),
            -1);
  EXPECT_EQ(out[0], '#');

  const struct {
    const char* why;
    const char* salt;
    schemehash::sha_crypt_variant variant;
    std::uint32_t rounds;
  } refused[] = {
      {"salt character outside the alphabet", "salt*", variant_of(256), 0},
      {"salt with a blank among the first 16", "salt string", variant_of(512), 0},
      {"no such variant", "saltstring", static_cast<schemehash::sha_crypt_variant>(2), 0},
      {"null salt", nullptr, variant_of(256), 0},
      {"rounds below 1000", "saltstring", variant_of(256), 999},
      {"rounds above 999999999", "saltstring", variant_of(512), 1000000000},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.why);
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(sha_crypt_make(bytes(pw), size32(pw), r.variant, r.salt, r.rounds, out, sizeof out),
              -1);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], '#');
  }
}

// The salt ends at its first `$` (the text after it is not looked at) or
// after 16 characters; an empty salt is a salt; rounds 0 leaves the field
// out and uses 5000, the same digest as an explicit rounds=5000.
TEST(ShaCrypt, SaltEndsAtDollarOrSixteenAndRoundsFieldOnlyWhenGiven) {
  const std::string pw = "Hello world!";
  char a[200];
  char b[200];
  ASSERT_GT(sha_crypt_make(bytes(pw), size32(pw), schemehash::sha_crypt_variant::sha256,
                           "saltstring$**", 0, a, sizeof a),
            0);
  EXPECT_STREQ(a, "$5$saltstring$5B8vYYiY.CVt1RlTTf8KbXBH3hsxY/GNooZaBBGWEc5");
  ASSERT_GT(sha_crypt_make(bytes(pw), size32(pw), schemehash::sha_crypt_variant::sha512,
                           "asaltof16chars..**", 1000, a, sizeof a),
            0);
  ASSERT_GT(sha_crypt_make(bytes(pw), size32(pw), schemehash::sha_crypt_variant::sha512,
                           "asaltof16chars..", 1000, b, sizeof b),
            0);
  EXPECT_STREQ(a, b) << "characters past the 16th are ignored, whatever they are";

  ASSERT_GT(sha_crypt_make(bytes(pw), size32(pw), schemehash::sha_crypt_variant::sha256, "", 0, a,
                           sizeof a),
            0);
  EXPECT_EQ(std::string(a).substr(0, 4), "$5$$");
  EXPECT_EQ(std::strlen(a), 4U + 43U);
  EXPECT_EQ(sha_crypt_check(bytes(pw), size32(pw), a), 0);

  ASSERT_GT(sha_crypt_make(bytes(pw), size32(pw), schemehash::sha_crypt_variant::sha512,
                           "toolongsaltstring", 0, a, sizeof a),
            0);
  ASSERT_GT(sha_crypt_make(bytes(pw), size32(pw), schemehash::sha_crypt_variant::sha512,
                           "toolongsaltstring", 5000, b, sizeof b),
            0);
  EXPECT_EQ(std::string(a).substr(0, 20), "$6$toolongsaltstrin$");
  EXPECT_EQ(std::string(b).substr(0, 32), "$6$rounds=5000$toolongsaltstrin$");
  EXPECT_EQ(std::string(a).substr(20), std::string(b).substr(32));
}

// Every byte of the password counts, bytes 0x80-0xFF included, up to the
// 511 that the crypt library takes.
TEST(ShaCrypt, EveryPasswordByteCountsUpToTheCryptLimit) {
  const std::string plain = "pass";
  const std::string high = "pass\xff";
  const std::string longest = std::string(510, 'a') + "b";
  const std::string longest_other = std::string(511, 'a');
  char a[200];
  char b[200];
  for (const std::uint32_t bits : {256U, 512U}) {
    SCOPED_TRACE(bits);
    ASSERT_GT(
        sha_crypt_make(bytes(plain), size32(plain), variant_of(bits), "NaCl", 1000, a, sizeof a),
        0);
    ASSERT_GT(
        sha_crypt_make(bytes(high), size32(high), variant_of(bits), "NaCl", 1000, b, sizeof b), 0);
    EXPECT_STRNE(a, b);
    EXPECT_EQ(sha_crypt_check(bytes(high), size32(high), b), 0);
    EXPECT_EQ(sha_crypt_check(bytes(plain), size32(plain), b), 1);

    ASSERT_GT(sha_crypt_make(bytes(longest), size32(longest), variant_of(bits), "NaCl", 1000, a,
                             sizeof a),
              0);
    EXPECT_EQ(sha_crypt_check(bytes(longest), size32(longest), a), 0);
    EXPECT_EQ(sha_crypt_check(bytes(longest_other), size32(longest_other), a), 1);
  }
}

// A password that crypt(3) cannot carry, with a NUL byte inside or of 512
// bytes or more, is refused when made and never matches when checked, not
// even the value of the password that crypt(3) would see instead.
TEST(ShaCrypt, PasswordsCryptCannotCarryAreRefusedAndNeverMatch) {
  const std::string seen = "pass";
  const std::string with_nul("pass\0word", 9);
  const std::string too_long = std::string(512, 'a');
  for (const std::uint32_t bits : {256U, 512U}) {
    SCOPED_TRACE(bits);
    char value[200];
    ASSERT_GT(sha_crypt_make(bytes(seen), size32(seen), variant_of(bits), "NaCl", 1000, value,
                             sizeof value),
              0);
    for (const std::string& pw : {with_nul, too_long}) {
      SCOPED_TRACE(pw.size());
      char out[200];
      std::memset(out, '#', sizeof out);
      EXPECT_EQ(
          sha_crypt_make(bytes(pw), size32(pw), variant_of(bits), "NaCl", 1000, out, sizeof out),
          -1);
      EXPECT_EQ(out[0], '\0');
      EXPECT_EQ(out[1], '#');
      EXPECT_EQ(sha_crypt_check(bytes(pw), size32(pw), value), 1);
    }
    EXPECT_EQ(sha_crypt_check(bytes(with_nul), size32(with_nul), "$5$NaCl$short"), -1)
        << "a value that cannot be read stays unreadable";
  }
}

}  // namespace
