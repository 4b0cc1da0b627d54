#pragma once

// The whole schemehash library: digests, the Blowfish and DES ciphers, codecs,
// byte primitives, the arena allocator, the growable byte string, the
// kernel's random bytes, the salted MD5 digest, bcrypt, MD5-crypt,
// SHA-crypt, yescrypt and gost-yescrypt, scrypt's crypt forms, phpass and
// Drupal 7's form of it, the old crypt(3) schemes read for migration (DES,
// BSDi and bigcrypt, sha1-crypt, SunMD5), the key derivations (HMAC, PBKDF2,
// Argon2, scrypt, yescrypt), the scheme table that makes stored values, the
// check of a password against a stored scheme value, and the policy that
// says which values are weak.

#include "schemehash/cipher/blowfish.hpp"
#include "schemehash/cipher/des.hpp"
#include "schemehash/codec/base64.hpp"
#include "schemehash/codec/hex.hpp"
#include "schemehash/codec/saslprep.hpp"
#include "schemehash/crypt/bcrypt.hpp"
#include "schemehash/crypt/des_crypt.hpp"
#include "schemehash/crypt/md5_crypt.hpp"
#include "schemehash/crypt/phpass.hpp"
#include "schemehash/crypt/scrypt_crypt.hpp"
#include "schemehash/crypt/sha1_crypt.hpp"
#include "schemehash/crypt/sha_crypt.hpp"
#include "schemehash/crypt/sun_md5.hpp"
#include "schemehash/crypt/yescrypt.hpp"
#include "schemehash/digest/batch.hpp"
#include "schemehash/digest/blake2b.hpp"
#include "schemehash/digest/md4.hpp"
#include "schemehash/digest/md5.hpp"
#include "schemehash/digest/rmd160.hpp"
#include "schemehash/digest/sha1.hpp"
#include "schemehash/digest/sha256.hpp"
#include "schemehash/digest/sha512.hpp"
#include "schemehash/digest/streebog.hpp"
#include "schemehash/kdf/argon2.hpp"
#include "schemehash/kdf/hmac.hpp"
#include "schemehash/kdf/pbkdf2.hpp"
#include "schemehash/kdf/scram.hpp"
#include "schemehash/kdf/scrypt.hpp"
#include "schemehash/kdf/yescrypt.hpp"
#include "schemehash/scheme/policy.hpp"
#include "schemehash/scheme/salted_md5.hpp"
#include "schemehash/scheme/scheme.hpp"
#include "schemehash/support/arena.hpp"
#include "schemehash/support/bytebuf.hpp"
#include "schemehash/support/bytes.hpp"
#include "schemehash/support/random.hpp"
