// Numeric services of the rules: sums and products that keep exact zeros and ones out of the
// arithmetic, and the library procedures for float powers and relations.
#include <cstdint>

#include "kernel/core/errors.h"
#include "kernel/library/library.h"
#include "kernel/scope/scope.h"
#include "kernel/simpl/simpl_internal.h"

namespace simpl {

Dag mul_exact_aware(Dag x, Dag y) {
  if (integer_is_zero(x) || integer_is_zero(y)) return int_zero();
  if (integer_is_one(x)) return y;
  if (integer_is_one(y)) return x;
  return number_multiply(x, y);
}

Dag add_exact_aware(Dag x, Dag y) {
  if (integer_is_zero(x)) return y;
  if (integer_is_zero(y)) return x;
  return number_add(x, y);
}

Dag simplify_float(Dag e) {
  Dag mantissa = simpl_simplify(e.op(1));
  if (integer_is_zero(mantissa)) return int_zero();
  e.set_op(1, mantissa);
  e.set_op(2, simpl_simplify(e.op(2)));
  return simpl_enter(e);
}

Dag evalf_power(Dag base, Dag exponent) {
  Dag args = new_dag3(TAG_EXPSEQ, base.ref, exponent.ref);
  return simpl_simplify(call_system_function("evalf/", "power", args));
}

Dag relation_in_pairs(Dag d, const char* prefix, const char* name) {
  std::uint32_t len = d.length();
  std::uint32_t live = 0;
  for (std::uint32_t i = 1; i + 1 < len; i += 2)
    if (d[i] != 0) live += 2;
  Dag seq = new_dag_zeroed(live + 1, TAG_EXPSEQ);
  std::uint32_t w = 1;
  for (std::uint32_t i = 1; i + 1 < len; i += 2) {
    if (d[i] == 0) continue;
    seq.set_op(w, simpl_simplify(d.op(i)));
    seq.set_op(w + 1, simpl_simplify(d.op(i + 1)));
    w += 2;
  }
  if (scope_procedure_simplification_active() && scope_has_local_references(seq)) {
    // Inside a procedure the relation's value is not known yet: the node comes back as it is,
    // unshared and unmarked.
    Dag node = dag_copy(seq);
    node.header() = (node.header() & ~HDR_TYPE_MASK) | d.tag();
    return node;
  }
  return simpl_simplify(call_system_function(prefix, name, seq));
}

}  // namespace simpl
