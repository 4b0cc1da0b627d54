// Django's layouts of its password hashers (django.contrib.auth.hashers),
// written and read:
//
//   DJANGO-PBKDF2-SHA256  pbkdf2_sha256$ITERATIONS$SALT$KEY
//   DJANGO-PBKDF2-SHA1    pbkdf2_sha1$ITERATIONS$SALT$KEY
//       PBKDF2-HMAC-SHA-256 (-SHA-1) of the password with the bytes of SALT,
//       a key of the digest's length in padded Base64;
//   DJANGO-ARGON2         argon2 and the PHC string argon2-cffi writes,
//       $argon2id$v=19$m=M,t=T,p=P$SALT$TAG, with the bytes of Django's
//       salt text as its salt and a 16-byte tag ($argon2i$ read, as older
//       Django wrote it);
//   DJANGO-SCRYPT         scrypt$N$SALT$r$p$KEY, scrypt with the bytes of
//       SALT and a 64-byte key in padded Base64.
//
// Django checks a value by making it again from the password and what the
// value holds and comparing the two texts, so a value is read only in the
// one text Django writes for it: numbers without a sign or a leading zero,
// Base64 of exactly the key's length, nothing after it.

#include <cerrno>

#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/digest/detail/digest_traits.hpp"
#include "schemehash/kdf/argon2.hpp"
#include "schemehash/kdf/scrypt.hpp"
#include "schemehash/scheme/detail/app_layout.hpp"
#include "schemehash/scheme/detail/crypt_layout.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

namespace {

constexpr param_range salt_text_range = {scheme_param::salt_text, {1, app_max_salt_length}};

// The bytes of a salt text: Django and Werkzeug hash the salt's UTF-8, which
// is its ASCII.
const std::uint8_t* bytes_of(const char* text) {
  return reinterpret_cast<const std::uint8_t*>(text);
}

// --- PBKDF2 ----------------------------------------------------------------

std::uint32_t pbkdf2_takes(const scheme_row&, scheme_form) {
  return scheme_takes_rounds | scheme_takes_salt_text;
}

constexpr param_range pbkdf2_ranges[] = {
    {scheme_param::rounds, {1, scheme_pbkdf2_max_rounds}},
    salt_text_range,
};

bool pbkdf2_range(const scheme_row&, scheme_form, scheme_param param, scheme_range* range) {
  return range_in(pbkdf2_ranges, param, range);
}

bool check_salt(const scheme_row&, const make_request& r, scheme_error* error) {
  return crypt_salt_text_fits(r.params.salt_text, 1, app_max_salt_length, error);
}

std::uint32_t rounds_of(const make_request& r) {
  return r.params.rounds != 0U ? r.params.rounds : scheme_django_pbkdf2_default_rounds;
}

bool pbkdf2_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                  std::uint32_t* length, scheme_error* error) {
  const char* salt = nullptr;
  if (!app_salt_or_fresh(r, work, django_salt_length, &salt, error)) {
    return false;
  }
  const scheme_row& row = *r.row;
  const std::uint32_t rounds = rounds_of(r);
  static_cast<void>(row.pbkdf2(r.password, r.len, bytes_of(salt), str_length(salt), rounds,
                               work->key, row.digest_length));
  text_out t{work->value, sizeof work->value, 0, true};
  put_string(&t, row.prefix);
  put_decimal(&t, rounds);
  put_text(&t, "$", 1);
  put_string(&t, salt);
  put_text(&t, "$", 1);
  put_base64(&t, work->key, row.digest_length);
  return emit_text(t, out, outcap, length, error);
}

struct pbkdf2_stored {
  std::uint32_t rounds;
  const char* salt;
  std::uint32_t salt_length;
  std::uint8_t key[max_digest_length + 1U];
};

// ITERATIONS$SALT$KEY after the row's prefix.
bool read_pbkdf2(const reading& at, pbkdf2_stored* s) {
  const char* p = at.body + str_length(at.row->prefix);
  const char* end = nullptr;
  if (!read_number(&p, scheme_pbkdf2_max_rounds, '$', &s->rounds) ||
      !read_app_salt(p, false, &s->salt_length, &end)) {
    return false;
  }
  s->salt = p;
  return read_base64_exactly(end + 1, s->key, at.row->digest_length);
}

bool pbkdf2_identify(const reading& at, scheme_info* info) {
  pbkdf2_stored s{};
  const bool readable = read_pbkdf2(at, &s);
  if (readable) {
    info->params = scheme_takes_rounds | scheme_takes_salt_text;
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
  } w{};
  const scheme_row& row = *at.row;
  std::int32_t result = -1;
  if (read_pbkdf2(at, &w.stored) &&
      row.pbkdf2(password, len, bytes_of(w.stored.salt), w.stored.salt_length, w.stored.rounds,
                 w.fresh, row.digest_length) == 0) {
    result = ct_compare(w.stored.key, w.fresh, row.digest_length);
  }
  mem_zero(&w, sizeof w);
  return result;
}

void pbkdf2_planned(const make_request& r, scheme_info* info) {
  info->params = scheme_takes_rounds | scheme_takes_salt_text;
  info->rounds = rounds_of(r);
  info->salt_length =
      r.params.salt_text != nullptr ? str_length(r.params.salt_text) : django_salt_length;
}

// The key is one digest long: one iteration of one block a round.
std::uint64_t pbkdf2_work(const scheme_row& row, const scheme_info& info) {
  return work_ms_of(info.rounds, row.rate);
}

// --- Argon2 ------------------------------------------------------------------

// "argon2" before the PHC string.
constexpr std::uint32_t argon2_prefix_length = 6;
// argon2-cffi's DEFAULT_HASH_LENGTH, which Django's hasher passes.
constexpr std::uint32_t django_argon2_tag_length = 16;

std::uint32_t argon2_takes(const scheme_row&, scheme_form) {
  return scheme_takes_argon2 | scheme_takes_salt_text;
}

// argon2.hpp's limits; the salt's bytes at least RFC 9106's 8.
constexpr param_range argon2_ranges[] = {
    {scheme_param::memory, {8, argon2_max_memory_kib}},
    {scheme_param::passes, {1, argon2_max_passes}},
    {scheme_param::lanes, {1, argon2_max_lanes}},
    {scheme_param::salt_text, {argon2_phc_min_salt_length, app_max_salt_length}},
};

bool argon2_range(const scheme_row&, scheme_form, scheme_param param, scheme_range* range) {
  return range_in(argon2_ranges, param, range);
}

argon2_params argon2_params_of(const make_request& r) {
  argon2_params p{};
  p.type = argon2_type::id;
  p.memory_kib =
      r.params.memory_kib != 0U ? r.params.memory_kib : scheme_django_argon2_default_memory_kib;
  p.passes = r.params.passes != 0U ? r.params.passes : scheme_django_argon2_default_passes;
  p.lanes = r.params.lanes != 0U ? r.params.lanes : scheme_django_argon2_default_lanes;
  return p;
}

// RFC 9106, section 3.1: at least 8 KiB of memory for each lane; and the
// salt text's rule.
bool argon2_check(const scheme_row&, const make_request& r, scheme_error* error) {
  const argon2_params p = argon2_params_of(r);
  if (p.memory_kib < 8U * p.lanes) {
    return refuse(error, scheme_status::memory_per_lane, scheme_param::memory,
                  {8U * p.lanes, argon2_max_memory_kib});
  }
  return crypt_salt_text_fits(r.params.salt_text, argon2_phc_min_salt_length, app_max_salt_length,
                              error);
}

bool argon2_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                  std::uint32_t* length, scheme_error* error) {
  const char* salt = nullptr;
  if (!app_salt_or_fresh(r, work, django_salt_length, &salt, error)) {
    return false;
  }
  argon2_params p = argon2_params_of(r);
  p.salt = bytes_of(salt);
  p.salt_length = str_length(salt);
  text_out t{work->value, sizeof work->value, 0, true};
  put_text(&t, "argon2", argon2_prefix_length);
  if (!t.ok) {
    return refuse(error, scheme_status::output_too_small);
  }
  return put_argon2_phc(&t, p, r, django_argon2_tag_length, error) &&
         emit_text(t, out, outcap, length, error);
}

bool argon2_identify(const reading& at, scheme_info* info) {
  argon2_phc_setting s{};
  if (argon2_phc_read(at.body + argon2_prefix_length, &s) != 0) {
    return false;
  }
  info->params = scheme_takes_argon2 | scheme_takes_salt_text;
  info->memory_kib = s.memory_kib;
  info->passes = s.passes;
  info->lanes = s.lanes;
  info->memory_bytes = std::uint64_t{s.memory_kib} * 1024U;
  info->salt_length = s.salt_length;
  return true;
}

std::int32_t argon2_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  return argon2_phc_check(password, len, at.body + argon2_prefix_length);
}

void argon2_planned(const make_request& r, scheme_info* info) {
  const argon2_params p = argon2_params_of(r);
  info->params = scheme_takes_argon2 | scheme_takes_salt_text;
  info->memory_kib = p.memory_kib;
  info->passes = p.passes;
  info->lanes = p.lanes;
  info->memory_bytes = std::uint64_t{p.memory_kib} * 1024U;
  info->salt_length =
      r.params.salt_text != nullptr ? str_length(r.params.salt_text) : django_salt_length;
}

// Every 1 KiB block of memory, once a pass.
std::uint64_t argon2_work(const scheme_row&, const scheme_info& info) {
  return work_ms_of(std::uint64_t{info.memory_kib} * info.passes, scheme_rate_argon2);
}

// --- scrypt ------------------------------------------------------------------

// Django's block size and parallelism, and its key (dklen = 64).
constexpr std::uint32_t django_scrypt_r = 8;
constexpr std::uint32_t django_scrypt_p = 5;

std::uint32_t scrypt_takes(const scheme_row&, scheme_form) {
  return scheme_takes_cost | scheme_takes_salt_text;
}

// N = 2^cost up to what Django itself checks: hashlib.scrypt with Django's
// maxmem = 0 takes OpenSSL's limit of 32 MiB, which 128 r (N + 2) + 128 r p
// bytes pass at N = 2^15 with r = 8.
constexpr param_range scrypt_ranges[] = {
    {scheme_param::cost, {1, 14}},
    salt_text_range,
};

bool scrypt_range(const scheme_row&, scheme_form, scheme_param param, scheme_range* range) {
  return range_in(scrypt_ranges, param, range);
}

std::uint32_t cost_of(const make_request& r) {
  return r.params.cost != 0U ? r.params.cost : scheme_django_scrypt_default_cost;
}

// scrypt's memory could not be had: the only failure left once every
// parameter is checked.
bool memory_failure(scheme_error* error) {
  const int why = errno != 0 ? errno : ENOMEM;
  refuse(error, scheme_status::memory_failed);
  if (error != nullptr) {
    error->error_number = why;
  }
  return false;
}

bool scrypt_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                  std::uint32_t* length, scheme_error* error) {
  const char* salt = nullptr;
  if (!app_salt_or_fresh(r, work, django_salt_length, &salt, error)) {
    return false;
  }
  const std::uint32_t n = 1U << cost_of(r);
  errno = 0;
  if (scrypt_derive(nullptr, r.password, r.len, bytes_of(salt), str_length(salt), n,
                    django_scrypt_r, django_scrypt_p, work->key, app_scrypt_key_length) != 0) {
    return memory_failure(error);
  }
  text_out t{work->value, sizeof work->value, 0, true};
  put_string(&t, r.row->prefix);
  put_decimal(&t, n);
  put_text(&t, "$", 1);
  put_string(&t, salt);
  put_text(&t, "$", 1);
  put_decimal(&t, django_scrypt_r);
  put_text(&t, "$", 1);
  put_decimal(&t, django_scrypt_p);
  put_text(&t, "$", 1);
  put_base64(&t, work->key, app_scrypt_key_length);
  return emit_text(t, out, outcap, length, error);
}

// N$SALT$r$p$KEY after "scrypt$", within scrypt's limits.
bool read_scrypt(const reading& at, app_scrypt_stored* s) {
  const char* p = at.body + str_length(at.row->prefix);
  const char* end = nullptr;
  if (!read_number(&p, 0xffffffffU, '$', &s->n) ||
      !read_app_salt(p, false, &s->salt_length, &end)) {
    return false;
  }
  s->salt = p;
  p = end + 1;
  return read_number(&p, 0xffffffffU, '$', &s->r) && read_number(&p, 0xffffffffU, '$', &s->p) &&
         scrypt_params_check(s->n, s->r, s->p) == 0 &&
         read_base64_exactly(p, s->key, app_scrypt_key_length);
}

bool scrypt_identify(const reading& at, scheme_info* info) {
  return app_scrypt_identify(at, read_scrypt, info);
}

std::int32_t scrypt_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  return app_scrypt_verify(at, read_scrypt, password, len);
}

void scrypt_planned(const make_request& r, scheme_info* info) {
  app_scrypt_info(
      std::uint64_t{1} << cost_of(r), django_scrypt_r, django_scrypt_p,
      r.params.salt_text != nullptr ? str_length(r.params.salt_text) : django_salt_length, info);
}

}  // namespace

const scheme_family django_pbkdf2_family = {pbkdf2_takes,  pbkdf2_range,   check_salt,
                                            pbkdf2_value,  app_reads,      pbkdf2_identify,
                                            pbkdf2_verify, pbkdf2_planned, pbkdf2_work};
const scheme_family django_argon2_family = {argon2_takes,  argon2_range,   argon2_check,
                                            argon2_value,  app_reads,      argon2_identify,
                                            argon2_verify, argon2_planned, argon2_work};
const scheme_family django_scrypt_family = {scrypt_takes,  scrypt_range,   check_salt,
                                            scrypt_value,  app_reads,      scrypt_identify,
                                            scrypt_verify, scrypt_planned, app_scrypt_work};

}  // namespace schemehash::detail
