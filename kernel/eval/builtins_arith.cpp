// The arithmetic and relation built-ins: the operator forms, Re and Im, the integer functions,
// trunc, max and min, lexorder.
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/core/names.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/library/library.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/complex.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

namespace {

// irem's one-digit fast path: a divisor of the digit base needs only a's lowest digit word.
constexpr std::int32_t DIGIT_BASE = INTEGER_BASE;

Dag arg(const BuiltinCall& c, std::uint32_t i) { return c.args.op(i); }
std::uint32_t nargs(const BuiltinCall& c) { return eval_seq_count(c.args); }

// Hands the whole argument sequence to the library procedure whose name is "simpl/" followed by
// this built-in's own name, then simplifies the answer. Re, Im, ilog10, trunc, max and min come
// here for arguments the kernel code does not settle itself.
Dag library_fallback(const BuiltinCall& c) {
  return simpl_simplify(call_system_function("simpl/", PREDEFINED_NAME_TEXTS[c.number], c.args));
}

// Builds any two-operand node, powers included, and leaves evaluation and canonical form to the
// simplifier.
Dag relation(Word tag, Dag left, Dag right) { return simpl_simplify(new_dag3(tag, left.ref, right.ref)); }

}  // namespace

Dag builtin_equal(BuiltinCall& c) { return relation(TAG_EQUATION, arg(c, 1), arg(c, 2)); }

Dag builtin_notequal(BuiltinCall& c) { return relation(TAG_INEQUAT, arg(c, 1), arg(c, 2)); }

Dag builtin_less(BuiltinCall& c) { return relation(TAG_LESSTHAN, arg(c, 1), arg(c, 2)); }

// There is no separate greater-than node: a > b is stored as b < a, so the operands are swapped
// here, and likewise in `>=`. Code that inspects relations has to expect the swapped order.
Dag builtin_greater(BuiltinCall& c) { return relation(TAG_LESSTHAN, arg(c, 2), arg(c, 1)); }

Dag builtin_lesseq(BuiltinCall& c) { return relation(TAG_LESSEQ, arg(c, 1), arg(c, 2)); }

Dag builtin_greatereq(BuiltinCall& c) { return relation(TAG_LESSEQ, arg(c, 2), arg(c, 1)); }

Dag builtin_power(BuiltinCall& c) { return relation(TAG_POWER, arg(c, 1), arg(c, 2)); }

namespace {

// `+` and `*`: numbers folded into one accumulator, sums (products) opened into their pairs,
// everything else a pair (x, 1); the simplifier makes the canonical form.
Dag sum_or_product(const BuiltinCall& c, bool sum) {
  Word tag = sum ? TAG_SUM : TAG_PROD;
  std::uint32_t own_type = sum ? SUM : PROD;
  // Starts from the neutral element, so a call with no arguments yields 0 for a sum and 1 for a
  // product.
  Dag accumulator = make_integer(sum ? 0 : 1);
  std::vector<Word> pairs;
  for (std::uint32_t i = 1; i <= nargs(c); ++i) {
    Dag x = arg(c, i);
    if (dag_is_number(x)) {
      // Numbers never become pairs of their own. For 2 + x + 3 the accumulator ends at 5 and the
      // pairs handed on are (x, 1) and (5, 1).
      accumulator = sum ? number_add(accumulator, x) : number_multiply(accumulator, x);
    } else if (x.type() == own_type) {
      // A nested node of the same kind already holds its words in pair layout, so they are spliced
      // in unchanged, starting after the tag in word 0.
      for (std::uint32_t k = 1; k < x.length(); ++k) pairs.push_back(x[k]);
    } else {
      pairs.push_back(x.ref);
      pairs.push_back(make_integer(1).ref);
    }
  }
  // The accumulator goes in last and unconditionally, even when it is still 0 or 1, so the pair
  // list is never empty.
  pairs.push_back(accumulator.ref);
  pairs.push_back(make_integer(1).ref);
  return simpl_simplify(dag_of_words(tag, pairs));
}

}  // namespace

Dag builtin_plus(BuiltinCall& c) { return sum_or_product(c, true); }

Dag builtin_times(BuiltinCall& c) { return sum_or_product(c, false); }

namespace {

Dag real_or_imaginary(BuiltinCall& c, bool real) {
  Dag z = arg(c, 1);
  ComplexParts parts;
  // The parts are read only when the split succeeds. A value that passes the type tests but cannot
  // be split still goes to the library.
  if ((dag_is_number(z) || simpl_is_complex_value(z)) && complex_split(z, &parts)) return real ? parts.re : parts.im;
  return library_fallback(c);
}

}  // namespace

Dag builtin_Re(BuiltinCall& c) { return real_or_imaginary(c, true); }

Dag builtin_Im(BuiltinCall& c) { return real_or_imaginary(c, false); }

namespace {

// The common rule for arguments that must be integers: another kind of number is refused, a
// symbolic argument leaves the call unevaluated (answered false).
bool integers_or_unevaluated(const BuiltinCall& c, std::uint32_t first, std::uint32_t last) {
  bool all = true;
  // The loop does not stop at the first symbolic argument, because a wrong number further on must
  // still be refused: igcd(x, 1/2) is an error, not an unevaluated call.
  for (std::uint32_t i = first; i <= last; ++i) {
    Dag x = arg(c, i);
    if (dag_is_integer(x)) continue;
    if (dag_is_number(x)) builtin_argument_error(c);
    all = false;
  }
  return all;
}

// Higher digits of a are multiples of the base, so when b divides the base they add nothing to the
// remainder. The non-zero test must come before the modulo, which would otherwise divide by zero.
bool is_digit_base_divisor(Dag b) {
  return b.shape() == SHAPE_ONE_WORD_INTPOS && b[1] != 0 && DIGIT_BASE % static_cast<std::int32_t>(b[1]) == 0;
}

// Shared by iquo and irem: one result is returned and the other is assigned to the optional third
// argument, which must be a name. That name is checked before the operands are looked at.
Dag quotient_or_remainder(BuiltinCall& c, bool quotient) {
  if (nargs(c) == 3 && !is_name(arg(c, 3))) builtin_argument_error(c);
  if (!integers_or_unevaluated(c, 1, 2)) return builtin_unevaluated_call(c);
  Dag a = arg(c, 1);
  Dag b = arg(c, 2);
  // The short path yields no quotient, so it is closed to iquo and to a three-argument irem. A
  // zero divisor fails the test too and reaches integer_divrem.
  if (!quotient && nargs(c) == 2 && is_digit_base_divisor(b)) {
    // The sign lives in the type, not in the digit, so the remainder is taken on the magnitude and
    // then given the sign of a. With a = -17 and b = 5, where 5 divides the base, 17 % 5 = 2 is
    // returned as -2.
    std::int32_t r = static_cast<std::int32_t>(a[1]) % static_cast<std::int32_t>(b[1]);
    return make_integer(a.type() == INTNEG ? -r : r);
  }
  Dag q;
  Dag r = integer_divrem(a, b, &q);
  // iquo(17, 5, 'r') returns 3 and assigns 2 to r; irem(17, 5, 'q') returns 2 and assigns 3 to q.
  if (nargs(c) == 3) eval_assign(arg(c, 3), simpl_simplify(quotient ? r : q));
  return simpl_simplify(quotient ? q : r);
}

}  // namespace

Dag builtin_iquo(BuiltinCall& c) { return quotient_or_remainder(c, true); }

Dag builtin_irem(BuiltinCall& c) { return quotient_or_remainder(c, false); }

Dag builtin_igcd(BuiltinCall& c) {
  if (nargs(c) == 0) return make_integer(0);
  // All arguments are checked before any gcd is taken, so the early stop below cannot hide a bad
  // one.
  if (!integers_or_unevaluated(c, 1, nargs(c))) return builtin_unevaluated_call(c);
  // Taking the absolute value first makes a single argument come out non-negative: igcd(-6) is 6.
  Dag g = number_abs(arg(c, 1));
  // Stops as soon as g is 1, since no further argument can change it. For 12, 18, 35 the value of
  // g goes 12, 6, 1.
  for (std::uint32_t i = 2; i <= nargs(c) && !integer_is_one(g); ++i) g = integer_gcd(g, arg(c, i));
  return simpl_simplify(g);
}

namespace {

// The decimal exponent of a non-zero integer or a FLOAT; false for anything else.
bool decimal_exponent(Dag x, std::int64_t* out) {
  // Operand 1 is the mantissa and operand 2 the power of ten. A mantissa of 314 with exponent -2
  // gives 3 + (-2) - 1 = 0, the exponent of 3.14.
  if (x.type() == FLOAT) {
    std::int64_t e;
    // An exponent that does not fit 64 bits is reported as no answer.
    if (!integer_to_i64(x.op(2), &e)) return false;
    *out = static_cast<std::int64_t>(integer_ndigits(x.op(1))) + e - 1;
    return true;
  }
  // Zero has no decimal exponent. For 1000 the four digits give 3.
  if (!dag_is_integer(x) || integer_is_zero(x)) return false;
  *out = static_cast<std::int64_t>(integer_ndigits(x)) - 1;
  return true;
}

}  // namespace

Dag builtin_ilog10(BuiltinCall& c) {
  Dag x = arg(c, 1);
  std::int64_t e;
  if (decimal_exponent(x, &e)) return simpl_simplify(integer_from_i64(e));
  ComplexParts parts;
  if (simpl_is_complex_float(x) && complex_split(x, &parts)) {
    std::int64_t re, im;
    bool has_re = decimal_exponent(parts.re, &re);
    bool has_im = decimal_exponent(parts.im, &im);
    if (has_re && has_im) return simpl_simplify(integer_from_i64(re > im ? re : im));
    if (has_im && (integer_is_zero(parts.re) || parts.re.type() == FLOAT)) return simpl_simplify(integer_from_i64(im));
  }
  return library_fallback(c);
}

Dag builtin_isqrt(BuiltinCall& c) {
  Dag x = arg(c, 1);
  if (dag_is_integer(x)) return integer_isqrt(x);
  // A constant that is not an integer is refused, while a symbolic argument keeps the call
  // unevaluated.
  if (is_constant(x)) builtin_argument_error(c);
  return builtin_unevaluated_call(c);
}

Dag builtin_trunc(BuiltinCall& c) {
  if (nargs(c) == 1 && dag_is_number(arg(c, 1))) return simpl_simplify(number_trunc(arg(c, 1)));
  return library_fallback(c);
}

namespace {

// max and min over numbers alone or strings alone; anything else goes to the library.
Dag extreme(BuiltinCall& c, bool largest) {
  std::uint32_t n = nargs(c);
  if (n == 0) return library_fallback(c);
  // The first argument alone decides whether numbers or strings are compared; every later one must
  // be of the same kind.
  bool numbers = dag_is_number(arg(c, 1));
  Dag best = arg(c, 1);
  // Starts at 1 although best already holds that argument, so that a first argument that is
  // neither number nor string fails the type test below.
  for (std::uint32_t i = 1; i <= n; ++i) {
    Dag x = arg(c, i);
    if (numbers ? !dag_is_number(x) : x.type() != STRING) return library_fallback(c);
    int order = numbers ? number_compare(x, best) : std::strcmp(names_symbol_text(x), names_symbol_text(best));
    // The comparison is strict, so among equal arguments the earliest is returned.
    if (largest ? order > 0 : order < 0) best = x;
  }
  return best;
}

}  // namespace

Dag builtin_max(BuiltinCall& c) { return extreme(c, true); }

Dag builtin_min(BuiltinCall& c) { return extreme(c, false); }

Dag builtin_lexorder(BuiltinCall& c) {
  Dag a = arg(c, 1);
  Dag b = arg(c, 2);
  // Both must be symbols of the same type, so a name paired with a string is refused.
  if (a.type() != b.type() || !dag_is_symbol(a)) builtin_argument_error(c);
  // Texts are compared byte by byte, which puts "Zebra" before "apple". Equal texts count as in
  // order.
  bool in_order = std::strcmp(names_symbol_text(a), names_symbol_text(b)) <= 0;
  return eval_predefined(in_order ? PN_true_name : PN_false_name);
}

