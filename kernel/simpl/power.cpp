// The power rule: a POWER stays only for a non-numeric exponent; the rest become products.
#include <cstdint>

#include "kernel/core/errors.h"
#include "kernel/simpl/simpl_internal.h"

using namespace simpl;

namespace {

using namespace simpl_messages;

bool is_non_algebraic_base(std::uint32_t t) {
  return t == 0 || t == STRING || is_relation_type(t) || t == AND || t == NOT || t == OR ||
         t >= HFARRAY;
}

bool is_sequence_like(std::uint32_t t) {
  return t == EXPSEQ || t == LIST || t == RANGE || t == SET || t == TABLE;
}

// e becomes the product (base, 1) and is simplified as one.
Dag as_product(Dag e, Dag base) {
  // A POWER and a one-pair product have the same three words, so changing the tag in place is
  // enough; the other header bits are kept.
  e.header() = (e.header() & ~HDR_TYPE_MASK) | TAG_PROD;
  e.set_op(1, simpl_simplify(base));
  e.set_op(2, int_one());
  return simpl_simplify(e);
}

// Exponents beyond a small integer, and all other kinds, go to the library procedure.
Dag complex_power(Dag b, Dag x) {
  if (integer_is_small(x)) return complex_power_int(b, integer_to_int(x));
  return evalf_power(b, x);
}

}  // namespace

// Works on a POWER or on one pair of a longer product. Getting d itself back from a POWER means
// that no rule applied, which is how simplify_power reads it.
Dag power_normalize(Dag d, std::uint32_t i) {
  Dag b = d.op(i);
  Dag x = d.op(i + 1);
  if (integer_is_zero(b) || float_is_zero(b)) {
    if (integer_is_zero(x)) kernel_error(zero_to_zero);
    if (dag_is_number(x) && number_is_negative(x))
      kernel_error(is_float(b) ? number_messages::division_by_zero_float : number_messages::division_by_zero);
    // The zero base itself is the answer, so a float zero stays a float; a symbolic exponent ends
    // here too.
    return b;
  }
  if (integer_is_one(b) || integer_is_zero(x)) {
    // A lone pair has the value 1, while in a longer product it is merely removed.
    if (d.length() == 3) return int_one();
    dag_delete_pair(d, i);
    return d;
  }
  if (d.type() == POWER && integer_is_one(x)) return b;
  return d;
}

Dag simplify_power(Dag e) {
  if (e.length() != 3 || e[1] == 0 || e[2] == 0) kernel_error(non_algebraic_base);
  Dag b = simpl_simplify(e.op(1));
  Dag x = simpl_simplify(e.op(2));
  e.set_op(1, b);
  e.set_op(2, x);

  // 1. The base.
  std::uint32_t bt = b.type();
  if (is_non_algebraic_base(bt)) kernel_error(non_algebraic_base);
  // This must come before power_normalize, which would turn a zero exponent into 1.
  if (b == simpl_name_infinity && integer_is_zero(x)) kernel_error(infinity_to_zero);
  // Tested ahead of the exponent, so FAIL^0 is FAIL and not 1.
  if (b == simpl_name_FAIL) return simpl_name_FAIL;

  // 2. Sum bases: complex numbers with float parts are computed.
  if (bt == SUM) {
    if (integer_is_zero(x)) return int_one();
    // A float on either side makes the power computable; an exact complex base with an exact
    // exponent goes on to the rules below.
    if ((simpl_is_complex_float(b) && (dag_is_number(x) || simpl_is_complex_value(x))) ||
        (simpl_is_complex_number(b) && (is_float(x) || simpl_is_complex_float(x))))
      return as_product(e, complex_power(b, x));
  }

  // 3. The exponent.
  std::uint32_t xt = x.type();
  if (x == simpl_name_FAIL) return simpl_name_FAIL;
  if (is_sequence_like(xt)) {
    // The exponent must have the base's type; the one exception is an integer raised to a SET.
    if (xt != bt && !(xt == SET && dag_is_integer(b))) kernel_error(power_types_should_match);
    return simpl_enter(e);
  }
  if (bt == EXPSEQ || bt == RANGE || bt == SET) kernel_error(power_types_must_match);
  switch (xt) {
    case NAME: case TABLEREF: case DCOLON: case CATENATE: case POWER: case FUNCTION:
    case UNEVAL: case LOCAL: case PARAM: case LEXICAL: case SERIES: {
      Dag r = power_normalize(e, 1);
      return r == e ? simpl_enter(e) : r;
    }
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: {
      Dag r = power_normalize(e, 1);
      if (r != e) return r;
      // A numeric exponent belongs to the product rule: 2^3 becomes the pair (2, 3), which
      // simplify_prod folds to 8, and x^2 stays a product.
      e.header() = (e.header() & ~HDR_TYPE_MASK) | TAG_PROD;
      return simpl_simplify(e);
    }
    case PROD: case SUM: {
      Dag r = power_normalize(e, 1);
      if (r != e) return r;
      // Only a complex exponent on a float base, or a complex float base, is evaluated; a symbolic
      // sum or product stays in a POWER.
      if ((is_float(b) && simpl_is_complex_value(x)) ||
          (simpl_is_complex_float(b) && (dag_is_number(x) || simpl_is_complex_value(x))))
        return as_product(e, evalf_power(b, x));
      return simpl_enter(e);
    }
    default:
      kernel_error(non_algebraic_exponent);
  }
}
