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

// Values of up to 36 digits take the same steps in 128-bit words.
using Wide = unsigned __int128;
constexpr std::int32_t WIDE_DIGITS_MAX = 36;

Wide power_of_ten(std::int32_t k) {
  Wide p = 1;
  while (k-- > 0) p *= 10;
  return p;
}

std::int32_t decimal_digits(Wide v) {
  std::int32_t n = 0;
  for (; v > 0; v /= 10) ++n;
  return n;
}

Wide wide_isqrt(Wide x, std::int32_t a) {
  if (a <= 9) return static_cast<Wide>(machine_isqrt(static_cast<std::int32_t>(x)));
  std::int32_t s = (a - 1) / 4 * 4;
  Wide p = power_of_ten(s / 2);
  Wide top = x / p + (x % p / (p / 10) >= 5 ? 1 : 0);  // rounded at the first dropped digit
  Wide q = wide_isqrt(top, decimal_digits(top)) * power_of_ten(s / 4);
  return (x / q + q + 1) / 2;
}

// An integer made here, given back when it is replaced or goes out of scope; the shared small
// integers stay.
class Temp {
 public:
  explicit Temp(Dag d) : d_(d) {}
  Temp(const Temp&) = delete;
  Temp& operator=(const Temp&) = delete;
  ~Temp() { reset(); }
  Dag get() const { return d_; }
  void reset() {
    if (d_ && !d_.simplified()) dag_free(d_, static_cast<std::int32_t>(d_.length()));
    d_ = Dag();
  }

 private:
  Dag d_;
};

// floor(n / d) for d > 0.
Dag floor_quotient(Dag n, Dag d) {
  Dag quotient;
  Dag rest = integer_divrem(n, d, &quotient);
  bool inexact = !integer_is_zero(rest);
  if (rest != n) Temp release(rest);
  if (!is_negative_integer(n) || !inexact) return quotient;
  Temp q(quotient);
  return integer_subtract(q.get(), make_integer(1));
}

}  // namespace

Dag integer_isqrt(Dag x) {
  if (is_negative_integer(x)) return make_integer(0);
  std::int32_t a = static_cast<std::int32_t>(integer_ndigits(x));
  if (a <= 9) return make_integer(machine_isqrt(integer_to_int(x)));
  if (a <= WIDE_DIGITS_MAX) {
    Wide v = 0;
    for (std::uint32_t i = digit_count(x); i-- > 0;) v = v * INTEGER_BASE + static_cast<Wide>(digits(x)[i]);
    return integer_from_i64(static_cast<std::int64_t>(wide_isqrt(v, a)));
  }
  // The root of x rounded to its top a - s/2 digits, scaled by 10^t, is the guess q; the result
  // is one Newton step from it, floor((floor(x/q) + q + 1)/2). With q = r 10^t and
  // e = floor((x - q^2) / 10^t), the step is q + floor((e + r) / (2r)): x - q^2 is about as
  // long as q, so the division has half the digits that x / q would.
  std::int32_t s = (a - 1) / 4 * 4, t = s / 4;
  Temp top(integer_scale10_round(x, -s / 2));
  Temp r(integer_isqrt(top.get()));
  top.reset();
  Temp square(integer_multiply(r.get(), r.get()));
  Temp square_shifted(integer_scale10(square.get(), t));
  square.reset();
  Temp x_shifted(integer_scale10(x, -t));
  Temp e(integer_subtract(x_shifted.get(), square_shifted.get()));
  x_shifted.reset();
  square_shifted.reset();
  Temp numerator(integer_add(e.get(), r.get()));
  e.reset();
  Temp twice(integer_add(r.get(), r.get()));
  Temp step(floor_quotient(numerator.get(), twice.get()));
  numerator.reset();
  twice.reset();
  Temp guess(integer_scale10(r.get(), t));
  r.reset();
  return integer_add(guess.get(), step.get());
}
