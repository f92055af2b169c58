// evalf: the float form of any expression, with library extensions for named constants and
// functions and the evalf remember table keyed by expression, holding each result's Digits.
#include <cstring>

#include "kernel/core/errors.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/messages.h"
#include "kernel/library/library.h"
#include "kernel/numbers/float.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/messages.h"
#include "kernel/numbers/rational.h"
#include "kernel/proc/remember.h"
#include "kernel/simpl/simplify.h"

namespace {

// Computes the float form of an expression by recursion over its type. evalf sends numbers to
// evalf_number, containers and arithmetic nodes to helpers that work on a copy, and names and
// function calls to library extensions. Results of those extensions are stored with the Digits in
// force in the remember table of the evalf procedure and looked up before the library is asked
// again. Copies are held in a GcRoot and reached through it, because a nested evalf can run
// library code while they are being filled. evalf_digits is the entry that sets a precision for
// one evaluation.
Dag evalf_proc() { return eval_predefined(PN_evalf); }

Dag remembered(Dag x) { return remember_lookup(evalf_proc(), x, float_digits()); }

void remember(Dag x, Dag result) {
  remember_store(evalf_proc(), x, result, make_integer(float_digits()));
}

// The float form of I: the SUM (I, 1.0).
Dag float_i() {
  // Mantissa 10 with exponent -1 is 10 * 10^-1 = 1.0. The coefficient must be a float: with the
  // integer 1 the sum rule would return plain I.
  Dag one_point_zero = new_float(make_integer(10), make_integer(-1));
  return simpl_simplify(new_dag3(TAG_SUM, simpl_imaginary_unit.ref, one_point_zero.ref));
}

// A copy of x with operands from..to-1 (every `step`th) through evalf; null operands stay.
Dag evalf_operands(Dag x, std::uint32_t from, std::uint32_t to, std::uint32_t step, bool simplify_each) {
  GcRoot copy(dag_copy(x));
  for (std::uint32_t i = from; i < to; i += step) {
    if (copy.get()[i] == 0) continue;
    Dag v = evalf(copy.get().op(i));
    copy.get().set_op(i, simplify_each ? simpl_simplify(v) : v);
  }
  return copy;
}

bool is_non_negative_float(Dag b) { return b.type() == FLOAT && !number_is_negative(b); }

// One factor base^exponent of a product, numeric base, non-integer numeric exponent: its value.
Dag evalf_factor_power(Dag base, Dag exponent) {
  // Half-integer powers of a non-negative float are done here as a root and an integer power:
  // 2.0^(3/2) is sqrt(2.0)^3. Negative bases are left to the cases below.
  if (is_non_negative_float(base) && exponent.type() == RATIONAL && integer_equals_int(exponent.op(2), 2))
    return float_power_int(float_sqrt(base), integer_to_int(exponent.op(1)));
  if (integer_is_minus_one(base) && exponent == simpl_one_half) return float_i();
  Dag args = new_dag3(TAG_EXPSEQ, base.ref, exponent.ref);
  return simpl_simplify(call_system_function("evalf/", "power", args));
}

Dag evalf_prod(Dag x) {
  if (x == simpl_imaginary_unit) return float_i();
  GcRoot copy(dag_copy(x));
  for (std::uint32_t i = 1; i + 1 < x.length(); i += 2) {
    Dag base = copy.get().op(i), exponent = copy.get().op(i + 1);
    // A base of -1 stays exact because evalf_factor_power recognises (-1)^(1/2) by the integer; as
    // -1.0 it would go to the library.
    if (!integer_is_minus_one(base)) base = simpl_simplify(evalf(base));
    copy.get().set_op(i, base);
    // Integer exponents are left to the product rule and symbolic ones stay as they are, so 2^x
    // becomes 2.0^x.
    if (!dag_is_number(base) || dag_is_integer(exponent) || !dag_is_number(exponent)) continue;
    copy.get().set_op(i, evalf_factor_power(base, exponent));
    // The whole power now sits in the base, so the exponent must become 1. For 4^(1/2) the pair
    // goes from (4.0, 1/2) to (2.0, 1).
    copy.get().set_op(i + 1, make_integer(1));
  }
  return simpl_simplify(copy);
}

Dag evalf_sum(Dag x) {
  GcRoot copy(dag_copy(x));
  for (std::uint32_t i = 1; i + 1 < x.length(); i += 2) {
    Dag term = copy.get().op(i), coefficient = copy.get().op(i + 1);
    if (term != simpl_imaginary_unit) copy.get().set_op(i, simpl_simplify(evalf(term)));
    if (!integer_is_one(coefficient) || term == simpl_imaginary_unit)
      copy.get().set_op(i + 1, evalf_number(coefficient));
  }
  return simpl_simplify(copy);
}

// A SERIES: the expression and the coefficients; the exponents are machine words.
Dag evalf_series(Dag x) {
  GcRoot copy(dag_copy(x));
  copy.get().set_op(1, simpl_simplify(evalf(x.op(1))));
  for (std::uint32_t i = 2; i < x.length(); i += 2) copy.get().set_op(i, simpl_simplify(evalf(x.op(i))));
  return copy;
}

// The stored values of a HASH bucket, up to its first empty key.
Dag evalf_hash(Dag x) {
  GcRoot copy(dag_copy(x));
  // Keys lie at odd positions and stay exact, so entries are still found under the same
  // expression.
  for (std::uint32_t i = 2; i < x.length() && x[i - 1] != 0; i += 2)
    if (x[i] != 0) copy.get().set_op(i, simpl_simplify(evalf(x.op(i))));
  return copy;
}

// f@@n applied to arguments: the head is the call `@@`(f, n) with n a positive integer.
bool is_composition_power(Dag head) {
  if (head.type() != FUNCTION || head.op(1) != eval_predefined(PN_atat)) return false;
  Dag args = head.op(2);
  return args.type() == EXPSEQ && eval_seq_count(args) == 2 && args.op(2).type() == INTPOS &&
         !integer_is_zero(args.op(2));
}

// The sequence f, n, arguments... of a call of f@@n.
Dag composition_arguments(Dag f_and_n, Dag args) {
  std::uint32_t count = args.type() == EXPSEQ ? eval_seq_count(args) : 1;
  // For (f@@2)(x, y) count is 2, and the five words are the header, f, 2, x and y.
  Dag seq = new_dag_zeroed(3 + count, TAG_EXPSEQ);
  seq.set_op(1, f_and_n.op(1));
  seq.set_op(2, f_and_n.op(2));
  for (std::uint32_t i = 1; i <= count; ++i) seq.set_op(2 + i, args.type() == EXPSEQ ? args.op(i) : args);
  return seq;
}

}  // namespace

Dag evalf(Dag x) {
  error_check_recursion_depth();
  GcRoot held(x);
  // A case that only replaces the expression stores it in held and goes round again instead of
  // recursing.
  for (;;) {
    x = held.get();
    if (float_digits() <= 0) kernel_error(number_messages::digits_not_positive);
    switch (x.type()) {
      case INTNEG:
      case INTPOS:
      case RATIONAL:
      case FLOAT: return evalf_number(x);
      case NAME: {
        Dag r = remembered(x);
        // A remembered number passes through evalf_number again to suit the Digits now in force.
        if (r) return dag_is_number(r) ? evalf_number(r) : r;
        r = call_extension("evalf/constant/", x, NULL_DAG);
        // A name without an extension stays symbolic and is not remembered, so the library is
        // asked again next time.
        if (!r) return x;
        r = simpl_simplify(r);
        remember(x, r);
        return r;
      }
      case DCOLON: held = x.op(1); continue;
      case POWER:
      case EQUATION:
      case INEQUAT:
      case LESSEQ:
      case LESSTHAN:
      case EXPSEQ:
      case LIST:
      case RANGE:
      case SET: return simpl_simplify(evalf_operands(x, 1, x.length(), 1, true));
      case PROD: return evalf_prod(x);
      case SUM: return evalf_sum(x);
      case SERIES: return evalf_series(x);
      case TABLE: return evalf_operands(x, 3, x.length(), 1, false);
      case HFARRAY: system_error(number_messages::evalf_of_hfarray);
      case HASH: return evalf_hash(x);
      case HASHTAB: return evalf_operands(x, 1, x.length(), 1, false);
      case FUNCTION: {
        Dag head = x.op(1), args = x.op(2);
        // This is tested first because the head is then a call, not a name, and would otherwise be
        // returned unchanged below.
        if (is_composition_power(head)) {
          Dag seq = simpl_simplify(composition_arguments(head.op(2), args));
          return simpl_simplify(call_system_function("evalf/", "atatsign", seq));
        }
        if (head == eval_predefined(PN_hypergeom_kernel) && eval_seq_count(args) == 3)
          return hypergeom_kernel(args.op(1), args.op(2), args.op(3), Dag(), 0);
        Dag r = remembered(x);
        if (r) {
          // A remembered call is final. Going round with it would loop forever when x was
          // remembered as itself, which happens below if no extension gives a value.
          if (r.type() == FUNCTION) return r;
          held = r;
          continue;
        }
        if (head.type() != NAME && head.type() != TABLEREF) return x;
        // The arguments are passed as they stand; turning them into floats is left to the
        // extension.
        r = call_extension("evalf/", head, args);
        r = !r || r == NULL_DAG ? x : simpl_simplify(r);
        remember(x, r);
        return r;
      }
      default: return x;
    }
  }
}

Dag evalf_digits(Dag x, Dag n) {
  std::int64_t digits = 0;
  // The upper limit is checked before the value is narrowed to 32 bits. Zero gets past this test
  // and is refused by the check in evalf.
  if (!integer_to_i64(n, &digits) || digits > FLOAT_DIGITS_MAX)
    kernel_error_fmt(eval_messages::digits_too_large, static_cast<long>(FLOAT_DIGITS_MAX));
  // The new precision is bound before eval_dag, so evaluation and simplification of x use it as
  // well as evalf.
  DigitsScope bound(static_cast<std::int32_t>(digits));
  return simpl_simplify(evalf(simpl_simplify(eval_dag(x))));
}
