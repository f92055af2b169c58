// Complex arithmetic: exact parts by the textbook formulas, float parts at twice Digits, float
// quotients over a divisor scaled to its larger part so that no extreme exponent arises.
#include "kernel/simpl/complex.h"

#include <algorithm>

#include "kernel/core/errors.h"
#include "kernel/simpl/simpl_internal.h"

using namespace simpl;

namespace {

// An exact zero y hands x back untouched, so no rounding can reach it; the other cases go through
// the shortcuts of add_exact_aware.
Dag sub_exact_aware(Dag x, Dag y) {
  if (integer_is_zero(y)) return x;
  return add_exact_aware(x, number_negate(y));
}

// The divisor is tested before the numerator, so 0/0 raises too. An exact zero numerator stays
// exact even over a float; otherwise one float operand is enough to make the quotient a float.
Dag divide_numbers(Dag x, Dag y) {
  if (integer_is_zero(y) || float_is_zero(y)) kernel_error(number_messages::division_by_zero);
  if (integer_is_zero(x)) return x;
  if (is_float(x) || is_float(y)) return float_divide(x, y);
  return number_multiply(x, number_power_int(y, -1));
}

ComplexParts split_or_raise(Dag z) {
  ComplexParts p;
  if (!complex_split(z, &p)) kernel_error(number_messages::not_a_number);
  return p;
}

bool has_float_part(const ComplexParts& x) { return is_float(x.re) || is_float(x.im); }
ComplexParts evalf_parts(const ComplexParts& x) { return {evalf_number(x.re), evalf_number(x.im)}; }

// 1 for I, -1 for -I, else 0.
int unit_sign(const ComplexParts& x) {
  // The real part must be an exact zero, since the shortcut in complex_multiply drops it without
  // any arithmetic.
  if (!integer_is_zero(x.re)) return 0;
  if (integer_is_one(x.im)) return 1;
  return integer_is_minus_one(x.im) ? -1 : 0;
}

inline std::int32_t exponent_of(Dag f) { return integer_to_int(f.op(2)); }
inline std::int64_t magnitude_top(Dag f) {  // the exponent of the digit above the leading one
  // For 123*10^-1 this is -1 + 3 = 2: the value 12.3 lies below 10^2.
  return std::int64_t{exponent_of(f)} + integer_ndigits(f.op(1));
}

// Multiplies f by 10^by through the exponent alone, so the mantissa keeps every digit. The sum is
// formed in 64 bits and must fit 32 bits again, else an error is raised.
Dag shifted(Dag f, std::int64_t by) {
  std::int64_t e = std::int64_t{exponent_of(f)} + by;
  if (e < INT32_MIN || e > INT32_MAX) kernel_error(number_messages::too_large_in_context);
  return new_float(f.op(1), make_integer(static_cast<std::int32_t>(e)));
}

// A divisor c + dI (non-zero float parts) scaled by 10^-scale, scale the larger exponent, with
// t = c'^2 + d'^2; the smaller part is left out of t when it lies more than `keep` digits below.
struct ScaledDivisor {
  Dag c, d, t;
  std::int64_t scale;
};

// Both parts move by the same power of ten, so their ratio is kept: 3*10^5 and 4*10^2 give scale
// 5, c' = 3, d' = 4*10^-3 and t = 9.000016.
ScaledDivisor scale_divisor(Dag c, Dag d, std::int64_t keep) {
  ScaledDivisor w;
  std::int64_t x = exponent_of(c), y = exponent_of(d);
  w.scale = std::max(x, y);
  w.c = shifted(c, -w.scale);
  w.d = shifted(d, -w.scale);
  Dag c2 = float_multiply(w.c, w.c), d2 = float_multiply(w.d, w.d);
  // The larger exponent need not mean the larger value. With c = 123456*10^0 and d = 1*10^1 the
  // difference is 2 - 6 = -4, so nothing is left out and the sum is taken.
  if (x < y && keep < magnitude_top(d) - magnitude_top(c)) w.t = d2;
  else if (x >= y && keep < magnitude_top(c) - magnitude_top(d)) w.t = c2;
  else w.t = float_add(c2, d2);
  return w;
}

// numerator / t, scaled back.
Dag scaled_quotient(Dag numerator, const ScaledDivisor& w) {
  // The numerator carries one factor 10^-scale and t carries two, so the raw quotient is 10^scale
  // too large.
  return shifted(float_divide(numerator, w.t), -w.scale);
}

Dag exact_multiply(const ComplexParts& x, const ComplexParts& y) {
  Dag re = sub_exact_aware(mul_exact_aware(x.re, y.re), mul_exact_aware(x.im, y.im));
  Dag im = add_exact_aware(mul_exact_aware(x.re, y.im), mul_exact_aware(x.im, y.re));
  return complex_make(re, im);
}

Dag exact_divide(const ComplexParts& x, const ComplexParts& y) {
  // A divisor without imaginary part divides each part directly; a zero divisor also ends here and
  // raises in divide_numbers.
  if (integer_is_zero(y.im)) return complex_make(divide_numbers(x.re, y.re), divide_numbers(x.im, y.re));
  // Multiplies through by the conjugate: (1 + 2I)/(3 + 4I) has norm 25, re = 3 + 8 = 11 and im = 6
  // - 4 = 2, giving 11/25 + 2/25*I.
  Dag norm = add_exact_aware(mul_exact_aware(y.re, y.re), mul_exact_aware(y.im, y.im));
  Dag re = add_exact_aware(mul_exact_aware(x.re, y.re), mul_exact_aware(x.im, y.im));
  Dag im = sub_exact_aware(mul_exact_aware(x.im, y.re), mul_exact_aware(x.re, y.im));
  return complex_make(divide_numbers(re, norm), divide_numbers(im, norm));
}

// Binary powering from the lowest bit; n must not be 0, or the result stays null. For n = 5 the
// result takes z, skips z^2 and takes z^4. A negative n inverts z once, before the loop.
Dag exact_power(Dag z, std::int64_t n) {
  if (n < 0) {
    z = exact_divide({int_one(), int_zero()}, split_or_raise(z));
    n = -n;
  }
  Dag result;
  Dag square = z;
  for (;;) {
    if (n & 1) result = result ? complex_multiply(result, square) : square;
    n >>= 1;
    // Leaving before the squaring saves one product of the largest numbers, which no remaining bit
    // would use.
    if (n == 0) break;
    square = complex_multiply(square, square);
  }
  return result;
}

// (a + bI)/(c + dI) in floats at the current Digits; keep as for scale_divisor.
ComplexParts float_quotient(const ComplexParts& x, const ComplexParts& y, std::int64_t keep) {
  Dag a = x.re, b = x.im, c = y.re, d = y.im;
  // Zero parts are dealt with first because scale_divisor compares exponents and digit counts,
  // which say nothing about the size of a zero.
  if (float_is_zero(d) || integer_is_zero(d)) return {float_divide(a, c), float_divide(b, c)};
  // Dividing by dI turns a + bI into b/d - (a/d)I.
  if (float_is_zero(c) || integer_is_zero(c))
    return {float_divide(b, d), number_negate(float_divide(a, d))};
  ScaledDivisor w = scale_divisor(c, d, keep);
  // The products use the scaled c' and d', as scaled_quotient expects; the unscaled c and d would
  // leave the result off by a power of ten.
  Dag re = float_add(float_multiply(a, w.c), float_multiply(b, w.d));
  Dag im = float_add(float_multiply(b, w.c), number_negate(float_multiply(a, w.d)));
  return {scaled_quotient(re, w), scaled_quotient(im, w)};
}

Dag rounded_complex(const ComplexParts& p) { return complex_make(evalf_number(p.re), evalf_number(p.im)); }

// z^n, n >= 1, by recursive squaring with guard digits every third level.
Dag complex_power_guarded(Dag z, std::int64_t n, std::int32_t depth) {
  if (n == 1) return z;
  error_check_recursion_depth();
  // The scopes nest, so the raises add up: from Digits 10, depths 0 to 2 work at 13, depths 3 to 5
  // at 14. The caller rounds the guard digits away.
  std::int32_t raise = depth % 3 != 0 ? 0 : depth == 0 ? 3 : 1;
  DigitsScope guarded(float_digits() + raise);
  Dag y = complex_power_guarded(z, n / 2, depth + 1);
  Dag r = complex_multiply(y, y);
  return n & 1 ? complex_multiply(z, r) : r;
}

}  // namespace

bool simpl_is_complex_number(Dag z) {
  if (z.type() != SUM) return false;
  // Only the canonical order is accepted here; complex_split also takes the pairs the other way
  // round.
  if (z.length() == 3) return z.op(1) == simpl_imaginary_unit && dag_is_number(z.op(2));
  return z.length() == 5 && dag_is_number(z.op(1)) && integer_is_one(z.op(2)) &&
         z.op(3) == simpl_imaginary_unit && dag_is_number(z.op(4));
}

bool simpl_is_complex_value(Dag z) { return z == simpl_imaginary_unit || simpl_is_complex_number(z); }

bool simpl_is_complex_float(Dag z) {
  if (!simpl_is_complex_number(z)) return false;
  // One part decides: a sum with an exact real part and a float imaginary part answers false.
  return z.length() == 3 ? is_float(z.op(2)) : is_float(z.op(1));
}

// *out is written only on success, so a caller must not read it after false.
bool complex_split(Dag z, ComplexParts* out) {
  if (dag_is_number(z)) {
    *out = {z, int_zero()};
    return true;
  }
  if (z == simpl_imaginary_unit) {
    *out = {int_zero(), int_one()};
    return true;
  }
  if (z.type() != SUM) return false;
  if (z.length() == 3) {
    if (z.op(1) != simpl_imaginary_unit || !dag_is_number(z.op(2))) return false;
    *out = {int_zero(), z.op(2)};
    return true;
  }
  if (z.length() != 5) return false;
  // The pair of I, either first or second; the other pair is re*1 (re as the coefficient) or a
  // number standing as the term.
  std::uint32_t i = z.op(1) == simpl_imaginary_unit ? 1 : z.op(3) == simpl_imaginary_unit ? 3 : 0;
  if (i == 0 || !dag_is_number(z.op(i + 1))) return false;
  std::uint32_t r = i == 1 ? 3 : 1;
  // The real part may stand on either side of its 1: (1, 5) and (5, 1) both give 5, while (2, 3)
  // is refused.
  Dag re = integer_is_one(z.op(r)) && dag_is_number(z.op(r + 1)) ? z.op(r + 1)
           : integer_is_one(z.op(r + 1)) && dag_is_number(z.op(r)) ? z.op(r)
                                                                : Dag();
  if (!re) return false;
  *out = {re, z.op(i + 1)};
  return true;
}

Dag complex_make(Dag re, Dag im) {
  // The parts are simplified before the zero tests, so a part that only reduces to 0 is dropped as
  // well.
  re = simpl_simplify(re);
  im = simpl_simplify(im);
  if (integer_is_zero(im)) return re;
  if (integer_is_zero(re)) return simpl_simplify(new_dag3(TAG_SUM, simpl_imaginary_unit.ref, im.ref));
  return simpl_simplify(new_dag5(TAG_SUM, re.ref, int_one().ref, simpl_imaginary_unit.ref, im.ref));
}

Dag complex_multiply(Dag a, Dag b) {
  ComplexParts x = split_or_raise(a), y = split_or_raise(b);
  // x is tried as the unit first, then y; w is the factor that is left.
  int s = unit_sign(x);
  ComplexParts w = y;
  if (s == 0) {
    s = unit_sign(y);
    w = x;
  }
  if (s != 0) {
    // Times I or -I: the parts change places.
    Dag re = s > 0 ? number_negate(w.im) : w.im;
    Dag im = s > 0 ? w.re : number_negate(w.re);
    return complex_make(re, im);
  }
  if (!has_float_part(x) && !has_float_part(y)) return exact_multiply(x, y);
  // The parts are brought to the current Digits before the scope doubles it. At Digits 10 a
  // product of two 10-digit mantissas has at most 20 digits and fits the doubled precision whole.
  x = evalf_parts(x);
  y = evalf_parts(y);
  ComplexParts p;
  {
    DigitsScope twice(2 * float_digits());
    p.re = float_add(float_multiply(x.re, y.re), number_negate(float_multiply(x.im, y.im)));
    p.im = float_add(float_multiply(x.re, y.im), float_multiply(x.im, y.re));
  }
  // Rounding must wait until the scope has closed, so that it happens at the caller's Digits.
  return rounded_complex(p);
}

Dag complex_divide(Dag a, Dag b) {
  ComplexParts x = split_or_raise(a), y = split_or_raise(b);
  if (!has_float_part(x) && !has_float_part(y)) return exact_divide(x, y);
  x = evalf_parts(x);
  y = evalf_parts(y);
  // Read before the doubling, because the keep limit counts the caller's Digits. At 10, a part
  // left out of t changes it by less than about 10^-20 of its size.
  std::int32_t d = float_digits();
  ComplexParts q;
  {
    DigitsScope twice(2 * d);
    q = float_quotient(x, y, d);
  }
  return rounded_complex(q);
}

Dag complex_power_int(Dag z, std::int64_t n) {
  ComplexParts x = split_or_raise(z);
  // Exact parts with n = 0 give the exact 1, a float part gives a float 1; neither reaches the
  // power loops, which need n >= 1.
  if (!has_float_part(x)) return n == 0 ? int_one() : exact_power(z, n);
  if (n == 0) return evalf_number(int_one());
  x = evalf_parts(x);
  Dag p = complex_power_guarded(complex_make(x.re, x.im), n < 0 ? -n : n, 0);
  ComplexParts r = split_or_raise(p);
  // A negative power is the reciprocal of z^|n|. With keep at d / 2, the square of a dropped part
  // lies about d digits below t.
  if (n < 0) {
    std::int32_t d = float_digits();
    DigitsScope raised(d + 2);
    r = float_quotient({evalf_number(int_one()), evalf_number(int_zero())}, evalf_parts(r), d / 2);
  }
  return rounded_complex(r);
}

Dag complex_modulus(Dag re, Dag im) {
  if (float_is_zero(re)) return evalf_number(number_abs(im));
  if (float_is_zero(im)) return evalf_number(number_abs(re));
  std::int32_t d = float_digits();
  // Chosen by exponent, not by value, so that 2 * (g - f) below is never positive.
  bool re_larger = exponent_of(re) >= exponent_of(im);
  Dag q = re_larger ? re : im, r = re_larger ? im : re;
  std::int64_t f = exponent_of(q), g = exponent_of(r);
  // The smaller part cannot reach the kept digits: no square root.
  if (d / 2 < magnitude_top(q) - magnitude_top(r)) return evalf_number(number_abs(q));
  Dag s;
  {
    DigitsScope raised(d + 2);
    // Only the mantissas are squared, and f is put back after the root. For 3*10^2 and 4*10^1 the
    // sum is 9 + 0.16 = 9.16, its root about 3.0265, and the shift by 2 gives 302.65.
    Dag q2 = number_power_int(q.op(1), 2), r2 = number_power_int(r.op(1), 2);
    Dag sum = float_add(new_float(q2, make_integer(0)), shifted(new_float(r2, make_integer(0)), 2 * (g - f)));
    s = shifted(float_sqrt(sum), f);
  }
  return evalf_number(s);
}

Dag complex_abs(Dag z) {
  ComplexParts x = evalf_parts(split_or_raise(z));
  return complex_modulus(x.re, x.im);
}
