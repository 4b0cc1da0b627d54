#include "schemehash/kdf/hmac.hpp"

#include "schemehash/detail/digest_traits.hpp"
#include "schemehash/detail/hmac.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

void hmac_md5(const std::uint8_t* key, std::uint32_t key_length, const std::uint8_t* data,
              std::uint32_t len, std::uint8_t* mac) {
  detail::hmac<detail::md5_traits>(key, key_length, data, len, mac);
}

void hmac_sha1(const std::uint8_t* key, std::uint32_t key_length, const std::uint8_t* data,
               std::uint32_t len, std::uint8_t* mac) {
  detail::hmac<detail::sha1_traits>(key, key_length, data, len, mac);
  // The workspace holds schedule words of the outer hash's last block.
  mem_zero(sha1_workspace, sizeof sha1_workspace);
}

}  // namespace schemehash
