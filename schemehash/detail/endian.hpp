#pragma once

// Fixed byte order for 32- and 64-bit words, whatever the host's own order.
// Built from shifts, so they never cast a byte pointer to a word pointer; g++
// and clang++ compile each to a single load or store (plus a byte swap where
// needed).

#include <cstdint>

namespace schemehash::detail {

constexpr std::uint32_t load32_le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::uint32_t load32_be(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

constexpr void store32_le(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

constexpr void store32_be(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

constexpr std::uint64_t load64_le(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(load32_le(p)) |
         (static_cast<std::uint64_t>(load32_le(p + 4)) << 32);
}

constexpr std::uint64_t load64_be(const std::uint8_t* p) {
  return (static_cast<std::uint64_t>(load32_be(p)) << 32) |
         static_cast<std::uint64_t>(load32_be(p + 4));
}

constexpr void store64_le(std::uint8_t* p, std::uint64_t v) {
  store32_le(p, static_cast<std::uint32_t>(v));
  store32_le(p + 4, static_cast<std::uint32_t>(v >> 32));
}

constexpr void store64_be(std::uint8_t* p, std::uint64_t v) {
  store32_be(p, static_cast<std::uint32_t>(v >> 32));
  store32_be(p + 4, static_cast<std::uint32_t>(v));
}

// Rotations by 0 to 31 (63) bits; the masked shift keeps a rotation by 0
// defined.
constexpr std::uint32_t rotl32(std::uint32_t x, unsigned n) {
  return (x << n) | (x >> ((32U - n) & 31U));
}

constexpr std::uint32_t rotr32(std::uint32_t x, unsigned n) {
  return (x >> n) | (x << ((32U - n) & 31U));
}

constexpr std::uint64_t rotl64(std::uint64_t x, unsigned n) {
  return (x << n) | (x >> ((64U - n) & 63U));
}

constexpr std::uint64_t rotr64(std::uint64_t x, unsigned n) {
  return (x >> n) | (x << ((64U - n) & 63U));
}

}  // namespace schemehash::detail
