// passlib's own layouts, written and read: $pbkdf2$, $pbkdf2-sha256$,
// $pbkdf2-sha512$ and $scrypt$, bare values.

#include "schemehash/scheme/detail/passlib_layout.hpp"

#include <cerrno>

#include "schemehash/codec/base64.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/detail/decimal.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

namespace {

// A bare value with the row's prefix, in the plain form.
bool passlib_reads(const scheme_row& row, const char* tag, const char* body, scheme_form* form,
                   std::uint32_t* layout) {
  *layout = 0;
  *form = scheme_form::plain;
  return tag == nullptr && starts_with(body, row.prefix);
}

// --- PBKDF2 -----------------------------------------------------------------

std::uint32_t pbkdf2_takes(const scheme_row&, scheme_form) {
  return scheme_takes_rounds | scheme_takes_salt_bytes;
}

constexpr param_range pbkdf2_ranges[] = {
    {scheme_param::rounds, {1, scheme_pbkdf2_max_rounds}},
    {scheme_param::salt, {1, scheme_salt_max_length}},
};

bool pbkdf2_range(const scheme_row&, scheme_form, scheme_param param, scheme_range* range) {
  return range_in(pbkdf2_ranges, param, range);
}

bool no_more_rules(const scheme_row&, const make_request&, scheme_error*) { return true; }

std::uint32_t rounds_of(const make_request& r) {
  return r.params.rounds != 0U ? r.params.rounds : r.row->default_rounds;
}

// Adapted Base64 into the rest of `t`.
void put_ab64(text_out* t, const std::uint8_t* bytes, std::uint32_t n) {
  if (t->ok) {
    took(t, base64_unpadded_encode(bytes, n, '.', t->out + t->at, t->cap - t->at));
  }
}

bool pbkdf2_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                  std::uint32_t* length, scheme_error* error) {
  const scheme_row& row = *r.row;
  const std::uint8_t* salt = r.params.salt;
  std::uint32_t salt_length = r.params.salt_length;
  if (salt == nullptr) {
    if (!fresh_salt(work, passlib_salt_default, false, error)) {
      return false;
    }
    salt = work->salt;
    salt_length = passlib_salt_default;
  }
  const std::uint32_t rounds = rounds_of(r);
  static_cast<void>(
      row.pbkdf2(r.password, r.len, salt, salt_length, rounds, work->key, row.digest_length));
  text_out t{work->value, sizeof work->value, 0, true};
  put_string(&t, row.prefix);
  put_decimal(&t, rounds);
  put_text(&t, "$", 1);
  put_ab64(&t, salt, salt_length);
  put_text(&t, "$", 1);
  put_ab64(&t, work->key, row.digest_length);
  return emit_text(t, out, outcap, length, error);
}

// A value read: the round count, the salt and the stored key.
struct pbkdf2_stored {
  std::uint32_t rounds;
  std::uint32_t salt_length;
  std::uint8_t salt[passlib_max_salt_length + 1U];
  std::uint8_t key[max_digest_length + 1U];
};

// ROUNDS$SALT$KEY after the prefix: ROUNDS 1 to scheme_pbkdf2_max_rounds
// without a leading zero, SALT 0 to 1024 bytes, KEY exactly the digest's
// length, both in adapted Base64 whose unused bits are zero.
bool read_pbkdf2(const reading& at, pbkdf2_stored* s) {
  const scheme_row& row = *at.row;
  const char* p = at.body + str_length(row.prefix);
  if (!decimal_read(&p, scheme_pbkdf2_max_rounds, &s->rounds) || s->rounds == 0U || *p != '$') {
    return false;
  }
  const char* salt = p + 1;
  const std::uint32_t salt_chars = str_index(salt, '$');
  if (salt[salt_chars] != '$') {
    return false;
  }
  const std::int32_t salt_length =
      salt_chars == 0U
          ? 0
          : base64_unpadded_decode(salt, salt_chars, '.', s->salt, passlib_max_salt_length);
  const char* key = salt + salt_chars + 1U;
  const std::uint32_t key_chars = str_length(key);
  if (salt_length < 0 || key_chars != (row.digest_length * 4U + 2U) / 3U ||
      base64_unpadded_decode(key, key_chars, '.', s->key, row.digest_length) !=
          static_cast<std::int32_t>(row.digest_length)) {
    return false;
  }
  s->salt_length = static_cast<std::uint32_t>(salt_length);
  return true;
}

bool pbkdf2_identify(const reading& at, scheme_info* info) {
  pbkdf2_stored s;
  const bool readable = read_pbkdf2(at, &s);
  if (readable) {
    info->params = scheme_takes_rounds | scheme_takes_salt_bytes;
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
  info->params = scheme_takes_rounds | scheme_takes_salt_bytes;
  info->rounds = rounds_of(r);
  info->salt_length = r.params.salt != nullptr ? r.params.salt_length : passlib_salt_default;
}

// One iteration of one block a round: the key is one digest long.
std::uint64_t pbkdf2_work(const scheme_row& row, const scheme_info& info) {
  return work_ms_of(info.rounds, row.rate);
}

// --- scrypt -----------------------------------------------------------------

// The cost is passlib's ln (log2 N), with r = 8 and p = 1 as passlib's
// defaults; 21 is the most that scrypt_max_memory (128 r N p bytes) allows.
std::uint32_t scrypt_takes(const scheme_row&, scheme_form) {
  return scheme_takes_cost | scheme_takes_salt_bytes;
}

constexpr param_range scrypt_ranges[] = {
    {scheme_param::cost, {1, 21}},
    {scheme_param::salt, {1, scheme_salt_max_length}},
};

bool scrypt_range(const scheme_row&, scheme_form, scheme_param param, scheme_range* range) {
  return range_in(scrypt_ranges, param, range);
}

std::uint32_t scrypt_cost(const make_request& r) {
  return r.params.cost != 0U ? r.params.cost : scheme_passlib_scrypt_default_cost;
}

bool scrypt_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                  std::uint32_t* length, scheme_error* error) {
  const std::uint8_t* salt = r.params.salt;
  std::uint32_t salt_length = r.params.salt_length;
  if (salt == nullptr) {
    if (!fresh_salt(work, passlib_salt_default, false, error)) {
      return false;
    }
    salt = work->salt;
    salt_length = passlib_salt_default;
  }
  char setting[scheme_value_capacity];
  if (scrypt_crypt_setting_make(scrypt_crypt_variant::passlib, scrypt_cost(r), salt, salt_length,
                                setting, sizeof setting) < 0) {
    return refuse(error, scheme_status::bad_salt, scheme_param::salt);
  }
  errno = 0;
  const std::int32_t n =
      scrypt_crypt_make(r.password, r.len, setting, work->value, sizeof work->value);
  mem_zero(setting, sizeof setting);
  if (n < 0) {
    const int why = errno != 0 ? errno : ENOMEM;
    refuse(error, scheme_status::memory_failed);
    if (error != nullptr) {
      error->error_number = why;
    }
    return false;
  }
  text_out t{work->value, sizeof work->value, static_cast<std::uint32_t>(n), true};
  return emit_text(t, out, outcap, length, error);
}

// What a value with these parameters holds and costs: 128 N r p bytes of
// memory and N r p blocks of BlockMix's work; the cost is ln.
void scrypt_fill(std::uint32_t n_log2, std::uint32_t r, std::uint32_t p, std::uint32_t salt_length,
                 scheme_info* info) {
  const std::uint64_t blocks = (std::uint64_t{1} << n_log2) * r * p;
  info->params = scheme_takes_cost | scheme_takes_salt_bytes;
  info->cost = n_log2;
  info->memory_bytes = 128U * blocks;
  info->memory_kib = static_cast<std::uint32_t>(info->memory_bytes / 1024U);
  info->passes = 1;
  info->lanes = p;
  info->salt_length = salt_length;
}

bool scrypt_identify(const reading& at, scheme_info* info) {
  scrypt_crypt_setting s;
  if (scrypt_crypt_read(at.body, &s) != 0 || !s.complete ||
      s.variant != scrypt_crypt_variant::passlib) {
    return false;
  }
  scrypt_fill(s.n_log2, s.r, s.p, s.salt_length, info);
  return true;
}

std::int32_t scrypt_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  return scrypt_crypt_check(password, len, at.body);
}

void scrypt_planned(const make_request& r, scheme_info* info) {
  scrypt_fill(scrypt_cost(r), 8, 1,
              r.params.salt != nullptr ? r.params.salt_length : passlib_salt_default, info);
}

std::uint64_t scrypt_work(const scheme_row&, const scheme_info& info) {
  return work_ms_of(info.memory_bytes / 128U, scheme_rate_scrypt);
}

}  // namespace

const scheme_family passlib_pbkdf2_family = {pbkdf2_takes,  pbkdf2_range,   no_more_rules,
                                             pbkdf2_value,  passlib_reads,  pbkdf2_identify,
                                             pbkdf2_verify, pbkdf2_planned, pbkdf2_work};
const scheme_family passlib_scrypt_family = {scrypt_takes,  scrypt_range,   no_more_rules,
                                             scrypt_value,  passlib_reads,  scrypt_identify,
                                             scrypt_verify, scrypt_planned, scrypt_work};

}  // namespace schemehash::detail
