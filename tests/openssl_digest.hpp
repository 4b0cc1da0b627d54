#pragma once

// OpenSSL as the tests' independent oracle of the digests, by OpenSSL's name
// ("MD4", "SHA1", "SHA512", ...). OpenSSL 3 keeps MD4 (and, depending on the
// build, RIPEMD-160) in its legacy provider: both providers are loaded
// before the first fetch and unloaded again when the program ends, so that a
// leak check at exit sees nothing of theirs.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstddef>
#include <string>

namespace schemehash_test {

struct OpensslProviders {
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
  ~OpensslProviders() {
    if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
    if (standard != nullptr) OSSL_PROVIDER_unload(standard);
  }
};

// The raw digest OpenSSL computes in one call, or the empty string (and a
// test failure) when it cannot.
inline std::string openssl_digest(const char* name, const void* data, std::size_t len) {
  static const OpensslProviders providers;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  const bool ok = md != nullptr && EVP_Digest(data, len, out, &n, md, nullptr) == 1;
  EVP_MD_free(md);
  if (!ok) {
    ADD_FAILURE() << "OpenSSL cannot compute " << name;
    return {};
  }
  return std::string(reinterpret_cast<const char*>(out), n);
}

}  // namespace schemehash_test
