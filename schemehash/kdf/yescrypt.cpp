#include "schemehash/kdf/yescrypt.hpp"

#include <cstdint>

#include "schemehash/digest/sha256.hpp"
#include "schemehash/kdf/detail/smix_kernel.hpp"
#include "schemehash/kdf/hmac.hpp"
#include "schemehash/kdf/pbkdf2.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

// The key of the first HMAC: its first 8 bytes, or all 16 for the
// pre-hash.
constexpr std::uint8_t yescrypt_prehash_key[] = {'y', 'e', 's', 'c', 'r', 'y', 'p', 't',
                                                 '-', 'p', 'r', 'e', 'h', 'a', 's', 'h'};
constexpr std::uint8_t client_key[] = {'C', 'l', 'i', 'e', 'n', 't', ' ', 'K', 'e', 'y'};

struct yescrypt_layout {
  std::uint64_t b;
  std::uint64_t v;
  std::uint64_t xy;
  std::uint64_t s;
  std::uint64_t total() const { return b + v + xy + s; }
};

yescrypt_layout layout_of(std::uint32_t flags, std::uint32_t n, std::uint32_t r, std::uint32_t p) {
  yescrypt_layout l;
  l.b = std::uint64_t{128} * r * p;
  l.v = std::uint64_t{128} * r * n;
  l.xy = std::uint64_t{256} * r;
  l.s = (flags & detail::yescrypt_flag_rw) != 0U ? std::uint64_t{4} * detail::pwxform_lane_words * p
                                                 : 0U;
  return l;
}

bool params_valid(const yescrypt_params* params) {
  const std::uint32_t flavor = static_cast<std::uint32_t>(params->flavor);
  const std::uint64_t n = params->n;
  const std::uint64_t r = params->r;
  const std::uint64_t p = params->p;
  if (flavor != 0x000 && flavor != 0x001 && flavor != 0x0b6) {
    return false;
  }
  if (params->flavor == yescrypt_flavor::classic && params->t != 0U) {
    return false;
  }
  if (n < 4 || (n & (n - 1)) != 0U || r == 0 || p == 0 || r * p >= (std::uint64_t{1} << 30)) {
    return false;
  }
  if (params->flavor == yescrypt_flavor::rw && n / p < 4) {
    return false;
  }
  return n <= scrypt_max_memory / 128 / (r * p) &&
         n * r * p <= scrypt_max_work / (std::uint64_t{params->t} + 1);
}

// yescrypt_kdf_body for `count` values with one set of flags over memory
// already reserved, value i with inputs[i] (its password replaced by
// passwords[i] where that is not null) into outs + i * out_length; `out`
// may be any length.
void yescrypt_body(std::uint8_t* const* memory, std::uint32_t count, std::uint32_t flags,
                   std::uint32_t n, std::uint32_t r, std::uint32_t p, std::uint32_t t,
                   const scrypt_input* inputs, const std::uint8_t (*passwords)[32],
                   std::uint8_t* outs, std::uint32_t out_length) {
  const yescrypt_layout l = layout_of(flags, n, r, p);
  std::uint8_t keys[scrypt_many_max][32];
  scrypt_input in[scrypt_many_max];
  detail::smix_job jobs[scrypt_many_max]{};
  for (std::uint32_t i = 0; i < count; ++i) {
    in[i] = inputs[i];
    if (passwords != nullptr) {
      in[i].password = passwords[i];
      in[i].password_length = 32;
    }
    std::uint8_t* b = memory[i];
    if (flags != 0U) {
      // Every flavor but classic scrypt takes HMAC-SHA-256 of the password
      // keyed with "yescrypt" (the pre-hash: "yescrypt-prehash") as its
      // password.
      hmac_sha256(yescrypt_prehash_key, (flags & detail::yescrypt_flag_prehash) != 0U ? 16U : 8U,
                  in[i].password, in[i].password_length, keys[i]);
      in[i].password = keys[i];
      in[i].password_length = 32;
    }
    static_cast<void>(pbkdf2_hmac_sha256(in[i].password, in[i].password_length, in[i].salt,
                                         in[i].salt_length, 1, b, static_cast<std::uint32_t>(l.b)));
    if (flags != 0U) {
      // The final PBKDF2's key: the first 32 bytes of B, rekeyed by SMix in
      // the read-write mode.
      mem_copy(keys[i], 32, b);
    }
    jobs[i] = {b,
               reinterpret_cast<std::uint32_t*>(b + l.b),
               reinterpret_cast<std::uint32_t*>(b + l.b + l.v),
               reinterpret_cast<std::uint32_t*>(b + l.b + l.v + l.xy),
               keys[i],
               n,
               r,
               p,
               t,
               flags & 0x3ffU};
  }
  detail::smix_run_many(jobs, count);

  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* b = memory[i];
    std::uint8_t* out = outs + std::uint64_t{i} * out_length;
    std::uint8_t dk[32];
    std::uint8_t* dkp = out;
    if (flags != 0U && out_length < sizeof dk) {
      static_cast<void>(pbkdf2_hmac_sha256(in[i].password, in[i].password_length, b,
                                           static_cast<std::uint32_t>(l.b), 1, dk, sizeof dk));
      dkp = dk;
    }
    static_cast<void>(pbkdf2_hmac_sha256(in[i].password, in[i].password_length, b,
                                         static_cast<std::uint32_t>(l.b), 1, out, out_length));
    if (flags != 0U && (flags & detail::yescrypt_flag_prehash) == 0U) {
      // SCRAM's (RFC 5802) last steps with SHA-256: ClientKey =
      // HMAC(DK, "Client Key"), and the result is StoredKey = H(ClientKey),
      // as much of it as is asked for.
      std::uint8_t client[32];
      hmac_sha256(dkp, 32, client_key, sizeof client_key, client);
      sha256_ctx c;
      sha256_init(&c);
      sha256_update(&c, client, sizeof client);
      sha256_final(dk, &c);
      mem_copy(out, out_length < 32U ? out_length : 32U, dk);
      mem_zero(client, sizeof client);
      mem_zero(&c, sizeof c);
    }
    mem_zero(dk, sizeof dk);
  }
  mem_zero(keys, sizeof keys);
  mem_zero(in, sizeof in);
}

}  // namespace

std::uint32_t yescrypt_many_width(yescrypt_flavor flavor) {
  return detail::smix_width(static_cast<std::uint32_t>(flavor));
}

std::int32_t yescrypt_derive(scrypt_region* region, const yescrypt_params* params,
                             const std::uint8_t* password, std::uint32_t password_length,
                             const std::uint8_t* salt, std::uint32_t salt_length, std::uint8_t* out,
                             std::uint32_t out_length) {
  const scrypt_input input{password, password_length, salt, salt_length};
  return yescrypt_derive_many(region, params, &input, 1, out, out_length);
}

std::int32_t yescrypt_derive_many(scrypt_region* regions, const yescrypt_params* params,
                                  const scrypt_input* inputs, std::uint32_t count,
                                  std::uint8_t* out, std::uint32_t out_length) {
  if (!params_valid(params) || out_length == 0 || count == 0 || count > scrypt_many_max) {
    return -1;
  }
  const std::uint32_t flags = static_cast<std::uint32_t>(params->flavor);
  const std::uint32_t n = params->n;
  const std::uint32_t r = params->r;
  const std::uint32_t p = params->p;
  const std::uint64_t total = layout_of(flags, n, r, p).total();

  scrypt_region own[scrypt_many_max];
  std::uint8_t* memory[scrypt_many_max];
  if (!detail::scrypt_regions_reserve(regions, own, count, total, memory)) {
    return -1;
  }
  std::uint8_t dk[scrypt_many_max][32];
  const bool prehash = (flags & detail::yescrypt_flag_rw) != 0U && n / p >= 0x100 &&
                       std::uint64_t{n / p} * r >= 0x20000;
  if (prehash) {
    // Large read-write values first derive their password with N / 64 and
    // t = 0, so that a client cannot skip the memory by a shortcut.
    yescrypt_body(memory, count, flags | detail::yescrypt_flag_prehash, n >> 6, r, p, 0, inputs,
                  nullptr, dk[0], sizeof dk[0]);
  }
  yescrypt_body(memory, count, flags, n, r, p, params->t, inputs, prehash ? dk : nullptr, out,
                out_length);
  mem_zero(dk, sizeof dk);
  detail::scrypt_regions_release(regions, own, count, total);
  return 0;
}

}  // namespace schemehash
