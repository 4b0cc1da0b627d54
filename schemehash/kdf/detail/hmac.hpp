#pragma once

// HMAC (RFC 2104) written once over the digest traits of digest_traits.hpp,
// so that each digest's HMAC is one instantiation:
//
//   detail::hmac_state<detail::sha1_traits> h;
//   detail::hmac_init(&h, key, key_length);
//   detail::hmac_update(&h, data, len);
//   detail::hmac_final(mac, &h);  // D::digest_length bytes; h is wiped
//
// Internal: the public face is schemehash/kdf/hmac.hpp.

#include <cstdint>

#include "schemehash/support/bytes.hpp"

namespace schemehash::detail {

// The inner context, which has absorbed K ^ ipad and then the message so
// far, and the outer one, which has absorbed K ^ opad.
template <class D>
struct hmac_state {
  typename D::ctx inner;
  typename D::ctx outer;
};

// RFC 2104, section 2: K is the key, or H(key) when the key is longer than
// the block length B, padded with zeros to B bytes; the inner hash starts
// with K ^ ipad (0x36 bytes), the outer with K ^ opad (0x5c bytes).
template <class D>
void hmac_init(hmac_state<D>* h, const std::uint8_t* key, std::uint32_t key_length) {
  std::uint8_t block[D::block_length];
  std::uint32_t used = key_length;
  if (key_length > D::block_length) {
    typename D::ctx c;
    D::init(&c);
    D::update(&c, key, key_length);
    D::final(block, &c);
    mem_zero(&c, sizeof c);
    used = D::digest_length;
  } else {
    mem_copy(block, key_length, key);
  }
  mem_zero(block + used, D::block_length - used);

  for (std::uint32_t i = 0; i < D::block_length; ++i) {
    block[i] ^= 0x36U;
  }
  D::init(&h->inner);
  D::update(&h->inner, block, D::block_length);
  for (std::uint32_t i = 0; i < D::block_length; ++i) {
    block[i] ^= 0x36U ^ 0x5cU;
  }
  D::init(&h->outer);
  D::update(&h->outer, block, D::block_length);
  mem_zero(block, sizeof block);
}

template <class D>
void hmac_update(hmac_state<D>* h, const std::uint8_t* data, std::uint32_t len) {
  D::update(&h->inner, data, len);
}

// H(K ^ opad, H(K ^ ipad, text)) into `mac` (D::digest_length bytes); both
// contexts and the inner digest are wiped.
template <class D>
void hmac_final(std::uint8_t* mac, hmac_state<D>* h) {
  std::uint8_t digest[D::digest_length];
  D::final(digest, &h->inner);
  D::update(&h->outer, digest, D::digest_length);
  D::final(mac, &h->outer);
  mem_zero(digest, sizeof digest);
  mem_zero(h, sizeof *h);
}

// One-shot HMAC of `len` bytes, leaving nothing of the key behind.
template <class D>
void hmac(const std::uint8_t* key, std::uint32_t key_length, const std::uint8_t* data,
          std::uint32_t len, std::uint8_t* mac) {
  hmac_state<D> h;
  hmac_init(&h, key, key_length);
  hmac_update(&h, data, len);
  hmac_final(mac, &h);
}

}  // namespace schemehash::detail
