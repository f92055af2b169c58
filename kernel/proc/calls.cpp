// Procedure calls: the activation of each running procedure, typed parameters, fresh locals,
// the catcher of RETURN, goto, stray break/next and errors, remembering, tracing and the
// traceback.
#include "kernel/proc/calls.h"

#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/messages.h"
#include "kernel/numbers/integer.h"
#include "kernel/proc/messages.h"
#include "kernel/proc/remember.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"
#include "kernel/toplevel/toplevel.h"

Traceback traceback;

namespace {

constexpr std::uint32_t PROC_PARAMS = 1;
constexpr std::uint32_t PROC_LOCALS = 2;
constexpr std::uint32_t PROC_OPTIONS = 3;
constexpr std::uint32_t PROC_BODY = 5;

// ---- Activation records ----
// Calls nest, so the records of finished calls are reused. The record of the activation an
// error was raised in outlives its call until the next such error: the top level reads its
// procname after the unwinding ("Error, (in f) ...").
std::vector<Word> free_activations;
Word retained_activation = 0;

class ActivationLease {
 public:
  ActivationLease() {
    if (free_activations.empty()) {
      word_ = eval_activation_new();
    } else {
      word_ = free_activations.back();
      free_activations.pop_back();
    }
  }
  ~ActivationLease() {
    if (word_ != error_activation) {
      free_activations.push_back(word_);
      return;
    }
    if (retained_activation != 0 && retained_activation != word_) free_activations.push_back(retained_activation);
    retained_activation = word_;
  }
  ActivationLease(const ActivationLease&) = delete;
  ActivationLease& operator=(const ActivationLease&) = delete;
  Word word() const { return word_; }

 private:
  Word word_;
};

void mark_proc_roots() {
  for (std::uint32_t i = 0; i < traceback.count && i < TRACEBACK_FRAMES_MAX; ++i) {
    for (Dag d : {traceback.args[i], traceback.procnames[i], traceback.procs[i], traceback.statements[i]})
      if (d) gc_mark(d);
  }
  for (Dag d : {traceback.innermost_locals, traceback.innermost_proc, traceback.innermost_statement})
    if (d) gc_mark(d);
  if (retained_activation != 0) {
    for (ActivationWord w : {ACT_LOCALS, ACT_ARGS, ACT_PROCNAME, ACT_PROC}) {
      Word ref = eval_activation_word(retained_activation, w);
      if (ref != 0) gc_mark(Dag(ref));
    }
  }
}

// ---- Options ----
bool has_option(Dag proc, PredefinedName option) {
  Dag options = proc.op(PROC_OPTIONS);
  if (!options) return false;
  if (options.type() != EXPSEQ) return options == eval_predefined(option);
  for (std::uint32_t i = 1; i < options.length(); ++i)
    if (options.op(i) == eval_predefined(option)) return true;
  return false;
}

// A wrapper made by define_external: never traced by option, never remembered.
bool is_external_wrapper(Dag proc) {
  Dag options = proc.op(PROC_OPTIONS);
  if (!options) return false;
  Dag first = options.type() == EXPSEQ ? (options.length() > 1 ? options.op(1) : DAG_NULLREF) : options;
  return first == eval_predefined(PN_call_external);
}

std::int32_t trace_level_of(Dag proc) {
  if (!is_external_wrapper(proc) && has_option(proc, PN_trace)) return TRACE_OPTION_LEVEL;
  Word stored = eval_predefined(PN_printlevel)[1];
  if (stored == 0) return 1;
  Dag v(stored);
  if (!dag_is_integer(v) || v.length() > PRINTLEVEL_DIGIT_WORDS_MAX + 1) return 1;
  return integer_to_int(v);
}

// ---- Typed parameters ----
// The parameter with its name replaced by a fresh unassigned copy without attributes, so that
// the error value shows the declaration without the name's value.
Dag declaration_with_fresh_name(Dag param) {
  Dag name = param.op(1);
  if (name.type() != NAME) return param;
  Dag fresh = dag_copy(name);
  fresh[1] = 0;
  fresh[2] = NULL_DAG.ref;
  return new_dag3(TAG_DCOLON, fresh.ref, param[2]);
}

bool is_checked_type(Dag type) { return type != eval_predefined(PN_evaln) && type != eval_predefined(PN_uneval); }

class DepthRaise {
 public:
  explicit DepthRaise(ErrorFrame* frame) : frame_(frame) { frame_->depth += CALL_DEPTH_STEP; }
  ~DepthRaise() { frame_->depth -= CALL_DEPTH_STEP; }
  DepthRaise(const DepthRaise&) = delete;
  DepthRaise& operator=(const DepthRaise&) = delete;

 private:
  ErrorFrame* frame_;
};

ProcProfileHook profile_hook = nullptr;

void profile_line(bool entering, Dag procname, std::int32_t depth) {
  if (profile_hook != nullptr) profile_hook(entering, procname, depth);
}

[[noreturn]] void parameter_type_error(Dag procname, std::uint32_t i, Dag param, Dag argument,
                                       ErrorFrame* caller) {
  Dag value = simpl_simplify(new_dag6(TAG_EXPSEQ, make_integer(PARAMETER_ERROR_CODE).ref, procname.ref,
                                make_integer(static_cast<std::int32_t>(i)).ref,
                                declaration_with_fresh_name(param).ref, argument.ref));
  error_raise_value(value, caller->activation);
}

// Fails the call before anything else happens when an argument does not have its parameter's
// type; a parameter without an argument is left to the missing-argument error on use.
void check_typed_parameters(Dag proc, Dag args, Dag procname, ErrorFrame* caller) {
  Dag params = proc.op(PROC_PARAMS);
  if (!params || params.type() != EXPSEQ) return;
  std::uint32_t n = eval_seq_count(params) < eval_seq_count(args) ? eval_seq_count(params) : eval_seq_count(args);
  bool failed = false;
  std::uint32_t position = 0;
  {
    DepthRaise depth(caller);
    for (std::uint32_t i = 1; i <= n; ++i) {
      Dag param = params.op(i);
      if (param.type() != DCOLON || !is_checked_type(param.op(2))) continue;
      // A type test may run library procedures, and so statements that collect.
      GcRoot held_proc(proc), held_args(args), held_name(procname);
      if (!struct_type_test(args.op(i), simpl_simplify(param.op(2)))) {
        failed = true;
        position = i;
        break;
      }
    }
  }
  if (!failed) return;
  profile_line(false, procname, caller->depth);
  parameter_type_error(procname, position, params.op(position), args.op(position), caller);
}

// ---- Locals ----
Dag fresh_local(Dag declared) {
  Dag local;
  if (declared.type() == NAME) {
    local = dag_copy(declared);
  } else {
    // Only a damaged PROC declares something else; the local is then a nameless one.
    local = new_dag_zeroed(4, TAG_NAME);
  }
  local[1] = 0;
  local[2] = NULL_DAG.ref;
  return local;
}

Dag declared_locals(Dag proc) {
  Dag locals = proc.op(PROC_LOCALS);
  // The parser's unscoped form wraps the sequence in a LIST.
  if (locals && locals.type() == LIST) locals = locals.op(1);
  return locals && locals.type() == EXPSEQ ? locals : NULL_DAG;
}

Dag make_locals(Dag proc) {
  Dag declared = declared_locals(proc);
  std::uint32_t n = eval_seq_count(declared);
  if (n == 0) return NULL_DAG;
  Dag locals = new_dag_zeroed(n + 1, TAG_EXPSEQ);
  for (std::uint32_t i = 1; i <= n; ++i) locals.set_op(i, fresh_local(declared.op(i)));
  return locals;
}

// Locals that ended up inside a kept, simplified result carry the simplified flag and stay.
void free_locals(Word act) {
  Dag locals(eval_activation_word(act, ACT_LOCALS));
  eval_activation_word(act, ACT_LOCALS) = NULL_DAG.ref;
  if (!locals || locals == NULL_DAG || locals.simplified()) return;
  for (std::uint32_t i = 1; i < locals.length(); ++i) {
    Dag local = locals.op(i);
    if (local && local.type() == NAME && !local.simplified())
      dag_free(local, static_cast<std::int32_t>(local.length()));
  }
  dag_free(locals, static_cast<std::int32_t>(locals.length()));
}

void fill_activation(Word act, Word caller, Dag proc, Dag args, Dag procname, Dag body) {
  eval_activation_word(act, ACT_CALLER) = caller;
  eval_activation_word(act, ACT_TRACE_LEVEL) = static_cast<Word>(trace_level_of(proc));
  eval_activation_word(act, ACT_ARGS) = args.ref;
  eval_activation_word(act, ACT_PROCNAME) = procname.ref;
  eval_activation_word(act, ACT_PROC) = proc.ref;
  eval_activation_word(act, ACT_STATEMENT) = body.ref;
  for (ActivationWord w : {ACT_DITTO1, ACT_DITTO2, ACT_DITTO3}) eval_activation_word(act, w) = NULL_DAG.ref;
  for (std::uint32_t w = ACT_DIGITS; w < ACTIVATION_WORDS; ++w)
    eval_activation_word(act, static_cast<ActivationWord>(w)) = eval_activation_word(caller, static_cast<ActivationWord>(w));
  eval_activation_word(act, ACT_LOCALS) = make_locals(proc).ref;
}

// ---- Trace requests ----
void send_trace(std::int32_t kind, Dag a, Dag b, Dag c = DAG_NULLREF) {
  Dag kind_dag = make_integer(kind);
  Dag record = c ? new_dag5(TAG_DEBUG, kind_dag.ref, a.ref, b.ref, c.ref)
                 : new_dag4(TAG_DEBUG, kind_dag.ref, a.ref, b.ref);
  interface_request(record);
}

Dag procname_of(Word act) {
  Word name = act != 0 ? eval_activation_word(act, ACT_PROCNAME) : 0;
  return name != 0 ? Dag(name) : NULL_DAG;
}

// ---- The body ----
bool goto_label(Dag transfer, Dag* label) {
  if (!is_call_of(transfer, "goto")) return false;
  Dag args = transfer.op(2);
  if (!args || args.type() != EXPSEQ || eval_seq_count(args) != 1) return false;
  *label = args.op(1);
  return true;
}

// The body's value: the last statement run. A RETURN ends it with its value; a goto runs on
// after its label, again under this call's frame.
Dag run_body(Dag body) {
  Dag label;
  bool resuming = false;
  for (;;) {
    try {
      if (!resuming) return eval_statement(body, MODE_NESTED);
      bool found = false;
      Dag value = goto_search(body, label, &found);
      if (!found) kernel_error(proc_messages::undefined_label);
      return value;
    } catch (const KernelUnwind& u) {
      if (u.code != UNWIND_RETURN) throw;
      Dag transfer(unwind_value);
      if (!goto_label(transfer, &label)) return transfer;
      resuming = true;
    }
  }
}

void record_traceback(Word act, Dag args, Dag procname, Dag proc) {
  if (traceback.count >= TRACEBACK_FRAMES_MAX) return;
  std::uint32_t i = traceback.count;
  Dag statement(eval_activation_word(act, ACT_STATEMENT));
  if (i == 0) {
    traceback.innermost_locals = Dag(eval_activation_word(act, ACT_LOCALS));
    traceback.innermost_proc = proc;
    traceback.innermost_statement = statement;
  }
  traceback.args[i] = simpl_simplify(args);
  traceback.procnames[i] = simpl_simplify(procname);
  traceback.procs[i] = proc;
  traceback.statements[i] = statement;
  traceback.count = i + 1;
}

enum class Exit { normal, error, stray_break };

}  // namespace

void proc_traceback_reset() { traceback.count = 0; }

Dag call_procedure(Dag proc, Dag args, Dag procname, Dag index) {
  error_check_recursion_depth();
  if (!args || args.type() != EXPSEQ) args = simpl_simplify(new_dag2(TAG_EXPSEQ, (args ? args : NULL_DAG).ref));
  if (!procname) procname = eval_predefined(PN_unknown);
  Dag body = proc.op(PROC_BODY) ? proc.op(PROC_BODY) : NULL_DAG;
  ErrorFrame* caller = error_current_frame;
  std::int32_t caller_depth = caller->depth;
  profile_line(true, procname, caller_depth);
  check_typed_parameters(proc, args, procname, caller);

  ActivationLease lease;
  Word act = lease.word();
  Exit exit = Exit::normal;
  bool tracing = false;
  Dag value;
  {
    // Filled before it is installed: every word is valid once the collector can see it.
    fill_activation(act, caller->activation, proc, args, procname, body);
    FrameScope scope;
    scope.frame().activation = act;
    try {
      std::int32_t level = static_cast<std::int32_t>(eval_activation_word(act, ACT_TRACE_LEVEL));
      tracing = static_cast<std::int64_t>(caller_depth) + TRACE_DEPTH_OFFSET < 4 * static_cast<std::int64_t>(level);
      if (tracing) send_trace(TRACE_KIND_ENTRY, procname, args);
      scope.frame().depth += CALL_DEPTH_STEP;
      // Simplified here, while the locals it may hold still exist.
      value = simpl_simplify(run_body(body));
    } catch (const KernelUnwind& u) {
      if (u.code == UNWIND_BREAK) {
        exit = Exit::stray_break;
      } else if (u.code == UNWIND_ERROR) {
        exit = Exit::error;
        record_traceback(act, args, procname, proc);
      } else {
        throw;  // restart and quit belong to the top level
      }
    }
    // The innermost recorded frame keeps its locals for the debugger.
    if (exit == Exit::normal || (exit == Exit::error && traceback.count != 1)) free_locals(act);
  }

  switch (exit) {
    case Exit::stray_break:
      profile_line(false, procname, caller_depth);
      kernel_error(proc_messages::break_outside_loop);
    case Exit::error:
      profile_line(false, procname, caller_depth);
      if (tracing) {
        Dag error = error_lasterror_name && error_lasterror_name[1] != 0 ? error_lasterror_name.op(1) : NULL_DAG;
        send_trace(TRACE_KIND_ERROR, procname, error, procname_of(caller->activation));
      }
      error_raise_unwind(UNWIND_ERROR);
    case Exit::normal:
      break;
  }
  if (!is_external_wrapper(proc) && has_option(proc, PN_remember)) {
    Dag key = index ? simpl_simplify(new_dag3(TAG_DCOLON, index.ref, args.ref)) : args;
    remember_store(proc, key, value);
  }
  if (tracing) {
    // The front end may evaluate while it answers.
    GcRoot held(value);
    send_trace(TRACE_KIND_EXIT, procname, value, procname_of(caller->activation));
  }
  profile_line(false, procname, caller_depth);
  gc_renew(value);
  return value;
}

void proc_set_profile_hook(ProcProfileHook hook) { profile_hook = hook; }

void proc_calls_init() {
  error_set_step(ERROR_STEP_TRACEBACK, proc_traceback_reset);
  gc_add_root_source(mark_proc_roots);
  free_activations.clear();
  retained_activation = 0;
  traceback = Traceback{};
}
