// The evaluator: activations, environment names, eval_dag, evaluation to a name, assignment and
// statement execution.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"
#include "kernel/core/errors.h"

// ---- Activations ----
// An activation is seventeen words in foreign memory, referred to by the word index of its first
// word; the current one is the current frame's activation word.
enum ActivationWord : std::uint32_t {
  ACT_CALLER,        // the caller's activation; 0 for the top level
  ACT_TRACE_LEVEL,   // machine integer
  ACT_LOCALS,        // EXPSEQ of the local NAMEs
  ACT_ARGS,          // EXPSEQ of the evaluated arguments
  ACT_PROCNAME,
  ACT_PROC,
  ACT_STATEMENT,     // the statement being executed
  ACT_DITTO1,        // %
  ACT_DITTO2,        // %%
  ACT_DITTO3,        // %%%
  ACT_DIGITS,
  ACT_ORDER,
  ACT_MOD,
  ACT_TESTZERO,      // 0: unset
  ACT_NORMALIZER,    // 0: unset
  ACT_ENV_BINDINGS,  // EXPSEQ of (NAME, value) pairs; value 0 unassigned here
  ACT_NEWTABLE,      // index/newtable; 0: unset
  ACTIVATION_WORDS
};

inline Word& eval_activation_word(Word activation, ActivationWord w) { return dag_base[activation + w]; }
inline Word eval_current_activation() { return error_current_frame->activation; }
inline Word& eval_current_word(ActivationWord w) { return eval_activation_word(eval_current_activation(), w); }
inline Dag eval_current_dag(ActivationWord w) { return Dag(eval_current_word(w)); }
// Allocates a zeroed activation record.
Word eval_activation_new();
// The static activation of the top level.
extern Word toplevel_activation;

// ---- Set-up ----
// Makes the predefined names and built-in PROCs, the top-level activation and its environment,
// the environment-name table, the predefined alias and the protections. Needs the core, numbers
// and simplifier set up. Call again after a restart.
void eval_init();
// Calls visit on every DAG the evaluator keeps outside the heap's reach: the activations from
// the current one along the caller links (words 2 to 16), the predefined names, the alias and
// macro tables, the remember-only body, the table of initial names and the debugger's pending
// stop. The collector's root source calls it with gc_mark.
void eval_visit_roots(void (*visit)(Dag d));
// The shared body 'procname(args)' of the procedures made by assigning to a call.
extern Dag remember_only_body;

// ---- Environment names, aliases and macros ----
bool eval_is_environment_name(Dag name);
bool eval_is_ditto_name(Dag name);
void env_assign(Dag name, Dag value);
Dag name_value(Dag name, bool evaluate, Dag* slot);
Dag alias_define(Dag equations, bool store_input, bool alias);
Dag alias_list(bool alias);
Dag reverse_aliases(Dag d);
Dag eval_macro_expand(Dag statement);
bool is_name_text(Dag d, const char* text);
bool is_call_of(Dag d, const char* text);
Dag eval_alias_input_table();
Dag eval_alias_output_table();

// ---- The expression evaluator ----
Dag eval_dag(Dag e, Dag* slot = nullptr);
Dag eval_frame_refs(Dag e);
Dag eval_one_level(Dag e);
// NAME or indexed name (TABLEREF whose base is a name or indexed name).
bool is_name(Dag d);
// Evaluation followed by simplify: what every caller that keeps a value wants.
Dag eval_simplified(Dag e);

// ---- Evaluation to a name, concatenation, name lists ----
Dag eval_to_name(Dag e);
Dag cat_names(Dag x, Dag y);
Dag cat_two(Dag a, Dag b);
Dag cat_with_integer(Dag a, Dag n);
// A NAME of the decimal digits of the integer n (a leading minus sign when negative), kept out
// of the unique name table: concatenation copies its characters and interns the joined name.
Dag integer_to_name(Dag n);
Dag cat_builtin(Dag args);
Dag anames_builtin(bool assigned, Dag type);
// The names assigned when set-up ended, left out of anames and unames.
void eval_system_names_record();
Dag eval_system_names_table();  // for the collector's roots

// ---- Boolean evaluation and evaluation at a point ----
Dag evalb(Dag e);
// e with every subexpression identical to the left side of one of the equations (an EXPSEQ of
// EQUATIONs) replaced by its right side, and the calls whose arguments changed evaluated anew.
Dag eval_at(Dag equations, Dag e);

// ---- Assignment ----
Dag eval_assign(Dag left, Dag value);

// ---- Statements ----
enum StatementMode : int {
  MODE_TOPLEVEL_SHOWN = 0,
  MODE_TOPLEVEL_QUIET = -1,
  MODE_NESTED = 1,
  MODE_PARSE = 2,
};
Dag eval_statement(Dag s, int mode);
Dag exec_statement(Dag s, int mode);
Dag exec_for_from(Dag s, int mode);
Dag exec_for_in(Dag s, int mode);
// The value reached by running on from the label; found false when the label is not there.
Dag goto_search(Dag s, Dag label, bool* found);
bool body_has_break(Dag s);
// The unnamed variables of the loops that run now (loops without a control variable).
void eval_loop_variables_visit(void (*visit)(Dag d));
// Raises the depth counter of the current frame for a scope; unwinding restores it too.
class DepthScope {
 public:
  explicit DepthScope(std::int32_t n) : n_(n) { error_current_frame->depth += n; }
  ~DepthScope() { error_current_frame->depth -= n_; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;

 private:
  std::int32_t n_;
};
// A long loop lets the collector see a statement finish at its own depth now and then.
void eval_collector_bookkeeping();
void eval_poll_soon();
// The long-loop poll: every 256th call asks for an interrupt.
void eval_poll_step();

// ---- Trapped evaluation and the sequence operator ----
// The number of trapped evaluations running now (the debugger asks whether an error is caught).
extern std::int32_t trap_depth;
// x evaluated and simplified under its own catching frame: the value, or the value of the error
// that ended it (lasterror keeps that value, and is unassigned after a clean run).
Dag eval_trapped(Dag x);
// The sequence e with v running from a to b (numbers or one-character strings), evaluated; v
// null: e repeated.
Dag dollar_builtin(Dag e, Dag v, Dag a, Dag b);

// ---- Loop built-ins ----
// The value of a loop variable written as a NAME, put back when the loop ends normally; an
// environment name is put back through the environment.
struct LoopValueSave {
  Dag name;
  Word value_word = 0;
  bool environment = false;
  Dag value;
};
LoopValueSave eval_loop_value_save(Dag v);
void eval_loop_value_restore(const LoopValueSave& saved);
// seq's engines: v over a..b, and v over the operands (or characters) of r.
Dag seq_range(Dag v, Dag a, Dag b, Dag e);
Dag seq_over(Dag v, Dag r, Dag e);

// The timelimit deadline in hundredths of CPU seconds (0: none).
extern std::int64_t timelimit_deadline;
double cpu_time();

// The debugger's pending stop: depth (0: none) and arguments.
extern std::int32_t eval_pending_stop_depth;
extern Dag eval_pending_stop_args;
