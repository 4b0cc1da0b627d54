// What the web applications' layouts share: how a row finds its values,
// the salts of the applications' alphabets, and Base64, hex and numbers
// read in their one spelling.

#include "schemehash/scheme/detail/app_layout.hpp"

#include <cerrno>

#include "schemehash/codec/base64.hpp"
#include "schemehash/codec/hex.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/detail/decimal.hpp"
#include "schemehash/kdf/scrypt.hpp"
#include "schemehash/support/bytes.hpp"
#include "schemehash/support/random.hpp"

namespace schemehash::detail {

namespace {

// Letters and digits, as Django's and Werkzeug's salts are drawn from.
constexpr char alnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::uint32_t alnum_count = 62;

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

bool app_reads(const scheme_row& row, const char* tag, const char* body, scheme_form* form,
               std::uint32_t* layout) {
  *form = scheme_form::plain;
  *layout = 0;
  return tag == nullptr && ((row.prefix != nullptr && starts_with(body, row.prefix)) ||
                            (row.read_prefix != nullptr && starts_with(body, row.read_prefix)));
}

std::uint32_t app_read_only_takes(const scheme_row&, scheme_form) { return 0; }
bool app_read_only_range(const scheme_row&, scheme_form, scheme_param, scheme_range*) {
  return false;
}
bool app_read_only_check(const scheme_row&, const make_request&, scheme_error* error) {
  return refuse(error, scheme_status::read_only);
}
bool app_read_only_make(const make_request&, make_work*, char*, std::uint32_t, std::uint32_t*,
                        scheme_error* error) {
  return refuse(error, scheme_status::read_only);
}
void app_read_only_planned(const make_request&, scheme_info*) {}

// Each character from one random byte below 248, a multiple of 62, so that
// every character is as likely; the bytes above are drawn again.
bool app_salt_or_fresh(const make_request& r, make_work* work, std::uint32_t n, const char** salt,
                       scheme_error* error) {
  *salt = r.params.salt_text;
  if (*salt != nullptr) {
    return true;
  }
  std::uint32_t made = 0;
  while (made < n) {
    if (random_fill(work->salt, scheme_salt_max_length) != 0) {
      const int why = errno;
      refuse(error, scheme_status::random_failed);
      if (error != nullptr) {
        error->error_number = why;
      }
      return false;
    }
    for (std::uint32_t i = 0; i < scheme_salt_max_length && made < n; ++i) {
      if (work->salt[i] < 4U * alnum_count) {
        work->salt_text[made++] = alnum[work->salt[i] % alnum_count];
      }
    }
  }
  work->salt_text[n] = '\0';
  *salt = work->salt_text;
  return true;
}

bool read_app_salt(const char* text, bool empty, std::uint32_t* length, const char** end) {
  std::uint32_t n = 0;
  for (; text[n] != '$'; ++n) {
    const auto c = static_cast<unsigned char>(text[n]);
    if (c <= 0x20U || c >= 0x7fU || n == app_max_salt_length) {
      return false;
    }
  }
  if (n == 0U && !empty) {
    return false;
  }
  *length = n;
  *end = text + n;
  return true;
}

bool read_base64_exactly(const char* text, std::uint8_t* out, std::uint32_t n) {
  return str_length(text) == 4U * ((n + 2U) / 3U) &&
         base64_decode(text, out, n + 1U) == static_cast<std::int32_t>(n);
}

bool read_lower_hex_exactly(const char* text, std::uint8_t* out, std::uint32_t n) {
  for (std::uint32_t i = 0; i < 2U * n; ++i) {
    if (!is_lower_hex(text[i])) {
      return false;
    }
  }
  return text[2U * n] == '\0' && hex_decode(text, 2U * n, out, n) == static_cast<std::int32_t>(n);
}

bool read_number(const char** text, std::uint32_t max, char end, std::uint32_t* value) {
  const char* p = *text;
  if (!decimal_read(&p, max, value) || *value == 0U || *p != end) {
    return false;
  }
  *text = p + 1;
  return true;
}

void put_base64(text_out* t, const std::uint8_t* bytes, std::uint32_t n) {
  if (t->ok) {
    took(t, base64_encode(bytes, n, t->out + t->at, t->cap - t->at));
  }
}

void put_lower_hex(text_out* t, const std::uint8_t* bytes, std::uint32_t n) {
  if (!t->ok || 2U * n > t->cap - 1U - t->at) {
    t->ok = false;
    return;
  }
  hex_encode(t->out + t->at, bytes, static_cast<std::int32_t>(n));
  t->at += 2U * n;
}

std::uint32_t log2_of(std::uint64_t n) {
  std::uint32_t log2 = 0;
  while (n > 1U) {
    n >>= 1U;
    ++log2;
  }
  return log2;
}

void app_scrypt_info(std::uint64_t n, std::uint32_t r, std::uint32_t p, std::uint32_t salt_length,
                     scheme_info* info) {
  info->params = scheme_takes_cost | scheme_takes_salt_text;
  info->cost = log2_of(n);
  info->memory_bytes = 128U * n * r * p;
  info->memory_kib = static_cast<std::uint32_t>(info->memory_bytes / 1024U);
  info->passes = 1;
  info->lanes = p;
  info->salt_length = salt_length;
}

std::uint64_t app_scrypt_work(const scheme_row&, const scheme_info& info) {
  return work_ms_of(info.memory_bytes / 128U * info.passes, scheme_rate_scrypt);
}

bool app_scrypt_identify(const reading& at, app_scrypt_reader read, scheme_info* info) {
  app_scrypt_stored s{};
  const bool readable = read(at, &s);
  if (readable) {
    app_scrypt_info(s.n, s.r, s.p, s.salt_length, info);
  }
  mem_zero(&s, sizeof s);
  return readable;
}

std::int32_t app_scrypt_verify(const reading& at, app_scrypt_reader read,
                               const std::uint8_t* password, std::uint32_t len) {
  struct {
    app_scrypt_stored stored;
    std::uint8_t fresh[app_scrypt_key_length];
  } w{};
  std::int32_t result = -1;
  if (read(at, &w.stored) &&
      scrypt_derive(nullptr, password, len, reinterpret_cast<const std::uint8_t*>(w.stored.salt),
                    w.stored.salt_length, w.stored.n, w.stored.r, w.stored.p, w.fresh,
                    app_scrypt_key_length) == 0) {
    result = ct_compare(w.stored.key, w.fresh, app_scrypt_key_length);
  }
  mem_zero(&w, sizeof w);
  return result;
}

}  // namespace schemehash::detail
