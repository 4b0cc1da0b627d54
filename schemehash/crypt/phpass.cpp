#include "schemehash/crypt/phpass.hpp"

#include "schemehash/crypt/detail/crypt64.hpp"
#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/digest/detail/digest_traits.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::crypt64_value;

// "$P$" + cost + salt: the setting both variants begin with.
constexpr std::uint32_t setting_length = 4U + phpass_salt_length;
// The hash characters each variant keeps: all 22 of MD5's 16 bytes, the
// first 43 of SHA-512's 86.
constexpr std::uint32_t portable_hash_chars = phpass_portable_length - setting_length;
constexpr std::uint32_t drupal_hash_chars = phpass_drupal_length - setting_length;
// SHA-512's 64 bytes as text.
constexpr std::uint32_t drupal_full_chars = 86;

std::uint32_t max_password_of(phpass_variant variant) {
  return variant == phpass_variant::portable ? phpass_portable_max_password_length
                                             : phpass_drupal_max_password_length;
}

std::uint32_t hash_chars_of(phpass_variant variant) {
  return variant == phpass_variant::portable ? portable_hash_chars : drupal_hash_chars;
}

// The variant that the value's first three characters name: true with
// `*variant`.
bool variant_of(const char* text, phpass_variant* variant) {
  if (text[0] != '$' || text[1] == '\0' || text[2] != '$') {
    return false;
  }
  if (text[1] == 'P' || text[1] == 'H') {
    *variant = phpass_variant::portable;
    return true;
  }
  if (text[1] == 'S') {
    *variant = phpass_variant::drupal;
    return true;
  }
  return false;
}

// The phpass_salt_length characters at `salt` are all of the alphabet.
// Nothing past a NUL is read.
bool salt_fits(const char* salt) {
  for (std::uint32_t i = 0; i < phpass_salt_length; ++i) {
    if (!detail::is_crypt_char(salt[i])) {
      return false;
    }
  }
  return true;
}

// The hash of a setting's salt: H(salt || password), then 2^cost times
// H(hash || password), into `hash` (the digest's length). Each context is
// wiped by the digest's final.
template <class D>
void iterate(const char* salt, const std::uint8_t* password, std::uint32_t len, std::uint32_t cost,
             std::uint8_t* hash) {
  typename D::ctx c;
  D::init(&c);
  D::update(&c, reinterpret_cast<const std::uint8_t*>(salt), phpass_salt_length);
  D::update(&c, password, len);
  D::final(hash, &c);
  for (std::uint32_t count = 1U << cost; count != 0U; --count) {
    D::init(&c);
    D::update(&c, hash, D::digest_length);
    D::update(&c, password, len);
    D::final(hash, &c);
  }
}

// The hash text of a checked setting (`cost`, and the salt at
// `setting` + 4) into `text`: 22 characters for the portable hash, 86 for
// Drupal's, of which the value keeps 43.
void hash_text(phpass_variant variant, const char* setting, std::uint32_t cost,
               const std::uint8_t* password, std::uint32_t len, char* text) {
  std::uint8_t hash[detail::sha512_traits::digest_length];
  if (variant == phpass_variant::portable) {
    iterate<detail::md5_traits>(setting + 4, password, len, cost, hash);
    detail::crypt64_put_bytes(text, hash, detail::md5_traits::digest_length);
  } else {
    iterate<detail::sha512_traits>(setting + 4, password, len, cost, hash);
    detail::crypt64_put_bytes(text, hash, detail::sha512_traits::digest_length);
  }
  mem_zero(hash, sizeof hash);
}

}  // namespace

std::int32_t phpass_make(const std::uint8_t* password, std::uint32_t len, phpass_variant variant,
                         std::uint32_t cost, const char* salt, char* out, std::uint32_t outcap) {
  if ((variant != phpass_variant::portable && variant != phpass_variant::drupal) ||
      cost < phpass_min_cost || cost > phpass_max_cost || salt == nullptr || !salt_fits(salt) ||
      salt[phpass_salt_length] != '\0' || len > max_password_of(variant) ||
      (password == nullptr && len != 0U) || out == nullptr) {
    return -1;
  }
  const std::uint32_t length = setting_length + hash_chars_of(variant);
  if (outcap <= length) {
    return -1;
  }
  char setting[setting_length];
  setting[0] = '$';
  setting[1] = variant == phpass_variant::portable ? 'P' : 'S';
  setting[2] = '$';
  setting[3] = detail::crypt_alphabet[cost];
  mem_copy(setting + 4, phpass_salt_length, salt);
  char text[drupal_full_chars];
  hash_text(variant, setting, cost, password, len, text);
  mem_copy(out, setting_length, setting);
  mem_copy(out + setting_length, hash_chars_of(variant), text);
  out[length] = '\0';
  mem_zero(text, sizeof text);
  return static_cast<std::int32_t>(length);
}

std::int32_t phpass_read(const char* stored, phpass_setting* setting) {
  phpass_variant variant{};
  if (stored == nullptr || setting == nullptr || !variant_of(stored, &variant)) {
    return -1;
  }
  const std::uint32_t cost = crypt64_value(stored[3]);
  if (cost < phpass_min_cost || cost > phpass_max_cost || !salt_fits(stored + 4)) {
    return -1;
  }
  const char* hash = stored + setting_length;
  const std::uint32_t chars = hash_chars_of(variant);
  for (std::uint32_t i = 0; i < chars; ++i) {
    if (!detail::is_crypt_char(hash[i])) {
      return -1;
    }
  }
  // MD5's lone last byte leaves the last character four unused bits.
  if (hash[chars] != '\0' ||
      (variant == phpass_variant::portable && crypt64_value(hash[chars - 1U]) > 3U)) {
    return -1;
  }
  *setting = phpass_setting{variant, cost};
  return 0;
}

std::int32_t phpass_check(const std::uint8_t* password, std::uint32_t len, const char* stored) {
  phpass_setting s{};
  if (phpass_read(stored, &s) != 0 || (password == nullptr && len != 0U)) {
    return -1;
  }
  if (len > max_password_of(s.variant)) {
    return 1;
  }
  char text[drupal_full_chars];
  hash_text(s.variant, stored, s.cost, password, len, text);
  const std::int32_t result =
      detail::ct_compare(stored + setting_length, text, hash_chars_of(s.variant));
  mem_zero(text, sizeof text);
  return result;
}

}  // namespace schemehash
