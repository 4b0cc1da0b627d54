// The digest schemes: "{TAG}" and padded Base64 of the raw digest (and the
// salt), written and read; and the mail server's hex of the unsalted digest
// under {PLAIN-MD4} and {PLAIN-MD5}, read.

#include "schemehash/scheme/detail/digest_layout.hpp"

#include "schemehash/codec/base64.hpp"
#include "schemehash/codec/hex.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

bool next_of_whole_salt(void* state, const std::uint8_t** bytes, std::uint32_t* n) {
  auto* s = static_cast<whole_salt*>(state);
  if (s->handed || s->length == 0U) {
    return false;
  }
  s->handed = true;
  *bytes = s->bytes;
  *n = s->length;
  return true;
}

namespace {

// --- writing ---------------------------------------------------------------

// "{", the tag, "}" and the Base64 of the digest and the salt, into `out`,
// which holds `length` characters and a NUL. The digest and as much salt as
// completes its last group of three bytes are encoded from one buffer, so
// that the rest of the salt begins a group and is encoded straight from the
// caller's bytes, whose first encoding's NUL the second overwrites.
bool write_value(const scheme_row& row, const char* tag, const std::uint8_t* password,
                 std::uint32_t len, const std::uint8_t* salt, std::uint32_t salt_length, char* out,
                 std::uint32_t length) {
  std::uint32_t at = 0;
  out[at++] = '{';
  for (const char* c = tag; *c != '\0'; ++c) {
    out[at++] = *c;
  }
  out[at++] = '}';

  std::uint8_t head[max_digest_length + 2U];
  whole_salt whole{salt, salt_length, false};
  byte_source more{next_of_whole_salt, &whole};
  row.digest(password, len, &more, head);
  const std::uint32_t completing = (3U - row.digest_length % 3U) % 3U;
  const std::uint32_t taken = salt_length < completing ? salt_length : completing;
  mem_copy(head + row.digest_length, taken, salt);

  const std::uint32_t cap = length + 1U;
  bool written = true;
  const std::int32_t first = base64_encode(head, row.digest_length + taken, out + at, cap - at);
  if (first < 0) {
    written = false;
  } else if (salt_length > taken) {
    at += static_cast<std::uint32_t>(first);
    written = base64_encode(salt + taken, salt_length - taken, out + at, cap - at) >= 0;
  }
  mem_zero(head, sizeof head);
  return written;
}

std::uint32_t digest_takes(const scheme_row& row, scheme_form) {
  return row.salted ? scheme_takes_salt_bytes | scheme_takes_salt_length : 0U;
}

// A salted row takes a salt of any length, and draws one of up to
// scheme_salt_max_length bytes.
constexpr param_range salted_ranges[] = {
    {scheme_param::salt, {1, 0xffffffffU}},
    {scheme_param::salt_length, {1, scheme_salt_max_length}},
};

bool digest_range(const scheme_row& row, scheme_form, scheme_param param, scheme_range* range) {
  return row.salted && range_in(salted_ranges, param, range);
}

bool digest_check(const scheme_row&, const make_request&, scheme_error*) { return true; }

// Straight into the caller's buffer, whose room is known before a byte is
// written: a value may be longer than make_work holds when its salt is.
bool digest_make(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                 std::uint32_t* length, scheme_error* error) {
  const std::uint8_t* salt = r.params.salt;
  std::uint32_t salt_length = r.params.salt_length;
  if (r.row->salted && salt == nullptr) {
    salt_length = salt_length != 0U ? salt_length : scheme_salt_default_length;
    if (!fresh_salt(work, salt_length, false, error)) {
      return false;
    }
    salt = work->salt;
  }
  if (!digest_value_length(*r.row, r.tag, salt_length, length) || *length > outcap - 1U) {
    return refuse(error, scheme_status::output_too_small);
  }
  if (!write_value(*r.row, r.tag, r.password, r.len, salt, salt_length, out, *length)) {
    out[0] = '\0';
    return refuse(error, scheme_status::output_too_small);
  }
  return true;
}

// --- reading ---------------------------------------------------------------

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
  std::uint8_t stored_digest[max_digest_length];
  char piece_text[piece_chars + 1];
  std::uint8_t piece_out[piece_bytes];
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

void start_reader(body_reader* r, const reading& at, bool salted) {
  r->next_char = at.body;
  r->digest_length = at.row->digest_length;
  r->salted = salted;
  r->total = 0;
  r->ended = false;
  r->malformed = false;
}

// Whether the reader's total suits the row: the digest alone, or the digest
// and at least one salt byte.
bool total_fits(const body_reader& r, const scheme_row& row) {
  return !r.malformed && (row.salted ? r.total > row.digest_length : r.total == row.digest_length);
}

// The unsalted digest in hex of either case, exactly its length, then the
// end.
bool read_hex(const char* body, std::uint32_t digest_length, std::uint8_t* stored) {
  const std::uint32_t chars = 2U * digest_length;
  return str_index(body, '\0') == chars && hex_decode(body, chars, stored, max_digest_length) ==
                                               static_cast<std::int32_t>(digest_length);
}

bool digest_reads(const scheme_row& row, const char* tag, const char* body, scheme_form* form,
                  std::uint32_t* layout) {
  // "$" never begins Base64 or hex: such a body is a crypt value under a
  // tag the mail server shares with a digest ({MD5}$1$...).
  *layout = digest_base64;
  return tag != nullptr && *body != '$' && tag_form(row, tag, form, layout);
}

bool digest_identify(const reading& at, scheme_info* info) {
  body_reader r;
  bool readable = false;
  if (at.layout == digest_hex) {
    readable = read_hex(at.body, at.row->digest_length, r.stored_digest);
    r.total = at.row->digest_length;
  } else {
    start_reader(&r, at, false);
    const std::uint8_t* bytes = nullptr;
    std::uint32_t n = 0;
    static_cast<void>(next_salt_piece(&r, &bytes, &n));
    readable = total_fits(r, *at.row);
  }
  if (readable) {
    info->params = at.row->salted ? scheme_takes_salt_bytes : 0U;
    info->salt_length = r.total - at.row->digest_length;
  }
  mem_zero(&r, sizeof r);
  return readable;
}

// No bytes after the password.
bool next_of_nothing(void*, const std::uint8_t**, std::uint32_t*) { return false; }

std::int32_t digest_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  struct {
    body_reader reader;
    std::uint8_t fresh[max_digest_length];
  } w;
  const scheme_row& row = *at.row;
  bool readable = false;
  if (at.layout == digest_hex) {
    readable = read_hex(at.body, row.digest_length, w.reader.stored_digest);
    if (readable) {
      byte_source none{next_of_nothing, nullptr};
      row.digest(password, len, &none, w.fresh);
    }
  } else {
    // The salt is decoded piece by piece as the digest takes it.
    start_reader(&w.reader, at, row.salted);
    byte_source salt{next_salt_piece, &w.reader};
    row.digest(password, len, &salt, w.fresh);
    readable = total_fits(w.reader, row);
  }
  const bool match =
      readable && ct_compare(w.reader.stored_digest, w.fresh, row.digest_length) == 0;
  mem_zero(&w, sizeof w);
  return readable ? (match ? 0 : 1) : -1;
}

void digest_planned(const make_request& r, scheme_info* info) {
  info->params = r.row->salted ? scheme_takes_salt_bytes : 0U;
  info->salt_length = 0;
  if (r.row->salted) {
    info->salt_length =
        r.params.salt_length != 0U ? r.params.salt_length : scheme_salt_default_length;
  }
}

}  // namespace

const scheme_family digest_family = {digest_takes,  digest_range,   digest_check,
                                     digest_make,   digest_reads,   digest_identify,
                                     digest_verify, digest_planned, no_work};

}  // namespace schemehash::detail
