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
// The crypt, Argon2 and PBKDF2 forms have a model of their own: the tags
// each is read under and the prefix its body must begin with, written out
// here apart from the scheme table, the modules' own checks for the crypt
// and Argon2 bodies, and the PBKDF2 layouts (OpenLDAP's, the mail server's,
// 389 Directory Server's and passlib's bare ones) parsed here and derived
// with the library's PBKDF2. So do the web applications' layouts: split at their
// separators as Django and Werkzeug split them, their Base64 and hex held
// to the one text the application writes, and derived with the library's
// digests, HMAC, PBKDF2, bcrypt, Argon2 and scrypt (and phpass's module).
// Values made in each form with scheme_make (at the smallest costs) verify
// as 0, and as 1 for another password. Texts that
// ask for much work (a bcrypt cost above 6, more than 5000 SHA-crypt or
// 10000 PBKDF2 rounds, more than 1024 KiB or 4 passes of Argon2, a phpass
// cost above 12, scrypt above a MiB) are left out, so that every input runs
// in milliseconds.
//
// Input: a flags byte, the password's length, the password, then the bytes
// of the stored text (up to the first NUL), which also serve as salt.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "schemehash/detail/utf8.hpp"
#include "schemehash/schemehash.hpp"

namespace {

// The user name every check is given: the PG-MD5 values' role, which
// every other value ignores.
constexpr char fuzz_user[] = "fuzzer";

std::int32_t verify(const std::string& pw, const std::string& stored) {
  const std::size_t n = std::strlen(stored.c_str()) + 1;
  char* text = new char[n];
  std::memcpy(text, stored.c_str(), n);
  schemehash::scheme_verify_params params{};
  params.user = fuzz_user;
  const std::int32_t r =
      schemehash::scheme_verify_with(reinterpret_cast<const std::uint8_t*>(pw.data()),
                                     static_cast<std::uint32_t>(pw.size()), text, &params);
  delete[] text;
  return r;
}

enum kind { md4, md5, rmd160, sha1, sha256, sha384, sha512 };

// The rows past the digest schemes, which the table must hold too.
constexpr const char* other_rows[] = {"MD5-CRYPT",
                                      "APR1",
                                      "SHA256-CRYPT",
                                      "SHA512-CRYPT",
                                      "BCRYPT",
                                      "BCRYPT-2Y",
                                      "ARGON2ID",
                                      "ARGON2I",
                                      "PBKDF2-SHA1",
                                      "PBKDF2-SHA256",
                                      "PBKDF2-SHA512",
                                      "PBKDF2_SHA256",
                                      "YESCRYPT",
                                      "GOST-YESCRYPT",
                                      "SCRYPT",
                                      "DES-CRYPT",
                                      "BSDI-CRYPT",
                                      "BIGCRYPT",
                                      "SHA1-CRYPT",
                                      "SUN-MD5",
                                      "BCRYPT-2X",
                                      "SALTED-MD5",
                                      "SCRAM-SHA-1",
                                      "SCRAM-SHA-256",
                                      "PG-MD5",
                                      "MYSQL-NATIVE",
                                      "NT",
                                      "PHPASS",
                                      "DRUPAL7",
                                      "WORDPRESS",
                                      "DJANGO-PBKDF2-SHA256",
                                      "DJANGO-PBKDF2-SHA1",
                                      "DJANGO-ARGON2",
                                      "DJANGO-BCRYPT-SHA256",
                                      "DJANGO-SCRYPT",
                                      "WERKZEUG-PBKDF2",
                                      "WERKZEUG-SCRYPT",
                                      "HEX-MD5",
                                      "HEX-SHA1",
                                      "DJANGO-MD5",
                                      "DJANGO-SHA1",
                                      "DJANGO-BCRYPT",
                                      "PASSLIB-BCRYPT-SHA256",
                                      "PASSLIB-PBKDF2-SHA1",
                                      "PASSLIB-PBKDF2-SHA256",
                                      "PASSLIB-PBKDF2-SHA512",
                                      "PASSLIB-SCRYPT"};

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

bool begins(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string upper_text(std::string s) {
  for (char& c : s) c = upper(c);
  return s;
}

const std::uint8_t* bytes_of(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}
std::uint32_t size_of(const std::string& s) { return static_cast<std::uint32_t>(s.size()); }

// The module that reads a crypt or Argon2 body, by its prefix: 'm'
// MD5-crypt and Apache's variant, 's' SHA-crypt, 'b' bcrypt, 'a' Argon2, or
// 0 for none.
char crypt_module(const std::string& body) {
  if (begins(body, "$1$") || begins(body, "$apr1$")) return 'm';
  if (begins(body, "$5$") || begins(body, "$6$")) return 's';
  if (begins(body, "$2a$") || begins(body, "$2b$") || begins(body, "$2y$") ||
      begins(body, "$2x$")) {
    return 'b';
  }
  if (begins(body, "$argon2id$") || begins(body, "$argon2i$")) return 'a';
  // The old crypt(3) schemes, read only: SHA-1-crypt, SunMD5, and DES,
  // which has no prefix and is what its module reads.
  if (begins(body, "$y$") || begins(body, "$gy$")) return 'y';
  if (begins(body, "$7$")) return '7';
  // passlib's $scrypt$, read bare only.
  if (begins(body, "$scrypt$")) return 'q';
  if (begins(body, "$sha1$")) return 'h';
  if (begins(body, "$md5$") || begins(body, "$md5,")) return 'u';
  schemehash::des_crypt_setting des{};
  if (schemehash::des_crypt_read(body.c_str(), &des) == 0) return 'd';
  return 0;
}

int module_check(const std::string& pw, const std::string& body) {
  const char* b = body.c_str();
  switch (crypt_module(body)) {
    case 'm':
      return schemehash::md5_crypt_check(bytes_of(pw), size_of(pw), b);
    case 's': {
      const int r = schemehash::sha_crypt_check(bytes_of(pw), size_of(pw), b);
      return r == 0 && pw.find('\0') != std::string::npos ? 1 : r;
    }
    case 'b':
      return schemehash::bcrypt_check(bytes_of(pw), size_of(pw), b);
    case 'a':
      return schemehash::argon2_phc_check(bytes_of(pw), size_of(pw), b);
    case 'y':
      return schemehash::yescrypt_check(bytes_of(pw), size_of(pw), b);
    case '7':
    case 'q':
      return schemehash::scrypt_crypt_check(bytes_of(pw), size_of(pw), b);
    case 'h':
      return schemehash::sha1_crypt_check(bytes_of(pw), size_of(pw), b);
    case 'u':
      return schemehash::sun_md5_check(bytes_of(pw), size_of(pw), b);
    case 'd':
      return schemehash::des_crypt_check(bytes_of(pw), size_of(pw), b);
  }
  return -1;
}

// A decimal round count of 1 to 10000000 without a leading zero.
bool rounds_of(const std::string& s, std::uint32_t* rounds) {
  if (s.empty() || s.size() > 8 || s[0] == '0' ||
      s.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *rounds = static_cast<std::uint32_t>(std::stoul(s));
  return *rounds <= 10000000U;
}

// OpenLDAP's Base64 ("." for "+", no pads): the bytes, or false.
bool adapted(const std::string& text, std::string* out) {
  if (text.empty() || text.size() % 4 == 1 ||
      text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789./") !=
          std::string::npos) {
    return false;
  }
  std::string padded = text;
  for (char& c : padded) {
    if (c == '.') c = '+';
  }
  while (padded.size() % 4 != 0) padded += '=';
  std::vector<std::uint8_t> raw(padded.size());
  const std::int32_t n =
      schemehash::base64_decode(padded.c_str(), raw.data(), static_cast<std::uint32_t>(raw.size()));
  if (n < 0) return false;
  out->assign(reinterpret_cast<char*>(raw.data()), static_cast<std::size_t>(n));
  return true;
}

// PBKDF2 on HMAC-SHA-1 (`bits` 1), -SHA-256 or -SHA-512, `length` bytes.
std::string pbkdf2(const std::string& pw, const std::string& salt, std::uint32_t rounds, int bits,
                   std::size_t length) {
  std::vector<std::uint8_t> key(length);
  const auto derive = bits == 1     ? schemehash::pbkdf2_hmac_sha1
                      : bits == 256 ? schemehash::pbkdf2_hmac_sha256
                                    : schemehash::pbkdf2_hmac_sha512;
  if (derive(bytes_of(pw), size_of(pw), bytes_of(salt), size_of(salt), rounds, key.data(),
             static_cast<std::uint32_t>(length)) != 0) {
    std::abort();
  }
  return std::string(reinterpret_cast<char*>(key.data()), length);
}

std::string pbkdf2_sha1(const std::string& pw, const std::string& salt, std::uint32_t rounds) {
  return pbkdf2(pw, salt, rounds, 1, 20);
}

// OpenLDAP's ROUNDS$SALT$KEY with a key of the digest's length.
int pbkdf2_ldap(const std::string& pw, const std::string& body, int bits) {
  const std::size_t key_length = bits == 1 ? 20 : static_cast<std::size_t>(bits) / 8;
  const std::size_t a = body.find('$');
  const std::size_t b = a == std::string::npos ? a : body.find('$', a + 1);
  std::uint32_t rounds = 0;
  std::string salt, key;
  if (b == std::string::npos || body.find('$', b + 1) != std::string::npos ||
      !rounds_of(body.substr(0, a), &rounds) || !adapted(body.substr(a + 1, b - a - 1), &salt) ||
      salt.empty() || salt.size() > 64 || body.size() - b - 1 != (key_length * 4 + 2) / 3 ||
      !adapted(body.substr(b + 1), &key) || key.size() != key_length) {
    return -1;
  }
  return pbkdf2(pw, salt, rounds, bits, key_length) == key ? 0 : 1;
}

// passlib's ROUNDS$SALT$KEY after its prefix: as OpenLDAP's, but a salt of
// 0 to 1024 bytes.
int pbkdf2_passlib(const std::string& pw, const std::string& body, int bits) {
  const std::size_t key_length = bits == 1 ? 20 : static_cast<std::size_t>(bits) / 8;
  const std::size_t a = body.find('$');
  const std::size_t b = a == std::string::npos ? a : body.find('$', a + 1);
  std::uint32_t rounds = 0;
  std::string salt, key;
  if (b == std::string::npos || body.find('$', b + 1) != std::string::npos ||
      !rounds_of(body.substr(0, a), &rounds) ||
      (b != a + 1 && !adapted(body.substr(a + 1, b - a - 1), &salt)) || salt.size() > 1024 ||
      body.size() - b - 1 != (key_length * 4 + 2) / 3 || !adapted(body.substr(b + 1), &key) ||
      key.size() != key_length) {
    return -1;
  }
  return pbkdf2(pw, salt, rounds, bits, key_length) == key ? 0 : 1;
}

// 389 Directory Server's Base64 of count, 64-byte salt and 256-byte key.
int pbkdf2_389(const std::string& pw, const std::string& body) {
  std::vector<std::uint8_t> raw(body.size() + 1);
  const std::int32_t n =
      schemehash::base64_decode(body.c_str(), raw.data(), static_cast<std::uint32_t>(raw.size()));
  if (n != 324) return -1;
  const std::uint32_t rounds = (std::uint32_t{raw[0]} << 24) | (std::uint32_t{raw[1]} << 16) |
                               (std::uint32_t{raw[2]} << 8) | raw[3];
  if (rounds == 0 || rounds > 10000000U) return -1;
  const std::string salt(reinterpret_cast<char*>(raw.data()) + 4, 64);
  const std::string key(reinterpret_cast<char*>(raw.data()) + 68, 256);
  return pbkdf2(pw, salt, rounds, 256, 256) == key ? 0 : 1;
}

int pbkdf2_dovecot(const std::string& pw, const std::string& body) {
  const std::string rest = body.substr(3);  // past "$1$"
  const std::size_t a = rest.find('$');
  const std::size_t b = a == std::string::npos ? a : rest.find('$', a + 1);
  std::uint32_t rounds = 0;
  if (b == std::string::npos) return -1;
  const std::string salt = rest.substr(0, a);
  const std::string hex = rest.substr(b + 1);
  if (salt.empty() || salt.size() > 64 ||
      salt.find_first_not_of("./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") !=
          std::string::npos ||
      !rounds_of(rest.substr(a + 1, b - a - 1), &rounds) || hex.size() != 40 ||
      hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return -1;
  }
  std::string key;
  for (std::size_t i = 0; i < 40; i += 2) {
    key += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return pbkdf2_sha1(pw, salt, rounds) == key ? 0 : 1;
}

// Padded Base64 of 1 to `most` bytes without white space: the bytes, or
// false.
bool padded_field(const std::string& text, std::size_t most, std::string* out) {
  if (text.empty() || text.size() % 4 != 0 ||
      text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
          std::string::npos) {
    return false;
  }
  std::vector<std::uint8_t> raw(text.size());
  const std::int32_t n =
      schemehash::base64_decode(text.c_str(), raw.data(), static_cast<std::uint32_t>(raw.size()));
  if (n < 1 || static_cast<std::size_t>(n) > most) return false;
  out->assign(reinterpret_cast<char*>(raw.data()), static_cast<std::size_t>(n));
  return true;
}

// StoredKey || ServerKey of RFC 5802 from PBKDF2, HMAC and the digests.
std::string scram_keys_of(const std::string& pw, const std::string& salt, std::uint32_t rounds,
                          bool sha1) {
  const std::size_t kl = sha1 ? 20 : 32;
  const std::string salted = pbkdf2(pw, salt, rounds, sha1 ? 1 : 256, kl);
  std::uint8_t client[32];
  std::uint8_t server[32];
  const auto hmac = sha1 ? schemehash::hmac_sha1 : schemehash::hmac_sha256;
  hmac(bytes_of(salted), size_of(salted), reinterpret_cast<const std::uint8_t*>("Client Key"), 10,
       client);
  hmac(bytes_of(salted), size_of(salted), reinterpret_cast<const std::uint8_t*>("Server Key"), 10,
       server);
  const std::string stored =
      digest_of(sha1 ? kind::sha1 : kind::sha256, std::string(reinterpret_cast<char*>(client), kl));
  return stored + std::string(reinterpret_cast<char*>(server), kl);
}

// A SCRAM value's fields after its prefix or tag, separated by `first`
// (after the rounds), `second` and `third`: the expected result.
int scram_model(const std::string& pw, const std::string& fields, bool sha1, bool mail) {
  const char first = mail ? ',' : ':', second = mail ? ',' : '$', third = mail ? ',' : ':';
  const std::size_t a = fields.find(first);
  const std::size_t b = a == std::string::npos ? a : fields.find(second, a + 1);
  const std::size_t c = b == std::string::npos ? b : fields.find(third, b + 1);
  const std::size_t kl = sha1 ? 20 : 32;
  std::uint32_t rounds = 0;
  std::string salt, stored, server;
  if (c == std::string::npos || !rounds_of(fields.substr(0, a), &rounds) ||
      (mail && rounds < 4096) || !padded_field(fields.substr(a + 1, b - a - 1), 64, &salt) ||
      !padded_field(fields.substr(b + 1, c - b - 1), kl, &stored) || stored.size() != kl ||
      fields.substr(b + 1, c - b - 1).size() != (kl + 2) / 3 * 4 ||
      !padded_field(fields.substr(c + 1), kl, &server) || server.size() != kl ||
      fields.substr(c + 1).size() != (kl + 2) / 3 * 4) {
    return -1;
  }
  std::string hashed = pw;
  if (!mail) {
    // PostgreSQL takes no empty password and no NUL; it hashes the
    // password as saslprep_postgres prepares it.
    if (pw.empty() || pw.find('\0') != std::string::npos) return 1;
    std::vector<std::uint8_t> prepared(schemehash::saslprep_prepared_capacity);
    const std::int32_t n = schemehash::saslprep_postgres(
        bytes_of(pw), size_of(pw), prepared.data(), static_cast<std::uint32_t>(prepared.size()));
    if (n < 0) return -1;
    if (n > 0) hashed.assign(reinterpret_cast<char*>(prepared.data()), static_cast<std::size_t>(n));
  }
  return scram_keys_of(hashed, salt, rounds, sha1) == stored + server ? 0 : 1;
}

bool all_hex(const std::string& s, const char* digits) {
  return s.find_first_not_of(digits) == std::string::npos;
}

std::string hex_of(const std::string& bytes, bool upper_case) {
  static const char lower_digits[] = "0123456789abcdef";
  static const char upper_digits[] = "0123456789ABCDEF";
  const char* d = upper_case ? upper_digits : lower_digits;
  std::string h;
  for (const char c : bytes) {
    h += d[static_cast<unsigned char>(c) >> 4];
    h += d[static_cast<unsigned char>(c) & 15U];
  }
  return h;
}

// The database stores' untagged hex values: the expected result, or 2 for
// none of them. A value of the case its store does not write is -1.
int model_db(const std::string& pw, const std::string& text) {
  static const char any[] = "0123456789abcdefABCDEF";
  if (begins(text, "SCRAM-SHA-1$")) return scram_model(pw, text.substr(12), true, false);
  if (begins(text, "SCRAM-SHA-256$")) return scram_model(pw, text.substr(14), false, false);
  const bool nul = pw.find('\0') != std::string::npos;
  if (begins(text, "md5") && text.size() == 35 && all_hex(text.substr(3), any)) {
    if (!all_hex(text.substr(3), "0123456789abcdef")) return -1;
    if (pw.empty() || nul) return 1;
    return hex_of(digest_of(kind::md5, pw + fuzz_user), false) == text.substr(3) ? 0 : 1;
  }
  if (begins(text, "*") && text.size() == 41 && all_hex(text.substr(1), any)) {
    if (!all_hex(text.substr(1), "0123456789ABCDEF")) return -1;
    if (pw.empty()) return 1;
    return hex_of(digest_of(kind::sha1, digest_of(kind::sha1, pw)), true) == text.substr(1) ? 0 : 1;
  }
  if (begins(text, "$3$$") && text.size() == 36 && all_hex(text.substr(4), any)) {
    if (!all_hex(text.substr(4), "0123456789abcdef")) return -1;
    if (nul || pw.size() > 511) return 1;
    std::string wide;
    for (const char c : pw) wide += std::string(1, c) + '\0';
    return hex_of(digest_of(kind::md4, wide), false) == text.substr(4) ? 0 : 1;
  }
  if (text.size() == 32 && all_hex(text, "0123456789ABCDEF")) {
    // Samba's: the password as UTF-8, hashed as UTF-16LE.
    std::string utf16;
    std::uint32_t at = 0;
    while (at < pw.size()) {
      std::uint32_t code = 0;
      if (!schemehash::detail::utf8_next(bytes_of(pw), size_of(pw), &at, &code)) return 1;
      if (code >= 0x10000U) {
        const std::uint32_t v = code - 0x10000U;
        for (const std::uint32_t unit : {0xd800U | v >> 10, 0xdc00U | (v & 0x3ffU)}) {
          utf16 += static_cast<char>(unit & 0xffU);
          utf16 += static_cast<char>(unit >> 8);
        }
      } else {
        utf16 += static_cast<char>(code & 0xffU);
        utf16 += static_cast<char>(code >> 8);
      }
    }
    return hex_of(digest_of(kind::md4, utf16), true) == text ? 0 : 1;
  }
  return 2;
}

// --- The web applications' layouts ------------------------------------------

const std::string lower_hex_digits = "0123456789abcdef";

// The pieces of `text` between `separator`s.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == separator) {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

// A decimal number of 1 to `max` without a leading zero.
bool number_of(const std::string& s, std::uint64_t max, std::uint64_t* v) {
  if (s.empty() || s.size() > 10 || s[0] == '0' ||
      s.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *v = std::stoull(s);
  return *v <= max;
}

// A salt as the applications read it: 1 (or 0) to 64 printable characters,
// no space and no "$" (the split has taken those).
bool app_salt(const std::string& s, bool empty) {
  if (s.size() > 64 || (s.empty() && !empty)) return false;
  for (char c : s) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
      return false;
    }
  }
  return true;
}

// Padded Base64 of exactly `n` bytes, as Python's base64.b64encode writes it.
bool exact_base64(const std::string& text, std::size_t n, std::string* out) {
  if (text.size() != 4 * ((n + 2) / 3) ||
      text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
          std::string::npos) {
    return false;
  }
  std::vector<std::uint8_t> raw(text.size());
  const std::int32_t got =
      schemehash::base64_decode(text.c_str(), raw.data(), static_cast<std::uint32_t>(raw.size()));
  if (got != static_cast<std::int32_t>(n)) return false;
  out->assign(reinterpret_cast<char*>(raw.data()), n);
  return base64(*out) == text;
}

bool exact_hex(const std::string& text, std::size_t n, std::string* out) {
  if (text.size() != 2 * n || text.find_first_not_of(lower_hex_digits) != std::string::npos) {
    return false;
  }
  out->clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    *out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
  }
  return true;
}

std::string sha256_of(const std::string& m) { return digest_of(sha256, m); }

std::string hmac(int bits, const std::string& key, const std::string& m) {
  std::uint8_t mac[64];
  if (bits == 256) {
    schemehash::hmac_sha256(bytes_of(key), size_of(key), bytes_of(m), size_of(m), mac);
    return std::string(reinterpret_cast<char*>(mac), 32);
  }
  schemehash::hmac_sha384(bytes_of(key), size_of(key), bytes_of(m), size_of(m), mac);
  return std::string(reinterpret_cast<char*>(mac), 48);
}

// A bcrypt text of any prefix but $2x$, checked with `key`.
int bcrypt_with(const std::string& key, const std::string& text) {
  schemehash::bcrypt_setting s{};
  if (schemehash::bcrypt_read(text.c_str(), &s) != 0 ||
      s.variant == schemehash::bcrypt_variant::x) {
    return -1;
  }
  return schemehash::bcrypt_check(bytes_of(key), size_of(key), text.c_str());
}

// passlib's $bcrypt-sha256$: version 1 (2a or 2b, a cost) keys bcrypt with
// Base64 of SHA-256, version 2 with Base64 of HMAC-SHA-256 under the salt.
int passlib_bcrypt_sha256(const std::string& pw, const std::string& text) {
  const std::vector<std::string> f = split(text, '$');
  if (f.size() != 5 || !f[0].empty() || f[1] != "bcrypt-sha256" || f[3].size() != 22 ||
      f[4].size() != 31) {
    return -1;
  }
  std::string variant = "2b";
  std::string cost;
  bool v2 = false;
  if (begins(f[2], "v=2,t=2b,r=")) {
    cost = f[2].substr(11);
    v2 = true;
  } else if ((begins(f[2], "2a,") || begins(f[2], "2b,"))) {
    variant = f[2].substr(0, 2);
    cost = f[2].substr(3);
  } else {
    return -1;
  }
  std::uint64_t c = 0;
  if (!number_of(cost, 31, &c) || c < 4) return -1;
  const std::string inner =
      "$" + variant + "$" + (c < 10 ? "0" : "") + std::to_string(c) + "$" + f[3] + f[4];
  if (pw.size() > 4096) return bcrypt_with("", inner) < 0 ? -1 : 1;
  return bcrypt_with(base64(v2 ? hmac(256, f[3], pw) : sha256_of(pw)), inner);
}

// PBKDF2 of `bits` (1, 256, 512) with a key of the digest's length.
std::size_t key_of(int bits) { return bits == 1 ? 20 : static_cast<std::size_t>(bits) / 8; }

// Django's pbkdf2_sha256$N$SALT$B64 and pbkdf2_sha1$.
int django_pbkdf2(const std::string& pw, const std::string& text, int bits) {
  const std::vector<std::string> f = split(text, '$');
  std::uint64_t rounds = 0;
  std::string key;
  if (f.size() != 4 || !number_of(f[1], 10000000, &rounds) || !app_salt(f[2], false) ||
      !exact_base64(f[3], key_of(bits), &key)) {
    return -1;
  }
  return pbkdf2(pw, f[2], static_cast<std::uint32_t>(rounds), bits, key_of(bits)) == key ? 0 : 1;
}

// scrypt's key of 64 bytes, or "" where the library's limits refuse it.
std::string scrypt_key(const std::string& pw, const std::string& salt, std::uint64_t n,
                       std::uint64_t r, std::uint64_t p) {
  std::uint8_t key[64];
  if (r > 0xffffffffU || p > 0xffffffffU ||
      schemehash::scrypt_params_check(n, static_cast<std::uint32_t>(r),
                                      static_cast<std::uint32_t>(p)) != 0 ||
      schemehash::scrypt_derive(nullptr, bytes_of(pw), size_of(pw), bytes_of(salt), size_of(salt),
                                n, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(p),
                                key, 64) != 0) {
    return "";
  }
  return std::string(reinterpret_cast<char*>(key), 64);
}

// Django's scrypt$N$SALT$r$p$B64 and Werkzeug's scrypt:N:r:p$SALT$HEX: N,
// r and p, or false.
bool scrypt_fields(const std::string& text, std::uint64_t* n, std::uint64_t* r, std::uint64_t* p,
                   std::vector<std::string>* f) {
  if (begins(text, "scrypt$")) {
    *f = split(text, '$');
    return f->size() == 6 && number_of((*f)[1], 0xffffffffU, n) &&
           number_of((*f)[3], 0xffffffffU, r) && number_of((*f)[4], 0xffffffffU, p);
  }
  *f = split(text, '$');
  if (f->size() != 3) return false;
  const std::vector<std::string> m = split((*f)[0], ':');
  return m.size() == 4 && m[0] == "scrypt" && number_of(m[1], 0xffffffffU, n) &&
         number_of(m[2], 0xffffffffU, r) && number_of(m[3], 0xffffffffU, p);
}

int app_scrypt(const std::string& pw, const std::string& text) {
  std::uint64_t n = 0, r = 0, p = 0;
  std::vector<std::string> f;
  if (!scrypt_fields(text, &n, &r, &p, &f)) return -1;
  const bool django = begins(text, "scrypt$");
  const std::string salt = django ? f[2] : f[1];
  std::string key;
  if (!app_salt(salt, false) ||
      !(django ? exact_base64(f[5], 64, &key) : exact_hex(f[2], 64, &key))) {
    return -1;
  }
  const std::string fresh = scrypt_key(pw, salt, n, r, p);
  if (fresh.empty()) return -1;
  return fresh == key ? 0 : 1;
}

// Werkzeug's pbkdf2:DIGEST[:N]$SALT$HEX; a value without N is derived
// with Werkzeug 3.1's default count.
int werkzeug_pbkdf2(const std::string& pw, const std::string& text) {
  const std::vector<std::string> f = split(text, '$');
  if (f.size() != 3) return -1;
  const std::vector<std::string> m = split(f[0], ':');
  if (m.size() < 2 || m.size() > 3 || m[0] != "pbkdf2") return -1;
  const int bits = m[1] == "sha256" ? 256 : m[1] == "sha1" ? 1 : m[1] == "sha512" ? 512 : 0;
  std::uint64_t rounds = 1000000;
  std::string key;
  if (bits == 0 || (m.size() == 3 && !number_of(m[2], 10000000, &rounds)) ||
      !app_salt(f[1], false) || !exact_hex(f[2], key_of(bits), &key)) {
    return -1;
  }
  return pbkdf2(pw, f[1], static_cast<std::uint32_t>(rounds), bits, key_of(bits)) == key ? 0 : 1;
}

// Django's md5$SALT$HEX and sha1$SALT$HEX (an empty salt the unsalted
// ones), and the bare hex of MD5 and SHA-1.
int hex_digest(const std::string& pw, const std::string& salt, const std::string& hex, kind k) {
  const std::size_t n = k == md5 ? 16 : 20;
  std::string stored;
  if (!app_salt(salt, true) || !exact_hex(hex, n, &stored)) return -1;
  return digest_of(k, salt + pw) == stored ? 0 : 1;
}

// PHP's trim(): what wp_hash_password takes off a password's ends.
std::string php_trim(const std::string& s) {
  const char* blanks = " \t\n\r\v";
  const std::string with_nul = std::string(blanks) + std::string(1, '\0');
  const std::size_t a = s.find_first_not_of(with_nul);
  if (a == std::string::npos) return "";
  const std::size_t b = s.find_last_not_of(with_nul);
  return s.substr(a, b - a + 1);
}

// The expected result for an untagged text of an application's layout, or
// 2 when `text` is none of them.
int model_app(const std::string& pw, const std::string& text) {
  if (begins(text, "$P$") || begins(text, "$H$") || begins(text, "$S$")) {
    return schemehash::phpass_check(bytes_of(pw), size_of(pw), text.c_str());
  }
  if (begins(text, "$wp$2y$") || begins(text, "$wp$2b$")) {
    const int readable = bcrypt_with("", text.substr(3));
    if (readable < 0 || pw.size() > 4096) return readable < 0 ? -1 : 1;
    return bcrypt_with(base64(hmac(384, "wp-sha384", pw)), text.substr(3));
  }
  if (begins(text, "$bcrypt-sha256$")) return passlib_bcrypt_sha256(pw, text);
  if (begins(text, "pbkdf2_sha256$")) return django_pbkdf2(pw, text, 256);
  if (begins(text, "pbkdf2_sha1$")) return django_pbkdf2(pw, text, 1);
  if (begins(text, "argon2$argon2id$") || begins(text, "argon2$argon2i$")) {
    return schemehash::argon2_phc_check(bytes_of(pw), size_of(pw), text.c_str() + 6);
  }
  if (begins(text, "bcrypt_sha256$$2b$") || begins(text, "bcrypt_sha256$$2a$")) {
    return bcrypt_with(hex_of(sha256_of(pw), false), text.substr(14));
  }
  if (begins(text, "bcrypt$$2b$") || begins(text, "bcrypt$$2a$")) {
    // Python's bcrypt refuses a NUL and takes 72 bytes of the password.
    const int readable = bcrypt_with("", text.substr(7));
    if (readable < 0 || pw.find('\0') != std::string::npos) return readable < 0 ? -1 : 1;
    return bcrypt_with(pw.substr(0, 72), text.substr(7));
  }
  if (begins(text, "scrypt$") || begins(text, "scrypt:")) return app_scrypt(pw, text);
  if (begins(text, "pbkdf2:")) return werkzeug_pbkdf2(pw, text);
  for (const auto& [prefix, k] : {std::pair{"md5$", md5}, std::pair{"sha1$", sha1}}) {
    if (!begins(text, prefix)) continue;
    const std::vector<std::string> f = split(text, '$');
    return f.size() == 3 ? hex_digest(pw, f[1], f[2], k) : -1;
  }
  if ((text.size() == 32 || text.size() == 40) &&
      text.find_first_not_of(lower_hex_digits) == std::string::npos) {
    return hex_digest(pw, "", text, text.size() == 32 ? md5 : sha1);
  }
  return 2;
}

// The digest tags of the mail server that name the model's digest schemes.
struct alias {
  const char* tag;
  const char* row;  // the digest scheme's tag
  bool hex;
};
constexpr alias aliases[] = {{"LDAP-MD5", "MD5", false},
                             {"SHA1", "SHA", false},
                             {"PLAIN-MD5", "MD5", true},
                             {"PLAIN-MD4", "MD4", true}};

// The expected result for the forms past the digest schemes (and the
// digest schemes' other tags), or 2 when `text` is none of them.
int model_other(const std::string& pw, const std::string& text) {
  if (begins(text, "$pbkdf2$")) return pbkdf2_passlib(pw, text.substr(8), 1);
  if (begins(text, "$pbkdf2-sha256$")) return pbkdf2_passlib(pw, text.substr(15), 256);
  if (begins(text, "$pbkdf2-sha512$")) return pbkdf2_passlib(pw, text.substr(15), 512);
  const int db = model_db(pw, text);
  if (db != 2) return db;
  const int app = model_app(pw, text);
  if (app != 2) return app;
  if (!text.empty() && text[0] == '$') {
    return module_check(pw, text);
  }
  if (!text.empty() && text[0] != '{' && crypt_module(text) == 'd') {
    return module_check(pw, text);
  }
  if (text.empty() || text[0] != '{') return 2;
  const std::size_t close = text.find('}');
  if (close == std::string::npos) return 2;
  const std::string tag = upper_text(text.substr(1, close - 1));
  const std::string body = text.substr(close + 1);
  const char module = crypt_module(body);
  struct reads {
    const char* tag;
    const char* modules;  // the modules whose bodies the tag takes
  };
  static constexpr reads crypt_tags[] = {
      {"CRYPT", "msbhudy7"}, {"MD5-CRYPT", "m"},    {"MD5", "m"},
      {"SHA256-CRYPT", "s"}, {"SHA512-CRYPT", "s"}, {"BLF-CRYPT", "b"},
      {"ARGON2", "a"},       {"ARGON2ID", "a"},     {"ARGON2I", "a"},
  };
  for (const reads& r : crypt_tags) {
    if (tag != r.tag) continue;
    if (tag == "MD5" && !begins(body, "$")) return 2;  // Base64 MD5, the digest model's
    if (module == 0 || std::strchr(r.modules, module) == nullptr) return -1;
    // Each tag takes its own prefixes only: $apr1$ has no tag, {ARGON2ID} no
    // $argon2i$, {SHA256-CRYPT} no $6$, {MD5} and {MD5-CRYPT} only $1$.
    if (begins(body, "$apr1$")) return -1;
    // The mail server's bcrypt tag takes no $2x$, which only crypt(3) reads.
    if (tag == "BLF-CRYPT" && begins(body, "$2x$")) return -1;
    if (tag == "ARGON2ID" && !begins(body, "$argon2id$")) return -1;
    if (tag == "ARGON2I" && !begins(body, "$argon2i$")) return -1;
    if (tag == "SHA256-CRYPT" && !begins(body, "$5$")) return -1;
    if (tag == "SHA512-CRYPT" && !begins(body, "$6$")) return -1;
    return module_check(pw, body);
  }
  if (tag == "PBKDF2" && begins(body, "$1$")) return pbkdf2_dovecot(pw, body);
  if (tag == "PBKDF2" || tag == "PBKDF2-SHA1") {
    return begins(body, "$") ? -1 : pbkdf2_ldap(pw, body, 1);
  }
  if (tag == "PBKDF2-SHA256") return begins(body, "$") ? -1 : pbkdf2_ldap(pw, body, 256);
  if (tag == "PBKDF2-SHA512") return begins(body, "$") ? -1 : pbkdf2_ldap(pw, body, 512);
  if (tag == "PBKDF2_SHA256") return pbkdf2_389(pw, body);
  if (tag == "SCRAM-SHA-1") return scram_model(pw, body, true, true);
  if (tag == "SCRAM-SHA-256") return scram_model(pw, body, false, true);
  for (const alias& a : aliases) {
    if (!a.hex || tag != a.tag) continue;
    if (body.size() != 32 ||
        body.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      return -1;
    }
    std::string stored;
    for (std::size_t i = 0; i < body.size(); i += 2) {
      stored += static_cast<char>(std::stoi(body.substr(i, 2), nullptr, 16));
    }
    return digest_of(std::string(a.row) == "MD4" ? md4 : md5, pw) == stored ? 0 : 1;
  }
  return 2;
}

// The digest scheme that an alias tag names in Base64 ("{LDAP-MD5}" is
// "{MD5}"), as text the digest model reads; `text` itself otherwise.
std::string as_digest_tag(const std::string& text) {
  const std::size_t close = text.find('}');
  if (text.empty() || text[0] != '{' || close == std::string::npos) return text;
  const std::string tag = upper_text(text.substr(1, close - 1));
  for (const alias& a : aliases) {
    if (!a.hex && tag == a.tag) return "{" + std::string(a.row) + text.substr(close);
  }
  return text;
}

// Whether `text` asks for more work than a fuzz input should take: any
// number after one of `keys` above `limit`.
bool number_above(const std::string& text, const char* key, std::uint64_t limit) {
  const std::string k = key;
  for (std::size_t at = text.find(k); at != std::string::npos; at = text.find(k, at + 1)) {
    std::uint64_t v = 0;
    for (std::size_t i = at + k.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
      if (v > limit) return true;
    }
  }
  return false;
}

bool costly(const std::string& text) {
  const bool pbkdf2 = upper_text(text).find("PBKDF2") != std::string::npos;
  // 389 Directory Server's count is the first four bytes of its Base64: a
  // value that does not begin with "AAA" (a count below 2^14) is left out.
  const std::size_t tag_389 = upper_text(text).find("{PBKDF2_SHA256}");
  if (tag_389 != std::string::npos && text.compare(tag_389 + 15, 3, "AAA") != 0) return true;
  // yescrypt and scrypt: a value of more than a MiB of memory.
  for (const char* prefix : {"$y$", "$gy$"}) {
    const std::size_t at = text.find(prefix);
    schemehash::yescrypt_setting y{};
    if (at != std::string::npos && schemehash::yescrypt_read(text.c_str() + at, &y) == 0 &&
        std::uint64_t{128} * y.params.n * y.params.r * y.params.p * (y.params.t + 1) > (1U << 20)) {
      return true;
    }
  }
  for (const char* prefix : {"$7$", "$scrypt$"}) {
    const std::size_t at = text.find(prefix);
    schemehash::scrypt_crypt_setting c{};
    if (at != std::string::npos && schemehash::scrypt_crypt_read(text.c_str() + at, &c) == 0 &&
        (std::uint64_t{128} << c.n_log2) * c.r * c.p > (1U << 20)) {
      return true;
    }
  }
  // phpass and Drupal 7: a cost above 2^12 iterations.
  for (const char* prefix : {"$P$", "$H$", "$S$"}) {
    const std::size_t at = text.find(prefix);
    static const std::string alphabet =
        "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (at != std::string::npos && at + 3 < text.size() && alphabet.find(text[at + 3]) > 12) {
      return true;
    }
  }
  // The applications' scrypt: more than a MiB; Werkzeug's PBKDF2 without a
  // count takes a million rounds.
  for (const char* prefix : {"scrypt$", "scrypt:"}) {
    const std::size_t at = text.find(prefix);
    std::uint64_t n = 0, r = 0, p = 0;
    std::vector<std::string> fields;
    if (at != std::string::npos && scrypt_fields(text.substr(at), &n, &r, &p, &fields) &&
        (n > (1U << 20) || r > (1U << 20) || p > (1U << 20) || 128 * n * r * p > (1U << 20))) {
      return true;
    }
  }
  const std::size_t werkzeug = text.find("pbkdf2:");
  if (werkzeug != std::string::npos) {
    const std::string rest = text.substr(werkzeug + 7);
    for (const char* name : {"sha1$", "sha256$", "sha512$"}) {
      if (begins(rest, name)) return true;
    }
  }
  // BSDi's count is the four characters after its "_".
  const std::size_t bsdi = text.find('_');
  schemehash::des_crypt_setting des{};
  if (bsdi != std::string::npos && schemehash::des_crypt_read(text.c_str() + bsdi, &des) == 0 &&
      des.count > 5000) {
    return true;
  }
  if (text.find("SCRAM") != std::string::npos &&
      (number_above(text, "$", 10000) || number_above(text, "}", 10000))) {
    return true;
  }
  return number_above(text, "rounds=", 5000) || number_above(text, "m=", 1024) ||
         number_above(text, "t=", 4) || number_above(text, "$2a$", 6) ||
         number_above(text, "$2b$", 6) || number_above(text, "$2y$", 6) ||
         number_above(text, "$2x$", 6) || number_above(text, "$sha1$", 5000) ||
         number_above(text, "r=", 6) || number_above(text, "2a,", 6) ||
         number_above(text, "2b,", 6) ||
         (pbkdf2 && (number_above(text, "}", 10000) || number_above(text, "$", 10000) ||
                     number_above(text, ":", 10000)));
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

// A value of the row `name` in `form` made from the password at the
// smallest costs, with salts from the input `rest`: refused for a crypt
// scheme and a password with a NUL, else 0 for the password, 1 for another,
// and the model's 0 too.
void check_made_value(const char* name, schemehash::scheme_form form, const std::string& pw,
                      std::uint32_t flags, const std::string& rest) {
  schemehash::scheme_id id{};
  expect(schemehash::scheme_lookup(name, &id) == 0);
  const std::int32_t takes = schemehash::scheme_takes(id, form);
  if (takes < 0) return;  // the form has no name for the row
  const auto t = static_cast<std::uint32_t>(takes);
  schemehash::scheme_params o{};
  o.form = form;
  schemehash::scheme_range cost{};
  if (schemehash::scheme_param_range(id, form, schemehash::scheme_param::cost, &cost) == 0) {
    o.cost = cost.low;
  }
  if ((t & schemehash::scheme_takes_argon2) != 0) {
    o.memory_kib = 8;
    o.passes = 1;
    o.lanes = 1;
  }
  if ((t & schemehash::scheme_takes_rounds) != 0) {
    o.rounds = std::strstr(name, "PBKDF2") != nullptr ? 1 + (flags & 15U) : 1000;
    if (std::strstr(name, "SCRAM") != nullptr) {
      o.rounds = form == schemehash::scheme_form::dovecot ? 4096 : 1 + (flags & 15U);
    }
  }
  if ((t & schemehash::scheme_takes_user) != 0) o.user = fuzz_user;
  std::string salt_text;
  for (std::size_t i = 0; i < 16; ++i) {
    static const char alphabet[] =
        "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    salt_text += alphabet[static_cast<unsigned char>(i < rest.size() ? rest[i] : 'x') & 63U];
  }
  schemehash::scheme_range text_length{};
  if (schemehash::scheme_param_range(id, form, schemehash::scheme_param::salt_text, &text_length) ==
      0) {
    salt_text.resize(std::min<std::size_t>(std::max<std::size_t>(salt_text.size(), text_length.low),
                                           text_length.high),
                     'x');
  }
  std::string salt = rest.substr(0, 64);
  salt.resize(std::strcmp(name, "PBKDF2_SHA256") == 0 ? 64 : 16, 's');
  if ((t & schemehash::scheme_takes_salt_bytes) != 0) {
    o.salt = bytes_of(salt);
    o.salt_length = size_of(salt);
  } else if ((t & schemehash::scheme_takes_salt_text) != 0) {
    o.salt_text = salt_text.c_str();
  }
  char made[512];
  schemehash::scheme_error why{};
  const std::int32_t n =
      schemehash::scheme_make(id, &o, bytes_of(pw), size_of(pw), made, sizeof made, &why);
  if (why.status == schemehash::scheme_status::saslprep_unavailable) {
    // A build without SASLprep refuses what it would need it for, and only that.
    expect(n == -1 && !schemehash::saslprep_available());
    return;
  }
  if (((t & schemehash::scheme_takes_no_nul) != 0 && pw.find('\0') != std::string::npos) ||
      ((t & schemehash::scheme_takes_nonempty) != 0 && pw.empty()) ||
      ((t & schemehash::scheme_takes_utf8) != 0 &&
       !schemehash::detail::utf8_valid(bytes_of(pw), size_of(pw)))) {
    expect(n == -1);
    return;
  }
  expect(n > 0);
  const std::string value(made, static_cast<std::size_t>(n));
  // WordPress makes its value of the password trimmed as PHP trims, and
  // checks the password as it is given.
  const std::string checked = std::strcmp(name, "WORDPRESS") == 0 ? php_trim(pw) : pw;
  expect(verify(checked, value) == 0);
  if (checked != pw) expect(verify(pw, value) == 1);
  // bcrypt reads 72 bytes of a password, so another one differs in its
  // first; not by trailing NULs, which HMAC's zero-padded key cannot see.
  // SASLprep may prepare two passwords alike (U+2000 and U+3000 are both a
  // space): the model says which.
  std::string differs = checked.empty() ? std::string("\x01") : checked;
  if (!checked.empty()) differs[0] = static_cast<char>(differs[0] ^ 1);
  const int want = model_other(differs, value);
  expect(verify(differs, value) == want);
  expect(want == 1 ||
         (std::strstr(name, "SCRAM") != nullptr && form == schemehash::scheme_form::plain));
  expect(model_other(checked, value) == 0);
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
  if (costly(text)) return 0;

  // Any text: one of the three results, twice the same, and the model's.
  const std::int32_t r = verify(pw, text);
  expect(r == -1 || r == 0 || r == 1);
  expect(verify(pw, text) == r);
  const int other_form = model_other(pw, text);
  const int tagged = model_tagged(pw, as_digest_tag(text));
  // What identify reads, verify reads, and nothing else.
  schemehash::scheme_info info{};
  const bool identified = schemehash::scheme_identify(text.c_str(), &info) == 0;
  // PostgreSQL's SCRAM value is read, yet a password that is not ASCII is
  // not checked (-1) where it cannot be prepared: no SASLprep in the build.
  const bool unprepared = identified && r == -1 && !schemehash::saslprep_available() &&
                          info.form == schemehash::scheme_form::plain &&
                          std::strncmp(schemehash::scheme_name(info.id), "SCRAM", 5) == 0;
  expect(identified == (r != -1) || unprepared);
  if (other_form != 2) {
    expect(r == other_form);
  } else if (tagged != 2) {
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
    const auto takes =
        static_cast<std::uint32_t>(schemehash::scheme_takes(id, schemehash::scheme_form::plain));
    expect(((takes & schemehash::scheme_takes_salt_bytes) != 0) == t.salted);
    schemehash::scheme_params p{};
    if (t.salted) {
      p.salt = reinterpret_cast<const std::uint8_t*>(salt.data());
      p.salt_length = static_cast<std::uint32_t>(salt.size());
    }
    char made[600];
    const std::int32_t n =
        schemehash::scheme_make(id, &p, reinterpret_cast<const std::uint8_t*>(pw.data()),
                                static_cast<std::uint32_t>(pw.size()), made, sizeof made, nullptr);
    expect(schemehash::scheme_identify(made, &info) == 0 && info.id == id &&
           info.salt_length == p.salt_length);
    expect(n >= 0 && std::string(made, static_cast<std::size_t>(n)) ==
                         "{" + std::string(t.name) + "}" + base64(raw));
  }
  schemehash::scheme_id id_of_row{};
  std::uint32_t rows = 0;
  while (schemehash::scheme_name(static_cast<schemehash::scheme_id>(rows)) != nullptr) ++rows;
  expect(rows == sizeof tags / sizeof tags[0] + sizeof other_rows / sizeof other_rows[0]);

  // A value of one of the other rows, in one form, as the flags choose (each
  // costs a whole key derivation; over the corpus every row and form is
  // tried): it verifies for the password and no other.
  for (const char* name : other_rows) expect(schemehash::scheme_lookup(name, &id_of_row) == 0);
  // Row and form from the flags so that every pair is some flags' choice.
  constexpr std::uint32_t other_count = sizeof other_rows / sizeof other_rows[0];
  check_made_value(other_rows[flags % other_count],
                   static_cast<schemehash::scheme_form>((flags / other_count) % 3), pw, flags,
                   rest);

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
