// Software-float arithmetic: sums, products, quotients, integer powers and square roots of
// decimal floats, each rounded once to Digits.
#include "kernel/numbers/float.h"

#include "kernel/core/errors.h"
#include "kernel/eval/eval.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/messages.h"
#include "kernel/numbers/rational.h"

namespace {

// Without an activation (a layer tested alone) Digits is this word.
std::int32_t digits_without_activation = FLOAT_DIGITS_DEFAULT;

Word digits_activation() {
  if (error_current_frame == nullptr) return 0;
  return eval_current_activation();
}

inline Dag mantissa_of(Dag f) { return f.op(1); }
inline std::int32_t exponent_of(Dag f) { return integer_to_int(f.op(2)); }
inline std::int32_t ndigits(Dag m) { return static_cast<std::int32_t>(integer_ndigits(m)); }

Dag make_float(Dag mantissa, std::int64_t exponent) {
  if (exponent < INT32_MIN || exponent > INT32_MAX) kernel_error(number_messages::too_large_in_context);
  return new_float(mantissa, make_integer(static_cast<std::int32_t>(exponent)));
}

// A float rounded to D digits; again when the rounding carried into one more digit.
Dag round_float(Dag x, std::int32_t d) {
  for (;;) {
    Dag m = mantissa_of(x);
    std::int32_t e = ndigits(m);
    if (e <= d) return x;
    x = make_float(integer_scale10_round(m, d - e), std::int64_t{exponent_of(x)} + e - d);
  }
}

// a / b rounded once to D digits, times 10^shift: the quotient is long-divided from a scaled up
// by at least `guard` digits beyond D, so its truncated digits are exact and the first dropped
// one decides the rounding. (A longer a is never rounded first: that would round twice.)
Dag rounded_quotient(Dag a, Dag b, std::int32_t d, std::int32_t guard, std::int64_t shift) {
  std::int64_t e = std::int64_t{ndigits(b)} + d - ndigits(a) + guard;
  if (e < 0) e = 0;
  Dag q = integer_scale10(a, static_cast<std::int32_t>(e));
  Dag h;
  integer_divrem(q, b, &h);
  std::int32_t l = ndigits(h);
  Dag rounded = make_float(integer_scale10_round(h, d - l), std::int64_t{l} - d - e + shift);
  return round_float(rounded, d);
}

std::int32_t checked_digits() {
  std::int32_t d = float_digits();
  if (d <= 0) kernel_error(number_messages::digits_not_positive);
  return d;
}

Dag float_one() { return evalf_number(make_integer(1)); }

}  // namespace

std::int32_t float_digits() {
  Word act = digits_activation();
  if (act == 0) return digits_without_activation;
  Dag digits(eval_activation_word(act, ACT_DIGITS));
  std::int64_t value;
  if (!digits || !integer_to_i64(digits, &value) || value > FLOAT_DIGITS_MAX) return FLOAT_DIGITS_DEFAULT;
  return static_cast<std::int32_t>(value);
}

DigitsScope::DigitsScope(std::int32_t digits) : activation_(digits_activation()) {
  if (activation_ == 0) {
    saved_without_activation_ = digits_without_activation;
    digits_without_activation = digits;
    return;
  }
  saved_ = Dag(eval_activation_word(activation_, ACT_DIGITS));
  eval_activation_word(activation_, ACT_DIGITS) = make_integer(digits).ref;
}

DigitsScope::~DigitsScope() {
  if (activation_ == 0) digits_without_activation = saved_without_activation_;
  else eval_activation_word(activation_, ACT_DIGITS) = saved_.get().ref;
}

bool float_is_zero_value(Dag x) { return x.type() == FLOAT && integer_is_zero(mantissa_of(x)); }

Dag evalf_number(Dag x) {
  std::int32_t d = checked_digits();
  switch (x.type()) {
    case INTNEG:
    case INTPOS: return round_float(make_float(x, 0), d);
    case RATIONAL: return rounded_quotient(x.op(1), x.op(2), d, 2, 0);
    case FLOAT: return round_float(x, d);
    default: kernel_error(number_messages::not_a_number);
  }
}

Dag float_add(Dag x, Dag y) {
  x = evalf_number(x);
  y = evalf_number(y);
  std::int32_t d = float_digits();
  Dag m = mantissa_of(x), m2 = mantissa_of(y);
  std::int64_t e = exponent_of(x), k = ndigits(m);
  std::int64_t e2 = exponent_of(y), k2 = ndigits(m2);
  // An operand wholly below the other's last kept digit, with one guard position, is lost.
  if (integer_is_zero(m2) || (!integer_is_zero(m) && e2 + k2 < std::min(e, e + k - d) - 1)) return x;
  if (integer_is_zero(m) || e + k < std::min(e2, e2 + k2 - d) - 1) return y;
  if (e > e2) {
    std::swap(x, y);
    std::swap(m, m2);
    std::swap(e, e2);
  }
  if (e2 - e > INT32_MAX) kernel_error(number_messages::overflow_in_shifting);
  Dag sum = number_add(m, integer_scale10(m2, static_cast<std::int32_t>(e2 - e)));
  return round_float(make_float(sum, e), d);
}

Dag float_multiply(Dag x, Dag y) {
  x = evalf_number(x);
  std::int32_t d = float_digits();
  Dag m = mantissa_of(x);
  std::int64_t e = exponent_of(x);
  if (dag_is_integer(y) && ndigits(y) <= d) return round_float(make_float(number_multiply(m, y), e), d);
  if (y.type() == RATIONAL) {
    Dag product;
    {
      // One more digit in the rational's float form, so the product is rounded well once.
      DigitsScope raised(d + 1);
      Dag f = evalf_number(y);
      product = make_float(number_multiply(m, mantissa_of(f)), e + exponent_of(f));
    }
    return round_float(product, d);
  }
  Dag f = evalf_number(y);
  return round_float(make_float(number_multiply(m, mantissa_of(f)), e + exponent_of(f)), d);
}

Dag float_divide(Dag x, Dag y) {
  std::int32_t d = checked_digits();
  x = evalf_number(x);
  y = evalf_number(y);
  Dag m = mantissa_of(x), m2 = mantissa_of(y);
  if (integer_is_zero(m)) return x;
  if (integer_is_zero(m2)) kernel_error(number_messages::division_by_zero);
  return rounded_quotient(m, m2, d, 1, std::int64_t{exponent_of(x)} - exponent_of(y));
}

Dag float_power_guarded(Dag x, std::int64_t n, std::int32_t depth) {
  if (n == 0) return float_one();
  if (n == 1) return x;
  if (n < 0 && integer_is_zero(mantissa_of(x))) kernel_error(number_messages::division_by_zero_float);
  error_check_recursion_depth();
  std::int64_t b = n < 0 ? -n : n;
  std::int32_t d = float_digits();
  Dag r;
  {
    std::int32_t raise = depth % 3 != 0 ? 0 : depth == 0 ? 2 : 1;
    DigitsScope guarded(d + raise);
    Dag y = float_power_guarded(x, b / 2, depth + 1);
    r = float_multiply(y, y);
    if (b & 1) r = float_multiply(x, r);
  }
  if (depth > 0) return r;
  if (n < 0) {
    Dag reciprocal = evalf_number(number_power_int(mantissa_of(r), -1));
    r = make_float(mantissa_of(reciprocal),
                   std::int64_t{exponent_of(reciprocal)} - exponent_of(r));
  }
  return evalf_number(r);
}

Dag float_power_int(Dag x, std::int32_t n) { return float_power_guarded(evalf_number(x), n, 0); }

Dag float_sqrt(Dag x) {
  x = evalf_number(x);
  std::int32_t d = float_digits();
  Dag m = mantissa_of(x);
  std::int32_t n = ndigits(m), e = exponent_of(x);
  // s has the parity of e, so that the root's exponent (e - s)/2 is whole.
  std::int64_t s = 2 * std::int64_t{d} - n - ((e ^ n) & 1);
  Dag root = integer_isqrt(integer_scale10_round(m, static_cast<std::int32_t>(s)));
  return evalf_number(make_float(root, (std::int64_t{e} - s) / 2));
}
