// Integers to and from machine integers: exact where the value fits, saturating where asked.
#include <cstdint>
#include <string>

#include "kernel/core/names.h"
#include "tests/unit/numbers/numbers_fixture.h"

namespace {

using MachineIntegers = NumbersTest;

// These tests move values between integer DAGs and std::int64_t, starting from decimal text. The
// exact conversion reports by its return value whether the number fits and writes through a
// pointer, while the saturating one clamps the magnitude to a given limit and keeps the sign.
TEST_F(MachineIntegers, ExactWhereTheValueFitsAndRefusedBeyond) {
  struct Row {
    const char* text;
    bool fits;
  };
  const Row rows[] = {
      {"0", true}, {"-1", true}, {"9999", true}, {"10000", true}, {"-2147483649", true},
      {"1000000000000000000", true}, {"9223372036854775807", true},
      {"-9223372036854775807", true}, {"9223372036854775808", false},
      {"-9223372036854775809", false}, {"100000000000000000000000000", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // The 7 is a marker: a refused conversion must leave it in place.
    std::int64_t value = 7;
    ASSERT_EQ(integer_to_i64(Z(row.text), &value), row.fits);
    if (row.fits) {
      EXPECT_EQ(std::to_string(value), row.text);
      EXPECT_EQ(text_of(integer_from_i64(value)), row.text);
    } else {
      EXPECT_EQ(value, 7);  // untouched
    }
  }
  std::int64_t value = 0;
  EXPECT_FALSE(integer_to_i64(intern_name("x"), &value));
  EXPECT_FALSE(integer_to_i64(Dag(), &value));
  // The magnitude 2^63 has no positive 64-bit counterpart, so this value cannot be converted by
  // simply negating it first.
  EXPECT_EQ(text_of(integer_from_i64(INT64_MIN)), "-9223372036854775808");
}

TEST_F(MachineIntegers, SaturatingKeepsTheSignAndStopsAtTheLimit) {
  EXPECT_EQ(integer_to_i64_saturating(Z("123456789"), 1000), 1000);
  EXPECT_EQ(integer_to_i64_saturating(Z("-123456789"), 1000), -1000);
  EXPECT_EQ(integer_to_i64_saturating(Z("1000"), 1000), 1000);
  EXPECT_EQ(integer_to_i64_saturating(Z("999"), 1000), 999);
  EXPECT_EQ(integer_to_i64_saturating(Z("-5"), INT32_MAX), -5);
  const std::int64_t big_limit = std::int64_t{1} << 62;
  EXPECT_EQ(integer_to_i64_saturating(Z("1" + std::string(400, '0')), big_limit), big_limit);
  // This is 2^62 - 1, one below the limit, and must come back unclamped.
  EXPECT_EQ(integer_to_i64_saturating(Z("4611686018427387903"), big_limit), big_limit - 1);
}

}  // namespace
