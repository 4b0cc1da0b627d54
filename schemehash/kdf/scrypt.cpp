#include "schemehash/kdf/scrypt.hpp"

#include <sys/mman.h>

#include <cstdint>

#include "schemehash/kdf/detail/smix_kernel.hpp"
#include "schemehash/kdf/pbkdf2.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

// Huge pages are 2 MiB; an area of at least two of them is mapped with one
// more, so that its start can be put on a boundary and the kernel can back
// it with huge pages where it does so on request: V's blocks are read in an
// order nobody can foresee, and with 4 KiB pages nearly every read misses
// the TLB.
constexpr std::uint64_t huge_page = std::uint64_t{1} << 21;

void unmap(scrypt_region* region) {
  if (region->mapping != nullptr) {
    static_cast<void>(::munmap(region->mapping, static_cast<std::size_t>(region->mapping_size)));
  }
  scrypt_region_init(region);
}

}  // namespace

void scrypt_region_init(scrypt_region* region) {
  region->mapping = nullptr;
  region->mapping_size = 0;
  region->memory = nullptr;
  region->capacity = 0;
}

void scrypt_region_free(scrypt_region* region) { unmap(region); }

namespace detail {

std::uint8_t* scrypt_region_reserve(scrypt_region* region, std::uint64_t bytes) {
  if (bytes <= region->capacity) {
    return region->memory;
  }
  unmap(region);
  const bool huge = bytes >= 2 * huge_page;
  const std::uint64_t size = huge ? bytes + huge_page : bytes;
  if (size > SIZE_MAX) {
    return nullptr;
  }
  void* m = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) {
    return nullptr;
  }
  auto start = reinterpret_cast<std::uintptr_t>(m);
  if (huge) {
    start = (start + huge_page - 1) & ~static_cast<std::uintptr_t>(huge_page - 1);
#if defined(MADV_HUGEPAGE)
    static_cast<void>(::madvise(reinterpret_cast<void*>(start),
                                static_cast<std::size_t>(bytes & ~(huge_page - 1)), MADV_HUGEPAGE));
#endif
  }
  region->mapping = m;
  region->mapping_size = size;
  region->memory = reinterpret_cast<std::uint8_t*>(start);
  region->capacity = bytes;
  return region->memory;
}

void scrypt_region_wipe(scrypt_region* region, std::uint64_t bytes) {
  std::uint8_t* p = region->memory;
  constexpr std::uint64_t step = std::uint64_t{1} << 30;
  for (; bytes > step; bytes -= step, p += step) {
    mem_zero(p, static_cast<std::uint32_t>(step));
  }
  mem_zero(p, static_cast<std::uint32_t>(bytes));
}

}  // namespace detail

static_assert(scrypt_many_max == detail::smix_max_width);

std::uint32_t scrypt_many_width() { return detail::smix_width(0); }

namespace detail {

bool scrypt_regions_reserve(scrypt_region* regions, scrypt_region* own, std::uint32_t count,
                            std::uint64_t bytes, std::uint8_t** memory) {
  for (std::uint32_t i = 0; i < count; ++i) {
    scrypt_region_init(&own[i]);
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    memory[i] = scrypt_region_reserve(regions != nullptr ? &regions[i] : &own[i], bytes);
    if (memory[i] == nullptr) {
      for (std::uint32_t k = 0; k < count; ++k) {
        scrypt_region_free(&own[k]);
      }
      return false;
    }
  }
  return true;
}

void scrypt_regions_release(scrypt_region* regions, scrypt_region* own, std::uint32_t count,
                            std::uint64_t bytes) {
  for (std::uint32_t i = 0; i < count; ++i) {
    scrypt_region_wipe(regions != nullptr ? &regions[i] : &own[i], bytes);
    scrypt_region_free(&own[i]);
  }
}

}  // namespace detail

std::int32_t scrypt_params_check(std::uint64_t n, std::uint32_t r, std::uint32_t p) {
  // RFC 7914 section 6: N a power of 2 above 1, r p below 2^30; and the
  // limits, checked in an order whose products cannot overflow.
  const bool ok = n >= 2 && (n & (n - 1)) == 0U && r != 0U && p != 0U &&
                  std::uint64_t{r} * p < (std::uint64_t{1} << 30) &&
                  n <= scrypt_max_memory / 128 / (std::uint64_t{r} * p) &&
                  n * r * p <= scrypt_max_work;
  return ok ? 0 : -1;
}

std::int32_t scrypt_derive(scrypt_region* region, const std::uint8_t* password,
                           std::uint32_t password_length, const std::uint8_t* salt,
                           std::uint32_t salt_length, std::uint64_t n, std::uint32_t r,
                           std::uint32_t p, std::uint8_t* out, std::uint32_t out_length) {
  const scrypt_input input{password, password_length, salt, salt_length};
  return scrypt_derive_many(region, &input, 1, n, r, p, out, out_length);
}

std::int32_t scrypt_derive_many(scrypt_region* regions, const scrypt_input* inputs,
                                std::uint32_t count, std::uint64_t n, std::uint32_t r,
                                std::uint32_t p, std::uint8_t* out, std::uint32_t out_length) {
  if (count == 0 || count > scrypt_many_max || scrypt_params_check(n, r, p) != 0 ||
      out_length == 0) {
    return -1;
  }
  const std::uint64_t b_size = std::uint64_t{128} * r * p;
  const std::uint64_t v_size = std::uint64_t{128} * r * n;
  const std::uint64_t xy_size = std::uint64_t{256} * r;
  const std::uint64_t total = b_size + v_size + xy_size;

  scrypt_region own[scrypt_many_max];
  std::uint8_t* m[scrypt_many_max];
  if (!detail::scrypt_regions_reserve(regions, own, count, total, m)) {
    return -1;
  }
  detail::smix_job jobs[scrypt_many_max]{};
  for (std::uint32_t i = 0; i < count; ++i) {
    // 1. B = PBKDF2-HMAC-SHA256(P, S, 1, p * 128 r).
    static_cast<void>(pbkdf2_hmac_sha256(inputs[i].password, inputs[i].password_length,
                                         inputs[i].salt, inputs[i].salt_length, 1, m[i],
                                         static_cast<std::uint32_t>(b_size)));
    jobs[i] = {m[i],
               reinterpret_cast<std::uint32_t*>(m[i] + b_size),
               reinterpret_cast<std::uint32_t*>(m[i] + b_size + v_size),
               nullptr,
               nullptr,
               static_cast<std::uint32_t>(n),
               r,
               p,
               0,
               0};
  }
  // 2. B_i = scryptROMix(r, B_i, N) for each i.
  detail::smix_run_many(jobs, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // 3. DK = PBKDF2-HMAC-SHA256(P, B, 1, dkLen).
    static_cast<void>(pbkdf2_hmac_sha256(inputs[i].password, inputs[i].password_length, m[i],
                                         static_cast<std::uint32_t>(b_size), 1,
                                         out + std::uint64_t{i} * out_length, out_length));
  }
  detail::scrypt_regions_release(regions, own, count, total);
  return 0;
}

}  // namespace schemehash
