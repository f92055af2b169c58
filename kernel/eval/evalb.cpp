// Boolean evaluation: relations and boolean combinations decided where they can be.
#include <cstring>

#include "kernel/core/names.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/messages.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

namespace {

using namespace eval_messages;

// Decides relations and boolean combinations, answering with the names true and false instead of
// C++ values. evalb dispatches on the type: equations go to equal_values, inequalities to
// decide_inequality, and the operands of and, or and not go through operand_truth, which evaluates
// them and calls evalb again. What cannot be decided comes back as the same object when nothing
// changed, or as a rebuilt relation or combination.
Dag truth(bool b) { return b ? eval_predefined(PN_true_name) : eval_predefined(PN_false_name); }
Dag true_name() { return eval_predefined(PN_true_name); }
Dag false_name() { return eval_predefined(PN_false_name); }

// Subtracting compares values, not representations, so two floats with different digits and
// exponents but the same value count as equal.
bool float_difference_zero(Dag a, Dag b) {
  Dag d = number_add(a, number_negate(b));
  if (d.type() == FLOAT) return integer_is_zero(d.op(1));
  return dag_is_integer(d) && integer_is_zero(d);
}

// The parts of a complex float: the one-term SUM (I, im) or the two-term SUM (re, 1, I, im).
bool complex_float_parts(Dag x, Dag* re, Dag* im) {
  if (x.type() != SUM) return false;
  if (x.length() == 3 && x.op(1) == simpl_imaginary_unit && x.op(2).type() == FLOAT) {
    *re = DAG_NULLREF;
    *im = x.op(2);
    return true;
  }
  if (x.length() == 5 && x.op(1).type() == FLOAT && integer_is_one(x.op(2)) &&
      x.op(3) == simpl_imaginary_unit && dag_is_number(x.op(4))) {
    *re = x.op(1);
    *im = x.op(4);
    return true;
  }
  return false;
}

bool statements_equal(Dag a, Dag b);

// Parameter names are not compared, because a body refers to its parameters by position; proc(x) x
// end and proc(y) y end agree. A declared type must be identical.
bool parameters_same_shape(Dag a, Dag b) {
  if (a == b) return true;
  if (!a || !b || a.length() != b.length()) return false;
  for (std::uint32_t i = 1; i < a.length(); ++i) {
    Dag p = a.op(i), q = b.op(i);
    if (p.type() != q.type()) return false;
    if (p.type() == DCOLON && p.op(2) != q.op(2)) return false;
  }
  return true;
}

bool statements_equal(Dag a, Dag b) {
  if (a == b) return true;
  std::uint32_t t = a.type();
  if (t != b.type() || a.length() != b.length()) return false;
  // Only these statement types are compared operand by operand; anything else has to be the
  // identical object.
  if (t != ASSIGN && t != FOR && t != IF && t != STATSEQ) return false;
  for (std::uint32_t i = 1; i < a.length(); ++i)
    if (!statements_equal(a.op(i), b.op(i))) return false;
  return true;
}

bool procedures_equal(Dag a, Dag b) {
  return statements_equal(a.op(5), b.op(5)) && parameters_same_shape(a.op(1), b.op(1)) &&
         a[8] == b[8] && a[4] == b[4];
}

bool equal_values(Dag l, Dag r) {
  // Different types are never equal here, so 1 = 1.0 is false.
  if (l.type() != r.type()) return false;
  if (l.type() == FLOAT) return float_difference_zero(l, r);
  Dag lre, lim, rre, rim;
  if (complex_float_parts(l, &lre, &lim) && complex_float_parts(r, &rre, &rim) &&
      l.length() == r.length()) {
    // Equal lengths mean both sides have a real part or neither has, so rre is set whenever lre
    // is.
    if (lre && !float_difference_zero(lre, rre)) return false;
    return float_difference_zero(lim, rim) || lim == rim;
  }
  if (l.type() == PROC) return l == r || procedures_equal(l, r);
  return l == r;
}

// +1 for infinity or a positive multiple, -1 for a negative multiple, 0 otherwise.
int infinity_sign(Dag x) {
  if (x == simpl_name_infinity) return 1;
  if (x.type() == SUM && x.length() == 3 && x.op(1) == simpl_name_infinity && dag_is_number(x.op(2)))
    return number_is_negative(x.op(2)) ? -1 : 1;
  return 0;
}

Dag decide_inequality(Dag x) {
  bool less_eq = x.type() == LESSEQ;
  Dag l = x.op(1), r = x.op(2);
  // Identical sides decide the relation even for symbols: x <= x is true and x < x is false.
  if (l == r) return truth(less_eq);
  if (dag_is_number(l) && dag_is_number(r)) {
    int c = number_compare(l, r);
    return truth(c < 0 || (less_eq && c == 0));
  }
  int li = infinity_sign(l), ri = infinity_sign(r);
  // Only a number or an infinity of the other sign settles the matter here. Two infinities of the
  // same sign, or an infinity against a symbol, go on to the difference below.
  if (li != 0 || ri != 0) {
    bool l_finite = dag_is_number(l), r_finite = dag_is_number(r);
    if (li > 0 && (r_finite || ri < 0)) return false_name();
    if (l_finite && ri < 0) return false_name();
    if ((l_finite || li < 0) && ri > 0) return true_name();
    if (li < 0 && r_finite) return true_name();
  }
  if (l.type() == STRING && r.type() == STRING) {
    int c = std::strcmp(names_symbol_text(l), names_symbol_text(r));
    return truth(c < 0 || (less_eq && c == 0));
  }
  // The sign of left minus right decides: x + 1 < x + 3 gives -2, hence true. A right side of zero
  // needs no subtraction.
  Dag d = dag_is_integer(r) && integer_is_zero(r)
              ? l
              : simpl_simplify(new_dag5(TAG_SUM, l.ref, make_integer(1).ref, r.ref, make_integer(-1).ref));
  if (dag_is_number(d)) {
    if (number_is_negative(d)) return true_name();
    if (dag_is_integer(d) && integer_is_zero(d)) return truth(less_eq);
    return false_name();
  }
  if (d == l) return x;
  // An undecided relation is normalised to a zero right side, so x < y becomes x - y < 0.
  return new_dag3(x.tag(), d.ref, make_integer(0).ref);
}

Dag operand_truth(Dag operand) { return evalb(simpl_simplify(eval_dag(operand))); }

}  // namespace

Dag evalb(Dag x) {
  if (x == true_name() || x == false_name()) return x;
  std::uint32_t t = x.type();
  switch (t) {
    case DCOLON:
      return truth(struct_type_test(x.op(1), x.op(2)));
    case EQUATION:
      return truth(equal_values(x.op(1), x.op(2)));
    case INEQUAT:
      return truth(!equal_values(x.op(1), x.op(2)));
    case LESSEQ: case LESSTHAN:
      return decide_inequality(x);
    case AND: {
      Dag a = operand_truth(x.op(1));
      // The right operand is not evaluated once the left one is false, so a left test can guard a
      // right side that would raise an error.
      if (a == false_name()) return a;
      Dag b = operand_truth(x.op(2));
      if (a == true_name()) return b;
      // A true right side leaves the answer to the left one, and two identical undecided operands
      // collapse into one; FAIL and FAIL is FAIL.
      if (b == true_name() || a == b) return b == true_name() ? a : b;
      if (a == x.op(1) && b == x.op(2)) return x;
      return new_dag3(TAG_AND, a.ref, b.ref);
    }
    case OR: {
      Dag a = operand_truth(x.op(1));
      if (a == true_name()) return a;
      Dag b = operand_truth(x.op(2));
      if (a == false_name()) return b;
      if (b == false_name() || a == b) return b == false_name() ? a : b;
      if (a == x.op(1) && b == x.op(2)) return x;
      return new_dag3(TAG_OR, a.ref, b.ref);
    }
    case NOT: {
      Dag a = operand_truth(x.op(1));
      if (a == true_name()) return false_name();
      if (a == false_name()) return true_name();
      // FAIL is its own negation.
      if (a == eval_predefined(PN_FAIL)) return a;
      if (a == x.op(1)) return x;
      return new_dag2(TAG_NOT, a.ref);
    }
    case NAME: case TABLEREF: case CATENATE: case POWER: case PROD: case SUM: case FUNCTION:
    case UNEVAL:
      // These may still get a truth value later, so they are returned undecided; types not listed,
      // such as numbers, raise the error.
      return x;
    default:
      kernel_error(invalid_boolean);
  }
}
