#include "schemehash/crypt/bcrypt.hpp"

#include "schemehash/cipher/blowfish.hpp"
#include "schemehash/cipher/detail/blowfish_eks.hpp"
#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

constexpr char bcrypt_alphabet[65] =
    "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

namespace {

// Clears the xmm registers at the end of a hash: the compiler's code may
// have moved state words, key words or the hash through them (this file
// and the Blowfish kernels are built for SSE2 at most on x86).
void clear_registers() {
#if defined(__SSE2__)
  detail::clear_sse_registers();
#endif
}

using detail::store32_be;

// Provos and Mazieres (1999): the 192-bit text that bcrypt encrypts 64 times.
constexpr std::uint8_t bcrypt_magic_text[24] = {'O', 'r', 'p', 'h', 'e', 'a', 'n', 'B',
                                                'e', 'h', 'o', 'l', 'd', 'e', 'r', 'S',
                                                'c', 'r', 'y', 'D', 'o', 'u', 'b', 't'};

constexpr std::uint32_t bcrypt_hash_length = 23;  // bytes of the result that the text keeps
constexpr std::uint32_t bcrypt_hash_text_length = 31;
constexpr std::uint32_t bcrypt_header_length = 7;  // "$2b$10$"
static_assert(bcrypt_header_length + bcrypt_salt_text_length + bcrypt_hash_text_length ==
              bcrypt_text_length);

// 6-bit value of each character of bcrypt_alphabet, 0xff for every other byte.
struct bcrypt_decode_table {
  std::uint8_t value[256];
  constexpr bcrypt_decode_table() : value{} {
    for (auto& v : value) v = 0xff;
    for (unsigned i = 0; i < 64; ++i) {
      value[static_cast<unsigned char>(bcrypt_alphabet[i])] = static_cast<std::uint8_t>(i);
    }
  }
};
constexpr bcrypt_decode_table bcrypt_values{};

constexpr char bcrypt_variant_letter(bcrypt_variant v) {
  return v == bcrypt_variant::a   ? 'a'
         : v == bcrypt_variant::b ? 'b'
         : v == bcrypt_variant::y ? 'y'
                                  : 'x';
}

// Writes `n` bytes as ceil(4n/3) characters: every three bytes as four
// 6-bit groups, most significant first; a last group of one or two bytes as
// two or three characters, its missing low bits zero.
void bcrypt_encode(char* out, const std::uint8_t* in, std::uint32_t n) {
  std::uint32_t i = 0;
  for (; n - i >= 3U; i += 3) {
    const std::uint32_t v =
        (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    *out++ = bcrypt_alphabet[v >> 18];
    *out++ = bcrypt_alphabet[(v >> 12) & 63U];
    *out++ = bcrypt_alphabet[(v >> 6) & 63U];
    *out++ = bcrypt_alphabet[v & 63U];
  }
  if (n - i == 1U) {
    const std::uint32_t v = in[i];
    *out++ = bcrypt_alphabet[v >> 2];
    *out++ = bcrypt_alphabet[(v << 4) & 63U];
  } else if (n - i == 2U) {
    const std::uint32_t v = (std::uint32_t{in[i]} << 8) | in[i + 1];
    *out++ = bcrypt_alphabet[v >> 10];
    *out++ = bcrypt_alphabet[(v >> 4) & 63U];
    *out++ = bcrypt_alphabet[(v << 2) & 63U];
  }
}

// Reads the 22 salt characters at `text` into 16 bytes; the low 4 bits of
// the last character are dropped. False when a character is outside the
// alphabet (the text is not read past such a character, so not past a NUL).
bool bcrypt_decode_salt(std::uint8_t* salt, const char* text) {
  std::uint32_t acc = 0;
  std::uint32_t bits = 0;
  std::uint32_t at = 0;
  for (std::uint32_t i = 0; i < bcrypt_salt_text_length; ++i) {
    const std::uint8_t v = bcrypt_values.value[static_cast<unsigned char>(text[i])];
    if (v == 0xffU) {
      return false;
    }
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8U) {
      bits -= 8;
      if (at < bcrypt_salt_length) {
        salt[at++] = static_cast<std::uint8_t>(acc >> bits);
      }
      acc &= (1U << bits) - 1U;
    }
  }
  return true;
}

// The key (the password and its NUL, of which Blowfish takes 72 bytes at
// most, repeated to fill its 18 words) as the words of `variant`: `good`
// for the 2^cost expansions, `first` for the first one, which differs from
// `good` only by the "$2a$" countermeasure. Wipes the key bytes it copied.
void bcrypt_key_words(const std::uint8_t* password, std::uint32_t len, bcrypt_variant variant,
                      std::uint32_t* first, std::uint32_t* good) {
  std::uint8_t key[blowfish_max_key_length];
  std::uint32_t keylen = blowfish_max_key_length;
  if (len < blowfish_max_key_length) {
    mem_copy(key, len, password);
    key[len] = 0;
    keylen = len + 1U;
  } else {
    mem_copy(key, blowfish_max_key_length, password);
  }

  // Each word as it should be (`g`) and as the sign-extending form took it
  // (`bug`: every byte widened with its top bit repeated, then ORed in);
  // "$2x$" keys with the second, the others with the first. `sign` gathers
  // the top bits of the bytes after each word's first, `diff` whether the two
  // forms differ anywhere; all without branches on the key.
  const std::uint32_t take_bug = 0U - (variant == bcrypt_variant::x ? 1U : 0U);
  std::uint32_t sign = 0;
  std::uint32_t diff = 0;
  std::uint32_t at = 0;
  for (unsigned i = 0; i < 18; ++i) {
    std::uint32_t g = 0;
    std::uint32_t bug = 0;
    for (unsigned j = 0; j < 4; ++j) {
      const std::uint32_t byte = key[at];
      g = (g << 8) | byte;
      bug = (bug << 8) | byte | (0xffffff00U & (0U - (byte >> 7)));
      if (j != 0U) {
        sign |= byte & 0x80U;
      }
      at = at + 1U == keylen ? 0U : at + 1U;
    }
    good[i] = (g & ~take_bug) | (bug & take_bug);
    first[i] = good[i];
    diff |= g ^ bug;
  }
  // "$2a$" only, and only when the top bits were there but changed nothing:
  // flip bit 16 of the first word in the first expansion.
  const std::uint32_t same = 1U ^ ((diff | (0U - diff)) >> 31);  // 1 when diff is 0
  const std::uint32_t is_2a = variant == bcrypt_variant::a ? 1U : 0U;
  first[0] ^= ((sign >> 7) & same & is_2a) << 16;
  mem_zero(key, sizeof key);
}

// The 64-fold encryption of the magic text under the finished state: its
// 24 bytes into `hash`.
void bcrypt_encrypt_magic(const blowfish_ctx* ctx, std::uint8_t* hash) {
  std::uint32_t text[6];
  for (unsigned i = 0; i < 6; ++i) {
    text[i] = detail::load32_be(bcrypt_magic_text + 4 * i);
  }
  for (unsigned n = 0; n < 64; ++n) {
    blowfish_encrypt_words(ctx, &text[0], &text[1]);
    blowfish_encrypt_words(ctx, &text[2], &text[3]);
    blowfish_encrypt_words(ctx, &text[4], &text[5]);
  }
  for (unsigned i = 0; i < 6; ++i) {
    store32_be(hash + 4 * i, text[i]);
  }
  mem_zero(text, sizeof text);
}

// The hash proper: the key words, EksBlowfishSetup, the 64 encryptions.
// Writes the 24 bytes of the encrypted text; wipes everything else it used.
void bcrypt_hash(std::uint8_t* hash, const std::uint8_t* password, std::uint32_t len,
                 bcrypt_variant variant, std::uint32_t cost, const std::uint8_t* salt) {
  std::uint32_t good[18];
  std::uint32_t first[18];
  bcrypt_key_words(password, len, variant, first, good);
  blowfish_ctx ctx;
  detail::blowfish_eks_setup_words(&ctx, cost, salt, first, good);
  bcrypt_encrypt_magic(&ctx, hash);
  mem_zero(&ctx, sizeof ctx);
  mem_zero(good, sizeof good);
  mem_zero(first, sizeof first);
}

// Writes the whole value of a hash, 60 characters and a NUL, into `out`
// (61 bytes).
void bcrypt_put_text(char* out, bcrypt_variant variant, std::uint32_t cost,
                     const std::uint8_t* salt, const std::uint8_t* hash) {
  out[0] = '$';
  out[1] = '2';
  out[2] = bcrypt_variant_letter(variant);
  out[3] = '$';
  out[4] = static_cast<char>('0' + cost / 10U);
  out[5] = static_cast<char>('0' + cost % 10U);
  out[6] = '$';
  bcrypt_encode(out + bcrypt_header_length, salt, bcrypt_salt_length);
  bcrypt_encode(out + bcrypt_header_length + bcrypt_salt_text_length, hash, bcrypt_hash_length);
  out[bcrypt_text_length] = '\0';
}

// Writes the whole value, 60 characters and a NUL, into `out` (61 bytes).
void bcrypt_text(char* out, const std::uint8_t* password, std::uint32_t len, bcrypt_variant variant,
                 std::uint32_t cost, const std::uint8_t* salt) {
  std::uint8_t hash[24];
  bcrypt_hash(hash, password, len, variant, cost, salt);
  bcrypt_put_text(out, variant, cost, salt, hash);
  mem_zero(hash, sizeof hash);
  clear_registers();
}

bool make_arguments_fit(std::uint32_t outcap, const std::uint8_t* password, std::uint32_t len,
                        bcrypt_variant variant, std::uint32_t cost) {
  return outcap > bcrypt_text_length && cost >= bcrypt_min_cost && cost <= bcrypt_max_cost &&
         (variant == bcrypt_variant::a || variant == bcrypt_variant::b ||
          variant == bcrypt_variant::y) &&
         !detail::crypt_cannot_carry(password, len);
}

}  // namespace

std::int32_t bcrypt_make(const std::uint8_t* password, std::uint32_t len, bcrypt_variant variant,
                         std::uint32_t cost, const std::uint8_t* salt, char* out,
                         std::uint32_t outcap) {
  if (!make_arguments_fit(outcap, password, len, variant, cost)) {
    return -1;
  }
  bcrypt_text(out, password, len, variant, cost, salt);
  return static_cast<std::int32_t>(bcrypt_text_length);
}

std::int32_t bcrypt_make_many(const std::uint8_t* const* passwords, const std::uint32_t* lengths,
                              bcrypt_variant variant, std::uint32_t cost,
                              const std::uint8_t* const* salts, std::uint32_t count,
                              char* const* outs, std::uint32_t outcap) {
  bool fit = count != 0U;
  for (std::uint32_t i = 0; i < count && fit; ++i) {
    fit = make_arguments_fit(outcap, passwords[i], lengths[i], variant, cost);
  }
  if (!fit) {
    for (std::uint32_t i = 0; i < count && outcap != 0U; ++i) {
      outs[i][0] = '\0';
    }
    return -1;
  }
  // Groups of as many values as the loop takes side by side, the states of
  // a group consecutive.
  constexpr std::uint32_t width = detail::blowfish_lanes_max;
  blowfish_ctx ctx[width];
  std::uint32_t first[width][18];
  std::uint32_t good[width][18];
  std::uint8_t hash[24];
  for (std::uint32_t at = 0; at < count; at += width) {
    const std::uint32_t lanes = count - at < width ? count - at : width;
    for (std::uint32_t k = 0; k < lanes; ++k) {
      bcrypt_key_words(passwords[at + k], lengths[at + k], variant, first[k], good[k]);
    }
    detail::blowfish_eks_setup_lanes(ctx, lanes, cost, salts + at, first, good);
    for (std::uint32_t k = 0; k < lanes; ++k) {
      bcrypt_encrypt_magic(&ctx[k], hash);
      bcrypt_put_text(outs[at + k], variant, cost, salts[at + k], hash);
    }
  }
  mem_zero(ctx, sizeof ctx);
  mem_zero(first, sizeof first);
  mem_zero(good, sizeof good);
  mem_zero(hash, sizeof hash);
  clear_registers();
  return 0;
}

std::uint32_t bcrypt_many_width() { return detail::blowfish_lanes_max; }

std::int32_t bcrypt_salt_decode(const char* salt_text, std::uint8_t* salt) {
  std::uint8_t bytes[bcrypt_salt_length];
  const bool fits =
      bcrypt_decode_salt(bytes, salt_text) && salt_text[bcrypt_salt_text_length] == '\0';
  if (fits) {
    mem_copy(salt, bcrypt_salt_length, bytes);
  }
  mem_zero(bytes, sizeof bytes);
  return fits ? 0 : -1;
}

std::int32_t bcrypt_read(const char* stored, bcrypt_setting* setting) {
  // "$2" then a, b, y or x, then "$": each character looked at only once the
  // ones before it are known not to be the NUL.
  if (stored[0] != '$' || stored[1] != '2') {
    return -1;
  }
  bcrypt_variant variant;
  switch (stored[2]) {
    case 'a':
      variant = bcrypt_variant::a;
      break;
    case 'b':
      variant = bcrypt_variant::b;
      break;
    case 'y':
      variant = bcrypt_variant::y;
      break;
    case 'x':
      variant = bcrypt_variant::x;
      break;
    default:
      return -1;
  }
  if (stored[3] != '$' || stored[4] < '0' || stored[4] > '9' || stored[5] < '0' ||
      stored[5] > '9' || stored[6] != '$') {
    return -1;
  }
  const auto cost = static_cast<std::uint32_t>((stored[4] - '0') * 10 + (stored[5] - '0'));
  if (cost < bcrypt_min_cost || cost > bcrypt_max_cost) {
    return -1;
  }
  for (std::uint32_t i = bcrypt_header_length; i < bcrypt_text_length; ++i) {
    if (bcrypt_values.value[static_cast<unsigned char>(stored[i])] == 0xffU) {
      return -1;
    }
  }
  if (stored[bcrypt_text_length] != '\0') {
    return -1;
  }
  setting->variant = variant;
  setting->cost = cost;
  return 0;
}

std::int32_t bcrypt_check(const std::uint8_t* password, std::uint32_t len, const char* stored) {
  bcrypt_setting setting;
  if (bcrypt_read(stored, &setting) != 0) {
    return -1;
  }
  if (detail::crypt_cannot_carry(password, len)) {
    return 1;
  }
  std::uint8_t salt[bcrypt_salt_length];
  bcrypt_decode_salt(salt, stored + bcrypt_header_length);
  char fresh[bcrypt_text_length + 1];
  bcrypt_text(fresh, password, len, setting.variant, setting.cost, salt);
  const std::int32_t result = detail::ct_compare(fresh, stored, bcrypt_text_length);
  mem_zero(fresh, sizeof fresh);
  mem_zero(salt, sizeof salt);
  return result;
}

}  // namespace schemehash
