// The DAGs built by the parser's reductions.
#include "kernel/parse/parse_dags.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "kernel/core/dag_services.h"
#include "kernel/numbers/messages.h"

namespace {

// Builds the unsimplified DAGs for the parser's grammar functions: sequences, calls, arithmetic,
// numbers, loops and procedures. Sums and products hold pairs, a term with its coefficient or a
// base with its exponent, so a chain grows by two words at a time. Growing in place happens only
// under an own flag from the caller; otherwise a new node is put around the old one. The general
// loop and the procedure start with empty slots that the parser fills part by part.
bool is_type(Dag d, Word tag) { return d && d.tag() == tag; }

Dag minus_one() { return make_integer(-1); }
Dag one() { return make_integer(1); }

}  // namespace

bool pdag_is_empty_seq(Dag d) { return d && d.shape() == SHAPE_EMPTY_EXPSEQ; }
bool pdag_is_seq(Dag d) { return is_type(d, TAG_EXPSEQ); }

Dag pdag_seq1(Dag a) { return new_dag2(TAG_EXPSEQ, a.ref); }

Dag pdag_seq_append(Dag seq, Dag e, bool own) {
  if (own && pdag_is_seq(seq)) return dag_append(seq, e.ref);
  return new_dag3(TAG_EXPSEQ, seq.ref, e.ref);
}

Dag pdag_wrap_seq(Dag e) { return pdag_is_seq(e) ? e : pdag_seq1(e); }

Dag pdag_call(Dag head, Dag args) { return new_dag3(TAG_FUNCTION, head.ref, args.ref); }

Dag pdag_call2(Dag op, Dag a, Dag b) { return pdag_call(op, new_dag3(TAG_EXPSEQ, a.ref, b.ref)); }

Dag pdag_call1(Dag op, Dag a) { return pdag_call(op, pdag_seq1(a)); }

Dag pdag_prefix_call(Dag op, Dag x) { return pdag_call(op, pdag_wrap_seq(x)); }

Dag pdag_named_call1(const char* name, Dag a) { return pdag_call1(intern_name(name), a); }

Dag pdag_named_call2(const char* name, Dag a, Dag b) { return pdag_call2(intern_name(name), a, b); }

Dag pdag_sum(Dag left, Dag right, std::int32_t coefficient, bool own_left) {
  Dag c = coefficient == 1 ? one() : minus_one();
  // For a - b + c the first step makes SUM(a, 1, b, -1) and this one grows it to SUM(a, 1, b, -1,
  // c, 1).
  if (own_left && is_type(left, TAG_SUM)) return dag_append2(left, right.ref, c.ref);
  return new_dag5(TAG_SUM, left.ref, one().ref, right.ref, c.ref);
}

Dag pdag_negate(Dag term) { return new_dag3(TAG_SUM, term.ref, minus_one().ref); }

Dag pdag_product(Dag left, Dag right, bool own_left, bool own_right) {
  if (!(own_left && is_type(left, TAG_PROD)))
    return new_dag5(TAG_PROD, left.ref, one().ref, right.ref, one().ref);
  // A single power on the right joins as its own pair: a^2*b^3 gives PROD(a, 2, b, 3) and not
  // PROD(a, 2, PROD(b, 3), 1). Both words are read out before the node is freed.
  if (is_type(right, TAG_PROD) && right.length() == 3) {
    Word base = right[1], exponent = right[2];
    if (own_right) dag_free(right, 3);
    return dag_append2(left, base, exponent);
  }
  return dag_append2(left, right.ref, one().ref);
}

Dag pdag_quotient(Dag left, Dag right, bool own_left) {
  if (own_left && is_type(left, TAG_PROD)) return dag_append2(left, right.ref, minus_one().ref);
  return new_dag5(TAG_PROD, left.ref, one().ref, right.ref, minus_one().ref);
}

Dag pdag_power(Dag base, Dag exponent) {
  Word tag = exponent.tag();
  // The test sees the unsimplified exponent: a^2 gives PROD(a, 2), while a^(-1) gives a POWER
  // because its exponent is still SUM(1, -1).
  if (tag == TAG_INTPOS || tag == TAG_INTNEG || tag == TAG_RATIONAL)
    return new_dag3(TAG_PROD, base.ref, exponent.ref);
  return new_dag3(TAG_POWER, base.ref, exponent.ref);
}

Dag pdag_integer(std::int64_t v) {
  if (v >= INT32_MIN && v <= INT32_MAX) return make_integer(static_cast<std::int32_t>(v));
  char text[24];
  // Subtracting from zero in unsigned arithmetic also works for the smallest 64-bit value, whose
  // signed negation would overflow. -3000000000 becomes the text 3000000000 with the negative flag
  // set.
  std::uint64_t magnitude =
      v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  int n = std::snprintf(text, sizeof text, "%" PRIu64, magnitude);
  return integer_from_decimal(text, static_cast<std::size_t>(n), v < 0);
}

Dag pdag_float(Dag mantissa, std::int64_t exponent) {
  return new_float(mantissa, pdag_integer(exponent));
}

Dag pdag_float_join(Dag integer_part, Dag fraction, std::int64_t fraction_digits,
                    std::int64_t exponent) {
  if (fraction_digits > INT32_MAX) kernel_error(number_messages::too_large_in_context);
  // For 3.05 the fraction is 5 with 2 digits, so the mantissa becomes 305 and the exponent -2;
  // without the digit count the zero would be lost.
  Dag mantissa =
      integer_append_digits(integer_part, fraction, static_cast<std::int32_t>(fraction_digits));
  // Both terms are bounded by the lexer (32-bit exponent, digit count below 2^31).
  return pdag_float(mantissa, exponent - fraction_digits);
}

Dag pdag_statseq_append(Dag seq, Dag statement, bool own_seq) {
  if (pdag_is_empty_seq(statement)) return seq;
  if (own_seq && is_type(seq, TAG_STATSEQ)) return dag_append(seq, statement.ref);
  return new_dag3(TAG_STATSEQ, seq.ref, statement.ref);
}

Dag pdag_true() { return intern_name("true"); }

Dag pdag_for_new() { return new_dag_zeroed(FOR_LENGTH, TAG_FOR); }

bool pdag_for_set(Dag loop, ForSlot slot, Dag value) {
  if (loop[slot] != 0) return false;
  loop.set_op(slot, value);
  return true;
}

void pdag_for_finish(Dag loop, Dag variable, Dag body) {
  loop.set_op(FOR_VARIABLE, variable);
  // Zero still means that the clause was not given. The defaults must wait until all clauses are
  // read, or pdag_for_set would take them for repeated ones.
  if (loop[FOR_FROM] == 0) loop.set_op(FOR_FROM, one());
  if (loop[FOR_BY] == 0) loop.set_op(FOR_BY, one());
  if (loop[FOR_TO] == 0) loop.set_op(FOR_TO, NULL_DAG);
  if (loop[FOR_WHILE] == 0) loop.set_op(FOR_WHILE, pdag_true());
  loop.set_op(FOR_BODY, body);
}

Dag pdag_for_in(Dag variable, Dag expr, Dag condition, Dag body) {
  return new_dag5(TAG_FOR, variable.ref, expr.ref, condition.ref, body.ref);
}

Dag pdag_proc_new(Dag params) {
  Word none = NULL_DAG.ref;
  Dag locals = new_dag2(TAG_LIST, none);
  return new_dag9(TAG_PROC, params.ref, locals.ref, none, none, none, none, none, none);
}

Dag pdag_arrow(Dag params, Dag body) {
  Dag proc = pdag_proc_new(params);
  proc.set_op(PROC_OPTIONS,
              new_dag3(TAG_EXPSEQ, intern_name("operator").ref, intern_name("arrow").ref));
  proc.set_op(PROC_BODY, body);
  return proc;
}

Dag pdag_proc_locals(Dag proc) {
  Dag locals = proc.op(PROC_LOCALS);
  return is_type(locals, TAG_LIST) ? locals.op(1) : locals;
}

// Changes the inside of the LIST that pdag_proc_new put there; the operand of the PROC itself
// stays the same.
void pdag_proc_set_locals(Dag proc, Dag names) { proc.op(PROC_LOCALS).set_op(1, names); }
