#include "schemehash/codec/saslprep.hpp"

#include "schemehash/detail/utf8.hpp"
#include "schemehash/support/bytes.hpp"

#if SCHEMEHASH_HAVE_LIBIDN
#include <stringprep.h>
#endif

namespace schemehash {

namespace {

bool ascii_only(const std::uint8_t* password, std::uint32_t len) {
  std::uint32_t high = 0;
  for (std::uint32_t i = 0; i < len; ++i) {
    high |= password[i];
  }
  return (high & 0x80U) == 0U;
}

#if SCHEMEHASH_HAVE_LIBIDN

// The code point `c` as UTF-8 at out[*at], when it fits `outcap`.
bool put_utf8(std::uint32_t c, std::uint8_t* out, std::uint32_t outcap, std::uint32_t* at) {
  std::uint8_t b[4];
  std::uint32_t n = 0;
  if (c < 0x80U) {
    b[n++] = static_cast<std::uint8_t>(c);
  } else if (c < 0x800U) {
    b[n++] = static_cast<std::uint8_t>(0xc0U | c >> 6);
    b[n++] = static_cast<std::uint8_t>(0x80U | (c & 0x3fU));
  } else if (c < 0x10000U) {
    b[n++] = static_cast<std::uint8_t>(0xe0U | c >> 12);
    b[n++] = static_cast<std::uint8_t>(0x80U | (c >> 6 & 0x3fU));
    b[n++] = static_cast<std::uint8_t>(0x80U | (c & 0x3fU));
  } else {
    b[n++] = static_cast<std::uint8_t>(0xf0U | c >> 18);
    b[n++] = static_cast<std::uint8_t>(0x80U | (c >> 12 & 0x3fU));
    b[n++] = static_cast<std::uint8_t>(0x80U | (c >> 6 & 0x3fU));
    b[n++] = static_cast<std::uint8_t>(0x80U | (c & 0x3fU));
  }
  const bool fits = n <= outcap - *at;
  if (fits) {
    mem_copy(out + *at, n, b);
    *at += n;
  }
  mem_zero(b, sizeof b);
  return fits;
}

// The prepared form into `out`: its length, 0 for the password's own bytes,
// or -1 when it does not fit.
std::int32_t prepare(const std::uint8_t* password, std::uint32_t len, std::uint8_t* out,
                     std::uint32_t outcap) {
  struct {
    std::uint32_t code[saslprep_max_code_points];
  } w;
  std::size_t count = 0;
  std::uint32_t at = 0;
  while (at < len) {
    if (!detail::utf8_next(password, len, &at, &w.code[count])) {
      mem_zero(&w, sizeof w);
      return 0;  // not UTF-8: PostgreSQL hashes the bytes as they are
    }
    ++count;
  }
  // SASLprep with RFC 3454's unassigned code points (table A.1) prohibited,
  // as PostgreSQL prohibits them; any refusal leaves the password as it is.
  const int rc = stringprep_4i(w.code, &count, saslprep_max_code_points, STRINGPREP_NO_UNASSIGNED,
                               stringprep_saslprep);
  std::int32_t result = 0;
  if (rc == STRINGPREP_OK && count != 0U) {
    std::uint32_t written = 0;
    for (std::size_t i = 0; i < count && result >= 0; ++i) {
      if (!put_utf8(w.code[i], out, outcap, &written)) {
        result = -1;
      }
    }
    if (result < 0) {
      mem_zero(out, written);
    } else {
      result = static_cast<std::int32_t>(written);
    }
  } else if (rc != STRINGPREP_OK && rc != STRINGPREP_CONTAINS_UNASSIGNED &&
             rc != STRINGPREP_CONTAINS_PROHIBITED && rc != STRINGPREP_BIDI_BOTH_L_AND_RAL &&
             rc != STRINGPREP_BIDI_LEADTRAIL_NOT_RAL && rc != STRINGPREP_BIDI_CONTAINS_PROHIBITED) {
    // Not a refusal of SASLprep but a failure of the library (its memory,
    // its buffer): no answer rather than a wrong one.
    result = -1;
  }
  mem_zero(&w, sizeof w);
  return result;
}

#endif

}  // namespace

bool saslprep_available() { return SCHEMEHASH_HAVE_LIBIDN != 0; }

std::int32_t saslprep_postgres(const std::uint8_t* password, std::uint32_t len, std::uint8_t* out,
                               std::uint32_t outcap) {
  if (ascii_only(password, len)) {
    return 0;
  }
  if (len > saslprep_max_length) {
    return -1;
  }
#if SCHEMEHASH_HAVE_LIBIDN
  return prepare(password, len, out, outcap);
#else
  static_cast<void>(out);
  static_cast<void>(outcap);
  return -1;
#endif
}

}  // namespace schemehash
