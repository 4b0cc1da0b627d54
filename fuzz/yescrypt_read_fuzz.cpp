// The readers of yescrypt_read and scrypt_crypt_read on any text: they never
// read past the NUL nor crash, and a text either reads accepts is its fields
// written out again: the prefix, the parameters (the optional fields' mask
// as it was) and the salt, character for character. Cheap accepted values
// also make a value that checks as 0 for its password and 1 for another.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "schemehash/crypt/detail/crypt64.hpp"
#include "schemehash/crypt/scrypt_crypt.hpp"
#include "schemehash/crypt/yescrypt.hpp"

namespace {

using schemehash::detail::crypt_alphabet;

// Makes a value from `text` and checks it, where the work is small. A crypt
// value longer than the crypt library's 339 characters (made from a "$7$"
// setting with a long salt) is, as there, made but never read.
template <class Make, class Check>
void round_trip(const std::string& text, std::uint64_t work, std::uint32_t longest, Make make,
                Check check) {
  if (work > 4096) return;
  char value[2048];
  const auto* pw = reinterpret_cast<const std::uint8_t*>("password");
  const std::int32_t n =
      make(pw, 8U, text.c_str(), value, static_cast<std::uint32_t>(sizeof value));
  if (n <= 0) std::abort();
  if (static_cast<std::uint32_t>(n) > longest) {
    if (check(pw, 8U, value) != -1) std::abort();
    return;
  }
  if (check(pw, 8U, value) != 0 || check(pw, 7U, value) != 1) std::abort();
}

void yescrypt_case(const std::string& text) {
  schemehash::yescrypt_setting s;
  if (schemehash::yescrypt_read(text.c_str(), &s) != 0) return;
  char again[512];
  char* p = again;
  const char* prefix = s.variant == schemehash::yescrypt_variant::gost ? "$gy$" : "$y$";
  for (const char* q = prefix; *q != '\0'; ++q) *p++ = *q;
  const std::uint32_t flags = static_cast<std::uint32_t>(s.params.flavor);
  const std::uint32_t flavor = flags < 2 ? flags : 2 + (flags >> 2);
  p = schemehash::detail::crypt64_put_number(p, flavor, 0);
  p = schemehash::detail::crypt64_put_number(p, s.n_log2, 1);
  p = schemehash::detail::crypt64_put_number(p, s.params.r, 1);
  if (s.optional_mask != 0) {
    p = schemehash::detail::crypt64_put_number(p, s.optional_mask, 1);
    if ((s.optional_mask & 1U) != 0U) p = schemehash::detail::crypt64_put_number(p, s.params.p, 2);
    if ((s.optional_mask & 2U) != 0U) p = schemehash::detail::crypt64_put_number(p, s.params.t, 1);
  }
  if (p == nullptr) std::abort();
  *p++ = '$';
  if (static_cast<std::uint32_t>(p - again) != s.prefix_length) std::abort();
  p = schemehash::detail::crypt64_put_bytes(p, s.salt, s.salt_length);
  const auto kept = static_cast<std::size_t>(p - again);
  if (kept != s.prefix_length + s.salt_text_length || text.compare(0, kept, again, kept) != 0) {
    std::abort();
  }
  const std::uint64_t work = std::uint64_t{s.params.n} * s.params.r * s.params.p * (s.params.t + 1);
  round_trip(text, work, schemehash::yescrypt_max_setting_length, schemehash::yescrypt_make,
             schemehash::yescrypt_check);
}

void scrypt_case(const std::string& text) {
  schemehash::scrypt_crypt_setting s;
  if (schemehash::scrypt_crypt_read(text.c_str(), &s) != 0) return;
  std::string again;
  if (s.variant == schemehash::scrypt_crypt_variant::seven) {
    again = "$7$";
    again += crypt_alphabet[s.n_log2];
    for (std::uint32_t v : {s.r, s.p}) {
      for (int k = 0; k < 5; ++k, v >>= 6) again += crypt_alphabet[v & 63U];
    }
    if (s.salt_length != s.salt_text_length) std::abort();
  } else {
    again = "$scrypt$ln=" + std::to_string(s.n_log2) + ",r=" + std::to_string(s.r) +
            ",p=" + std::to_string(s.p) + "$";
    if (s.salt_length != s.salt_text_length * 3 / 4) std::abort();
  }
  if (again.size() != s.salt_offset || text.compare(0, again.size(), again) != 0) std::abort();
  const std::uint64_t work = (std::uint64_t{1} << s.n_log2) * s.r * s.p;
  const std::uint32_t longest = s.variant == schemehash::scrypt_crypt_variant::seven
                                    ? schemehash::scrypt_crypt_max_seven_length
                                    : 0xffffffffU;
  round_trip(text, work, longest, schemehash::scrypt_crypt_make, schemehash::scrypt_crypt_check);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') != std::string::npos) return 0;
  yescrypt_case(text);
  scrypt_case(text);
  return 0;
}
