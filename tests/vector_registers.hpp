#pragma once

// Reading and filling the vector registers around a call, for the tests that
// check that a kernel leaves no message word in them (vector_registers.cpp,
// built with the AVX-512 flags on x86 so that it can name every register; it
// runs an instruction only of the width asked for).

#include <cstdint>

namespace schemehash_test {

// The vector registers of this CPU as the library's own detection sees them:
// 64-byte zmm0-31 with AVX-512F, 32-byte ymm0-15 with AVX2, else 16-byte
// xmm0-15 (eight of each on 32-bit x86); none off x86, and none in a build
// with AddressSanitizer, whose runtime runs between a kernel's last
// instruction and its return (freeing the frame's poisoned stack) and uses
// the vector registers itself.
struct VectorRegisters {
  std::uint32_t count;
  std::uint32_t width;  // bytes
};
VectorRegisters vector_registers();

// Loads the `width` bytes at `junk` (64 of them) into every register of
// `regs`.
void fill_vector_registers(VectorRegisters regs, const std::uint8_t* junk);

// Stores every register of `regs` to `out`, register i at out + i * width
// (room for 32 * 64 bytes).
void read_vector_registers(VectorRegisters regs, std::uint8_t* out);

// Loads the 64 bytes at `p` into vector registers 1 and the highest one of
// `regs` and returns: what a kernel that clears nothing leaves behind, the
// control of those tests.
void leave_in_vector_registers(VectorRegisters regs, const std::uint8_t* p);

// The bytes of a dump of `regs` that are neither zero nor `junk`: what the
// registers that a kernel wrote and did not clear hold.
std::uint32_t bytes_left(const std::uint8_t* dump, VectorRegisters regs, std::uint8_t junk);

}  // namespace schemehash_test
