#include "schemehash/kdf/hmac.hpp"

#include "schemehash/digest/detail/digest_traits.hpp"
#include "schemehash/kdf/detail/hmac.hpp"

namespace schemehash {

void hmac_md5(const std::uint8_t* key, std::uint32_t key_length, const std::uint8_t* data,
              std::uint32_t len, std::uint8_t* mac) {
  detail::hmac<detail::md5_traits>(key, key_length, data, len, mac);
}

void hmac_sha1(const std::uint8_t* key, std::uint32_t key_length, const std::uint8_t* data,
               std::uint32_t len, std::uint8_t* mac) {
  detail::hmac<detail::sha1_traits>(key, key_length, data, len, mac);
}

void hmac_sha256(const std::uint8_t* key, std::uint32_t key_length, const std::uint8_t* data,
                 std::uint32_t len, std::uint8_t* mac) {
  detail::hmac<detail::sha256_traits>(key, key_length, data, len, mac);
}

void hmac_sha384(const std::uint8_t* key, std::uint32_t key_length, const std::uint8_t* data,
                 std::uint32_t len, std::uint8_t* mac) {
  detail::hmac<detail::sha384_traits>(key, key_length, data, len, mac);
}

void hmac_sha512(const std::uint8_t* key, std::uint32_t key_length, const std::uint8_t* data,
                 std::uint32_t len, std::uint8_t* mac) {
  detail::hmac<detail::sha512_traits>(key, key_length, data, len, mac);
}

}  // namespace schemehash
