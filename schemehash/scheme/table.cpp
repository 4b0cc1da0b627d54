// The scheme table: one row per scheme, in the order of scheme_id, and the
// calls that look a row up by its id or name.

#include <initializer_list>

#include "schemehash/crypt/phpass.hpp"
#include "schemehash/kdf/pbkdf2.hpp"
#include "schemehash/scheme/detail/app_layout.hpp"
#include "schemehash/scheme/detail/crypt_layout.hpp"
#include "schemehash/scheme/detail/db_layout.hpp"
#include "schemehash/scheme/detail/digest_layout.hpp"
#include "schemehash/scheme/detail/legacy_layout.hpp"
#include "schemehash/scheme/detail/passlib_layout.hpp"
#include "schemehash/scheme/detail/pbkdf2_layout.hpp"
#include "schemehash/scheme/detail/salted_md5_layout.hpp"
#include "schemehash/scheme/detail/scram_layout.hpp"
#include "schemehash/scheme/detail/yescrypt_layout.hpp"
#include "schemehash/scheme/scheme.hpp"

namespace schemehash {

namespace detail {

namespace {

constexpr std::uint32_t variant(md5_crypt_variant v) { return static_cast<std::uint32_t>(v); }
constexpr std::uint32_t variant(sha_crypt_variant v) { return static_cast<std::uint32_t>(v); }
constexpr std::uint32_t variant(bcrypt_variant v) { return static_cast<std::uint32_t>(v); }
constexpr std::uint32_t variant(argon2_type v) { return static_cast<std::uint32_t>(v); }
constexpr std::uint32_t variant(des_crypt_variant v) { return static_cast<std::uint32_t>(v); }
constexpr std::uint32_t variant(yescrypt_variant v) { return static_cast<std::uint32_t>(v); }
constexpr std::uint32_t variant(phpass_variant v) { return static_cast<std::uint32_t>(v); }
constexpr std::uint32_t variant(prehash_kind v) { return static_cast<std::uint32_t>(v); }
constexpr std::uint32_t variant(hex_digest_kind v) { return static_cast<std::uint32_t>(v); }

// The schemes, in the order of scheme_id. A new scheme is one row here (and
// its member of scheme_id), built by its family's header. The mail server
// reads Base64 MD5 as {LDAP-MD5} (its {MD5} is MD5-crypt, which the
// MD5-CRYPT row reads under that tag), hex MD4 and MD5 as {PLAIN-MD4} and
// {PLAIN-MD5}, and SHA-1 also as {SHA1}; it has no name for RIPEMD-160,
// Base64 MD4 or SHA-384. PBKDF2-SHA1 is written as {PBKDF2}, the tag that
// OpenLDAP's pw-pbkdf2 and passlib share (pw-pbkdf2 also reads
// {PBKDF2-SHA1}); the mail server's own layout under that tag is told apart
// by its body, which begins with "$1$".
constexpr scheme_row scheme_rows[] = {
    digest_row<md4_traits>(scheme_id::md4, "MD4", false, nullptr,
                           {"PLAIN-MD4", scheme_form::dovecot, digest_hex}),
    digest_row<md5_traits>(scheme_id::md5, "MD5", false, "LDAP-MD5",
                           {"PLAIN-MD5", scheme_form::dovecot, digest_hex}),
    digest_row<md5_traits>(scheme_id::smd5, "SMD5", true, "SMD5"),
    digest_row<rmd160_traits>(scheme_id::rmd160, "RMD160", false, nullptr),
    digest_row<sha1_traits>(scheme_id::sha, "SHA", false, "SHA",
                            {"SHA1", scheme_form::dovecot, digest_base64}),
    digest_row<sha1_traits>(scheme_id::ssha, "SSHA", true, "SSHA"),
    digest_row<sha256_traits>(scheme_id::sha256, "SHA256", false, "SHA256"),
    digest_row<sha256_traits>(scheme_id::ssha256, "SSHA256", true, "SSHA256"),
    digest_row<sha384_traits>(scheme_id::sha384, "SHA384", false, nullptr),
    digest_row<sha384_traits>(scheme_id::ssha384, "SSHA384", true, nullptr),
    digest_row<sha512_traits>(scheme_id::sha512, "SHA512", false, "SHA512"),
    digest_row<sha512_traits>(scheme_id::ssha512, "SSHA512", true, "SSHA512"),
    with_more_tag(crypt_row(scheme_id::md5_crypt, "MD5-CRYPT", &md5_crypt_family,
                            variant(md5_crypt_variant::md5), "$1$", "CRYPT", "MD5-CRYPT",
                            md5_crypt_max_text_length),
                  {"MD5", scheme_form::dovecot, 0}),
    crypt_row(scheme_id::apr1, "APR1", &md5_crypt_family, variant(md5_crypt_variant::apr1),
              "$apr1$", nullptr, nullptr, md5_crypt_max_text_length),
    with_rate(crypt_row(scheme_id::sha256_crypt, "SHA256-CRYPT", &sha_crypt_family,
                        variant(sha_crypt_variant::sha256), "$5$", "CRYPT", "SHA256-CRYPT",
                        sha_crypt_max_length),
              scheme_rate_sha256_crypt),
    with_rate(crypt_row(scheme_id::sha512_crypt, "SHA512-CRYPT", &sha_crypt_family,
                        variant(sha_crypt_variant::sha512), "$6$", "CRYPT", "SHA512-CRYPT",
                        sha_crypt_max_length),
              scheme_rate_sha512_crypt),
    with_read_prefix(with_other_name(crypt_row(scheme_id::bcrypt, "BCRYPT", &bcrypt_family,
                                               variant(bcrypt_variant::b), "$2b$", "CRYPT",
                                               "BLF-CRYPT", bcrypt_text_length),
                                     "BLF-CRYPT"),
                     "$2a$"),
    with_covered_by(
        crypt_row(scheme_id::bcrypt_2y, "BCRYPT-2Y", &bcrypt_family, variant(bcrypt_variant::y),
                  "$2y$", "CRYPT", "BLF-CRYPT", bcrypt_text_length),
        scheme_id::bcrypt),
    crypt_row(scheme_id::argon2id, "ARGON2ID", &argon2_family, variant(argon2_type::id),
              "$argon2id$", "ARGON2", "ARGON2ID", argon2_longest_text()),
    crypt_row(scheme_id::argon2i, "ARGON2I", &argon2_family, variant(argon2_type::i), "$argon2i$",
              "ARGON2", "ARGON2I", argon2_longest_text()),
    pbkdf2_row<sha1_traits>(scheme_id::pbkdf2_sha1, "PBKDF2-SHA1", "PBKDF2", pbkdf2_hmac_sha1,
                            scheme_rate_pbkdf2_sha1, scheme_pbkdf2_sha1_default_rounds, "PBKDF2",
                            {"PBKDF2-SHA1", scheme_form::ldap, pbkdf2_openldap}),
    pbkdf2_row<sha256_traits>(scheme_id::pbkdf2_sha256, "PBKDF2-SHA256", nullptr,
                              pbkdf2_hmac_sha256, scheme_rate_pbkdf2_sha256,
                              scheme_pbkdf2_sha256_default_rounds),
    pbkdf2_row<sha512_traits>(scheme_id::pbkdf2_sha512, "PBKDF2-SHA512", nullptr,
                              pbkdf2_hmac_sha512, scheme_rate_pbkdf2_sha512,
                              scheme_pbkdf2_sha512_default_rounds),
    pbkdf2_389_row(scheme_id::pbkdf2_sha256_389, "PBKDF2_SHA256", pbkdf2_hmac_sha256),
    // yescrypt and scrypt, bare or under {CRYPT}: the mail server has no
    // name of its own for them and reads them through crypt(3).
    crypt_row(scheme_id::yescrypt, "YESCRYPT", &yescrypt_family, variant(yescrypt_variant::y),
              "$y$", "CRYPT", "CRYPT",
              yescrypt_max_setting_length + 1U + yescrypt_hash_text_length),
    crypt_row(scheme_id::gost_yescrypt, "GOST-YESCRYPT", &yescrypt_family,
              variant(yescrypt_variant::gost), "$gy$", "CRYPT", "CRYPT",
              yescrypt_max_setting_length + 1U + yescrypt_hash_text_length),
    crypt_row(scheme_id::scrypt, "SCRYPT", &scrypt_family, 0, "$7$", "CRYPT", "CRYPT",
              scrypt_crypt_max_seven_length),
    // The old crypt(3) schemes, read only; the DES rows are told apart by
    // what des_crypt_read reads, the others by their prefix.
    legacy_row(scheme_id::des_crypt, "DES-CRYPT", &des_crypt_family,
               variant(des_crypt_variant::traditional), nullptr, nullptr,
               des_crypt_traditional_length, "SHA512-CRYPT"),
    legacy_row(scheme_id::bsdi_crypt, "BSDI-CRYPT", &des_crypt_family,
               variant(des_crypt_variant::bsdi), nullptr, nullptr, des_crypt_bsdi_length,
               "SHA512-CRYPT"),
    legacy_row(scheme_id::bigcrypt, "BIGCRYPT", &des_crypt_family,
               variant(des_crypt_variant::bigcrypt), nullptr, nullptr, des_crypt_max_length,
               "SHA512-CRYPT"),
    legacy_row(scheme_id::sha1_crypt, "SHA1-CRYPT", &sha1_crypt_family, 0, "$sha1$", nullptr,
               sha1_crypt_max_length, "SHA512-CRYPT"),
    legacy_row(scheme_id::sun_md5, "SUN-MD5", &sun_md5_family, 0, "$md5$", "$md5,",
               sun_md5_max_length, "SHA512-CRYPT"),
    legacy_row(scheme_id::bcrypt_2x, "BCRYPT-2X", &bcrypt_family, variant(bcrypt_variant::x),
               "$2x$", nullptr, bcrypt_text_length, "BCRYPT"),
    salted_md5_row(scheme_id::salted_md5, "SALTED-MD5", "SSHA512"),
    // The database and protocol stores: SCRAM bare as PostgreSQL keeps it
    // and as {SCRAM-SHA-256} for the mail server; PostgreSQL's md5,
    // MariaDB's native hash and the NT hash bare, the NT hash also as
    // Samba's attribute in the ldap form.
    scram_row(scheme_id::scram_sha1, "SCRAM-SHA-1", "SCRAM-SHA-1$", scram_digest::sha1,
              scram_sha1_key_length, scheme_rate_pbkdf2_sha1),
    scram_row(scheme_id::scram_sha256, "SCRAM-SHA-256", "SCRAM-SHA-256$", scram_digest::sha256,
              scram_sha256_key_length, scheme_rate_pbkdf2_sha256),
    db_row(scheme_id::pg_md5, "PG-MD5", db_pg_md5, "md5", md5_digest_length, false),
    db_row(scheme_id::mysql_native, "MYSQL-NATIVE", db_mysql_native, "*", sha1_digest_length,
           false),
    db_row(scheme_id::nt, "NT", db_nt, "$3$$", md4_digest_length, true),
    // The web applications' stores, bare, in the plain form only (no
    // directory or mail server reads them).
    with_rate(app_row(scheme_id::phpass, "PHPASS", &phpass_family,
                      variant(phpass_variant::portable), "$P$", "$H$", phpass_portable_length),
              scheme_rate_phpass),
    with_rate(app_row(scheme_id::drupal7, "DRUPAL7", &phpass_family,
                      variant(phpass_variant::drupal), "$S$", nullptr, phpass_drupal_length),
              scheme_rate_drupal7),
    // "$wp" and bcrypt's 60 characters.
    app_row(scheme_id::wordpress, "WORDPRESS", &prehash_bcrypt_family,
            variant(prehash_kind::wordpress), "$wp$2y$", "$wp$2b$", 3U + bcrypt_text_length),
    // The prefix, 8 digits, a salt of 64 characters and the key's Base64.
    with_pbkdf2(
        app_row(scheme_id::django_pbkdf2_sha256, "DJANGO-PBKDF2-SHA256", &django_pbkdf2_family, 0,
                "pbkdf2_sha256$", nullptr, 14U + 8U + 1U + app_max_salt_length + 1U + 44U),
        pbkdf2_hmac_sha256, 32, scheme_rate_pbkdf2_sha256),
    with_pbkdf2(app_row(scheme_id::django_pbkdf2_sha1, "DJANGO-PBKDF2-SHA1", &django_pbkdf2_family,
                        0, "pbkdf2_sha1$", nullptr, 12U + 8U + 1U + app_max_salt_length + 1U + 28U),
                pbkdf2_hmac_sha1, 20, scheme_rate_pbkdf2_sha1),
    // "argon2", the longest PHC string's parameters, salt and 16-byte tag.
    app_row(scheme_id::django_argon2, "DJANGO-ARGON2", &django_argon2_family, 0, "argon2$argon2id$",
            "argon2$argon2i$", 6U + 38U + 86U + 1U + 22U),
    app_row(scheme_id::django_bcrypt_sha256, "DJANGO-BCRYPT-SHA256", &prehash_bcrypt_family,
            variant(prehash_kind::django_sha256), "bcrypt_sha256$$2b$", "bcrypt_sha256$$2a$",
            14U + bcrypt_text_length),
    // "scrypt$", N = 2^14, the salt, "$8$5$" and the key's Base64.
    app_row(scheme_id::django_scrypt, "DJANGO-SCRYPT", &django_scrypt_family, 0, "scrypt$", nullptr,
            7U + 5U + 1U + app_max_salt_length + 5U + 88U),
    // The prefix, 8 digits, the salt and the key's hex.
    app_row(scheme_id::werkzeug_pbkdf2, "WERKZEUG-PBKDF2", &werkzeug_pbkdf2_family, 0,
            "pbkdf2:sha256:", "pbkdf2:", 14U + 8U + 1U + app_max_salt_length + 1U + 64U),
    // "scrypt:", N = 2^20, ":8:1$", the salt and the key's hex.
    app_row(scheme_id::werkzeug_scrypt, "WERKZEUG-SCRYPT", &werkzeug_scrypt_family, 0,
            "scrypt:", nullptr, 7U + 7U + 5U + app_max_salt_length + 1U + 128U),
    // The applications' old layouts, read only.
    app_read_only_row(app_row(scheme_id::hex_md5, "HEX-MD5", &hex_digest_family,
                              variant(hex_digest_kind::md5), nullptr, nullptr, 32),
                      "ARGON2ID"),
    app_read_only_row(app_row(scheme_id::hex_sha1, "HEX-SHA1", &hex_digest_family,
                              variant(hex_digest_kind::sha1), nullptr, nullptr, 40),
                      "ARGON2ID"),
    app_read_only_row(app_row(scheme_id::django_md5, "DJANGO-MD5", &hex_digest_family,
                              variant(hex_digest_kind::md5), "md5$", nullptr,
                              4U + app_max_salt_length + 1U + 32U),
                      "DJANGO-PBKDF2-SHA256"),
    app_read_only_row(app_row(scheme_id::django_sha1, "DJANGO-SHA1", &hex_digest_family,
                              variant(hex_digest_kind::sha1), "sha1$", nullptr,
                              5U + app_max_salt_length + 1U + 40U),
                      "DJANGO-PBKDF2-SHA256"),
    app_read_only_row(app_row(scheme_id::django_bcrypt, "DJANGO-BCRYPT", &prehash_bcrypt_family,
                              variant(prehash_kind::django_none), "bcrypt$$2b$", "bcrypt$$2a$",
                              7U + bcrypt_text_length),
                      "DJANGO-BCRYPT-SHA256"),
    // "$bcrypt-sha256$v=2,t=2b,r=12$", the salt, "$" and the hash.
    app_read_only_row(
        app_row(scheme_id::passlib_bcrypt_sha256, "PASSLIB-BCRYPT-SHA256", &prehash_bcrypt_family,
                variant(prehash_kind::passlib), "$bcrypt-sha256$", nullptr, 29U + 22U + 1U + 31U),
        "ARGON2ID"),
    // passlib's own layouts, bare: what its pbkdf2_sha1, pbkdf2_sha256,
    // pbkdf2_sha512 and scrypt handlers write.
    passlib_pbkdf2_row<sha1_traits>(scheme_id::passlib_pbkdf2_sha1, "PASSLIB-PBKDF2-SHA1",
                                    "$pbkdf2$", pbkdf2_hmac_sha1, scheme_rate_pbkdf2_sha1,
                                    scheme_pbkdf2_sha1_default_rounds),
    passlib_pbkdf2_row<sha256_traits>(
        scheme_id::passlib_pbkdf2_sha256, "PASSLIB-PBKDF2-SHA256", "$pbkdf2-sha256$",
        pbkdf2_hmac_sha256, scheme_rate_pbkdf2_sha256, scheme_pbkdf2_sha256_default_rounds),
    passlib_pbkdf2_row<sha512_traits>(
        scheme_id::passlib_pbkdf2_sha512, "PASSLIB-PBKDF2-SHA512", "$pbkdf2-sha512$",
        pbkdf2_hmac_sha512, scheme_rate_pbkdf2_sha512, scheme_pbkdf2_sha512_default_rounds),
    passlib_scrypt_row(scheme_id::passlib_scrypt, "PASSLIB-SCRYPT"),
};

constexpr std::uint32_t row_count = sizeof scheme_rows / sizeof scheme_rows[0];

constexpr bool rows_follow_ids() {
  std::uint32_t i = 0;
  for (const scheme_row& row : scheme_rows) {
    if (static_cast<std::uint32_t>(row.id) != i++) {
      return false;
    }
  }
  return true;
}

constexpr bool rows_fit_buffers() {
  for (const scheme_row& row : scheme_rows) {
    if (row.digest_length > max_digest_length || row.longest >= scheme_value_capacity) {
      return false;
    }
  }
  return true;
}

static_assert(rows_follow_ids(), "row i of scheme_rows is scheme_id i");
static_assert(rows_fit_buffers(),
              "every digest fits max_digest_length and every value with the longest salt and "
              "parameters fits scheme_value_capacity");

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool scheme_find(scheme_id id, const scheme_row** row) {
  const auto i = static_cast<std::uint32_t>(id);
  if (i >= row_count) {
    return false;
  }
  *row = &scheme_rows[i];
  return true;
}

void scheme_rows_all(const scheme_row** rows, std::uint32_t* count) {
  *rows = scheme_rows;
  *count = row_count;
}

const char* tag_of(const scheme_row& row, scheme_form form) {
  const auto f = static_cast<std::uint32_t>(form);
  return f < 3U ? row.form_tags[f] : nullptr;
}

// The comparison stops at the first character that differs, and a NUL
// differs from every name character, so nothing past the NUL of `text` is
// read.
std::uint32_t name_prefix(const char* text, const char* name) {
  std::uint32_t i = 0;
  while (name[i] != '\0' && ascii_upper(text[i]) == name[i]) {
    ++i;
  }
  return name[i] == '\0' ? i : 0U;
}

bool names_tag(const char* text, const char* tag) {
  if (tag == nullptr || *tag == '\0') {
    return false;
  }
  const std::uint32_t n = name_prefix(text, tag);
  return n != 0U && text[n] == '}';
}

bool starts_with(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (*text != *prefix) {
      return false;
    }
  }
  return true;
}

bool tag_form(const scheme_row& row, const char* tag, scheme_form* form, std::uint32_t* layout) {
  for (const scheme_form f : {scheme_form::ldap, scheme_form::dovecot, scheme_form::plain}) {
    if (names_tag(tag, tag_of(row, f))) {
      *form = f;
      return true;
    }
  }
  for (const read_tag& more : row.more_tags) {
    if (names_tag(tag, more.tag)) {
      *form = more.form;
      *layout = more.layout;
      return true;
    }
  }
  return false;
}

}  // namespace detail

std::int32_t scheme_lookup(const char* name, scheme_id* id) {
  if (name == nullptr || id == nullptr) {
    return -1;
  }
  const bool braced = name[0] == '{';
  const char* text = braced ? name + 1 : name;
  for (const detail::scheme_row& row : detail::scheme_rows) {
    for (const char* candidate : {row.name, row.other_name}) {
      if (candidate == nullptr) {
        continue;
      }
      const std::uint32_t n = detail::name_prefix(text, candidate);
      if (n == 0U) {
        continue;
      }
      const char* end = text + n;
      if (braced) {
        if (*end != '}') {
          continue;
        }
        ++end;
      }
      if (*end == '\0') {
        *id = row.id;
        return 0;
      }
    }
  }
  return -1;
}

const char* scheme_name(scheme_id id) {
  const detail::scheme_row* row = nullptr;
  return detail::scheme_find(id, &row) ? row->name : nullptr;
}

std::int32_t scheme_takes(scheme_id id, scheme_form form) {
  const detail::scheme_row* row = nullptr;
  if (!detail::scheme_find(id, &row) || detail::tag_of(*row, form) == nullptr) {
    return -1;
  }
  return static_cast<std::int32_t>(row->family->takes(*row, form));
}

std::int32_t scheme_param_range(scheme_id id, scheme_form form, scheme_param param,
                                scheme_range* range) {
  const detail::scheme_row* row = nullptr;
  scheme_range r{};
  if (range == nullptr || !detail::scheme_find(id, &row) || detail::tag_of(*row, form) == nullptr ||
      !row->family->range(*row, form, param, &r)) {
    return -1;
  }
  *range = r;
  return 0;
}

std::int32_t scheme_param_range_any(scheme_param param, scheme_range* range) {
  if (range == nullptr) {
    return -1;
  }
  bool any = false;
  scheme_range widest{0xffffffffU, 0};
  for (const detail::scheme_row& row : detail::scheme_rows) {
    for (const scheme_form form : {scheme_form::plain, scheme_form::ldap, scheme_form::dovecot}) {
      scheme_range r{};
      if (detail::tag_of(row, form) != nullptr && row.family->range(row, form, param, &r)) {
        any = true;
        widest.low = r.low < widest.low ? r.low : widest.low;
        widest.high = r.high > widest.high ? r.high : widest.high;
      }
    }
  }
  if (!any) {
    return -1;
  }
  *range = widest;
  return 0;
}

}  // namespace schemehash
