// Procedures run in hardware floats: the call with its frame on the machine stack, statement
// sequences, locals and parameters, assignments, for loops and if statements.
#include <cmath>
#include <cstdint>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/core/util.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/hfloat/hfarray.h"
#include "kernel/hfloat/hfloat.h"
#include "kernel/hfloat/hfloat_internal.h"
#include "kernel/hfloat/messages.h"
#include "kernel/iolib/iolib.h"
#include "kernel/parse/parse_dags.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"
#include "kernel/toplevel/services.h"
#include "kernel/toplevel/toplevel.h"

using namespace hfloat_messages;

namespace {

// The frame of a call current for its lifetime; the previous one comes back however it ends.
class FrameSwitch {
 public:
  explicit FrameSwitch(EvalhfFrame* frame) : saved_(hf_frame) { hf_frame = frame; }
  ~FrameSwitch() { hf_frame = saved_; }
  // A copied switch would restore the saved frame a second time, so copying is ruled out.
  FrameSwitch(const FrameSwitch&) = delete;
  FrameSwitch& operator=(const FrameSwitch&) = delete;

 private:
  EvalhfFrame* saved_;
};

bool is_var_call(Dag a) {
  return a.type() == FUNCTION && is_name_text(a.op(1), "var") && eval_seq_count(a.op(2)) == 1;
}

// A slot counts as empty when it is a null Dag and also when it holds the null value, so callers
// need not tell the two apart.
bool is_empty_slot(Dag d) { return !d || dag_is_null_value(d); }

[[noreturn]] void unable_to_evaluate(const char* format, Dag head) {
  kernel_error_fmt(format, names_symbol_text(expr_to_string(head, 0)));
}

// One argument of a call into its double: var(x) of the outermost call is evaluated by the
// interpreter first. An hfarray it answers is held only by the call's double: a root of the run.
double argument_value(Dag a) {
  // hf_frame is null here only for the outermost call, since evalhf_call installs the new frame
  // after all arguments are done. In a nested call var(x) goes to evalhf_eval like any other
  // expression.
  if (!hf_frame && is_var_call(a)) {
    Dag v = simpl_simplify(eval_dag(a.op(2).op(1)));
    return v.type() == HFARRAY ? evalhf_run_array(v) : evalhf_eval(v);
  }
  return evalhf_eval(a);
}

bool is_array_table(Dag t) { return t.type() == TABLE && t.op(2) != eval_predefined(PN_false_name); }

// After the outermost call ends normally: each var(A) argument whose A names an array gets the
// elements of the copy the call worked on.
void write_back_var_arrays(Dag args, const double* values) {
  // Arguments count from 1 and values is indexed the same way, so the frame's whole args array is
  // passed and slot 0 is not read.
  for (std::uint32_t i = 1; i <= eval_seq_count(args); ++i) {
    if (!is_var_call(args.op(i))) continue;
    Dag target = eval_dag(args.op(i).op(2).op(1));
    if (target.type() != NAME) continue;
    Dag table = name_value(target, false, nullptr);
    // The double may stand for no hfarray, for instance when A held a number; h is then null and
    // the table is left alone.
    Dag h = evalhf_hfarray_of(values[i]);
    if (h && is_array_table(table)) hfarray_to_array(table, h);
  }
}

bool is_loop_variable(Dag v) { return v.type() == LOCAL; }

// Assignments are shown only deep inside traced procedures, where printlevel makes the
// activation's trace level very large.
constexpr std::int64_t DISPLAY_DEPTH_OFFSET = 4015;

// Decided once per call: neither the depth nor the trace level changes while it runs.
bool assignments_shown() {
  // The activation word is narrowed to a signed 32-bit value first, so a negative level stays
  // negative in the 64-bit product.
  std::int64_t level = static_cast<std::int32_t>(eval_current_word(ACT_TRACE_LEVEL));
  // With a level of 1005 the bound is 4 * 1005 - 4015 = 5, so depths 0 to 4 are shown. With 1003
  // it is -3 and no depth from 0 up passes.
  return error_current_frame->depth < 4 * level - DISPLAY_DEPTH_OFFSET;
}

void show_assignment(Dag name, double v) {
  // The number is rooted before the next dags are built, so that it stays alive while they are
  // allocated.
  GcRoot value(hfloat_to_dag(v));
  GcRoot shown(new_dag2(TAG_EXPSEQ, new_dag3(TAG_ASSIGN, name.ref, value.get().ref).ref));
  toplevel_front_end_request("RESULT", shown);
}

// A local's or parameter's declared name, without its type; null past the declared ones.
Dag declared_name(Dag names, Word index) {
  // Indices start at 1. For a declaration x::integer the name is operand 1 of the DCOLON, so x is
  // returned.
  if (index < 1 || index > struct_seq_size(names)) return Dag();
  Dag name = struct_seq_at(names, index);
  return name.type() == DCOLON ? name.op(1) : name;
}

void show_local_assignment(std::uint32_t local, double v) {
  if (Dag name = declared_name(hf_proc_locals_seq(hf_frame->proc), local)) show_assignment(name, v);
}

// An element is shown as the array's declared name (or ARRAY) indexed by `...`.
void show_element_assignment(Dag base, double v) {
  Dag proc = hf_frame->proc;
  Dag name;
  if (base.type() == LOCAL) name = declared_name(hf_proc_locals_seq(proc), base[1]);
  if (base.type() == PARAM) name = declared_name(proc.op(PROC_PARAMS), base[1]);
  if (!name) name = intern_name("ARRAY");
  GcRoot element(new_dag3(TAG_TABLEREF, name.ref, new_dag2(TAG_EXPSEQ, intern_name("...").ref).ref));
  show_assignment(element, v);
}

}  // namespace

// Needs a current frame, which the callers here test for first. The reference points into that
// frame, so evalhf_for can keep it for the whole loop even while the body makes calls, each of
// which has its own frame.
double& hf_frame_local(Word index) {
  if (index == 0 || index > EVALHF_MAX_LOCALS) kernel_error(not_hardware);
  return hf_frame->locals[index];
}

// Locals may come wrapped in a LIST, which is peeled off here. The result need not be an EXPSEQ;
// evalhf_call then counts no locals.
Dag hf_proc_locals_seq(Dag proc) {
  Dag locals = proc.op(PROC_LOCALS);
  if (locals.type() == LIST) locals = locals.op(1);
  return locals;
}

// Resolves the head to a procedure, checks every limit, evaluates the arguments in the caller's
// frame and only then runs the body in its own. The result is the value of the last statement, or
// the value of a RETURN, which arrives as a thrown HfJump.
double evalhf_call(Dag call) {
  error_check_recursion_depth();
  Dag written = call.op(1);
  Dag head = written;
  // A name whose value is itself ends the walk, and the hop limit ends a cycle such as a to b to
  // a. Whatever is left must then prove to be a procedure.
  for (std::uint32_t hops = 0; head.type() == NAME && hops < EVALHF_ALIAS_HOPS; ++hops) {
    Dag v = name_value(head, false, nullptr);
    if (v == head) break;
    head = v;
  }
  // The procedure was itself passed or stored as a double, as in proc(f, x) f(x) end, so that
  // double is turned back into the procedure.
  if (head.type() == PARAM || head.type() == LOCAL) head = evalhf_expect_proc(evalhf_eval(head));
  if (head.type() != PROC) unable_to_evaluate(function, written);
  if (dag_proc_is_builtin(head)) unable_to_evaluate(builtin_function, written);
  if (!is_empty_slot(head.op(PROC_LEXICAL))) kernel_error(lexical);
  Dag args = call.op(2);
  std::uint32_t nargs = eval_seq_count(args);
  if (nargs > EVALHF_MAX_ARGS) kernel_error_fmt(too_many_arguments, static_cast<int>(EVALHF_MAX_ARGS));
  Dag locals = hf_proc_locals_seq(head);
  std::uint32_t nlocals = locals.type() == EXPSEQ ? eval_seq_count(locals) : 0;
  if (nlocals > EVALHF_MAX_LOCALS) kernel_error_fmt(too_many_locals, static_cast<int>(EVALHF_MAX_LOCALS));

  EvalhfFrame frame;
  // This must come before FrameSwitch: locals and parameters inside the arguments belong to the
  // caller, and hf_frame still points to its frame.
  for (std::uint32_t i = 1; i <= nargs; ++i) frame.args[i] = argument_value(args.op(i));
  frame.previous = hf_frame;
  frame.nargs = nargs;
  frame.proc = head;
  frame.locals_in_use = nlocals;
  frame.shows_assignments = assignments_shown();
  double result;
  {
    // The block ends before the write-back, so the var arguments are evaluated again with the
    // caller's frame restored.
    FrameSwitch current(&frame);
    try {
      result = evalhf_statseq(head.op(PROC_BODY));
    } catch (const HfJump& jump) {
      if (jump.code == HF_JUMP_BREAK) kernel_error(break_outside);
      if (jump.code == HF_JUMP_NEXT) kernel_error(next_outside);
      // A jump that is neither break nor next is a RETURN, whose value was left in
      // hf_return_value.
      result = hf_return_value;
    }
  }
  if (!frame.previous) write_back_var_arrays(args, frame.args);
  return result;
}

double evalhf_statseq(Dag s) {
  if (s.type() != STATSEQ) {
    double v = evalhf_eval(s);
    if (hf_frame) {
      // Shifting from the oldest slot keeps each value from being overwritten before it moves.
      // After statements giving 1, 2 and 3 the slots hold 3, 2, 1.
      hf_frame->ditto[2] = hf_frame->ditto[1];
      hf_frame->ditto[1] = hf_frame->ditto[0];
      hf_frame->ditto[0] = v;
    }
    return v;
  }
  double v = 0.0;
  // length() counts the header word too, so the statements are operands 1 to length() - 1. An
  // empty sequence gives 0.
  for (std::uint32_t i = 1; i < s.length(); ++i) v = evalhf_statseq(s.op(i));
  return v;
}

// Without a frame the local belongs to the interpreter's activation, so its value is fetched there
// and then converted.
double evalhf_local(Dag e) {
  if (hf_frame) return hf_frame_local(e[1]);
  return evalhf_eval(simpl_simplify(eval_dag(e)));
}

// The index is read as a signed 32-bit number: positive for a parameter, 0 for the argument count,
// negative for procname or args. Without a frame the arguments come from the interpreter's
// activation.
double evalhf_param(Dag e) {
  auto i = static_cast<std::int32_t>(e[1]);
  if (i < 0) kernel_error(procname_or_args);
  std::uint32_t nargs = hf_frame ? hf_frame->nargs : eval_seq_count(eval_current_dag(ACT_ARGS));
  if (i == 0) return nargs;
  if (static_cast<std::uint32_t>(i) > nargs) kernel_error(fewer_arguments);
  if (hf_frame) return hf_frame->args[i];
  return evalhf_eval(eval_current_dag(ACT_ARGS).op(static_cast<std::uint32_t>(i)));
}

double evalhf_assign(Dag s) {
  hf_tick();
  Dag left = s.op(1);
  switch (left.type()) {
    case LOCAL: {
      // The right side is evaluated before the slot is touched, so x := x + 1 reads the old x.
      double v = evalhf_eval(s.op(2));
      if (!hf_frame) kernel_error(assignment);
      hf_frame_local(left[1]) = v;
      if (hf_frame->shows_assignments) show_local_assignment(left[1], v);
      return v;
    }
    case TABLEREF: {
      Dag h = evalhf_expect_hfarray(evalhf_eval(left.op(1)));
      // The element is located before the right side is evaluated, so a refused index stops the
      // statement before the right side can have any effect.
      Word* element = evalhf_element(h, left.op(2));
      double v = evalhf_eval(s.op(2));
      hfarray_put(element, 0, v);
      if (hf_frame && hf_frame->shows_assignments) show_element_assignment(left.op(1), v);
      return v;
    }
    case NAME:
      // Nothing is stored and the right side is not even evaluated.
      if (left == eval_predefined(PN_Digits)) return 0.0;
      kernel_error_fmt(assign_to, names_symbol_text(left));
    case LEXICAL: kernel_error(lexical);
    case EXPSEQ: kernel_error(multiple_assignment);
    default: kernel_error(assignment);
  }
}

// Runs a short form for a plain counting loop and a general form for the rest. From, by and to are
// each evaluated once, before the first pass.
double evalhf_for(Dag s) {
  hf_tick();
  if (s.length() != FOR_LENGTH) kernel_error(for_in);
  Dag var = s.op(FOR_VARIABLE);
  bool has_var = !is_empty_slot(var);
  if (has_var) {
    if (var.type() == LEXICAL) kernel_error(lexical);
    if (!is_loop_variable(var) || !hf_frame) kernel_error(global_loop_variable);
  }
  double* control = has_var ? &hf_frame_local(var[1]) : nullptr;
  double f = evalhf_eval(s.op(FOR_FROM));
  double b = evalhf_eval(s.op(FOR_BY));
  Dag to = s.op(FOR_TO);
  bool has_to = !is_empty_slot(to);
  Dag condition = s.op(FOR_WHILE);
  Dag body = s.op(FOR_BODY);
  double value = 0.0;
  // The short form needs a local variable, a positive step, a limit, a while part that is
  // literally true and a body without break. It keeps its count in the local itself, so an
  // assignment to the variable in the body alters the count; the general form counts in f.
  if (has_var && b > 0 && has_to && condition == eval_predefined(PN_true_name) && !body_has_break(body)) {
    double t = evalhf_eval(to);
    *control = f;
    while (t >= *control) {
      value = evalhf_statseq(body);
      *control = *control + b;
    }
    return value;
  }
  double t = has_to ? evalhf_eval(to) : 0.0;
  for (;;) {
    // A positive step runs up to the limit, any other step down to it. From 5 by -2 to 1 runs with
    // 5, 3 and 1.
    if (has_to && !(b > 0 ? f <= t : f >= t)) break;
    // Stored before the while condition is evaluated, so the condition sees the value of the
    // coming pass.
    if (control) *control = f;
    if (!evalhf_bool(condition)) break;
    try {
      value = evalhf_statseq(body);
    } catch (const HfJump& jump) {
      // A break gives the loop the value 0 and leaves the variable as it stands, skipping the
      // final store.
      if (jump.code == HF_JUMP_BREAK) return 0.0;
      // A RETURN is passed on to evalhf_call. After next the step below is still taken, and value
      // keeps the result of the last pass that finished.
      if (jump.code != HF_JUMP_NEXT) throw;
    }
    f = f + b;
  }
  // After a run to its limit the variable is one step beyond: from 1 to 3 leaves 4.
  if (control) *control = f;
  return value;
}

double evalhf_if(Dag s) {
  hf_tick();
  std::uint32_t n = s.length() - 1;
  // Operands are pairs of condition and statements, with a lone last one for else. With n = 5 the
  // pairs are 1-2 and 3-4 and operand 5 is the else part; with n = 4 there is none, and no true
  // condition gives 0.
  for (std::uint32_t i = 1; i + 1 <= n; i += 2)
    if (evalhf_bool(s.op(i))) return evalhf_statseq(s.op(i + 1));
  if (n % 2 == 1) return evalhf_statseq(s.op(n));
  return 0.0;
}

