// phpass_check and phpass_read against a model of phpass's portable hash
// and Drupal 7's form of it, written here from their definitions on the
// library's MD5 and SHA-512 digests. For any password and any stored text:
// the check gives -1, 0 or 1, the same twice, never reads past the text's
// NUL (it lies in a heap block of exactly its size), reads exactly the
// texts the model reads, and gives the model's result. The stored bytes
// also serve as salt: phpass_make takes exactly the 8-character salts of
// the alphabet, and what it makes reads back as its variant and cost,
// checks as 0 for the password and as 1 for another one.
//
// Input: a flags byte, the password's length, the password, then the bytes
// of the stored text (up to the first NUL). A cost above 10 in the stored
// text is lowered to 7 so that no run takes long.

#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.hpp"
#include "schemehash/crypt/phpass.hpp"
#include "schemehash/digest/md5.hpp"
#include "schemehash/digest/sha512.hpp"
#include "test_bytes.hpp"

namespace {

using schemehash_test::bytes;
using schemehash_test::size32;

const std::string itoa64 = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

void require(bool holds) {
  if (!holds) std::abort();
}

std::int32_t checked(const std::string& pw, const std::string& stored) {
  const std::size_t n = std::strlen(stored.c_str()) + 1;
  char* text = new char[n];
  std::memcpy(text, stored.c_str(), n);
  const std::int32_t r = schemehash::phpass_check(bytes(pw), size32(pw), text);
  require(r >= -1 && r <= 1);
  require(schemehash::phpass_check(bytes(pw), size32(pw), text) == r);
  delete[] text;
  return r;
}

std::string digest(bool sha512, const std::string& m) {
  std::uint8_t d[64];
  if (sha512) {
    schemehash::sha512_ctx c;
    schemehash::sha512_init(&c);
    schemehash::sha512_update(&c, bytes(m), size32(m));
    schemehash::sha512_final(d, &c);
    return std::string(reinterpret_cast<char*>(d), 64);
  }
  schemehash::md5_ctx c;
  schemehash::md5_init(&c);
  schemehash::md5_update(&c, bytes(m), size32(m));
  schemehash::md5_final(d, &c);
  return std::string(reinterpret_cast<char*>(d), 16);
}

// phpass's encode64: three bytes at a time, the first the lowest, six bits
// a character, the lowest first.
std::string encode64(const std::string& in) {
  std::string out;
  std::size_t i = 0;
  while (i < in.size()) {
    std::uint32_t v = static_cast<unsigned char>(in[i++]);
    out += itoa64[v & 63];
    if (i < in.size()) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << 8;
    out += itoa64[(v >> 6) & 63];
    if (i++ >= in.size()) break;
    if (i < in.size()) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << 16;
    out += itoa64[(v >> 12) & 63];
    if (i++ >= in.size()) break;
    out += itoa64[(v >> 18) & 63];
  }
  return out;
}

// The model's result: -1 for a text of neither form, else 0 or 1.
int model(const std::string& pw, const std::string& text) {
  if (text.size() < 12 || text[0] != '$' || text[2] != '$') return -1;
  const bool drupal = text[1] == 'S';
  if (!drupal && text[1] != 'P' && text[1] != 'H') return -1;
  const std::size_t cost = itoa64.find(text[3]);
  if (cost < 7 || cost > 30 || text.size() != (drupal ? 55U : 34U) ||
      text.find_first_not_of(itoa64, 4) != std::string::npos) {
    return -1;
  }
  // MD5's lone last byte leaves the last character four unused bits.
  if (!drupal && itoa64.find(text.back()) > 3) return -1;
  if (pw.size() > (drupal ? 512U : 4096U)) return 1;
  std::string hash = digest(drupal, text.substr(4, 8) + pw);
  for (std::uint64_t count = std::uint64_t{1} << cost; count != 0; --count) {
    hash = digest(drupal, hash + pw);
  }
  return text.substr(0, 12) + encode64(hash).substr(0, drupal ? 43 : 22) == text ? 0 : 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size_) {
  schemehash_fuzz::Input in{data, size_};
  const std::uint32_t flags = in.take(1);
  const std::uint32_t pw_len = in.take(1);
  std::string pw;
  for (std::uint32_t i = 0; i < pw_len && in.size > 0; ++i) {
    pw.push_back(static_cast<char>(in.take(1)));
  }
  std::string stored(reinterpret_cast<const char*>(in.data), in.size);
  stored = stored.c_str();
  if (stored.size() >= 4 && stored[0] == '$' && itoa64.find(stored[3]) > 10 &&
      itoa64.find(stored[3]) != std::string::npos) {
    stored[3] = '5';
  }

  // Any text: what the model reads, and the model's result.
  const std::int32_t r = checked(pw, stored);
  require(r == model(pw, stored));
  schemehash::phpass_setting setting{};
  require((schemehash::phpass_read(stored.c_str(), &setting) == 0) == (r != -1));

  // The stored bytes as a salt: exactly 8 characters of the alphabet.
  const auto variant = static_cast<schemehash::phpass_variant>(flags & 1U);
  const std::uint32_t cost = 7 + ((flags >> 1) & 3U);
  char made[64];
  const std::int32_t n = schemehash::phpass_make(bytes(pw), size32(pw), variant, cost,
                                                 stored.c_str(), made, sizeof made);
  const bool salt_fits =
      stored.size() == 8 && stored.find_first_not_of(itoa64) == std::string::npos;
  require((n > 0) == salt_fits);
  if (n > 0) {
    require(std::strlen(made) == static_cast<std::size_t>(n));
    require(schemehash::phpass_read(made, &setting) == 0 && setting.variant == variant &&
            setting.cost == cost);
    require(checked(pw, made) == 0 && model(pw, made) == 0);
    require(checked(pw + "x", made) == 1);
  }
  return 0;
}
