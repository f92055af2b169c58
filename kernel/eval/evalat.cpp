// Evaluation at a point: eval(e, equations) puts right sides in for every subexpression identical
// to a left side and evaluates anew the calls whose arguments changed.
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/messages.h"
#include "kernel/library/library.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simplify.h"

namespace {

// Substitutes equations into an expression in one recursive walk, rebuilding just the parts that
// change. eval_at roots both inputs and starts at, which looks for a whole match first and
// otherwise chooses a walker by type; the walkers come back to at for their operands. An object
// without changes is returned as the same reference, so comparing it with the input tells the
// caller whether a copy is needed. Changed calls are evaluated again, while changed sums and
// products come back unsimplified.
struct EvalAt {
  Dag equations;  // EXPSEQ of EQUATIONs

  Dag right_side_for(Dag x) const {
    for (std::uint32_t i = 1; i < equations.length(); ++i)
      if (equations.op(i).op(1) == x) return equations.op(i).op(2);
    return Dag();
  }

  // The right side of an equation whose left side is the one-pair SUM or PROD (term, coefficient).
  Dag right_side_for_pair(Word tag, Dag term, Dag coefficient) const {
    // Inside a longer sum a term is a bare pair of words, not a SUM object, so right_side_for
    // cannot match it. With 3*x = z, the pair (x, 3) of 3*x + y is found here and gives z.
    for (std::uint32_t i = 1; i < equations.length(); ++i) {
      Dag l = equations.op(i).op(1);
      if (l.tag() == tag && l.length() == 3 && l.op(1) == term && l.op(2) == coefficient)
        return equations.op(i).op(2);
    }
    return Dag();
  }

  // The call's arguments are quoted once, so that evaluating the new call leaves them as they are.
  static Dag quoted_arguments(Dag args) {
    if (!args || args.type() != EXPSEQ) return args;
    GcRoot quoted(dag_copy(args));
    for (std::uint32_t i = 1; i < args.length(); ++i) {
      Dag a = args.op(i);
      // Numbers and strings evaluate to themselves and need no quotes. At x = a, f(x) becomes
      // f('a'), so a value assigned to a is not put in.
      if (!dag_is_number(a) && a.type() != STRING) quoted.get().set_op(i, new_dag2(TAG_UNEVAL, a.ref));
    }
    return quoted;
  }

  // Operands from..length-1 substituted (every step-th); the copy made at the first change.
  Dag operands(Dag x, std::uint32_t from, std::uint32_t step) {
    GcRoot result(x);
    for (std::uint32_t i = from; i < x.length(); i += step) {
      if (x[i] == 0) continue;
      Dag v = at(x.op(i));
      if (v == x.op(i)) continue;
      // x may be shared with other expressions, so the first change switches to a copy, and later
      // changes go into that same copy.
      if (result.get() == x) result = dag_copy(x);
      result.get().set_op(i, v);
    }
    return result;
  }

  Dag pairs(Dag x) {
    bool sum = x.type() == SUM;
    GcRoot result(x);
    for (std::uint32_t i = 1; i + 1 < x.length(); i += 2) {
      Dag term = x.op(i), coefficient = x.op(i + 1);
      Dag whole = right_side_for_pair(x.tag(), term, coefficient);
      Dag new_term = whole ? whole : at(term);
      Dag new_coefficient = whole ? make_integer(1) : at(coefficient);
      // A coefficient that is no longer a number moves into the term. With 2 = n, the pair (x, 2)
      // of a sum becomes x*n with coefficient 1, and in a product it becomes the power x^n with
      // exponent 1.
      if (!dag_is_number(new_coefficient)) {
        new_term = sum ? new_dag5(TAG_PROD, new_term.ref, make_integer(1).ref, new_coefficient.ref,
                                  make_integer(1).ref)
                       : new_dag3(TAG_POWER, new_term.ref, new_coefficient.ref);
        new_coefficient = make_integer(1);
      }
      if (new_term == term && new_coefficient == coefficient) continue;
      if (result.get() == x) result = dag_copy(x);
      result.get().set_op(i, new_term);
      result.get().set_op(i + 1, new_coefficient);
    }
    return result;
  }

  Dag series(Dag x) {
    // Coefficients sit at words 2, 4 and so on; the exponents between them are raw machine
    // integers, not objects, hence the step of 2.
    GcRoot result(operands(x, 2, 2));
    Dag expression = at(x.op(1));
    if (expression == x.op(1) && result.get() == x) return x;
    if (!dag_is_number(expression)) {
      if (result.get() == x) result = dag_copy(x);
      result.get().set_op(1, expression);
      return simpl_simplify(result);
    }
    // A point: the sum of the terms; the order term, when there is one, is left out.
    Dag s = result.get();
    std::uint32_t last = s.length() - 2;
    bool order_term = last >= 2 && s.op(last).type() == FUNCTION && is_name_text(s.op(last).op(1), "O");
    std::uint32_t end = order_term ? last : s.length();
    std::uint32_t count = (end - 2) / 2;
    GcRoot total(new_dag_zeroed(2 * count + 1, TAG_SUM));
    for (std::uint32_t k = 0; k < count; ++k) {
      std::uint32_t i = 2 + 2 * k;
      // Each series coefficient becomes a SUM term with the numeric power as its coefficient: 3 +
      // 5*x + O(x^2) at x = 2 gives the pairs (3, 1) and (5, 2), which simplify to 13.
      Dag power = number_power_int(expression, static_cast<std::int32_t>(s[i + 1]));
      total.get().set_op(2 * k + 1, s.op(i));
      total.get().set_op(2 * k + 2, power);
    }
    if (count == 0) return make_integer(0);
    return simpl_simplify(total);
  }

  // The extension's answer; null when there is none or it answers NULL (the default then holds).
  Dag call_extension_at(Dag name, Dag x) {
    Dag as_set = simpl_simplify(new_dag2(TAG_SET, equations.ref));
    Dag args = new_dag3(TAG_EXPSEQ, x.ref, as_set.ref);
    Dag r = call_extension("eval/", name, args);
    return r == NULL_DAG ? Dag() : r;
  }

  Dag at(Dag x) {
    error_check_recursion_depth();
    // A replacement is not walked again, so equations act simultaneously: x = y, y = x swaps the
    // two names.
    if (Dag r = right_side_for(x)) {
      // An argument sequence must stay an EXPSEQ, so a single replacement is wrapped.
      if (x.type() == EXPSEQ && r.type() != EXPSEQ) return new_dag2(TAG_EXPSEQ, r.ref);
      return r;
    }
    switch (x.type()) {
      case INTNEG:
      case INTPOS:
      case RATIONAL:
      case FLOAT:
      case STRING:
      case NAME:
      case LOCAL:
      case PARAM:
      case LEXICAL:
      case HFARRAY:
      case ASSIGN:
      case FOR:
      case IF:
      case READ:
      case SAVE:
      case STOP: return x;
      case DCOLON: {
        Dag r = call_extension_at(intern_name("::"), x);
        if (r) return r;
        Dag first = at(x.op(1));
        if (first == x.op(1)) return x;
        return simpl_simplify(new_dag3(TAG_DCOLON, first.ref, x[2]));
      }
      case SUM:
      case PROD: return pairs(x);
      case SERIES: return series(x);
      case PROC: return operands_at(x, 5);
      case TABLE: return operands_at(x, 3);
      // Only the second word of each pair is substituted; the first words stay as they are.
      case HASH: return operands(x, 2, 2);
      case HASHTAB: return operands(x, 1, 1);
      case FUNCTION:
        if (x.op(1).type() == NAME) {
          GcRoot held(x);
          Dag r = call_extension_at(x.op(1), x);
          if (r) return r;
        }
        break;
      default: break;
    }
    Dag changed = operands(x, 1, 1);
    if (changed == x) return x;
    std::uint32_t t = x.type();
    if (t == TABLEREF || t == FUNCTION) {
      GcRoot call(changed);
      Dag args = quoted_arguments(changed.op(2) ? simpl_simplify(changed.op(2)) : Dag());
      // changed differs from x here, so it is the fresh copy made by operands and can be written
      // to.
      call.get().set_op(2, args);
      return simpl_simplify(eval_dag(call));
    }
    // The test from UNEVAL to LIST depends on the numbering of the types. A type outside these
    // raises the error only when an operand really changed.
    if (t == CATENATE || t == POWER || (t >= UNEVAL && t <= LIST) || t == RANGE || t == SET ||
        t == STATSEQ)
      return changed;
    kernel_error_fmt(eval_messages::invalid_in_evalat, dag_type_name(t));
  }

  // Only operand i substituted.
  Dag operands_at(Dag x, std::uint32_t i) {
    if (x[i] == 0) return x;
    Dag v = at(x.op(i));
    if (v == x.op(i)) return x;
    Dag copy = dag_copy(x);
    copy.set_op(i, v);
    return copy;
  }
};

}  // namespace

Dag eval_at(Dag equations, Dag e) {
  GcRoot keep_equations(equations), keep_e(e);
  EvalAt walk{equations};
  return walk.at(e);
}
