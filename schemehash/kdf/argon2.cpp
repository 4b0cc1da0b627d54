#include "schemehash/kdf/argon2.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <thread>

#include "schemehash/codec/base64.hpp"
#include "schemehash/detail/cpu.hpp"
#include "schemehash/detail/ct_compare.hpp"
#include "schemehash/detail/decimal.hpp"
#include "schemehash/detail/dispatch.hpp"
#include "schemehash/detail/endian.hpp"
#include "schemehash/digest/blake2b.hpp"
#include "schemehash/digest/detail/vector_clear.hpp"
#include "schemehash/kdf/detail/argon2_kernel.hpp"
#include "schemehash/support/bytes.hpp"

namespace schemehash {

namespace {

using detail::argon2_block;
using detail::argon2_kernel;
using detail::load64_le;
using detail::rotr64;
using detail::store32_le;
using detail::store64_le;

constexpr std::uint32_t argon2_block_length = 1024;
// RFC 9106, section 3.4: a pass is four slices, one segment of each lane.
constexpr std::uint32_t argon2_slices = 4;
// RFC 9106, section 3.4.1.2: one address block gives 128 pairs (J_1, J_2).
constexpr std::uint32_t argon2_addresses_per_block = 128;

// RFC 9106, section 3.6: the multiply-add of GB,
// a + b + 2 * trunc(a) * trunc(b) modulo 2^64, trunc taking the low 32 bits.
[[gnu::always_inline]] inline std::uint64_t argon2_mix_add(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t low = 0xffffffffU;
  return a + b + 2U * ((a & low) * (b & low));
}

// RFC 9106, section 3.6: GB(a, b, c, d), rotations by 32, 24, 16 and 63.
template <unsigned A, unsigned B, unsigned C, unsigned D>
[[gnu::always_inline]] inline void argon2_gb(std::uint64_t* v) {
  v[A] = argon2_mix_add(v[A], v[B]);
  v[D] = rotr64(v[D] ^ v[A], 32);
  v[C] = argon2_mix_add(v[C], v[D]);
  v[B] = rotr64(v[B] ^ v[C], 24);
  v[A] = argon2_mix_add(v[A], v[B]);
  v[D] = rotr64(v[D] ^ v[A], 16);
  v[C] = argon2_mix_add(v[C], v[D]);
  v[B] = rotr64(v[B] ^ v[C], 63);
}

// RFC 9106, section 3.6: the permutation P on sixteen words v_0..v_15 (its
// eight 16-byte inputs A_i = v_{2i+1} || v_{2i}), GB on the columns and then
// the diagonals of the 4x4 matrix, as BLAKE2b's round without a message.
[[gnu::always_inline]] inline void argon2_permute(std::uint64_t* v) {
  argon2_gb<0, 4, 8, 12>(v);
  argon2_gb<1, 5, 9, 13>(v);
  argon2_gb<2, 6, 10, 14>(v);
  argon2_gb<3, 7, 11, 15>(v);
  argon2_gb<0, 5, 10, 15>(v);
  argon2_gb<1, 6, 11, 12>(v);
  argon2_gb<2, 7, 8, 13>(v);
  argon2_gb<3, 4, 9, 14>(v);
}

}  // namespace

namespace detail {

// RFC 9106, section 3.5: R = X ^ Y as 64 registers R_0..R_63 of 16 bytes
// (words 2i and 2i + 1); P on each row of eight registers (R_8r..R_8r+7,
// words 16r..16r+15), then on each column (R_c, R_c+8, ..., R_c+56, words
// 2c + 16k and 2c + 16k + 1), giving Z; G(X, Y) = Z ^ R.
void argon2_compress_portable(argon2_block* out, const argon2_block* x, const argon2_block* y,
                              bool xor_into) {
  argon2_block r;
  argon2_block q;
  for (unsigned i = 0; i < 128; ++i) {
    r.v[i] = x->v[i] ^ y->v[i];
    q.v[i] = r.v[i];
  }
  for (unsigned row = 0; row < 8; ++row) {
    argon2_permute(q.v + 16 * row);
  }
  for (unsigned col = 0; col < 8; ++col) {
    std::uint64_t v[16];
    for (unsigned k = 0; k < 16; ++k) {
      v[k] = q.v[16 * (k / 2) + 2 * col + (k & 1U)];
    }
    argon2_permute(v);
    for (unsigned k = 0; k < 16; ++k) {
      q.v[16 * (k / 2) + 2 * col + (k & 1U)] = v[k];
    }
  }
  if (xor_into) {
    for (unsigned i = 0; i < 128; ++i) {
      out->v[i] ^= q.v[i] ^ r.v[i];
    }
  } else {
    for (unsigned i = 0; i < 128; ++i) {
      out->v[i] = q.v[i] ^ r.v[i];
    }
  }
  mem_zero(&r, sizeof r);
  mem_zero(&q, sizeof q);
}

}  // namespace detail

namespace {

using argon2_compress_fn = void (*)(argon2_block*, const argon2_block*, const argon2_block*, bool);

constexpr detail::kernel_entry<argon2_kernel, argon2_compress_fn> argon2_kernels[] = {
    {argon2_kernel::portable, detail::argon2_compress_portable, nullptr},
#if defined(SCHEMEHASH_HAVE_ARGON2_AVX2)
    {argon2_kernel::avx2, detail::argon2_compress_avx2,
     [] { return detail::cpu_has({detail::cpu_feature::avx2}); }},
#endif
};

// A fixed pair of blocks through G, then the result through G with one of
// them and XORed into itself (the output aliasing an input): the words
// folded into one must give the value the portable kernel gives, which the
// RFC 9106 vectors check.
bool argon2_known_answer(argon2_compress_fn compress) {
  argon2_block x;
  argon2_block y;
  argon2_block z;
  for (unsigned i = 0; i < 128; ++i) {
    x.v[i] = 0x9e3779b97f4a7c15U * (i + 1);
    y.v[i] = ~x.v[i] ^ (std::uint64_t{i} << 40);
  }
  compress(&z, &x, &y, false);
  compress(&z, &x, &z, true);
  std::uint64_t fold = 0;
  for (unsigned i = 0; i < 128; ++i) {
    fold = detail::rotl64(fold, 7) ^ z.v[i];
  }
  return fold == 0x561504a312e9ab29U;
}

constinit detail::kernel_dispatch argon2_dispatch{argon2_kernels, argon2_known_answer};

}  // namespace

namespace detail {

bool argon2_kernel_available(argon2_kernel kernel) { return argon2_dispatch.available(kernel); }

bool argon2_force_kernel(argon2_kernel kernel) { return argon2_dispatch.force(kernel); }

argon2_kernel argon2_active_kernel() { return argon2_dispatch.active(); }

}  // namespace detail

namespace {

void blake2b_put32(blake2b_ctx* c, std::uint32_t v) {
  std::uint8_t b[4];
  store32_le(b, v);
  blake2b_update(c, b, 4);
}

// RFC 9106, section 3.3: the variable-length hash H'^T(A), T = `out_length`
// bytes of output. Up to 64 bytes it is H^T(LE32(T) || A); beyond, the
// first 32 bytes of each of V_1 = H^64(LE32(T) || A), V_2 = H^64(V_1), ...,
// V_r, and then all of V_{r+1} = H^(T - 32r)(V_r), r = ceil(T / 32) - 2.
void argon2_hprime(std::uint8_t* out, std::uint32_t out_length, const std::uint8_t* a,
                   std::uint32_t a_length) {
  blake2b_ctx c;
  if (out_length <= blake2b_digest_length) {
    static_cast<void>(blake2b_init_keyed(&c, out_length, nullptr, 0));
    blake2b_put32(&c, out_length);
    blake2b_update(&c, a, a_length);
    blake2b_final(out, &c);
    return;
  }
  std::uint8_t v[blake2b_digest_length];
  blake2b_init(&c);
  blake2b_put32(&c, out_length);
  blake2b_update(&c, a, a_length);
  blake2b_final(v, &c);
  mem_copy(out, 32, v);
  std::uint32_t done = 32;
  while (out_length - done > blake2b_digest_length) {
    blake2b_init(&c);
    blake2b_update(&c, v, blake2b_digest_length);
    blake2b_final(v, &c);
    mem_copy(out + done, 32, v);
    done += 32;
  }
  static_cast<void>(blake2b_init_keyed(&c, out_length - done, nullptr, 0));
  blake2b_update(&c, v, blake2b_digest_length);
  blake2b_final(out + done, &c);
  mem_zero(v, sizeof v);
}

struct argon2_instance {
  argon2_block* memory;
  argon2_compress_fn compress;
  argon2_type type;
  std::uint32_t passes;
  std::uint32_t lanes;
  std::uint32_t blocks;          // m'
  std::uint32_t lane_length;     // q = m' / p
  std::uint32_t segment_length;  // q / 4
};

// RFC 9106, section 3.4.1.2: the address block for the counter `counter`,
// G(ZERO, G(ZERO, Z)), Z = LE64(r) || LE64(l) || LE64(sl) || LE64(m') ||
// LE64(t) || LE64(y) || LE64(i) || ZERO(968).
void argon2_addresses(const argon2_instance& in, argon2_block* address, argon2_block* input,
                      const argon2_block* zero, std::uint64_t counter) {
  input->v[6] = counter;
  in.compress(address, zero, input, false);
  in.compress(address, zero, address, false);
}

// One segment: the blocks of slice `slice` in lane `lane` during pass
// `pass` (RFC 9106, sections 3.2 and 3.4).
void argon2_fill_segment(const argon2_instance& in, std::uint32_t pass, std::uint32_t slice,
                         std::uint32_t lane) {
  const bool independent =
      in.type == argon2_type::i || (in.type == argon2_type::id && pass == 0 && slice < 2);
  argon2_block address;
  argon2_block input;
  argon2_block zero;
  if (independent) {
    mem_zero(&input, sizeof input);
    mem_zero(&zero, sizeof zero);
    input.v[0] = pass;
    input.v[1] = lane;
    input.v[2] = slice;
    input.v[3] = in.blocks;
    input.v[4] = in.passes;
    input.v[5] = static_cast<std::uint64_t>(in.type);
  }

  // The first two blocks of every lane come from H' (section 3.2, steps 3
  // and 4).
  const std::uint32_t first = pass == 0 && slice == 0 ? 2 : 0;
  argon2_block* lane_blocks = in.memory + std::uint64_t{lane} * in.lane_length;
  for (std::uint32_t index = first; index < in.segment_length; ++index) {
    const std::uint32_t current = slice * in.segment_length + index;
    const std::uint32_t previous = current == 0 ? in.lane_length - 1 : current - 1;

    std::uint64_t pseudo_random = 0;
    if (independent) {
      if (index == first || index % argon2_addresses_per_block == 0) {
        argon2_addresses(in, &address, &input, &zero, index / argon2_addresses_per_block + 1);
      }
      pseudo_random = address.v[index % argon2_addresses_per_block];
    } else {
      pseudo_random = lane_blocks[previous].v[0];
    }
    const std::uint64_t j1 = pseudo_random & 0xffffffffU;
    const auto j2 = static_cast<std::uint32_t>(pseudo_random >> 32);

    // Section 3.4.2: the lane, the size of the reference set W and the
    // position of its first block.
    const std::uint32_t ref_lane = pass == 0 && slice == 0 ? lane : j2 % in.lanes;
    const bool same_lane = ref_lane == lane;
    const std::uint32_t finished =
        pass == 0 ? slice * in.segment_length : in.lane_length - in.segment_length;
    const std::uint32_t area = same_lane ? finished + index - 1 : finished - (index == 0 ? 1U : 0U);
    const std::uint64_t x = (j1 * j1) >> 32;
    const std::uint64_t y = (area * x) >> 32;
    const auto relative = static_cast<std::uint32_t>(area - 1 - y);
    const std::uint32_t start =
        pass == 0 || slice == argon2_slices - 1 ? 0 : (slice + 1) * in.segment_length;
    const std::uint32_t ref_index = (start + relative) % in.lane_length;

    in.compress(lane_blocks + current, lane_blocks + previous,
                in.memory + std::uint64_t{ref_lane} * in.lane_length + ref_index, pass != 0);
  }
  if (independent) {
    mem_zero(&address, sizeof address);
  }
}

// Every segment of one slice. Lanes are dealt round-robin to `threads`
// threads, the calling one among them; a thread that cannot be started
// leaves its lanes to the calling thread. All are joined before return, so
// that the next slice sees every block of this one.
void argon2_fill_slice(const argon2_instance& in, std::uint32_t pass, std::uint32_t slice,
                       std::uint32_t threads) {
  auto run = [&in, pass, slice, threads](std::uint32_t k) {
    for (std::uint32_t lane = k; lane < in.lanes; lane += threads) {
      argon2_fill_segment(in, pass, slice, lane);
    }
  };
  std::thread workers[argon2_max_lanes];
  bool started[argon2_max_lanes] = {};
  for (std::uint32_t k = 1; k < threads; ++k) {
    try {
      workers[k] = std::thread(run, k);
      started[k] = true;
    } catch (...) {
      started[k] = false;
    }
  }
  run(0);
  for (std::uint32_t k = 1; k < threads; ++k) {
    if (started[k]) {
      workers[k].join();
    } else {
      run(k);
    }
  }
}

// Asks the kernel to back the whole 2 MiB pages inside the work area with
// huge pages where it does so only on request (Linux's transparent huge
// pages in "madvise" mode): the references land anywhere in the area, and
// with 4 KiB pages nearly every one of them misses the TLB. Only advice:
// where it is refused or unknown nothing changes.
void argon2_ask_for_huge_pages(void* memory, std::uint32_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = std::uintptr_t{1} << 21;
  const auto begin = (reinterpret_cast<std::uintptr_t>(memory) + huge - 1) & ~(huge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(huge - 1);
  if (end > begin) {
    static_cast<void>(::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE));
  }
#else
  static_cast<void>(memory);
  static_cast<void>(bytes);
#endif
}

bool argon2_params_valid(const argon2_params* p, std::uint32_t tag_length) {
  return p->lanes >= 1 && p->lanes <= argon2_max_lanes && p->passes >= 1 &&
         p->passes <= argon2_max_passes && p->memory_kib <= argon2_max_memory_kib &&
         p->memory_kib >= 8U * p->lanes && tag_length >= argon2_min_tag_length &&
         (p->type == argon2_type::d || p->type == argon2_type::i || p->type == argon2_type::id);
}

// Clears the vector registers on the calling thread at the end of a
// derivation, so that no block of the work area stays in them: the AVX2
// kernel's whole ymm registers, or the xmm registers that the compiler's
// own code (the copies, BLAKE2b) used.
void clear_vector_registers(argon2_compress_fn compress) {
#if defined(SCHEMEHASH_HAVE_ARGON2_AVX2)
  if (compress == detail::argon2_compress_avx2) {
    detail::argon2_clear_avx2();
    return;
  }
#endif
  static_cast<void>(compress);
#if defined(__SSE2__)
  detail::clear_sse_registers();
#endif
}

}  // namespace

std::int32_t argon2_derive(const argon2_params* params, const std::uint8_t* password,
                           std::uint32_t password_length, std::uint8_t* tag,
                           std::uint32_t tag_length) {
  if (!argon2_params_valid(params, tag_length)) {
    return -1;
  }
  argon2_instance in;
  in.type = params->type;
  in.passes = params->passes;
  in.lanes = params->lanes;
  in.blocks = params->memory_kib / (argon2_slices * in.lanes) * (argon2_slices * in.lanes);
  in.lane_length = in.blocks / in.lanes;
  in.segment_length = in.lane_length / argon2_slices;
  const std::uint32_t bytes = in.blocks * argon2_block_length;
  in.memory = static_cast<argon2_block*>(
      ::operator new (bytes, std::align_val_t{alignof(argon2_block)}, std::nothrow));
  if (in.memory == nullptr) {
    return -1;
  }
  in.compress = argon2_dispatch.kernel();
  argon2_ask_for_huge_pages(in.memory, bytes);

  // RFC 9106, section 3.2, step 1: H_0.
  std::uint8_t seed[blake2b_digest_length + 8];
  blake2b_ctx c;
  blake2b_init(&c);
  blake2b_put32(&c, in.lanes);
  blake2b_put32(&c, tag_length);
  blake2b_put32(&c, params->memory_kib);
  blake2b_put32(&c, in.passes);
  blake2b_put32(&c, argon2_version);
  blake2b_put32(&c, static_cast<std::uint32_t>(in.type));
  blake2b_put32(&c, password_length);
  blake2b_update(&c, password, password_length);
  blake2b_put32(&c, params->salt_length);
  blake2b_update(&c, params->salt, params->salt_length);
  blake2b_put32(&c, params->secret_length);
  blake2b_update(&c, params->secret, params->secret_length);
  blake2b_put32(&c, params->associated_data_length);
  blake2b_update(&c, params->associated_data, params->associated_data_length);
  blake2b_final(seed, &c);

  // Steps 3 and 4: B[i][0] = H'^1024(H_0 || LE32(0) || LE32(i)) and
  // B[i][1] = H'^1024(H_0 || LE32(1) || LE32(i)).
  std::uint8_t block_bytes[argon2_block_length];
  for (std::uint32_t lane = 0; lane < in.lanes; ++lane) {
    for (std::uint32_t j = 0; j < 2; ++j) {
      store32_le(seed + blake2b_digest_length, j);
      store32_le(seed + blake2b_digest_length + 4, lane);
      argon2_hprime(block_bytes, argon2_block_length, seed, sizeof seed);
      argon2_block* b = in.memory + std::uint64_t{lane} * in.lane_length + j;
      for (unsigned k = 0; k < 128; ++k) {
        b->v[k] = load64_le(block_bytes + 8 * k);
      }
    }
  }

  // Steps 5 and 6: the passes, slice by slice.
  std::uint32_t threads = 1;
  if (in.lanes > 1) {
    const unsigned hardware = std::thread::hardware_concurrency();
    threads = hardware == 0 ? 1 : (hardware < in.lanes ? hardware : in.lanes);
  }
  for (std::uint32_t pass = 0; pass < in.passes; ++pass) {
    for (std::uint32_t slice = 0; slice < argon2_slices; ++slice) {
      argon2_fill_slice(in, pass, slice, threads);
    }
  }

  // Step 7: C, the XOR of every lane's last block, and the tag H'^T(C).
  argon2_block* last = in.memory + in.lane_length - 1;
  for (std::uint32_t lane = 1; lane < in.lanes; ++lane) {
    const argon2_block* other =
        in.memory + std::uint64_t{lane} * in.lane_length + in.lane_length - 1;
    for (unsigned k = 0; k < 128; ++k) {
      last->v[k] ^= other->v[k];
    }
  }
  for (unsigned k = 0; k < 128; ++k) {
    store64_le(block_bytes + 8 * k, last->v[k]);
  }
  argon2_hprime(tag, tag_length, block_bytes, argon2_block_length);

  mem_zero(block_bytes, sizeof block_bytes);
  mem_zero(seed, sizeof seed);
  mem_zero(in.memory, bytes);
  ::operator delete (in.memory, std::align_val_t{alignof(argon2_block)});
  clear_vector_registers(in.compress);
  return 0;
}

namespace {

const char* argon2_type_name(argon2_type type) {
  switch (type) {
    case argon2_type::d:
      return "argon2d";
    case argon2_type::i:
      return "argon2i";
    case argon2_type::id:
      return "argon2id";
  }
  return "";
}

// Appends `text` (NUL-terminated) or a decimal number at `*at`, if it fits
// before `cap`; false when it does not.
bool put_text(char* out, std::uint32_t cap, std::uint32_t* at, const char* text) {
  for (; *text != '\0'; ++text) {
    if (*at >= cap) {
      return false;
    }
    out[(*at)++] = *text;
  }
  return true;
}

bool put_number(char* out, std::uint32_t cap, std::uint32_t* at, std::uint32_t v) {
  char text[detail::decimal_max_chars + 1U];
  text[detail::decimal_write(v, text)] = '\0';
  return put_text(out, cap, at, text);
}

// Reads `prefix` at `*p` and moves past it; false when the text differs.
bool take(const char** p, const char* prefix) {
  const char* s = *p;
  for (; *prefix != '\0'; ++prefix, ++s) {
    if (*s != *prefix) {
      return false;
    }
  }
  *p = s;
  return true;
}

}  // namespace

std::int32_t argon2_phc_make(const argon2_params* params, const std::uint8_t* password,
                             std::uint32_t password_length, std::uint32_t tag_length, char* out,
                             std::uint32_t outcap) {
  if (outcap != 0) {
    out[0] = '\0';
  }
  if (params->salt_length < argon2_phc_min_salt_length ||
      params->salt_length > argon2_phc_max_salt_length || tag_length > argon2_phc_max_tag_length ||
      params->secret_length != 0 || params->associated_data_length != 0 ||
      !argon2_params_valid(params, tag_length)) {
    return -1;
  }
  // Everything but the tag first, so that a buffer too small costs no
  // derivation.
  std::uint32_t at = 0;
  const std::uint32_t salt_chars = base64_unpadded_length(params->salt_length);
  const std::uint32_t tag_chars = base64_unpadded_length(tag_length);
  const bool fits =
      put_text(out, outcap, &at, "$") &&
      put_text(out, outcap, &at, argon2_type_name(params->type)) &&
      put_text(out, outcap, &at, "$v=19$m=") && put_number(out, outcap, &at, params->memory_kib) &&
      put_text(out, outcap, &at, ",t=") && put_number(out, outcap, &at, params->passes) &&
      put_text(out, outcap, &at, ",p=") && put_number(out, outcap, &at, params->lanes) &&
      put_text(out, outcap, &at, "$") && salt_chars < outcap - at &&
      1U + tag_chars < outcap - at - salt_chars;
  if (!fits) {
    if (outcap != 0) {
      out[0] = '\0';
    }
    return -1;
  }
  std::uint8_t tag[argon2_phc_max_tag_length];
  if (argon2_derive(params, password, password_length, tag, tag_length) != 0) {
    out[0] = '\0';
    return -1;
  }
  at += static_cast<std::uint32_t>(
      base64_unpadded_encode(params->salt, params->salt_length, '+', out + at, outcap - at));
  out[at++] = '$';
  at += static_cast<std::uint32_t>(
      base64_unpadded_encode(tag, tag_length, '+', out + at, outcap - at));
  mem_zero(tag, tag_length);
  return static_cast<std::int32_t>(at);
}

namespace {

// The PHC string's fields, with the salt and stored tag decoded into
// `salt` and `tag` (argon2_phc_max_salt_length and argon2_phc_max_tag_length
// bytes): true when the string is exactly the form argon2_phc_read takes.
bool phc_parse(const char* phc, argon2_params* params, std::uint8_t* salt,
               std::uint32_t* tag_length, std::uint8_t* tag) {
  const char* p = phc;
  if (!take(&p, "$argon2")) {
    return false;
  }
  if (take(&p, "id$")) {
    params->type = argon2_type::id;
  } else if (take(&p, "i$")) {
    params->type = argon2_type::i;
  } else if (take(&p, "d$")) {
    params->type = argon2_type::d;
  } else {
    return false;
  }
  constexpr std::uint32_t any = 0xffffffffU;
  if (!take(&p, "v=19$m=") || !detail::decimal_read(&p, any, &params->memory_kib) ||
      !take(&p, ",t=") || !detail::decimal_read(&p, any, &params->passes) || !take(&p, ",p=") ||
      !detail::decimal_read(&p, any, &params->lanes) || !take(&p, "$")) {
    return false;
  }
  const std::uint32_t salt_chars = str_index(p, '$');
  if (p[salt_chars] != '$') {
    return false;
  }
  const char* tag_text = p + salt_chars + 1;
  const std::uint32_t tag_chars = str_index(tag_text, '$');
  if (tag_text[tag_chars] != '\0') {
    return false;
  }
  const std::int32_t salt_length =
      base64_unpadded_decode(p, salt_chars, '+', salt, argon2_phc_max_salt_length);
  const std::int32_t stored =
      base64_unpadded_decode(tag_text, tag_chars, '+', tag, argon2_phc_max_tag_length);
  if (salt_length < static_cast<std::int32_t>(argon2_phc_min_salt_length) ||
      stored < static_cast<std::int32_t>(argon2_min_tag_length)) {
    return false;
  }
  params->salt = salt;
  params->salt_length = static_cast<std::uint32_t>(salt_length);
  *tag_length = static_cast<std::uint32_t>(stored);
  return argon2_params_valid(params, *tag_length);
}

}  // namespace

std::int32_t argon2_phc_read(const char* phc, argon2_phc_setting* setting) {
  argon2_params params = {};
  std::uint8_t salt[argon2_phc_max_salt_length];
  std::uint8_t tag[argon2_phc_max_tag_length];
  std::uint32_t tag_length = 0;
  const bool readable = phc_parse(phc, &params, salt, &tag_length, tag);
  if (readable) {
    setting->type = params.type;
    setting->memory_kib = params.memory_kib;
    setting->passes = params.passes;
    setting->lanes = params.lanes;
    setting->salt_length = params.salt_length;
    setting->tag_length = tag_length;
  }
  mem_zero(salt, sizeof salt);
  mem_zero(tag, sizeof tag);
  return readable ? 0 : -1;
}

std::int32_t argon2_phc_check(const std::uint8_t* password, std::uint32_t password_length,
                              const char* phc) {
  argon2_params params = {};
  std::uint8_t salt[argon2_phc_max_salt_length];
  std::uint8_t stored[argon2_phc_max_tag_length];
  std::uint8_t fresh[argon2_phc_max_tag_length];
  std::uint32_t n = 0;
  std::int32_t result = -1;
  if (phc_parse(phc, &params, salt, &n, stored) &&
      argon2_derive(&params, password, password_length, fresh, n) == 0) {
    result = detail::ct_compare(fresh, stored, n);
  }
  mem_zero(fresh, sizeof fresh);
  mem_zero(stored, sizeof stored);
  mem_zero(salt, sizeof salt);
  return result;
}

}  // namespace schemehash
