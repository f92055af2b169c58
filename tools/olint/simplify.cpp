// olint's normalisation: simpl with its table, procedure scoping, macro expansion, and the
// occurrence, indeterminate and constant tests.
#include "tools/olint/simplify.h"

#include <cstring>
#include <string>
#include <utility>

#include "tools/olint/nametables.h"
#include "tools/olint/run.h"

namespace {

// Rewrites expression trees in place so that equal subexpressions become one shared object, and
// resolves the names of each procedure on the way. olint_simpl replaces operands first and then
// looks the result up in olint_simpl_table; while a procedure's body is simplified, the procedure
// stands on scope_chain for the ones nested in it. Macros live in a separate list that is searched
// by name text. The recursive walks count into walk_depth, so a walk started inside another adds
// to the same limit.
int walk_depth = 0;

std::vector<Obj> scope_chain;  // procedures whose bodies are being simplified, innermost last
std::vector<std::pair<std::string, Obj>> macros;

bool is_number(Obj x) {
  switch (x.type()) {
    case INTPOS:
    case INTNEG:
    case RATIONAL:
    case FLOAT: return true;
    default: return false;
  }
}

bool is_pair_kind(Obj x) { return x.type() == SUM || x.type() == PROD; }

// Objects whose line is reported are shared only with objects of the same line.
bool keeps_its_line(Obj x) {
  switch (x.type()) {
    case ASSIGN:
    case FOR:
    case IF:
    case READ:
    case SAVE:
    case STATSEQ:
    case EQUATION: return true;
    default: return false;
  }
}

// The hash key of an object. Pairs of a sum or product are combined by multiplying and adding, so
// their order does not change the key: the pair (6, 9) adds (6 | 1) * 9 = 63 wherever it stands. A
// name uses its own reference, since it is never equal to another object.
Word signature(Obj x) {
  if (x.type() == NAME) return x.ref;
  std::uint32_t n = x.length();
  Word s = n + x.tag();
  if (is_pair_kind(x)) {
    for (std::uint32_t i = 1; i + 1 < n; i += 2) s += (x[i] | 1u) * x[i + 1];
  } else {
    for (std::uint32_t i = 1; i < n; ++i) s += x[i];
  }
  // table_find takes a zero key as the end of a bucket, so a key that is zero or negative as a
  // signed number is moved into the positive range: 0x80000004 becomes 5.
  if (static_cast<std::int32_t>(s) <= 0) s = (s & 0x7fffffffu) | 1u;
  return s;
}

// Compares the pairs as a multiset. Both objects must have the same length, which
// structurally_equal checks first. The used flags stop a pair of b from answering twice: (x, 1),
// (x, 1) does not match (x, 1), (y, 2), because the second (x, 1) finds no free partner.
bool pairs_equal(Obj a, Obj b) {
  std::uint32_t n = a.length();
  std::vector<bool> used(n, false);
  for (std::uint32_t i = 1; i + 1 < n; i += 2) {
    bool found = false;
    for (std::uint32_t j = 1; j + 1 < n; j += 2) {
      if (used[j] || a[i] != b[j] || a[i + 1] != b[j + 1]) continue;
      used[j] = found = true;
      break;
    }
    if (!found) return false;
  }
  return true;
}

// Operands are compared as reference words and not by descending into them, so two equal trees
// match only once their operands have been replaced by shared objects.
bool structurally_equal(Obj a, Obj b) {
  if (a == b) return true;
  if (a.length() != b.length() || a.tag() != b.tag()) return false;
  if (a.type() == NAME) return false;  // every occurrence of a name is its own object
  if (keeps_its_line(a) && a.hidden() != b.hidden()) return false;
  if (is_pair_kind(a)) return (a.length() & 1) == 1 && pairs_equal(a, b);
  return std::memcmp(&a[1], &b[1], (a.length() - 1) * sizeof(Word)) == 0;
}

Obj table_find(Obj x) {
  Word key = signature(x);
  Obj table = olint_simpl_table;
  // Slot 0 is the header, so buckets start at 1: with a table length of 101, key 250 goes to 250 %
  // 100 + 1 = 51.
  Obj bucket = table.op(key % (table.length() - 1) + 1);
  if (!bucket) return Obj();
  for (std::uint32_t i = 1; i + 1 < bucket.length() && bucket[i] != 0; i += 2)
    if (bucket[i] == key && structurally_equal(x, bucket.op(i + 1))) return bucket.op(i + 1);
  return Obj();
}

void mark(Obj x) { x.header() |= HDR_SIMPLIFIED; }

void simplify_operands(Obj x) {
  for (std::uint32_t i = 1; i < x.length(); ++i)
    if (x[i] != 0) x.set_op(i, olint_simpl(x.op(i)));
}

// A type not listed, such as STRING or SERIES, can still be shared as a whole, but its operands
// stay as they are. FUNCTION and STOP are dealt with before this test, and PROC goes to
// scope_procedure.
bool simplifies_operands(Obj x) {
  switch (x.type()) {
    case RATIONAL:
    case FLOAT:
    case TABLEREF:
    case DCOLON:
    case CATENATE:
    case POWER:
    case PROD:
    case SUM:
    case UNEVAL:
    case EQUATION:
    case INEQUAT:
    case LESSEQ:
    case LESSTHAN:
    case AND:
    case NOT:
    case OR:
    case EXPSEQ:
    case LIST:
    case RANGE:
    case SET:
    case ASSIGN:
    case FOR:
    case IF:
    case READ:
    case SAVE:
    case STATSEQ: return true;
    default: return false;
  }
}

// ---- Procedure scoping ----

// Procedure slots.
constexpr std::uint32_t P_PARAMS = 1, P_LOCALS = 2, P_OPTIONS = 3, P_REMEMBER = 4, P_BODY = 5,
                        P_DESCRIPTION = 6, P_GLOBALS = 7, P_LEXICAL = 8;

bool lexical_has(Obj procedure, Obj name) {
  Obj table = procedure.op(P_LEXICAL);
  for (std::uint32_t i = 1; i + 1 < table.length(); i += 2)
    if (olint_names_equal(table.op(i), name)) return true;
  return false;
}

bool is_variable_of(Obj procedure, Obj name) {
  return olint_sequence_has_name(procedure.op(P_PARAMS), name) ||
         olint_sequence_has_name(procedure.op(P_LOCALS), name) || lexical_has(procedure, name);
}

// The lexical pair of name and outer reference, appended to the procedure's lexical table.
void lexical_ref_add(Obj procedure, Obj name, Obj outer) {
  procedure.set_op(P_LEXICAL, olint_append2(procedure.op(P_LEXICAL), name, outer));
}

// A name of the body that this procedure does not declare: found as a variable of an enclosing
// procedure, it becomes a lexical entry here and in every procedure on the way out.
void resolve_outer(Obj procedure, Obj name) {
  if (olint_sequence_has_name(procedure.op(P_GLOBALS), name) || is_variable_of(procedure, name) ||
      olint_is_environment_name(name))
    return;
  // The search runs from the innermost procedure outwards, so the nearest declaration wins. The
  // test before the decrement lets the unsigned index reach 0 and then stop.
  for (std::size_t k = scope_chain.size(); k-- > 0;) {
    Obj outer = scope_chain[k];
    // A global declaration on the way out ends the search, and the name gets no lexical entry.
    if (olint_sequence_has_name(outer.op(P_GLOBALS), name)) return;
    if (!is_variable_of(outer, name)) continue;
    // With A, B and C on the chain and the name found in A, B and C get an entry here unless they
    // have one, and the procedure itself gets one after the loop.
    for (std::size_t between = k + 1; between < scope_chain.size(); ++between)
      if (!lexical_has(scope_chain[between], name)) lexical_ref_add(scope_chain[between], name, name);
    lexical_ref_add(procedure, name, name);
    return;
  }
}

void collect_outer_references(Obj procedure, Obj x) {
  if (!x) return;
  OlintDepth depth(walk_depth);
  switch (x.type()) {
    case NAME: resolve_outer(procedure, x); return;
    case INTPOS:
    case INTNEG:
    case RATIONAL:
    case FLOAT:
    case STRING:
    // A nested procedure is not entered. It resolves its own names when it is simplified, and
    // resolve_outer then adds the entries needed in the procedures between.
    case PROC:
    case TABLE:
    case HASH:
    case HASHTAB: return;
    case SERIES:
      collect_outer_references(procedure, x.op(1));
      // Only the even slots are walked; the odd slots from 3 on are passed over, as in the other
      // walks over a series.
      for (std::uint32_t i = 2; i < x.length(); i += 2) collect_outer_references(procedure, x.op(i));
      return;
    case FUNCTION:
      // Arguments come before the function name, so for f(x) the entry for x precedes the one for
      // f.
      collect_outer_references(procedure, x.op(2));
      collect_outer_references(procedure, x.op(1));
      return;
    default:
      for (std::uint32_t i = 1; i < x.length(); ++i) collect_outer_references(procedure, x.op(i));
  }
}

bool is_enclosing_variable(Obj name) {
  for (Obj outer : scope_chain)
    if (is_variable_of(outer, name)) return true;
  return false;
}

// An indexed target counts as an assignment to its base: t[1][2] makes t the candidate. The name
// is added only when no declaration here, no enclosing procedure and no environment or system name
// already claims it.
void add_implicit_local(Obj procedure, Obj target) {
  while (target.type() == TABLEREF) target = target.op(1);
  if (target.type() != NAME) return;
  if (olint_sequence_has_name(procedure.op(P_GLOBALS), target) || is_variable_of(procedure, target) ||
      olint_is_environment_name(target) || is_enclosing_variable(target))
    return;
  // A system name assigned in a procedure stays the system's, so its assignment is reported.
  if (olint_system_name(olint_name_text(target)) >= 0) return;
  procedure.set_op(P_LOCALS, olint_append(procedure.op(P_LOCALS), target));
}

// Only statements are followed, so an assignment inside a call's arguments or a nested procedure
// adds nothing here.
void collect_implicit_locals(Obj procedure, Obj x) {
  if (!x) return;
  OlintDepth depth(walk_depth);
  switch (x.type()) {
    case ASSIGN:
      // A multiple assignment has a sequence on its left side and adds no local.
      if (x.op(1).type() != EXPSEQ) add_implicit_local(procedure, x.op(1));
      for (std::uint32_t i = 1; i < x.length(); ++i) collect_implicit_locals(procedure, x.op(i));
      return;
    case FOR:
      if (!olint_is_null(x.op(1))) add_implicit_local(procedure, x.op(1));
      for (std::uint32_t i = 1; i < x.length(); ++i) collect_implicit_locals(procedure, x.op(i));
      return;
    case IF:
    case STATSEQ:
      for (std::uint32_t i = 1; i < x.length(); ++i) collect_implicit_locals(procedure, x.op(i));
      return;
    default: return;
  }
}

Obj copy_or_new(Obj sequence) {
  if (sequence.type() != EXPSEQ || olint_is_null(sequence)) return olint_new_list(4, TAG_EXPSEQ);
  return olint_copy(sequence);
}

bool options_have(Obj procedure, const char* option) {
  Obj options = procedure.op(P_OPTIONS);
  if (options.type() == NAME) return olint_name_is(options, option);
  if (options.type() != EXPSEQ) return false;
  for (std::uint32_t i = 1; i < options.length(); ++i)
    if (olint_name_is(options.op(i), option)) return true;
  return false;
}

void scope_procedure(Obj procedure) {
  // An operator without arrow or parameters takes the names of its body as parameters, in the
  // order they are found: a body x + y gives x, y. This must come before the outer references are
  // collected, or those names would be looked up in the enclosing procedures.
  if (olint_is_null(procedure.op(P_PARAMS)) && options_have(procedure, "operator") &&
      !options_have(procedure, "arrow")) {
    Obj parameters = olint_new_list(4, TAG_EXPSEQ);
    for (Obj x : olint_indeterminates(procedure.op(P_BODY)))
      if (x.type() == NAME) parameters = olint_append(parameters, x);
    procedure.set_op(P_PARAMS, parameters);
  }
  Obj declared = procedure.op(P_LOCALS);
  if (declared.type() == LIST) declared = declared.op(1);
  procedure.set_op(P_LOCALS, copy_or_new(declared));
  // The walk on the next line reads this table and appends to it, so it has to exist first.
  procedure.set_op(P_LEXICAL, olint_new_list(4, TAG_EXPSEQ));
  collect_outer_references(procedure, procedure.op(P_BODY));
  // From here on the description slot holds a separate copy of the declared locals. The implicit
  // ones are appended to P_LOCALS only, so the two lists show which locals were declared.
  procedure.set_op(P_DESCRIPTION, copy_or_new(declared));
  // The remember slot likewise receives a copy of the declared globals.
  procedure.set_op(P_REMEMBER, copy_or_new(procedure.op(P_GLOBALS)));
  collect_implicit_locals(procedure, procedure.op(P_BODY));
  // The procedure joins the chain only when its locals are complete, so a nested procedure met in
  // the body can also find the implicit ones. It must leave again afterwards, or later procedures
  // would take it for an enclosing one.
  scope_chain.push_back(procedure);
  if (procedure[P_BODY] != 0) procedure.set_op(P_BODY, olint_simpl(procedure.op(P_BODY)));
  scope_chain.pop_back();
}

// ---- Indeterminates ----

void add_unique(std::vector<Obj>& out, Obj x) {
  for (Obj y : out)
    if (y == x || olint_names_equal(x, y)) return;
  out.push_back(x);
}

void indeterminates_of(Obj x, std::vector<Obj>& out) {
  if (!x) return;
  OlintDepth depth(walk_depth);
  switch (x.type()) {
    case NAME:
    // An indexed name is listed whole and not entered: t[i] gives t[i], but neither t nor i.
    case TABLEREF: add_unique(out, x); return;
    case DCOLON: indeterminates_of(x.op(1), out); return;
    case POWER:
      if (olint_constant(x)) return;
      // Exponent, base and then the power itself: x^n yields n, x, x^n.
      indeterminates_of(x.op(2), out);
      indeterminates_of(x.op(1), out);
      add_unique(out, x);
      return;
    case PROD:
      for (std::uint32_t i = 1; i + 1 < x.length(); i += 2) {
        indeterminates_of(x.op(i), out);
        Obj exponent = x.op(i + 1);
        // A rational power inside a product exists only as a pair, so it is wrapped in a one-pair
        // product to be listed as a part of its own: x^(1/2)*y yields x, x^(1/2), y.
        if (exponent.type() == RATIONAL && !olint_constant(x.op(i)))
          add_unique(out, olint_make(TAG_PROD, {x.op(i), exponent}));
      }
      return;
    case SERIES:
      indeterminates_of(x.op(1), out);
      for (std::uint32_t i = 2; i < x.length(); i += 2) indeterminates_of(x.op(i), out);
      return;
    case SUM:
      for (std::uint32_t i = 1; i + 1 < x.length(); i += 2) indeterminates_of(x.op(i), out);
      return;
    case FUNCTION:
      // Only the arguments count, not the function name: f(x, 3) yields x.
      if (!olint_constant(x)) indeterminates_of(x.op(2), out);
      return;
    case EQUATION:
    case INEQUAT:
    case LESSEQ:
    case LESSTHAN:
    case AND:
    case OR:
    case NOT:
    case EXPSEQ:
    case LIST:
    case RANGE:
    case SET:
      for (std::uint32_t i = 1; i < x.length(); ++i) indeterminates_of(x.op(i), out);
      return;
    default: return;
  }
}

}  // namespace

OlintDepth::OlintDepth(int& depth) : depth_(depth) {
  // The count is raised before the test, so a depth of exactly OLINT_WALK_DEPTH_MAX still passes.
  // The fatal call does not return, so the count need not be lowered.
  if (++depth_ > OLINT_WALK_DEPTH_MAX) olint_fatal("expression nested too deeply");
}

Obj olint_simpl(Obj x) {
  // The mark ensures that an object reached again, through sharing or a second call, is not walked
  // twice; for a procedure it also prevents a second scoping.
  if (!x || (x.header() & HDR_SIMPLIFIED) != 0) return x;
  OlintDepth depth(walk_depth);
  if (x.type() == FUNCTION || x.type() == STOP) {
    // Calls, and the quit statements whose lines are reported, are never shared.
    simplify_operands(x);
    mark(x);
    return x;
  }
  // An object whose operands are already the shared ones is found here without walking them.
  if (Obj found = table_find(x)) return found;
  if (simplifies_operands(x)) {
    simplify_operands(x);
  } else if (x.type() == PROC) {
    scope_procedure(x);
  }
  // Replacing the operands changes the words that are compared, so the lookup is repeated. Two
  // lists [3, 4] built from separate integer objects differ at the first lookup and match at this
  // one.
  if (Obj found = table_find(x)) return found;
  // The key must be computed now, from the final operands; a key taken earlier would put the
  // object where later lookups do not search.
  olint_hash_insert(olint_simpl_table, signature(x), x.ref);
  mark(x);
  return x;
}

Obj olint_expand_macros(Obj x, Obj procedure) {
  if (!x) return x;
  OlintDepth depth(walk_depth);
  switch (x.type()) {
    case NAME: {
      if (procedure && (olint_sequence_has_name(procedure.op(P_PARAMS), x) ||
                        olint_sequence_has_name(procedure.op(P_LOCALS), x)))
        return x;
      Obj value = olint_macro_value(x);
      // The value is returned as it is; macro names inside it are not expanded.
      return value ? value : x;
    }
    case FUNCTION:
      // Calls of alias and macro keep their arguments, so the names they define are not replaced
      // by earlier values.
      if (olint_name_is(x.op(1), "alias") || olint_name_is(x.op(1), "macro")) return x;
      break;
    case INTPOS:
    case INTNEG:
    case RATIONAL:
    case FLOAT:
    case STRING:
    case PROC:
    case TABLE: return x;
    default: break;
  }
  Obj result = x;
  for (std::uint32_t i = 1; i < x.length(); ++i) {
    // In a series only the even slots are expanded; the first slot and the other odd ones are left
    // alone.
    if (x.type() == SERIES && (i == 1 || i % 2 == 1)) continue;
    if (x[i] == 0) continue;
    Obj expanded = olint_expand_macros(x.op(i), procedure);
    if (expanded == x.op(i)) continue;
    // The copy is made at the first change and not before, so an unchanged object is returned
    // itself. The original may be shared with other expressions and must not be altered.
    if (result == x) {
      result = olint_copy(x);
      result.hidden() = x.hidden();
    }
    result.set_op(i, expanded);
  }
  return result;
}

Obj olint_macro_value(Obj name) {
  if (name.type() != NAME || macros.empty()) return Obj();
  for (const auto& [text, value] : macros)
    if (text == olint_name_text(name)) return value;
  return Obj();
}

void olint_macro_set(Obj name, Obj value) {
  // An existing entry is overwritten, so each name occurs once and olint_macro_remove can stop at
  // its first match.
  for (auto& entry : macros)
    if (entry.first == olint_name_text(name)) {
      entry.second = value;
      return;
    }
  macros.emplace_back(olint_name_text(name), value);
}

void olint_macro_remove(Obj name) {
  for (auto it = macros.begin(); it != macros.end(); ++it)
    if (it->first == olint_name_text(name)) {
      macros.erase(it);
      return;
    }
}

std::string olint_macro_name_of(Obj value) {
  for (const auto& [text, macro_value] : macros)
    if (macro_value == value) return text;
  return "";
}

bool olint_names_equal(Obj a, Obj b) {
  return a.type() == NAME && b.type() == NAME && std::strcmp(olint_name_text(a), olint_name_text(b)) == 0;
}

Obj olint_parameter_name(Obj parameter) { return parameter.type() == DCOLON ? parameter.op(1) : parameter; }

bool olint_is_environment_name(Obj name) {
  if (name.type() != NAME) return false;
  const char* text = olint_name_text(name);
  static const char* const ENVIRONMENT[] = {"Digits", "Normalizer", "Order", "Testzero", "mod", "printlevel"};
  for (const char* environment : ENVIRONMENT)
    if (std::strcmp(text, environment) == 0) return true;
  return std::strncmp(text, "_Env", 4) == 0;
}

bool olint_sequence_has_name(Obj sequence, Obj name) {
  if (!sequence) return false;
  // A slot holding a single parameter without a sequence around it is treated as a sequence of
  // one.
  if (sequence.type() != EXPSEQ) return olint_names_equal(olint_parameter_name(sequence), name);
  for (std::uint32_t i = 1; i < sequence.length(); ++i)
    if (olint_names_equal(olint_parameter_name(sequence.op(i)), name)) return true;
  return false;
}

bool olint_has(Obj e, Obj x) {
  if (!e || !x) return false;
  OlintDepth depth(walk_depth);
  if (e == x || olint_names_equal(e, x)) return true;
  switch (e.type()) {
    case INTPOS:
    case INTNEG:
    case RATIONAL:
    case FLOAT:
    case STRING:
    case NAME:
    case LOCAL:
    case PARAM:
    case LEXICAL: return false;
    case SUM:
    case PROD: {
      std::uint32_t n = e.length();
      // A sum or product of one pair has length 3 and may occur in a longer one without being an
      // operand of it: (x, 2) is found in (x, 2), (y, 1) by comparing the pairs directly.
      if (x.tag() == e.tag() && x.length() == 3) {
        for (std::uint32_t i = 1; i + 1 < n; i += 2)
          if (e[i] == x[1] && e[i + 1] == x[2]) return true;
      }
      for (std::uint32_t i = 1; i + 1 < n; i += 2) {
        if (olint_has(e.op(i), x)) return true;
        // The second member of a pair is searched only when a number is sought.
        if (is_number(x) && olint_has(e.op(i + 1), x)) return true;
      }
      return false;
    }
    default:
      for (std::uint32_t i = 1; i < e.length(); ++i)
        if (olint_has(e.op(i), x)) return true;
      return false;
  }
}

std::vector<Obj> olint_indeterminates(Obj expression) {
  std::vector<Obj> out;
  indeterminates_of(expression, out);
  return out;
}

bool olint_constant(Obj x) {
  if (!x) return true;
  OlintDepth depth(walk_depth);
  switch (x.type()) {
    case INTPOS:
    case INTNEG:
    case RATIONAL:
    case FLOAT:
    case STRING: return true;
    case SUM:
    case PROD:
      for (std::uint32_t i = 1; i + 1 < x.length(); i += 2)
        if (!olint_constant(x.op(i))) return false;
      return true;
    // A call is judged by its arguments alone: f(3) and f() are constant whatever f is, and f(x)
    // is not.
    case FUNCTION: {
      Obj arguments = x.op(2);
      if (arguments.type() != EXPSEQ) return olint_constant(arguments);
      for (std::uint32_t i = 1; i < arguments.length(); ++i)
        if (!olint_constant(arguments.op(i))) return false;
      return true;
    }
    default: return false;
  }
}
