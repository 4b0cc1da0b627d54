// The SCRAM layouts, written and read: PostgreSQL's, with the password
// prepared as PostgreSQL prepares it, and the mail server's, with the
// password's own bytes.

#include "schemehash/scheme/detail/scram_layout.hpp"

#include "schemehash/codec/base64.hpp"
#include "schemehash/codec/saslprep.hpp"
#include "schemehash/detail/crypt_text.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/detail/decimal.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

namespace {

scram_digest digest_of(const scheme_row& row) { return static_cast<scram_digest>(row.variant); }

std::uint32_t rounds_of(const make_request& r) {
  return r.params.rounds != 0U ? r.params.rounds : scheme_scram_default_rounds;
}

std::uint32_t scram_takes(const scheme_row&, scheme_form form) {
  // PostgreSQL keeps passwords as C strings: one with a NUL byte can never
  // be given to it.
  return scheme_takes_rounds | scheme_takes_salt_bytes | scheme_takes_nonempty |
         (form == scheme_form::plain ? scheme_takes_no_nul : 0U);
}

constexpr param_range postgres_ranges[] = {
    {scheme_param::rounds, {1, scheme_pbkdf2_max_rounds}},
    {scheme_param::salt, {1, scram_max_salt_length}},
};
// The mail server reads no value of fewer than 4096 iterations.
constexpr param_range dovecot_ranges[] = {
    {scheme_param::rounds, {scheme_scram_dovecot_min_rounds, scheme_pbkdf2_max_rounds}},
    {scheme_param::salt, {1, scram_max_salt_length}},
};

bool scram_range(const scheme_row&, scheme_form form, scheme_param param, scheme_range* range) {
  return form == scheme_form::dovecot ? range_in(dovecot_ranges, param, range)
                                      : range_in(postgres_ranges, param, range);
}

bool scram_check(const scheme_row&, const make_request&, scheme_error*) { return true; }

// The bytes that are hashed: in PostgreSQL's layout the password as
// saslprep_postgres prepares it (into `prepared`), in the mail server's its
// own bytes. False, with `*why` set, when it cannot be prepared.
bool hashed_bytes(scheme_form form, const std::uint8_t* password, std::uint32_t len,
                  std::uint8_t* prepared, const std::uint8_t** bytes, std::uint32_t* n,
                  scheme_status* why) {
  *bytes = password;
  *n = len;
  if (form != scheme_form::plain) {
    return true;
  }
  const std::int32_t got = saslprep_postgres(password, len, prepared, saslprep_prepared_capacity);
  if (got < 0) {
    *why = saslprep_available() ? scheme_status::password_too_long
                                : scheme_status::saslprep_unavailable;
    return false;
  }
  if (got > 0) {
    *bytes = prepared;
    *n = static_cast<std::uint32_t>(got);
  }
  return true;
}

void put_base64(text_out* t, const std::uint8_t* bytes, std::uint32_t n) {
  if (t->ok) {
    took(t, base64_encode(bytes, n, t->out + t->at, t->cap - t->at));
  }
}

bool scram_make(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                std::uint32_t* length, scheme_error* error) {
  const scheme_row& row = *r.row;
  struct {
    std::uint8_t prepared[saslprep_prepared_capacity];
    std::uint8_t keys[2U * scram_max_key_length];
  } w;
  const std::uint8_t* bytes = nullptr;
  std::uint32_t n = 0;
  scheme_status why = scheme_status::ok;
  if (!hashed_bytes(r.form, r.password, r.len, w.prepared, &bytes, &n, &why)) {
    mem_zero(&w, sizeof w);
    return refuse(error, why, scheme_param::password, {1, saslprep_max_length});
  }
  const std::uint8_t* salt = r.params.salt;
  std::uint32_t salt_length = r.params.salt_length;
  if (salt == nullptr) {
    salt_length = scram_salt_default;
    if (!fresh_salt(work, salt_length, false, error)) {
      mem_zero(&w, sizeof w);
      return false;
    }
    salt = work->salt;
  }
  const std::uint32_t kl = row.digest_length;
  const std::uint32_t rounds = rounds_of(r);
  static_cast<void>(
      scram_keys(digest_of(row), bytes, n, salt, salt_length, rounds, w.keys, w.keys + kl));
  const bool mail = r.form == scheme_form::dovecot;
  text_out t{work->value, sizeof work->value, 0, true};
  if (mail) {
    put_tag(&t, r.tag);
  } else {
    put_string(&t, row.prefix);
  }
  put_decimal(&t, rounds);
  put_text(&t, mail ? "," : ":", 1);
  put_base64(&t, salt, salt_length);
  put_text(&t, mail ? "," : "$", 1);
  put_base64(&t, w.keys, kl);
  put_text(&t, mail ? "," : ":", 1);
  put_base64(&t, w.keys + kl, kl);
  mem_zero(&w, sizeof w);
  return emit_text(t, out, outcap, length, error);
}

bool scram_reads(const scheme_row& row, const char* tag, const char* body, scheme_form* form,
                 std::uint32_t* layout) {
  if (tag == nullptr) {
    *form = scheme_form::plain;
    *layout = scram_postgres;
    return starts_with(body, row.prefix);
  }
  *form = scheme_form::dovecot;
  *layout = scram_dovecot;
  return names_tag(tag, row.form_tags[2]);
}

// A value read: the iterations, the salt and the two keys.
struct scram_stored {
  std::uint32_t rounds;
  std::uint8_t salt[scram_max_salt_length + 1U];
  std::uint32_t salt_length;
  std::uint8_t keys[2U * scram_max_key_length + 1U];
};

// The padded Base64 of the `chars` characters at `text`, without white
// space (the servers write none), into `out`: its decoded length, or -1
// when it is no such text or holds more than `most` bytes.
std::int32_t read_field(const char* text, std::uint32_t chars, std::uint8_t* out,
                        std::uint32_t most) {
  char field[padded_base64_length(scram_max_salt_length) + 1U];
  if (chars == 0U || chars % 4U != 0U || chars > padded_base64_length(most)) {
    return -1;
  }
  for (std::uint32_t i = 0; i < chars; ++i) {
    if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r') {
      return -1;
    }
  }
  mem_copy(field, chars, text);
  field[chars] = '\0';
  const std::int32_t n = base64_decode(field, out, most + 1U);
  mem_zero(field, sizeof field);
  return n >= 1 && static_cast<std::uint32_t>(n) <= most ? n : -1;
}

// ROUNDS, the salt and the two keys of the body, their fields separated as
// the layout separates them: "ROUNDS:SALT$STORED:SERVER" after the prefix,
// or "ROUNDS,SALT,STORED,SERVER".
bool read_scram(const reading& at, scram_stored* s) {
  const scheme_row& row = *at.row;
  const bool mail = at.layout == scram_dovecot;
  const char* p = mail ? at.body : at.body + str_length(row.prefix);
  const std::uint32_t low = mail ? scheme_scram_dovecot_min_rounds : 1U;
  if (!decimal_read(&p, scheme_pbkdf2_max_rounds, &s->rounds) || s->rounds < low ||
      *p++ != (mail ? ',' : ':')) {
    return false;
  }
  const char after[] = {mail ? ',' : '$', mail ? ',' : ':', '\0'};
  const std::uint32_t kl = row.digest_length;
  const std::uint32_t salt_chars = str_index(p, after[0]);
  const std::int32_t salt = read_field(p, salt_chars, s->salt, scram_max_salt_length);
  if (salt < 0 || p[salt_chars] != after[0]) {
    return false;
  }
  p += salt_chars + 1U;
  const std::uint32_t stored_chars = str_index(p, after[1]);
  if (p[stored_chars] != after[1] || stored_chars != padded_base64_length(kl) ||
      read_field(p, stored_chars, s->keys, kl) != static_cast<std::int32_t>(kl)) {
    return false;
  }
  p += stored_chars + 1U;
  const std::uint32_t server_chars = str_length(p);
  if (server_chars != padded_base64_length(kl) ||
      read_field(p, server_chars, s->keys + kl, kl) != static_cast<std::int32_t>(kl)) {
    return false;
  }
  s->salt_length = static_cast<std::uint32_t>(salt);
  return true;
}

bool scram_identify(const reading& at, scheme_info* info) {
  scram_stored s;
  const bool readable = read_scram(at, &s);
  if (readable) {
    info->params = scheme_takes_rounds | scheme_takes_salt_bytes;
    info->rounds = s.rounds;
    info->salt_length = s.salt_length;
  }
  mem_zero(&s, sizeof s);
  return readable;
}

std::int32_t scram_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  const scheme_row& row = *at.row;
  struct {
    scram_stored stored;
    std::uint8_t prepared[saslprep_prepared_capacity];
    std::uint8_t fresh[2U * scram_max_key_length];
  } w;
  std::int32_t result = -1;
  const std::uint8_t* bytes = nullptr;
  std::uint32_t n = 0;
  scheme_status why = scheme_status::unreadable;
  if (!read_scram(at, &w.stored)) {
    // unreadable
  } else if (at.form == scheme_form::plain && (len == 0U || holds_nul(password, len))) {
    result = 1;  // PostgreSQL takes neither an empty password nor a NUL byte
  } else if (hashed_bytes(at.form, password, len, w.prepared, &bytes, &n, &why)) {
    static_cast<void>(scram_keys(digest_of(row), bytes, n, w.stored.salt, w.stored.salt_length,
                                 w.stored.rounds, w.fresh, w.fresh + row.digest_length));
    result = ct_compare(w.stored.keys, w.fresh, 2U * row.digest_length);
  }
  if (result < 0 && at.why != nullptr) {
    *at.why = why;
  }
  mem_zero(&w, sizeof w);
  return result;
}

void scram_planned(const make_request& r, scheme_info* info) {
  info->params = scheme_takes_rounds | scheme_takes_salt_bytes;
  info->rounds = rounds_of(r);
  info->salt_length = r.params.salt != nullptr ? r.params.salt_length : scram_salt_default;
}

// PBKDF2's iterations of one block; the two HMACs and the hash after them
// cost next to nothing.
std::uint64_t scram_work(const scheme_row& row, const scheme_info& info) {
  return work_ms_of(info.rounds, row.rate);
}

}  // namespace

const scheme_family scram_family = {scram_takes,  scram_range,   scram_check,
                                    scram_make,   scram_reads,   scram_identify,
                                    scram_verify, scram_planned, scram_work};

}  // namespace schemehash::detail
