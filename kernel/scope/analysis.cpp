// The analysis of a parsed procedure body: names captured from enclosing procedures, implicit
// locals, and index names of seq, add and mul that are not locals.
#include <cstdio>

#include "kernel/core/dag_services.h"  // interface_warning
#include "kernel/core/names.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/scope/messages.h"
#include "kernel/scope/scope.h"
#include "kernel/scope/scope_internal.h"

using namespace scope;

namespace {

// Each name is cut at 400 characters by the formats, so even index_not_local, with two names,
// needs less than 850 bytes.
constexpr std::size_t WARNING_BUFFER = 1024;

// The sign of a LEXICAL index carries the kind: it is negative when the captured name is a
// parameter further out, so such a reference falls to the last line together with PARAM.
const char* kind_word(Dag r) {
  if (r.type() == NAME) return scope_messages::kind_global;
  if (r.type() == LOCAL || (r.type() == LEXICAL && ref_index(r) > 0)) return scope_messages::kind_local;
  return scope_messages::kind_parameter;
}

// simplify_proc calls this before p is on the scoping stack, so lexical_resolve searches the
// enclosing procedures alone. It answers null for a name none of them knows, which then stays as
// it is.
void capture_name(Dag x, Dag p) {
  if (is_global_of(p, x) || lexical_lookup_proc(x, p) != x || eval_is_environment_name(x)) return;
  Dag r = lexical_resolve(scope_scoping_stack, x);
  if (!r) return;
  // A name that gets a pair below is found by the look-up at its next occurrence. An enclosing
  // procedure's global gets no pair, so this list is what keeps its warning from repeating.
  if (!already_warned(x)) {
    char message[WARNING_BUFFER];
    std::snprintf(message, sizeof message, scope_messages::lexically_scoped, names_symbol_text(x), kind_word(r));
    interface_warning(SCOPE_WARN_LEVEL_LEXICAL, message);
    warned_names.push_back(x);
  }
  if (r.type() != NAME) lexical_ref_add(p, x, r);
}

// x with its indexing stripped: T[1][2] gives T.
Dag base_of(Dag x) {
  while (x && x.type() == TABLEREF) x = x.op(1);
  return x;
}

// Names and outer references alternate from operand 1, so the step is two. Unlike
// lexical_lookup_proc, this also counts pairs whose outer reference is a plain name.
bool is_lexical_name_of(Dag p, Dag x) {
  Dag lexical = proc_slot(p, PROC_LEXICAL);
  if (!lexical || lexical.type() != EXPSEQ) return false;
  for (std::uint32_t i = 1; i + 1 < lexical.length(); i += 2)
    if (lexical.op(i) == x) return true;
  return false;
}

bool is_parameter_name_of(Dag p, Dag x) {
  Dag params = proc_slot(p, PROC_PARAMS);
  std::uint32_t n = decl_count(params);
  for (std::uint32_t i = 1; i <= n; ++i)
    if (param_name(decl_at(params, i)) == x) return true;
  return false;
}

// Makes the base name of an assignment target or loop variable local to p unless it is already
// declared, captured or an environment name. T[1] := 2 therefore makes T local.
void infer_local(Dag target, Dag p) {
  Dag x = base_of(target);
  if (!x || x.type() != NAME) return;
  if (is_global_of(p, x) || decl_contains(proc_slot(p, PROC_LOCALS), x) || is_parameter_name_of(p, x) ||
      is_lexical_name_of(p, x) || eval_is_environment_name(x))
    return;
  Dag r = lexical_resolve(scope_scoping_stack, x);
  // A NAME answer means an enclosing procedure declares x global; that does not carry inward, so x
  // still becomes local here.
  if (r && r.type() != NAME) return;
  char message[WARNING_BUFFER];
  std::snprintf(message, sizeof message, scope_messages::implicitly_local, names_symbol_text(x));
  interface_warning(SCOPE_WARN_LEVEL, message);
  // The next assignment to x finds it among the locals, so the warning comes once.
  proc_set_slot(p, PROC_LOCALS, seq_with(proc_slot(p, PROC_LOCALS), x));
}

bool is_index_function(Dag head) {
  return head == eval_predefined(PN_seq) || head == eval_predefined(PN_add) || head == eval_predefined(PN_mul);
}

void check_index_call(Dag call, Dag locals) {
  if (!is_index_function(call.op(1))) return;
  Dag args = call.op(2);
  // Length 3 is the header word and two operands, as in seq(f, i = 1..3); other argument counts
  // are not checked.
  if (!args || args.type() != EXPSEQ || args.length() != 3) return;
  Dag range = args.op(2);
  if (range.type() != EQUATION) return;
  Dag x = base_of(range.op(1));
  // Just the locals count: an index name that is a parameter or a captured name is warned about
  // too.
  if (!x || x.type() != NAME || decl_contains(locals, x)) return;
  char message[WARNING_BUFFER];
  std::snprintf(message, sizeof message, scope_messages::index_not_local, names_symbol_text(x),
                names_symbol_text(call.op(1)));
  interface_warning(SCOPE_WARN_LEVEL, message);
}

}  // namespace

void lexical_capture(Dag e, Dag p) {
  if (!e) return;
  std::uint32_t t = e.type();
  if (t == NAME) return capture_name(e, p);
  // A nested PROC is left out because it is analysed when it is simplified itself, with p on the
  // scoping stack; lexical_resolve then adds to p the pairs it needs.
  if (t < NAME || is_reference(e) || t == PROC || t == TABLE || t == HFARRAY || t >= HASH) return;
  error_check_recursion_depth();
  std::uint32_t len = e.length();
  switch (t) {
    case SERIES:
      lexical_capture(e.op(1), p);
      for (std::uint32_t i = 2; i < len; i += 2) lexical_capture(e.op(i), p);
      return;
    case FUNCTION:
      // Arguments go before the function name, which fixes the order of the warnings and of the
      // new pairs in the lexical table.
      lexical_capture(e.op(2), p);
      lexical_capture(e.op(1), p);
      return;
    case LIST:
    case SET:
      if (len > 1) lexical_capture(e.op(1), p);
      return;
    default:
      for (std::uint32_t i = 1; i < len; ++i) lexical_capture(e.op(i), p);
  }
}

void implicit_locals(Dag e, Dag p) {
  if (!e) return;
  error_check_recursion_depth();
  std::uint32_t len = e.length();
  switch (e.type()) {
    case ASSIGN: {
      Dag left = e.op(1);
      if (left.type() == EXPSEQ) {
        for (std::uint32_t i = 1; i < left.length(); ++i) infer_local(left.op(i), p);
      } else {
        infer_local(left, p);
      }
      return;
    }
    case FOR:
      if (len < 3) return;
      // A zero word means the loop has no variable.
      if (e[1] != 0) infer_local(e.op(1), p);
      implicit_locals(e.op(len - 1), p);  // the body is the last operand of both forms
      return;
    case IF:
      // Conditions and statement sequences alternate; an odd count ends with the else part.
      for (std::uint32_t i = 2; i < len; i += 2) implicit_locals(e.op(i), p);
      // For two conditions, two bodies and an else part len is 6: the loop visits operands 2 and
      // 4, and this line visits 5.
      if ((len - 1) % 2 == 1) implicit_locals(e.op(len - 1), p);
      return;
    case STATSEQ:
      for (std::uint32_t i = 1; i < len; ++i) implicit_locals(e.op(i), p);
      return;
    default:
      return;
  }
}

void check_index_local(Dag e, Dag locals) {
  if (!e) return;
  std::uint32_t t = e.type();
  // Hash buckets hold raw signature words: nothing from HASH on is a tree of references.
  if (t <= NAME || is_reference(e) || t == PROC || t == HFARRAY || t >= HASH) return;
  error_check_recursion_depth();
  std::uint32_t len = e.length();
  if (t == SERIES) {
    check_index_local(e.op(1), locals);
    for (std::uint32_t i = 2; i < len; i += 2) check_index_local(e.op(i), locals);
    return;
  }
  // The operands are still walked afterwards, so a seq nested in another call's arguments is
  // checked as well.
  if (t == FUNCTION) check_index_call(e, locals);
  for (std::uint32_t i = 1; i < len; ++i) check_index_local(e.op(i), locals);
}
