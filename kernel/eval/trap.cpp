// Trapped evaluation: traperror, timelimit and the sequence operator $.
#include <cmath>
#include <cstdint>
#include <limits>

#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/eval/messages.h"
#include "kernel/numbers/float.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

// Turns kernel errors into values, limits an evaluation by CPU time, and expands `$` into
// sequences. traperror and timelimit both go through eval_trapped, which raises trap_depth while
// it evaluates and turns an error unwind into the value of lasterror. They then decide from shared
// state whether to raise the error again: traperror looks at error_state, timelimit at whether
// lasterror is assigned. The `$` builtin only sorts out its argument forms and leaves the building
// to dollar_builtin.
std::int32_t trap_depth = 0;

namespace {

using namespace eval_messages;

// Hundredths of a second per second of the deadline clock.
constexpr double DEADLINE_TICKS = 100.0;

// A catching frame for one trapped evaluation, counted in trap_depth while it lives.
class TrapScope {
 public:
  TrapScope() { ++trap_depth; }
  ~TrapScope() { --trap_depth; }
  TrapScope(const TrapScope&) = delete;
  TrapScope& operator=(const TrapScope&) = delete;

 private:
  FrameScope frame_;
};

// The running timelimit's deadline, cleared however its evaluation ends.
class DeadlineScope {
 public:
  explicit DeadlineScope(std::int64_t deadline) { timelimit_deadline = deadline; }
  ~DeadlineScope() { timelimit_deadline = 0; }
  DeadlineScope(const DeadlineScope&) = delete;
  DeadlineScope& operator=(const DeadlineScope&) = delete;
};

void lasterror_clear() {
  if (error_lasterror_name) error_lasterror_name[1] = 0;
}

bool lasterror_assigned() { return error_lasterror_name && error_lasterror_name[1] != 0; }

[[noreturn]] void pass_error_on() { error_raise_unwind(UNWIND_ERROR); }

// The deadline for a limit in seconds, in hundredths of CPU seconds: saturating, never 0 (which
// means no deadline), and a limit that is not a number (NaN) refused by the caller.
std::int64_t deadline_after(double limit) {
  double ticks = (limit + cpu_time()) * DEADLINE_TICKS;
  constexpr double top = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  // The range test comes before the cast because converting a double beyond int64 is undefined.
  // With 1.0 CPU seconds used, a limit of 2.5 gives (2.5 + 1.0) * 100 = 350; an infinite limit
  // ends here.
  if (ticks >= top) return std::numeric_limits<std::int64_t>::max();
  if (ticks < 1.0) return 1;
  return static_cast<std::int64_t>(ticks);
}

// What `$` leaves unevaluated: anything below UNEVAL but a string (a number with a symbolic
// partner included).
bool is_symbolic(Dag d) { return d.type() < UNEVAL && d.type() != STRING; }
bool is_bound(Dag d) { return dag_is_number(d) || d.type() == STRING; }

}  // namespace

Dag builtin_traperror(BuiltinCall& c) {
  Dag v = eval_trapped(c.args);
  // eval_trapped does not reset error_state, so an error that is not ordinary, such as an expired
  // time limit, is raised again here and can reach the enclosing timelimit.
  if (error_state != ERRSTATE_ORDINARY) pass_error_on();
  return v;
}

Dag builtin_timelimit(BuiltinCall& c) {
  // There is one global deadline, and DeadlineScope resets it to 0 rather than to its former
  // value, so a nested timelimit would cancel the outer one.
  if (timelimit_deadline != 0) kernel_error(timelimit_active);
  lasterror_clear();
  Dag t = eval_unwrap_single(simpl_simplify(eval_dag(c.args.op(1))));
  double limit;
  if (t == eval_predefined(PN_infinity)) {
    limit = std::numeric_limits<double>::infinity();  // saturates to the furthest deadline
  } else {
    if (!dag_is_number(t)) t = evalf(t);
    if (!dag_is_number(t)) builtin_argument_error(c);
    limit = dag_to_double(t);
  }
  if (std::isnan(limit)) builtin_argument_error(c);
  Dag v;
  {
    DeadlineScope deadline(deadline_after(limit));
    v = eval_trapped(c.args.op(2));
  }
  // From here on the expiry is an ordinary error, so a traperror around this timelimit catches it
  // instead of passing it on.
  if (error_state == ERRSTATE_TIME_EXPIRED) error_state = ERRSTATE_ORDINARY;
  if (!lasterror_assigned()) return v;
  pass_error_on();
}

Dag builtin_dollar(BuiltinCall& c) {
  Dag dollar = eval_predefined(PN_dollar);
  if (eval_seq_count(c.args) == 1) {
    Dag r = c.args.op(1);
    if (r.type() != RANGE) builtin_argument_error(c);
    // `$` serves as both expression and variable here: `$ 2..4` substitutes 2, 3 and 4 for `$`
    // itself.
    if (is_bound(r.op(1)) && is_bound(r.op(2))) return simpl_simplify(dollar_builtin(dollar, dollar, r.op(1), r.op(2)));
    if (is_symbolic(r.op(1)) && is_symbolic(r.op(2))) return builtin_unevaluated_call(c);
    builtin_argument_error(c);
  }
  Dag e = c.args.op(1);
  Dag s = c.args.op(2);
  if (s.type() == EQUATION && is_name(s.op(1)) && s.op(2).type() == RANGE) {
    Dag r = s.op(2);
    if (is_bound(r.op(1)) && is_bound(r.op(2))) return simpl_simplify(dollar_builtin(e, s.op(1), r.op(1), r.op(2)));
    if (is_symbolic(r.op(1)) && is_symbolic(r.op(2))) return builtin_unevaluated_call(c);
    builtin_argument_error(c);
  }
  // Without a variable the expression is repeated: x $ 3 counts from 1 to 3 and gives three
  // copies, while x $ 0 gives NULL.
  if (dag_is_number(s)) return simpl_simplify(dollar_builtin(e, DAG_NULLREF, make_integer(1), s));
  if (is_symbolic(s)) return builtin_unevaluated_call(c);
  builtin_argument_error(c);
}

namespace {

std::int32_t first_char(Dag s) { return static_cast<unsigned char>(names_symbol_text(s)[0]); }

}  // namespace

Dag eval_trapped(Dag x) {
  try {
    Dag v;
    {
      // The inner block ends the scope before the result is handled, and an unwind destroys it
      // before the handler runs, so trap_depth is restored in both cases.
      TrapScope scope;
      v = simpl_simplify(eval_dag(x));
    }
    // Success leaves lasterror unassigned even if an inner trap set it; timelimit relies on this
    // to tell a result from an error.
    lasterror_clear();
    return eval_unwrap_single(v);
  } catch (const KernelUnwind& u) {
    if (u.code == UNWIND_ERROR) {
      Dag e = lasterror_assigned() ? error_lasterror_name.op(1) : NULL_DAG;
      return eval_unwrap_single(simpl_simplify(e));
    }
    if (u.code == UNWIND_RETURN || u.code == UNWIND_BREAK) {
      Dag v = intern_name(out_of_context);
      error_lasterror_name.set_op(1, v);
      return v;
    }
    throw;
  }
}

Dag dollar_builtin(Dag e, Dag v, Dag a, Dag b) {
  std::int64_t count;
  bool chars = a.type() == STRING;
  if (chars) {
    if (b.type() != STRING) kernel_error(range_values);
    count = first_char(b) - first_char(a);
  } else {
    if (!dag_is_number(b)) kernel_error(range_values);
    Dag d = number_add(b, number_negate(a));
    // The sign is tested before truncation: for 1..0.5 the difference -0.5 would truncate to 0 and
    // wrongly yield one element.
    if (number_is_negative(d)) return NULL_DAG;
    if (!integer_to_i64(number_trunc(d), &count)) count = std::numeric_limits<std::int64_t>::max();
  }
  if (count < 0) return NULL_DAG;
  // count is one less than the number of elements, so 1..3 has count 2 and needs three operands
  // plus the header word.
  GcRoot seq(new_dag_zeroed(dag_checked_length(static_cast<std::uint64_t>(count) + 2), TAG_EXPSEQ));
  if (!seq.get()) kernel_error(object_too_large);
  // The loop below calls the collector bookkeeping while the sequence is only partly filled, so
  // each operand needs a valid reference from the start.
  for (std::uint32_t i = 1; i < seq.get().length(); ++i) seq.get()[i] = NULL_DAG.ref;
  GcRoot keep_e(e), keep_v(v);
  GcRoot eq(v ? new_dag3(TAG_EQUATION, v.ref, a.ref) : Dag());
  GcRoot current(a);
  for (std::int64_t i = 0; i <= count; ++i) {
    if (i > 0 && v) {
      current = chars ? eval_one_char_string(first_char(current) + 1) : number_add(current, make_integer(1));
      eq = new_dag3(TAG_EQUATION, v.ref, current.get().ref);
    }
    seq.get().set_op(static_cast<std::uint32_t>(i + 1), v ? struct_subs(eq, e) : e);
    eval_poll_step();
    eval_collector_bookkeeping();
  }
  return eval_dag(seq);
}

