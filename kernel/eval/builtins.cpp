// The built-in table, the dispatch by number, and the built-ins of the evaluator itself.
#include "kernel/eval/builtins.h"

#include "kernel/core/dag_refs.h"
#include "kernel/core/dag_services.h"  // dag_predefined_name_of
#include "kernel/core/names.h"
#include "kernel/core/util.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/eval/messages.h"
#include "kernel/library/library.h"
#include "kernel/numbers/float.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/complex.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

// Expands the lists of builtins.h into parallel tables and runs built-ins by number.
// builtin_dispatch reads the number from the body of the PROC, prepares the arguments as the row's
// mode asks, checks their count and calls the handler found at number - BUILTIN_FIRST.
// BUILTIN_ENTRIES and dispatch_table come from the same list, so one index fits both. The handlers
// here work on a BuiltinCall whose args is already a sequence; those in UNEVALUATED rows evaluate
// for themselves what they need. The name texts must follow the order of enum PredefinedName:
// special names, built-ins, types.
const char* const PREDEFINED_NAME_TEXTS[PREDEFINED_NAME_COUNT] = {
#define ORVEX_SPECIAL_TEXT(id, text) text,
    ORVEX_SPECIAL_NAMES(ORVEX_SPECIAL_TEXT)
#undef ORVEX_SPECIAL_TEXT
#define ORVEX_BUILTIN_TEXT(n, id, text, mode, lo, hi, handler) text,
    ORVEX_BUILTINS(ORVEX_BUILTIN_TEXT)
#undef ORVEX_BUILTIN_TEXT
#define ORVEX_TYPE_TEXT(id, text) text,
    ORVEX_TYPE_NAMES(ORVEX_TYPE_TEXT)
#undef ORVEX_TYPE_TEXT
};

Dag dag_predefined_names[PREDEFINED_NAME_COUNT];

Dag dag_predefined_name_of(std::uint32_t index) {
  return index < PREDEFINED_NAME_COUNT ? dag_predefined_names[index] : DAG_NULLREF;
}

bool dag_builtins_bound_on_read() { return true; }

namespace {

using namespace eval_messages;

// The table's numbers must run 53, 54, ... with no gap: each must equal its enumerator.
#define ORVEX_BUILTIN_CHECK(n, id, text, mode, lo, hi, handler) \
  static_assert(PN_##id == n, "built-in " text " is out of place");
ORVEX_BUILTINS(ORVEX_BUILTIN_CHECK)
#undef ORVEX_BUILTIN_CHECK

constexpr BuiltinEntry BUILTIN_ENTRIES[BUILTIN_COUNT] = {
#define ORVEX_BUILTIN_ENTRY(n, id, text, mode, lo, hi, handler) {text, mode, lo, hi},
    ORVEX_BUILTINS(ORVEX_BUILTIN_ENTRY)
#undef ORVEX_BUILTIN_ENTRY
};

Dag arg(const BuiltinCall& c, std::uint32_t i) { return c.args.op(i); }
std::uint32_t nargs(const BuiltinCall& c) { return eval_seq_count(c.args); }

}  // namespace

Dag builtin_none(BuiltinCall&) { kernel_error(not_builtin); }

Dag builtin_alias(BuiltinCall& c) {
  alias_define(c.args, true, true);
  return simpl_simplify(alias_list(true));
}

Dag builtin_macro(BuiltinCall& c) {
  alias_define(c.args, true, false);
  return simpl_simplify(alias_list(false));
}

Dag builtin_anames(BuiltinCall& c) {
  return simpl_simplify(anames_builtin(true, nargs(c) >= 1 ? arg(c, 1) : DAG_NULLREF));
}

Dag builtin_unames(BuiltinCall&) { return simpl_simplify(anames_builtin(false, DAG_NULLREF)); }

Dag builtin_cat(BuiltinCall& c) { return simpl_simplify(eval_cat_call(c.args)); }

Dag builtin_evaln(BuiltinCall& c) { return simpl_simplify(eval_to_name(arg(c, 1))); }

Dag builtin_evalb(BuiltinCall& c) { return simpl_simplify(evalb(arg(c, 1))); }

Dag builtin_length(BuiltinCall& c) { return numbers_length(nargs(c) == 1 ? arg(c, 1) : c.args); }

Dag builtin_nops(BuiltinCall& c) { return make_integer(static_cast<std::int32_t>(expr_nops(arg(c, 1)))); }

Dag builtin_attributes(BuiltinCall& c) { return attributes_builtin(arg(c, 1)); }

// Leaves by an unwind that carries the goto call in unwind_value, so it does not return to its
// caller. The call as written is reused when evaluation left the label unchanged; otherwise a new
// FUNCTION with the evaluated label takes its place.
Dag builtin_goto(BuiltinCall& c) {
  Dag written = c.call.op(2);
  Dag label = arg(c, 1);
  bool same = written.type() == EXPSEQ && eval_seq_count(written) == 1 && written.op(1) == label;
  unwind_value = same ? c.call.ref : new_dag3(TAG_FUNCTION, c.name.ref, c.args.ref).ref;
  error_raise_unwind(UNWIND_RETURN);
}

// The row is UNEVALUATED, so x arrives as written. Without a second argument it is evaluated
// twice, the second time on the first result. An equation, list or set gives the equations for
// eval_at; a positive integer gives a number of levels.
Dag builtin_eval(BuiltinCall& c) {
  Dag x = arg(c, 1);
  if (nargs(c) == 1) {
    Dag slot;
    Dag y = simpl_simplify(eval_dag(x, &slot));
    Dag slot2;
    return simpl_simplify(eval_dag(y, &slot2));
  }
  Dag n = simpl_simplify(eval_dag(arg(c, 2)));
  std::uint32_t t = n.type();
  if (t == EQUATION || t == LIST || t == SET) {
    Dag e = simpl_simplify(eval_dag(x));
    // A single equation is wrapped in a sequence so that the loop and eval_at get the same shape
    // as from a list or set.
    Dag equations = t == EQUATION ? new_dag2(TAG_EXPSEQ, n.ref) : n.op(1);
    for (std::uint32_t i = 1; i < equations.length(); ++i)
      if (equations.op(i).type() != EQUATION) builtin_argument_error(c);
    return simpl_simplify(eval_at(equations, e));
  }
  if (n.type() != INTPOS || integer_is_zero(n)) builtin_argument_error(c);
  std::int32_t levels = integer_to_int(n);
  for (std::int32_t k = 0; k < levels; ++k) {
    // With a := b and b := c, one level gives b and two give c; asking for nine stops at the third
    // pass, where c yields itself.
    Dag next = eval_one_level(x);
    if (next == x) break;  // a fixed point: further levels change nothing
    x = next;
  }
  return x;
}

Dag builtin_evalf(BuiltinCall& c) {
  Dag x = arg(c, 1);
  if (nargs(c) == 1) return simpl_simplify(evalf(simpl_simplify(eval_dag(x))));
  Dag n = simpl_simplify(eval_dag(arg(c, 2)));
  if (n.type() != INTPOS || integer_is_zero(n)) builtin_argument_error(c);
  return evalf_digits(x, n);
}

// abs of a number, I, or a complex number with float parts; the rest goes to the library.
Dag builtin_abs(BuiltinCall& c) {
  if (nargs(c) != 1) return simpl_simplify(call_system_function("simpl/", "abs", c.args));
  Dag z = arg(c, 1);
  if (z.shape() == SHAPE_ONE_TERM_SUM && z.op(1) == simpl_imaginary_unit) z = z.op(2);
  if (dag_is_integer(z) || z.type() == RATIONAL) return number_abs(z);
  if (z.type() == FLOAT) return evalf_number(number_abs(z));
  if (z == simpl_imaginary_unit) return make_integer(1);
  if (simpl_is_complex_float(z)) return complex_abs(z);
  return simpl_simplify(call_system_function("simpl/", "abs", c.args));
}

// Compares the value with the name it was reached by: a name or reference without a value
// evaluates to itself. This needs the argument as written, hence the UNEVALUATED row; an evaluated
// one would already have lost its name.
Dag builtin_assigned(BuiltinCall& c) {
  Dag x = arg(c, 1);
  if (x.type() == TABLEREF) {
    Dag b = eval_dag(x.op(1));
    if (b != x.op(1)) x = new_dag3(TAG_TABLEREF, b.ref, x[2]);
  }
  Dag n = simpl_simplify(eval_to_name(x));
  Dag v;
  if (n.type() == NAME) {
    v = name_value(n, false, nullptr);
  } else if (n.type() == TABLEREF || n.type() == FUNCTION) {
    Dag slot;
    v = simpl_simplify(eval_dag(x, &slot));
  } else {
    builtin_argument_error(c);
  }
  return v != n ? eval_predefined(PN_true_name) : eval_predefined(PN_false_name);
}

namespace {

// Every row's handler, named where the table is declared.
constexpr BuiltinHandler dispatch_table[BUILTIN_COUNT] = {
#define ORVEX_BUILTIN_HANDLER(n, id, text, mode, lo, hi, handler) builtin_##handler,
    ORVEX_BUILTINS(ORVEX_BUILTIN_HANDLER)
#undef ORVEX_BUILTIN_HANDLER
};

// The polynomial operations read the float flag: whether their argument holds a float.
bool sets_float_flag(std::uint32_t number) {
  return number == BI_normal || number == BI_expand || number == BI_numer || number == BI_denom ||
         number == BI_diff;
}

bool in_table(std::uint32_t number) { return number >= BUILTIN_FIRST && number <= BUILTIN_LAST; }

// Gives 0 for a body that is not a positive integer or lies above BUILTIN_LAST. A number below 53
// comes back unchanged, so the caller still has to apply in_table before using it as a row.
std::uint32_t builtin_number_of(Dag proc) {
  Dag body = proc.op(5);
  std::int64_t n;
  if (body.type() != INTPOS || body.length() > 4 || !integer_to_i64(body, &n)) return 0;
  return n <= BUILTIN_LAST ? static_cast<std::uint32_t>(n) : 0;
}

void check_typed_parameters(const BuiltinCall& c) {
  Dag params = c.proc.op(1);
  if (!params || params.type() != EXPSEQ) return;
  for (std::uint32_t i = 1; i < params.length(); ++i) {
    Dag param = params.op(i);
    if (param.type() != DCOLON) continue;
    // A typed parameter makes its argument required, whatever least count the row gives.
    if (nargs(c) < i) builtin_argument_error(c);
    if (!struct_type_test(arg(c, i), param.op(2))) builtin_argument_error(c);
  }
}

}  // namespace

// The search stops at names, strings and tables: a float they hold is not the argument's own.
bool eval_contains_float(Dag d) {
  std::uint32_t t = d.type();
  if (t == FLOAT) return true;
  // Depends on the order of the type tags: anything numbered below FLOAT or from HASH on is left
  // unsearched.
  if (t < FLOAT || t >= HASH) return false;
  DagRefs refs = dag_refs_of(t);
  if (refs != DagRefs::operands && refs != DagRefs::series) return false;
  error_check_recursion_depth();
  bool found = false;
  dag_for_each_ref_word(d, [&](std::uint32_t i) { found = found || (d[i] != 0 && eval_contains_float(d.op(i))); });
  return found;
}

const BuiltinEntry& builtin_entry(std::uint32_t number) {
  // Unchecked: number must lie in 53 to 179, so that 53 reads row 0 and 179 row 126.
  return BUILTIN_ENTRIES[number - BUILTIN_FIRST];
}

bool builtin_is_unevaluated(std::uint32_t number) {
  return in_table(number) && builtin_entry(number).mode == UNEVALUATED;
}

void builtin_argument_error(const BuiltinCall& c) {
  kernel_error_fmt(argument_error, eval_symbol_text_or(c.name, "unknown"));
}

Dag builtin_unevaluated_call(const BuiltinCall& c) {
  if (c.call.op(1) == c.name && c.call.op(2) == c.args) return c.call;
  return new_dag3(TAG_FUNCTION, c.name.ref, c.args.ref);
}

Dag builtin_dispatch(Dag proc, Dag call, Dag name) {
  std::uint32_t number = builtin_number_of(proc);
  if (!in_table(number)) kernel_error(not_builtin);
  BuiltinCall c{proc, call, DAG_NULLREF, name, number};
  Dag written = call.op(2) ? call.op(2) : NULL_DAG;
  if (builtin_is_unevaluated(number)) {
    // Wrapped by hand, without simplification, so that the argument keeps the form in which it was
    // written.
    c.args = written.type() == EXPSEQ ? written : new_dag2(TAG_EXPSEQ, written.ref);
  } else {
    Dag evaluated = simpl_simplify(eval_dag(written));
    c.args = evaluated.type() == EXPSEQ ? evaluated : simpl_simplify(new_dag2(TAG_EXPSEQ, evaluated.ref));
    check_typed_parameters(c);
  }
  const BuiltinEntry& entry = builtin_entry(number);
  std::int32_t count = static_cast<std::int32_t>(nargs(c));
  // An upper bound of ANY is -1 and must be tested for first, since a count is always greater than
  // it. A name with no handler skips the check, so calling it reports not_builtin from
  // builtin_none and not a wrong count.
  if (dispatch_table[number - BUILTIN_FIRST] != builtin_none &&
      (count < entry.least_args || (entry.most_args != ANY && count > entry.most_args)))
    builtin_argument_error(c);
  if (sets_float_flag(number) && count >= 1) {
    // The flag is taken from the first argument alone and stays in force just for the handler's
    // run.
    FloatFlagScope flag(eval_contains_float(arg(c, 1)) ? 1 : 0);
    return dispatch_table[number - BUILTIN_FIRST](c);
  }
  return dispatch_table[number - BUILTIN_FIRST](c);
}
