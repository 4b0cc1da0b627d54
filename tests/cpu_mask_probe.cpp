// Prints what this process's CPU detection answers and which kernel every
// dispatch of the library chooses, one line each, for cpu_test.cpp to run
// under each SCHEMEHASH_CPU mask:
//
//   feature <name> <0|1>     for every cpu_feature
//   kernel <module> <name>   for every dispatch, after its automatic choice

#include <cstdio>

#include "schemehash/cipher/detail/blowfish_kernel.hpp"
#include "schemehash/crypt/detail/md5_crypt_lanes.hpp"
#include "schemehash/detail/base64_put.hpp"
#include "schemehash/detail/cpu.hpp"
#include "schemehash/digest/detail/batch_kernel.hpp"
#include "schemehash/digest/detail/sha1_kernel.hpp"
#include "schemehash/digest/detail/sha256_kernel.hpp"
#include "schemehash/digest/detail/sha512_kernel.hpp"
#include "schemehash/kdf/detail/argon2_kernel.hpp"
#include "schemehash/kdf/detail/smix_kernel.hpp"

namespace {

using namespace schemehash::detail;

const char* name(sha1_kernel k) { return k == sha1_kernel::shani ? "shani" : "portable"; }
const char* name(sha256_kernel k) { return k == sha256_kernel::shani ? "shani" : "portable"; }
const char* name(sha512_kernel k) {
  return k == sha512_kernel::avx512 ? "avx512" : k == sha512_kernel::avx2 ? "avx2" : "portable";
}
const char* name(base64_kernel k) {
  return k == base64_kernel::avx2 ? "avx2" : k == base64_kernel::ssse3 ? "ssse3" : "portable";
}
const char* name(blowfish_kernel k) { return k == blowfish_kernel::bmi ? "bmi" : "portable"; }
const char* name(argon2_kernel k) { return k == argon2_kernel::avx2 ? "avx2" : "portable"; }
const char* name(smix_kernel k) {
  return k == smix_kernel::avx512 ? "avx512"
         : k == smix_kernel::avx2 ? "avx2"
         : k == smix_kernel::sse2 ? "sse2"
                                  : "portable";
}
const char* name(md5_crypt_kernel k) {
  return k == md5_crypt_kernel::avx512 ? "avx512"
         : k == md5_crypt_kernel::avx2 ? "avx2"
                                       : "portable";
}
const char* name(batch_kernel k) {
  switch (k) {
    case batch_kernel::avx2:
      return "avx2";
    case batch_kernel::shani:
      return "shani";
    case batch_kernel::avx512:
      return "avx512";
    default:
      return "portable";
  }
}

}  // namespace

int main() {
  const struct {
    const char* name;
    cpu_feature feature;
  } features[] = {
      {"sse2", cpu_feature::sse2},         {"ssse3", cpu_feature::ssse3},
      {"sse41", cpu_feature::sse41},       {"sha", cpu_feature::sha},
      {"avx2", cpu_feature::avx2},         {"bmi2", cpu_feature::bmi2},
      {"bmi1", cpu_feature::bmi1},         {"avx512f", cpu_feature::avx512f},
      {"avx512bw", cpu_feature::avx512bw}, {"avx512vl", cpu_feature::avx512vl},
  };
  for (const auto& f : features) {
    std::printf("feature %s %d\n", f.name, cpu_has({f.feature}) ? 1 : 0);
  }
  std::printf("kernel sha1 %s\n", name(sha1_active_kernel()));
  std::printf("kernel sha256 %s\n", name(sha256_active_kernel()));
  std::printf("kernel sha512 %s\n", name(sha512_active_kernel()));
  std::printf("kernel base64 %s\n", name(base64_active_kernel()));
  std::printf("kernel blowfish %s\n", name(blowfish_active_kernel()));
  std::printf("kernel argon2 %s\n", name(argon2_active_kernel()));
  std::printf("kernel smix %s\n", name(smix_active_kernel()));
  std::printf("kernel md5-crypt %s\n", name(md5_crypt_active_kernel()));
  const struct {
    const char* name;
    batch_digest digest;
  } batches[] = {{"md4", batch_digest::md4},       {"md5", batch_digest::md5},
                 {"rmd160", batch_digest::rmd160}, {"sha1", batch_digest::sha1},
                 {"sha256", batch_digest::sha256}, {"sha512", batch_digest::sha512}};
  for (const auto& b : batches) {
    std::printf("kernel batch-%s %s\n", b.name, name(batch_active_kernel(b.digest)));
  }
  return 0;
}
