// Werkzeug's layouts (werkzeug.security, which Flask applications store),
// written and read:
//
//   WERKZEUG-PBKDF2  pbkdf2:sha256:ITERATIONS$SALT$HEX: PBKDF2-HMAC-SHA-256
//       of the password with the bytes of SALT, a key of the digest's length
//       in lowercase hex; pbkdf2:sha1:N and pbkdf2:sha512:N read, and the
//       count-less pbkdf2:sha256$SALT$HEX (and its SHA-1 and SHA-512
//       spellings), which check_password_hash derives with its default
//       count, Werkzeug 3.1's 1,000,000;
//   WERKZEUG-SCRYPT  scrypt:N:r:p$SALT$HEX: scrypt with the bytes of SALT,
//       a 64-byte key in lowercase hex.
//
// check_password_hash compares the hex text it derives with the value's, so
// a value is read only in the text Werkzeug writes: numbers without a sign
// or a leading zero, exactly the key's hex in lower case.

#include <cerrno>

#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/kdf/pbkdf2.hpp"
#include "schemehash/kdf/scrypt.hpp"
#include "schemehash/scheme/detail/app_layout.hpp"
#include "schemehash/scheme/detail/crypt_layout.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

namespace {

const std::uint8_t* bytes_of(const char* text) {
  return reinterpret_cast<const std::uint8_t*>(text);
}

constexpr param_range salt_text_range = {scheme_param::salt_text, {1, app_max_salt_length}};

bool check_salt(const scheme_row&, const make_request& r, scheme_error* error) {
  return crypt_salt_text_fits(r.params.salt_text, 1, app_max_salt_length, error);
}

// --- PBKDF2 ----------------------------------------------------------------

// The digests that hashlib.pbkdf2_hmac is named with, one layout each;
// a value's key is the digest's length.
struct pbkdf2_digest {
  const char* name;
  pbkdf2_fn derive;
  std::uint32_t key_length;
  std::uint64_t rate;
};
constexpr pbkdf2_digest digests[] = {
    {"sha256", pbkdf2_hmac_sha256, 32, scheme_rate_pbkdf2_sha256},
    {"sha1", pbkdf2_hmac_sha1, 20, scheme_rate_pbkdf2_sha1},
    {"sha512", pbkdf2_hmac_sha512, 64, scheme_rate_pbkdf2_sha512},
};

// "pbkdf2:" (the row's read prefix) before the digest's name.
constexpr std::uint32_t pbkdf2_prefix_length = 7;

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

std::uint32_t rounds_of(const make_request& r) {
  return r.params.rounds != 0U ? r.params.rounds : scheme_werkzeug_pbkdf2_default_rounds;
}

bool pbkdf2_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                  std::uint32_t* length, scheme_error* error) {
  const char* salt = nullptr;
  if (!app_salt_or_fresh(r, work, werkzeug_salt_length, &salt, error)) {
    return false;
  }
  const pbkdf2_digest& d = digests[0];
  const std::uint32_t rounds = rounds_of(r);
  static_cast<void>(d.derive(r.password, r.len, bytes_of(salt), str_length(salt), rounds, work->key,
                             d.key_length));
  text_out t{work->value, sizeof work->value, 0, true};
  put_string(&t, r.row->prefix);
  put_decimal(&t, rounds);
  put_text(&t, "$", 1);
  put_string(&t, salt);
  put_text(&t, "$", 1);
  put_lower_hex(&t, work->key, d.key_length);
  return emit_text(t, out, outcap, length, error);
}

// The digest a value names after "pbkdf2:", followed by ":" or "$": true
// with its layout.
bool pbkdf2_reads(const scheme_row& row, const char* tag, const char* body, scheme_form* form,
                  std::uint32_t* layout) {
  if (!app_reads(row, tag, body, form, layout)) {
    return false;
  }
  for (std::uint32_t i = 0; i < sizeof digests / sizeof digests[0]; ++i) {
    const char* p = body + pbkdf2_prefix_length;
    if (starts_with(p, digests[i].name)) {
      const char after = p[str_length(digests[i].name)];
      if (after == ':' || after == '$') {
        *layout = i;
        return true;
      }
    }
  }
  return false;
}

struct pbkdf2_stored {
  std::uint32_t rounds;
  const char* salt;
  std::uint32_t salt_length;
  std::uint8_t key[64];
};

// [":" ITERATIONS] "$" SALT "$" HEX after the digest's name.
bool read_pbkdf2(const reading& at, pbkdf2_stored* s) {
  const pbkdf2_digest& d = digests[at.layout];
  const char* p = at.body + pbkdf2_prefix_length + str_length(d.name);
  s->rounds = scheme_werkzeug_pbkdf2_default_rounds;
  if (*p == ':') {
    ++p;
    if (!read_number(&p, scheme_pbkdf2_max_rounds, '$', &s->rounds)) {
      return false;
    }
  } else {
    ++p;  // past the "$"
  }
  const char* end = nullptr;
  if (!read_app_salt(p, false, &s->salt_length, &end)) {
    return false;
  }
  s->salt = p;
  return read_lower_hex_exactly(end + 1, s->key, d.key_length);
}

bool pbkdf2_identify(const reading& at, scheme_info* info) {
  pbkdf2_stored s{};
  const bool readable = read_pbkdf2(at, &s);
  if (readable) {
    info->params = scheme_takes_rounds | scheme_takes_salt_text;
    info->rounds = s.rounds;
    info->salt_length = s.salt_length;
    // The work by the digest of the layout; pbkdf2_work hands it on.
    info->work_ms = work_ms_of(s.rounds, digests[at.layout].rate);
  }
  mem_zero(&s, sizeof s);
  return readable;
}

std::int32_t pbkdf2_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  struct {
    pbkdf2_stored stored;
    std::uint8_t fresh[64];
  } w{};
  const pbkdf2_digest& d = digests[at.layout];
  std::int32_t result = -1;
  if (read_pbkdf2(at, &w.stored) &&
      d.derive(password, len, bytes_of(w.stored.salt), w.stored.salt_length, w.stored.rounds,
               w.fresh, d.key_length) == 0) {
    result = ct_compare(w.stored.key, w.fresh, d.key_length);
  }
  mem_zero(&w, sizeof w);
  return result;
}

void pbkdf2_planned(const make_request& r, scheme_info* info) {
  info->params = scheme_takes_rounds | scheme_takes_salt_text;
  info->rounds = rounds_of(r);
  info->salt_length =
      r.params.salt_text != nullptr ? str_length(r.params.salt_text) : werkzeug_salt_length;
  info->work_ms = work_ms_of(info->rounds, digests[0].rate);
}

std::uint64_t pbkdf2_work(const scheme_row&, const scheme_info& info) { return info.work_ms; }

// --- scrypt ------------------------------------------------------------------

// Werkzeug's block size and parallelism, and hashlib.scrypt's key.
constexpr std::uint32_t werkzeug_scrypt_r = 8;
constexpr std::uint32_t werkzeug_scrypt_p = 1;

std::uint32_t scrypt_takes(const scheme_row&, scheme_form) {
  return scheme_takes_cost | scheme_takes_salt_text;
}

// N = 2^cost as Werkzeug itself checks it: its maxmem of 132 N r p bytes
// holds hashlib's 128 r (N + 2) + 128 r p from N = 2^7, and stays below the
// 2^31 that hashlib takes up to N = 2^20.
constexpr param_range scrypt_ranges[] = {
    {scheme_param::cost, {7, 20}},
    salt_text_range,
};

bool scrypt_range(const scheme_row&, scheme_form, scheme_param param, scheme_range* range) {
  return range_in(scrypt_ranges, param, range);
}

std::uint32_t cost_of(const make_request& r) {
  return r.params.cost != 0U ? r.params.cost : scheme_werkzeug_scrypt_default_cost;
}

bool scrypt_value(const make_request& r, make_work* work, char* out, std::uint32_t outcap,
                  std::uint32_t* length, scheme_error* error) {
  const char* salt = nullptr;
  if (!app_salt_or_fresh(r, work, werkzeug_salt_length, &salt, error)) {
    return false;
  }
  const std::uint32_t n = 1U << cost_of(r);
  errno = 0;
  if (scrypt_derive(nullptr, r.password, r.len, bytes_of(salt), str_length(salt), n,
                    werkzeug_scrypt_r, werkzeug_scrypt_p, work->key, app_scrypt_key_length) != 0) {
    const int why = errno != 0 ? errno : ENOMEM;
    refuse(error, scheme_status::memory_failed);
    if (error != nullptr) {
      error->error_number = why;
    }
    return false;
  }
  text_out t{work->value, sizeof work->value, 0, true};
  put_string(&t, r.row->prefix);
  put_decimal(&t, n);
  put_text(&t, ":", 1);
  put_decimal(&t, werkzeug_scrypt_r);
  put_text(&t, ":", 1);
  put_decimal(&t, werkzeug_scrypt_p);
  put_text(&t, "$", 1);
  put_string(&t, salt);
  put_text(&t, "$", 1);
  put_lower_hex(&t, work->key, app_scrypt_key_length);
  return emit_text(t, out, outcap, length, error);
}

// N:r:p$SALT$HEX after "scrypt:", within scrypt's limits.
bool read_scrypt(const reading& at, app_scrypt_stored* s) {
  const char* p = at.body + str_length(at.row->prefix);
  const char* end = nullptr;
  if (!read_number(&p, 0xffffffffU, ':', &s->n) || !read_number(&p, 0xffffffffU, ':', &s->r) ||
      !read_number(&p, 0xffffffffU, '$', &s->p) || scrypt_params_check(s->n, s->r, s->p) != 0 ||
      !read_app_salt(p, false, &s->salt_length, &end)) {
    return false;
  }
  s->salt = p;
  return read_lower_hex_exactly(end + 1, s->key, app_scrypt_key_length);
}

bool scrypt_identify(const reading& at, scheme_info* info) {
  return app_scrypt_identify(at, read_scrypt, info);
}

std::int32_t scrypt_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  return app_scrypt_verify(at, read_scrypt, password, len);
}

void scrypt_planned(const make_request& r, scheme_info* info) {
  app_scrypt_info(
      std::uint64_t{1} << cost_of(r), werkzeug_scrypt_r, werkzeug_scrypt_p,
      r.params.salt_text != nullptr ? str_length(r.params.salt_text) : werkzeug_salt_length, info);
}

}  // namespace

const scheme_family werkzeug_pbkdf2_family = {pbkdf2_takes,  pbkdf2_range,   check_salt,
                                              pbkdf2_value,  pbkdf2_reads,   pbkdf2_identify,
                                              pbkdf2_verify, pbkdf2_planned, pbkdf2_work};
const scheme_family werkzeug_scrypt_family = {scrypt_takes,  scrypt_range,   check_salt,
                                              scrypt_value,  app_reads,      scrypt_identify,
                                              scrypt_verify, scrypt_planned, app_scrypt_work};

}  // namespace schemehash::detail
