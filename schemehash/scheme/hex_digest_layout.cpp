// The old applications' digests in lowercase hex, read only:
//
//   HEX-MD5      32 hex digits of MD5(password), as old WordPress (whose
//                wp_check_password still reads them) and Django's
//                unsalted_md5 kept them;
//   HEX-SHA1     40 hex digits of SHA-1(password);
//   DJANGO-MD5   md5$SALT$HEX, MD5(SALT || password) (Django's
//                MD5PasswordHasher; md5$$HEX is its unsalted_md5 too);
//   DJANGO-SHA1  sha1$SALT$HEX, SHA-1(SALT || password) (SHA1PasswordHasher;
//                sha1$$HEX is unsalted_sha1).
//
// The applications compare the lowercase hex text, so a digit in upper
// case is no value of theirs; a bare value of any other length is no value
// of these rows (the 64-character one is SALTED-MD5's).

#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/digest/md5.hpp"
#include "schemehash/digest/sha1.hpp"
#include "schemehash/scheme/detail/app_layout.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

namespace {

hex_digest_kind kind_of(const scheme_row& row) { return static_cast<hex_digest_kind>(row.variant); }

std::uint32_t digest_length_of(const scheme_row& row) {
  return kind_of(row) == hex_digest_kind::md5 ? md5_digest_length : sha1_digest_length;
}

// A bare row takes exactly its digest's hex and nothing else; a Django row
// its prefix.
bool hex_reads(const scheme_row& row, const char* tag, const char* body, scheme_form* form,
               std::uint32_t* layout) {
  if (row.prefix != nullptr) {
    return app_reads(row, tag, body, form, layout);
  }
  *form = scheme_form::plain;
  *layout = 0;
  std::uint8_t digest[sha1_digest_length];
  const bool exact = tag == nullptr && read_lower_hex_exactly(body, digest, digest_length_of(row));
  mem_zero(digest, sizeof digest);
  return exact;
}

struct hex_stored {
  const char* salt;
  std::uint32_t salt_length;
  std::uint8_t digest[sha1_digest_length];
};

// The salt (none for a bare row; Django's may be empty) and the digest.
bool read_hex(const reading& at, hex_stored* s) {
  const char* hex = at.body;
  s->salt = at.body;
  s->salt_length = 0;
  if (at.row->prefix != nullptr) {
    s->salt = at.body + str_length(at.row->prefix);
    const char* end = nullptr;
    if (!read_app_salt(s->salt, true, &s->salt_length, &end)) {
      return false;
    }
    hex = end + 1;
  }
  return read_lower_hex_exactly(hex, s->digest, digest_length_of(*at.row));
}

bool hex_identify(const reading& at, scheme_info* info) {
  hex_stored s{};
  const bool readable = read_hex(at, &s);
  if (readable && s.salt_length != 0U) {
    info->params = scheme_takes_salt_text;
    info->salt_length = s.salt_length;
  }
  mem_zero(&s, sizeof s);
  return readable;
}

// The digest of the salt and then the password.
std::int32_t hex_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  struct {
    hex_stored stored;
    md5_ctx md5;
    sha1_ctx sha1;
    std::uint8_t fresh[sha1_digest_length];
  } w{};
  std::int32_t result = -1;
  if (read_hex(at, &w.stored)) {
    const auto* salt = reinterpret_cast<const std::uint8_t*>(w.stored.salt);
    if (kind_of(*at.row) == hex_digest_kind::md5) {
      md5_init(&w.md5);
      md5_update(&w.md5, salt, w.stored.salt_length);
      md5_update(&w.md5, password, len);
      md5_final(w.fresh, &w.md5);
    } else {
      sha1_init(&w.sha1);
      sha1_update(&w.sha1, salt, w.stored.salt_length);
      sha1_update(&w.sha1, password, len);
      sha1_final(w.fresh, &w.sha1);
    }
    result = ct_compare(w.stored.digest, w.fresh, digest_length_of(*at.row));
  }
  mem_zero(&w, sizeof w);
  return result;
}

}  // namespace

const scheme_family hex_digest_family = {app_read_only_takes,
                                         app_read_only_range,
                                         app_read_only_check,
                                         app_read_only_make,
                                         hex_reads,
                                         hex_identify,
                                         hex_verify,
                                         app_read_only_planned,
                                         no_work};

}  // namespace schemehash::detail
