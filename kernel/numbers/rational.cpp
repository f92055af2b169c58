// Rationals in lowest terms and the generic number operations; floats go to the float module.
#include "kernel/numbers/rational.h"

#include "kernel/core/errors.h"
#include "kernel/numbers/digits.h"
#include "kernel/numbers/float.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/messages.h"

using namespace numbers_detail;

namespace {

// Does exact arithmetic on integers and fractions; sums, products and powers pass floats to the
// float module and integers to the integer module. A fraction keeps its sign on the numerator and
// has a denominator above 1 that is coprime to it. make_fraction checks none of this, so the code
// that calls it must ensure it first. Sums and products cancel common factors before the last
// multiplications, which keeps the intermediate integers short. number_compare settles what it can
// from signs and integer magnitudes and otherwise takes the sign of a difference built with
// number_negate and number_add.
inline Dag numerator_of(Dag r) { return r.op(1); }
inline Dag denominator_of(Dag r) { return r.op(2); }

void require_number(Dag x) {
  if (!dag_is_number(x)) system_error(number_messages::not_a_number);
}

// The value of an integer of at most two digit words.
inline std::int32_t short_value(Dag x) {
  const std::int32_t* w = digits(x);
  // The low word comes first: words 2345 and 1 stand for 12345 in base 10000.
  std::int32_t v = x.length() == 3 ? w[0] + INTEGER_BASE * w[1] : w[0];
  return is_negative_integer(x) ? -v : v;
}

Dag make_fraction(Dag numerator, Dag denominator) {
  return new_dag3(TAG_RATIONAL, numerator.ref, denominator.ref);
}

// numerator / denominator with a positive denominator already coprime to the numerator.
Dag fraction_or_integer(Dag numerator, Dag denominator) {
  if (integer_is_one(denominator)) return numerator;
  // Zero has one form, the integer 0, whatever denominator is left over.
  if (integer_is_zero(numerator)) return make_integer(0);
  return make_fraction(numerator, denominator);
}

Dag exact_quotient(Dag a, Dag g) {
  Dag q;
  // The remainder is not looked at: callers pass a g that divides a.
  integer_divrem(a, g, &q);
  return q;
}

// Product of two integers: one-word factors by machine multiplication, 1 and -1 for free.
Dag multiply_integers(Dag x, Dag y) {
  if (integer_is_one(y)) return x;
  if (integer_is_one(x)) return y;
  if (integer_is_minus_one(y)) return integer_negate(x);
  if (integer_is_minus_one(x)) return integer_negate(y);
  // Length 2 is the header and one digit word, so the product is at most 9999 * 9999 = 99980001
  // and fits 32 bits.
  if (x.length() == 2 && y.length() == 2) {
    std::int32_t p = static_cast<std::int32_t>(x[1] * y[1]);
    return make_integer(x.tag() == y.tag() ? p : -p);
  }
  return integer_multiply(x, y);
}

// Sum of two rationals a/b + c/d, reduced through gcd(b, d).
Dag add_rationals(Dag x, Dag y) {
  Dag a = numerator_of(x), b = denominator_of(x), c = numerator_of(y), d = denominator_of(y);
  Dag g = integer_gcd(b, d);
  // With coprime denominators, a*d + b*c shares no factor with b*d, so no second gcd is needed.
  if (integer_is_one(g)) {
    Dag numerator = integer_add(multiply_integers(a, d), multiply_integers(b, c));
    if (integer_is_zero(numerator)) return make_integer(0);
    return make_fraction(numerator, multiply_integers(b, d));
  }
  Dag b_over_g = exact_quotient(b, g);
  Dag t = integer_add(multiply_integers(a, exact_quotient(d, g)), multiply_integers(c, b_over_g));
  if (integer_is_zero(t)) return make_integer(0);
  // A factor common to t and the denominator can only come from g, so this gcd runs on short
  // operands. For 1/6 + 1/10: g = 2, t = 1*5 + 1*3 = 8, h = 2, which gives 4 over 3*5, or 4/15.
  Dag h = integer_gcd(t, g);
  if (integer_is_one(h)) return make_fraction(t, multiply_integers(b_over_g, d));
  Dag denominator = multiply_integers(b_over_g, exact_quotient(d, h));
  // The denominator can shrink to 1 here, as in 1/2 + 1/2, and the sum must then become an
  // integer.
  return fraction_or_integer(exact_quotient(t, h), denominator);
}

// x^n for an integer, settling the bases 0, 1 and -1 before the general power.
Dag integer_to_power(Dag x, std::int32_t n) {
  if (n == 0 || integer_is_one(x)) return make_integer(1);
  if (integer_is_zero(x)) return x;
  if (integer_is_minus_one(x)) return make_integer(n % 2 == 0 ? 1 : -1);
  if (n == 1) return x;
  return integer_power(x, n);
}

}  // namespace

bool number_is_negative(Dag x) {
  switch (x.type()) {
    case INTNEG: return true;
    case RATIONAL:
    // Operand 1 holds the sign in both layouts: the numerator of a fraction, the mantissa of a
    // float.
    case FLOAT: return x.op(1).tag() == TAG_INTNEG;
    default: return false;
  }
}

Dag number_negate(Dag x) {
  switch (x.type()) {
    case INTNEG:
    case INTPOS: return integer_negate(x);
    case RATIONAL: return make_fraction(integer_negate(numerator_of(x)), denominator_of(x));
    case FLOAT: return new_dag3(TAG_FLOAT, integer_negate(x.op(1)).ref, x[2]);
    default: system_error(number_messages::not_a_number);
  }
}

Dag number_abs(Dag x) { return number_is_negative(x) ? number_negate(x) : x; }

Dag number_add(Dag x, Dag y) {
  // Two integers, by far the most common case, pass every test below but this one.
  if (dag_is_integer(x) && dag_is_integer(y)) {
    // At most two digit words each: the sum fits a machine integer.
    std::uint32_t lx = x.length(), ly = y.length();
    if (lx <= 3 && ly <= 3) {
      // Each value is below 10^8 in magnitude, so the sum stays below 2 * 10^8.
      if (lx >= 2 && ly >= 2) return make_integer(short_value(x) + short_value(y));
      return make_integer(integer_to_int(x) + integer_to_int(y));  // raises on the malformed
    }
    return integer_add(x, y);
  }
  require_number(x);
  require_number(y);
  if (x.type() == FLOAT || y.type() == FLOAT) return float_add(x, y);
  bool x_int = dag_is_integer(x), y_int = dag_is_integer(y);
  if (x_int || y_int) {
    Dag n = x_int ? x : y, r = x_int ? y : x;
    Dag d = denominator_of(r);
    // n + a/d = (n*d + a)/d needs no reduction: a factor of d and n*d + a would also divide a. So
    // 2 + 3/4 is 11/4 at once.
    return make_fraction(integer_add(multiply_integers(n, d), numerator_of(r)), d);
  }
  return add_rationals(x, y);
}

Dag number_multiply(Dag x, Dag y) {
  require_number(x);
  require_number(y);
  // Settled before the float test, so a float times the integer 1 comes back unchanged.
  if (integer_is_one(y)) return x;
  if (integer_is_one(x)) return y;
  if (integer_is_minus_one(y)) return number_negate(x);
  if (integer_is_minus_one(x)) return number_negate(y);
  if (x.type() == FLOAT) return float_multiply(x, y);
  if (y.type() == FLOAT) return float_multiply(y, x);
  bool x_int = dag_is_integer(x), y_int = dag_is_integer(y);
  if (x_int && y_int) return multiply_integers(x, y);
  if (x_int || y_int) {
    Dag n = x_int ? x : y, r = x_int ? y : x;
    IntegerPair cancelled;
    // The numerator of r is already coprime to its denominator, so only n can cancel against it: 6
    // * 5/4 becomes 3 * 5 over 2.
    integer_cancel(n, denominator_of(r), &cancelled);
    return fraction_or_integer(multiply_integers(cancelled.first, numerator_of(r)),
                               cancelled.second);
  }
  IntegerPair ad, bc;
  // Cancelling crosswise leaves the products in lowest terms. For 2/3 * 9/4, the pair 2, 4 becomes
  // 1, 2 and the pair 3, 9 becomes 1, 3, giving 3/2.
  integer_cancel(numerator_of(x), denominator_of(y), &ad);
  integer_cancel(denominator_of(x), numerator_of(y), &bc);
  Dag numerator = multiply_integers(ad.first, bc.second);
  Dag denominator = multiply_integers(bc.first, ad.second);
  // The sign sits on the numerator; the denominator stays positive.
  if (is_negative_integer(denominator)) {
    numerator = integer_negate(numerator);
    denominator = integer_negate(denominator);
  }
  return fraction_or_integer(numerator, denominator);
}

Dag number_power_int(Dag x, std::int32_t n) {
  require_number(x);
  // Comes before the zero test below, so 0^0 is 1.
  if (n == 0 || integer_is_one(x)) return make_integer(1);
  if (x.type() == FLOAT) return float_power_int(x, n);
  if (integer_is_minus_one(x)) return make_integer(n % 2 == 0 ? 1 : -1);
  // A negative power becomes a positive power of the reciprocal: (-2/3)^-2 turns into (-3/2)^2 =
  // 9/4. A numerator of 1 or -1 has to give an integer, since it would otherwise become a
  // denominator of 1.
  if (n < 0) {
    if (integer_is_zero(x)) kernel_error(number_messages::division_by_zero);
    if (x.type() == RATIONAL) {
      Dag c = numerator_of(x), d = denominator_of(x);
      if (integer_is_one(c)) x = d;
      else if (integer_is_minus_one(c)) x = integer_negate(d);
      else if (is_negative_integer(c)) x = make_fraction(integer_negate(d), integer_negate(c));
      else x = make_fraction(d, c);
    } else if (is_negative_integer(x)) {
      x = make_fraction(make_integer(-1), integer_negate(x));
    } else {
      x = make_fraction(make_integer(1), x);
    }
    // -INT32_MIN does not fit in 32 bits, so this exponent is refused before the negation.
    if (n == INT32_MIN) kernel_error(number_messages::too_large_in_context);
    n = -n;
  }
  if (n == 1) return x;
  if (dag_is_integer(x)) return integer_to_power(x, n);
  // Powers of coprime integers stay coprime, so the result needs no gcd.
  return make_fraction(integer_to_power(numerator_of(x), n), integer_to_power(denominator_of(x), n));
}

int number_compare(Dag x, Dag y) {
  require_number(x);
  require_number(y);
  if (x.tag() == TAG_INTPOS) {
    if (number_is_negative(y)) return 1;
    if (y.tag() == TAG_INTPOS) return integer_compare_abs(x, y);
  } else if (x.tag() == TAG_INTNEG) {
    if (!number_is_negative(y)) return -1;
    // Of two negative integers the one with the larger magnitude is the smaller, hence the minus
    // sign.
    if (y.tag() == TAG_INTNEG) return -integer_compare_abs(x, y);
  } else if (!dag_is_integer(y) && x.op(1).tag() != y.op(1).tag()) {
    return x.op(1).tag() == TAG_INTNEG ? -1 : 1;
  }
  Dag difference = number_add(x, number_negate(y));
  if (number_is_negative(difference)) return -1;
  if (dag_is_integer(difference)) return integer_is_zero(difference) ? 0 : 1;
  if (difference.type() == FLOAT) return integer_is_zero(difference.op(1)) ? 0 : 1;
  // A fraction left as the difference is positive here: negative ones returned above, and equal
  // fractions give the integer 0.
  return 1;
}

Dag number_trunc(Dag x) {
  require_number(x);
  switch (x.type()) {
    case RATIONAL: {
      Dag a = numerator_of(x), b = denominator_of(x);
      // Fewer digit words in the numerator already mean a magnitude below 1, which saves the
      // division.
      if (a.length() < b.length()) return make_integer(0);
      Dag q;
      integer_divrem(a, b, &q);
      return q;
    }
    case FLOAT: {
      Dag m = x.op(1);
      std::int32_t e = integer_to_int(x.op(2));
      // With fewer digits than -e the magnitude is below 1/10: mantissa 12 with e = -3 is 0.012
      // and gives 0. The 64-bit casts keep -e from overflowing at the lowest exponent.
      if (static_cast<std::int64_t>(integer_ndigits(m)) >= -static_cast<std::int64_t>(e))
        return integer_scale10(m, e);
      return make_integer(0);
    }
    default: return x;
  }
}
