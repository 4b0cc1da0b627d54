#include "schemehash/crypt/yescrypt.hpp"

#include <cstdint>

#include "schemehash/crypt/detail/crypt64.hpp"
#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/digest/streebog.hpp"
#include "schemehash/support/bytes.hpp"
#include "schemehash/support/random.hpp"

namespace schemehash {

namespace {

using detail::crypt64_get_bytes;
using detail::crypt64_get_number;
using detail::crypt64_put_bytes;
using detail::crypt64_put_number;
using detail::crypt64_value;

// The flavor field's values (yescrypt's flags below the read-write mode as
// they are; the read-write flags as 2 + (flags >> 2)).
constexpr std::uint32_t flavor_field_classic = 0;
constexpr std::uint32_t flavor_field_worm = 1;
constexpr std::uint32_t flavor_field_rw = 2 + (0x0b6 >> 2);

// The optional fields' mask bits.
constexpr std::uint32_t has_p = 1;
constexpr std::uint32_t has_t = 2;
constexpr std::uint32_t has_g = 4;
constexpr std::uint32_t has_nrom = 8;

// The longest setting this module writes: "$gy$", six fields of at most six
// characters, `$` and 86 salt characters.
constexpr std::uint32_t setting_room = 4 + 6 * 6 + 1 + 86 + 1;

// The memory and work limits of kdf/scrypt.hpp, in an order whose products
// cannot overflow (N is at most 2^31, r p below 2^30).
bool within_limits(std::uint64_t n, std::uint64_t r, std::uint64_t p, std::uint64_t t) {
  return n <= scrypt_max_memory / 128 / (r * p) && n * r * p <= scrypt_max_work / (t + 1);
}

void fail_text(char* out, std::uint32_t outcap) {
  if (outcap != 0U) {
    out[0] = '\0';
  }
}

// The params of a gensalt cost (see yescrypt_setting_make); false for a
// cost above 11.
bool params_of_cost(std::uint32_t cost, std::uint32_t* n_log2, std::uint32_t* r) {
  if (cost == 0) {
    cost = yescrypt_default_cost;
  }
  if (cost > yescrypt_max_cost) {
    return false;
  }
  *r = cost < 3 ? 8U : 32U;
  *n_log2 = cost < 3 ? cost + 9 : cost + 7;
  return true;
}

// "$y$" or "$gy$", "j", log2 N, r and `$` at `out` (room for
// setting_room); returns the end.
char* put_params(char* out, yescrypt_variant variant, std::uint32_t n_log2, std::uint32_t r) {
  *out++ = '$';
  if (variant == yescrypt_variant::gost) {
    *out++ = 'g';
  }
  *out++ = 'y';
  *out++ = '$';
  out = crypt64_put_number(out, flavor_field_rw, 0);
  out = crypt64_put_number(out, n_log2, 1);
  out = crypt64_put_number(out, r, 1);
  *out++ = '$';
  return out;
}

// Copies a setting of `n` characters and a NUL into `out`.
std::int32_t emit(const char* text, std::uint32_t n, char* out, std::uint32_t outcap) {
  if (n >= outcap) {
    fail_text(out, outcap);
    return -1;
  }
  mem_copy(out, n, text);
  out[n] = '\0';
  return static_cast<std::int32_t>(n);
}

// gost-yescrypt's two HMACs over yescrypt's 32 bytes `hash` of the
// password under the read setting `s`, whose text is `text`.
void gost_finish(const yescrypt_setting* s, const char* text, const std::uint8_t* password,
                 std::uint32_t len, std::uint8_t* hash) {
  std::uint8_t key[streebog256_digest_length];
  std::uint8_t inner[hmac_streebog256_length];
  streebog256(password, len, key);
  hmac_streebog256(key, sizeof key, reinterpret_cast<const std::uint8_t*>(text),
                   s->prefix_length + s->salt_text_length, inner);
  hmac_streebog256(inner, sizeof inner, hash, 32, hash);
  mem_zero(key, sizeof key);
  mem_zero(inner, sizeof inner);
}

// The 32 bytes of the value for the password under the read setting
// `s`, whose text is `text`: yescrypt, and for gost-yescrypt its two HMACs.
std::int32_t value_hash(scrypt_region* region, const yescrypt_setting* s, const char* text,
                        const std::uint8_t* password, std::uint32_t len, std::uint8_t* hash) {
  if (yescrypt_derive(region, &s->params, password, len, s->salt, s->salt_length, hash, 32) != 0) {
    return -1;
  }
  if (s->variant == yescrypt_variant::gost) {
    gost_finish(s, text, password, len, hash);
  }
  return 0;
}

// A value's text: the setting up to its salt, `$` and the hash, and a NUL,
// `n` characters before it.
void put_value(const yescrypt_setting* s, const char* setting, const std::uint8_t* hash, char* out,
               std::uint32_t n) {
  const std::uint32_t kept = s->prefix_length + s->salt_text_length;
  mem_copy(out, kept, setting);
  out[kept] = '$';
  crypt64_put_bytes(out + kept + 1, hash, 32);
  out[n] = '\0';
}

bool same_params(const yescrypt_params& a, const yescrypt_params& b) {
  return a.flavor == b.flavor && a.n == b.n && a.r == b.r && a.p == b.p && a.t == b.t;
}

}  // namespace

std::int32_t yescrypt_read(const char* text, yescrypt_setting* out) {
  if (text == nullptr) {
    return -1;
  }
  std::uint32_t length = 0;
  for (; text[length] != '\0'; ++length) {
    if (length == yescrypt_max_setting_length || !detail::crypt_setting_character(text[length])) {
      return -1;
    }
  }
  yescrypt_setting s{};
  const char* p = text;
  if (p[0] == '$' && p[1] == 'y' && p[2] == '$') {
    s.variant = yescrypt_variant::y;
    p += 3;
  } else if (p[0] == '$' && p[1] == 'g' && p[2] == 'y' && p[3] == '$') {
    s.variant = yescrypt_variant::gost;
    p += 4;
  } else {
    return -1;
  }

  std::uint32_t flavor = 0;
  std::uint32_t n_log2 = 0;
  std::uint32_t r = 0;
  std::uint32_t pp = 1;
  std::uint32_t t = 0;
  if (!crypt64_get_number(&p, 0, &flavor) || !crypt64_get_number(&p, 1, &n_log2) ||
      !crypt64_get_number(&p, 1, &r)) {
    return -1;
  }
  if (*p != '$') {
    std::uint32_t mask = 0;
    if (!crypt64_get_number(&p, 1, &mask)) {
      return -1;
    }
    s.optional_mask = mask;
    if ((mask & has_p) != 0U && !crypt64_get_number(&p, 2, &pp)) {
      return -1;
    }
    if ((mask & has_t) != 0U && !crypt64_get_number(&p, 1, &t)) {
      return -1;
    }
    // The crypt library computes no value with g (upgrades) or NROM (a
    // shared ROM, which crypt(3) never has).
    if ((mask & (has_g | has_nrom)) != 0U) {
      return -1;
    }
  }
  if (*p != '$') {
    return -1;
  }
  ++p;

  if (flavor == flavor_field_classic) {
    s.params.flavor = yescrypt_flavor::classic;
  } else if (flavor == flavor_field_worm) {
    s.params.flavor = yescrypt_flavor::worm;
  } else if (flavor == flavor_field_rw) {
    s.params.flavor = yescrypt_flavor::rw;
  } else {
    return -1;
  }
  if (n_log2 < 2 || n_log2 > 31 || (s.params.flavor == yescrypt_flavor::classic && t != 0U) ||
      std::uint64_t{r} * pp >= (std::uint64_t{1} << 30) ||
      (s.params.flavor == yescrypt_flavor::rw && (std::uint64_t{1} << n_log2) / pp < 4) ||
      !within_limits(std::uint64_t{1} << n_log2, r, pp, t)) {
    return -1;
  }
  s.params.n = std::uint32_t{1} << n_log2;
  s.params.r = r;
  s.params.p = pp;
  s.params.t = t;
  s.n_log2 = n_log2;

  // The salt runs to the last `$` (or the end); the hash follows it.
  s.prefix_length = static_cast<std::uint32_t>(p - text);
  const std::uint32_t rest = length - s.prefix_length;
  std::uint32_t salt_chars = rest;
  for (std::uint32_t i = rest; i != 0U; --i) {
    if (p[i - 1] == '$') {
      salt_chars = i - 1;
      break;
    }
  }
  const std::int32_t salt_bytes =
      crypt64_get_bytes(p, salt_chars, s.salt, yescrypt_max_salt_length);
  if (salt_bytes < 0) {
    return -1;
  }
  s.salt_length = static_cast<std::uint32_t>(salt_bytes);
  s.salt_text_length = salt_chars;
  if (salt_chars < rest && rest - salt_chars - 1 == yescrypt_hash_text_length) {
    s.complete = true;
    for (std::uint32_t i = 0; i < yescrypt_hash_text_length; ++i) {
      s.complete = s.complete && crypt64_value(p[salt_chars + 1 + i]) < 64U;
    }
  }
  *out = s;
  mem_zero(&s, sizeof s);
  return 0;
}

std::int32_t yescrypt_setting_make(yescrypt_variant variant, std::uint32_t cost,
                                   const std::uint8_t* salt, std::uint32_t salt_length, char* out,
                                   std::uint32_t outcap) {
  std::uint32_t n_log2 = 0;
  std::uint32_t r = 0;
  std::uint8_t drawn[yescrypt_max_salt_length];
  if (salt == nullptr) {
    salt_length = salt_length == 0 ? yescrypt_default_salt_length : salt_length;
    if (salt_length > yescrypt_max_salt_length || random_fill(drawn, salt_length) != 0) {
      fail_text(out, outcap);
      return -1;
    }
    salt = drawn;
  }
  if (!params_of_cost(cost, &n_log2, &r) || salt_length < yescrypt_default_salt_length) {
    fail_text(out, outcap);
    return -1;
  }
  // As crypt_gensalt, at most 64 bytes of the salt are used.
  salt_length = salt_length < yescrypt_max_salt_length ? salt_length : yescrypt_max_salt_length;
  char text[setting_room];
  char* end = put_params(text, variant, n_log2, r);
  end = crypt64_put_bytes(end, salt, salt_length);
  const std::int32_t n = emit(text, static_cast<std::uint32_t>(end - text), out, outcap);
  mem_zero(drawn, sizeof drawn);
  return n;
}

std::int32_t yescrypt_setting_make_with_salt_text(yescrypt_variant variant, std::uint32_t cost,
                                                  const char* salt_text, char* out,
                                                  std::uint32_t outcap) {
  std::uint32_t n_log2 = 0;
  std::uint32_t r = 0;
  std::uint8_t salt[yescrypt_max_salt_length];
  std::uint32_t chars = 0;
  while (salt_text != nullptr && salt_text[chars] != '\0' && chars <= 86U) {
    ++chars;
  }
  if (salt_text == nullptr || !params_of_cost(cost, &n_log2, &r) || chars > 86U ||
      crypt64_get_bytes(salt_text, chars, salt, sizeof salt) < 0) {
    fail_text(out, outcap);
    return -1;
  }
  char text[setting_room];
  char* end = put_params(text, variant, n_log2, r);
  mem_copy(end, chars, salt_text);
  end += chars;
  return emit(text, static_cast<std::uint32_t>(end - text), out, outcap);
}

std::int32_t yescrypt_region_make(scrypt_region* region, const std::uint8_t* password,
                                  std::uint32_t len, const char* setting, char* out,
                                  std::uint32_t outcap) {
  yescrypt_setting s;
  if (yescrypt_read(setting, &s) != 0 || detail::crypt_cannot_carry(password, len)) {
    fail_text(out, outcap);
    return -1;
  }
  const std::uint32_t n = s.prefix_length + s.salt_text_length + 1 + yescrypt_hash_text_length;
  std::uint8_t hash[32];
  if (n >= outcap || value_hash(region, &s, setting, password, len, hash) != 0) {
    fail_text(out, outcap);
    mem_zero(&s, sizeof s);
    return -1;
  }
  put_value(&s, setting, hash, out, n);
  mem_zero(hash, sizeof hash);
  mem_zero(&s, sizeof s);
  return static_cast<std::int32_t>(n);
}

std::int32_t yescrypt_make_many(scrypt_region* regions, const std::uint8_t* const* passwords,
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
  yescrypt_setting s[scrypt_many_max];
  scrypt_input inputs[scrypt_many_max];
  std::uint32_t n[scrypt_many_max];
  bool ok = true;
  for (std::uint32_t i = 0; i < count && ok; ++i) {
    ok = yescrypt_read(settings[i], &s[i]) == 0 &&
         !detail::crypt_cannot_carry(passwords[i], lengths[i]) &&
         same_params(s[i].params, s[0].params);
    if (ok) {
      inputs[i] = {passwords[i], lengths[i], s[i].salt, s[i].salt_length};
      n[i] = s[i].prefix_length + s[i].salt_text_length + 1 + yescrypt_hash_text_length;
      ok = n[i] < outcap;
    }
  }
  std::uint8_t hash[scrypt_many_max][32];
  ok = ok && yescrypt_derive_many(regions, &s[0].params, inputs, count, hash[0], 32) == 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!ok) {
      fail_text(outs[i], outcap);
      continue;
    }
    if (s[i].variant == yescrypt_variant::gost) {
      gost_finish(&s[i], settings[i], passwords[i], lengths[i], hash[i]);
    }
    put_value(&s[i], settings[i], hash[i], outs[i], n[i]);
  }
  mem_zero(hash, sizeof hash);
  mem_zero(s, sizeof s);
  return ok ? 0 : -1;
}

std::int32_t yescrypt_make(const std::uint8_t* password, std::uint32_t len, const char* setting,
                           char* out, std::uint32_t outcap) {
  return yescrypt_region_make(nullptr, password, len, setting, out, outcap);
}

std::int32_t yescrypt_region_check(scrypt_region* region, const std::uint8_t* password,
                                   std::uint32_t len, const char* stored) {
  yescrypt_setting s;
  if (yescrypt_read(stored, &s) != 0 || !s.complete) {
    return -1;
  }
  if (detail::crypt_cannot_carry(password, len)) {
    mem_zero(&s, sizeof s);
    return 1;
  }
  std::uint8_t hash[32];
  char text[yescrypt_hash_text_length];
  std::int32_t result = -1;
  if (value_hash(region, &s, stored, password, len, hash) == 0) {
    crypt64_put_bytes(text, hash, sizeof hash);
    result = detail::ct_compare(text, stored + s.prefix_length + s.salt_text_length + 1,
                                yescrypt_hash_text_length);
  }
  mem_zero(hash, sizeof hash);
  mem_zero(text, sizeof text);
  mem_zero(&s, sizeof s);
  return result;
}

std::int32_t yescrypt_check(const std::uint8_t* password, std::uint32_t len, const char* stored) {
  return yescrypt_region_check(nullptr, password, len, stored);
}

}  // namespace schemehash
