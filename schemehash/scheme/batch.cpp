// scheme_make_batch: the values of a digest row for many passwords at once,
// the digests side by side through the row's batch function.

#include "schemehash/digest/batch.hpp"

#include "schemehash/detail/base64_put.hpp"
#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/scheme/detail/digest_layout.hpp"
#include "schemehash/scheme/scheme.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

// What scheme_make_batch works in: a group of passwords at a time, a
// salted password copied with its salt into a staging room when both fit
// (the batch functions take each message whole), and the group's digests.
constexpr std::uint32_t batch_group = 64;
constexpr std::uint32_t batch_stage = 128;

// Every tag in braces fits this prefix, which is copied as one fixed count
// and then overwritten by the Base64 where the tag is shorter; every digest
// value is longer than it (a tag of three characters or more and Base64 of
// 16 bytes or more), so the copy never passes the value's end.
constexpr std::uint32_t batch_prefix = 16;

struct batch_work {
  std::uint8_t stage[batch_group][batch_stage];
  std::uint8_t digests[batch_group * detail::max_digest_length];
  std::uint8_t heads[batch_group][detail::max_digest_length + batch_stage];
  const std::uint8_t* messages[batch_group];
  std::uint32_t lengths[batch_group];
};

// The "{tag}" of every value, then the Base64 of its unsalted digest.
void put_unsalted(const char* tag, const std::uint8_t* digests, std::uint32_t dl, std::uint32_t n,
                  char* first, std::uint32_t stride) {
  const std::uint32_t tag_length = detail::name_length(tag);
  char prefix[batch_prefix] = {};
  prefix[0] = '{';
  mem_copy(prefix + 1, tag_length, tag);
  prefix[tag_length + 1U] = '}';
  for (std::uint32_t j = 0; j < n; ++j) {
    mem_copy(first + std::size_t{j} * stride, sizeof prefix, prefix);
  }
  detail::base64_put_many(digests, dl, n, dl, first + tag_length + 2U, stride);
}

// The values of `count` passwords, checked by scheme_make_batch.
void make_batch(const detail::scheme_row& row, const char* tag,
                const std::uint8_t* const* passwords, const std::uint32_t* lengths,
                std::uint32_t count, const std::uint8_t* salts, std::uint32_t salt_length,
                char* values, std::uint32_t stride) {
  const std::uint32_t tag_length = detail::name_length(tag);
  const std::uint32_t dl = row.digest_length;
  char prefix[batch_prefix] = {};
  prefix[0] = '{';
  mem_copy(prefix + 1, tag_length, tag);
  prefix[tag_length + 1U] = '}';
  batch_work w;
  for (std::uint32_t base = 0; base < count; base += batch_group) {
    const std::uint32_t n = count - base < batch_group ? count - base : batch_group;
    const std::uint8_t* const* pw = passwords + base;
    const std::uint32_t* len = lengths + base;
    const std::uint8_t* salt = salts + std::size_t{base} * salt_length;
    const std::uint8_t* const* messages = pw;
    const std::uint32_t* message_lengths = len;
    if (salt_length != 0U) {
      // Password and salt together where they fit the staging room; a
      // longer one is hashed alone below, its place in the batch an empty
      // message whose digest is then overwritten.
      for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint64_t whole = std::uint64_t{len[j]} + salt_length;
        if (whole <= batch_stage) {
          mem_copy(w.stage[j], len[j], pw[j]);
          mem_copy(w.stage[j] + len[j], salt_length, salt + std::size_t{j} * salt_length);
          w.messages[j] = w.stage[j];
          w.lengths[j] = static_cast<std::uint32_t>(whole);
        } else {
          w.messages[j] = nullptr;
          w.lengths[j] = 0;
        }
      }
      messages = w.messages;
      message_lengths = w.lengths;
    }
    if (row.batch != nullptr) {
      row.batch(messages, message_lengths, n, w.digests);
    }
    for (std::uint32_t j = 0; j < n; ++j) {
      if (row.batch == nullptr || (salt_length != 0U && w.messages[j] == nullptr)) {
        detail::whole_salt whole{salt + std::size_t{j} * salt_length, salt_length, false};
        detail::byte_source more{detail::next_of_whole_salt, &whole};
        row.digest(pw[j], len[j], &more, w.digests + std::size_t{j} * dl);
      }
    }
    char* first = values + std::size_t{base} * stride;
    for (std::uint32_t j = 0; j < n; ++j) {
      mem_copy(first + std::size_t{j} * stride, sizeof prefix, prefix);
    }
    char* text = first + tag_length + 2U;
    if (salt_length == 0U) {
      detail::base64_put_many(w.digests, dl, n, dl, text, stride);
    } else if (salt_length <= batch_stage) {
      // Digest and salt side by side for the encoder of one piece.
      for (std::uint32_t j = 0; j < n; ++j) {
        mem_copy(w.heads[j], dl, w.digests + std::size_t{j} * dl);
        mem_copy(w.heads[j] + dl, salt_length, salt + std::size_t{j} * salt_length);
      }
      detail::base64_put_many(w.heads[0], dl + salt_length, n, sizeof w.heads[0], text, stride);
    } else {
      for (std::uint32_t j = 0; j < n; ++j) {
        detail::base64_put(w.digests + std::size_t{j} * dl, dl, salt + std::size_t{j} * salt_length,
                           salt_length, text + std::size_t{j} * stride);
      }
    }
    if (salt_length != 0U) {
      for (std::uint32_t j = 0; j < n; ++j) {
        mem_zero(w.stage[j], w.lengths[j]);
      }
    }
    mem_zero(w.digests, n * dl);
    if (salt_length != 0U && salt_length <= batch_stage) {
      for (std::uint32_t j = 0; j < n; ++j) {
        mem_zero(w.heads[j], dl + salt_length);
      }
    }
  }
}

// The row, tag and value length of scheme_make_batch for `id` in `form`
// with salts of `salt_length` bytes, or false where it refuses them.
bool batch_row(scheme_id id, scheme_form form, std::uint32_t salt_length,
               const detail::scheme_row** row, const char** tag, std::uint32_t* length) {
  if (!detail::scheme_find(id, row) || (*row)->digest == nullptr ||
      (*tag = detail::tag_of(**row, form)) == nullptr ||
      !detail::digest_value_length(**row, *tag, salt_length, length)) {
    return false;
  }
  return detail::name_length(*tag) + 2U <= batch_prefix && *length > batch_prefix;
}

// The digest whose batch function `batch` is, where it takes staged blocks.
bool staged_digest(detail::batch_fn batch, detail::batch_digest* digest) {
  using detail::batch_digest;
  const struct {
    detail::batch_fn batch;
    batch_digest digest;
  } digests[] = {{md4_batch, batch_digest::md4},
                 {md5_batch, batch_digest::md5},
                 {rmd160_batch, batch_digest::rmd160},
                 {sha1_batch, batch_digest::sha1},
                 {sha256_batch, batch_digest::sha256}};
  for (const auto& d : digests) {
    if (batch == d.batch) {
      *digest = d.digest;
      return true;
    }
  }
  return false;
}

}  // namespace

std::int32_t scheme_make_batch_many(const scheme_id* ids, std::uint32_t scheme_count,
                                    scheme_form form, const std::uint8_t* const* passwords,
                                    const std::uint32_t* lengths, std::uint32_t count,
                                    const std::uint8_t* const* salts,
                                    const std::uint32_t* salt_lengths, char* values,
                                    const std::uint32_t* offsets, std::uint32_t stride) {
  if (scheme_count != 0U && (ids == nullptr || salt_lengths == nullptr || offsets == nullptr)) {
    return -1;
  }
  // The rows and tags of the first schemes, looked up once.
  constexpr std::uint32_t kept = 16;
  const detail::scheme_row* rows[kept];
  const char* tags[kept];
  for (std::uint32_t k = 0; k < scheme_count; ++k) {
    const detail::scheme_row* row = nullptr;
    const char* tag = nullptr;
    std::uint32_t length = 0;
    if (k < kept) {
      rows[k] = nullptr;
      tags[k] = nullptr;
    }
    if (!batch_row(ids[k], form, salt_lengths[k], &row, &tag, &length) || offsets[k] > stride ||
        length > stride - offsets[k] ||
        (count != 0U && salt_lengths[k] != 0U && (salts == nullptr || salts[k] == nullptr))) {
      return -1;
    }
    if (k < kept) {
      rows[k] = row;
      tags[k] = tag;
    }
  }
  if (count == 0U || scheme_count == 0U) {
    return 0;
  }
  if (passwords == nullptr || lengths == nullptr || values == nullptr) {
    return -1;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (passwords[i] == nullptr && lengths[i] != 0U) {
      return -1;
    }
  }
  // A group of passwords at a time: where every one of them fits one
  // block, they are staged once for all the unsalted schemes whose digests
  // take staged blocks; every other scheme makes its values as
  // scheme_make_batch does.
  alignas(64) std::uint8_t blocks[batch_group * detail::staged_block_length];
  std::uint8_t digests[batch_group * detail::max_digest_length];
  for (std::uint32_t base = 0; base < count; base += batch_group) {
    const std::uint32_t n = count - base < batch_group ? count - base : batch_group;
    const std::uint8_t* const* pw = passwords + base;
    const std::uint32_t* len = lengths + base;
    bool short_ones = true;
    for (std::uint32_t j = 0; j < n; ++j) {
      short_ones = short_ones & (len[j] <= detail::staged_max_length);
    }
    detail::staged_blocks staged{blocks, nullptr, 0, false};
    bool staged_yet = false;
    for (std::uint32_t k = 0; k < scheme_count; ++k) {
      const std::uint32_t sl = salt_lengths[k];
      const detail::scheme_row* row = k < kept ? rows[k] : nullptr;
      const char* tag = k < kept ? tags[k] : nullptr;
      std::uint32_t length = 0;
      if (k >= kept) {
        static_cast<void>(batch_row(ids[k], form, sl, &row, &tag, &length));
      }
      char* first = values + offsets[k] + std::size_t{base} * stride;
      detail::batch_digest digest{};
      if (sl == 0U && short_ones && row->batch != nullptr && staged_digest(row->batch, &digest)) {
        if (!staged_yet) {
          detail::batch_stage(pw, len, n, &staged);
          staged_yet = true;
        }
        detail::batch_of_staged(digest, &staged, digests);
        put_unsalted(tag, digests, row->digest_length, n, first, stride);
        mem_zero(digests, n * row->digest_length);
      } else {
        make_batch(*row, tag, pw, len, n, sl != 0U ? salts[k] + std::size_t{base} * sl : nullptr,
                   sl, first, stride);
      }
    }
    if (staged_yet) {
      mem_zero(blocks, n * detail::staged_block_length);
    }
  }
  return 0;
}

std::int32_t scheme_make_batch(scheme_id id, scheme_form form, const std::uint8_t* const* passwords,
                               const std::uint32_t* lengths, std::uint32_t count,
                               const std::uint8_t* salts, std::uint32_t salt_length, char* values,
                               std::uint32_t stride) {
  const detail::scheme_row* row = nullptr;
  const char* tag = nullptr;
  std::uint32_t length = 0;
  // Only a row with a digest makes values in a batch.
  if (!batch_row(id, form, salt_length, &row, &tag, &length)) {
    return -1;
  }
  if (count == 0U) {
    return static_cast<std::int32_t>(length);
  }
  if (passwords == nullptr || lengths == nullptr || values == nullptr || stride < length ||
      (salt_length != 0U && salts == nullptr)) {
    return -1;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (passwords[i] == nullptr && lengths[i] != 0U) {
      return -1;
    }
  }
  make_batch(*row, tag, passwords, lengths, count, salts, salt_length, values, stride);
  return static_cast<std::int32_t>(length);
}

}  // namespace schemehash
