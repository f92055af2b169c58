// The control built-ins: ASSERT, ERROR, RETURN, DEBUG, the functional if, and seq.
#include <cstdint>
#include <cstring>

#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/core/storage.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/eval/messages.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simplify.h"
#include "kernel/toplevel/services.h"

namespace {

using namespace eval_messages;

bool is_true(Dag d) { return d == eval_predefined(PN_true_name); }
bool is_false_or_fail(Dag d) { return d == eval_predefined(PN_false_name) || d == eval_predefined(PN_FAIL); }

}  // namespace

Dag builtin_ASSERT(BuiltinCall& c) {
  // The arguments arrive unevaluated, so with assertions off the condition is not evaluated and
  // its side effects do not happen.
  if (!toplevel_startup_options.assertions) return NULL_DAG;
  Dag condition = evalb(eval_unwrap_single(simpl_simplify(eval_dag(c.args.op(1)))));
  if (is_true(condition)) return NULL_DAG;
  // FAIL or a condition that stays symbolic is an error of its own, not a failed assertion.
  if (condition != eval_predefined(PN_false_name)) kernel_error(assert_not_boolean);
  error_state = ERRSTATE_ASSERTION;
  // The message replaces the condition in a copy, leaving the call's own arguments unchanged. The
  // remaining arguments are evaluated only now, on failure.
  Dag values = dag_copy(c.args);
  values.set_op(1, intern_name(assertion_failed));
  error_raise_value(simpl_simplify(eval_dag(values)), eval_current_activation());
}

// Raises its arguments as the error value, with each string first turned into a name of the same
// text. A single argument is raised bare, several as a sequence.
Dag builtin_ERROR(BuiltinCall& c) {
  Dag values = c.args;
  for (std::uint32_t i = 1; i <= eval_seq_count(values); ++i) {
    if (values.op(i).type() != STRING) continue;
    if (values == c.args) values = dag_copy(c.args);  // copied once, at the first string
    values.set_op(i, intern_name(names_symbol_text(values.op(i))));
  }
  error_raise_value(eval_unwrap_single(values), eval_current_activation());
}

Dag builtin_RETURN(BuiltinCall& c) {
  // The value has to be stored before the unwind is raised, because control does not come back
  // here.
  unwind_value = eval_unwrap_single(c.args).ref;
  error_raise_unwind(UNWIND_RETURN);
}

// The arguments arrive unevaluated, and only the branch that is chosen gets evaluated.
Dag builtin_if(BuiltinCall& c) {
  Dag condition = c.args.op(1);
  Dag yes = c.args.op(2);
  Dag no = c.args.op(3);
  // With identical branches the outcome does not depend on the condition, which is then not
  // evaluated at all.
  if (yes == no) return eval_dag(yes);
  Dag t = evalb(eval_unwrap_single(simpl_simplify(eval_dag(condition))));
  if (is_true(t)) return eval_dag(yes);
  if (is_false_or_fail(t)) return eval_dag(no);
  // Evaluation left the undecided condition as it was, so the original call can be returned
  // without rebuilding it.
  if (t == condition) return c.call;
  // Otherwise the call is rebuilt around the reduced condition. The branches stay unevaluated and
  // only pass through eval_frame_refs.
  Dag args = new_dag4(TAG_EXPSEQ, t.ref, eval_frame_refs(yes).ref, eval_frame_refs(no).ref);
  return simpl_simplify(new_dag3(TAG_FUNCTION, c.name.ref, args.ref));
}

Dag builtin_seq(BuiltinCall& c) {
  Dag e = c.args.op(1);
  Dag s = c.args.op(2);
  if (s.type() != EQUATION) builtin_argument_error(c);
  Dag v = s.op(1);
  // The range is evaluated before the loop variable is saved or changed, so it sees the variable's
  // outer value.
  GcRoot range(simpl_simplify(eval_dag(s.op(2))));
  LoopValueSave saved = eval_loop_value_save(v);
  Dag r = range;
  Dag value = r.type() == RANGE ? seq_range(v, r.op(1), r.op(2), e) : seq_over(v, r, e);
  // Roots the finished sequence while the loop variable is being put back, since the restore may
  // assign through the environment.
  GcRoot keep(value);
  eval_loop_value_restore(saved);
  return value;
}

// Records the loop variable in one of two ways: a plain name by its raw value word, another name
// by its value read through name_value. Anything that is not a NAME yields an empty record, which
// the restore ignores.
LoopValueSave eval_loop_value_save(Dag v) {
  LoopValueSave saved;
  if (v.type() != NAME) return saved;
  saved.name = v;
  if (eval_is_plain_name(v)) {
    saved.value_word = v[1];
  } else {
    saved.environment = true;
    saved.value = name_value(v, false, nullptr);
    // Matched by the gc_unprotect in eval_loop_value_restore, so a save of this kind needs exactly
    // one restore.
    gc_protect(saved.value);
  }
  return saved;
}

void eval_loop_value_restore(const LoopValueSave& saved) {
  if (!saved.name) return;
  if (!saved.environment) {
    saved.name[1] = saved.value_word;
    // The value word was written directly into the name, so the collector must be told of the
    // store.
    dag_write_barrier(saved.name);
    return;
  }
  gc_unprotect(saved.value);
  env_assign(saved.name, saved.value);
}

Dag seq_range(Dag v, Dag a, Dag b, Dag e) {
  Dag infinity = eval_predefined(PN_infinity);
  // A range that starts at infinity and ends lower, or that runs down to minus infinity, is empty.
  // It is answered before the type checks below, which would refuse the infinite bound.
  if ((a == infinity && b != infinity) || (eval_is_minus_infinity(b) && !eval_is_minus_infinity(a))) return NULL_DAG;
  GcRoot name(eval_to_name(v));
  bool chars = a.type() == STRING || b.type() == STRING;
  if (!is_name(name) || !(dag_is_number(a) || a.type() == STRING) || !(dag_is_number(b) || b.type() == STRING))
    kernel_error(unable_to_execute_seq);
  std::int64_t count;
  if (chars) {
    if (!eval_is_one_char_string(a) || !eval_is_one_char_string(b)) kernel_error(invalid_string_range);
    // count is the number of steps, one less than the number of values: "a" to "e" gives 101 - 97
    // = 4 and five characters.
    count = static_cast<unsigned char>(names_symbol_text(b)[0]) - static_cast<unsigned char>(names_symbol_text(a)[0]);
  } else {
    Dag d = number_add(b, number_negate(a));
    // The sign is tested before truncation. For 1 .. 0.5 the difference -0.5 would truncate to 0
    // and wrongly produce one value.
    if (number_is_negative(d)) return NULL_DAG;
    // A fractional remainder is dropped: 1 .. 3.5 gives 2.5, then 2 steps, hence 1, 2, 3.
    count = integer_to_int(number_trunc(d));
  }
  if (count < 0) return NULL_DAG;
  // Room for the tag word and count + 1 values.
  GcRoot seq(new_dag_zeroed(dag_checked_length(static_cast<std::uint64_t>(count) + 2), TAG_EXPSEQ));
  if (!seq.get()) kernel_error(object_too_large);
  // Every slot gets a valid reference before the first element is evaluated, as the rooted
  // sequence is only partly filled while the loop runs.
  for (std::uint32_t i = 1; i < seq.get().length(); ++i) seq.get()[i] = NULL_DAG.ref;
  GcRoot current(a);
  std::int32_t code = chars ? static_cast<unsigned char>(names_symbol_text(a)[0]) : 0;
  for (std::int64_t i = 0; i <= count; ++i) {
    Dag value = chars ? eval_one_char_string(code + static_cast<std::int32_t>(i)) : current.get();
    seq.get().set_op(static_cast<std::uint32_t>(i + 1), simpl_simplify(eval_loop_step(name, value, e)));
    // Steps by exactly 1 from the lower bound, so a fractional start is kept: 0.5 .. 2.5 gives
    // 0.5, 1.5, 2.5.
    if (!chars) current = number_add(current, make_integer(1));
  }
  return simpl_simplify(seq);
}

// Runs over the bytes of a string or the operands of any other expression, in order.
Dag seq_over(Dag v, Dag r, Dag e) {
  GcRoot name(eval_to_name(v));
  if (!is_name(name)) kernel_error(unable_to_execute_seq);
  GcRoot over(r);
  bool text = r.type() == STRING;
  std::uint32_t n = text ? static_cast<std::uint32_t>(std::strlen(names_symbol_text(r))) : expr_nops(r);
  GcRoot seq(new_dag_zeroed(dag_checked_length(std::uint64_t{n} + 1), TAG_EXPSEQ));
  if (!seq.get()) kernel_error(object_too_large);
  for (std::uint32_t i = 1; i <= n; ++i) seq.get()[i] = NULL_DAG.ref;
  for (std::uint32_t i = 1; i <= n; ++i) {
    // The text is fetched again from the rooted value on each pass, so no character pointer is
    // held across an evaluation. String bytes count from 0, operands from 1.
    Dag value = text ? eval_one_char_string(static_cast<unsigned char>(names_symbol_text(over)[i - 1]))
                     : op_select(i, over);
    seq.get().set_op(i, simpl_simplify(eval_loop_step(name, value, e)));
  }
  return simpl_simplify(seq);
}

