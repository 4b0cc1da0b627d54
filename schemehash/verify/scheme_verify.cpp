#include "schemehash/verify/scheme_verify.hpp"

#include "schemehash/codec/base64.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/detail/digest_traits.hpp"
#include "schemehash/detail/scheme_table.hpp"
#include "schemehash/digest/md5.hpp"
#include "schemehash/salted/salted_md5.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

// The untagged value of the salted MD5 module: digest text, then salt.
constexpr std::uint32_t salted_hex_length = 2U * md5_digest_length;
constexpr std::uint32_t salted_salt_length = 32;
constexpr std::uint32_t salted_stored_length = salted_hex_length + salted_salt_length;

// Base64 is decoded in pieces of whole groups: this many characters, white
// space left out, and the bytes they give, with the one byte more that a
// text ending in pads needs.
constexpr std::uint32_t piece_chars = 64;
constexpr std::uint32_t piece_bytes = piece_chars / 4U * 3U + 1U;

// The Base64 text after a tag, read one piece at a time: the first
// `digest_length` decoded bytes of the whole text are the stored digest,
// every later one is salt.
struct body_reader {
  const char* next_char;
  std::uint32_t digest_length;
  bool salted;          // salt is handed on to the digest (else only counted)
  std::uint32_t total;  // bytes decoded so far
  bool ended;           // the text is read to its end, or found malformed
  bool malformed;
  std::uint8_t stored_digest[detail::max_digest_length];
  char piece_text[piece_chars + 1];
  std::uint8_t piece_out[piece_bytes];
};

// Every secret the check holds outside the digest's own frame lives in
// here, and the whole record is wiped before scheme_verify returns, whatever
// path it took.
struct verify_work {
  body_reader reader;
  std::uint8_t fresh_digest[detail::max_digest_length];
  md5_ctx md5;
  char fresh_hex[salted_hex_length];
};

bool is_base64_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Decodes the text with base64_decode one piece of whole groups at a time,
// so that no buffer need hold the whole salt, and hands on the salt each
// piece holds. The pieces together keep the decoder's rules over the whole
// text: a piece ends at a group boundary, so every piece but the last holds
// whole groups without pads; a pad ends the last piece once its group is
// complete, and only white space may follow it; whatever stands at the end
// of the text (an incomplete group, a lone pad) goes to the decoder within
// the last piece, which judges it as it would within the whole text.
// Malformed text, or a total that would overflow its count, ends the
// reading with `malformed` set.
bool next_salt_piece(void* state, const std::uint8_t** bytes, std::uint32_t* n) {
  auto* r = static_cast<body_reader*>(state);
  while (!r->ended) {
    std::uint32_t chars = 0;
    bool padded = false;
    while (chars < piece_chars) {
      const char c = *r->next_char;
      if (c == '\0') {
        r->ended = true;
        break;
      }
      ++r->next_char;
      if (is_base64_space(c)) {
        continue;
      }
      r->piece_text[chars++] = c;
      padded = padded || c == '=';
      if (padded && chars % 4U == 0U) {
        break;
      }
    }
    r->piece_text[chars] = '\0';

    const std::int32_t decoded = base64_decode(r->piece_text, r->piece_out, piece_bytes);
    if (decoded < 0 || static_cast<std::uint32_t>(decoded) > 0xffffffffU - r->total) {
      r->malformed = true;
      r->ended = true;
      return false;
    }
    if (padded) {
      r->ended = true;
      for (const char* p = r->next_char; *p != '\0'; ++p) {
        if (!is_base64_space(*p)) {
          r->malformed = true;
          return false;
        }
      }
    }

    const auto got = static_cast<std::uint32_t>(decoded);
    std::uint32_t head = 0;
    if (r->total < r->digest_length) {
      head = r->digest_length - r->total < got ? r->digest_length - r->total : got;
      mem_copy(r->stored_digest + r->total, head, r->piece_out);
    }
    r->total += got;
    if (r->salted && got > head) {
      *bytes = r->piece_out + head;
      *n = got - head;
      return true;
    }
  }
  return false;
}

// "{TAG}" and Base64: true when the text is readable, with `*match` telling
// whether the digest of the password (and salt) is the stored one.
bool check_tagged(verify_work* w, const detail::scheme_row* row, const std::uint8_t* password,
                  std::uint32_t len, const char* body, bool* match) {
  body_reader* r = &w->reader;
  r->next_char = body;
  r->digest_length = row->digest_length;
  r->salted = row->salted;
  r->total = 0;
  r->ended = false;
  r->malformed = false;
  detail::byte_source salt{next_salt_piece, r};
  row->digest(password, len, &salt, w->fresh_digest);
  if (r->malformed) {
    return false;
  }
  const bool fits = row->salted ? r->total > row->digest_length : r->total == row->digest_length;
  if (!fits) {
    return false;
  }
  *match = detail::ct_compare(r->stored_digest, w->fresh_digest, row->digest_length) == 0;
  return true;
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The 64-character value, readable when its first 32 characters are
// lowercase hex digits: MD5 of salt, first separator, password, second
// separator and salt, in hex, against that digest text. The same message as
// salted_md5_hex builds, digested straight from the caller's bytes instead of
// through an allocated byte string.
bool check_salted_hex(verify_work* w, const std::uint8_t* password, std::uint32_t len,
                      const char* stored, bool* match) {
  if (str_length(stored) != salted_stored_length) {
    return false;
  }
  for (std::uint32_t i = 0; i < salted_hex_length; ++i) {
    if (!is_lower_hex(stored[i])) {
      return false;
    }
  }
  const auto* salt = reinterpret_cast<const std::uint8_t*>(stored + salted_hex_length);
  const std::uint8_t first = salted_md5_first_separator;
  const std::uint8_t second = salted_md5_second_separator;
  md5_ctx* ctx = &w->md5;
  md5_init(ctx);
  md5_update(ctx, salt, salted_salt_length);
  md5_update(ctx, &first, 1);
  md5_update(ctx, password, len);
  md5_update(ctx, &second, 1);
  md5_update(ctx, salt, salted_salt_length);
  md5_final(w->fresh_digest, ctx);
  hex_encode(w->fresh_hex, w->fresh_digest, static_cast<std::int32_t>(md5_digest_length));
  *match = detail::ct_compare(stored, w->fresh_hex, salted_hex_length) == 0;
  return true;
}

}  // namespace

std::int32_t scheme_verify(const std::uint8_t* password, std::uint32_t len, const char* stored) {
  if (stored == nullptr) {
    return -1;
  }
  verify_work w;
  bool readable = false;
  bool match = false;
  if (stored[0] == '{') {
    const detail::scheme_row* row = nullptr;
    const char* body = nullptr;
    readable = detail::scheme_find_tag(stored, &row, &body) &&
               check_tagged(&w, row, password, len, body, &match);
  } else {
    readable = check_salted_hex(&w, password, len, stored, &match);
  }
  mem_zero(&w, sizeof w);
  if (!readable) {
    return -1;
  }
  return match ? 0 : 1;
}

}  // namespace schemehash
