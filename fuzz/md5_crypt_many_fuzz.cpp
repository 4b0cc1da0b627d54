// md5_crypt_make_many against md5_crypt_make: the first bytes choose the
// variant, the kernel of the lanes (one this build and CPU run), and 2 to 32
// values, each a password length (mostly under 60 bytes, so that most go
// into lanes), a salt of 0 to 8 characters (the crypt alphabet for "$1$",
// any byte but NUL and '$' for "$apr1$") and the password's bytes (NUL made
// 1); every value must be exactly what md5_crypt_make writes, with nothing
// written past its NUL.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "schemehash/crypt/detail/md5_crypt_lanes.hpp"
#include "schemehash/crypt/md5_crypt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using schemehash::detail::md5_crypt_kernel;
  schemehash_fuzz::Input in{data, size};
  const auto variant = static_cast<schemehash::md5_crypt_variant>(in.take(1) % 2);
  const md5_crypt_kernel kernels[] = {md5_crypt_kernel::automatic, md5_crypt_kernel::portable,
                                      md5_crypt_kernel::avx2, md5_crypt_kernel::avx512};
  if (!schemehash::detail::md5_crypt_force_kernel(kernels[in.take(1) % 4])) {
    schemehash::detail::md5_crypt_force_kernel(md5_crypt_kernel::automatic);
  }
  const std::uint32_t count = 2 + in.take(1) % (schemehash::md5_crypt_many_max - 1);
  const char alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::vector<std::string> passwords(count);
  std::vector<std::string> salts(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t pick = in.take(1);
    const std::uint32_t length = pick < 240 ? pick % 60 : 60 + in.take(1);
    std::string& salt = salts[i];
    salt.assign(in.take(1) % 9, '.');
    for (char& c : salt) {
      const std::uint32_t b = in.take(1);
      c = variant == schemehash::md5_crypt_variant::md5 ? alphabet[b % 64]
          : b == 0 || b == '$'                          ? 'x'
                                                        : static_cast<char>(b);
    }
    std::string& pw = passwords[i];
    pw.assign(length, 'a');
    for (char& c : pw) {
      const std::uint32_t b = in.take(1);
      c = static_cast<char>(b == 0 ? 1 : b);
    }
  }

  constexpr std::uint32_t room = 40;
  constexpr std::uint32_t guard = 8;
  std::vector<std::vector<char>> out(count, std::vector<char>(room + guard, '#'));
  std::vector<char*> outs;
  std::vector<const std::uint8_t*> bytes;
  std::vector<std::uint32_t> lengths;
  std::vector<const char*> salt_texts;
  for (std::uint32_t i = 0; i < count; ++i) {
    outs.push_back(out[i].data());
    bytes.push_back(reinterpret_cast<const std::uint8_t*>(passwords[i].data()));
    lengths.push_back(static_cast<std::uint32_t>(passwords[i].size()));
    salt_texts.push_back(salts[i].c_str());
  }
  if (schemehash::md5_crypt_make_many(bytes.data(), lengths.data(), variant, salt_texts.data(),
                                      count, outs.data(), room) != 0) {
    std::abort();
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    char one[room];
    if (schemehash::md5_crypt_make(bytes[i], lengths[i], variant, salt_texts[i], one, room) <= 0 ||
        std::strcmp(one, out[i].data()) != 0) {
      std::abort();
    }
    for (std::size_t k = std::strlen(one) + 1; k < room + guard; ++k) {
      if (out[i][k] != '#') std::abort();
    }
  }
  schemehash::detail::md5_crypt_force_kernel(md5_crypt_kernel::automatic);
  return 0;
}
