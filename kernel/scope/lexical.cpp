// Lexical scoping: the scoping stack, references of names in a procedure, lexical pairs, and the
// binding of a body's names.

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/numbers/integer.h"
#include "kernel/scope/messages.h"
#include "kernel/scope/scope.h"
#include "kernel/scope/scope_internal.h"

// Innermost procedure whose body is being simplified, linked outward through `outer`; null when
// there is none. The records belong to the ScopePush objects, so this pointer owns nothing.
ScopeRecord* scope_scoping_stack = nullptr;

namespace scope {

std::vector<Dag> warned_names;

// Brings a declaration slot to one form: an empty slot or empty list gives NULL_DAG, a list its
// content, and anything else itself. The helpers below go through it, so they accept a slot before
// and after simplification.
Dag decl_sequence(Dag slot) {
  if (!slot) return NULL_DAG;
  if (slot.type() == LIST) return slot.length() > 1 && slot[1] != 0 ? slot.op(1) : NULL_DAG;
  return slot;
}

// A slot may hold a single declaration without a sequence around it, which counts as one; a
// sequence counts its words less the header.
std::uint32_t decl_count(Dag slot) {
  Dag s = decl_sequence(slot);
  if (s.type() == EXPSEQ) return s.length() - 1;
  return 1;
}

Dag decl_at(Dag slot, std::uint32_t i) {
  Dag s = decl_sequence(slot);
  return s.type() == EXPSEQ ? s.op(i) : s;
}

// Gives x for both x and x::integer, and null for anything else, which check_declarations turns
// into an error.
Dag param_name(Dag param) {
  if (!param) return Dag();
  if (param.type() == NAME) return param;
  if (param.type() == DCOLON && param.op(1).type() == NAME) return param.op(1);
  return Dag();
}

// Compares whole entries, so a typed parameter x::integer does not match x; parameter searches
// must go through param_name.
bool decl_contains(Dag slot, Dag name) {
  std::uint32_t n = decl_count(slot);
  for (std::uint32_t i = 1; i <= n; ++i)
    if (decl_at(slot, i) == name) return true;
  return false;
}

bool is_global_of(Dag p, Dag name) { return decl_contains(proc_slot(p, PROC_GLOBALS), name); }

// The operand is the signed index itself, not a node. Code that walks a tree must therefore stop
// at references before it descends into operands.
Dag make_ref(Word tag, std::int32_t index) { return new_dag2(tag, static_cast<Word>(index)); }

bool is_reference(Dag d) {
  std::uint32_t t = d.type();
  return t == LOCAL || t == PARAM || t == LEXICAL;
}


bool already_warned(Dag name) {
  for (Dag d : warned_names)
    if (d == name) return true;
  return false;
}

// Builds a new sequence and leaves seq untouched. With seq a and extra b, n is 1 and the result
// has 3 words: the header, a and b.
Dag seq_with(Dag seq, Dag extra) {
  std::uint32_t n = decl_count(seq);
  Dag r = new_dag_zeroed(n + 2, TAG_EXPSEQ);
  for (std::uint32_t i = 1; i <= n; ++i) r.set_op(i, decl_at(seq, i));
  r.set_op(n + 1, extra);
  return r;
}

}  // namespace scope

using namespace scope;

namespace {

bool is_negative_lexical(Dag d) { return d.type() == LEXICAL && ref_index(d) < 0; }

// The lexical table's words (1 when there is none).
std::uint32_t lexical_words(Dag p) {
  Dag lexical = proc_slot(p, PROC_LEXICAL);
  return lexical && lexical.type() == EXPSEQ ? lexical.length() : 1;
}

// The reference of a name in one procedure. A pair whose outer reference is already a value
// (a closure's instantiated name) ends a scoping search, but still binds the body.
Dag lookup(Dag x, Dag q, bool value_pair_stops) {
  // Parameters come first, then locals, then captured names; x itself is the answer when none
  // matches. Indices count from 1.
  Dag params = proc_slot(q, PROC_PARAMS);
  std::uint32_t n = decl_count(params);
  for (std::uint32_t i = 1; i <= n; ++i)
    if (param_name(decl_at(params, i)) == x) return make_ref(TAG_PARAM, static_cast<std::int32_t>(i));
  Dag locals = proc_slot(q, PROC_LOCALS);
  n = decl_count(locals);
  for (std::uint32_t i = 1; i <= n; ++i)
    if (decl_at(locals, i) == x) return make_ref(TAG_LOCAL, static_cast<std::int32_t>(i));
  Dag lexical = proc_slot(q, PROC_LEXICAL);
  std::uint32_t words = lexical_words(q);
  for (std::uint32_t i = 1; i + 1 < words; i += 2) {
    if (lexical.op(i) != x) continue;
    Dag outer = lexical.op(i + 1);
    if (value_pair_stops && outer.type() == NAME) return x;
    // Pair 1 starts at word 1 and pair 2 at word 3, so i = 3 gives k = 2. The sign passes on
    // whether the name is a parameter at the far end of the chain.
    std::int32_t k = static_cast<std::int32_t>(i / 2 + 1);
    return make_ref(TAG_LEXICAL, outer.type() == PARAM || is_negative_lexical(outer) ? -k : k);
  }
  return x;
}

// Counts taken once before the walk. They stay valid because binding does not enter nested
// procedures, whose simplification can add lexical pairs.
struct BindContext {
  Dag proc;
  std::uint32_t params;
  std::uint32_t locals;
  std::uint32_t lexical_words;
};

Dag bind_name(Dag x, const BindContext& c) {
  Dag r = lookup(x, c.proc, false);
  if (r != x) return r;
  // Tested after the look-up, so a declared parameter or local called args hides the built-in
  // meaning.
  if (x == eval_predefined(PN_nargs)) return make_ref(TAG_PARAM, 0);
  if (x == eval_predefined(PN_args)) return make_ref(TAG_PARAM, -1);
  if (x == eval_predefined(PN_procname)) return make_ref(TAG_PARAM, -2);
  return x;
}

void check_reference(Dag r, const BindContext& c) {
  // Held in 64 bits to keep the comparisons with the unsigned counts signed; in 32 bits, -1 for
  // args would become a huge number and be refused.
  std::int64_t i = ref_index(r);
  switch (r.type()) {
    case LOCAL:
      if (i < 1 || i > c.locals) kernel_error(scope_messages::nameless_local);
      return;
    case PARAM:
      // 0, -1 and -2 are nargs, args and procname.
      if (i < -2 || i > c.params) kernel_error(scope_messages::nameless_parameter);
      return;
    default: {
      std::int64_t k = i < 0 ? -i : i;
      // Pair k fills words 2k-1 and 2k. A table with one pair has 3 words, so k = 1 passes (2 < 3)
      // and k = 2 fails.
      if (k == 0 || 2 * k >= c.lexical_words) kernel_error(scope_messages::unbound_lexical);
    }
  }
}

Dag bind(Dag e, const BindContext& c);

// Replaces operand i of e by its bound form; a shared node is copied first.
void bind_operand(Dag e, Dag* result, std::uint32_t i, const BindContext& c) {
  if (e[i] == 0) return;
  Dag b = bind(e.op(i), c);
  if (b == e.op(i)) return;
  // The copy is made at the first changed operand; later changes go into that same copy. A node
  // not yet simplified is changed in place.
  if (*result == e && e.simplified()) *result = dag_copy(e);
  result->set_op(i, b);
}

Dag bind(Dag e, const BindContext& c) {
  std::uint32_t t = e.type();
  if (t == NAME) return bind_name(e, c);
  if (is_reference(e)) {
    check_reference(e, c);
    return e;
  }
  // A nested procedure keeps its names here and binds them itself when it is simplified.
  if (t < NAME || t == PROC || t == TABLE || t == HFARRAY || t >= HASH) return e;
  error_check_recursion_depth();
  Dag result = e;
  std::uint32_t len = e.length();
  if (t == SERIES) {
    bind_operand(e, &result, 1, c);
    for (std::uint32_t i = 2; i < len; i += 2) bind_operand(e, &result, i, c);
    return result;
  }
  for (std::uint32_t i = 1; i < len; ++i) bind_operand(e, &result, i, c);
  return result;
}

// Tells whether e uses a parameter, local or captured name by reference, which has meaning only
// inside its procedure. References within a nested PROC do not count.
bool refers_to_frame(Dag e) {
  std::uint32_t t = e.type();
  if (is_reference(e)) return true;
  if (t <= NAME || t == PROC || t == TABLE || t == HFARRAY || t >= HASH) return false;
  error_check_recursion_depth();
  std::uint32_t len = e.length();
  if (t == SERIES) {
    if (e[1] != 0 && refers_to_frame(e.op(1))) return true;
    for (std::uint32_t i = 2; i < len; i += 2)
      if (e[i] != 0 && refers_to_frame(e.op(i))) return true;
    return false;
  }
  for (std::uint32_t i = 1; i < len; ++i)
    if (e[i] != 0 && refers_to_frame(e.op(i))) return true;
  return false;
}

}  // namespace

Dag lexical_lookup_proc(Dag name, Dag proc) { return lookup(name, proc, true); }

// Appends the pair (name, outer) to a fresh copy of the table and answers the reference to it. It
// does not look for an existing pair, so callers search first.
Dag lexical_ref_add(Dag proc, Dag name, Dag outer) {
  Dag old = proc_slot(proc, PROC_LEXICAL);
  std::uint32_t words = lexical_words(proc);
  Dag table = new_dag_zeroed(words + 2, TAG_EXPSEQ);
  for (std::uint32_t i = 1; i < words; ++i) table[i] = old[i];
  table.set_op(words, name);
  table.set_op(words + 1, outer);
  proc_set_slot(proc, PROC_LEXICAL, table);
  // An empty table has words = 1, so the first pair gets k = 1; with 3 words the next gets k = 2.
  std::int32_t k = static_cast<std::int32_t>((words + 1) / 2);
  return make_ref(TAG_LEXICAL, outer.type() == PARAM || is_negative_lexical(outer) ? -k : k);
}

// Answers a reference valid in the innermost procedure on the stack, the name itself if declared
// global, or null if unknown.
Dag lexical_resolve(const ScopeRecord* stack, Dag name) {
  if (!stack) return Dag();
  Dag q = stack->proc;
  if (is_global_of(q, name)) return name;
  Dag r = lexical_lookup_proc(name, q);
  if (r != name) {
    // nargs, args and procname belong to each procedure alone.
    if (r.type() == PARAM && ref_index(r) <= 0) return Dag();
    return r;
  }
  r = lexical_resolve(stack->outer, name);
  // On the way back in, each procedure between the owner and the user gets a pair. If x is local 1
  // of A and B lies inside A, B records (x, LOCAL 1) and answers LEXICAL 1.
  if (r && r.type() != NAME) r = lexical_ref_add(q, name, r);
  return r;
}

// Call after the analysis has added the implicit locals and captured names, since the index limits
// are read here.
Dag lexical_bind_names(Dag e, Dag proc) {
  if (!e) return e;
  BindContext c{proc, decl_count(proc_slot(proc, PROC_PARAMS)),
                decl_count(proc_slot(proc, PROC_LOCALS)), lexical_words(proc)};
  return bind(e, c);
}

void lexical_stack_reset() {
  scope_scoping_stack = nullptr;
  warned_names.clear();
}

bool scope_procedure_simplification_active() { return scope_scoping_stack != nullptr; }

bool scope_has_local_references(Dag e) { return e && refers_to_frame(e); }
