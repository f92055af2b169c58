// Function calls in canonical form: only factorial of an integer and Float(m, e) are folded.
#include "kernel/core/errors.h"
#include "kernel/simpl/simpl_internal.h"

namespace {

// The length includes the header word, so f(a, b) with length 3 has two arguments; a lone argument
// may stand without an EXPSEQ.
std::uint32_t argument_count(Dag args) {
  return args.type() == EXPSEQ ? args.length() - 1 : 1;
}
Dag argument(Dag args, std::uint32_t i) { return args.type() == EXPSEQ ? args.op(i) : args; }

Dag fold_factorial(Dag e, Dag args) {
  if (argument_count(args) != 1) kernel_error(simpl_messages::factorial_one_argument);
  Dag n = argument(args, 1);
  // A factorial of anything but an integer stays as a call. The sign is checked next, before the
  // value is turned into a machine integer.
  if (!dag_is_integer(n)) return simpl_enter(e);
  if (n.type() == INTNEG) kernel_error(simpl_messages::factorial_negative);
  return simpl_simplify(integer_factorial(integer_to_int(n)));
}

Dag fold_float(Dag e, Dag args) {
  if (argument_count(args) != 2) return simpl_enter(e);
  Dag mantissa = argument(args, 1), exponent = argument(args, 2);
  // Both must be integers already; Float(x, 2) stays a call.
  if (!dag_is_integer(mantissa) || !dag_is_integer(exponent)) return simpl_enter(e);
  Dag f = new_float(mantissa, exponent);  // "integer too large in context" on overflow
  return simpl_simplify(f);
}

}  // namespace

Dag simpl::simplify_function(Dag e) {
  // Operands come first, so that the head and the argument types are tested in their simplified
  // form.
  simplify_operand_words(e);
  Dag head = e.op(1);
  if (head == simpl_name_factorial) return fold_factorial(e, e.op(2));
  if (head == simpl_name_Float) return fold_float(e, e.op(2));
  return simpl_enter(e);
}
