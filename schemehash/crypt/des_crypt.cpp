#include "schemehash/crypt/des_crypt.hpp"

#include "schemehash/cipher/des.hpp"
#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::crypt_alphabet;
using detail::is_crypt_char;

// The encryptions of the zero block in a traditional hash and in each
// bigcrypt piece.
constexpr std::uint32_t des_crypt_encryptions = 25;
constexpr std::uint32_t hash_text_length = 11;
constexpr std::uint32_t piece_length = 8;  // password bytes per bigcrypt piece

// The number `n` characters of the crypt alphabet spell, the first the least
// significant six bits. Every character is of the alphabet.
std::uint32_t crypt_number(const char* text, unsigned n) {
  std::uint32_t v = 0;
  for (unsigned i = 0; i < n; ++i) {
    v |= static_cast<std::uint32_t>(detail::crypt_value(text[i])) << (6 * i);
  }
  return v;
}

// The 64 bits of `block` as 11 characters, six bits at a time, most
// significant first; the last character holds the last four bits and two
// zero bits.
void put_hash(char* out, const std::uint8_t* block) {
  const std::uint64_t v = detail::load64_be(block);
  for (unsigned i = 0; i < 10; ++i) {
    out[i] = crypt_alphabet[(v >> (58 - 6 * i)) & 63U];
  }
  out[10] = crypt_alphabet[(v << 2) & 63U];
}

// The key of up to 8 password bytes: each shifted left by one bit, the rest
// zero, XORed into `key`. Bytes past the key's 8 are never read, whatever
// `n` says.
void fold_piece(std::uint8_t* key, const std::uint8_t* pw, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n && i < des_key_length; ++i) {
    key[i] ^= static_cast<std::uint8_t>(pw[i] << 1);
  }
}

// The 11 hash characters of a traditional hash of `n` (at most 8) password
// bytes with a 12-bit salt.
void traditional_hash(char* out, const std::uint8_t* pw, std::uint32_t n, std::uint32_t salt) {
  std::uint8_t key[des_key_length] = {};
  fold_piece(key, pw, n);
  des_ctx ctx;
  des_set_key(&ctx, key);
  std::uint8_t block[des_block_length] = {};
  des_encrypt_salted(&ctx, salt, des_crypt_encryptions, block, block);
  put_hash(out, block);
  mem_zero(key, sizeof key);
  mem_zero(&ctx, sizeof ctx);
  mem_zero(block, sizeof block);
}

// BSDi's 11 hash characters: the whole password folded into one key, then
// `count` encryptions (0 counts as 1) with the 24-bit salt.
void bsdi_hash(char* out, const std::uint8_t* pw, std::uint32_t len, std::uint32_t salt,
               std::uint32_t count) {
  std::uint8_t folded[des_key_length] = {};
  std::uint8_t key[des_key_length];
  des_ctx ctx;
  for (std::uint32_t at = 0;;) {
    const std::uint32_t n = len - at < piece_length ? len - at : piece_length;
    mem_copy(key, sizeof key, folded);
    fold_piece(key, pw + at, n);
    at += n;
    des_set_key(&ctx, key);
    if (at == len) {
      break;
    }
    des_encrypt_salted(&ctx, 0, 1, folded, key);
  }
  std::uint8_t block[des_block_length] = {};
  des_encrypt_salted(&ctx, salt, count != 0U ? count : 1U, block, block);
  put_hash(out, block);
  mem_zero(folded, sizeof folded);
  mem_zero(key, sizeof key);
  mem_zero(&ctx, sizeof ctx);
  mem_zero(block, sizeof block);
}

// bigcrypt's pieces: one for each 8 password bytes (one for none), at most 16.
std::uint32_t bigcrypt_pieces(std::uint32_t len) {
  const std::uint32_t pieces = (len + piece_length - 1U) / piece_length;
  return pieces == 0U                             ? 1U
         : pieces > des_crypt_bigcrypt_max_pieces ? des_crypt_bigcrypt_max_pieces
                                                  : pieces;
}

std::uint32_t value_length(des_crypt_variant variant, std::uint32_t len) {
  switch (variant) {
    case des_crypt_variant::traditional:
      return des_crypt_traditional_length;
    case des_crypt_variant::bsdi:
      return des_crypt_bsdi_length;
    case des_crypt_variant::bigcrypt:
      break;
  }
  return 2U + hash_text_length * bigcrypt_pieces(len);
}

// Writes the whole value (value_length characters, no terminator) into
// `out`. The salt characters, 2 or 4 of them, are of the alphabet, the count
// within bounds.
void des_crypt_text(char* out, const std::uint8_t* pw, std::uint32_t len, des_crypt_variant variant,
                    const char* salt_text, std::uint32_t count) {
  if (variant == des_crypt_variant::bsdi) {
    out[0] = '_';
    for (unsigned i = 0; i < 4; ++i) {
      out[1 + i] = crypt_alphabet[(count >> (6 * i)) & 63U];
    }
    mem_copy(out + 5, 4, salt_text);
    bsdi_hash(out + 9, pw, len, crypt_number(salt_text, 4), count);
    return;
  }
  out[0] = salt_text[0];
  out[1] = salt_text[1];
  std::uint32_t salt = crypt_number(salt_text, 2);
  if (variant == des_crypt_variant::traditional) {
    traditional_hash(out + 2, pw, len < piece_length ? len : piece_length, salt);
    return;
  }
  // Each later piece is salted with the first two hash characters of the one
  // before it.
  const std::uint32_t pieces = bigcrypt_pieces(len);
  for (std::uint32_t p = 0; p < pieces; ++p) {
    const std::uint32_t at = piece_length * p;
    const std::uint32_t n = len - at < piece_length ? len - at : piece_length;
    char* hash = out + 2 + hash_text_length * p;
    traditional_hash(hash, pw + at, n, salt);
    salt = crypt_number(hash, 2);
  }
}

bool known_variant(des_crypt_variant variant) {
  return variant == des_crypt_variant::traditional || variant == des_crypt_variant::bsdi ||
         variant == des_crypt_variant::bigcrypt;
}

}  // namespace

std::int32_t des_crypt_make(const std::uint8_t* password, std::uint32_t len,
                            des_crypt_variant variant, const char* salt, std::uint32_t count,
                            char* out, std::uint32_t outcap) {
  if (!known_variant(variant)) {
    return -1;
  }
  const bool bsdi = variant == des_crypt_variant::bsdi;
  // The salt characters, each looked at only once the ones before it are
  // known not to be the NUL.
  for (unsigned i = 0; i < (bsdi ? 4U : 2U); ++i) {
    if (!is_crypt_char(salt[i])) {
      return -1;
    }
  }
  if ((bsdi ? count > des_crypt_bsdi_max_count : count != 0U) ||
      detail::crypt_cannot_carry(password, len)) {
    return -1;
  }
  const std::uint32_t length = value_length(variant, len);
  if (outcap <= length) {
    return -1;
  }
  des_crypt_text(out, password, len, variant, salt, count);
  out[length] = '\0';
  return static_cast<std::int32_t>(length);
}

std::int32_t des_crypt_read(const char* stored, des_crypt_setting* setting) {
  if (stored[0] == '_') {
    for (std::uint32_t i = 1; i < des_crypt_bsdi_length; ++i) {
      if (!is_crypt_char(stored[i])) {
        return -1;
      }
    }
    if (stored[des_crypt_bsdi_length] != '\0') {
      return -1;
    }
    setting->variant = des_crypt_variant::bsdi;
    setting->count = crypt_number(stored + 1, 4);
    setting->salt = crypt_number(stored + 5, 4);
    setting->pieces = 1;
    return 0;
  }
  std::uint32_t n = 0;
  while (n <= des_crypt_max_length && is_crypt_char(stored[n])) {
    ++n;
  }
  if (stored[n] != '\0') {
    return -1;
  }
  // 13 characters, or 2 and up to 16 pieces of 11 (n is at most 179).
  if (n < des_crypt_traditional_length || (n - 2U) % hash_text_length != 0U ||
      n > des_crypt_max_length) {
    return -1;
  }
  const std::uint32_t pieces = (n - 2U) / hash_text_length;
  setting->variant = pieces == 1U ? des_crypt_variant::traditional : des_crypt_variant::bigcrypt;
  setting->salt = crypt_number(stored, 2);
  setting->count = des_crypt_encryptions;
  setting->pieces = pieces;
  return 0;
}

std::int32_t des_crypt_check(const std::uint8_t* password, std::uint32_t len, const char* stored) {
  des_crypt_setting setting;
  if (des_crypt_read(stored, &setting) != 0) {
    return -1;
  }
  if (detail::crypt_cannot_carry(password, len)) {
    return 1;
  }
  // The salt and count characters come out as they were read; a bigcrypt
  // password of another number of pieces gives a value of another length,
  // compared over the stored value's length all the same.
  char fresh[des_crypt_max_length + 1] = {};
  const bool bsdi = setting.variant == des_crypt_variant::bsdi;
  des_crypt_text(fresh, password, len, setting.variant, bsdi ? stored + 5 : stored,
                 bsdi ? setting.count : 0U);
  const std::uint32_t length = 2U + hash_text_length * setting.pieces + (bsdi ? 7U : 0U);
  const std::uint32_t made = value_length(setting.variant, len);
  const std::int32_t differ = detail::ct_compare(fresh, stored, length);
  mem_zero(fresh, sizeof fresh);
  return made == length ? differ : 1;
}

}  // namespace schemehash
