#include "schemehash/verify/scheme_verify.hpp"

#include "schemehash/codec/base64.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/digest/md4.hpp"
#include "schemehash/digest/md5.hpp"
#include "schemehash/digest/rmd160.hpp"
#include "schemehash/digest/sha1.hpp"
#include "schemehash/salted/salted_md5.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

enum digest_kind : std::uint32_t { kind_md4, kind_md5, kind_rmd160, kind_sha1 };

struct scheme_tag {
  const char* name;  // upper case, without braces
  digest_kind kind;
  std::uint32_t digest_length;
  bool salted;  // the Base64 holds the digest of password || salt, then the salt
};

// The tags read, as LDAP directory servers write them.
constexpr scheme_tag scheme_tags[] = {
    {"MD4", kind_md4, md4_digest_length, false},
    {"MD5", kind_md5, md5_digest_length, false},
    {"RMD160", kind_rmd160, rmd160_digest_length, false},
    {"SHA", kind_sha1, sha1_digest_length, false},
    {"SMD5", kind_md5, md5_digest_length, true},
    {"SSHA", kind_sha1, sha1_digest_length, true},
};

constexpr std::uint32_t max_digest_length = 20;

// The untagged value of the salted MD5 module: digest text, then salt.
constexpr std::uint32_t salted_hex_length = 2U * md5_digest_length;
constexpr std::uint32_t salted_salt_length = 32;
constexpr std::uint32_t salted_stored_length = salted_hex_length + salted_salt_length;

// Base64 is decoded in pieces of whole groups: this many characters, white
// space left out, and the bytes they give, with the one byte more that a
// text ending in pads needs.
constexpr std::uint32_t piece_chars = 64;
constexpr std::uint32_t piece_bytes = piece_chars / 4U * 3U + 1U;

// One digest of the four, chosen by `kind`. Only the chosen context is used.
struct digest_run {
  digest_kind kind;
  md4_ctx md4;
  md5_ctx md5;
  rmd160_ctx rmd160;
  sha1_ctx sha1;
};

// Every secret the check holds lives in here, and the whole record is wiped
// before scheme_verify returns, whatever path it took.
struct verify_work {
  digest_run run;
  std::uint8_t stored_digest[max_digest_length];
  std::uint8_t fresh_digest[max_digest_length];
  char piece_text[piece_chars + 1];
  std::uint8_t piece_out[piece_bytes];
  char fresh_hex[salted_hex_length];
};

void run_init(digest_run* d, digest_kind kind) {
  d->kind = kind;
  switch (kind) {
    case kind_md4:
      md4_init(&d->md4);
      break;
    case kind_md5:
      md5_init(&d->md5);
      break;
    case kind_rmd160:
      rmd160_init(&d->rmd160);
      break;
    case kind_sha1:
      sha1_init(&d->sha1);
      break;
  }
}

void run_update(digest_run* d, const std::uint8_t* data, std::uint32_t len) {
  switch (d->kind) {
    case kind_md4:
      md4_update(&d->md4, data, len);
      break;
    case kind_md5:
      md5_update(&d->md5, data, len);
      break;
    case kind_rmd160:
      rmd160_update(&d->rmd160, data, len);
      break;
    case kind_sha1:
      sha1_update(&d->sha1, data, len);
      break;
  }
}

// Writes the digest (16 or 20 bytes). MD4, MD5 and SHA-1 wipe their context
// here; RIPEMD-160 does not, which the wipe of the whole record makes up for.
void run_final(digest_run* d, std::uint8_t* digest) {
  switch (d->kind) {
    case kind_md4:
      md4_final(digest, &d->md4);
      break;
    case kind_md5:
      md5_final(digest, &d->md5);
      break;
    case kind_rmd160:
      rmd160_final(digest, &d->rmd160);
      break;
    case kind_sha1:
      sha1_final(digest, &d->sha1);
      break;
  }
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The tag that `stored` begins with, "{" name "}" in any case, or null. On a
// match `*body` points just past the "}". A comparison stops at the first
// character that differs, and the NUL differs from every name character, so
// nothing past the NUL is read.
const scheme_tag* read_tag(const char* stored, const char** body) {
  if (stored[0] != '{') {
    return nullptr;
  }
  for (const scheme_tag& tag : scheme_tags) {
    std::uint32_t i = 0;
    while (tag.name[i] != '\0' && ascii_upper(stored[1U + i]) == tag.name[i]) {
      ++i;
    }
    if (tag.name[i] == '\0' && stored[1U + i] == '}') {
      *body = stored + 2U + i;
      return &tag;
    }
  }
  return nullptr;
}

bool is_base64_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Hands on `n` decoded bytes: the first `digest_length` of the whole text
// are the stored digest, every later one is salt and goes into the digest
// run after the password. 0 when the total would overflow its count.
std::int32_t take_decoded(verify_work* w, const std::uint8_t* bytes, std::uint32_t n,
                          std::uint32_t digest_length, std::uint32_t* total) {
  if (n > 0xffffffffU - *total) {
    return 0;
  }
  std::uint32_t head = 0;
  if (*total < digest_length) {
    head = digest_length - *total < n ? digest_length - *total : n;
    mem_copy(w->stored_digest + *total, head, bytes);
  }
  run_update(&w->run, bytes + head, n - head);
  *total += n;
  return 1;
}

// Decodes the Base64 `text` with base64_decode, one piece of whole groups at
// a time, so that no buffer need hold the whole salt. The pieces together
// keep the decoder's rules over the whole text: a piece ends at a group
// boundary, so every piece but the last holds whole groups without pads; a
// pad ends the last piece once its group is complete, and only white space
// may follow it; whatever stands at the end of the text (an incomplete
// group, a lone pad) goes to the decoder within the last piece, which judges
// it as it would within the whole text. Returns 1 with the number of decoded
// bytes in `*total`, or 0 for malformed text.
std::int32_t decode_body(verify_work* w, const char* text, std::uint32_t digest_length,
                         std::uint32_t* total) {
  const char* p = text;
  *total = 0;
  for (;;) {
    std::uint32_t n = 0;
    bool padded = false;
    bool ended = false;
    while (n < piece_chars) {
      const char c = *p;
      if (c == '\0') {
        ended = true;
        break;
      }
      ++p;
      if (is_base64_space(c)) {
        continue;
      }
      w->piece_text[n++] = c;
      padded = padded || c == '=';
      if (padded && n % 4U == 0U) {
        break;
      }
    }
    w->piece_text[n] = '\0';

    const std::int32_t got = base64_decode(w->piece_text, w->piece_out, piece_bytes);
    if (got < 0 ||
        take_decoded(w, w->piece_out, static_cast<std::uint32_t>(got), digest_length, total) == 0) {
      return 0;
    }
    if (padded) {
      for (; *p != '\0'; ++p) {
        if (!is_base64_space(*p)) {
          return 0;
        }
      }
      return 1;
    }
    if (ended) {
      return 1;
    }
  }
}

// "{TAG}" and Base64: the digest of the password (and salt) against the
// stored one.
std::int32_t verify_tagged(verify_work* w, const scheme_tag* tag, const std::uint8_t* password,
                           std::uint32_t len, const char* body) {
  run_init(&w->run, tag->kind);
  run_update(&w->run, password, len);
  std::uint32_t total = 0;
  if (decode_body(w, body, tag->digest_length, &total) == 0) {
    return -1;
  }
  const bool fits = tag->salted ? total > tag->digest_length : total == tag->digest_length;
  if (!fits) {
    return -1;
  }
  run_final(&w->run, w->fresh_digest);
  return detail::ct_compare(w->stored_digest, w->fresh_digest, tag->digest_length);
}

// The 64-character value: MD5 of salt, first separator, password, second
// separator and salt, in hex, against the stored digest text. The same
// message as salted_md5_hex builds, digested straight from the caller's
// bytes instead of through an allocated byte string.
std::int32_t verify_salted_hex(verify_work* w, const std::uint8_t* password, std::uint32_t len,
                               const char* stored) {
  if (str_length(stored) != salted_stored_length) {
    return -1;
  }
  const auto* salt = reinterpret_cast<const std::uint8_t*>(stored + salted_hex_length);
  const std::uint8_t first = salted_md5_first_separator;
  const std::uint8_t second = salted_md5_second_separator;
  md5_ctx* ctx = &w->run.md5;
  md5_init(ctx);
  md5_update(ctx, salt, salted_salt_length);
  md5_update(ctx, &first, 1);
  md5_update(ctx, password, len);
  md5_update(ctx, &second, 1);
  md5_update(ctx, salt, salted_salt_length);
  md5_final(w->fresh_digest, ctx);
  hex_encode(w->fresh_hex, w->fresh_digest, static_cast<std::int32_t>(md5_digest_length));
  return detail::ct_compare(stored, w->fresh_hex, salted_hex_length);
}

}  // namespace

std::int32_t scheme_verify(const std::uint8_t* password, std::uint32_t len, const char* stored) {
  if (stored == nullptr) {
    return -1;
  }
  verify_work w;
  const char* body = nullptr;
  const scheme_tag* tag = read_tag(stored, &body);
  std::int32_t result = -1;
  if (tag != nullptr) {
    result = verify_tagged(&w, tag, password, len, body);
  } else if (stored[0] != '{') {
    result = verify_salted_hex(&w, password, len, stored);
  }
  mem_zero(&w, sizeof w);
  return result;
}

}  // namespace schemehash
