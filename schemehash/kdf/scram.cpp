#include "schemehash/kdf/scram.hpp"

#include "schemehash/digest/sha1.hpp"
#include "schemehash/digest/sha256.hpp"
#include "schemehash/kdf/hmac.hpp"
#include "schemehash/kdf/pbkdf2.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

// The two texts the keys are made under (RFC 5802, section 3), without a
// terminator.
constexpr std::uint8_t client_key_text[] = {'C', 'l', 'i', 'e', 'n', 't', ' ', 'K', 'e', 'y'};
constexpr std::uint8_t server_key_text[] = {'S', 'e', 'r', 'v', 'e', 'r', ' ', 'K', 'e', 'y'};

// H, HMAC-H and Hi for one digest.
struct scram_functions {
  std::uint32_t length;
  void (*hmac)(const std::uint8_t* key, std::uint32_t key_length, const std::uint8_t* data,
               std::uint32_t len, std::uint8_t* mac);
  std::int32_t (*hi)(const std::uint8_t* password, std::uint32_t password_length,
                     const std::uint8_t* salt, std::uint32_t salt_length, std::uint32_t iterations,
                     std::uint8_t* out, std::uint32_t out_length);
  void (*hash)(const std::uint8_t* data, std::uint32_t len, std::uint8_t* digest);
};

void sha1_of(const std::uint8_t* data, std::uint32_t len, std::uint8_t* digest) {
  sha1_ctx ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, data, len);
  sha1_final(digest, &ctx);
  mem_zero(&ctx, sizeof ctx);
}

void sha256_of(const std::uint8_t* data, std::uint32_t len, std::uint8_t* digest) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, data, len);
  sha256_final(digest, &ctx);
  mem_zero(&ctx, sizeof ctx);
}

constexpr scram_functions scram_sha1 = {scram_sha1_key_length, hmac_sha1, pbkdf2_hmac_sha1,
                                        sha1_of};
constexpr scram_functions scram_sha256 = {scram_sha256_key_length, hmac_sha256, pbkdf2_hmac_sha256,
                                          sha256_of};

const scram_functions* functions_of(scram_digest digest) {
  switch (digest) {
    case scram_digest::sha1:
      return &scram_sha1;
    case scram_digest::sha256:
      return &scram_sha256;
  }
  return nullptr;
}

}  // namespace

std::uint32_t scram_key_length(scram_digest digest) {
  const scram_functions* f = functions_of(digest);
  return f != nullptr ? f->length : 0U;
}

std::int32_t scram_keys(scram_digest digest, const std::uint8_t* password, std::uint32_t len,
                        const std::uint8_t* salt, std::uint32_t salt_length,
                        std::uint32_t iterations, std::uint8_t* stored_key,
                        std::uint8_t* server_key) {
  const scram_functions* f = functions_of(digest);
  if (f == nullptr || iterations == 0U) {
    return -1;
  }
  struct {
    std::uint8_t salted[scram_max_key_length];
    std::uint8_t client[scram_max_key_length];
  } w;
  static_cast<void>(f->hi(password, len, salt, salt_length, iterations, w.salted, f->length));
  f->hmac(w.salted, f->length, client_key_text, sizeof client_key_text, w.client);
  f->hash(w.client, f->length, stored_key);
  f->hmac(w.salted, f->length, server_key_text, sizeof server_key_text, server_key);
  mem_zero(&w, sizeof w);
  return 0;
}

}  // namespace schemehash
