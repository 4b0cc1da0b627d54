#include "schemehash/codec/base64.hpp"

#include <cstdlib>

#include "schemehash/detail/base64_put.hpp"
#include "schemehash/detail/cpu.hpp"
#include "schemehash/detail/dispatch.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

// RFC 4648, table 1: the standard alphabet. Defined constexpr so that the
// tables below can be derived from it at compile time.
constexpr char base64_alphabet[65] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

constexpr char base64_pad = '=';

// Longest text whose length still fits the signed 32-bit result.
constexpr std::uint32_t base64_max_groups = 0x7fffffffU / 4U;

struct sextets {
  std::uint32_t s[4];
};

// Splits three bytes into four 6-bit values (RFC 4648, section 4): the group
// as one 24-bit number, most significant byte first, cut into four.
sextets split_group(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  const std::uint32_t v = (std::uint32_t{b0} << 16) | (std::uint32_t{b1} << 8) | b2;
  const sextets g = {{v >> 18, (v >> 12) & 0x3fU, (v >> 6) & 0x3fU, v & 0x3fU}};
  // Shifts and masks keep every value below 64; anything else means the
  // arithmetic above is broken, and no text is better than a wrong one.
  if ((g.s[0] | g.s[1] | g.s[2] | g.s[3]) > 63U) {
    std::abort();
  }
  return g;
}

}  // namespace

std::int32_t base64_encode(const std::uint8_t* src, std::uint32_t srclen, char* dst,
                           std::uint32_t dstcap) {
  const std::uint32_t groups = srclen / 3U + (srclen % 3U != 0U ? 1U : 0U);
  if (groups > base64_max_groups) {
    return -1;
  }

  // The capacity test of a group that starts at w = 4g passes while
  // w + 4 <= dstcap, that is for the first dstcap / 4 groups; the whole
  // groups that pass it are encoded without testing each one again.
  const std::uint32_t whole = srclen / 3U;
  const std::uint32_t room = dstcap / 4U;
  const std::uint32_t fit = whole < room ? whole : room;
  const std::uint8_t* in = src;
  char* out = dst;
  for (std::uint32_t g = 0; g < fit; ++g) {
    const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    const std::uint32_t high = v >> 12;
    const std::uint32_t low = v & 0xfffU;
    // As for split_group: a 24-bit number has two halves below 4096.
    if ((high | low) > 0xfffU) {
      std::abort();
    }
    mem_copy(out, 2, detail::base64_pairs.pair[high]);
    mem_copy(out + 2, 2, detail::base64_pairs.pair[low]);
    in += 3;
    out += 4;
  }
  if (fit < whole) {
    // The next group's four characters do not fit; like every group it is
    // split and range-checked before its capacity test.
    static_cast<void>(split_group(in[0], in[1], in[2]));
    return -1;
  }

  std::uint32_t w = 4U * whole;
  const std::uint32_t left = srclen - 3U * whole;
  if (left != 0U) {
    std::uint8_t scratch[3];
    mem_zero(scratch, sizeof scratch);
    mem_copy(scratch, left, in);
    const sextets g = split_group(scratch[0], scratch[1], scratch[2]);
    if (dstcap < 4U || w > dstcap - 4U) {
      return -1;
    }
    dst[w] = base64_alphabet[g.s[0]];
    dst[w + 1] = base64_alphabet[g.s[1]];
    dst[w + 2] = left == 1U ? base64_pad : base64_alphabet[g.s[2]];
    dst[w + 3] = base64_pad;
    w += 4U;
  }

  if (w >= dstcap) {
    return -1;
  }
  dst[w] = '\0';
  return static_cast<std::int32_t>(w);
}

namespace {

// What the decoder makes of each byte of the text: a data character's value
// (0 to 63), or one of these classes, all above 63.
constexpr std::uint8_t base64_class_space = 0x40;  // space, tab, line feed, carriage return
constexpr std::uint8_t base64_class_pad = 0x41;    // "="
constexpr std::uint8_t base64_class_end = 0x42;    // the NUL terminator
constexpr std::uint8_t base64_class_other = 0xff;  // anything else: malformed

// RFC 4648, table 1, inverted: the class of every byte value, derived from
// base64_alphabet. Vertical tab and form feed are no white space here.
struct base64_class_table {
  std::uint8_t of[256];
};
constexpr base64_class_table make_class_table() {
  base64_class_table t{};
  for (std::uint32_t c = 0; c < 256; ++c) {
    t.of[c] = base64_class_other;
  }
  for (std::uint32_t v = 0; v < 64; ++v) {
    t.of[static_cast<unsigned char>(base64_alphabet[v])] = static_cast<std::uint8_t>(v);
  }
  t.of[static_cast<unsigned char>(' ')] = base64_class_space;
  t.of[static_cast<unsigned char>('\t')] = base64_class_space;
  t.of[static_cast<unsigned char>('\n')] = base64_class_space;
  t.of[static_cast<unsigned char>('\r')] = base64_class_space;
  t.of[static_cast<unsigned char>(base64_pad)] = base64_class_pad;
  t.of[0] = base64_class_end;
  return t;
}
constexpr base64_class_table base64_classes = make_class_table();

std::uint32_t class_of(const char* p) { return base64_classes.of[static_cast<unsigned char>(*p)]; }

// Largest count the signed result can carry.
constexpr std::uint32_t base64_max_count = 0x7fffffffU;

// Marks in a group's word for a pad third or fourth in the group, where a
// pad may close a text; any other byte that is no data character, a pad
// first or second included, sets the top bit.
constexpr std::uint32_t base64_group_stop = 0x80000000U;
constexpr std::uint32_t base64_group_pad3 = 0x40000000U;
constexpr std::uint32_t base64_group_pad4 = 0x20000000U;

// RFC 4648, table 1, inverted four times: entry c of table k is the value of
// data character c moved to its place in a group's 24 bits (shifted left by
// 18 - 6k), the pad's mark in tables 2 and 3, or base64_group_stop.
struct base64_group_tables {
  std::uint32_t at[4][256];
};
constexpr base64_group_tables make_group_tables() {
  base64_group_tables t{};
  for (std::uint32_t k = 0; k < 4; ++k) {
    for (std::uint32_t c = 0; c < 256; ++c) {
      const std::uint32_t v = base64_classes.of[c];
      t.at[k][c] = v > 63U ? base64_group_stop : v << (18U - 6U * k);
    }
  }
  t.at[2][static_cast<unsigned char>(base64_pad)] = base64_group_pad3;
  t.at[3][static_cast<unsigned char>(base64_pad)] = base64_group_pad4;
  return t;
}
constexpr base64_group_tables base64_group_bits = make_group_tables();

// Character *p as character k of a group.
inline std::uint32_t group_bits(std::uint32_t k, const char* p) {
  return base64_group_bits.at[k][static_cast<unsigned char>(*p)];
}

// The group of four characters at `p` as one word: its 24 bits when all four
// are data characters. Any other group gives a word above 24 bits: "xx==" and
// "xxx=" their data bits and the pads' marks alone, every other group a word
// with the top bit set, read up to the first character that is neither data
// nor a pad third or fourth. A character is read only after the one before
// it proved to be no NUL, so nothing past the terminator is ever read.
inline std::uint32_t group_at(const char* p) {
  std::uint32_t bits = group_bits(0, p);
  if (bits > 0xffffffU) {
    return bits;
  }
  bits |= group_bits(1, p + 1);
  if (bits > 0xffffffU) {
    return bits;
  }
  bits |= group_bits(2, p + 2);
  if (bits >= base64_group_stop) {
    return bits;
  }
  return bits | group_bits(3, p + 3);
}

// From `p` at the start of a group with `count` bytes decoded: takes every
// whole group of four data characters that fits below the count limit and,
// when Write, within `dstcap` (a group needs three bytes from `count` on),
// storing its three bytes; then the end of the text if it comes right there,
// either the NUL or a last group closed by pads, "xx==" or "xxx=", followed
// by the NUL, whose bytes fit, the byte after them that holds the leftover
// bits included. Bytes, checks and result are those of the character steps.
// Returns true with `result` set when it reached the end of the text, false
// with `p` and `count` moved past the whole groups taken, where nothing of
// the next group is written.
template <bool Write>
[[gnu::always_inline]] inline bool take_groups(const char*& p, std::uint8_t* dst,
                                               std::uint32_t dstcap, std::uint32_t& count,
                                               std::int32_t& result) {
  std::uint32_t room = base64_max_count - count;
  if (Write && dstcap - count < room) {
    room = dstcap - count;
  }
  std::uint32_t groups = room / 3U;
  std::uint8_t* out = Write ? dst + count : nullptr;
  const char* const start = p;
  std::uint32_t bits = group_at(p);
  for (; bits <= 0xffffffU && groups != 0U; --groups) {
    if constexpr (Write) {
      out[0] = static_cast<std::uint8_t>(bits >> 16);
      out[1] = static_cast<std::uint8_t>(bits >> 8);
      out[2] = static_cast<std::uint8_t>(bits);
      out += 3;
    }
    p += 4;
    bits = group_at(p);
  }
  // At most room / 3 groups, so this fits 32 bits.
  count += static_cast<std::uint32_t>(p - start) / 4U * 3U;

  // `bits` is now what group_at made of the group at `p`, not taken.
  std::uint32_t whole = 0;  // whole bytes of a padded last group
  if ((bits & 0xff000000U) == (base64_group_pad3 | base64_group_pad4)) {
    whole = 1;
  } else if ((bits & 0xff000000U) == base64_group_pad4) {
    whole = 2;
  } else {
    if (*p == '\0') {
      result = static_cast<std::int32_t>(count);
      return true;
    }
    return false;
  }
  if (class_of(p + 4) != base64_class_end || whole > base64_max_count - count) {
    return false;
  }
  if constexpr (Write) {
    if (whole >= dstcap - count) {
      return false;
    }
    out[0] = static_cast<std::uint8_t>(bits >> 16);
    out[1] = static_cast<std::uint8_t>(bits >> 8);
    if (whole == 2U) {
      out[2] = static_cast<std::uint8_t>(bits);
    }
    // RFC 4648, section 3.5: the bits of the last character that make up no
    // whole byte, now in out[whole], are zero in a canonical text.
    const std::uint32_t leftover = (bits >> (16U - 8U * whole)) & 0xffU;
    result = leftover != 0U ? -1 : static_cast<std::int32_t>(count + whole);
  } else {
    result = static_cast<std::int32_t>(count + whole);
  }
  return true;
}

// The character steps, from `p` at the start of a group with `count` bytes
// decoded: one character at a time, through white space, pads, errors and the
// last bytes of the capacity, handing every group start to take_groups.
// Kept out of line so that base64_decode itself, for the texts that never
// need it, saves and restores no more registers than its fast path uses.
[[gnu::noinline]] std::int32_t decode_steps(const char* p, std::uint8_t* dst, std::uint32_t dstcap,
                                            std::uint32_t count) {
  std::uint32_t pos = 0;  // data characters taken of the current group of four
  std::int32_t result = 0;
  for (;;) {
    if (pos == 0U && (dst != nullptr ? take_groups<true>(p, dst, dstcap, count, result)
                                     : take_groups<false>(p, nullptr, 0, count, result))) {
      return result;
    }

    const std::uint32_t v = class_of(p++);
    if (v == base64_class_end) {
      // The text ended without pads: only a complete group may end it.
      return pos == 0U ? static_cast<std::int32_t>(count) : -1;
    }
    if (v == base64_class_space) {
      continue;
    }
    if (v == base64_class_pad) {
      break;
    }
    if (v > 63U) {
      return -1;
    }

    // Each character adds six bits (RFC 4648, section 4): the first starts a
    // byte, the second and third finish one and start the next, the fourth
    // finishes the third byte of the group.
    const bool completes_byte = pos != 0U;
    switch (pos) {
      case 0:
        if (dst != nullptr) {
          if (count >= dstcap) {
            return -1;
          }
          dst[count] = static_cast<std::uint8_t>(v << 2);
        }
        pos = 1;
        break;
      case 1:
        if (dst != nullptr) {
          if (dstcap < 2U || count > dstcap - 2U) {
            return -1;
          }
          dst[count] = static_cast<std::uint8_t>(dst[count] | (v >> 4));
          dst[count + 1] = static_cast<std::uint8_t>((v & 0x0fU) << 4);
        }
        pos = 2;
        break;
      case 2:
        if (dst != nullptr) {
          if (dstcap < 2U || count > dstcap - 2U) {
            return -1;
          }
          dst[count] = static_cast<std::uint8_t>(dst[count] | (v >> 2));
          dst[count + 1] = static_cast<std::uint8_t>((v & 0x03U) << 6);
        }
        pos = 3;
        break;
      case 3:
        if (dst != nullptr) {
          if (count >= dstcap) {
            return -1;
          }
          dst[count] = static_cast<std::uint8_t>(dst[count] | v);
        }
        pos = 0;
        break;
      default:
        // The four cases above are the only positions a group has.
        std::abort();
    }
    if (completes_byte) {
      if (count == base64_max_count) {
        return -1;
      }
      ++count;
    }
  }

  // A pad: it may only stand third (then a second one must follow) or fourth.
  if (pos < 2U) {
    return -1;
  }
  if (pos == 2U) {
    std::uint32_t c = class_of(p++);
    while (c == base64_class_space) {
      c = class_of(p++);
    }
    if (c != base64_class_pad) {
      return -1;
    }
  }
  for (std::uint32_t c = class_of(p++); c != base64_class_end; c = class_of(p++)) {
    if (c != base64_class_space) {
      return -1;
    }
  }
  // The byte after the last whole one holds the low bits of the last data
  // character that made up no byte; a canonical text leaves them zero.
  if (dst != nullptr && dst[count] != 0U) {
    return -1;
  }
  return static_cast<std::int32_t>(count);
}

}  // namespace

std::int32_t base64_decode(const char* src, std::uint8_t* dst, std::uint32_t dstcap) {
  const char* p = src;
  std::uint32_t count = 0;  // whole bytes so far; index of the byte being assembled
  std::int32_t result = 0;
  if (dst != nullptr ? take_groups<true>(p, dst, dstcap, count, result)
                     : take_groups<false>(p, nullptr, 0, count, result)) {
    return result;
  }
  return decode_steps(p, dst, dstcap, count);
}

std::uint32_t str_index(const char* text, char c) {
  const auto want = static_cast<unsigned char>(c);
  std::uint32_t n = 0;
  for (;;) {
    const auto b = static_cast<unsigned char>(text[n]);
    if (b == 0U || b == want) {
      return n;
    }
    ++n;
  }
}

namespace {

using base64_put_fn = void (*)(const std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t,
                               char*, std::uint32_t);

void base64_put_many_portable(const std::uint8_t* src, std::uint32_t n, std::uint32_t count,
                              std::uint32_t src_stride, char* dst, std::uint32_t dst_stride) {
  for (std::uint32_t i = 0; i < count; ++i) {
    detail::base64_put(src + std::size_t{i} * src_stride, n, nullptr, 0,
                       dst + std::size_t{i} * dst_stride);
  }
}

[[maybe_unused]] bool cpu_has_ssse3() { return detail::cpu_has({detail::cpu_feature::ssse3}); }

[[maybe_unused]] bool cpu_has_avx2_ssse3() {
  return detail::cpu_has({detail::cpu_feature::avx2, detail::cpu_feature::ssse3});
}

// Every length from 0 to 40, each group's remainder at both ends of the
// vector kernel's blocks, three strings at a time, against base64_encode.
bool base64_put_known_answer(base64_put_fn put) {
  std::uint8_t bytes[42];
  for (std::uint32_t i = 0; i < sizeof bytes; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 37U + 11U);
  }
  for (std::uint32_t n = 0; n <= 40; ++n) {
    const std::uint32_t chars = (n + 2U) / 3U * 4U;
    char got[3 * 56];
    put(bytes, n, 3, 1, got, chars);
    for (std::uint32_t k = 0; k < 3; ++k) {
      char want[57];
      if (base64_encode(bytes + k, n, want, sizeof want) < 0) {
        return false;
      }
      for (std::uint32_t i = 0; i < chars; ++i) {
        if (got[k * chars + i] != want[i]) {
          return false;
        }
      }
    }
  }
  return true;
}

using base64_entry = detail::kernel_entry<detail::base64_kernel, base64_put_fn>;
constexpr base64_entry base64_put_kernels[] = {
    {detail::base64_kernel::portable, base64_put_many_portable, nullptr},
#if defined(SCHEMEHASH_HAVE_BASE64_AVX2) && defined(SCHEMEHASH_HAVE_BASE64_SSSE3)
    {detail::base64_kernel::avx2, detail::base64_put_many_avx2, cpu_has_avx2_ssse3},
#endif
#if defined(SCHEMEHASH_HAVE_BASE64_SSSE3)
    {detail::base64_kernel::ssse3, detail::base64_put_many_ssse3, cpu_has_ssse3},
#endif
};
constinit detail::kernel_dispatch base64_put_dispatch{base64_put_kernels, base64_put_known_answer};

}  // namespace

namespace detail {

void base64_put_many(const std::uint8_t* src, std::uint32_t n, std::uint32_t count,
                     std::uint32_t src_stride, char* dst, std::uint32_t dst_stride) {
  base64_put_dispatch.kernel()(src, n, count, src_stride, dst, dst_stride);
}

bool base64_force_kernel(base64_kernel kernel) { return base64_put_dispatch.force(kernel); }

base64_kernel base64_active_kernel() { return base64_put_dispatch.active(); }

}  // namespace detail

}  // namespace schemehash
