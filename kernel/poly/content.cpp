// icontent and maxnorm by the type of their argument; numer and denom through the normal-form
// split.
#include "kernel/poly/content.h"

#include "kernel/core/errors.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/poly/messages.h"
#include "kernel/poly/normal.h"
#include "kernel/poly/poly_internal.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

using namespace poly_messages;

namespace {

// The numeric element of a SUM pair: the coefficient, or the term when the term is a number.
Dag numeric_element(Dag sum, std::uint32_t i) {
  Dag term = sum.op(i);
  // A constant is stored as a pair like the other terms, so the pair (3, 1/2) counts as 3/2, not
  // as its bare coefficient.
  return dag_is_number(term) ? number_multiply(term, sum.op(i + 1)) : sum.op(i + 1);
}

// Gathers g from the numerators and l from the denominators of the coefficients it visits. For
// 2/3*x + 4/5*y, g runs 0, 2, 2 and l runs 1, 3, 15, which gives 2/15.
Dag sum_content(Dag x) {
  // A float has no gcd, so one float coefficient settles the answer as 1 before integer_gcd could
  // be handed it.
  for (std::uint32_t i = 1; i < x.length(); i += 2)
    if (numeric_element(x, i).type() == FLOAT) return poly_one();
  // Zero is the neutral start for a gcd: gcd(0, a) is |a|, so the first coefficient sets g.
  Dag g = poly_zero(), l = poly_one();
  bool rational = false;
  for (std::uint32_t i = 1; i < x.length(); i += 2) {
    Dag a = numeric_element(x, i);
    if (a.type() == RATIONAL) {
      rational = true;
      Dag b = a.op(2);
      Dag h = integer_gcd(l, b);
      // Taking the common factor out of l before multiplying by b gives the lcm: with l = 4 and b
      // = 6, h is 2, l drops to 2 and then becomes 12.
      if (!poly_is_one(h)) integer_divrem(l, h, &l);
      l = integer_multiply(l, b);
      a = a.op(1);
    }
    g = number_abs(integer_gcd(g, a));
    if (!rational && poly_is_one(g)) break;
  }
  if (!rational) return g;
  return number_multiply(g, number_power_int(l, -1));
}

// Expects best to be nonnegative, as it is when a caller starts from 0. On a tie best stays.
Dag abs_max(Dag best, Dag candidate) {
  Dag c = number_abs(candidate);
  int cmp = dag_is_integer(best) && dag_is_integer(c) ? integer_compare_abs(c, best) : number_compare(c, best);
  return cmp > 0 ? c : best;
}

Dag numer_denom(Dag x, bool numerator);

Dag map_numer_denom(Dag x, bool numerator) {
  // The copy is rooted because numer_denom may evaluate library code through frontend. Reads go to
  // x and writes to the copy.
  GcRoot r(dag_copy(x));
  for (std::uint32_t i = 1; i < x.length(); ++i) r.get().set_op(i, numer_denom(x.op(i), numerator));
  return simpl_simplify(r);
}

Dag numer_denom(Dag x, bool numerator) {
  error_check_recursion_depth();
  if (x.type() == EXPSEQ) return map_numer_denom(x, numerator);
  if (x.type() == LIST || x.type() == SET) {
    Dag r = dag_copy(x);
    r.set_op(1, map_numer_denom(x.op(1), numerator));
    return simpl_simplify(r);
  }
  if (!is_polynomial(0, x, DAG_NULLREF, PolyDomain::numeric)) {
    // Non-rational parts are frozen by frontend around the rational skeleton.
    Dag args = new_dag3(TAG_EXPSEQ, eval_predefined(numerator ? PN_numer : PN_denom).ref,
                        new_dag2(TAG_LIST, new_dag2(TAG_EXPSEQ, x.ref).ref).ref);
    return eval_simplified(new_dag3(TAG_FUNCTION, eval_predefined(PN_frontend).ref, args.ref));
  }
  NumDen s = poly_numden(x);
  // A rational coefficient is shared out between the two parts: with coefficient 2/3, numerator x
  // and denominator y, numer gives 2*x and denom gives 3*y.
  if (numerator) return simpl_simplify(prod_merge(s.coefficient.type() == RATIONAL ? s.coefficient.op(1) : s.coefficient, s.numerator));
  if (s.coefficient.type() != RATIONAL) return s.denominator;
  return simpl_simplify(prod_merge(s.coefficient.op(2), s.denominator));
}

Dag builtin_numer_denom(BuiltinCall& c, bool numerator) {
  Dag x = c.args.op(1);
  // The comparison depends on the numeric order of the type tags: a new tag placed below UNEVAL is
  // accepted here without further change.
  bool accepted = (x.type() < UNEVAL && x.type() != STRING) || x.type() == LIST || x.type() == SET;
  if (!accepted) builtin_argument_error(c);
  return numer_denom(x, numerator);
}

}  // namespace

Dag builtin_numer(BuiltinCall& c) { return builtin_numer_denom(c, true); }

Dag builtin_denom(BuiltinCall& c) { return builtin_numer_denom(c, false); }

Dag builtin_icontent(BuiltinCall& c) { return poly_icontent(c.args.op(1)); }

Dag builtin_maxnorm(BuiltinCall& c) { return poly_maxnorm(c.args.op(1)); }

Dag poly_icontent(Dag x) {
  error_check_recursion_depth();
  switch (x.type()) {
    case INTNEG: case INTPOS: case RATIONAL:
      return number_abs(x);
    case STRING: case NAME: case TABLEREF: case CATENATE: case POWER: case PROD: case FUNCTION:
    case UNEVAL: case TABLE:
      return poly_one();
    case DCOLON:
      return poly_icontent(x.op(1));
    case SUM:
      if (x.length() == 3) return number_abs(numeric_element(x, 1));
      return sum_content(x);
    default:
      kernel_error(invalid_icontent);
  }
}

Dag poly_maxnorm(Dag x) {
  error_check_recursion_depth();
  switch (x.type()) {
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT:
      return number_abs(x);
    case STRING: case NAME: case TABLEREF: case FUNCTION:
      return poly_one();
    case DCOLON:
      return poly_maxnorm(x.op(1));
    case PROD: {
      // Names, indexed names and calls count as 1 whatever their exponent. One other factor is
      // allowed, with exponent 1, and its norm becomes the result: x^2*(3*y + 5) gives 5, while (x
      // + 1)^2 raises the error.
      Dag r = poly_one();
      bool other = false;
      for (std::uint32_t i = 1; i < x.length(); i += 2) {
        std::uint32_t t = x.op(i).type();
        if (t == NAME || t == TABLEREF || t == FUNCTION) continue;
        if (other || !poly_is_one(x.op(i + 1))) kernel_error(unable_maxnorm);
        other = true;
        r = poly_maxnorm(x.op(i));
      }
      return r;
    }
    case SUM: {
      Dag best = poly_zero();
      for (std::uint32_t i = 1; i < x.length(); i += 2)
        best = abs_max(best, number_multiply(poly_maxnorm(x.op(i)), x.op(i + 1)));
      return number_abs(best);
    }
    case SERIES: {
      Dag best = poly_zero();
      // Coefficients sit at even positions after the series variable. The words between them are
      // machine exponents and must not be read as DAGs.
      for (std::uint32_t i = 2; i < x.length(); i += 2) best = abs_max(best, poly_maxnorm(x.op(i)));
      return number_abs(best);
    }
    default:
      kernel_error(unable_maxnorm);
  }
}

Dag poly_scale_sum(Dag sum, Dag c) {
  // A numeric term keeps its place: its coefficient carries the factor as well.
  Dag r = dag_copy(sum);
  for (std::uint32_t i = 1; i < sum.length(); i += 2) r.set_op(i + 1, number_multiply(sum.op(i + 1), c));
  return simpl_simplify(r);
}

