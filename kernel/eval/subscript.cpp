// Subscripts of sequences, lists and sets, the operand view used by loops over expressions, and
// the flattening of expression sequences.
#include <vector>

#include "kernel/core/names.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/eval/messages.h"
#include "kernel/hfloat/hfarray.h"
#include "kernel/hfloat/hfloat.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/messages.h"
#include "kernel/struct/struct.h"

namespace {

using namespace eval_messages;


[[noreturn]] void invalid_selector_error() { kernel_error(invalid_selector); }

// A sequence is its own element list; lists and sets keep theirs in word 1.
Dag elements_of(Dag x) { return x.type() == EXPSEQ ? x : x.op(1); }

// A number or string cannot turn into a valid subscript later, so it is an error, while other
// unresolved selectors are reported through found.
bool is_constant_selector(Dag s) { return dag_is_number(s) || s.type() == STRING; }

// A position from an integer subscript: 1..n, negatives counting from the end; 0 when invalid.
std::int64_t position_of(Dag k, std::uint32_t n, bool allow_past_end) {
  // With n = 4, -1 gives 4 and -4 gives 1, while 0, 5 and -5 all give 0.
  std::int64_t v = integer_to_int(k);
  if (v < 0) v += static_cast<std::int64_t>(n) + 1;
  std::int64_t top = static_cast<std::int64_t>(n) + (allow_past_end ? 1 : 0);
  return v >= 1 && v <= top ? v : 0;
}

// Rewraps the chosen elements in the type of x, so part of a list is a list and part of a set is a
// set.
Dag with_elements(Dag x, Dag seq) {
  if (x.type() == EXPSEQ) return seq;
  return new_dag2(x.tag(), seq.ref);
}

Dag sub_sequence(Dag x, std::uint32_t a, std::uint32_t b) {
  Dag elements = elements_of(x);
  // Adding 1 before subtracting keeps the unsigned count from wrapping for the empty range: a = 3,
  // b = 2 gives 0.
  std::uint32_t count = b + 1 - a;
  Dag seq = new_dag_zeroed(count + 1, TAG_EXPSEQ);
  for (std::uint32_t k = 0; k < count; ++k) seq[k + 1] = elements[a + k];
  return with_elements(x, seq);
}

Dag select_range(Dag x, Dag range, bool* found) {
  Dag lo = range.op(1), hi = range.op(2);
  for (Dag end : {lo, hi}) {
    // The ends are checked from the left: a symbolic lower end returns with found false before the
    // upper one is looked at, while a constant such as 1.5 or a string is an error.
    if (dag_is_integer(end)) continue;
    if (is_constant_selector(end)) invalid_selector_error();
    *found = false;
    return DAG_NULLREF;
  }
  std::uint32_t n = eval_seq_count(elements_of(x));
  std::int64_t a = integer_to_int(lo), b = integer_to_int(hi);
  if (a < 0) a += static_cast<std::int64_t>(n) + 1;
  if (b < 0) b += static_cast<std::int64_t>(n) + 1;
  // a may be b + 1, which selects nothing: with n = 4, 3..2 is empty but 4..2 is an error.
  // Negative ends were converted above, so -2..-1 means 3..4.
  if (a < 1 || b > static_cast<std::int64_t>(n) || a > b + 1) invalid_selector_error();
  *found = true;
  return sub_sequence(x, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
}

// An empty list passes, as an empty range can still be taken from it, but an empty sequence is
// refused.
void require_container(Dag x) {
  std::uint32_t t = x.type();
  if (t == LIST || t == SET) return;
  if (t == EXPSEQ && eval_seq_count(x) > 0) return;
  invalid_selector_error();
}

// Applies subscripts k to last in turn. A range before the last one maps the remaining subscripts
// over each selected element: [[1, 2], [3, 4]] with 1..2, 1 gives [1, 3]. If one element cannot be
// resolved, the whole selection is given up with found false.
Dag apply_subscripts(Dag x, Dag subs, std::uint32_t k, bool* found) {
  std::uint32_t last = eval_seq_count(subs);
  Dag s = subs.op(k);
  if (k == last) return seq_subscript(x, s, true, found);
  if (s.type() == RANGE) {
    require_container(x);
    Dag selected = select_range(x, s, found);
    if (!*found) return DAG_NULLREF;
    Dag elements = elements_of(selected);
    std::vector<Word> results;
    for (std::uint32_t j = 1; j < elements.length(); ++j) {
      Dag r = apply_subscripts(elements.op(j), subs, k + 1, found);
      if (!*found) return DAG_NULLREF;
      results.push_back(r.ref);
    }
    Dag seq = new_dag_zeroed(static_cast<std::uint32_t>(results.size()) + 1, TAG_EXPSEQ);
    for (std::uint32_t j = 0; j < results.size(); ++j) seq[j + 1] = results[j];
    return with_elements(x, seq);
  }
  Dag y = seq_subscript(x, s, true, found);
  if (!*found) return DAG_NULLREF;
  return apply_subscripts(y, subs, k + 1, found);
}

// Length 3 is one pair of base and exponent, a plain power; anything longer is a real product.
bool is_multi_pair_prod(Dag x) { return x.type() == PROD && x.length() > 3; }

// Operand i is the pair in words 2i - 1 and 2i. In 2*x + y the first is x with 2, rebuilt as a sum
// of one pair, and the second is plain y because its coefficient is 1.
Dag pair_operand(Dag e, std::uint32_t i) {
  Dag term = e.op(2 * i - 1);
  Dag coefficient = e.op(2 * i);
  if (integer_is_one(coefficient)) return term;
  return new_dag3(e.tag(), term.ref, coefficient.ref);
}

Dag operator_of(Dag e) {
  switch (e.type()) {
    case INTNEG: case INTPOS: return eval_predefined(PN_type_integer);
    case RATIONAL: return eval_predefined(PN_type_fraction);
    case FLOAT: return eval_predefined(PN_type_float_name);
    case STRING: return eval_predefined(PN_type_string);
    case NAME: return eval_predefined(PN_type_symbol);
    case TABLEREF: case FUNCTION: return e.op(1);
    // A sum of one pair stands for coefficient times term, so its operator is times; likewise a
    // product of one pair is a power. expr_nops and op_select split on the same lengths and must
    // agree with this.
    case SUM: return e.length() > 3 ? eval_predefined(PN_plus) : eval_predefined(PN_times);
    case PROD: return e.length() > 3 ? eval_predefined(PN_times) : eval_predefined(PN_caret);
    case POWER: return eval_predefined(PN_caret);
    case SERIES: return e.op(1);
    case DCOLON: return eval_predefined(PN_type_dcolon);
    case CATENATE: return eval_predefined(PN_type_dot);
    case UNEVAL: return eval_predefined(PN_uneval);
    case EQUATION: return eval_predefined(PN_equal);
    case INEQUAT: return eval_predefined(PN_notequal);
    case LESSEQ: return eval_predefined(PN_lesseq);
    case LESSTHAN: return eval_predefined(PN_less);
    case AND: return eval_predefined(PN_type_and_name);
    case NOT: return eval_predefined(PN_type_not_name);
    case OR: return eval_predefined(PN_type_or_name);
    case RANGE: return eval_predefined(PN_type_dotdot);
    case LIST: return eval_predefined(PN_type_list);
    case TABLE: return e.op(2) == eval_predefined(PN_false_name) ? eval_predefined(PN_table) : eval_predefined(PN_array);
    case HFARRAY: return eval_predefined(PN_hfarray);
    case SET: return eval_predefined(PN_type_set);
    case PROC: return eval_predefined(PN_type_procedure);
    default: kernel_error(struct_messages::improper_op);
  }
}

}  // namespace

// Each round of the loop resolves s or brings it into a simpler form. Evaluation happens at most
// once, since evaluated is set before each retry, so the loop ends. *found turns false for a
// selector that is still symbolic, and DAG_NULLREF is returned.
Dag seq_subscript(Dag x, Dag s, bool evaluated, bool* found) {
  *found = true;
  require_container(x);
  Dag elements = elements_of(x);
  std::uint32_t n = eval_seq_count(elements);
  for (;;) {
    if (dag_is_integer(s)) {
      std::int64_t k = position_of(s, n, false);
      if (k == 0) invalid_selector_error();
      return elements.op(static_cast<std::uint32_t>(k));
    }
    if (s.type() == RANGE) {
      if (!evaluated) s = simpl_simplify(eval_dag(s));
      if (s.type() == RANGE) return select_range(x, s, found);
      evaluated = true;
      continue;
    }
    if (s.type() == EXPSEQ) {
      std::uint32_t count = eval_seq_count(s);
      // An empty subscript gives the elements as a bare sequence, without the list or set around
      // them.
      if (count == 0) return elements;
      if (count == 1) {
        s = s.op(1);
        continue;
      }
      if (!evaluated) s = simpl_simplify(eval_dag(s));
      // Evaluation can shrink the sequence to a single selector or to something else entirely, so
      // it goes round again to be classified.
      if (s.type() != EXPSEQ || eval_seq_count(s) < 2) {
        evaluated = true;
        continue;
      }
      return apply_subscripts(x, s, 1, found);
    }
    if (!evaluated) {
      s = simpl_simplify(eval_dag(s));
      evaluated = true;
      continue;
    }
    if (is_constant_selector(s)) invalid_selector_error();
    *found = false;
    return DAG_NULLREF;
  }
}

// Must stay in step with op_select, since exec_for_in asks for operands 1 to this count.
std::uint32_t expr_nops(Dag e) {
  switch (e.type()) {
    case INTNEG: case INTPOS: case STRING: case NAME: return 1;
    case RATIONAL: case FLOAT: case POWER: return 2;
    case TABLEREF: case FUNCTION: {
      Dag args = e.op(2);
      if (!args) return 0;
      return args.type() == EXPSEQ ? eval_seq_count(args) : 1;
    }
    case SUM:
      if (e.length() > 3) return (e.length() - 1) / 2;
      // A coefficient times a real product is shown flat: 3*x^2*y is stored as a sum of one pair
      // but counts 3 operands, the coefficient and the two factors.
      return is_multi_pair_prod(e.op(1)) ? 1 + expr_nops(e.op(1)) : 2;
    case PROD: return e.length() > 3 ? (e.length() - 1) / 2 : 2;
    // The division rounds down to whole pairs after the header and the expression, and each pair
    // counts as coefficient and exponent.
    case SERIES: return ((e.length() - 2) / 2) * 2;
    case DCOLON: case CATENATE: case UNEVAL: case EQUATION: case INEQUAT: case LESSEQ:
    case LESSTHAN: case AND: case NOT: case OR: case RANGE:
      return e.length() - 1;
    case EXPSEQ: return eval_seq_count(e);
    case LIST: case SET: return eval_seq_count(e.op(1));
    case PROC: return 7;
    case TABLE: return e.op(2) == eval_predefined(PN_false_name) ? 2 : 3;
    case HFARRAY: return 3;
    default: kernel_error(struct_messages::improper_op);
  }
}

// Operand 0 is the operator. Other indexes are not checked here against expr_nops, so callers must
// stay within its count.
Dag op_select(std::uint32_t i, Dag e) {
  if (i == 0) return operator_of(e);
  switch (e.type()) {
    case INTNEG: case INTPOS: case STRING: return e;
    // An assigned name shows its value as its operand, an unassigned one shows itself.
    case NAME: return e[1] != 0 ? e.op(1) : e;
    case RATIONAL: case FLOAT: case POWER: return e.op(i);
    case TABLEREF: case FUNCTION: {
      Dag args = e.op(2);
      return args.type() == EXPSEQ ? args.op(i) : args;
    }
    case SUM:
      if (e.length() > 3) return pair_operand(e, i);
      // The coefficient is stored second but comes first as an operand. For 3*x^2*y, operand 1 is
      // 3, and operands 2 and 3 are factors 1 and 2 of the product.
      if (i == 1) return e.op(2);
      return is_multi_pair_prod(e.op(1)) ? op_select(i - 1, e.op(1)) : e.op(1);
    case PROD:
      if (e.length() > 3) return pair_operand(e, i);
      return e.op(i);
    case SERIES: {
      // Odd operands are coefficients, even ones the exponent after them as an integer.
      std::uint32_t pair = (i + 1) / 2;
      // Operand 3 belongs to pair 2 and is read from word 4; operand 4 is the raw exponent in word
      // 5.
      if (i % 2 == 1) return e.op(2 * pair);
      return make_integer(static_cast<std::int32_t>(e[2 * pair + 1]));
    }
    case EXPSEQ: return e.op(i);
    case LIST: case SET: return e.op(1).op(i);
    case PROC: {
      // The body (word 5) is no operand; the remember table shows as a table.
      std::uint32_t word = i <= 4 ? i : i + 1;
      // Operands 5 to 7 are words 6 to 8. An empty word shows as null, so a loop over a procedure
      // still gets all 7 operands.
      Dag d = e[word] ? e.op(word) : NULL_DAG;
      if (i == 4 && d.type() == HASHTAB) return struct_table_of_hashtab(d);
      return d;
    }
    case TABLE: {
      // The entries come last: operand 2 of a plain table, 3 of an array.
      if (i == expr_nops(e)) return simpl_simplify(new_dag2(TAG_LIST, simpl_simplify(table_entries(e, 0)).ref));
      return e.op(i);
    }
    case HFARRAY:
      if (i == 1) return NULL_DAG;
      if (i == 2) return hfarray_bounds(e);
      if (i != 3) system_error(struct_messages::op_hfarray);
      // An array of rank 0 has a single entry, which is returned as a number and not as a list.
      if (hfarray_rank(e) == 0) return hfloat_to_dag(hfarray_get(hfarray_data(e), 0));
      return hfarray_to_listlist(e);
    default:
      return e.op(i);
  }
}

// Elements are simplified in place before the sequence is entered, and nested sequences are
// spliced in: (a, (b, c), d) becomes (a, b, c, d), and an empty one vanishes.
Dag simplify_expseq(Dag e) {
  std::uint32_t len = e.length();
  if (len == 2 && e.op(1).type() == EXPSEQ) return simpl_simplify(e.op(1));
  bool nested = false;
  for (std::uint32_t i = 1; i < len; ++i) {
    Dag element = simpl_simplify(e.op(i));
    e.set_op(i, element);
    if (element.type() == EXPSEQ) nested = true;
  }
  // With nothing to splice, e itself is entered and no second sequence is built.
  if (!nested) return simpl_enter(e);
  std::vector<Word> flat;
  for (std::uint32_t i = 1; i < len; ++i) {
    Dag element = e.op(i);
    if (element.type() != EXPSEQ) {
      flat.push_back(element.ref);
      continue;
    }
    // One level is enough: each nested sequence was simplified above and so is already flat.
    for (std::uint32_t k = 1; k < element.length(); ++k) flat.push_back(element[k]);
  }
  Dag result = new_dag_zeroed(static_cast<std::uint32_t>(flat.size()) + 1, TAG_EXPSEQ);
  for (std::uint32_t k = 0; k < flat.size(); ++k) result[k + 1] = flat[k];
  return simpl_enter(result);
}
