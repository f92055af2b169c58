// Statement simplification: operands simplified in place, a few static reductions, never shared.
//
// Simplifying a statement before it runs matters beyond tidiness: the evaluator hands
// subexpressions of the program to the arithmetic rules, which may rewrite an unsimplified node
// in place; a loop or procedure body must therefore be canonical before its first execution.
#include <cstdint>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simpl_internal.h"
#include "kernel/simpl/simplify.h"

namespace {

constexpr const char* INVALID_LHS = "invalid lhs of assignment";
constexpr const char* INVALID_MULTIPLE_LHS = "invalid lhs of multiple assignment";

// FOR slots: variable, from, by, to, while, body (the in form: variable, expression, while, body).
constexpr std::uint32_t FOR_COUNTED_LENGTH = 7;
enum : std::uint32_t { FOR_VAR = 1, FOR_FROM, FOR_BY, FOR_TO, FOR_WHILE, FOR_BODY };

void mark(Dag e) { e.header() |= HDR_SIMPLIFIED; }

void simplify_all_operands(Dag e) {
  std::uint32_t len = e.length();
  for (std::uint32_t i = 1; i < len; ++i)
    if (e[i] != 0) e.set_op(i, simpl_simplify(e.op(i)));
}

bool is_absent(Dag d) { return !d || dag_is_null_value(d); }
bool is_false_or_fail(Dag d) { return d == intern_name("false") || d == simpl_name_FAIL; }
bool is_exact_number(Dag d) { return d.type() >= INTNEG && d.type() <= RATIONAL; }

bool assignable(Dag d) {
  switch (d.type()) {
    case NAME: case TABLEREF: case CATENATE: case FUNCTION: case LOCAL: case PARAM: case LEXICAL:
      return true;
    default:
      return false;
  }
}

// break, next or goto anywhere in a statement: a loop run once must still be a loop for them.
bool contains_loop_exit(Dag d) {
  if (!d) return false;
  if (d.type() == NAME) return d == intern_name("break") || d == intern_name("next");
  if (d.type() == FUNCTION && d.op(1) == intern_name("goto")) return true;
  std::uint32_t t = d.type();
  if (t == PROC || t <= STRING || t == LOCAL || t == PARAM || t == LEXICAL || t == SERIES ||
      t == HFARRAY || t >= HASH)
    return false;
  for (std::uint32_t i = 1; i < d.length(); ++i)
    if (contains_loop_exit(d.op(i))) return true;
  return false;
}

}  // namespace

Dag simpl::simplify_assign(Dag e) {
  Dag lhs = e.op(1);
  if (lhs.type() == EXPSEQ) {
    for (std::uint32_t i = 1; i < lhs.length(); ++i)
      if (!assignable(lhs.op(i))) kernel_error(INVALID_MULTIPLE_LHS);
  } else if (!assignable(lhs)) {
    kernel_error(INVALID_LHS);
  }
  simplify_all_operands(e);
  mark(e);
  return e;
}

Dag simpl::simplify_for(Dag e) {
  simplify_all_operands(e);
  if (e.length() == FOR_COUNTED_LENGTH && is_absent(e.op(FOR_VAR))) {
    if (is_false_or_fail(e.op(FOR_WHILE))) return NULL_DAG;
    Dag from = e.op(FOR_FROM), by = e.op(FOR_BY), to = e.op(FOR_TO);
    if (from && by && to && is_exact_number(from) && is_exact_number(by) && is_exact_number(to)) {
      bool negative_step = number_is_negative(by);
      int order = number_compare(from, to);
      if ((negative_step && order < 0) || (!negative_step && order > 0)) return NULL_DAG;
      bool zero_step = by.type() == INTPOS && by.length() == 2 && by[1] == 0;
      if (!zero_step && from == to && !contains_loop_exit(e.op(FOR_BODY))) {
        Dag body = e.op(FOR_BODY);
        return body ? body : NULL_DAG;
      }
    }
  }
  mark(e);
  return e;
}

Dag simpl::simplify_if(Dag e) {
  simplify_all_operands(e);
  std::uint32_t len = e.length();
  bool has_else = len % 2 == 0;
  std::uint32_t pairs = (len - 1) / 2;
  Dag condition = e.op(1);
  if (condition == intern_name("true")) return e.op(2);
  if (is_false_or_fail(condition)) {
    if (pairs == 1) return has_else ? e.op(len - 1) : NULL_DAG;
    Dag rest = dag_copy_without(e, 1, 2);
    return simpl_simplify(rest);
  }
  mark(e);
  return e;
}

Dag simpl::simplify_statseq(Dag e) {
  std::uint32_t len = e.length();
  bool changes = false;
  std::uint32_t count = 0;
  for (std::uint32_t i = 1; i < len; ++i) {
    Dag s = simpl_simplify(e.op(i));
    e.set_op(i, s);
    if (dag_is_null_value(s)) {
      changes = true;
    } else if (s.type() == STATSEQ) {
      changes = true;
      count += s.length() - 1;
    } else {
      ++count;
    }
  }
  if (count == 0) return NULL_DAG;
  if (changes) {
    Dag flat = new_dag_zeroed(count + 1, TAG_STATSEQ);
    std::uint32_t k = 1;
    for (std::uint32_t i = 1; i < len; ++i) {
      Dag s = e.op(i);
      if (dag_is_null_value(s)) continue;
      if (s.type() == STATSEQ) {
        for (std::uint32_t j = 1; j < s.length(); ++j) flat[k++] = s[j];
      } else {
        flat[k++] = s.ref;
      }
    }
    e = flat;
  }
  if (e.length() == 2) return e.op(1);
  mark(e);
  return e;
}

Dag simpl::simplify_plain_statement(Dag e) {
  simplify_all_operands(e);
  mark(e);
  return e;
}

