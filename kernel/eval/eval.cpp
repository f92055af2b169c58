// The expression evaluator: full evaluation, frame references and one-level evaluation.

#include <cstdint>

#include "kernel/core/names.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/eval/messages.h"
#include "kernel/library/library.h"
#include "kernel/hfloat/hfarray.h"
#include "kernel/numbers/integer.h"
#include "kernel/proc/calls.h"
#include "kernel/proc/remember.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"
#include "kernel/toplevel/toplevel.h"


namespace {

using namespace eval_messages;

// Names holding these values evaluate to the name and not to the value, unless the caller passes a
// slot and so asks for the value itself.
bool is_last_name_type(Dag v) {
  std::uint32_t t = v.type();
  return t == PROC || t == TABLE || t == HFARRAY;
}

// Replaces operand i of the result, copying the original once at the first change.
void set_changed(Dag original, Dag& result, std::uint32_t i, Dag value) {
  // Equal references mean no copy exists yet. Once there is one, later operands are written into
  // it without comparing, and the original stays untouched.
  if (result == original) {
    if (value == original.op(i)) return;
    result = dag_copy(original);
  }
  result.set_op(i, value);
}

using OperandMap = Dag (*)(Dag);

// Maps every operand word from `first` on in steps of `step`, copy on change.
Dag map_operands(Dag e, std::uint32_t first, std::uint32_t step, OperandMap f) {
  Dag result = e;
  std::uint32_t len = e.length();
  // A step of 2 visits the first word of each pair: for a PROD, words 1, 3, 5 are mapped and words
  // 2, 4, 6 are kept as they are.
  for (std::uint32_t i = first; i < len; i += step) {
    if (e[i] == 0) continue;
    set_changed(e, result, i, f(e.op(i)));
  }
  return result;
}

// Gives eval_dag the one-argument signature that OperandMap needs.
Dag eval_plain(Dag e) { return eval_dag(e); }

Dag eval_name(Dag e, Dag* slot) {
  // eval_dag sends names here before making its own depth check, so a long or circular chain of
  // names is stopped by this one.
  error_check_recursion_depth();
  bool ditto = eval_is_ditto(e);
  if (!slot && !ditto && eval_is_plain_name(e)) {
    // What name_value gives for such a name, without the environment rules.
    Word own = e[1];
    if (own == 0) return e;
    Dag v(own);
    if (!dag_is_number(v)) v = eval_dag(v);
    return is_last_name_type(v) ? e : v;
  }
  // Every name on the way overwrites the slot, so it ends with the last one. With f := g and g a
  // procedure, evaluating f with a slot gives the procedure and leaves g in the slot; without a
  // slot the result is g.
  if (slot && !ditto) *slot = e;
  Dag v = name_value(e, true, slot);
  if (slot) return v;
  // A ditto name is exempt: its value is returned even when it is a procedure or table, since the
  // name itself will soon mean something else.
  if (!ditto && is_last_name_type(v)) return e;
  return v;
}

// Reuses e when neither part changed, so callers can detect an unchanged reference by identity.
Dag tableref_or_given(Dag e, Dag base, Dag index) {
  if (base == e.op(1) && index == e.op(2)) return e;
  return new_dag3(TAG_TABLEREF, base.ref, index.ref);
}

// Evaluates the base first and then chooses by its type: sequences are subscripted, tables looked
// up, and symbolic bases give back an indexed name. p tracks the name through which the base was
// reached, so that a result left unevaluated shows that name and not the table's contents.
Dag eval_tableref(Dag e, Dag* slot) {
  Dag base = e.op(1);
  Dag index = e.op(2);
  Dag p;
  Dag t;
  bool stored_list = false;
  // A list stored directly in a name is subscripted without evaluating all its elements; only the
  // selected one is evaluated below.
  if (base.type() == NAME && base[1] != 0 && base.op(1).type() == LIST) {
    t = base.op(1);
    stored_list = true;
  } else {
    t = simpl_simplify(eval_dag(base, &p));
  }
  // Indexing zero gives zero, and the index is not evaluated.
  if (t.shape() == SHAPE_ONE_WORD_INTPOS && t[1] == 0) return t;
  if (t.type() == NAME && t[1] != 0 && t.op(1).type() == TABLE) {
    p = t;
    t = t.op(1);
  }
  bool selection_failed = false;
  std::uint32_t tt = t.type();
  if (tt == EXPSEQ || tt == SET || tt == LIST) {
    bool found = false;
    // The index goes in as written with the flag false; eval_one_level passes an evaluated index
    // with the flag true.
    Dag element = seq_subscript(t, index, false, &found);
    if (found) {
      if (!stored_list) return element;
      // An element that is this same reference would evaluate itself again without end, so it is
      // returned as it stands.
      if (element == e && !slot) return element;
      return eval_dag(element);
    }
    selection_failed = true;
  }
  Dag i = simpl_simplify(eval_dag(index));
  if (tt == HFARRAY && i.type() == EXPSEQ) return hfarray_select(t, i);
  if (tt == STRING && i.type() == EXPSEQ && eval_seq_count(i) == 1) {
    Dag r = struct_substring(t, i.op(1));
    return r ? r : e;
  }
  // A symbolic base, or a sequence from which nothing could be selected, gives the reference with
  // both parts evaluated, and that reference is also the last name reached.
  if (tt == NAME || tt == TABLEREF || tt == UNEVAL || selection_failed) {
    Dag r = tableref_or_given(e, t, i);
    if (slot) *slot = r;
    return r;
  }
  // The base was not reached through a name, so its frame references are resolved to find what to
  // show in an unevaluated result.
  if (!p) p = eval_frame_refs(base);
  bool p_is_name = p.type() == NAME || p.type() == TABLEREF;
  // Set before the lookup, so the slot names the entry even when its value is not evaluated
  // further; eval_dag below may replace it with a later name.
  if (slot && p_is_name) *slot = tableref_or_given(e, p, i);
  if (tt == TABLE) {
    bool from_procedure = false;
    Dag v = table_index(i, p, t, DAG_NULLREF, &from_procedure);
    if (!v) return tableref_or_given(e, p, i);
    // Values that table_index reports as coming from a procedure, and entries of a table written
    // as a LOCAL, are taken as they are, without another evaluation.
    if (!from_procedure && base.type() != LOCAL) v = eval_dag(v, slot);
    if (slot) return v;
    // Entries follow the same last-name rule as names: without a slot, an entry holding a
    // procedure or table evaluates to its indexed name.
    if ((v.type() == PROC || v.type() == TABLE) && p_is_name) return tableref_or_given(e, p, i);
    return v;
  }
  if (tt == PROC) return tableref_or_given(e, p, i);
  return tableref_or_given(e, t, i);
}

// A SUM folds its leading numeric terms into one number.
Dag eval_sum(Dag e) {
  std::uint32_t len = e.length();
  Dag first = len > 1 ? eval_dag(e.op(1)) : DAG_NULLREF;
  // Operands come in pairs of term and coefficient. When the first term is not a number nothing is
  // folded, and only the term words are evaluated.
  if (len > 1 && !dag_is_number(first)) {
    Dag result = e;
    set_changed(e, result, 1, first);
    for (std::uint32_t i = 3; i < len; i += 2) set_changed(e, result, i, eval_dag(e.op(i)));
    return result;
  }
  // With a = 3, the pairs (a, 2), (5, 1), (x, 1) give 6, then 11, and stop at x. Numbers after the
  // first symbolic term are left in place for the simplifier.
  Dag acc;
  std::uint32_t i = 1;
  Dag value = first;
  while (i < len) {
    if (i > 1) value = eval_dag(e.op(i));
    if (!dag_is_number(value)) break;
    Dag coefficient = e.op(i + 1);
    Dag term = integer_is_one(coefficient) ? value : number_multiply(coefficient, value);
    acc = acc ? number_add(acc, term) : term;
    i += 2;
  }
  if (i >= len) return acc ? acc : make_integer(0);
  // acc with coefficient 1, then the term that did not fold, then the rest evaluated.
  std::uint32_t rest = len - i;
  // In the example i is 5 and len 7, so rest is 2 and the new SUM has length 5: header, 11, 1, x,
  // 1.
  Dag result = new_dag_zeroed(rest + 3, TAG_SUM);
  result[1] = acc.ref;
  result[2] = make_integer(1).ref;
  // The term that ended the loop is already evaluated and is reused here, so it is not evaluated
  // twice.
  result[3] = value.ref;
  result[4] = e[i + 1];
  for (std::uint32_t k = i + 2; k < len; k += 2) {
    result[k - i + 3] = eval_dag(e.op(k)).ref;
    result[k - i + 4] = e[k + 1];
  }
  return result;
}

// Positions count from 1. A missing locals sequence or a position beyond it is an internal error,
// not a user error.
Dag local_name(std::int32_t i) {
  Dag locals = eval_current_dag(ACT_LOCALS);
  if (!locals || i < 1 || static_cast<std::uint32_t>(i) >= locals.length())
    system_error("local reference out of range");
  return locals.op(static_cast<std::uint32_t>(i));
}

Dag eval_local_name(Dag x, Dag* slot) {
  Word v = x[1];
  // A local is evaluated one level only: its value is returned without evaluating it again. An
  // unassigned local, or one holding a procedure or table, gives its name.
  if (!slot) {
    if (v == 0) return x;
    Dag value(v);
    return value.type() == PROC || value.type() == TABLE ? x : value;
  }
  *slot = x;
  if (v == 0) return x;
  Dag value(v);
  // With a slot the caller wants what lies behind the name, so a name stored in the local is
  // followed on to the last one.
  if (value.type() == NAME || value.type() == TABLEREF) return eval_dag(value, slot);
  return value;
}

// Arguments were prepared when the call was made, so the value is used as it is; only a caller
// that passes a slot has a name among them followed further.
Dag eval_param_value(Dag x, Dag* slot) {
  if (slot && (x.type() == NAME || x.type() == TABLEREF)) return eval_dag(x, slot);
  return x;
}

// Turns a procedure expression into a closure: the references at the even words of operand 8 are
// replaced by what they denote in the current activation, since that activation is gone or
// different when the procedure runs. Both the sequence and the procedure are copied, so evaluating
// the same expression again can bind another activation.
Dag eval_proc_closure(Dag e) {
  Dag lexical = e.op(8);
  if (!lexical || lexical.length() < 3) return e;
  Dag new_lexical = lexical;
  for (std::uint32_t i = 2; i < lexical.length(); i += 2) {
    Dag ref = lexical.op(i);
    std::uint32_t t = ref.type();
    if (t == LOCAL || t == PARAM || t == LEXICAL) set_changed(lexical, new_lexical, i, eval_frame_refs(ref));
  }
  if (new_lexical == lexical) return e;
  Dag proc = dag_copy(e);
  proc.set_op(8, new_lexical);
  return proc;
}

bool has_attribute(Dag attributes, Dag name) {
  if (attributes == name) return true;
  if (attributes.type() != EXPSEQ) return false;
  for (std::uint32_t i = 1; i < attributes.length(); ++i)
    if (attributes.op(i) == name) return true;
  return false;
}

Dag unevaluated_call(Dag e, Dag p, Dag args) {
  if (e.op(1) == p && e.op(2) == args) return e;
  return new_dag3(TAG_FUNCTION, p.ref, args.ref);
}

// A call without an argument operand counts as a call with the empty sequence.
Dag evaluated_args(Dag e) {
  Dag args = e.op(2);
  return args ? simpl_simplify(eval_dag(args)) : NULL_DAG;
}

// The argument sequence prepared by the parameter types of a user procedure.
Dag prepare_user_args(Dag proc, Dag args) {
  if (args.type() != EXPSEQ) return simpl_simplify(eval_dag(args));
  Dag params = proc.op(1);
  std::uint32_t nparams = params && params.type() == EXPSEQ ? eval_seq_count(params) : 0;
  Dag result = args;
  // Parameter i governs the argument written at position i, before the whole sequence is
  // simplified. Arguments beyond the declared parameters are evaluated in the ordinary way.
  for (std::uint32_t i = 1; i < args.length(); ++i) {
    Dag a = args.op(i);
    Dag prepared;
    Dag param = i <= nparams ? params.op(i) : DAG_NULLREF;
    if (param && param.type() == DCOLON) {
      Dag type = param.op(2);
      // Matches both the bare evaln and the form evaln(type); the argument is then evaluated only
      // as far as a name.
      if (type == eval_predefined(PN_evaln) || (type.type() == FUNCTION && type.op(1) == eval_predefined(PN_evaln)))
        prepared = eval_to_name(a);
      else if (type == eval_predefined(PN_uneval))
        prepared = eval_frame_refs(a);
      else
        prepared = eval_dag(a);
    } else {
      prepared = eval_dag(a);
    }
    set_changed(args, result, i, simpl_simplify(prepared));
  }
  return simpl_simplify(result);
}

void send_debug(Dag record) { interface_request(record); }

// Runs in a fixed order: the arguments are prepared first, because they form the remember key, and
// the body is entered only when no remembered value is found.
Dag call_user_procedure(Dag proc, Dag args_written, Dag p, Dag index) {
  Dag args = prepare_user_args(proc, args_written);
  Dag remember = proc.op(4);
  if (remember && !dag_is_null_value(remember)) {
    // An indexed call is looked up under index::args, so f[1](x) and f(x) do not share an entry.
    Dag key = index ? simpl_simplify(new_dag3(TAG_DCOLON, index.ref, args.ref)) : args;
    if (Dag value = remember_lookup(proc, key)) {
      std::int32_t level = static_cast<std::int32_t>(eval_current_word(ACT_TRACE_LEVEL));
      Dag running = eval_current_dag(ACT_PROC);
      // At level 10 the test 40 <= depth + 34 is quiet from depth 6 on, and at depth 5 a record is
      // sent. Running inside a traced procedure also silences it, but the trace option of the
      // called procedure overrides both. The 64-bit product cannot overflow.
      bool quiet = (static_cast<std::int64_t>(level) * 4 <= error_current_frame->depth + 34 ||
                    (running && eval_proc_has_option(running, eval_predefined(PN_trace)))) &&
                   !eval_proc_has_option(proc, eval_predefined(PN_trace));
      if (!quiet) {
        send_debug(new_dag6(TAG_DEBUG, make_integer(0).ref, eval_current_word(ACT_PROCNAME), p.ref,
                            args.ref, value.ref));
      }
      return value;
    }
  }
  // Such a procedure consists of remembered values only, so a lookup that found nothing leaves the
  // call unevaluated.
  if (proc.op(5) == remember_only_body) {
    return new_dag3(TAG_FUNCTION, p.ref, args.ref);
  }
  return call_procedure(proc, args, p, index);
}

Dag eval_function(Dag e) {
  Dag head = e.op(1);
  // A quoted head loses one level of quotes and the call is not made, though its arguments are
  // evaluated.
  if (head.type() == UNEVAL) {
    Dag name = eval_dag(head);
    return unevaluated_call(e, name, evaluated_args(e));
  }
  Dag p;
  Dag f = eval_dag(head, &p);
  if (f.type() == NAME && f[1] != 0 && f.op(1).type() == PROC) {
    p = f;
    f = f.op(1);
  }
  // p is the name shown in unevaluated calls and debugger records, so one must be chosen even when
  // evaluating the head reached no name.
  if (!p) {
    if (is_name(f)) {
      p = f;
    } else if (is_name(head)) {
      p = head;
    } else if (is_call_of(head, "readlib") && head.op(2).type() == EXPSEQ && eval_seq_count(head.op(2)) >= 1) {
      Dag first = head.op(2).op(1);
      while (first.type() == UNEVAL) first = first.op(1);
      // In readlib('f')(x) the procedure is known as f, the first argument with its quotes
      // removed.
      p = is_name(first) ? first : eval_predefined(PN_unknown);
    } else {
      p = eval_predefined(PN_unknown);
    }
  }
  // The fourth word holds attributes. An inert call evaluates its arguments but does not run the
  // procedure, and it keeps that word so that it remains inert.
  if (e.length() == 4 && has_attribute(e.op(3), eval_predefined(PN_inert))) {
    Dag args = evaluated_args(e);
    if (e.op(1) == p && e.op(2) == args) return e;
    return new_dag4(TAG_FUNCTION, p.ref, args.ref, e[3]);
  }
  if (f.type() != PROC) {
    // For f[i](x) without an entry f[i], the procedure behind f is called and the index is handed
    // on separately; a built-in gets it through p.
    if (f.type() == TABLEREF && f.op(1).type() == NAME) {
      Dag proc_slot;
      Dag v = eval_dag(f.op(1), &proc_slot);
      if (v.type() == PROC) {
        if (dag_proc_is_builtin(v)) return builtin_dispatch(v, e, p);
        return call_user_procedure(v, e.op(2) ? e.op(2) : NULL_DAG, p, f.op(2));
      }
    }
    if (f.type() != NAME && f.type() != TABLEREF) {
      Dag args = evaluated_args(e);
      // A head that is neither a name nor a procedure, such as the sum in (f + g)(x), goes to the
      // library as the head followed by a list of the arguments.
      Dag pair = new_dag3(TAG_EXPSEQ, f.ref, new_dag2(TAG_LIST, args.ref).ref);
      return call_system_function("", "evalapply", simpl_simplify(pair));
    }
    return unevaluated_call(e, p, evaluated_args(e));
  }
  // The arguments are passed as written, because prepare_user_args must see the parameter types
  // before evaluating them.
  if (!dag_proc_is_builtin(f)) return call_user_procedure(f, e.op(2) ? e.op(2) : NULL_DAG, p, DAG_NULLREF);
  Dag options = f.op(3);
  if (options.length() > 2 && eval_proc_has_option(f, eval_predefined(PN_trace)))
    send_debug(new_dag4(TAG_DEBUG, make_integer(11).ref, p.ref, (e.op(2) ? e.op(2) : NULL_DAG).ref));
  return builtin_dispatch(f, e, p);
}

// Zero stands for the number of arguments, -1 for the whole argument sequence, -2 for the
// procedure's name, and a positive i for argument i. The last line is reached only by a positive i
// beyond the arguments given, and it does not return.
Dag frame_ref_of_param(Dag e) {
  std::int32_t i = static_cast<std::int32_t>(e[1]);
  Dag args = eval_current_dag(ACT_ARGS);
  std::uint32_t nargs = args ? eval_seq_count(args) : 0;
  if (i == 0) return make_integer(static_cast<std::int32_t>(nargs));
  if (i == -1) return args ? args : NULL_DAG;
  if (i == -2) {
    Dag name = eval_current_dag(ACT_PROCNAME);
    return name ? name : NULL_DAG;
  }
  if (i >= 1 && static_cast<std::uint32_t>(i) <= nargs) return args.op(static_cast<std::uint32_t>(i));
  if (i < -2) system_error("parameter reference out of range");
  eval_missing_argument_error(i);
}

Dag frame_ref_of_lexical(Dag e) {
  std::int32_t k = static_cast<std::int32_t>(e[1]);
  std::int64_t magnitude = k < 0 ? -static_cast<std::int64_t>(k) : k;
  Dag proc = eval_current_dag(ACT_PROC);
  Dag lexical = proc ? proc.op(8) : DAG_NULLREF;
  // Reference k denotes word 2k of the lexical sequence: k = 2 needs word 4 and hence a length of
  // at least 5. The sign plays no part here; callers use it to choose how the result is evaluated.
  // Widening first keeps the negation of the smallest integer defined.
  if (!lexical || magnitude < 1 || 2 * magnitude >= lexical.length())
    system_error("lexical reference out of range");
  return lexical.op(static_cast<std::uint32_t>(2 * magnitude));
}

}  // namespace

bool is_name(Dag d) {
  while (d.type() == TABLEREF) d = d.op(1);
  return d.type() == NAME;
}

// Options are compared by identity, and a procedure whose options are not an EXPSEQ has none.
bool eval_proc_has_option(Dag proc, Dag option) {
  Dag options = proc.op(3);
  if (!options || options.type() != EXPSEQ) return false;
  for (std::uint32_t i = 1; i < options.length(); ++i)
    if (options.op(i) == option) return true;
  return false;
}

// A null d is allowed and gives the fallback, as does any type other than NAME and STRING.
const char* eval_symbol_text_or(Dag d, const char* fallback) {
  return d && (d.type() == NAME || d.type() == STRING) ? names_symbol_text(d) : fallback;
}

namespace {

// Every type but the numbers and names: kept out of line so that the two leaves most often
// evaluated do not pay for its frame.
[[gnu::noinline]] Dag eval_compound(Dag e, Dag* slot) {
  switch (e.type()) {
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: case STRING: case TABLE: case HFARRAY:
      return e;
    case NAME:
      return eval_name(e, slot);
    case TABLEREF:
      return eval_tableref(e, slot);
    case DCOLON: case POWER: case EQUATION: case INEQUAT: case LESSEQ: case LESSTHAN: case EXPSEQ:
    case LIST: case RANGE: case SET:
      return map_operands(e, 1, 1, eval_plain);
    case PROD:
      return map_operands(e, 1, 2, eval_plain);
    case SERIES: {
      // Coefficients are at the even words; the words between them are skipped, and word 1, the
      // operand the series is in, is evaluated separately.
      Dag result = map_operands(e, 2, 2, eval_plain);
      Dag x = eval_dag(e.op(1));
      set_changed(e, result, 1, x);
      return result;
    }
    case SUM:
      return eval_sum(e);
    case CATENATE: {
      Dag r = eval_to_name(e);
      // A result that is still a concatenation is returned, since evaluating it would come
      // straight back to this case.
      if (r.type() == CATENATE) return r;
      return eval_dag(r, slot);
    }
    case AND: case NOT: case OR:
      return evalb(e);
    case UNEVAL:
      // Removes one level of quotes and resolves frame references without evaluating names, so the
      // result still makes sense after the procedure has returned.
      return eval_frame_refs(e.op(1));
    case LOCAL:
      return eval_local_name(local_name(static_cast<std::int32_t>(e[1])), slot);
    case PARAM:
      return eval_param_value(eval_frame_refs(e), slot);
    case LEXICAL: {
      // A reference below 1 is treated like a parameter, a positive one like a local, whose name
      // must still be looked up.
      if (static_cast<std::int32_t>(e[1]) < 1) return eval_param_value(eval_frame_refs(e), slot);
      Dag x = frame_ref_of_lexical(e);
      if (x.type() != NAME) return x;
      return eval_local_name(x, slot);
    }
    case PROC:
      return eval_proc_closure(e);
    case FUNCTION:
      return eval_function(e);
    default:
      kernel_error_fmt(argument_error, "eval");
  }
}

}  // namespace

// The slot, if given, receives the last name through which the value was reached and is left alone
// when there was none; callers start it as null and test it afterwards.
Dag eval_dag(Dag e, Dag* slot) {
  std::uint32_t t = e.type();
  // Relies on the numeric types being numbered without a gap from INTNEG to FLOAT.
  if (t >= INTNEG && t <= FLOAT) return e;
  if (t == NAME) return eval_name(e, slot);
  error_check_recursion_depth();  // nested lists, calls and sums go as deep as the user built them
  return eval_compound(e, slot);
}

Dag eval_simplified(Dag e) { return simpl_simplify(eval_dag(e)); }

Dag eval_frame_refs(Dag e) {
  switch (e.type()) {
    case NAME:
      // A ditto name is replaced by its current value, unevaluated, because it means something
      // else after the next statement or in another activation.
      return eval_is_ditto_name(e) ? name_value(e, false, nullptr) : e;
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: case STRING: case PROC: case TABLE:
    case HFARRAY:
      // A procedure is not entered: the references in its body belong to its own activation, not
      // to the current one.
      return e;
    case LOCAL:
      return local_name(static_cast<std::int32_t>(e[1]));
    case PARAM:
      return frame_ref_of_param(e);
    case LEXICAL:
      return frame_ref_of_lexical(e);
    case SERIES: {
      Dag result = map_operands(e, 2, 2, eval_frame_refs);
      set_changed(e, result, 1, eval_frame_refs(e.op(1)));
      return result;
    }
    default:
      if (e.type() >= HASH || e.type() == 0) return e;
      return map_operands(e, 1, 1, eval_frame_refs);
  }
}

// Looks up each name once and does not evaluate the value found. References to locals go round the
// loop again as the NAME they denote, which yields that local's value.
Dag eval_one_level(Dag e) {
  for (;;) {
    std::uint32_t t = e.type();
    // Relies on the types numbered below NAME evaluating to themselves.
    if (t < NAME) return e;
    switch (t) {
      case NAME:
        if (eval_is_plain_name(e)) return e[1] == 0 ? e : e.op(1);
        return name_value(e, false, nullptr);
      case TABLEREF: {
        Dag p;
        // Base and index are evaluated fully, since the entry cannot be found otherwise; only the
        // entry's own value is left unevaluated.
        Dag b = eval_dag(e.op(1), &p);
        if (!p) p = eval_frame_refs(e.op(1));
        Dag i = simpl_simplify(eval_dag(e.op(2)));
        std::uint32_t bt = b.type();
        if (bt == NAME || bt == TABLEREF || bt == UNEVAL) return tableref_or_given(e, b, i);
        if (bt == LIST || bt == SET) {
          bool found = false;
          Dag element = seq_subscript(b, i, true, &found);
          return found ? element : tableref_or_given(e, b, i);
        }
        if (bt == TABLE) {
          bool from_procedure = false;
          Dag v = table_index(i, p, b, DAG_NULLREF, &from_procedure);
          return v ? v : tableref_or_given(e, p, i);
        }
        system_error(mvalue);
      }
      case POWER: case PROD: case SUM: case EXPSEQ: case LIST: case SET:
        return map_operands(e, 1, 1, eval_one_level);
      case UNEVAL:
        return eval_frame_refs(e.op(1));
      case LOCAL:
        e = local_name(static_cast<std::int32_t>(e[1]));
        continue;
      case LEXICAL:
        if (static_cast<std::int32_t>(e[1]) > 0) {
          e = frame_ref_of_lexical(e);
          // The reference may denote something other than a name, for instance an argument
          // captured by the closure, and that is already the value.
          if (e.type() != NAME) return e;
          continue;
        }
        return eval_frame_refs(e);
      default:
        return eval_frame_refs(e);
    }
  }
}

// Raises the error for argument i of the running procedure, with the missing-argument code, the
// procedure's name, i and the parameter's declaration as its value. The caller must pass i of at
// least 1; when i lies beyond the declared parameters the declaration is NULL.
[[noreturn]] void eval_missing_argument_error(std::int32_t i) {
  Dag proc = eval_current_dag(ACT_PROC);
  Dag params = proc ? proc.op(1) : DAG_NULLREF;
  Dag declaration = NULL_DAG;
  if (params && params.type() == EXPSEQ && static_cast<std::uint32_t>(i) < params.length()) {
    Dag param = params.op(static_cast<std::uint32_t>(i));
    Dag fresh_name = param.type() == DCOLON ? param.op(1) : param;
    // The name is copied before its value word is cleared, so the error shows the bare parameter
    // while the original name keeps its value.
    Dag fresh = fresh_name.type() == NAME ? dag_copy(fresh_name) : fresh_name;
    if (fresh.type() == NAME) {
      fresh[1] = 0;
      fresh[2] = NULL_DAG.ref;
    }
    declaration = param.type() == DCOLON ? new_dag3(TAG_DCOLON, fresh.ref, param[2]) : fresh;
  }
  Dag procname = eval_current_dag(ACT_PROCNAME);
  Dag value = simpl_simplify(new_dag5(TAG_EXPSEQ, make_integer(MISSING_ARGUMENT_CODE).ref,
                                (procname ? procname : NULL_DAG).ref, make_integer(i).ref,
                                declaration.ref));
  error_raise_value(value, eval_current_activation());
}
