#include "schemehash/salted/salted_md5.hpp"

#include <cerrno>
#include <cstdint>

#include "schemehash/codec/hex.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/digest/md5.hpp"
#include "schemehash/support/bytebuf.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

// A stored value: the digest text, then the salt.
constexpr std::uint32_t stored_digest_length = 32;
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

}  // namespace schemehash
