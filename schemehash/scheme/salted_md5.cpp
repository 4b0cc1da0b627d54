#include "schemehash/scheme/salted_md5.hpp"

#include <cerrno>
#include <cstdint>

#include "schemehash/codec/hex.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/digest/md5.hpp"
#include "schemehash/scheme/detail/salted_md5_layout.hpp"
#include "schemehash/support/bytebuf.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

// A stored value: the digest text, then the salt.
constexpr std::uint32_t stored_digest_length = 2U * md5_digest_length;
constexpr std::uint32_t stored_salt_length = 32;
constexpr std::uint32_t stored_length = stored_digest_length + stored_salt_length;

// salt, first separator, password, second separator, salt: 1 when every piece
// went in. Before the password goes in, the storage is made large enough for
// the whole message and its end marker, so that no later growth leaves a copy
// of the password behind in a block that is released unwiped or lost to the
// arena.
std::int32_t build_message(bytebuf* b, const char* salt, const char* password) {
  const std::uint8_t first = salted_md5_first_separator;
  const std::uint8_t second = salted_md5_second_separator;
  const std::uint32_t salt_length = str_length(salt);
  const std::uint32_t password_length = str_length(password);
  if (password_length > 0xffffffffU - 3U ||
      salt_length > (0xffffffffU - 3U - password_length) / 2U) {
    return 0;
  }
  const std::uint32_t whole = 2U * salt_length + password_length + 3U;

  if (bytebuf_set_str(b, salt) == 0 || bytebuf_append_byte(b, &first) == 0) {
    return 0;
  }
  // First the growth that appending the password makes anyway; should that
  // not hold the rest of the message, room for all of it, while the storage
  // holds no password yet. A 32-character salt never needs the second step.
  if (bytebuf_reserve_more(b, password_length + 1U) == 0 ||
      (b->capacity < whole && bytebuf_reserve(b, whole) == 0)) {
    return 0;
  }
  return bytebuf_append_str(b, password) != 0 && bytebuf_append_byte(b, &second) != 0 &&
                 bytebuf_append_str(b, salt) != 0
             ? 1
             : 0;
}

// Wipes every byte the string has reserved and gives its storage back.
void wipe_and_release(bytebuf* b) {
  if (b->data != nullptr) {
    mem_zero(b->data, b->capacity);
  }
  bytebuf_release(b);
}

}  // namespace

std::int32_t salted_md5_hex(char* out, const char* salt, const char* password) {
  if (out == nullptr || salt == nullptr || password == nullptr) {
    errno = EINVAL;
    return -1;
  }
  bytebuf b{nullptr, 0, 0};
  if (build_message(&b, salt, password) == 0) {
    wipe_and_release(&b);
    return -1;
  }

  std::uint8_t digest[md5_digest_length];
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, b.data, b.length);
  md5_final(digest, &ctx);  // also wipes the context
  wipe_and_release(&b);

  hex_encode(out, digest, static_cast<std::int32_t>(md5_digest_length));
  out[2U * md5_digest_length] = '\0';
  mem_zero(digest, sizeof digest);
  return 0;
}

std::int32_t salted_md5_check(const char* password, const char* stored) {
  if (stored == nullptr || str_length(stored) != stored_length) {
    return -1;
  }
  char stored_digest[stored_digest_length + 1];
  char salt[stored_salt_length + 1];
  char fresh[2U * md5_digest_length + 1U];
  mem_copy(stored_digest, stored_digest_length, stored);
  stored_digest[stored_digest_length] = '\0';
  mem_copy(salt, stored_salt_length, stored + stored_digest_length);
  salt[stored_salt_length] = '\0';

  std::int32_t result = -1;
  if (salted_md5_hex(fresh, salt, password) == 0) {
    // Every pair is looked at whatever came before (0 or 1, decided once).
    result = detail::ct_compare(stored_digest, fresh, stored_digest_length);
  }
  mem_zero(stored_digest, sizeof stored_digest);
  mem_zero(salt, sizeof salt);
  mem_zero(fresh, sizeof fresh);
  return result;
}

std::int32_t str_ncompare(const char* a, const char* b, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb || ca == 0U) {
      return static_cast<std::int32_t>(ca) - static_cast<std::int32_t>(cb);
    }
  }
  return 0;
}

namespace detail {

namespace {

// The row's values are read, never made: it has a name in no form, so
// make.cpp refuses it before any of these three is called.
std::uint32_t salted_takes(const scheme_row&, scheme_form) { return 0; }
bool salted_range(const scheme_row&, scheme_form, scheme_param, scheme_range*) { return false; }
bool salted_check(const scheme_row&, const make_request&, scheme_error* error) {
  return refuse(error, scheme_status::read_only);
}
bool salted_make(const make_request&, make_work*, char*, std::uint32_t, std::uint32_t*,
                 scheme_error* error) {
  return refuse(error, scheme_status::read_only);
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Exactly 64 characters, the first 32 of them lowercase hex digits ("0"-"9",
// "a"-"f"; an upper-case digit is not one).
bool salted_readable(const char* stored) {
  if (str_length(stored) != stored_length) {
    return false;
  }
  for (std::uint32_t i = 0; i < stored_digest_length; ++i) {
    if (!is_lower_hex(stored[i])) {
      return false;
    }
  }
  return true;
}

// A value without a tag of exactly this form, and no other: the rows after
// this one read other untagged values.
bool salted_reads(const scheme_row&, const char* tag, const char* body, scheme_form* form,
                  std::uint32_t* layout) {
  *form = scheme_form::plain;
  *layout = 0;
  return tag == nullptr && salted_readable(body);
}

bool salted_identify(const reading& at, scheme_info* info) {
  if (!salted_readable(at.body)) {
    return false;
  }
  info->params = scheme_takes_salt_text;
  info->salt_length = stored_salt_length;
  return true;
}

// MD5 of salt, first separator, password, second separator and salt, in
// hex, against the digest text: the message salted_md5_hex builds, digested
// straight from the caller's bytes instead of through an allocated byte
// string, so that nothing allocates.
std::int32_t salted_verify(const reading& at, const std::uint8_t* password, std::uint32_t len) {
  if (!salted_readable(at.body)) {
    return -1;
  }
  struct {
    md5_ctx md5;
    std::uint8_t digest[md5_digest_length];
    char hex[stored_digest_length];
  } w;
  const auto* salt = reinterpret_cast<const std::uint8_t*>(at.body + stored_digest_length);
  const std::uint8_t first = salted_md5_first_separator;
  const std::uint8_t second = salted_md5_second_separator;
  md5_init(&w.md5);
  md5_update(&w.md5, salt, stored_salt_length);
  md5_update(&w.md5, &first, 1);
  md5_update(&w.md5, password, len);
  md5_update(&w.md5, &second, 1);
  md5_update(&w.md5, salt, stored_salt_length);
  md5_final(w.digest, &w.md5);
  hex_encode(w.hex, w.digest, static_cast<std::int32_t>(md5_digest_length));
  const std::int32_t result = ct_compare(at.body, w.hex, stored_digest_length);
  mem_zero(&w, sizeof w);
  return result;
}

void salted_planned(const make_request&, scheme_info*) {}

}  // namespace

const scheme_family salted_md5_family = {salted_takes,  salted_range,   salted_check,
                                         salted_make,   salted_reads,   salted_identify,
                                         salted_verify, salted_planned, no_work};

}  // namespace detail

}  // namespace schemehash
