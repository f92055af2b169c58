// Integer DAGs to and from machine integers.
#include <cstring>
#include <string>

#include "kernel/numbers/integer.h"

// Builds the magnitude from the most significant word down, so words 2345 and 1 give 1 * 10000 +
// 2345 = 12345. Null, a non-integer or overflow returns false and leaves *value untouched; -2^63
// is refused too, since its magnitude does not fit.
bool integer_to_i64(Dag x, std::int64_t* value) {
  if (!x || (x.type() != INTPOS && x.type() != INTNEG)) return false;
  std::int64_t magnitude = 0;
  for (std::uint32_t i = x.length() - 1; i >= 1; --i) {
    if (__builtin_mul_overflow(magnitude, std::int64_t{INTEGER_BASE}, &magnitude) ||
        __builtin_add_overflow(magnitude, static_cast<std::int64_t>(x[i]), &magnitude))
      return false;
  }
  *value = x.type() == INTNEG ? -magnitude : magnitude;
  return true;
}

std::int64_t integer_to_i64_saturating(Dag x, std::int64_t limit) {
  std::int64_t magnitude = 0;
  for (std::uint32_t i = x.length() - 1; i >= 1; --i) {
    std::int64_t digit = static_cast<std::int32_t>(x[i]);
    // Dividing the limit first keeps the multiplication below from overflowing.
    if (magnitude > (limit - digit) / INTEGER_BASE) {
      magnitude = limit;
      break;
    }
    magnitude = magnitude * INTEGER_BASE + digit;
  }
  // Needed when limit is below the top digit: with limit 5 and digit 7, (5 - 7) / 10000 truncates
  // to 0, so 7 passes the test above.
  if (magnitude > limit) magnitude = limit;
  return x.type() == INTNEG ? -magnitude : magnitude;
}

Dag integer_from_i64(std::int64_t v) {
  if (v >= INT32_MIN && v <= INT32_MAX) return make_integer(static_cast<std::int32_t>(v));
  // The text route never negates v, which would overflow for INT64_MIN.
  std::string digits = std::to_string(v);
  bool negative = digits[0] == '-';
  const char* start = digits.c_str() + (negative ? 1 : 0);
  return integer_from_decimal(start, std::strlen(start), negative);
}
