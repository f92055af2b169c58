// Booleans in canonical form: and, or and not folded over true, false, FAIL and complements.
#include "kernel/core/errors.h"
#include "kernel/simpl/simpl_internal.h"

namespace {

bool is_not_of(Dag a, Dag b) { return a.type() == NOT && a.op(1) == b; }
bool complementary(Dag a, Dag b) { return is_not_of(a, b) || is_not_of(b, a); }

// not (x op y) for two simplified NOT operands; op's own fold runs on the inner node, and the
// outer NOT, whose operand is canonical already, goes straight into the table.
Dag negated_combination(Word inner_tag, Dag a, Dag b) {
  Dag inner = simpl_simplify(new_dag3(inner_tag, a[1], b[1]));
  return simpl_enter(new_dag2(TAG_NOT, inner.ref));
}

Dag fold_and(Dag e) {
  Dag a = e.op(1), b = e.op(2);
  if (a == b) return a;
  if (complementary(a, b)) return simpl_name_false;
  if (a.type() == NOT && b.type() == NOT) return negated_combination(TAG_OR, a, b);
  if (a == simpl_name_true) return b;
  if (a == simpl_name_false) return simpl_name_false;
  if (b == simpl_name_true) return a;
  if (b == simpl_name_false) return simpl_name_false;
  return simpl_enter(e);
}

Dag fold_or(Dag e) {
  Dag a = e.op(1), b = e.op(2);
  if (a == b) return a;
  if (complementary(a, b)) return simpl_name_true;
  if (a.type() == NOT && b.type() == NOT) return negated_combination(TAG_AND, a, b);
  if (a == simpl_name_true || b == simpl_name_true) return simpl_name_true;
  if (a == simpl_name_false) return b;
  if (b == simpl_name_false) return a;
  return simpl_enter(e);
}

Dag fold_not(Dag e) {
  Dag a = e.op(1);
  if (a == simpl_name_true) return simpl_name_false;
  if (a == simpl_name_false) return simpl_name_true;
  if (a == simpl_name_FAIL) return simpl_name_FAIL;
  if (a.type() == NOT) return a.op(1);
  return simpl_enter(e);
}

}  // namespace

Dag simplbool(Dag e) {
  std::uint32_t t = e.type();
  if (t != AND && t != OR && t != NOT) system_error(simpl_messages::simplbool_internal);
  if (e.simplified()) return e;
  simpl::simplify_operand_words(e);
  if (t == AND) return fold_and(e);
  if (t == OR) return fold_or(e);
  return fold_not(e);
}

Dag simpl::simplify_boolean(Dag e) { return simplbool(e); }
