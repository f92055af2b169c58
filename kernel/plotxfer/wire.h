// Fixed-width fields of the plot transfer, little-endian on the pipe whatever the host.
#pragma once

#include <bit>
#include <cstdint>

// Turns integers and doubles into bytes, lowest byte first, and back by shifting unsigned bit
// patterns, so that 258 becomes 2, 1, 0, 0 on either kind of host.
inline void wire_put_int(unsigned char* to, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) to[i] = static_cast<unsigned char>(bits >> (8 * i));
}

inline std::int32_t wire_get_int(const unsigned char* from) {
  std::uint32_t bits = 0;
  // Widened to unsigned first, since a byte of 128 or more shifted by 24 would not fit a signed
  // int.
  for (int i = 0; i < 4; ++i) bits |= std::uint32_t{from[i]} << (8 * i);
  return static_cast<std::int32_t>(bits);
}

inline void wire_put_double(unsigned char* to, double value) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) to[i] = static_cast<unsigned char>(bits >> (8 * i));
}

inline double wire_get_double(const unsigned char* from) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= std::uint64_t{from[i]} << (8 * i);
  return std::bit_cast<double>(bits);
}
