// scheme_verify's parser against a model made of the library's other parts.
// For any password and any stored text: the result is what decoding the whole
// Base64 text at once with base64_decode and digesting gives (or, for an
// untagged value, -1 unless it is 64 characters that begin with 32 lowercase
// hex digits, else what salted_md5_check gives), the same call twice gives the
// same result, and the text is never read past its NUL (it lies in a heap
// block of exactly its size). Values that the library makes from the input's
// own password verify as 0, with any case of tag and any white space
// between their characters, and as 1 for another password. scheme_make
// writes exactly the model's value for every scheme, and the scheme table
// holds exactly the model's schemes.
//
// Input: a flags byte, the password's length, the password, then the bytes
// of the stored text (up to the first NUL), which also serve as salt.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "schemehash/schemehash.hpp"

namespace {

using schemehash::scheme_verify;

std::int32_t verify(const std::string& pw, const std::string& stored) {
  const std::size_t n = std::strlen(stored.c_str()) + 1;
  char* text = new char[n];
  std::memcpy(text, stored.c_str(), n);
  const std::int32_t r = scheme_verify(reinterpret_cast<const std::uint8_t*>(pw.data()),
                                       static_cast<std::uint32_t>(pw.size()), text);
  delete[] text;
  return r;
}

enum kind { md4, md5, rmd160, sha1, sha256, sha384, sha512 };

struct tag {
  const char* name;
  kind k;
  std::size_t digest;
  bool salted;
};

constexpr tag tags[] = {
    {"MD4", md4, 16, false},       {"MD5", md5, 16, false},       {"RMD160", rmd160, 20, false},
    {"SHA", sha1, 20, false},      {"SMD5", md5, 16, true},       {"SSHA", sha1, 20, true},
    {"SHA256", sha256, 32, false}, {"SSHA256", sha256, 32, true}, {"SHA384", sha384, 48, false},
    {"SSHA384", sha384, 48, true}, {"SHA512", sha512, 64, false}, {"SSHA512", sha512, 64, true}};

std::string digest_of(kind k, const std::string& m) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(m.data());
  const auto n = static_cast<std::uint32_t>(m.size());
  std::uint8_t d[64];
  std::size_t len = 0;
  if (k == md4) {
    schemehash::md4_ctx c;
    schemehash::md4_init(&c);
    schemehash::md4_update(&c, p, n);
    schemehash::md4_final(d, &c);
    len = 16;
  } else if (k == md5) {
    schemehash::md5_ctx c;
    schemehash::md5_init(&c);
    schemehash::md5_update(&c, p, n);
    schemehash::md5_final(d, &c);
    len = 16;
  } else if (k == rmd160) {
    schemehash::rmd160_ctx c;
    schemehash::rmd160_init(&c);
    schemehash::rmd160_update(&c, p, n);
    schemehash::rmd160_final(d, &c);
    len = 20;
  } else if (k == sha1) {
    schemehash::sha1_ctx c;
    schemehash::sha1_init(&c);
    schemehash::sha1_update(&c, p, n);
    schemehash::sha1_final(d, &c);
    len = 20;
  } else if (k == sha256) {
    schemehash::sha256_ctx c;
    schemehash::sha256_init(&c);
    schemehash::sha256_update(&c, p, n);
    schemehash::sha256_final(d, &c);
    len = 32;
  } else if (k == sha384) {
    schemehash::sha512_ctx c;
    schemehash::sha384_init(&c);
    schemehash::sha512_update(&c, p, n);
    schemehash::sha384_final(d, &c);
    len = 48;
  } else {
    schemehash::sha512_ctx c;
    schemehash::sha512_init(&c);
    schemehash::sha512_update(&c, p, n);
    schemehash::sha512_final(d, &c);
    len = 64;
  }
  return std::string(reinterpret_cast<char*>(d), len);
}

std::string base64(const std::string& bytes) {
  std::vector<char> text(4 * (bytes.size() + 2) / 3 + 1);
  if (schemehash::base64_encode(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                static_cast<std::uint32_t>(bytes.size()), text.data(),
                                static_cast<std::uint32_t>(text.size())) < 0) {
    std::abort();
  }
  return text.data();
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The expected result for a tagged text, or 2 when the text is not tagged.
int model_tagged(const std::string& pw, const std::string& text) {
  if (text.empty() || text[0] != '{') return 2;
  for (const tag& t : tags) {
    const std::size_t len = std::strlen(t.name);
    if (text.size() < len + 2 || text[len + 1] != '}') continue;
    bool same = true;
    for (std::size_t i = 0; i < len; ++i) same = same && upper(text[1 + i]) == t.name[i];
    if (!same) continue;
    const std::string body = text.substr(len + 2);
    std::vector<std::uint8_t> raw(body.size() + 1);
    const std::int32_t n =
        schemehash::base64_decode(body.c_str(), raw.data(), static_cast<std::uint32_t>(raw.size()));
    if (n < 0) return -1;
    const auto got = static_cast<std::size_t>(n);
    if (t.salted ? got <= t.digest : got != t.digest) return -1;
    const std::string stored(reinterpret_cast<char*>(raw.data()), got);
    const std::string fresh = digest_of(t.k, pw + stored.substr(t.digest));
    return fresh == stored.substr(0, t.digest) ? 0 : 1;
  }
  return -1;
}

// Whether an untagged text has the form of the salted MD5 module's value.
bool untagged_readable(const std::string& text) {
  return text.size() == 64 &&
         text.substr(0, 32).find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Spreads white space through `text` after every `every` characters.
std::string spread(const std::string& text, std::uint32_t every) {
  static const char space[] = " \t\r\n";
  std::string s;
  for (std::size_t i = 0; i < text.size(); ++i) {
    s += text[i];
    if ((i + 1) % every == 0) s += space[i % 4];
  }
  return s;
}

void expect(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  schemehash_fuzz::Input in{data, size};
  const std::uint32_t flags = in.take(1);
  std::size_t pwlen = in.take(1);
  if (pwlen > in.size) pwlen = in.size;
  const std::string pw(reinterpret_cast<const char*>(in.data), pwlen);
  const std::string rest(reinterpret_cast<const char*>(in.data + pwlen), in.size - pwlen);
  const std::string text = rest.c_str();  // up to the first NUL

  // Any text: one of the three results, twice the same, and the model's.
  const std::int32_t r = verify(pw, text);
  expect(r == -1 || r == 0 || r == 1);
  expect(verify(pw, text) == r);
  const int tagged = model_tagged(pw, text);
  if (tagged != 2) {
    expect(r == tagged);
  } else if (!untagged_readable(text)) {
    expect(r == -1);
  } else if (pw.find('\0') == std::string::npos) {
    expect(r == (schemehash::salted_md5_check(pw.c_str(), text.c_str()) == 0 ? 0 : 1));
  } else {
    expect(r != -1);
  }

  // Values made from the password: every tag, in a case the flags choose,
  // the Base64 spread with white space when the flags say so.
  const std::string salt = rest.empty() ? std::string(1, '\0') : rest.substr(0, 300);
  const std::string other = pw + "\x01";
  for (std::size_t i = 0; i < sizeof tags / sizeof tags[0]; ++i) {
    const tag& t = tags[i];
    std::string name = t.name;
    for (std::size_t j = 0; j < name.size(); ++j) {
      if ((flags >> ((i + j) % 8)) & 1U) name[j] = static_cast<char>(name[j] | 0x20);
    }
    const std::string raw = t.salted ? digest_of(t.k, pw + salt) + salt : digest_of(t.k, pw);
    std::string b64 = base64(raw);
    if ((flags & 0x10U) != 0) b64 = spread(b64, 1 + (flags >> 5));
    const std::string value = "{" + name + "}" + b64;
    expect(verify(pw, value) == 0);
    expect(verify(other, value) == 1);

    schemehash::scheme_id id{};
    expect(schemehash::scheme_lookup(t.name, &id) == 0);
    expect(std::strcmp(schemehash::scheme_name(id), t.name) == 0);
    expect(schemehash::scheme_salted(id) == t.salted);
    const std::string made_salt = t.salted ? salt : std::string();
    char made[600];
    const std::int32_t n = schemehash::scheme_make(
        id, reinterpret_cast<const std::uint8_t*>(pw.data()), static_cast<std::uint32_t>(pw.size()),
        reinterpret_cast<const std::uint8_t*>(made_salt.data()),
        static_cast<std::uint32_t>(made_salt.size()), made, sizeof made);
    expect(n >= 0 && std::string(made, static_cast<std::size_t>(n)) ==
                         "{" + std::string(t.name) + "}" + base64(raw));
  }
  std::uint32_t rows = 0;
  while (schemehash::scheme_name(static_cast<schemehash::scheme_id>(rows)) != nullptr) ++rows;
  expect(rows == sizeof tags / sizeof tags[0]);

  // The salted MD5 module's 64-character value, for the password up to its
  // first NUL (salted_md5_hex takes a text) and a 32-character salt.
  std::string salt32 = rest.substr(0, 32);
  salt32.resize(32, 'a');
  for (char& c : salt32) {
    if (c == '\0') c = '0';
  }
  const std::string text_pw = pw.c_str();
  char hex[33];
  if (schemehash::salted_md5_hex(hex, salt32.c_str(), text_pw.c_str()) == 0) {
    const std::string value = std::string(hex) + salt32;
    expect(verify(text_pw, value) == 0);
    expect(verify(text_pw + "\x01", value) == 1);
  }
  return 0;
}
