#include "schemehash/crypt/md5_crypt.hpp"

#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/digest/md5.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::crypt_alphabet;

constexpr std::uint32_t md5_crypt_hash_text_length = 22;
constexpr std::uint32_t md5_crypt_rounds = 1000;

// The order in which the 16 digest bytes are written: five groups of three
// bytes, each as four characters, the first byte most significant, then the
// last byte alone as two characters.
constexpr std::uint8_t md5_crypt_byte_order[16] = {0,  6, 12, 1,  7, 13, 2, 8,
                                                   14, 3, 9,  15, 4, 10, 5, 11};

struct magic_text {
  const char* text;
  std::uint32_t length;
};

constexpr magic_text md5_crypt_magic(md5_crypt_variant v) {
  return v == md5_crypt_variant::md5 ? magic_text{"$1$", 3} : magic_text{"$apr1$", 6};
}

// Whether the crypt library takes `c` in a setting: printable ASCII but space,
// ! * : ; and backslash.
constexpr bool crypt_setting_character(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x21U && u < 0x7fU && u != '*' && u != ':' && u != ';' && u != '\\';
}

// The length of the salt in `text`: up to the first '$' or NUL, at most 8.
std::uint32_t salt_length(const char* text) {
  std::uint32_t n = 0;
  while (n < md5_crypt_max_salt_length && text[n] != '\0' && text[n] != '$') {
    ++n;
  }
  return n;
}

void md5_update_text(md5_ctx* ctx, const char* text, std::uint32_t len) {
  md5_update(ctx, reinterpret_cast<const std::uint8_t*>(text), len);
}

// The 1000 rounds on messages that fit two blocks (a password of up to 47
// bytes with a full salt): each message is built, padded and transformed in
// place, without a context's bookkeeping. Round i digests
//   (i odd ? password : digest) (i % 3 ? salt : "") (i % 7 ? password : "")
//   (i odd ? digest : password).
void md5_crypt_rounds_short(std::uint8_t* digest, const std::uint8_t* pw, std::uint32_t len,
                            const std::uint8_t* salt, std::uint32_t salt_len) {
  std::uint8_t block[128];
  md5_ctx ctx;
  for (std::uint32_t i = 0; i < md5_crypt_rounds; ++i) {
    std::uint32_t at = 0;
    auto put = [&](const std::uint8_t* p, std::uint32_t n) {
      mem_copy(block + at, n, p);
      at += n;
    };
    if ((i & 1U) != 0U) {
      put(pw, len);
    } else {
      put(digest, 16);
    }
    if (i % 3U != 0U) {
      put(salt, salt_len);
    }
    if (i % 7U != 0U) {
      put(pw, len);
    }
    if ((i & 1U) != 0U) {
      put(digest, 16);
    } else {
      put(pw, len);
    }
    // RFC 1321, section 3.1 and 3.2: 0x80, zeros to 56 bytes modulo 64, the
    // bit length as 64 bits, little-endian.
    const std::uint32_t blocks = at < 56U ? 1U : 2U;
    const std::uint32_t end = 64U * blocks;
    block[at] = 0x80;
    mem_zero(block + at + 1, end - 8U - at - 1U);
    detail::store32_le(block + end - 8, at << 3);
    detail::store32_le(block + end - 4, 0);
    md5_init(&ctx);
    md5_transform(&ctx, block);
    if (blocks == 2U) {
      md5_transform(&ctx, block + 64);
    }
    for (unsigned k = 0; k < 4; ++k) {
      detail::store32_le(digest + 4 * k, ctx.state[k]);
    }
  }
  mem_zero(block, sizeof block);
  mem_zero(&ctx, sizeof ctx);
}

// The same rounds through MD5's context, for longer passwords.
void md5_crypt_rounds_long(std::uint8_t* digest, const std::uint8_t* pw, std::uint32_t len,
                           const std::uint8_t* salt, std::uint32_t salt_len) {
  md5_ctx ctx;
  for (std::uint32_t i = 0; i < md5_crypt_rounds; ++i) {
    md5_init(&ctx);
    if ((i & 1U) != 0U) {
      md5_update(&ctx, pw, len);
    } else {
      md5_update(&ctx, digest, 16);
    }
    if (i % 3U != 0U) {
      md5_update(&ctx, salt, salt_len);
    }
    if (i % 7U != 0U) {
      md5_update(&ctx, pw, len);
    }
    if ((i & 1U) != 0U) {
      md5_update(&ctx, digest, 16);
    } else {
      md5_update(&ctx, pw, len);
    }
    md5_final(digest, &ctx);
  }
  mem_zero(&ctx, sizeof ctx);
}

// Kamp's algorithm: writes the 22 hash characters at `out`.
void md5_crypt_hash(char* out, const std::uint8_t* pw, std::uint32_t len, magic_text magic,
                    const char* salt_text, std::uint32_t salt_len) {
  const auto* salt = reinterpret_cast<const std::uint8_t*>(salt_text);
  std::uint8_t alt[16];
  std::uint8_t digest[16];
  md5_ctx ctx;

  // The alternate digest: password, salt, password.
  md5_init(&ctx);
  md5_update(&ctx, pw, len);
  md5_update(&ctx, salt, salt_len);
  md5_update(&ctx, pw, len);
  md5_final(alt, &ctx);

  // Password, magic, salt; then as many bytes of the alternate digest as the
  // password is long, 16 at a time; then one byte for each bit of the
  // length, from the lowest to the highest one set: a NUL for a 1, the first
  // byte of the password for a 0.
  md5_init(&ctx);
  md5_update(&ctx, pw, len);
  md5_update_text(&ctx, magic.text, magic.length);
  md5_update(&ctx, salt, salt_len);
  for (std::uint32_t left = len; left > 0U; left -= left > 16U ? 16U : left) {
    md5_update(&ctx, alt, left > 16U ? 16U : left);
  }
  constexpr std::uint8_t nul = 0;
  for (std::uint32_t bits = len; bits != 0U; bits >>= 1) {
    md5_update(&ctx, (bits & 1U) != 0U ? &nul : pw, 1);
  }
  md5_final(digest, &ctx);

  if (len <= 47U) {
    md5_crypt_rounds_short(digest, pw, len, salt, salt_len);
  } else {
    md5_crypt_rounds_long(digest, pw, len, salt, salt_len);
  }

  for (unsigned g = 0; g < 5; ++g) {
    std::uint32_t v = (std::uint32_t{digest[md5_crypt_byte_order[3 * g]]} << 16) |
                      (std::uint32_t{digest[md5_crypt_byte_order[3 * g + 1]]} << 8) |
                      digest[md5_crypt_byte_order[3 * g + 2]];
    for (unsigned k = 0; k < 4; ++k, v >>= 6) {
      *out++ = crypt_alphabet[v & 63U];
    }
  }
  const std::uint32_t last = digest[md5_crypt_byte_order[15]];
  out[0] = crypt_alphabet[last & 63U];
  out[1] = crypt_alphabet[last >> 6];

  mem_zero(alt, sizeof alt);
  mem_zero(digest, sizeof digest);
  mem_zero(&ctx, sizeof ctx);
}

// What the variant's consumers cannot take: a NUL inside (crypt(3) and
// htpasswd would see a shorter password), and for "$1$" more bytes than the
// crypt library accepts; Apache sets no limit.
bool cannot_carry(const std::uint8_t* password, std::uint32_t len, md5_crypt_variant variant) {
  return variant == md5_crypt_variant::md5 ? detail::crypt_cannot_carry(password, len)
                                           : detail::holds_nul(password, len);
}

// Writes prefix, salt, '$' and hash, and a NUL; returns the length.
std::uint32_t md5_crypt_text(char* out, const std::uint8_t* pw, std::uint32_t len,
                             md5_crypt_variant variant, const char* salt, std::uint32_t salt_len) {
  const magic_text magic = md5_crypt_magic(variant);
  mem_copy(out, magic.length, magic.text);
  mem_copy(out + magic.length, salt_len, salt);
  const std::uint32_t at = magic.length + salt_len;
  out[at] = '$';
  md5_crypt_hash(out + at + 1, pw, len, magic, salt, salt_len);
  out[at + 1 + md5_crypt_hash_text_length] = '\0';
  return at + 1 + md5_crypt_hash_text_length;
}

}  // namespace

std::int32_t md5_crypt_make(const std::uint8_t* password, std::uint32_t len,
                            md5_crypt_variant variant, const char* salt_text, char* out,
                            std::uint32_t outcap) {
  if (variant != md5_crypt_variant::md5 && variant != md5_crypt_variant::apr1) {
    return -1;
  }
  if (variant == md5_crypt_variant::md5) {
    // The crypt library looks at every character of the setting, also past
    // the salt.
    for (const char* c = salt_text; *c != '\0'; ++c) {
      if (!crypt_setting_character(*c)) {
        return -1;
      }
    }
  }
  const std::uint32_t salt_len = salt_length(salt_text);
  const std::uint32_t length =
      md5_crypt_magic(variant).length + salt_len + 1U + md5_crypt_hash_text_length;
  if (outcap <= length || cannot_carry(password, len, variant)) {
    return -1;
  }
  return static_cast<std::int32_t>(
      md5_crypt_text(out, password, len, variant, salt_text, salt_len));
}

std::int32_t md5_crypt_read(const char* stored, md5_crypt_setting* setting) {
  md5_crypt_variant variant;
  std::uint32_t at;
  if (stored[0] == '$' && stored[1] == '1' && stored[2] == '$') {
    variant = md5_crypt_variant::md5;
    at = 3;
  } else if (stored[0] == '$' && stored[1] == 'a' && stored[2] == 'p' && stored[3] == 'r' &&
             stored[4] == '1' && stored[5] == '$') {
    variant = md5_crypt_variant::apr1;
    at = 6;
  } else {
    return -1;
  }
  const char* salt = stored + at;
  const std::uint32_t salt_len = salt_length(salt);
  if (salt[salt_len] != '$') {
    return -1;
  }
  if (variant == md5_crypt_variant::md5) {
    for (std::uint32_t i = 0; i < salt_len; ++i) {
      if (!crypt_setting_character(salt[i])) {
        return -1;
      }
    }
  }
  const char* hash = salt + salt_len + 1;
  for (std::uint32_t i = 0; i < md5_crypt_hash_text_length; ++i) {
    if (!detail::is_crypt_char(hash[i])) {
      return -1;
    }
  }
  if (hash[md5_crypt_hash_text_length] != '\0') {
    return -1;
  }
  setting->variant = variant;
  setting->salt_offset = at;
  setting->salt_length = salt_len;
  return 0;
}

std::int32_t md5_crypt_check(const std::uint8_t* password, std::uint32_t len, const char* stored) {
  md5_crypt_setting setting;
  if (md5_crypt_read(stored, &setting) != 0) {
    return -1;
  }
  if (cannot_carry(password, len, setting.variant)) {
    return 1;
  }
  char fresh[md5_crypt_max_text_length + 1];
  const std::uint32_t n = md5_crypt_text(fresh, password, len, setting.variant,
                                         stored + setting.salt_offset, setting.salt_length);
  const std::int32_t result = detail::ct_compare(fresh, stored, n);
  mem_zero(fresh, sizeof fresh);
  return result;
}

}  // namespace schemehash
