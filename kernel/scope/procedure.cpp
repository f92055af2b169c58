// The simplifier's PROC rule: declarations checked, body bound and simplified with the procedure
// on the scoping stack, `operator` procedures collapsed.
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/scope/messages.h"
#include "kernel/scope/scope.h"
#include "kernel/scope/scope_internal.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

using namespace scope;

namespace {

// p on the scoping stack for the simplification of its body, with a warned list of its own;
// both are put back however the body's simplification ends.
class ScopePush {
 public:
  explicit ScopePush(Dag p) : record_{p, scope_scoping_stack}, saved_stack_(scope_scoping_stack) {
    saved_warned_.swap(warned_names);
    scope_scoping_stack = &record_;
  }
  ~ScopePush() {
    scope_scoping_stack = saved_stack_;
    warned_names.swap(saved_warned_);
  }
  ScopePush(const ScopePush&) = delete;
  ScopePush& operator=(const ScopePush&) = delete;

 private:
  ScopeRecord record_;
  ScopeRecord* saved_stack_;
  std::vector<Dag> saved_warned_;
};

// The warned list lasts for one analysis.
class WarnedScope {
 public:
  WarnedScope() { warned_names.clear(); }
  ~WarnedScope() { warned_names.clear(); }
  WarnedScope(const WarnedScope&) = delete;
  WarnedScope& operator=(const WarnedScope&) = delete;
};

// A PROC with all eight slots present and none of them empty words.
Dag nine_word_proc(Dag e) {
  Dag p = e;
  if (e.length() < PROC_WORDS) {
    p = new_dag_zeroed(PROC_WORDS, TAG_PROC);
    for (std::uint32_t i = 1; i < e.length(); ++i) p[i] = e[i];
  }
  for (std::uint32_t i = 1; i < PROC_WORDS; ++i)
    if (p[i] == 0) p.set_op(i, NULL_DAG);
  return p;
}

bool has_option(Dag p, PredefinedName option) {
  return decl_contains(proc_slot(p, PROC_OPTIONS), eval_predefined(option));
}

// An `operator` procedure written without parameters takes the names of its body as its own.
void parameters_from_body(Dag p) {
  Dag body = proc_slot(p, PROC_BODY);
  // Statements are no expression to take indeterminates of: such a body gives no parameters.
  if (body.type() >= ASSIGN) return;
  Dag found = indets_collect(body);
  Dag params = NULL_DAG;
  std::uint32_t n = decl_count(found);
  for (std::uint32_t i = 1; i <= n; ++i) {
    Dag x = decl_at(found, i);
    if (x.type() == NAME) params = seq_with(params, x);
  }
  proc_set_slot(p, PROC_PARAMS, params);
}

[[noreturn]] void declaration_error(const char* format, Dag name) {
  kernel_error_fmt(format, names_symbol_text(name));
}

bool earlier_entry(Dag slot, std::uint32_t i, Dag x, bool by_parameter_name) {
  for (std::uint32_t j = 1; j < i; ++j) {
    Dag other = decl_at(slot, j);
    if ((by_parameter_name ? param_name(other) : other) == x) return true;
  }
  return false;
}

void check_ditto_entries(Dag slot, bool parameters, const char* kind) {
  std::uint32_t n = decl_count(slot);
  for (std::uint32_t i = 1; i <= n; ++i) {
    Dag x = parameters ? param_name(decl_at(slot, i)) : decl_at(slot, i);
    if (x && x.type() == NAME && eval_is_ditto_name(x))
      kernel_error_fmt(scope_messages::ditto_declared, names_symbol_text(x), kind);
  }
}

void check_declarations(Dag p) {
  using namespace scope_messages;
  Dag params = proc_slot(p, PROC_PARAMS);
  Dag locals = proc_slot(p, PROC_LOCALS);
  Dag globals = proc_slot(p, PROC_GLOBALS);
  std::uint32_t n = decl_count(params);
  for (std::uint32_t i = 1; i <= n; ++i)
    if (!param_name(decl_at(params, i))) kernel_error(name_expected);
  for (std::uint32_t i = 1; i <= n; ++i) {
    Dag x = param_name(decl_at(params, i));
    if (decl_contains(locals, x)) declaration_error(argument_and_local, x);
    if (decl_contains(globals, x)) declaration_error(argument_and_global, x);
    if (earlier_entry(params, i, x, true)) declaration_error(argument_twice, x);
  }
  n = decl_count(locals);
  for (std::uint32_t i = 1; i <= n; ++i) {
    Dag x = decl_at(locals, i);
    if (x.type() == NAME && earlier_entry(locals, i, x, false)) declaration_error(local_twice, x);
  }
  n = decl_count(globals);
  for (std::uint32_t i = 1; i <= n; ++i) {
    Dag x = decl_at(globals, i);
    if (x.type() != NAME) continue;
    if (decl_contains(locals, x)) declaration_error(local_and_global, x);
    if (earlier_entry(globals, i, x, false)) declaration_error(global_twice, x);
  }
  check_ditto_entries(params, true, kind_parameter);
  check_ditto_entries(locals, false, kind_local);
  check_ditto_entries(globals, false, kind_global);
}

// Procedures inside the body are simplified while p is on the scoping stack, so that their
// free names can reach p's parameters and locals. A simplified node holds no unsimplified
// procedure, so the walk stops there.
Dag simplify_nested_procs(Dag e) {
  if (!e || e.simplified()) return e;
  std::uint32_t t = e.type();
  if (t == PROC) return simpl_simplify(e);
  if (t <= NAME || is_reference(e) || t == TABLE || t == HFARRAY || t >= HASH) return e;
  error_check_recursion_depth();
  auto visit = [e](std::uint32_t i) {
    if (e[i] == 0) return;
    Dag s = simplify_nested_procs(e.op(i));
    if (s != e.op(i)) e.set_op(i, s);
  };
  std::uint32_t len = e.length();
  if (t == SERIES) {
    visit(1);
    for (std::uint32_t i = 2; i < len; i += 2) visit(i);
  } else {
    for (std::uint32_t i = 1; i < len; ++i) visit(i);
  }
  return e;
}

// What an `operator` procedure stands for: a number, the function f of a body
// f(PARAM 1, ..., PARAM n), or null when it stays a procedure.
Dag operator_value(Dag p) {
  Dag body = proc_slot(p, PROC_BODY);
  if (dag_is_number(body)) return body;
  if (body.type() != FUNCTION) return Dag();
  Dag args = body.op(2);
  std::uint32_t n = decl_count(proc_slot(p, PROC_PARAMS));
  if (decl_count(args) != n) return Dag();
  for (std::uint32_t i = 1; i <= n; ++i) {
    Dag a = decl_at(args, i);
    if (a.type() != PARAM || ref_index(a) != static_cast<std::int32_t>(i)) return Dag();
  }
  Dag head = body.op(1);
  // A captured function is known outside under its pair's outer reference; a head that uses
  // this procedure's own references means nothing outside it.
  if (head.type() == LEXICAL) {
    Dag lexical = proc_slot(p, PROC_LEXICAL);
    std::int64_t k = ref_index(head);
    if (k < 0) k = -k;
    if (k == 0 || 2 * k >= lexical.length()) return Dag();
    return simpl_simplify(lexical.op(static_cast<std::uint32_t>(2 * k)));
  }
  if (scope_has_local_references(head)) return Dag();
  return head;
}

}  // namespace

Dag simplify_proc(Dag e) {
  Dag p = nine_word_proc(e);
  if (dag_is_null_value(proc_slot(p, PROC_PARAMS)) && has_option(p, PN_operator_name) && !has_option(p, PN_arrow))
    parameters_from_body(p);
  proc_set_slot(p, PROC_PARAMS, simpl_simplify(proc_slot(p, PROC_PARAMS)));

  if (proc_slot(p, PROC_LOCALS).type() == LIST) {
    proc_set_slot(p, PROC_LOCALS, decl_sequence(proc_slot(p, PROC_LOCALS)));
    WarnedScope warned;
    lexical_capture(proc_slot(p, PROC_BODY), p);
    implicit_locals(proc_slot(p, PROC_BODY), p);
  }
  proc_set_slot(p, PROC_LOCALS, simpl_simplify(proc_slot(p, PROC_LOCALS)));
  proc_set_slot(p, PROC_GLOBALS, simpl_simplify(proc_slot(p, PROC_GLOBALS)));

  check_declarations(p);
  // A simplified body was checked when it was first simplified; a closure made from it again
  // would repeat the warnings on every instantiation.
  if (!proc_slot(p, PROC_BODY).simplified()) check_index_local(proc_slot(p, PROC_BODY), proc_slot(p, PROC_LOCALS));

  proc_set_slot(p, PROC_OPTIONS, simpl_simplify(proc_slot(p, PROC_OPTIONS)));
  proc_set_slot(p, PROC_REMEMBER, simpl_simplify(proc_slot(p, PROC_REMEMBER)));

  {
    ScopePush push(p);
    Dag bound = lexical_bind_names(proc_slot(p, PROC_BODY), p);
    proc_set_slot(p, PROC_BODY, simpl_simplify(simplify_nested_procs(bound)));
  }

  proc_set_slot(p, PROC_DESCRIPTION, simpl_simplify(proc_slot(p, PROC_DESCRIPTION)));
  if (has_option(p, PN_operator_name))
    if (Dag value = operator_value(p)) return value;
  proc_set_slot(p, PROC_LEXICAL, simpl_simplify(proc_slot(p, PROC_LEXICAL)));
  p.header() |= HDR_SIMPLIFIED;
  return p;
}

void scope_init() {
  lexical_stack_reset();
}
