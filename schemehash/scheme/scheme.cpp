#include "schemehash/scheme/scheme.hpp"

#include "schemehash/codec/base64.hpp"
#include "schemehash/detail/digest_traits.hpp"
#include "schemehash/detail/scheme_table.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

// The digest of the password followed by every piece of `more`, on the
// digest module `D`.
template <class D>
void digest_password_then(const std::uint8_t* password, std::uint32_t len,
                          detail::byte_source* more, std::uint8_t* digest) {
  typename D::ctx ctx;
  D::init(&ctx);
  D::update(&ctx, password, len);
  const std::uint8_t* bytes = nullptr;
  std::uint32_t n = 0;
  while (more->next(more->state, &bytes, &n)) {
    D::update(&ctx, bytes, n);
  }
  D::final(digest, &ctx);
  mem_zero(&ctx, sizeof ctx);
}

template <class D>
constexpr detail::scheme_row row_of(scheme_id id, const char* name, bool salted) {
  return {id, name, D::digest_length, salted, digest_password_then<D>};
}

// The schemes, tagged as LDAP directory servers tag them, in the order of
// scheme_id. A new scheme is one row here (and its member of scheme_id).
constexpr detail::scheme_row scheme_rows[] = {
    row_of<detail::md4_traits>(scheme_id::md4, "MD4", false),
    row_of<detail::md5_traits>(scheme_id::md5, "MD5", false),
    row_of<detail::md5_traits>(scheme_id::smd5, "SMD5", true),
    row_of<detail::rmd160_traits>(scheme_id::rmd160, "RMD160", false),
    row_of<detail::sha1_traits>(scheme_id::sha, "SHA", false),
    row_of<detail::sha1_traits>(scheme_id::ssha, "SSHA", true),
    row_of<detail::sha256_traits>(scheme_id::sha256, "SHA256", false),
    row_of<detail::sha256_traits>(scheme_id::ssha256, "SSHA256", true),
    row_of<detail::sha384_traits>(scheme_id::sha384, "SHA384", false),
    row_of<detail::sha384_traits>(scheme_id::ssha384, "SSHA384", true),
    row_of<detail::sha512_traits>(scheme_id::sha512, "SHA512", false),
    row_of<detail::sha512_traits>(scheme_id::ssha512, "SSHA512", true),
};

constexpr std::uint32_t name_length(const char* name) {
  std::uint32_t n = 0;
  while (name[n] != '\0') {
    ++n;
  }
  return n;
}

// The length of a row's value (NUL not counted) for a salt of `salt_length`
// bytes: true with `*length`, false when the salt length does not suit the
// row or the value would be longer than a signed 32-bit count.
constexpr bool value_length(const detail::scheme_row& row, std::uint32_t salt_length,
                            std::uint32_t* length) {
  if (row.salted ? salt_length == 0U : salt_length != 0U) {
    return false;
  }
  const std::uint64_t raw = std::uint64_t{row.digest_length} + salt_length;
  const std::uint64_t chars = name_length(row.name) + 2U + 4U * ((raw + 2U) / 3U);
  if (chars > 0x7fffffffU) {
    return false;
  }
  *length = static_cast<std::uint32_t>(chars);
  return true;
}

constexpr bool rows_follow_ids() {
  std::uint32_t i = 0;
  for (const detail::scheme_row& row : scheme_rows) {
    if (static_cast<std::uint32_t>(row.id) != i++) {
      return false;
    }
  }
  return true;
}

constexpr bool rows_fit_buffers() {
  for (const detail::scheme_row& row : scheme_rows) {
    std::uint32_t length = 0;
    if (row.digest_length > detail::max_digest_length ||
        !value_length(row, row.salted ? scheme_salt_max_length : 0U, &length) ||
        length >= scheme_value_capacity) {
      return false;
    }
  }
  return true;
}

static_assert(rows_follow_ids(), "row i of scheme_rows is scheme_id i");
static_assert(rows_fit_buffers(),
              "every digest fits detail::max_digest_length and every value with the longest "
              "salt fits scheme_value_capacity");

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The length of `name` when `text` begins with it in any case, else 0. The
// comparison stops at the first character that differs, and a NUL differs
// from every name character, so nothing past the NUL of `text` is read.
std::uint32_t name_prefix(const char* text, const char* name) {
  std::uint32_t i = 0;
  while (name[i] != '\0' && ascii_upper(text[i]) == name[i]) {
    ++i;
  }
  return name[i] == '\0' ? i : 0U;
}

// The salt as one piece.
struct whole_salt {
  const std::uint8_t* bytes;
  std::uint32_t length;
  bool handed;
};

bool next_of_whole_salt(void* state, const std::uint8_t** bytes, std::uint32_t* n) {
  auto* s = static_cast<whole_salt*>(state);
  if (s->handed || s->length == 0U) {
    return false;
  }
  s->handed = true;
  *bytes = s->bytes;
  *n = s->length;
  return true;
}

// "{", the tag, "}" and the Base64 of the digest and the salt, into `out`,
// which holds `length` characters and a NUL. The digest and as much salt as
// completes its last group of three bytes are encoded from one buffer, so
// that the rest of the salt begins a group and is encoded straight from the
// caller's bytes, whose first encoding's NUL the second overwrites.
bool write_value(const detail::scheme_row& row, const std::uint8_t* password, std::uint32_t len,
                 const std::uint8_t* salt, std::uint32_t salt_length, char* out,
                 std::uint32_t length) {
  std::uint32_t at = 0;
  out[at++] = '{';
  for (const char* c = row.name; *c != '\0'; ++c) {
    out[at++] = *c;
  }
  out[at++] = '}';

  std::uint8_t head[detail::max_digest_length + 2U];
  whole_salt whole{salt, salt_length, false};
  detail::byte_source more{next_of_whole_salt, &whole};
  row.digest(password, len, &more, head);
  const std::uint32_t completing = (3U - row.digest_length % 3U) % 3U;
  const std::uint32_t taken = salt_length < completing ? salt_length : completing;
  mem_copy(head + row.digest_length, taken, salt);

  const std::uint32_t cap = length + 1U;
  bool written = true;
  const std::int32_t first = base64_encode(head, row.digest_length + taken, out + at, cap - at);
  if (first < 0) {
    written = false;
  } else if (salt_length > taken) {
    at += static_cast<std::uint32_t>(first);
    written = base64_encode(salt + taken, salt_length - taken, out + at, cap - at) >= 0;
  }
  mem_zero(head, sizeof head);
  return written;
}

}  // namespace

namespace detail {

bool scheme_find(scheme_id id, const scheme_row** row) {
  const auto i = static_cast<std::uint32_t>(id);
  if (i >= sizeof scheme_rows / sizeof scheme_rows[0]) {
    return false;
  }
  *row = &scheme_rows[i];
  return true;
}

bool scheme_find_tag(const char* text, const scheme_row** row, const char** rest) {
  if (text[0] != '{') {
    return false;
  }
  for (const scheme_row& r : scheme_rows) {
    const std::uint32_t n = name_prefix(text + 1, r.name);
    if (n != 0U && text[1U + n] == '}') {
      *row = &r;
      *rest = text + 2U + n;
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
  for (const detail::scheme_row& row : scheme_rows) {
    const std::uint32_t n = name_prefix(text, row.name);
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
  return -1;
}

const char* scheme_name(scheme_id id) {
  const detail::scheme_row* row = nullptr;
  return detail::scheme_find(id, &row) ? row->name : nullptr;
}

bool scheme_salted(scheme_id id) {
  const detail::scheme_row* row = nullptr;
  return detail::scheme_find(id, &row) && row->salted;
}

std::int32_t scheme_stored_length(scheme_id id, std::uint32_t salt_length) {
  const detail::scheme_row* row = nullptr;
  std::uint32_t length = 0;
  if (!detail::scheme_find(id, &row) || !value_length(*row, salt_length, &length)) {
    return -1;
  }
  return static_cast<std::int32_t>(length);
}

std::int32_t scheme_make(scheme_id id, const std::uint8_t* password, std::uint32_t len,
                         const std::uint8_t* salt, std::uint32_t salt_length, char* out,
                         std::uint32_t cap) {
  if (out == nullptr || cap == 0U) {
    return -1;
  }
  out[0] = '\0';
  const detail::scheme_row* row = nullptr;
  std::uint32_t length = 0;
  if (!detail::scheme_find(id, &row) || !value_length(*row, salt_length, &length) ||
      length > cap - 1U || (password == nullptr && len != 0U) ||
      (salt == nullptr && salt_length != 0U)) {
    return -1;
  }
  if (!write_value(*row, password, len, salt, salt_length, out, length)) {
    out[0] = '\0';
    return -1;
  }
  return static_cast<std::int32_t>(length);
}

}  // namespace schemehash
