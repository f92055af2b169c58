// Set-up of the evaluator's predefined objects: names, built-in procedures, the top-level
// activation and its environment, the environment-name table and the predefined alias.
#include "kernel/core/names.h"
#include "kernel/core/messages.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/numbers/float.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"

Word toplevel_activation = 0;

namespace {

constexpr std::int32_t ORDER_DEFAULT = 6;

// The third ditto value at start-up: the system's notice lines.
constexpr const char* NOTICE_LINES[6] = {
    "Orvex, a computer algebra system",
    "Type ?orvex for help on using the system",
    "Statements end with ; to show the result or : to hide it",
    "Results are exact unless floating-point numbers are asked for",
    "The library is found through libname",
    "quit ends the session",
};

// Built-ins whose handlers keep results in their remember tables.
constexpr PredefinedName REMEMBERING_BUILTINS[] = {PN_readlib, PN_frontend, PN_divide, PN_normal,
                                                   PN_diff,    PN_expand,   PN_evalf,  PN_series};

// Names that are protected besides the built-ins and the type names.
constexpr PredefinedName PROTECTED_SPECIAL[] = {
    PN_break_name, PN_factorial, PN_FAIL, PN_false_name, PN_Float, PN_gamma, PN_next_name,
    PN_NULL_NAME, PN_O, PN_Pi, PN_true_name, PN_infinity, PN_Catalan, PN_ARRAY, PN_TABLE_NAME,
    PN_leadterm};

// The built-in's number is stored in operand 5, where an ordinary procedure such as the one from
// testzero_proc has its body.
Dag builtin_proc(Dag options, std::uint32_t number) {
  return simpl_simplify(new_dag9(TAG_PROC, NULL_DAG.ref, NULL_DAG.ref, options.ref, NULL_DAG.ref,
                           make_integer(static_cast<std::int32_t>(number)).ref, NULL_DAG.ref,
                           NULL_DAG.ref, NULL_DAG.ref));
}

Dag notice_lines() {
  Dag seq = new_dag_zeroed(7, TAG_EXPSEQ);
  for (std::uint32_t i = 0; i < 6; ++i) seq[i + 1] = intern_string(NOTICE_LINES[i]).ref;
  return simpl_simplify(seq);
}

// Testzero: proc(O) evalb(normal(O) = 0) end.
Dag testzero_proc() {
  // O appears only in the parameter list; the body refers to the argument by its position, PARAM
  // 1.
  Dag o = eval_predefined(PN_O);
  Dag param = new_dag2(TAG_PARAM, 1);
  Dag normal_call = new_dag3(TAG_FUNCTION, eval_predefined(PN_normal).ref, new_dag2(TAG_EXPSEQ, param.ref).ref);
  Dag equation = new_dag3(TAG_EQUATION, normal_call.ref, make_integer(0).ref);
  Dag body = new_dag3(TAG_FUNCTION, eval_predefined(PN_evalb).ref, new_dag2(TAG_EXPSEQ, equation.ref).ref);
  return simpl_simplify(new_dag9(TAG_PROC, new_dag2(TAG_EXPSEQ, o.ref).ref, NULL_DAG.ref, NULL_DAG.ref,
                           NULL_DAG.ref, body.ref, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref));
}

// Word 2 of a name holds its attributes, and this overwrites whatever was there.
void set_protected(Dag name) { name[2] = eval_predefined(PN_protected_name).ref; }

}  // namespace

Word eval_activation_new() {
  Word* words = foreign_alloc(ACTIVATION_WORDS);
  if (words == nullptr) system_error(core_messages::out_of_memory);
  // An activation is addressed by its word offset from dag_base, not by a pointer, so it fits in a
  // Word such as toplevel_activation.
  return static_cast<Word>(words - dag_base);
}

void eval_init() {
  // Text i must belong to enumerator i, since the same index is used for lookups and, in the
  // built-in range, as the built-in's number.
  for (std::uint32_t i = 0; i < PREDEFINED_NAME_COUNT; ++i)
    dag_predefined_names[i] = intern_name(PREDEFINED_NAME_TEXTS[i]);

  Dag builtin_only = simpl_simplify(new_dag2(TAG_EXPSEQ, eval_predefined(PN_builtin).ref));
  Dag builtin_remember =
      simpl_simplify(new_dag3(TAG_EXPSEQ, eval_predefined(PN_builtin).ref, eval_predefined(PN_remember).ref));
  // Word 1 of a name is its value, so this assigns each built-in procedure to its name directly.
  for (std::uint32_t n = BUILTIN_FIRST; n <= BUILTIN_LAST; ++n)
    dag_predefined_names[n][1] = builtin_proc(builtin_only, n).ref;
  // This must follow the loop above, whose plain procedures it replaces with ones that also have
  // the remember option.
  for (PredefinedName n : REMEMBERING_BUILTINS) dag_predefined_names[n][1] = builtin_proc(builtin_remember, n).ref;

  eval_predefined(PN_NULL_NAME)[1] = NULL_DAG.ref;

  // The unevaluated call procname(args), quoted: the body of remember-only procedures.
  Dag call = new_dag3(TAG_FUNCTION, new_dag2(TAG_PARAM, static_cast<Word>(-2)).ref,
                      new_dag2(TAG_PARAM, static_cast<Word>(-1)).ref);
  // The quotes make the body evaluate to the call itself; without them, evaluating it would call
  // the procedure again.
  remember_only_body = simpl_simplify(new_dag2(TAG_UNEVAL, call.ref));

  Word act = eval_activation_new();
  toplevel_activation = act;
  error_current_frame->activation = act;
  if (error_current_frame->depth == 0) error_current_frame->depth = 1;
  eval_activation_word(act, ACT_TRACE_LEVEL) = 1;
  for (ActivationWord w : {ACT_LOCALS, ACT_ARGS, ACT_PROCNAME, ACT_PROC, ACT_STATEMENT, ACT_DITTO1,
                           ACT_DITTO2, ACT_ENV_BINDINGS})
    eval_activation_word(act, w) = NULL_DAG.ref;
  eval_activation_word(act, ACT_DITTO3) = notice_lines().ref;
  eval_activation_word(act, ACT_DIGITS) = make_integer(FLOAT_DIGITS_DEFAULT).ref;
  eval_activation_word(act, ACT_ORDER) = make_integer(ORDER_DEFAULT).ref;
  eval_activation_word(act, ACT_MOD) = eval_predefined(PN_modp).ref;
  eval_activation_word(act, ACT_TESTZERO) = testzero_proc().ref;
  // This takes the procedure stored as the value of normal, not the name, so the built-ins must be
  // in place already.
  eval_activation_word(act, ACT_NORMALIZER) = eval_predefined(PN_normal)[1];
  eval_activation_word(act, ACT_NEWTABLE) = 0;
  eval_predefined(PN_printlevel)[1] = make_integer(1).ref;

  eval_env_slots_init();
  Dag i_name = intern_name("I");
  alias_define(new_dag2(TAG_EXPSEQ, simpl_simplify(new_dag3(TAG_EQUATION, i_name.ref, simpl_imaginary_unit.ref)).ref),
               true, true);

  // This covers the built-ins and every predefined name after them; names before BUILTIN_FIRST are
  // protected only when listed in PROTECTED_SPECIAL. The marks come after the values have been
  // written.
  for (std::uint32_t n = BUILTIN_FIRST; n < PREDEFINED_NAME_COUNT; ++n) set_protected(dag_predefined_names[n]);
  for (PredefinedName n : PROTECTED_SPECIAL) set_protected(eval_predefined(n));

  eval_set_stack_limit();
  // This runs last because it records the names that have a value now; a name first assigned later
  // is then reported by anames_builtin as the user's own.
  eval_system_names_record();
}

void eval_visit_roots(void (*visit)(Dag d)) {
  // The chain runs from the innermost activation through its callers and ends at a zero link.
  for (Word act = eval_current_activation(); act != 0; act = eval_activation_word(act, ACT_CALLER)) {
    // Words before ACT_LOCALS are not passed to visit, and a zero word holds no object.
    for (std::uint32_t w = ACT_LOCALS; w < ACTIVATION_WORDS; ++w) {
      Word ref = eval_activation_word(act, static_cast<ActivationWord>(w));
      if (ref != 0) visit(Dag(ref));
    }
  }
  for (Dag name : dag_predefined_names)
    if (name) visit(name);
  // Some of these can still be null, as the system names table is until the end of eval_init, so
  // each is tested first.
  for (Dag d : {eval_alias_input_table(), eval_alias_output_table(), remember_only_body, eval_system_names_table(),
                eval_pending_stop_args})
    if (d) visit(d);
  eval_loop_variables_visit(visit);
}
