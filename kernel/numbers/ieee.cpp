// The IEEE double environment: byte order check, special values and constants built from their
// bit patterns, and classification by the high word.
#include "kernel/numbers/ieee.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kernel/core/errors.h"
#include "kernel/numbers/messages.h"

// Builds the special doubles and constants from fixed bit patterns and sorts doubles into
// infinities and NaNs by their upper bits. ieee_init must run before these globals are read, since
// until then they hold zero. It checks the byte order, fills the globals, then passes four of them
// through the classifiers and stops with a system error on a mismatch.
double PosInfinity;
double NegInfinity;
double QuietNaN;
double SignalNaN;
double ieee_pi;
double ieee_catalan;
double ieee_euler_gamma;

namespace {

// A double stored byte by byte, least significant byte first, from its 64-bit pattern.
double from_bytes(std::uint64_t bits) {
  // Shifting fixes the byte order whatever the host, so the result is right on a little-endian
  // machine, which ieee_init checks before calling this.
  std::array<unsigned char, 8> bytes;
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
  return std::bit_cast<double>(bytes);
}

std::uint32_t high_word(double x) {
  return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(x) >> 32);
}

// Holds for infinities as well as NaNs; the callers tell them apart by mantissa bits.
bool exponent_all_ones(std::uint32_t high) { return (high & 0x7ff00000u) == 0x7ff00000u; }

[[noreturn]] void self_test_failed(const char* name, double value) {
  char text[160];
  int n = std::snprintf(text, sizeof text, number_messages::ieee_failure_format, name, value, 0);
  auto bytes = std::bit_cast<std::array<unsigned char, 8>>(value);
  // Bytes follow the formatted text in memory order: positive infinity would end in
  // 000000000000F07F.
  for (unsigned char b : bytes) n += std::snprintf(text + n, sizeof text - n, "%02X", b);
  system_error(text);
}

}  // namespace

bool is_pos_infinity(double x) { return (high_word(x) >> 16) == 0x7ff0u; }
bool is_neg_infinity(double x) { return (high_word(x) >> 16) == 0xfff0u; }

bool is_quiet_nan(double x) {
  std::uint32_t h = high_word(x);
  // Bit 19 of the high word is the top mantissa bit, which marks a NaN as quiet.
  return exponent_all_ones(h) && (h & (1u << 19)) != 0;
}

bool is_signal_nan(double x) {
  std::uint32_t h = high_word(x);
  // Bit 18 must be set because an infinity has bits 18 and 19 both clear. SignalNaN has high word
  // 0x7FF7FFFF and passes.
  return exponent_all_ones(h) && (h & (1u << 19)) == 0 && (h & (1u << 18)) != 0;
}

void ieee_init() {
  int one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  if (first != 1 || std::endian::native != std::endian::little)
    system_error(number_messages::big_endian);
  PosInfinity = from_bytes(0x7FF0000000000000u);
  NegInfinity = from_bytes(0xFFF0000000000000u);
  QuietNaN = from_bytes(0x7FFC000000000000u);
  SignalNaN = from_bytes(0x7FF7FFFFFFFFFFFFu);
  ieee_pi = from_bytes(0x400921FB54442D18u);
  ieee_catalan = from_bytes(0x3FED4F9713E8135Du);
  ieee_euler_gamma = from_bytes(0x3FE2788CFC6FB619u);
  if (!is_pos_infinity(PosInfinity)) self_test_failed("PosInfinity", PosInfinity);
  if (!is_neg_infinity(NegInfinity)) self_test_failed("NegInfinity", NegInfinity);
  if (!is_signal_nan(SignalNaN)) self_test_failed("SignalNaN", SignalNaN);
  if (!is_quiet_nan(QuietNaN)) self_test_failed("QuietNaN", QuietNaN);
}
