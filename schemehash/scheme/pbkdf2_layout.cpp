// The PBKDF2 layouts, written and read: OpenLDAP's, the mail server's and
// 389 Directory Server's.

#include "schemehash/scheme/detail/pbkdf2_layout.hpp"

#include "schemehash/codec/base64.hpp"
#include "schemehash/codec/hex.hpp"
#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/detail/decimal.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

namespace {

constexpr char crypt_alphabet_words[] = "./0-9A-Za-z";

std::uint32_t rounds_of(const make_request& r) {
  return r.params.rounds != 0U ? r.params.rounds : r.row->default_rounds;
}

// Unpadded Base64 with "." for "+", as OpenLDAP's pw-pbkdf2 writes salt and
// key.
void put_openldap_base64(text_out* t, const std::uint8_t* bytes, std::uint32_t n) {
  if (!t->ok) {
    return;
  }
  const std::int32_t written =
      base64_unpadded_encode(bytes, n, '.', t->out + t->at, t->cap - t->at);
  took(t, written);
}

void put_hex(text_out* t, const std::uint8_t* bytes, std::uint32_t n) {
  if (!t->ok || 2U * n > t->cap - 1U - t->at) {
    t->ok = false;
    return;
  }
  hex_encode(t->out + t->at, bytes, static_cast<std::int32_t>(n));
  t->at += 2U * n;
}

// --- OpenLDAP's and the mail server's layouts --------------------------------

std::uint32_t pbkdf2_takes(const scheme_row&, scheme_form form) {
  return scheme_takes_rounds |
         (form == scheme_form::dovecot ? scheme_takes_salt_text : scheme_takes_salt_bytes);
}

// OpenLDAP's layout takes salt bytes, the mail server's salt text.
constexpr param_range openldap_ranges[] = {
    {scheme_param::rounds, {1, scheme_pbkdf2_max_rounds}},
    {scheme_param::salt, {pbkdf2_salt_length, pbkdf2_salt_length}},
};
constexpr param_range dovecot_ranges[] = {
    {scheme_param::rounds, {1, scheme_pbkdf2_max_rounds}},
    {scheme_param::salt_text, {1, pbkdf2_max_salt_length}},
};

bool pbkdf2_range(const scheme_row&, scheme_form form, scheme_param param, scheme_range* range) {
  return form == scheme_form::dovecot ? range_in(dovecot_ranges, param, range)
                                      : range_in(openldap_ranges, param, range);
}

// The mail server's salt text: 1 to 64 characters of the crypt alphabet,
// whose bytes are the salt.
bool pbkdf2_check_salt(const scheme_row&, const make_request& r, scheme_error* error) {
  const char* text = r.params.salt_text;
  if (text == nullptr) {
    return true;
  }
  std::uint32_t n = 0;
  while (n < pbkdf2_max_salt_length && is_crypt_char(text[n])) {
    ++n;
  }
  if (text[n] == '\0' && n >= 1U) {
    return true;
  }
  refuse(error, scheme_status::bad_salt, scheme_param::salt_text, {1, pbkdf2_max_salt_length});
  if (error != nullptr) {
    error->alphabet = crypt_alphabet_words;
  }
  return false;
}

bool pbkdf2_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                  std::uint32_t* length, scheme_error* error) {
  const scheme_row& row = *r.row;
  const std::uint32_t rounds = rounds_of(r);
  text_out t{work->value, sizeof work->value, 0, true};
  if (r.form == scheme_form::dovecot) {
    // {PBKDF2}$1$SALT$ROUNDS$KEY: the salt text's bytes are the salt, the key
    // in lowercase hex.
    const char* salt = r.params.salt_text;
    if (salt == nullptr) {
      if (!fresh_salt(work, pbkdf2_dovecot_salt_default, true, error)) {
        return false;
      }
      salt = work->salt_text;
    }
    static_cast<void>(row.pbkdf2(r.password, r.len, reinterpret_cast<const std::uint8_t*>(salt),
                                 str_length(salt), rounds, work->key, row.digest_length));
    put_tag(&t, r.tag);
    put_text(&t, "$1$", 3);
    put_string(&t, salt);
    put_text(&t, "$", 1);
    put_decimal(&t, rounds);
    put_text(&t, "$", 1);
    put_hex(&t, work->key, row.digest_length);
    return emit_text(t, out, outcap, length, error);
  }
  const std::uint8_t* salt = r.params.salt;
  if (salt == nullptr) {
    if (!fresh_salt(work, pbkdf2_salt_length, false, error)) {
      return false;
    }
    salt = work->salt;
  }
  static_cast<void>(row.pbkdf2(r.password, r.len, salt, pbkdf2_salt_length, rounds, work->key,
                               row.digest_length));
  put_tag(&t, r.tag);
  put_decimal(&t, rounds);
  put_text(&t, "$", 1);
  put_openldap_base64(&t, salt, pbkdf2_salt_length);
  put_text(&t, "$", 1);
  put_openldap_base64(&t, work->key, row.digest_length);
  return emit_text(t, out, outcap, length, error);
}

bool pbkdf2_reads(const scheme_row& row, const char* tag, const char* body, scheme_form* form,
                  std::uint32_t* layout) {
  if (tag == nullptr) {
    return false;
  }
  // The mail server's layout under its tag begins with "$1$", which no
  // round count does.
  if (starts_with(body, "$1$") && names_tag(tag, row.form_tags[2])) {
    *form = scheme_form::dovecot;
    *layout = pbkdf2_dovecot;
    return true;
  }
  *layout = pbkdf2_openldap;
  if (*body == '$' || !tag_form(row, tag, form, layout)) {
    return false;
  }
  if (*form == scheme_form::dovecot) {
    // The tag is the mail server's alone, but the body is OpenLDAP's.
    return names_tag(tag, row.form_tags[0]) || names_tag(tag, row.form_tags[1]);
  }
  return true;
}

// A value read: the round count, the salt and the stored key.
struct pbkdf2_stored {
  std::uint32_t rounds;
  std::uint8_t salt[pbkdf2_max_salt_length + 1U];
  std::uint32_t salt_length;
  std::uint8_t key[max_digest_length + 1U];
};

// A round count in plain decimal (no sign, no leading zero) of 1 to
// scheme_pbkdf2_max_rounds, ended by `end`: true with `*rounds` and `*text`
// past `end`.
bool read_rounds(const char** text, char end, std::uint32_t* rounds) {
  const char* p = *text;
  if (!decimal_read(&p, scheme_pbkdf2_max_rounds, rounds) || *rounds == 0U || *p != end) {
    return false;
  }
  *text = p + 1;
  return true;
}

// OpenLDAP's ROUNDS$SALT$KEY: a salt of 1 to 64 bytes, a key of the row's
// length, both in unpadded Base64 with "." for "+".
bool read_openldap(const scheme_row& row, const char* body, pbkdf2_stored* s) {
  if (!read_rounds(&body, '$', &s->rounds)) {
    return false;
  }
  const std::uint32_t salt_chars = str_index(body, '$');
  if (body[salt_chars] != '$') {
    return false;
  }
  const std::int32_t salt_length =
      base64_unpadded_decode(body, salt_chars, '.', s->salt, pbkdf2_max_salt_length);
  const char* key = body + salt_chars + 1U;
  const std::uint32_t key_chars = str_length(key);
  if (salt_length <= 0 || key_chars != (row.digest_length * 4U + 2U) / 3U ||
      base64_unpadded_decode(key, key_chars, '.', s->key, row.digest_length) !=
          static_cast<std::int32_t>(row.digest_length)) {
    return false;
  }
  s->salt_length = static_cast<std::uint32_t>(salt_length);
  return true;
}

// The mail server's $1$SALT$ROUNDS$HEX: the salt 1 to 64 characters of the
// crypt alphabet, whose bytes are the salt; the key in hex of either case.
bool read_dovecot(const scheme_row& row, const char* body, pbkdf2_stored* s) {
  const char* salt = body + 3;  // past "$1$"
  std::uint32_t salt_chars = 0;
  while (is_crypt_char(salt[salt_chars])) {
    if (++salt_chars > pbkdf2_max_salt_length) {
      return false;
    }
  }
  const char* p = salt + salt_chars;
  if (salt_chars == 0U || *p++ != '$' || !read_rounds(&p, '$', &s->rounds) ||
      str_length(p) != 2U * row.digest_length ||
      hex_decode(p, 2U * row.digest_length, s->key, row.digest_length) !=
          static_cast<std::int32_t>(row.digest_length)) {
    return false;
  }
  mem_copy(s->salt, salt_chars, salt);
  s->salt_length = salt_chars;
  return true;
}

bool read_pbkdf2(const reading& at, pbkdf2_stored* s) {
  return at.layout == pbkdf2_dovecot ? read_dovecot(*at.row, at.body, s)
                                     : read_openldap(*at.row, at.body, s);
}

bool pbkdf2_identify(const reading& at, scheme_info* info) {
  pbkdf2_stored s;
  const bool readable = read_pbkdf2(at, &s);
  if (readable) {
    info->params = scheme_takes_rounds |
                   (at.layout == pbkdf2_dovecot ? scheme_takes_salt_text : scheme_takes_salt_bytes);
    info->rounds = s.rounds;
    info->salt_length = s.salt_length;
  }
  mem_zero(&s, sizeof s);
  return readable;
}

std::int32_t pbkdf2_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  struct {
    pbkdf2_stored stored;
    std::uint8_t fresh[max_digest_length];
  } w;
  const scheme_row& row = *at.row;
  std::int32_t result = -1;
  if (read_pbkdf2(at, &w.stored) && row.pbkdf2(password, len, w.stored.salt, w.stored.salt_length,
                                               w.stored.rounds, w.fresh, row.digest_length) == 0) {
    result = ct_compare(w.stored.key, w.fresh, row.digest_length);
  }
  mem_zero(&w, sizeof w);
  return result;
}

void pbkdf2_planned(const make_request& r, scheme_info* info) {
  const bool mail = r.form == scheme_form::dovecot;
  info->params = scheme_takes_rounds | (mail ? scheme_takes_salt_text : scheme_takes_salt_bytes);
  info->rounds = rounds_of(r);
  info->salt_length = pbkdf2_salt_length;
  if (mail) {
    info->salt_length = r.params.salt_text != nullptr ? str_length(r.params.salt_text)
                                                      : pbkdf2_dovecot_salt_default;
  }
}

// One iteration of one block a round: the key is one digest long.
std::uint64_t pbkdf2_work(const scheme_row& row, const scheme_info& info) {
  return work_ms_of(info.rounds, row.rate);
}

// --- 389 Directory Server's layout -----------------------------------------

std::uint32_t pbkdf2_389_takes(const scheme_row&, scheme_form) {
  return scheme_takes_rounds | scheme_takes_salt_bytes;
}

constexpr param_range pbkdf2_389_ranges[] = {
    {scheme_param::rounds, {1, scheme_pbkdf2_max_rounds}},
    {scheme_param::salt, {pbkdf2_389_salt_length, pbkdf2_389_salt_length}},
};

bool pbkdf2_389_range(const scheme_row&, scheme_form, scheme_param param, scheme_range* range) {
  return range_in(pbkdf2_389_ranges, param, range);
}

bool pbkdf2_389_check(const scheme_row&, const make_request&, scheme_error*) { return true; }

// {PBKDF2_SHA256} and Base64 of the 4-byte big-endian count, the 64-byte
// salt and the 256-byte key.
bool pbkdf2_389_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                      std::uint32_t* length, scheme_error* error) {
  const std::uint32_t rounds = rounds_of(r);
  const std::uint8_t* salt = r.params.salt;
  if (salt == nullptr) {
    if (!fresh_salt(work, pbkdf2_389_salt_length, false, error)) {
      return false;
    }
    salt = work->salt;
  }
  std::uint8_t* raw = work->key;
  store32_be(raw, rounds);
  mem_copy(raw + 4, pbkdf2_389_salt_length, salt);
  static_cast<void>(r.row->pbkdf2(r.password, r.len, salt, pbkdf2_389_salt_length, rounds,
                                  raw + 4 + pbkdf2_389_salt_length, pbkdf2_389_key_length));
  text_out t{work->value, sizeof work->value, 0, true};
  put_tag(&t, r.tag);
  if (t.ok) {
    took(&t, base64_encode(raw, pbkdf2_389_length, t.out + t.at, t.cap - t.at));
  }
  return emit_text(t, out, outcap, length, error);
}

bool pbkdf2_389_reads(const scheme_row& row, const char* tag, const char*, scheme_form* form,
                      std::uint32_t* layout) {
  *layout = 0;
  return tag != nullptr && tag_form(row, tag, form, layout);
}

// Base64 (by base64_decode's rules) of exactly the count, the salt and the
// key, the count 1 to scheme_pbkdf2_max_rounds.
bool read_389(const char* body, std::uint8_t* raw) {
  if (base64_decode(body, nullptr, 0) != static_cast<std::int32_t>(pbkdf2_389_length) ||
      base64_decode(body, raw, pbkdf2_389_length + 1U) !=
          static_cast<std::int32_t>(pbkdf2_389_length)) {
    return false;
  }
  const std::uint32_t rounds = load32_be(raw);
  return rounds != 0U && rounds <= scheme_pbkdf2_max_rounds;
}

bool pbkdf2_389_identify(const reading& at, scheme_info* info) {
  std::uint8_t raw[pbkdf2_389_length + 1U];
  const bool readable = read_389(at.body, raw);
  if (readable) {
    info->params = scheme_takes_rounds | scheme_takes_salt_bytes;
    info->rounds = load32_be(raw);
    info->salt_length = pbkdf2_389_salt_length;
  }
  mem_zero(raw, sizeof raw);
  return readable;
}

std::int32_t pbkdf2_389_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  struct {
    std::uint8_t raw[pbkdf2_389_length + 1U];
    std::uint8_t fresh[pbkdf2_389_key_length];
  } w;
  std::int32_t result = -1;
  if (read_389(at.body, w.raw) &&
      at.row->pbkdf2(password, len, w.raw + 4, pbkdf2_389_salt_length, load32_be(w.raw), w.fresh,
                     pbkdf2_389_key_length) == 0) {
    result = ct_compare(w.raw + 4 + pbkdf2_389_salt_length, w.fresh, pbkdf2_389_key_length);
  }
  mem_zero(&w, sizeof w);
  return result;
}

void pbkdf2_389_planned(const make_request& r, scheme_info* info) {
  info->params = scheme_takes_rounds | scheme_takes_salt_bytes;
  info->rounds = rounds_of(r);
  info->salt_length = pbkdf2_389_salt_length;
}

// The 256-byte key is eight blocks of SHA-256, each iterated every round.
std::uint64_t pbkdf2_389_work(const scheme_row& row, const scheme_info& info) {
  return work_ms_of(std::uint64_t{info.rounds} * (pbkdf2_389_key_length / row.digest_length),
                    row.rate);
}

}  // namespace

const scheme_family pbkdf2_family = {pbkdf2_takes,  pbkdf2_range,   pbkdf2_check_salt,
                                     pbkdf2_value,  pbkdf2_reads,   pbkdf2_identify,
                                     pbkdf2_verify, pbkdf2_planned, pbkdf2_work};
const scheme_family pbkdf2_389_family = {pbkdf2_389_takes,  pbkdf2_389_range,   pbkdf2_389_check,
                                         pbkdf2_389_value,  pbkdf2_389_reads,   pbkdf2_389_identify,
                                         pbkdf2_389_verify, pbkdf2_389_planned, pbkdf2_389_work};

}  // namespace schemehash::detail
