#include "schemehash/crypt/scrypt_crypt.hpp"

#include <cstdint>

#include "schemehash/codec/base64.hpp"
#include "schemehash/crypt/detail/crypt64.hpp"
#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/detail/decimal.hpp"
#include "schemehash/support/bytes.hpp"
#include "schemehash/support/random.hpp"

namespace schemehash {

namespace {

using detail::crypt64_put_bytes;
using detail::crypt64_value;
using detail::crypt_alphabet;

constexpr char passlib_prefix[] = "$scrypt$ln=";
constexpr std::uint32_t passlib_prefix_length = sizeof passlib_prefix - 1;
constexpr std::uint32_t hash_text_length = 43;  // 32 bytes in either alphabet

// The longest setting written here: passlib's prefix, three numbers of at
// most ten digits and their separators, and 1368 salt characters.
constexpr std::uint32_t setting_room = passlib_prefix_length + 10 + 3 + 10 + 3 + 10 + 1 + 1368 + 1;

void fail_text(char* out, std::uint32_t outcap) {
  if (outcap != 0U) {
    out[0] = '\0';
  }
}

// What scrypt_derive takes (RFC 7914 section 6 and the limits).
bool params_acceptable(std::uint32_t n_log2, std::uint32_t r, std::uint32_t p) {
  return scrypt_params_check(std::uint64_t{1} << n_log2, r, p) == 0;
}

// Whether `c` is of the standard Base64 alphabet.
bool is_b64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Canonical unpadded Base64 of `length` characters into `out`, or -1.
std::int32_t b64_get(const char* in, std::uint32_t length, std::uint8_t* out,
                     std::uint32_t outcap) {
  return base64_unpadded_decode(in, length, '+', out, outcap);
}

// `count` bytes as unpadded Base64 at `out` (room for them and a NUL);
// returns the end.
char* b64_put(char* out, const std::uint8_t* in, std::uint32_t count) {
  return out + base64_unpadded_encode(in, count, '+', out, base64_unpadded_length(count) + 1);
}

// A decimal number without a leading zero (detail/decimal.hpp), below
// 2^32, at `*p`, moved past it.
bool get_decimal(const char** p, std::uint32_t* value) {
  return detail::decimal_read(p, 0xffffffffU, value);
}

char* put_decimal(char* p, std::uint32_t v) { return p + detail::decimal_write(v, p); }

// A five-character field of 30 bits, the lowest six first.
bool get_fixed30(const char* p, std::uint32_t* value) {
  std::uint32_t v = 0;
  for (std::uint32_t k = 0; k < 5; ++k) {
    const std::uint32_t c = crypt64_value(p[k]);
    if (c > 63) {
      return false;
    }
    v |= c << (6 * k);
  }
  *value = v;
  return true;
}

char* put_fixed30(char* p, std::uint32_t v) {
  for (std::uint32_t k = 0; k < 5; ++k) {
    *p++ = crypt_alphabet[(v >> (6 * k)) & 63U];
  }
  return p;
}

// The crypt library's check of a "$7$" salt: from the character after the
// fields on, each is of the alphabet or `$`, until one that follows a `$`.
bool seven_salt_acceptable(const char* text, std::uint32_t length) {
  for (std::uint32_t i = 14; i < length; ++i) {
    if (crypt64_value(text[i]) > 63 && text[i] != '$') {
      return text[i - 1] == '$';
    }
  }
  return true;
}

std::int32_t read_seven(const char* text, scrypt_crypt_setting* s) {
  std::uint32_t length = 0;
  for (; text[length] != '\0'; ++length) {
    if (length == scrypt_crypt_max_seven_length || !detail::crypt_setting_character(text[length])) {
      return -1;
    }
  }
  s->variant = scrypt_crypt_variant::seven;
  s->n_log2 = crypt64_value(text[3]);
  if (s->n_log2 < 2 || s->n_log2 > 31 || !get_fixed30(text + 4, &s->r) ||
      !get_fixed30(text + 9, &s->p) || !seven_salt_acceptable(text, length) ||
      !params_acceptable(s->n_log2, s->r, s->p)) {
    return -1;
  }
  s->salt_offset = 14;
  const std::uint32_t rest = length - 14;
  std::uint32_t salt_chars = rest;
  for (std::uint32_t i = rest; i != 0U; --i) {
    if (text[14 + i - 1] == '$') {
      salt_chars = i - 1;
      break;
    }
  }
  s->salt_text_length = salt_chars;
  s->salt_length = salt_chars;
  s->complete = false;
  if (salt_chars < rest && rest - salt_chars - 1 == hash_text_length) {
    s->complete = true;
    for (std::uint32_t i = 0; i < hash_text_length; ++i) {
      s->complete = s->complete && crypt64_value(text[14 + salt_chars + 1 + i]) < 64U;
    }
  }
  return 0;
}

std::int32_t read_passlib(const char* text, scrypt_crypt_setting* s) {
  s->variant = scrypt_crypt_variant::passlib;
  const char* p = text + passlib_prefix_length;
  if (!get_decimal(&p, &s->n_log2) || p[0] != ',' || p[1] != 'r' || p[2] != '=') {
    return -1;
  }
  p += 3;
  if (!get_decimal(&p, &s->r) || p[0] != ',' || p[1] != 'p' || p[2] != '=') {
    return -1;
  }
  p += 3;
  if (!get_decimal(&p, &s->p) || *p != '$' || s->n_log2 < 1 || s->n_log2 > 31 ||
      !params_acceptable(s->n_log2, s->r, s->p)) {
    return -1;
  }
  ++p;
  s->salt_offset = static_cast<std::uint32_t>(p - text);
  std::uint32_t chars = 0;
  while (p[chars] != '\0' && p[chars] != '$') {
    if (++chars > 1368U) {
      return -1;
    }
  }
  std::uint8_t salt[scrypt_crypt_max_passlib_salt_length];
  const std::int32_t bytes = b64_get(p, chars, salt, sizeof salt);
  mem_zero(salt, sizeof salt);
  if (bytes < 0) {
    return -1;
  }
  s->salt_text_length = chars;
  s->salt_length = static_cast<std::uint32_t>(bytes);
  s->complete = false;
  p += chars;
  if (*p == '\0') {
    return 0;
  }
  // A setting may end in `$`; anything else after it must be the hash.
  ++p;
  std::uint32_t hash_chars = 0;
  for (; p[hash_chars] != '\0'; ++hash_chars) {
    if (hash_chars == hash_text_length || !is_b64_char(p[hash_chars])) {
      return -1;
    }
  }
  if (hash_chars == 0) {
    return 0;
  }
  if (hash_chars != hash_text_length) {
    return -1;
  }
  s->complete = true;
  return 0;
}

// The salt's bytes of the read setting `s` of `text`: the text itself for
// "$7$", decoded into `room` (scrypt_crypt_max_passlib_salt_length bytes)
// for passlib.
const std::uint8_t* salt_of(const scrypt_crypt_setting* s, const char* text, std::uint8_t* room) {
  if (s->variant == scrypt_crypt_variant::passlib) {
    static_cast<void>(b64_get(text + s->salt_offset, s->salt_text_length, room,
                              scrypt_crypt_max_passlib_salt_length));
    return room;
  }
  return reinterpret_cast<const std::uint8_t*>(text + s->salt_offset);
}

// The value's text for the key `hash` under the read setting `s` of `text`
// into `out` (room for setting_room + 45); returns its length.
std::int32_t put_value(const scrypt_crypt_setting* s, const char* text, const std::uint8_t* hash,
                       char* out) {
  const std::uint32_t kept = s->salt_offset + s->salt_text_length;
  mem_copy(out, kept, text);
  out[kept] = '$';
  char* end = s->variant == scrypt_crypt_variant::seven
                  ? crypt64_put_bytes(out + kept + 1, hash, scrypt_crypt_hash_length)
                  : b64_put(out + kept + 1, hash, scrypt_crypt_hash_length);
  return static_cast<std::int32_t>(end - out);
}

// The value's text for the password under the read setting `s` of `text`,
// into `out` (room for setting_room + 45); returns its length, or -1.
std::int32_t value_text(scrypt_region* region, const scrypt_crypt_setting* s, const char* text,
                        const std::uint8_t* password, std::uint32_t len, char* out) {
  std::uint8_t salt_bytes[scrypt_crypt_max_passlib_salt_length];
  const std::uint8_t* salt = salt_of(s, text, salt_bytes);
  std::uint8_t hash[scrypt_crypt_hash_length];
  const std::int32_t derived =
      scrypt_derive(region, password, len, salt, s->salt_length, std::uint64_t{1} << s->n_log2,
                    s->r, s->p, hash, sizeof hash);
  mem_zero(salt_bytes, sizeof salt_bytes);
  if (derived != 0) {
    return -1;
  }
  const std::int32_t n = put_value(s, text, hash, out);
  mem_zero(hash, sizeof hash);
  return n;
}

std::int32_t emit(const char* text, std::uint32_t n, char* out, std::uint32_t outcap) {
  if (n >= outcap) {
    fail_text(out, outcap);
    return -1;
  }
  mem_copy(out, n, text);
  out[n] = '\0';
  return static_cast<std::int32_t>(n);
}

}  // namespace

std::int32_t scrypt_crypt_read(const char* text, scrypt_crypt_setting* out) {
  if (text == nullptr) {
    return -1;
  }
  scrypt_crypt_setting s{};
  std::int32_t result = -1;
  if (text[0] == '$' && text[1] == '7' && text[2] == '$') {
    result = read_seven(text, &s);
  } else {
    std::uint32_t k = 0;
    while (k < passlib_prefix_length && text[k] == passlib_prefix[k]) {
      ++k;
    }
    if (k == passlib_prefix_length) {
      result = read_passlib(text, &s);
    }
  }
  if (result == 0) {
    *out = s;
  }
  return result;
}

std::int32_t scrypt_crypt_setting_make(scrypt_crypt_variant variant, std::uint32_t cost,
                                       const std::uint8_t* salt, std::uint32_t salt_length,
                                       char* out, std::uint32_t outcap) {
  std::uint8_t drawn[scrypt_crypt_max_passlib_salt_length];
  if (salt == nullptr) {
    salt_length = salt_length == 0 ? scrypt_crypt_default_salt_length : salt_length;
    if (salt_length > sizeof drawn || random_fill(drawn, salt_length) != 0) {
      fail_text(out, outcap);
      return -1;
    }
    salt = drawn;
  }
  char text[setting_room];
  char* end = text;
  bool ok = false;
  if (variant == scrypt_crypt_variant::seven) {
    cost = cost == 0 ? scrypt_crypt_seven_default_cost : cost;
    ok = cost >= scrypt_crypt_seven_min_cost && cost <= scrypt_crypt_seven_max_cost &&
         salt_length >= scrypt_crypt_default_salt_length;
    if (ok) {
      // As crypt_gensalt, at most 64 bytes of the salt are used.
      salt_length = salt_length < 64U ? salt_length : 64U;
      *end++ = '$';
      *end++ = '7';
      *end++ = '$';
      *end++ = crypt_alphabet[cost + 7];
      end = put_fixed30(end, 32);
      end = put_fixed30(end, 1);
      end = crypt64_put_bytes(end, salt, salt_length);
    }
  } else {
    cost = cost == 0 ? scrypt_crypt_passlib_default_ln : cost;
    ok = cost >= 1 && cost <= 31 && params_acceptable(cost, 8, 1) && salt_length >= 1 &&
         salt_length <= scrypt_crypt_max_passlib_salt_length;
    if (ok) {
      mem_copy(end, passlib_prefix_length, passlib_prefix);
      end = put_decimal(end + passlib_prefix_length, cost);
      constexpr char rp[] = ",r=8,p=1$";
      mem_copy(end, sizeof rp - 1, rp);
      end = b64_put(end + sizeof rp - 1, salt, salt_length);
    }
  }
  mem_zero(drawn, sizeof drawn);
  if (!ok) {
    fail_text(out, outcap);
    return -1;
  }
  return emit(text, static_cast<std::uint32_t>(end - text), out, outcap);
}

std::int32_t scrypt_crypt_setting_make_with_salt_text(scrypt_crypt_variant variant,
                                                      std::uint32_t cost, const char* salt_text,
                                                      char* out, std::uint32_t outcap) {
  char text[setting_room];
  std::uint32_t chars = 0;
  while (salt_text != nullptr && salt_text[chars] != '\0' && chars <= 1368U) {
    ++chars;
  }
  bool ok = salt_text != nullptr && chars <= 1368U;
  char* end = text;
  if (ok && variant == scrypt_crypt_variant::seven) {
    cost = cost == 0 ? scrypt_crypt_seven_default_cost : cost;
    ok = cost >= scrypt_crypt_seven_min_cost && cost <= scrypt_crypt_seven_max_cost &&
         14U + chars <= scrypt_crypt_max_seven_length;
    for (std::uint32_t i = 0; ok && i < chars; ++i) {
      ok = crypt64_value(salt_text[i]) < 64U;
    }
    if (ok) {
      *end++ = '$';
      *end++ = '7';
      *end++ = '$';
      *end++ = crypt_alphabet[cost + 7];
      end = put_fixed30(end, 32);
      end = put_fixed30(end, 1);
    }
  } else if (ok) {
    std::uint8_t salt[scrypt_crypt_max_passlib_salt_length];
    cost = cost == 0 ? scrypt_crypt_passlib_default_ln : cost;
    ok = cost <= 31 && params_acceptable(cost, 8, 1) &&
         b64_get(salt_text, chars, salt, sizeof salt) >= 0;
    mem_zero(salt, sizeof salt);
    if (ok) {
      mem_copy(end, passlib_prefix_length, passlib_prefix);
      end = put_decimal(end + passlib_prefix_length, cost);
      constexpr char rp[] = ",r=8,p=1$";
      mem_copy(end, sizeof rp - 1, rp);
      end += sizeof rp - 1;
    }
  }
  if (!ok) {
    fail_text(out, outcap);
    return -1;
  }
  mem_copy(end, chars, salt_text);
  end += chars;
  return emit(text, static_cast<std::uint32_t>(end - text), out, outcap);
}

std::int32_t scrypt_crypt_region_make(scrypt_region* region, const std::uint8_t* password,
                                      std::uint32_t len, const char* setting, char* out,
                                      std::uint32_t outcap) {
  scrypt_crypt_setting s;
  if (scrypt_crypt_read(setting, &s) != 0 ||
      (s.variant == scrypt_crypt_variant::seven && detail::crypt_cannot_carry(password, len))) {
    fail_text(out, outcap);
    return -1;
  }
  char text[setting_room + 1 + hash_text_length];
  const std::uint32_t n = s.salt_offset + s.salt_text_length + 1 + hash_text_length;
  if (n >= outcap || value_text(region, &s, setting, password, len, text) < 0) {
    fail_text(out, outcap);
    return -1;
  }
  const std::int32_t result = emit(text, n, out, outcap);
  mem_zero(text, sizeof text);
  return result;
}

std::int32_t scrypt_crypt_make_many(scrypt_region* regions, const std::uint8_t* const* passwords,
                                    const std::uint32_t* lengths, const char* const* settings,
                                    std::uint32_t count, char* const* outs, std::uint32_t outcap) {
  if (count == 0) {
    return -1;
  }
  if (count > scrypt_many_max) {
    for (std::uint32_t i = 0; i < count; ++i) {
      fail_text(outs[i], outcap);
    }
    return -1;
  }
  scrypt_crypt_setting s[scrypt_many_max];
  scrypt_input inputs[scrypt_many_max];
  // passlib's salts, decoded.
  std::uint8_t salt_room[scrypt_many_max][scrypt_crypt_max_passlib_salt_length];
  bool ok = true;
  for (std::uint32_t i = 0; i < count && ok; ++i) {
    ok = scrypt_crypt_read(settings[i], &s[i]) == 0 &&
         (s[i].variant != scrypt_crypt_variant::seven ||
          !detail::crypt_cannot_carry(passwords[i], lengths[i])) &&
         s[i].n_log2 == s[0].n_log2 && s[i].r == s[0].r && s[i].p == s[0].p &&
         s[i].salt_offset + s[i].salt_text_length + 1 + hash_text_length < outcap;
    if (ok) {
      inputs[i] = {passwords[i], lengths[i], salt_of(&s[i], settings[i], salt_room[i]),
                   s[i].salt_length};
    }
  }
  std::uint8_t hash[scrypt_many_max][scrypt_crypt_hash_length];
  ok = ok && scrypt_derive_many(regions, inputs, count, std::uint64_t{1} << s[0].n_log2, s[0].r,
                                s[0].p, hash[0], scrypt_crypt_hash_length) == 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!ok) {
      fail_text(outs[i], outcap);
      continue;
    }
    char text[setting_room + 1 + hash_text_length];
    const std::int32_t n = put_value(&s[i], settings[i], hash[i], text);
    static_cast<void>(emit(text, static_cast<std::uint32_t>(n), outs[i], outcap));
    mem_zero(text, sizeof text);
  }
  mem_zero(hash, sizeof hash);
  mem_zero(salt_room, sizeof salt_room);
  return ok ? 0 : -1;
}

std::int32_t scrypt_crypt_make(const std::uint8_t* password, std::uint32_t len, const char* setting,
                               char* out, std::uint32_t outcap) {
  return scrypt_crypt_region_make(nullptr, password, len, setting, out, outcap);
}

std::int32_t scrypt_crypt_region_check(scrypt_region* region, const std::uint8_t* password,
                                       std::uint32_t len, const char* stored) {
  scrypt_crypt_setting s;
  if (scrypt_crypt_read(stored, &s) != 0 || !s.complete) {
    return -1;
  }
  if (s.variant == scrypt_crypt_variant::seven && detail::crypt_cannot_carry(password, len)) {
    return 1;
  }
  char text[setting_room + 1 + hash_text_length];
  std::int32_t result = -1;
  const std::int32_t n = value_text(region, &s, stored, password, len, text);
  if (n >= 0) {
    const std::uint32_t at = static_cast<std::uint32_t>(n) - hash_text_length;
    result = detail::ct_compare(text + at, stored + at, hash_text_length);
  }
  mem_zero(text, sizeof text);
  return result;
}

std::int32_t scrypt_crypt_check(const std::uint8_t* password, std::uint32_t len,
                                const char* stored) {
  return scrypt_crypt_region_check(nullptr, password, len, stored);
}

}  // namespace schemehash
