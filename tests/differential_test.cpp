// Differential tests against OpenSSL's libcrypto: random messages, lengths
// gathered around the block edges plus a few long ones, each fed to _update in
// a random chunking, and random byte runs through the Base64 codec. SHA-1,
// SHA-256 and SHA-512 run under the CPU's own choice of block kernel and
// under each kernel forced.
//
// Reproducible: SCHEMEHASH_DIFF_SEED picks the seed (printed by every test and
// named in every failure), SCHEMEHASH_DIFF_CASES the number of cases per test
// (a quick run by default; CI runs a long one).

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "digest_traits.hpp"
#include "hex_text.hpp"
#include "openssl_digest.hpp"
#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/sha1_kernel.hpp"
#include "schemehash/digest/detail/sha256_kernel.hpp"
#include "schemehash/digest/detail/sha512_kernel.hpp"
#include "schemehash/schemehash.hpp"

namespace {

// A setting from the environment: unset, or a decimal number from `low` to
// `high` written with digits alone (no sign, blank, prefix or exponent).
// Anything else, the empty text included, is an error that names the
// variable and its value.
struct Setting {
  bool set = false;
  std::uint64_t value = 0;
  std::string error;
};

Setting read_setting(const char* name, std::uint64_t low, std::uint64_t high) {
  Setting s;
  const char* text = std::getenv(name);
  if (text == nullptr) return s;
  s.set = true;
  bool ok = *text != '\0';
  for (const char* p = text; ok && *p != '\0'; ++p) {
    const std::uint64_t digit = static_cast<unsigned char>(*p) - std::uint64_t{'0'};
    ok = digit <= 9 && s.value <= (high - digit) / 10;
    if (ok) s.value = s.value * 10 + digit;
  }
  if (!ok || s.value < low) {
    s.error = std::string(name) + "=\"" + text + "\" is not a decimal number from " +
              std::to_string(low) + " to " + std::to_string(high);
  }
  return s;
}

const Setting seed_setting = read_setting("SCHEMEHASH_DIFF_SEED", 0, UINT64_MAX);
const Setting cases_setting = read_setting("SCHEMEHASH_DIFF_CASES", 1, UINT32_MAX);

// Both settings are checked before the first test: a bad one fails the run
// at once, before any case.
class SettingsCheck : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string errors;
    for (const Setting* s : {&seed_setting, &cases_setting}) {
      if (!s->error.empty()) errors += s->error + "\n";
    }
    if (!errors.empty()) FAIL() << errors;
  }
};
[[maybe_unused]] ::testing::Environment* const settings_check =
    ::testing::AddGlobalTestEnvironment(new SettingsCheck);

std::uint64_t seed() { return seed_setting.set ? seed_setting.value : 20261223; }
std::uint64_t cases(std::uint64_t quick) { return cases_setting.set ? cases_setting.value : quick; }

void announce(const char* what, std::uint64_t n) {
  std::printf("%s: %llu cases, SCHEMEHASH_DIFF_SEED=%llu\n", what,
              static_cast<unsigned long long>(n), static_cast<unsigned long long>(seed()));
}

// The edges of 64-byte blocks, then those of SHA-512's 128-byte blocks.
constexpr std::uint32_t block_edges[] = {0,   55,  56,  63,  64,  65,  119, 120, 127,
                                         128, 111, 112, 129, 239, 240, 255, 256};

// Mostly the block edges (and their neighbours), else anything up to 1 KiB,
// and rarely (one case in 20000, and always the first) up to 4 MiB.
std::uint32_t message_length(std::mt19937_64& rng, std::uint64_t index) {
  const std::uint64_t pick = rng() % 20000;
  if (index == 0 || pick == 0) return static_cast<std::uint32_t>(rng() % (4U << 20));
  if (pick % 2 == 0) return block_edges[rng() % std::size(block_edges)];
  if (pick % 5 == 1) {
    return block_edges[rng() % std::size(block_edges)] +
           64U * (1U + static_cast<std::uint32_t>(rng() % 3));
  }
  return static_cast<std::uint32_t>(rng() % 1025);
}

std::vector<std::uint8_t> random_bytes(std::mt19937_64& rng, std::uint32_t n) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// Piece sizes for one message: zeros, single bytes, block edges and runs.
std::uint32_t piece_length(std::mt19937_64& rng, std::uint32_t left) {
  std::uint32_t n = 0;
  switch (rng() % 4) {
    case 0:
      n = static_cast<std::uint32_t>(rng() % 2);
      break;
    case 1:
      n = block_edges[rng() % std::size(block_edges)];
      break;
    case 2:
      n = static_cast<std::uint32_t>(rng() % 300);
      break;
    default:
      n = left;
      break;
  }
  return n < left ? n : left;
}

using schemehash_test::to_hex;

std::string openssl_base64(const unsigned char* p, std::size_t n) {
  std::string text(4 * ((n + 2) / 3) + 1, '\0');
  const int len =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), p, static_cast<int>(n));
  text.resize(static_cast<std::size_t>(len));
  return text;
}

// The digest OpenSSL computes in one call.
template <class D>
std::vector<unsigned char> reference(const std::uint8_t* p, std::size_t len) {
  const std::string raw = schemehash_test::openssl_digest(D::evp_name, p, len);
  return {raw.begin(), raw.end()};
}

using schemehash_test::Blake2b;
using schemehash_test::Md4;
using schemehash_test::Md5;
using schemehash_test::Rmd160;
using schemehash_test::Sha1;
using schemehash_test::Sha224;
using schemehash_test::Sha256;
using schemehash_test::Sha384;
using schemehash_test::Sha512;

// Random messages in random chunkings: _final, _hex and _base64 against the
// digest OpenSSL computes in one call.
template <class D>
void chunked_updates_hex_and_base64_match_openssl(const char* name) {
  const std::uint64_t n = cases(4000);
  announce(name, n);
  std::mt19937_64 rng(seed());
  for (std::uint64_t c = 0; c < n; ++c) {
    const auto msg = random_bytes(rng, message_length(rng, c));
    const auto len = static_cast<std::uint32_t>(msg.size());
    const std::vector<unsigned char> want = reference<D>(msg.data(), msg.size());

    typename D::ctx ctx;
    D::init(&ctx);
    std::vector<std::uint32_t> pieces;
    for (std::uint32_t at = 0; at < len || pieces.empty();) {
      const std::uint32_t k = piece_length(rng, len - at);
      D::update(&ctx, msg.data() + at, k);
      pieces.push_back(k);
      at += k;
    }
    unsigned char got[D::digest_length];
    D::final(got, &ctx);

    char hexbuf[2 * D::digest_length + 1];
    char b64[(D::digest_length + 2) / 3 * 4 + 1];
    D::hex(msg.data(), len, hexbuf);
    D::base64(msg.data(), len, b64, sizeof b64);
    const bool ok = want.size() == D::digest_length &&
                    std::memcmp(got, want.data(), D::digest_length) == 0 &&
                    to_hex(want.data(), D::digest_length) == hexbuf &&
                    openssl_base64(want.data(), D::digest_length) == b64;
    if (!ok) {
      ADD_FAILURE() << "seed " << seed() << " case " << c << " length " << len << " pieces "
                    << ::testing::PrintToString(pieces) << "\n  ours   "
                    << to_hex(got, D::digest_length) << " " << hexbuf << " " << b64
                    << "\n  openssl " << to_hex(want.data(), want.size()) << " "
                    << openssl_base64(want.data(), want.size());
      return;
    }
  }
}

TEST(Differential, Md4MatchesOpenssl) { chunked_updates_hex_and_base64_match_openssl<Md4>("MD4"); }
TEST(Differential, Md5MatchesOpenssl) { chunked_updates_hex_and_base64_match_openssl<Md5>("MD5"); }
TEST(Differential, Rmd160MatchesOpenssl) {
  chunked_updates_hex_and_base64_match_openssl<Rmd160>("RIPEMD-160");
}
TEST(Differential, Sha1MatchesOpenssl) {
  chunked_updates_hex_and_base64_match_openssl<Sha1>("SHA-1");
}
TEST(Differential, Sha1PortableKernelMatchesOpenssl) {
  ASSERT_TRUE(schemehash::detail::sha1_force_kernel(schemehash::detail::sha1_kernel::portable));
  chunked_updates_hex_and_base64_match_openssl<Sha1>("SHA-1, portable kernel");
}
TEST(Differential, Sha1ShaExtensionsKernelMatchesOpenssl) {
  if (!schemehash::detail::sha1_force_kernel(schemehash::detail::sha1_kernel::shani)) {
    GTEST_SKIP() << "the CPU has no SHA extensions";
  }
  chunked_updates_hex_and_base64_match_openssl<Sha1>("SHA-1, SHA extensions kernel");
}
TEST(Differential, Sha224MatchesOpenssl) {
  chunked_updates_hex_and_base64_match_openssl<Sha224>("SHA-224");
}
TEST(Differential, Sha256MatchesOpenssl) {
  chunked_updates_hex_and_base64_match_openssl<Sha256>("SHA-256");
}
TEST(Differential, Sha256PortableKernelMatchesOpenssl) {
  ASSERT_TRUE(schemehash::detail::sha256_force_kernel(schemehash::detail::sha256_kernel::portable));
  chunked_updates_hex_and_base64_match_openssl<Sha256>("SHA-256, portable kernel");
}
TEST(Differential, Sha256ShaExtensionsKernelMatchesOpenssl) {
  if (!schemehash::detail::sha256_force_kernel(schemehash::detail::sha256_kernel::shani)) {
    GTEST_SKIP() << "the CPU has no SHA extensions";
  }
  chunked_updates_hex_and_base64_match_openssl<Sha256>("SHA-256, SHA extensions kernel");
}
TEST(Differential, Sha384MatchesOpenssl) {
  chunked_updates_hex_and_base64_match_openssl<Sha384>("SHA-384");
}
TEST(Differential, Sha512MatchesOpenssl) {
  chunked_updates_hex_and_base64_match_openssl<Sha512>("SHA-512");
}
TEST(Differential, Sha512PortableKernelMatchesOpenssl) {
  ASSERT_TRUE(schemehash::detail::sha512_force_kernel(schemehash::detail::sha512_kernel::portable));
  chunked_updates_hex_and_base64_match_openssl<Sha512>("SHA-512, portable kernel");
}
TEST(Differential, Sha512Avx2KernelMatchesOpenssl) {
  if (!schemehash::detail::sha512_force_kernel(schemehash::detail::sha512_kernel::avx2)) {
    GTEST_SKIP() << "no AVX2 kernel on this build or CPU";
  }
  chunked_updates_hex_and_base64_match_openssl<Sha512>("SHA-512, AVX2 kernel");
}
TEST(Differential, Sha512Avx512KernelMatchesOpenssl) {
  if (!schemehash::detail::sha512_force_kernel(schemehash::detail::sha512_kernel::avx512)) {
    GTEST_SKIP() << "no AVX-512 kernel on this build or CPU";
  }
  chunked_updates_hex_and_base64_match_openssl<Sha512>("SHA-512, AVX-512 kernel");
}

using schemehash::detail::batch_digest;
using schemehash::detail::batch_kernel;
using batch_fn = void (*)(const std::uint8_t* const*, const std::uint32_t*, std::uint32_t,
                          std::uint8_t*);

// Random batches under one batch kernel forced, every digest against the one
// OpenSSL computes: batch sizes 0 to 40 (one batch in 50 up to 1100), each
// message of its own length (mostly the block edges and their neighbours,
// else up to 4 KiB) at its own offset in one random buffer, and one message
// in ten a repeat of an earlier one.
template <class D>
void batches_match_openssl(const char* name, batch_fn batch, batch_digest digest,
                           batch_kernel kernel) {
  if (!schemehash::detail::batch_force_kernel(digest, kernel)) {
    GTEST_SKIP() << "no such batch kernel on this build or CPU";
  }
  const std::uint64_t n = cases(4000);
  announce(name, n);
  std::mt19937_64 rng(seed());
  const auto text = random_bytes(rng, 4096 + 64 + 8);
  std::uint64_t done = 0;
  for (std::uint64_t b = 0; done < n; ++b) {
    const auto size = static_cast<std::uint32_t>(rng() % 50 == 0 ? rng() % 1101 : rng() % 41);
    std::vector<const std::uint8_t*> messages;
    std::vector<std::uint32_t> lengths;
    for (std::uint32_t i = 0; i < size; ++i) {
      if (i != 0 && rng() % 10 == 0) {
        const auto j = static_cast<std::size_t>(rng() % i);
        messages.push_back(messages[j]);
        lengths.push_back(lengths[j]);
        continue;
      }
      std::uint32_t len = 0;
      if (rng() % 2 == 0) {
        len = block_edges[rng() % std::size(block_edges)] + static_cast<std::uint32_t>(rng() % 3);
        len = len == 0 ? 0 : len - 1;
      } else {
        len = static_cast<std::uint32_t>(rng() % 4097);
      }
      messages.push_back(text.data() + rng() % 64);
      lengths.push_back(len);
    }
    std::vector<std::uint8_t> out(std::size_t{size} * D::digest_length + 1, 0x5c);
    batch(messages.data(), lengths.data(), size, out.data());
    for (std::uint32_t i = 0; i < size; ++i) {
      const std::vector<unsigned char> want = reference<D>(messages[i], lengths[i]);
      ASSERT_EQ(to_hex(out.data() + std::size_t{i} * D::digest_length, D::digest_length),
                to_hex(want.data(), want.size()))
          << name << ": batch " << b << ", message " << i << " of " << size << ", " << lengths[i]
          << " bytes, SCHEMEHASH_DIFF_SEED=" << seed();
    }
    ASSERT_EQ(out.back(), 0x5c) << name << ": batch " << b << " wrote past its digests";
    done += size;
  }
  schemehash::detail::batch_force_kernel(digest, batch_kernel::automatic);
}

TEST(Differential, Md4BatchPortableMatchesOpenssl) {
  batches_match_openssl<Md4>("MD4 batches, portable", schemehash::md4_batch, batch_digest::md4,
                             batch_kernel::portable);
}
TEST(Differential, Md4BatchAvx2MatchesOpenssl) {
  batches_match_openssl<Md4>("MD4 batches, AVX2", schemehash::md4_batch, batch_digest::md4,
                             batch_kernel::avx2);
}
TEST(Differential, Md4BatchAvx512MatchesOpenssl) {
  batches_match_openssl<Md4>("MD4 batches, AVX-512", schemehash::md4_batch, batch_digest::md4,
                             batch_kernel::avx512);
}
TEST(Differential, Md5BatchPortableMatchesOpenssl) {
  batches_match_openssl<Md5>("MD5 batches, portable", schemehash::md5_batch, batch_digest::md5,
                             batch_kernel::portable);
}
TEST(Differential, Md5BatchAvx2MatchesOpenssl) {
  batches_match_openssl<Md5>("MD5 batches, AVX2", schemehash::md5_batch, batch_digest::md5,
                             batch_kernel::avx2);
}
TEST(Differential, Md5BatchAvx512MatchesOpenssl) {
  batches_match_openssl<Md5>("MD5 batches, AVX-512", schemehash::md5_batch, batch_digest::md5,
                             batch_kernel::avx512);
}
TEST(Differential, Rmd160BatchPortableMatchesOpenssl) {
  batches_match_openssl<Rmd160>("RIPEMD-160 batches, portable", schemehash::rmd160_batch,
                                batch_digest::rmd160, batch_kernel::portable);
}
TEST(Differential, Rmd160BatchAvx2MatchesOpenssl) {
  batches_match_openssl<Rmd160>("RIPEMD-160 batches, AVX2", schemehash::rmd160_batch,
                                batch_digest::rmd160, batch_kernel::avx2);
}
TEST(Differential, Rmd160BatchAvx512MatchesOpenssl) {
  batches_match_openssl<Rmd160>("RIPEMD-160 batches, AVX-512", schemehash::rmd160_batch,
                                batch_digest::rmd160, batch_kernel::avx512);
}
TEST(Differential, Sha1BatchPortableMatchesOpenssl) {
  batches_match_openssl<Sha1>("SHA-1 batches, portable", schemehash::sha1_batch, batch_digest::sha1,
                              batch_kernel::portable);
}
TEST(Differential, Sha1BatchAvx2MatchesOpenssl) {
  batches_match_openssl<Sha1>("SHA-1 batches, AVX2", schemehash::sha1_batch, batch_digest::sha1,
                              batch_kernel::avx2);
}
TEST(Differential, Sha1BatchAvx512MatchesOpenssl) {
  batches_match_openssl<Sha1>("SHA-1 batches, AVX-512", schemehash::sha1_batch, batch_digest::sha1,
                              batch_kernel::avx512);
}
TEST(Differential, Sha1BatchShaExtensionsMatchesOpenssl) {
  batches_match_openssl<Sha1>("SHA-1 batches, SHA extensions", schemehash::sha1_batch,
                              batch_digest::sha1, batch_kernel::shani);
}
TEST(Differential, Sha256BatchPortableMatchesOpenssl) {
  batches_match_openssl<Sha256>("SHA-256 batches, portable", schemehash::sha256_batch,
                                batch_digest::sha256, batch_kernel::portable);
}
TEST(Differential, Sha256BatchAvx2MatchesOpenssl) {
  batches_match_openssl<Sha256>("SHA-256 batches, AVX2", schemehash::sha256_batch,
                                batch_digest::sha256, batch_kernel::avx2);
}
TEST(Differential, Sha256BatchShaExtensionsMatchesOpenssl) {
  batches_match_openssl<Sha256>("SHA-256 batches, SHA extensions", schemehash::sha256_batch,
                                batch_digest::sha256, batch_kernel::shani);
}
TEST(Differential, Sha512BatchPortableMatchesOpenssl) {
  batches_match_openssl<Sha512>("SHA-512 batches, portable", schemehash::sha512_batch,
                                batch_digest::sha512, batch_kernel::portable);
}
TEST(Differential, Sha512BatchAvx2MatchesOpenssl) {
  batches_match_openssl<Sha512>("SHA-512 batches, AVX2", schemehash::sha512_batch,
                                batch_digest::sha512, batch_kernel::avx2);
}
TEST(Differential, Sha512BatchAvx512MatchesOpenssl) {
  batches_match_openssl<Sha512>("SHA-512 batches, AVX-512", schemehash::sha512_batch,
                                batch_digest::sha512, batch_kernel::avx512);
}

TEST(Differential, Blake2bMatchesOpenssl) {
  chunked_updates_hex_and_base64_match_openssl<Blake2b>("BLAKE2b-512");
}

// HMAC and PBKDF2 against OpenSSL's HMAC() and PKCS5_PBKDF2_HMAC(): random
// keys on both sides of the block length, messages, salts, round counts and
// key lengths across several digest blocks.
template <class Ours>
void hmac_matches_openssl(const char* name, const EVP_MD* md, std::uint32_t length, Ours ours) {
  const std::uint64_t n = cases(2000);
  announce(name, n);
  std::mt19937_64 rng(seed());
  for (std::uint64_t c = 0; c < n; ++c) {
    const auto key = random_bytes(rng, static_cast<std::uint32_t>(rng() % 200));
    const auto msg = random_bytes(rng, message_length(rng, c + 1));
    unsigned char want[EVP_MAX_MD_SIZE];
    unsigned int want_length = 0;
    HMAC(md, key.data(), static_cast<int>(key.size()), msg.data(), msg.size(), want, &want_length);
    std::vector<std::uint8_t> got(length + 1, 0xee);
    ours(key.data(), static_cast<std::uint32_t>(key.size()), msg.data(),
         static_cast<std::uint32_t>(msg.size()), got.data());
    ASSERT_EQ(want_length, length);
    ASSERT_EQ(to_hex(got.data(), length + 1), to_hex(want, length) + "ee")
        << "seed " << seed() << " case " << c << " key " << key.size() << " message " << msg.size();
  }
}

TEST(HmacDifferential, Md5MatchesOpenssl) {
  hmac_matches_openssl("HMAC-MD5", EVP_md5(), 16, schemehash::hmac_md5);
}
TEST(HmacDifferential, Sha1MatchesOpenssl) {
  hmac_matches_openssl("HMAC-SHA-1", EVP_sha1(), 20, schemehash::hmac_sha1);
}
TEST(HmacDifferential, Sha256MatchesOpenssl) {
  hmac_matches_openssl("HMAC-SHA-256", EVP_sha256(), 32, schemehash::hmac_sha256);
}
TEST(HmacDifferential, Sha512MatchesOpenssl) {
  hmac_matches_openssl("HMAC-SHA-512", EVP_sha512(), 64, schemehash::hmac_sha512);
}

template <class Ours>
void pbkdf2_matches_openssl(const char* name, const EVP_MD* md, Ours ours) {
  const std::uint64_t n = cases(300);
  announce(name, n);
  std::mt19937_64 rng(seed());
  for (std::uint64_t c = 0; c < n; ++c) {
    const auto password = random_bytes(rng, static_cast<std::uint32_t>(rng() % 200));
    const auto salt = random_bytes(rng, static_cast<std::uint32_t>(rng() % 100));
    const auto iterations = static_cast<std::uint32_t>(1 + rng() % 64);
    const auto length = static_cast<std::uint32_t>(1 + rng() % 150);
    std::vector<unsigned char> want(length);
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                                static_cast<int>(password.size()), salt.data(),
                                static_cast<int>(salt.size()), static_cast<int>(iterations), md,
                                static_cast<int>(length), want.data()),
              1);
    std::vector<std::uint8_t> got(length + 1, 0xee);
    ASSERT_EQ(ours(password.data(), static_cast<std::uint32_t>(password.size()), salt.data(),
                   static_cast<std::uint32_t>(salt.size()), iterations, got.data(), length),
              0);
    ASSERT_EQ(to_hex(got.data(), length + 1), to_hex(want.data(), length) + "ee")
        << "seed " << seed() << " case " << c << " password " << password.size() << " salt "
        << salt.size() << " rounds " << iterations;
  }
}

TEST(Pbkdf2Differential, HmacSha1MatchesOpenssl) {
  pbkdf2_matches_openssl("PBKDF2-HMAC-SHA-1", EVP_sha1(), schemehash::pbkdf2_hmac_sha1);
}
TEST(Pbkdf2Differential, HmacSha256MatchesOpenssl) {
  pbkdf2_matches_openssl("PBKDF2-HMAC-SHA-256", EVP_sha256(), schemehash::pbkdf2_hmac_sha256);
}
TEST(Pbkdf2Differential, HmacSha512MatchesOpenssl) {
  pbkdf2_matches_openssl("PBKDF2-HMAC-SHA-512", EVP_sha512(), schemehash::pbkdf2_hmac_sha512);
}

TEST(Base64Differential, EncodeMatchesOpensslBlockEncoder) {
  const std::uint64_t n = cases(4000);
  announce("encode", n);
  std::mt19937_64 rng(seed());
  for (std::uint64_t c = 0; c < n; ++c) {
    const auto src = random_bytes(rng, static_cast<std::uint32_t>(rng() % 600));
    const std::string want = openssl_base64(src.data(), src.size());
    std::string got(want.size() + 1, '#');
    const std::int32_t r =
        schemehash::base64_encode(src.data(), static_cast<std::uint32_t>(src.size()), got.data(),
                                  static_cast<std::uint32_t>(got.size()));
    ASSERT_EQ(r, static_cast<std::int32_t>(want.size())) << "seed " << seed() << " case " << c;
    ASSERT_EQ(got.substr(0, want.size()), want) << "seed " << seed() << " case " << c;
  }
}

// OpenSSL's text both as one block and as its line-broken form (64 characters
// and a line feed per line), which the decoder's white-space rule accepts.
TEST(Base64Differential, DecodeReadsOpensslText) {
  const std::uint64_t n = cases(4000);
  announce("decode", n);
  std::mt19937_64 rng(seed());
  for (std::uint64_t c = 0; c < n; ++c) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed() << " case " << c);
    const auto src = random_bytes(rng, static_cast<std::uint32_t>(rng() % 600));
    const std::string block = openssl_base64(src.data(), src.size());

    EVP_ENCODE_CTX* e = EVP_ENCODE_CTX_new();
    EVP_EncodeInit(e);
    std::string lines(src.size() * 2 + 80, '\0');
    int out = 0;
    int total = 0;
    EVP_EncodeUpdate(e, reinterpret_cast<unsigned char*>(lines.data()), &out, src.data(),
                     static_cast<int>(src.size()));
    total = out;
    EVP_EncodeFinal(e, reinterpret_cast<unsigned char*>(lines.data()) + total, &out);
    total += out;
    EVP_ENCODE_CTX_free(e);
    lines.resize(static_cast<std::size_t>(total));

    const auto cap = static_cast<std::uint32_t>(src.size() % 3 == 0 ? src.size() : src.size() + 1);
    for (const std::string& text : {block, lines}) {
      std::vector<std::uint8_t> dst(cap + 1, 0xee);
      const std::int32_t r = schemehash::base64_decode(text.c_str(), dst.data(), cap);
      ASSERT_EQ(r, static_cast<std::int32_t>(src.size()));
      ASSERT_TRUE(src.empty() || std::memcmp(dst.data(), src.data(), src.size()) == 0);
      ASSERT_EQ(dst[cap], 0xee);
      ASSERT_EQ(schemehash::base64_decode(text.c_str(), nullptr, 0), r);
    }
  }
}

// This test binary run again with the two settings of each row: a bad value
// ends the run before the first case with exit status 1 and a message that
// names the variable and its value; the largest seed is taken. A value let
// through would start a run of that many cases: `timeout` ends it (exit 124).
TEST(DifferentialSettings, BadValueStopsTheRunBeforeAnyCase) {
  struct Row {
    const char* seed;
    const char* cases;
    const char* expect;  // in the output: the error, or the good run's announcement
  };
  const Row rows[] = {
      {"7", "-5", "SCHEMEHASH_DIFF_CASES=\"-5\" is not a decimal number from 1 to 4294967295"},
      {"notanumber", "1",
       "SCHEMEHASH_DIFF_SEED=\"notanumber\" is not a decimal number from 0 to "
       "18446744073709551615"},
      {"", "1", "SCHEMEHASH_DIFF_SEED=\"\" is not"},
      {"7", "", "SCHEMEHASH_DIFF_CASES=\"\" is not"},
      {"7", "0", "SCHEMEHASH_DIFF_CASES=\"0\" is not"},
      {"7", "4294967296", "SCHEMEHASH_DIFF_CASES=\"4294967296\" is not"},
      {"18446744073709551616", "1", "SCHEMEHASH_DIFF_SEED=\"18446744073709551616\" is not"},
      {"99999999999999999999", "1", "SCHEMEHASH_DIFF_SEED=\"99999999999999999999\" is not"},
      {"+7", "1", "SCHEMEHASH_DIFF_SEED=\"+7\" is not"},
      {"0x10", "1", "SCHEMEHASH_DIFF_SEED=\"0x10\" is not"},
      {"7", " 1", "SCHEMEHASH_DIFF_CASES=\" 1\" is not"},
      {"7", "1e3", "SCHEMEHASH_DIFF_CASES=\"1e3\" is not"},
      {"18446744073709551615", "1", "encode: 1 cases, SCHEMEHASH_DIFF_SEED=18446744073709551615\n"},
  };
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message()
                 << "SEED=\"" << row.seed << "\" CASES=\"" << row.cases << "\"");
    const std::string command =
        std::string("SCHEMEHASH_DIFF_SEED='") + row.seed + "' SCHEMEHASH_DIFF_CASES='" + row.cases +
        "' timeout 20 '" + self +
        "' --gtest_filter=Base64Differential.EncodeMatchesOpensslBlockEncoder 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    const int status = pclose(pipe);
    const bool good = std::strstr(row.expect, " is not") == nullptr;
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), good ? 0 : 1) << out;
    EXPECT_NE(out.find(row.expect), std::string::npos) << out;
    if (!good) {
      EXPECT_EQ(out.find("cases, SCHEMEHASH_DIFF_SEED="), std::string::npos) << out;
    }
  }
}

}  // namespace
