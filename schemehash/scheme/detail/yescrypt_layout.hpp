#pragma once

// yescrypt and gost-yescrypt ($y$, $gy$) and scrypt ($7$, and passlib's
// $scrypt$ read) under their tags: bare in the plain form, {CRYPT} in the
// directory servers' and the mail server's (which have no other name for
// them); the modules (crypt/yescrypt.hpp, crypt/scrypt_crypt.hpp) write
// and read the text.

#include "schemehash/crypt/scrypt_crypt.hpp"
#include "schemehash/crypt/yescrypt.hpp"
#include "schemehash/scheme/detail/crypt_layout.hpp"

namespace schemehash::detail {

extern const scheme_family yescrypt_family;
extern const scheme_family scrypt_family;

}  // namespace schemehash::detail
