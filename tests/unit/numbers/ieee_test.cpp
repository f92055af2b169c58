// The IEEE double environment: the special values and constants by their bits, and the
// classification by the high word.
#include <bit>
#include <cmath>

#include "tests/unit/numbers/numbers_fixture.h"

namespace {

using Ieee = NumbersTest;

// Both helpers copy the 64-bit pattern without converting the number, so a test can name one exact
// NaN or infinity and tell apart values that == cannot.
double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }
std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST_F(Ieee, ValuesHaveTheirBitPatterns) {
  ieee_init();
  ieee_init();  // a second start-up builds the same values
  // Infinities and NaNs are compared as bits because a NaN is unequal even to itself, so a
  // comparison of doubles would fail for the right value.
  EXPECT_EQ(bits_of(PosInfinity), 0x7FF0000000000000u);
  EXPECT_EQ(bits_of(NegInfinity), 0xFFF0000000000000u);
  EXPECT_EQ(bits_of(QuietNaN), 0x7FFC000000000000u);
  // The high word 7FF7FFFF has bit 19 clear and bit 18 set, which the classification below reads
  // as signalling; 7FFC0000 has both set and counts as quiet.
  EXPECT_EQ(bits_of(SignalNaN), 0x7FF7FFFFFFFFFFFFu);
  EXPECT_EQ(ieee_pi, 3.141592653589793);
  EXPECT_EQ(bits_of(ieee_catalan), 0x3FED4F9713E8135Du);
  EXPECT_EQ(ieee_euler_gamma, 0.5772156649015329);
  EXPECT_TRUE(std::isinf(PosInfinity) && PosInfinity > 0);
  EXPECT_TRUE(std::isnan(QuietNaN) && std::isnan(SignalNaN));
}

TEST_F(Ieee, ClassificationLooksAtTheHighWordOnly) {
  ieee_init();
  struct Case {
    std::uint64_t bits;
    bool pos_inf, neg_inf, quiet, signalling;
  } cases[] = {
      {0x7FF0000000000000u, true, false, false, false},
      {0x7FF0000000000001u, true, false, false, false},  // low word not examined
      {0xFFF0000000000000u, false, true, false, false},
      {0x7FF8000000000000u, false, false, true, false},
      {0xFFF8000000000000u, false, false, true, false},  // -NaN like +NaN
      {0x7FFC000000000000u, false, false, true, false},
      {0x7FF4000000000000u, false, false, false, true},
      {0xFFF7FFFFFFFFFFFFu, false, false, false, true},
      {0x7FF2000000000000u, false, false, false, false},  // NaN with neither bit 19 nor 18
      {0x3FF0000000000000u, false, false, false, false},
      {0x0000000000000000u, false, false, false, false},
  };
  // Each pattern goes through all four predicates, so a row also fails when a second class claims
  // the value. Bit 19 decides for quiet before bit 18 is considered: 7FFC0000 has both and must
  // not be signalling.
  for (const Case& c : cases) {
    double x = from_bits(c.bits);
    EXPECT_EQ(is_pos_infinity(x), c.pos_inf) << std::hex << c.bits;
    EXPECT_EQ(is_neg_infinity(x), c.neg_inf) << std::hex << c.bits;
    EXPECT_EQ(is_quiet_nan(x), c.quiet) << std::hex << c.bits;
    EXPECT_EQ(is_signal_nan(x), c.signalling) << std::hex << c.bits;
  }
}

}  // namespace
