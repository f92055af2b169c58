// Types: type_test over type names and structured types, typematch's patterns, hastype, and
// the constant and polynomial predicates.
#include <cstring>
#include <string>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/library/library.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/limits.h"
#include "kernel/struct/messages.h"
#include "kernel/struct/struct.h"
#include "kernel/struct/struct_internal.h"

using namespace struct_messages;

// Decides whether an expression is of a given type, and finds subexpressions of a type.
// struct_type_test is the centre: type names go to name_type_test and structured types to
// structured_type_test, and both call back into it for operands, with the library's "type/"
// definitions as a fallback. The pattern count is shared state: -1 means that x::t is an ordinary
// type, while a count from 0 up makes a matching x::t record its pair in patterns. The builtins
// set the count through BindingScope before testing. The constant and polynomial predicates serve
// some of the type names and recurse on their own.
std::int32_t struct_pattern_count = -1;

namespace {

// (name, value) pairs bound by typematch.
Word patterns[TYPEMATCH_PATTERN_WORDS];

Dag pn(PredefinedName n) { return eval_predefined(n); }

// Sums and products are stored as a tag followed by pairs: term and coefficient, or base and
// exponent. Length 3 is therefore a single pair, such as 2*x in a SUM or x^3 in a PROD.
bool is_one_pair(Dag e) { return e.length() == 3; }
bool is_multi_pair(Dag e) { return e.length() > 3; }

[[noreturn]] void invalid_type_error() { kernel_error(invalid_type); }

// The constants: the value of `constants`, a sequence of names or one name.
bool is_constant_name(Dag x) {
  // The value is read anew at each test, so a change to the sequence of constants takes effect at
  // once.
  Dag c = name_value(pn(PN_constants));
  // An unassigned name has no constants to offer, so nothing counts as one.
  if (!c || c == pn(PN_constants)) return false;
  return expseq_position(c, x) != 0;
}

Dag text_name(Dag t) { return t.type() == NAME ? t : DAG_NULLREF; }

// A library type "type/" + name: its NAME once it has a value, or null.
Dag library_type(Dag name) { return readlib_load("type/", names_symbol_text(name)); }

// A library procedure that has not been read in yet is held as a call to readlib, and calling it
// will load it.
bool is_unloaded_readlib(Dag v) { return v.type() == FUNCTION && v.op(1) == pn(PN_readlib); }

// The library type procedure applied to e and the type's own arguments.
bool call_library_type(Dag type_name, Dag proc_name, Dag e, Dag extra) {
  // Types from HASH on are not handed to library procedures; the test simply fails for them.
  if (e.type() >= HASH) return false;
  std::vector<Word> words{e.ref};
  if (extra)
    for (std::uint32_t i = 1; i <= struct_seq_size(extra); ++i) words.push_back(struct_seq_at(extra, i).ref);
  std::int32_t saved = struct_pattern_count;
  Dag r = struct_call_quoted(proc_name, struct_expseq_of(words));
  struct_pattern_count = saved;
  // The answer must be exactly the name true or false; FAIL or an unevaluated call raises an
  // error.
  if (r == pn(PN_true_name)) return true;
  if (r == pn(PN_false_name)) return false;
  kernel_error_fmt(type_result, names_symbol_text(type_name));
}

bool library_name_test(Dag e, Dag t) {
  Dag lib = library_type(t);
  if (!lib) kernel_error_fmt(no_such_type, names_symbol_text(t));
  if (e.type() >= HASH) return false;
  Dag v = name_value(lib);
  // A library type may be defined by a type expression instead of a procedure, for example
  // {integer, name}, which is then tested in its place.
  if (v.type() != PROC && !is_unloaded_readlib(v)) return struct_type_test(e, v);
  return call_library_type(t, lib, e, DAG_NULLREF);
}

// True when e has no operands, so an empty list passes list(integer).
bool all_operands_of_type(Dag e, Dag u) {
  std::uint32_t n = expr_nops(e);
  for (std::uint32_t i = 1; i <= n; ++i)
    if (!struct_type_test(op_select(i, e), u)) return false;
  return true;
}

// Same DAG type, same number of operands, operand by operand.
bool generic_match(Dag e, Dag t) {
  if (e.type() != t.type() || expr_nops(e) != expr_nops(t)) return false;
  std::uint32_t n = expr_nops(t);
  for (std::uint32_t i = 1; i <= n; ++i)
    if (!struct_type_test(op_select(i, e), op_select(i, t))) return false;
  return true;
}

// Covers both ways of storing a power: a POWER node, or a product with a single base and exponent.
bool is_power_form(Dag e) { return e.type() == POWER || (e.type() == PROD && is_one_pair(e)); }

// Looks through names to the value. The second word of a table is its bounds, and anything but the
// name false there marks an array.
bool holds_table(Dag e, std::uint32_t type_id, bool array_only) {
  Dag v = struct_value_behind(e);
  if (v.type() != type_id) return false;
  return !array_only || v.op(2) != pn(PN_false_name);
}

// Relations and logical operations count as boolean by their form, without being evaluated.
bool is_boolean(Dag e) {
  if (e == pn(PN_true_name) || e == pn(PN_false_name) || e == pn(PN_FAIL)) return true;
  std::uint32_t t = e.type();
  return t == EQUATION || t == INEQUAT || t == LESSEQ || t == LESSTHAN || t == AND || t == NOT ||
         t == OR;
}

bool is_relation(Dag e) {
  std::uint32_t t = e.type();
  return t == EQUATION || t == INEQUAT || t == LESSEQ || t == LESSTHAN;
}

// A name with no attributes has a null attribute word, which must be ruled out before the search.
bool is_protected_name(Dag e) {
  if (e.type() != NAME) return false;
  Dag a = names_symbol_attributes(e);
  return a && expseq_position(a, pn(PN_protected_name)) != 0;
}

bool name_type_test(Dag e, Dag t) {
  std::uint32_t dt = type_name_dag_type(t);
  // Names that stand for exactly one DAG type are settled by comparing tags, before any special
  // case or the library is tried.
  if (dt) return e.type() == dt;
  std::uint32_t et = e.type();
  // A sum with one pair is a multiple such as 2*x, so it is no `+`; it is accepted as `*` further
  // down.
  if (t == pn(PN_plus)) return et == SUM && is_multi_pair(e);
  if (t == pn(PN_type_name)) return et == NAME || et == TABLEREF;
  if (t == pn(PN_type_string)) return et == STRING;
  if (t == pn(PN_type_integer)) return dag_is_integer(e);
  if (t == pn(PN_times)) return (et == SUM && is_one_pair(e)) || (et == PROD && is_multi_pair(e));
  if (t == pn(PN_starstar) || t == pn(PN_caret)) return is_power_form(e);
  // Relies on the order of the type numbers: the integers and fractions lie between INTNEG and
  // RATIONAL. A new DAG type inserted there would pass as rational.
  if (t == pn(PN_type_rational)) return et <= RATIONAL && et >= INTNEG;
  if (t == pn(PN_type_numeric)) return dag_is_number(e);
  if (t == pn(PN_type_literal)) return dag_is_number(e) || et == STRING;
  if (t == pn(PN_type_atomic)) return dag_is_number(e) || et == STRING || et == NAME || et == TABLEREF;
  if (t == pn(PN_type_symbol)) return et == NAME;
  if (t == pn(PN_hfarray)) return holds_table(e, HFARRAY, false);
  if (t == pn(PN_table)) return holds_table(e, TABLE, false);
  if (t == pn(PN_array)) return holds_table(e, TABLE, true);
  // Also depends on the numbering, taking the whole range from INTNEG to UNEVAL apart from
  // strings.
  if (t == pn(PN_type_algebraic)) return et >= INTNEG && et <= UNEVAL && et != STRING;
  if (t == pn(PN_type_constant)) return is_constant(e);
  // A name assigned to a procedure counts as well as the procedure itself.
  if (t == pn(PN_type_procedure)) return et == PROC || struct_value_behind(e).type() == PROC;
  if (t == pn(PN_type_exclamation)) return et == FUNCTION && e.op(1) == pn(PN_factorial);
  if (t == pn(PN_type_boolean)) return is_boolean(e);
  if (t == pn(PN_type_relation)) return is_relation(e);
  // A power whose exponent is a fraction, such as x^(1/2); x^2 is not a radical.
  if (t == pn(PN_type_radical)) return et == PROD && is_one_pair(e) && e.op(2).type() == RATIONAL;
  if (t == pn(PN_type_anything)) return true;
  if (t == pn(PN_protected_name)) return is_protected_name(e);
  if (t == pn(PN_type_polynom)) return is_polynomial(1, e, DAG_NULLREF, PolyDomain::any);
  if (t == pn(PN_type_ratpoly)) return is_polynomial(0, e, DAG_NULLREF, PolyDomain::any);
  // Reached when no built-in name matched, so the library cannot redefine the names above.
  return library_name_test(e, t);
}

// ---- complex(k) ----

bool number_of_kind(Dag x, Dag k) {
  // Keeps symbolic parts out before the kind is tested, since the parts of a complex number must
  // be numbers.
  if (!dag_is_number(x)) return false;
  return struct_type_test(x, k);
}

bool complex_test(Dag e, Dag k) {
  if (dag_is_number(e)) return number_of_kind(e, k);
  if (e == simpl_imaginary_unit) return number_of_kind(make_integer(1), k);
  if (e.type() != SUM) return false;
  if (is_one_pair(e)) return e.op(1) == simpl_imaginary_unit && number_of_kind(e.op(2), k);
  if (e.length() == 5 && integer_is_one(e.op(2)) && e.op(3) == simpl_imaginary_unit)
    return number_of_kind(e.op(1), k) && number_of_kind(e.op(4), k);
  return false;
}

bool is_complex_kind(Dag k) {
  return k == pn(PN_type_float_name) || k == pn(PN_type_numeric) || k == pn(PN_type_integer) ||
         k == pn(PN_type_rational) || k == pn(PN_type_fraction);
}

// ---- polynom(...) and ratpoly(...) ----

// The domain a type name stands for; false when it names none. `constant` and `anything` are
// both the any domain, but which one is allowed depends on the form.
bool domain_of(Dag d, bool allow_constant, bool allow_anything, PolyDomain* out) {
  // Leaves out untouched when the name is no domain, so callers must look at the answer before
  // using it.
  if (d == pn(PN_type_integer)) *out = PolyDomain::integer;
  else if (d == pn(PN_type_rational)) *out = PolyDomain::rational;
  else if (d == pn(PN_type_numeric)) *out = PolyDomain::numeric;
  else if ((allow_constant && d == pn(PN_type_constant)) || (allow_anything && d == pn(PN_type_anything)))
    *out = PolyDomain::any;
  else
    return false;
  return true;
}

// The vars of polynom(domain, vars): a list or set stands for its elements.
Dag polynomial_vars(Dag v) {
  // Numbers cannot serve as variables, whether given alone or as an element of a list or set.
  if (dag_is_number(v)) kernel_error(invalid_arguments);
  if (v.type() != LIST && v.type() != SET) return v;
  Dag elements = v.op(1);
  for (std::uint32_t i = 1; i <= eval_seq_count(elements); ++i)
    if (dag_is_number(elements.op(i))) kernel_error(invalid_arguments);
  return elements;
}

// Answers 1 or 0, or -1 when the form goes to the library.
int polynomial_form_test(Dag e, Dag f, Dag args, std::uint32_t n) {
  int kind = f == pn(PN_type_polynom) ? 1 : 0;
  PolyDomain domain;
  // The argument count is checked before any argument is read: polynom() is an invalid type and
  // three arguments are an error.
  if (n == 0) invalid_type_error();
  if (n > 2) kernel_error(invalid_arguments);
  if (n == 1) {
    // With the domain alone, constant is accepted but anything is not; with variables given it is
    // the other way round. A name not accepted sends the form to the library.
    if (!domain_of(struct_seq_at(args, 1), true, false, &domain)) return -1;
    return is_polynomial(kind, e, DAG_NULLREF, domain);
  }
  if (!domain_of(struct_seq_at(args, 1), false, true, &domain)) return -1;
  return is_polynomial(kind, e, polynomial_vars(struct_seq_at(args, 2)), domain);
}

// &+ and &*: a sum (product) of exactly n operands of the given types.
bool operator_form_test(Dag e, Dag kind, Dag args, std::uint32_t n) {
  // The operands are compared by position, so the types must follow the order in which the sum or
  // product stores its terms.
  if (!struct_type_test(e, kind) || expr_nops(e) != n) return false;
  for (std::uint32_t i = 1; i <= n; ++i)
    if (!struct_type_test(op_select(i, e), struct_seq_at(args, i))) return false;
  return true;
}

// The second argument of specfunc is one function name or a set of them.
bool in_function_set(Dag f, Dag g) {
  if (g.type() != SET) return f == g;
  return expseq_position(g.op(1), f) != 0;
}

// The type names that, with one argument u, test e's own type and then every operand for u.
bool is_container_type(Dag f) {
  static constexpr PredefinedName names[] = {
      PN_plus, PN_times, PN_starstar, PN_caret, PN_type_indexed, PN_type_function, PN_series,
      PN_type_list, PN_type_set, PN_type_equation, PN_type_equal_sign, PN_type_algebraic,
      PN_type_constant, PN_type_and_name, PN_type_not_name, PN_type_or_name, PN_type_range,
      PN_type_dotdot, PN_type_exclamation, PN_type_dot, PN_type_less_sign, PN_type_lesseq_sign,
      PN_type_notequal_sign, PN_uneval, PN_type_relation, PN_type_radical, PN_type_dcolon, PN_table};
  for (PredefinedName n : names)
    if (f == pn(n)) return true;
  // A head that is itself a structured type also works as a container: {list, set}(integer)
  // accepts a list or set whose elements are all integers.
  return f.type() != NAME;
}

// Tries the built-in forms first, then a library procedure of that name, and finally reads the
// type as a pattern for a call to the same function. Thus f(integer) accepts f(3) if no "type/f"
// procedure exists.
bool function_type_test(Dag e, Dag t) {
  Dag f = t.op(1);
  // A call without arguments may have a null word here, which is replaced by the empty sequence.
  Dag args = t.op(2) ? t.op(2) : NULL_DAG;
  std::uint32_t n = struct_seq_size(args);
  if (args.type() == EXPSEQ) n = eval_seq_count(args);
  Dag name = text_name(f);
  // Other arguments of complex fall through to the library look-up below.
  if (name == pn(PN_type_complex) && n == 1 && is_complex_kind(struct_seq_at(args, 1)))
    return complex_test(e, struct_seq_at(args, 1));
  if (name == pn(PN_type_polynom) || name == pn(PN_type_ratpoly)) {
    int r = polynomial_form_test(e, name, args, n);
    // A result of -1 leaves this chain and continues with the library look-up.
    if (r >= 0) return r == 1;
  } else if (name && is_name_text(name, "identical")) {
    if (n != 1) invalid_type_error();
    // The type's argument is simplified first, so that equal expressions are the same node and one
    // comparison decides.
    return e == simpl_simplify(struct_seq_at(args, 1));
  } else if (name && is_name_text(name, "anyfunc")) {
    if (e.type() != FUNCTION || expr_nops(e) != n) return false;
    for (std::uint32_t i = 1; i <= n; ++i)
      if (!struct_type_test(op_select(i, e), struct_seq_at(args, i))) return false;
    return true;
  } else if (name && is_name_text(name, "specfunc")) {
    if (n != 2) invalid_type_error();
    // The type comes first and the function second: specfunc(integer, f) accepts f(1, 2), and f()
    // as well.
    return e.type() == FUNCTION && in_function_set(e.op(1), struct_seq_at(args, 2)) &&
           all_operands_of_type(e, struct_seq_at(args, 1));
  } else if (name && is_name_text(name, "&+")) {
    return operator_form_test(e, pn(PN_plus), args, n);
  } else if (name && is_name_text(name, "&*")) {
    return operator_form_test(e, pn(PN_times), args, n);
  } else if (name && is_name_text(name, "Non")) {
    if (n != 1) invalid_type_error();
    return !struct_type_test(e, struct_seq_at(args, 1));
  } else if (name == pn(PN_evaln) || name == pn(PN_type_name)) {
    if (n != 1) invalid_type_error();
    if (!is_name(e)) return false;
    // The name is evaluated one step, and its value is what has to be of the given type.
    return struct_type_test(simpl_simplify(eval_one_level(e)), struct_seq_at(args, 1));
  } else if (is_container_type(f)) {
    if (n != 1) invalid_type_error();
    // Both halves are needed: list(integer) asks for a list and then for integers within it.
    return struct_type_test(e, f) && all_operands_of_type(e, struct_seq_at(args, 1));
  }
  if (name) {
    Dag lib = library_type(name);
    if (lib) {
      Dag v = name_value(lib);
      // A library type defined by an expression cannot take arguments, so it is passed over here
      // and the literal comparison below applies.
      if (v.type() == PROC || is_unloaded_readlib(v)) return call_library_type(name, lib, e, args);
    }
  }
  if (e.type() != FUNCTION || e.op(1) != f || expr_nops(e) != n) return false;
  for (std::uint32_t i = 1; i <= n; ++i)
    if (!struct_type_test(op_select(i, e), struct_seq_at(args, i))) return false;
  return true;
}

// Called while binding is on, so the count is not negative. It counts words, two for a pair, which
// is why the limit is twice the number of pairs. A name that is bound twice keeps both pairs.
void bind_pattern(Dag x, Dag e) {
  if (struct_pattern_count >= 2 * TYPEMATCH_PAIRS_MAX) kernel_error(too_many_patterns);
  patterns[struct_pattern_count] = x.ref;
  patterns[struct_pattern_count + 1] = e.ref;
  struct_pattern_count += 2;
}

bool alternatives_test(Dag e, Dag t) {
  Dag elements = t.op(1);
  for (std::uint32_t i = 1; i <= eval_seq_count(elements); ++i) {
    std::int32_t saved = struct_pattern_count;
    if (struct_type_test(e, elements.op(i))) return true;
    // A failed alternative may have bound something before failing. With [a::integer, b::name]
    // tried on [1, 2], a is recorded and then b fails, so the count goes from 2 back to 0 before
    // the next element.
    struct_pattern_count = saved;
  }
  return false;
}

bool structured_type_test(Dag e, Dag t) {
  switch (t.type()) {
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: case STRING: case HFARRAY:
      // Numbers and strings used as types match just themselves, compared by address.
      return e == t;
    case TABLEREF:
      // The indexed name itself must be the same; the indices are then tested as types.
      return e.type() == TABLEREF && e.op(1) == t.op(1) && generic_match(e, t);
    case DCOLON:
      // Outside typematch nothing is bound, and a::b is the type of a `::` expression whose two
      // sides match.
      if (struct_pattern_count < 0)
        return e.type() == DCOLON && struct_type_test(e.op(1), t.op(1)) && struct_type_test(e.op(2), t.op(2));
      if (!struct_type_test(e, t.op(2))) return false;
      // The pair is recorded after the test has succeeded, so patterns nested in the type come
      // earlier in the array.
      bind_pattern(t.op(1), e);
      return true;
    case CATENATE: case SERIES: case UNEVAL: case EQUATION: case INEQUAT: case LESSEQ:
    case LESSTHAN: case AND: case NOT: case OR: case EXPSEQ: case LIST: case RANGE:
      return generic_match(e, t);
    case POWER:
      return is_power_form(e) && struct_type_test(op_select(1, e), t.op(1)) && struct_type_test(op_select(2, e), t.op(2));
    case PROD:
      // A product with several pairs has no meaning as a type; a single pair is a power such as
      // name^2.
      if (!is_one_pair(t)) invalid_type_error();
      return is_power_form(e) && struct_type_test(op_select(1, e), t.op(1)) && struct_type_test(op_select(2, e), t.op(2));
    case FUNCTION:
      return function_type_test(e, t);
    case SET:
      return alternatives_test(e, t);
    default:
      invalid_type_error();
  }
}

// ---- is_polynomial ----

bool in_domain(Dag c, PolyDomain domain) {
  // Symbolic constants like Pi belong to no numeric domain and are accepted as coefficients just
  // in the any domain.
  if (!dag_is_number(c)) return domain == PolyDomain::any && is_constant(c);
  switch (domain) {
    case PolyDomain::integer: return dag_is_integer(c);
    // Floats are the numbers numbered above RATIONAL, so this shuts them out.
    case PolyDomain::rational: return c.type() <= RATIONAL;
    default: return true;
  }
}

bool in_vars(Dag x, Dag vars) {
  return vars && expseq_position(vars, x) != 0;
}

bool allowed_exponent(int kind, Dag k) {
  if (!dag_is_integer(k)) return false;
  // Kind 1 is a polynomial and needs positive exponents; kind 0 is a rational function, so x^(-1)
  // is allowed there.
  return kind == 0 || k.type() == INTPOS;
}

// A part that is no polynomial piece of its own: allowed when free of the variables (or, with
// none given, constant), and only over the any domain.
bool foreign_part_allowed(Dag x, Dag vars, PolyDomain domain) {
  // A variable need not be a name: sin(x) passes as a whole when it is one of the variables.
  if (in_vars(x, vars)) return true;
  if (domain != PolyDomain::any) return false;
  // With variables given, a part such as sin(y) acts as a coefficient in x, while sin(x) does not.
  return vars ? !struct_has_any(x, vars) : is_constant(x);
}

}  // namespace

Dag struct_truth_value(bool b) { return b ? eval_predefined(PN_true_name) : eval_predefined(PN_false_name); }

// Follows a := b, b := 5 to the 5, and returns an unassigned name itself. An indexed name is
// evaluated first, so its entry is followed too.
Dag struct_value_behind(Dag e) {
  if (e.type() == TABLEREF) e = eval_simplified(e);
  // Word 1 of a name is its value, zero when unassigned. The bound on the steps ends the walk when
  // names refer to each other in a circle.
  for (std::uint32_t guard = 0; e.type() == NAME && e[1] != 0 && guard < VALUE_CHAIN_MAX; ++guard) e = e.op(1);
  return e;
}

// Zero means that the name stands for no single DAG type, and callers then fall back to the slower
// tests.
std::uint32_t type_name_dag_type(Dag t) {
  struct Row {
    PredefinedName name;
    std::uint32_t type;
  };
  static constexpr Row rows[] = {
      {PN_type_dot, CATENATE}, {PN_type_dotdot, RANGE}, {PN_type_range, RANGE},
      {PN_type_dcolon, DCOLON}, {PN_type_and_name, AND}, {PN_type_not_name, NOT},
      {PN_type_or_name, OR}, {PN_type_less_sign, LESSTHAN}, {PN_type_lesseq_sign, LESSEQ},
      {PN_type_notequal_sign, INEQUAT}, {PN_type_equal_sign, EQUATION},
      {PN_type_equation, EQUATION}, {PN_type_float_name, FLOAT}, {PN_type_fraction, RATIONAL},
      {PN_type_function, FUNCTION}, {PN_type_indexed, TABLEREF}, {PN_type_list, LIST},
      {PN_series, SERIES}, {PN_type_set, SET}, {PN_uneval, UNEVAL}};
  for (const Row& r : rows)
    if (t == eval_predefined(r.name)) return r.type;
  return 0;
}

bool struct_type_test(Dag e, Dag t) {
  // Types and expressions can be nested deeply, so the depth is checked at each level and not left
  // to the machine stack.
  error_check_recursion_depth();
  if (t.type() == NAME) return name_type_test(e, t);
  return structured_type_test(e, t);
}

// Purely structural: a node is constant when its parts are, down to numbers and the names listed
// in constants.
bool is_constant(Dag e) {
  error_check_recursion_depth();
  switch (e.type()) {
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: return true;
    case NAME: return is_constant_name(e);
    case DCOLON: return is_constant(e.op(1));
    case POWER: return is_constant(e.op(1)) && is_constant(e.op(2));
    case SUM: case PROD:
      // Steps over the pairs and looks at the terms or bases, not at their coefficients or
      // exponents.
      for (std::uint32_t i = 1; i < e.length(); i += 2)
        if (!is_constant(e.op(i))) return false;
      return true;
    case FUNCTION: {
      Dag args = e.op(2) ? e.op(2) : NULL_DAG;
      // _Z is the bound variable of a RootOf, so it does not make it symbolic: RootOf(_Z^2-2) is
      // constant, RootOf(_Z^2-a) is not.
      if (e.op(1) == eval_predefined(PN_RootOf)) {
        Dag found = indets_collect(struct_seq_at(args, 1));
        for (std::uint32_t i = 1; i <= eval_seq_count(found); ++i)
          if (!is_name_text(found.op(i), "_Z")) return false;
        return true;
      }
      for (std::uint32_t i = 1; i <= struct_seq_size(args); ++i)
        if (!is_constant(struct_seq_at(args, i))) return false;
      return true;
    }
    default: return false;
  }
}

// Kind 1 tests for a polynomial and kind 0 for a rational function. Null vars means that the
// expression's own names are the variables.
bool is_polynomial(int kind, Dag e, Dag vars, PolyDomain domain) {
  error_check_recursion_depth();
  switch (e.type()) {
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: return in_domain(e, domain);
    case STRING: return false;
    case NAME:
      // Over the any domain a name outside vars is still acceptable, as a coefficient.
      if (domain == PolyDomain::any) return true;
      // In a numeric domain a name must be one of the variables, or, with none given, must not be
      // a constant: Pi is no polynomial over the integers.
      return vars ? in_vars(e, vars) : !is_constant(e);
    case TABLEREF:
      if (!vars || in_vars(e, vars)) return true;
      // An indexed name that is no variable may still be a coefficient, provided no variable
      // occurs in it.
      return domain == PolyDomain::any && !struct_has_any(e, vars);
    case DCOLON: return is_polynomial(kind, e.op(1), vars, domain);
    case SUM:
      // Each coefficient must lie in the domain and each term be a polynomial itself: 3*x + 1/2
      // passes for rational and fails for integer.
      for (std::uint32_t i = 1; i < e.length(); i += 2)
        if (!in_domain(e.op(i + 1), domain) || !is_polynomial(kind, e.op(i), vars, domain)) return false;
      return true;
    case PROD:
      for (std::uint32_t i = 1; i < e.length(); i += 2) {
        Dag base = e.op(i), k = e.op(i + 1);
        if (allowed_exponent(kind, k)) {
          if (!is_polynomial(kind, base, vars, domain)) return false;
          continue;
        }
        // With an exponent that is not allowed, the power is judged as one unit: in x, y^(1/2) is
        // a coefficient and x^(1/2) is refused. A one-pair product already is that power and needs
        // no new node.
        Dag power = is_one_pair(e) ? e : simpl_simplify(new_dag3(TAG_PROD, base.ref, k.ref));
        if (!foreign_part_allowed(power, vars, domain)) return false;
      }
      return true;
    default:
      if (e == vars) return true;
      return foreign_part_allowed(e, vars, domain);
  }
}

namespace {

// The parts below e that has_dag_type and hastype_scan search: a SERIES' expression and
// coefficients, the arguments of calls and indexed names (of a RootOf only the first), table
// entries and hash table values, and all operands of other DAGs; nothing inside numbers,
// strings, names, LOCAL, PARAM, LEXICAL, PROC or HFARRAY.
template <typename Search>
bool any_searched_part(Dag e, Search search) {
  switch (e.type()) {
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: case STRING: case NAME: case LOCAL:
    case PARAM: case LEXICAL: case PROC: case HFARRAY:
      return false;
    case SERIES:
      if (search(e.op(1))) return true;
      // Words from 2 on alternate between coefficient and exponent, so the step of two visits the
      // coefficients.
      for (std::uint32_t i = 2; i < e.length(); i += 2)
        if (search(e.op(i))) return true;
      return false;
    case FUNCTION:
      if (e.op(1) == eval_predefined(PN_RootOf) && e.op(2)) return search(struct_seq_at(e.op(2), 1));
      return e.op(2) && search(e.op(2));
    case TABLEREF:
      return e.op(2) && search(e.op(2));
    case TABLE:
      // Word 3 is the hash table of entries; the indexing functions and the bounds are not
      // searched.
      return search(e.op(3));
    case HASH:
      // The word at i is the key and the next one its value, so types occurring in keys are not
      // found.
      return struct_any_hash_pair(e, [e, &search](std::uint32_t i) { return search(e.op(i + 1)); });
    default:
      // Null words are skipped, as an operand may be absent in some nodes.
      for (std::uint32_t i = 1; i < e.length(); ++i)
        if (e[i] != 0 && search(e.op(i))) return true;
      return false;
  }
}

}  // namespace

// Compares tags alone, which avoids a full type test at every node.
bool has_dag_type(Dag e, std::uint32_t type_id) {
  error_check_recursion_depth();
  if (e.type() == type_id) return true;
  return any_searched_part(e, [type_id](Dag d) { return has_dag_type(d, type_id); });
}

bool hastype_scan(Dag e, Dag t) {
  error_check_recursion_depth();
  // The expression as a whole is tried before its parts, so the scan stops at the outermost match.
  if (struct_type_test(e, t)) return true;
  std::uint32_t et = e.type();
  if (et != SUM && et != PROD) return any_searched_part(e, [t](Dag d) { return hastype_scan(d, t); });
  Dag head = t.type() == NAME ? t : (t.type() == FUNCTION ? t.op(1) : DAG_NULLREF);
  // A sum keeps 2*y as the pair y, 2 and a product keeps x^3 as the pair x, 3, with no node of
  // their own. A coefficient or exponent other than 1 therefore shows that a `*` or a power is
  // present.
  bool counts = et == SUM ? head == eval_predefined(PN_times)
                          : (head == eval_predefined(PN_caret) || head == eval_predefined(PN_starstar));
  for (std::uint32_t i = 1; i < e.length(); i += 2) {
    Dag term = e.op(i), c = e.op(i + 1);
    if (counts && !integer_is_one(c)) return true;
    // With several pairs, each is rebuilt as an expression, so x + 3*y is searched as x and then
    // as 3*y.
    if (is_multi_pair(e)) {
      // Each pair on its own: the one-pair node, or the bare term under a unit coefficient.
      Dag pair = integer_is_one(c) ? term : simpl_simplify(new_dag3(e.tag(), term.ref, c.ref));
      if (hastype_scan(pair, t)) return true;
    } else if (hastype_scan(term, t) || hastype_scan(c, t)) {
      return true;
    }
  }
  return false;
}

bool struct_hastype_test(Dag e, Dag t) {
  // A type name with a DAG type of its own takes the quick search by tag; other types need the
  // full scan.
  std::uint32_t dt = t.type() == NAME ? type_name_dag_type(t) : 0;
  return dt ? has_dag_type(e, dt) : hastype_scan(e, t);
}

// A name, an indexed name, or a product whose bases are all of a type up to NAME or indexed names.
// The exponents are not examined, and a sum is refused even if it is just 2*x.
bool is_simple_term(Dag e) {
  std::uint32_t t = e.type();
  if (t == NAME || t == TABLEREF) return true;
  if (t != PROD) return false;
  for (std::uint32_t i = 1; i < e.length(); i += 2) {
    std::uint32_t b = e.op(i).type();
    if (!(b <= NAME || b == TABLEREF)) return false;
  }
  return true;
}

// An indexed name counts as a variable without a look at the constants, while a plain name must
// not be among them.
bool is_variable_name(Dag e) {
  return (e.type() == NAME && !is_constant_name(e)) || e.type() == TABLEREF;
}

namespace {

// Binding is switched off however the test ends.
class BindingScope {
 public:
  // A count of -1 switches binding off and 0 starts with no pairs. The former count is put back at
  // the end, so scopes can be nested.
  explicit BindingScope(std::int32_t count) : saved_(struct_pattern_count) { struct_pattern_count = count; }
  ~BindingScope() { struct_pattern_count = saved_; }
  BindingScope(const BindingScope&) = delete;
  BindingScope& operator=(const BindingScope&) = delete;

 private:
  std::int32_t saved_;
};

}  // namespace

Dag builtin_type(BuiltinCall& c) {
  // Makes x::t an ordinary type in this test, even when it is called from within a typematch.
  BindingScope off(-1);
  return struct_truth_value(struct_type_test(c.args.op(1), c.args.op(2)));
}

Dag builtin_typematch(BuiltinCall& c) {
  std::uint32_t n = eval_seq_count(c.args);
  // The optional third argument is where the matches go, so it must be something that can be
  // assigned.
  if (n == 3 && !is_name(c.args.op(3))) builtin_argument_error(c);
  std::vector<Word> bound;
  {
    BindingScope on(0);
    if (!struct_type_test(c.args.op(1), c.args.op(2))) return struct_truth_value(false);
    // The pairs are copied out while the count is still valid, since leaving the scope restores
    // the former one.
    bound.assign(patterns, patterns + struct_pattern_count);
  }
  if (n == 2) {
    // All left sides are checked before the first assignment, so a pattern that is not a name
    // raises the error with nothing assigned.
    for (std::size_t i = 0; i < bound.size(); i += 2)
      if (Dag(bound[i]).type() != NAME) kernel_error(matched_names);
    for (std::size_t i = 0; i < bound.size(); i += 2) eval_assign(Dag(bound[i]), Dag(bound[i + 1]));
  } else {
    // With a third argument the pattern names stay unassigned, and the matches go to it as a list
    // such as [a = 1, b = x].
    std::vector<Word> equations;
    for (std::size_t i = 0; i < bound.size(); i += 2)
      equations.push_back(new_dag3(TAG_EQUATION, bound[i], bound[i + 1]).ref);
    eval_assign(c.args.op(3), simpl_simplify(new_dag2(TAG_LIST, struct_expseq_of(equations).ref)));
  }
  return struct_truth_value(true);
}

// Scans with binding off, so x::t in the type searches for `::` expressions.
Dag builtin_hastype(BuiltinCall& c) {
  BindingScope off(-1);
  return struct_truth_value(struct_hastype_test(c.args.op(1), c.args.op(2)));
}

