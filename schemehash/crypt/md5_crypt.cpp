#include "schemehash/crypt/md5_crypt.hpp"

#include "schemehash/crypt/detail/md5_crypt_lanes.hpp"
#include "schemehash/detail/cpu.hpp"
#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/detail/dispatch.hpp"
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

// The digest that the 1000 rounds start from.
void md5_crypt_first_digest(std::uint8_t* digest, const std::uint8_t* pw, std::uint32_t len,
                            magic_text magic, const std::uint8_t* salt, std::uint32_t salt_len) {
  std::uint8_t alt[16];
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

  mem_zero(alt, sizeof alt);
  mem_zero(&ctx, sizeof ctx);
}

// The 22 hash characters of the last digest at `out`.
void md5_crypt_put_hash(char* out, const std::uint8_t* digest) {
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
}

// Kamp's algorithm: writes the 22 hash characters at `out`.
void md5_crypt_hash(char* out, const std::uint8_t* pw, std::uint32_t len, magic_text magic,
                    const char* salt_text, std::uint32_t salt_len) {
  const auto* salt = reinterpret_cast<const std::uint8_t*>(salt_text);
  std::uint8_t digest[16];
  md5_crypt_first_digest(digest, pw, len, magic, salt, salt_len);
  if (len <= 47U) {
    md5_crypt_rounds_short(digest, pw, len, salt, salt_len);
  } else {
    md5_crypt_rounds_long(digest, pw, len, salt, salt_len);
  }
  md5_crypt_put_hash(out, digest);
  mem_zero(digest, sizeof digest);
}

// What the variant's consumers cannot take: a NUL inside (crypt(3) and
// htpasswd would see a shorter password), and for "$1$" more bytes than the
// crypt library accepts; Apache sets no limit.
bool cannot_carry(const std::uint8_t* password, std::uint32_t len, md5_crypt_variant variant) {
  return variant == md5_crypt_variant::md5 ? detail::crypt_cannot_carry(password, len)
                                           : detail::holds_nul(password, len);
}

// Writes prefix, salt and '$' at `out`; returns where the hash goes.
std::uint32_t md5_crypt_put_setting(char* out, md5_crypt_variant variant, const char* salt,
                                    std::uint32_t salt_len) {
  const magic_text magic = md5_crypt_magic(variant);
  mem_copy(out, magic.length, magic.text);
  mem_copy(out + magic.length, salt_len, salt);
  out[magic.length + salt_len] = '$';
  return magic.length + salt_len + 1U;
}

// Writes prefix, salt, '$' and hash, and a NUL; returns the length.
std::uint32_t md5_crypt_text(char* out, const std::uint8_t* pw, std::uint32_t len,
                             md5_crypt_variant variant, const char* salt, std::uint32_t salt_len) {
  const std::uint32_t at = md5_crypt_put_setting(out, variant, salt, salt_len);
  md5_crypt_hash(out + at, pw, len, md5_crypt_magic(variant), salt, salt_len);
  out[at + md5_crypt_hash_text_length] = '\0';
  return at + md5_crypt_hash_text_length;
}

// The checks of md5_crypt_make: the length of the value when it makes one,
// else 0.
std::uint32_t md5_crypt_fits(const std::uint8_t* password, std::uint32_t len,
                             md5_crypt_variant variant, const char* salt_text,
                             std::uint32_t outcap) {
  if (variant != md5_crypt_variant::md5 && variant != md5_crypt_variant::apr1) {
    return 0;
  }
  if (variant == md5_crypt_variant::md5) {
    // The crypt library looks at every character of the setting, also past
    // the salt.
    for (const char* c = salt_text; *c != '\0'; ++c) {
      if (!crypt_setting_character(*c)) {
        return 0;
      }
    }
  }
  const std::uint32_t length =
      md5_crypt_magic(variant).length + salt_length(salt_text) + 1U + md5_crypt_hash_text_length;
  if (outcap <= length || cannot_carry(password, len, variant)) {
    return 0;
  }
  return length;
}

// --- The rounds of many values side by side (detail/md5_crypt_lanes.hpp)

using detail::md5_crypt_lanes;
using detail::md5_crypt_odd_plan;
using detail::md5_crypt_plan;

static_assert(md5_crypt_many_max == detail::md5_crypt_max_plans * md5_crypt_lanes);

// Whether every message of a value's rounds fits two blocks: 16 digest
// bytes, the password twice and the salt, then 0x80 and the 8-byte length.
constexpr bool md5_crypt_fits_lanes(std::uint32_t len, std::uint32_t salt_len) {
  return len <= 64U && 16U + 2U * len + salt_len + 9U <= 128U;
}

// Piece (word, part) of `q`, added with no bytes filled in any lane when
// it is new.
std::uint32_t md5_crypt_piece(md5_crypt_odd_plan* q, std::uint32_t word, std::uint32_t part) {
  for (std::uint32_t n = 0; n < q->pieces; ++n) {
    if (q->word[n] == word && q->part[n] == part) {
      return n;
    }
  }
  const std::uint32_t n = q->pieces++;
  q->word[n] = static_cast<std::uint8_t>(word);
  q->part[n] = static_cast<std::uint8_t>(part);
  mem_zero(q->fill[n], sizeof q->fill[n]);
  return n;
}

// Lane `l` of the plan: every pattern's padded message with zeros where the
// digest goes, where the digest goes, and the first digest.
void md5_crypt_plan_lane(md5_crypt_plan* plan, std::uint32_t l, const std::uint8_t* pw,
                         std::uint32_t len, const std::uint8_t* salt, std::uint32_t salt_len,
                         const std::uint8_t* digest) {
  std::uint8_t block[128];
  for (std::uint32_t p = 0; p < detail::md5_crypt_patterns; ++p) {
    const bool odd = (p & 1U) != 0U;
    mem_zero(block, sizeof block);
    std::uint32_t at = 0;
    auto put = [&](const std::uint8_t* bytes, std::uint32_t n) {
      mem_copy(block + at, n, bytes);
      at += n;
    };
    if (odd) {
      put(pw, len);
    } else {
      at = 16;
    }
    if ((p & 2U) != 0U) {
      put(salt, salt_len);
    }
    if ((p & 4U) != 0U) {
      put(pw, len);
    }
    const std::uint32_t offset = odd ? at : 0U;
    if (odd) {
      at += 16U;
    } else {
      put(pw, len);
    }
    // RFC 1321, sections 3.1 and 3.2: 0x80, zeros to 56 bytes modulo 64,
    // the bit length as 64 bits, little-endian.
    const std::uint32_t blocks = at < 56U ? 1U : 2U;
    block[at] = 0x80;
    detail::store32_le(block + 64U * blocks - 8U, at << 3);
    for (std::uint32_t j = 0; j < 32; ++j) {
      plan->words[p][j][l] = detail::load32_le(block + 4U * j);
    }
    plan->two_blocks[p][l] = blocks == 2U ? ~0U : 0U;
    plan->two_block_lanes[p] |= blocks == 2U ? 1U << l : 0U;
    if (odd) {
      md5_crypt_odd_plan* q = &plan->odd[p >> 1];
      const std::uint32_t shift = 8U * (offset % 4U);
      q->shift[l] = shift;
      for (std::uint32_t k = 0; k < 5; ++k) {
        const std::uint32_t fill = k == 0U       ? ~0U << shift
                                   : k < 4U      ? ~0U
                                   : shift != 0U ? ~0U >> (32U - shift)
                                                 : 0U;
        if (fill != 0U) {
          q->fill[md5_crypt_piece(q, offset / 4U + k, k)][l] = fill;
        }
      }
    }
  }
  for (std::uint32_t k = 0; k < 4; ++k) {
    plan->digest[k][l] = detail::load32_le(digest + 4U * k);
  }
  mem_zero(block, sizeof block);
}

// An empty plan: no lane takes two blocks, no odd pattern has pieces.
void md5_crypt_plan_start(md5_crypt_plan* plan) {
  for (std::uint32_t& lanes : plan->two_block_lanes) {
    lanes = 0;
  }
  for (md5_crypt_odd_plan& q : plan->odd) {
    q.pieces = 0;
  }
}

// Lane l's digest, as bytes, from the plan.
void md5_crypt_lane_digest(const md5_crypt_plan& plan, std::uint32_t l, std::uint8_t* digest) {
  for (std::uint32_t k = 0; k < 4; ++k) {
    detail::store32_le(digest + 4U * k, plan.digest[k][l]);
  }
}

// Two values of the known values of md5_crypt_test.cpp (`openssl passwd -1`):
// one whose messages all fit one block, one whose longest take two.
constexpr struct {
  const char* password;
  const char* salt;
  const char* hash;
} md5_crypt_known[2] = {
    {"correct horse", "saltsalt", "NuzA7WTAelpl95xgBGWN60"},
    {"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy", "abcdefgh", "anjtFz2NSQ2NkMKifzVB50"},
};

// The kernel's known answer: the two values in turn in every lane of two
// plans.
bool md5_crypt_known_answer(detail::md5_crypt_rounds_fn rounds) {
  md5_crypt_plan plans[detail::md5_crypt_max_plans];
  std::uint8_t digest[16];
  for (md5_crypt_plan& plan : plans) {
    md5_crypt_plan_start(&plan);
    for (std::uint32_t l = 0; l < md5_crypt_lanes; ++l) {
      const auto& k = md5_crypt_known[l % 2U];
      const auto* pw = reinterpret_cast<const std::uint8_t*>(k.password);
      const auto* salt = reinterpret_cast<const std::uint8_t*>(k.salt);
      md5_crypt_first_digest(digest, pw, str_length(k.password),
                             md5_crypt_magic(md5_crypt_variant::md5), salt, str_length(k.salt));
      md5_crypt_plan_lane(&plan, l, pw, str_length(k.password), salt, str_length(k.salt), digest);
    }
  }
  rounds(plans, detail::md5_crypt_max_plans);
  bool right = true;
  for (const md5_crypt_plan& plan : plans) {
    for (std::uint32_t l = 0; l < md5_crypt_lanes; ++l) {
      char hash[md5_crypt_hash_text_length];
      md5_crypt_lane_digest(plan, l, digest);
      md5_crypt_put_hash(hash, digest);
      const char* want = md5_crypt_known[l % 2U].hash;
      for (std::uint32_t i = 0; i < md5_crypt_hash_text_length; ++i) {
        right = right && hash[i] == want[i];
      }
    }
  }
  mem_zero(plans, sizeof plans);
  return right;
}

constexpr detail::kernel_entry<detail::md5_crypt_kernel, detail::md5_crypt_rounds_fn>
    md5_crypt_kernels[] = {
        {detail::md5_crypt_kernel::portable, detail::md5_crypt_rounds_portable, nullptr},
#if defined(SCHEMEHASH_HAVE_MD5_CRYPT_AVX512)
        {detail::md5_crypt_kernel::avx512, detail::md5_crypt_rounds_avx512,
         [] {
           return detail::cpu_has({detail::cpu_feature::avx2, detail::cpu_feature::avx512f});
         }},
#endif
#if defined(SCHEMEHASH_HAVE_MD5_CRYPT_AVX2)
        {detail::md5_crypt_kernel::avx2, detail::md5_crypt_rounds_avx2,
         [] { return detail::cpu_has({detail::cpu_feature::avx2}); }},
#endif
};

constinit detail::kernel_dispatch md5_crypt_dispatch{md5_crypt_kernels, md5_crypt_known_answer};

}  // namespace

std::int32_t md5_crypt_make(const std::uint8_t* password, std::uint32_t len,
                            md5_crypt_variant variant, const char* salt_text, char* out,
                            std::uint32_t outcap) {
  if (md5_crypt_fits(password, len, variant, salt_text, outcap) == 0U) {
    return -1;
  }
  return static_cast<std::int32_t>(
      md5_crypt_text(out, password, len, variant, salt_text, salt_length(salt_text)));
}

std::uint32_t md5_crypt_many_width() {
  switch (md5_crypt_dispatch.active()) {
    case detail::md5_crypt_kernel::avx512:
      return detail::md5_crypt_max_plans * md5_crypt_lanes;
    case detail::md5_crypt_kernel::avx2:
      return md5_crypt_lanes;
    default:
      return 1;
  }
}

std::int32_t md5_crypt_make_many(const std::uint8_t* const* passwords, const std::uint32_t* lengths,
                                 md5_crypt_variant variant, const char* const* salt_texts,
                                 std::uint32_t count, char* const* outs, std::uint32_t outcap) {
  if (count == 0U || count > md5_crypt_many_max) {
    return -1;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (md5_crypt_fits(passwords[i], lengths[i], variant, salt_texts[i], outcap) == 0U) {
      return -1;
    }
  }
  // The values whose messages fit two blocks go into lanes, the others are
  // made one at a time.
  std::uint32_t in_lanes[md5_crypt_many_max];
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (md5_crypt_fits_lanes(lengths[i], salt_length(salt_texts[i]))) {
      in_lanes[n++] = i;
    } else {
      md5_crypt_text(outs[i], passwords[i], lengths[i], variant, salt_texts[i],
                     salt_length(salt_texts[i]));
    }
  }
  if (n == 1U) {
    const std::uint32_t i = in_lanes[0];
    md5_crypt_text(outs[i], passwords[i], lengths[i], variant, salt_texts[i],
                   salt_length(salt_texts[i]));
  } else if (n > 1U) {
    const magic_text magic = md5_crypt_magic(variant);
    md5_crypt_plan plans[detail::md5_crypt_max_plans];
    const std::uint32_t plan_count = (n + md5_crypt_lanes - 1U) / md5_crypt_lanes;
    std::uint8_t digest[16];
    // The lanes past the values repeat the first one.
    for (std::uint32_t k = 0; k < plan_count; ++k) {
      md5_crypt_plan_start(&plans[k]);
      for (std::uint32_t l = 0; l < md5_crypt_lanes; ++l) {
        const std::uint32_t at = k * md5_crypt_lanes + l;
        const std::uint32_t i = in_lanes[at < n ? at : 0U];
        const auto* salt = reinterpret_cast<const std::uint8_t*>(salt_texts[i]);
        const std::uint32_t salt_len = salt_length(salt_texts[i]);
        md5_crypt_first_digest(digest, passwords[i], lengths[i], magic, salt, salt_len);
        md5_crypt_plan_lane(&plans[k], l, passwords[i], lengths[i], salt, salt_len, digest);
      }
    }
    md5_crypt_dispatch.kernel()(plans, plan_count);
    for (std::uint32_t at = 0; at < n; ++at) {
      const std::uint32_t i = in_lanes[at];
      char* out = outs[i];
      const std::uint32_t put =
          md5_crypt_put_setting(out, variant, salt_texts[i], salt_length(salt_texts[i]));
      md5_crypt_lane_digest(plans[at / md5_crypt_lanes], at % md5_crypt_lanes, digest);
      md5_crypt_put_hash(out + put, digest);
      out[put + md5_crypt_hash_text_length] = '\0';
    }
    mem_zero(digest, sizeof digest);
    mem_zero(plans, plan_count * static_cast<std::uint32_t>(sizeof plans[0]));
  }
  return 0;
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

namespace detail {

// Each lane in turn: the round's message copied out of the plan with the
// digest written in, as the vector kernels write it in place.
void md5_crypt_rounds_portable(md5_crypt_plan* plans, std::uint32_t count) {
  std::uint32_t x[32];
  std::uint32_t d[4];
  std::uint32_t parts[5];
  std::uint8_t block[64];
  md5_ctx ctx;
  for (std::uint32_t at = 0; at < count * md5_crypt_lanes; ++at) {
    md5_crypt_plan* plan = &plans[at / md5_crypt_lanes];
    const std::uint32_t l = at % md5_crypt_lanes;
    for (std::uint32_t k = 0; k < 4; ++k) {
      d[k] = plan->digest[k][l];
    }
    for (std::uint32_t i = 0, i3 = 0, i7 = 0; i < md5_crypt_rounds; ++i) {
      const std::uint32_t p = (i & 1U) | (i3 != 0U ? 2U : 0U) | (i7 != 0U ? 4U : 0U);
      for (std::uint32_t j = 0; j < 32; ++j) {
        x[j] = plan->words[p][j][l];
      }
      if ((p & 1U) == 0U) {
        for (std::uint32_t k = 0; k < 4; ++k) {
          x[k] = d[k];
        }
      } else {
        const md5_crypt_odd_plan& q = plan->odd[p >> 1];
        const std::uint32_t s = q.shift[l];
        for (std::uint32_t k = 0; k < 5; ++k) {
          const std::uint32_t high = k < 4U ? d[k] << s : 0U;
          const std::uint32_t low = k > 0U && s != 0U ? d[k - 1U] >> (32U - s) : 0U;
          parts[k] = high | low;
        }
        for (std::uint32_t n = 0; n < q.pieces; ++n) {
          const std::uint32_t fill = q.fill[n][l];
          std::uint32_t& w = x[q.word[n]];
          w = (w & ~fill) | (parts[q.part[n]] & fill);
        }
      }
      md5_init(&ctx);
      for (std::uint32_t b = 0; b < (plan->two_blocks[p][l] != 0U ? 2U : 1U); ++b) {
        for (std::uint32_t j = 0; j < 16; ++j) {
          store32_le(block + 4U * j, x[16U * b + j]);
        }
        md5_transform(&ctx, block);
      }
      for (std::uint32_t k = 0; k < 4; ++k) {
        d[k] = ctx.state[k];
      }
      i3 = i3 == 2U ? 0U : i3 + 1U;
      i7 = i7 == 6U ? 0U : i7 + 1U;
    }
    for (std::uint32_t k = 0; k < 4; ++k) {
      plan->digest[k][l] = d[k];
    }
  }
  mem_zero(x, sizeof x);
  mem_zero(d, sizeof d);
  mem_zero(parts, sizeof parts);
  mem_zero(block, sizeof block);
  mem_zero(&ctx, sizeof ctx);
}

bool md5_crypt_kernel_available(md5_crypt_kernel kernel) {
  return md5_crypt_dispatch.available(kernel);
}

bool md5_crypt_force_kernel(md5_crypt_kernel kernel) { return md5_crypt_dispatch.force(kernel); }

md5_crypt_kernel md5_crypt_active_kernel() { return md5_crypt_dispatch.active(); }

}  // namespace detail

}  // namespace schemehash
