// The integer square root: machine Newton steps below ten digits, a scaled guess and one Newton
// step above.
#include "kernel/numbers/digits.h"
#include "kernel/numbers/integer.h"

using namespace numbers_detail;

namespace {

std::int32_t machine_isqrt(std::int32_t v) {
  if (v <= 20) return ((33 - v) * v + 76) / 83;
  // The rounded iteration settles on a fixed point for every value below 10^9 (checked for
  // all of them), never on a cycle.
  std::int32_t d = v / 83 + 1;
  for (;;) {
    std::int32_t c = static_cast<std::int32_t>((std::int64_t{v} / d + d + 1) / 2);
    if (c == d) return d;
    d = c;
  }
}

}  // namespace

Dag integer_isqrt(Dag x) {
  if (is_negative_integer(x)) return make_integer(0);
  std::int32_t a = static_cast<std::int32_t>(integer_ndigits(x));
  if (a <= 9) return make_integer(machine_isqrt(integer_to_int(x)));
  std::int32_t s = (a - 1) / 4 * 4;
  Dag q = integer_scale10_round(integer_isqrt(integer_scale10_round(x, -s / 2)), s / 4);
  Dag quotient;
  integer_divrem(x, q, &quotient);
  Dag sum = integer_add(integer_add(quotient, q), make_integer(1));
  Dag half;
  integer_divrem(sum, make_integer(2), &half);
  return half;
}
