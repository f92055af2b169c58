// Assignment: to names, table and array entries, list elements and remember tables.
#include "kernel/core/names.h"
#include "kernel/core/storage.h"
#include "kernel/debug/debug.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/eval/messages.h"
#include "kernel/numbers/integer.h"
#include "kernel/proc/remember.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

// Stores a value according to the form of the left side. eval_assign sends a name to assign_name,
// which writes the value into the NAME itself; an indexed reference to assign_tableref, which
// changes a table or rebuilds a list; and a call to assign_call, which fills a remember table. The
// last two come back through eval_assign when a name needs a new list, table or procedure, so the
// checks on names still run. remember_only_body must be set before assign_call makes its first
// procedure.
Dag remember_only_body;

namespace {

using namespace eval_messages;

bool is_protected(Dag name) {
  Dag attributes = name.op(2);
  if (!attributes) return false;
  Dag p = eval_predefined(PN_protected_name);
  if (attributes == p) return true;
  if (attributes.type() != EXPSEQ) return false;
  for (std::uint32_t i = 1; i < attributes.length(); ++i)
    if (attributes.op(i) == p) return true;
  return false;
}

Dag assign_name(Dag l, Dag v) {
  if (!eval_is_plain_name(l)) {
    env_assign(l, v);
    return l;
  }
  if (is_protected(l)) kernel_error_fmt(protected_name, names_symbol_text(l));
  // Assigning a name to itself, as in x := 'x', stores 0, the mark of a name with no value,
  // instead of a reference to itself.
  l[1] = v == l ? 0 : v.ref;
  dag_write_barrier(l);
  return l;
}

Dag single_index(Dag index) {
  return index.type() == EXPSEQ && eval_seq_count(index) == 1 ? index.op(1) : index;
}

Dag assign_list_element(Dag l, Dag base, Dag list, Dag v) {
  if (v.type() == EXPSEQ) kernel_error(sequence_to_list);
  Dag i = simpl_simplify(eval_dag(l.op(2)));
  if (i.type() == EXPSEQ && eval_seq_count(i) == 1) i = i.op(1);
  if (!dag_is_integer(i)) {
    // Several indices: assign through the nested one-index references.
    Dag nested = base;
    // L[1, 2] := v becomes an assignment to (L[1])[2]: the inner list is rebuilt first, then
    // assigned to L[1], which rebuilds L.
    if (i.type() == EXPSEQ) {
      for (std::uint32_t k = 1; k < i.length(); ++k)
        nested = new_dag3(TAG_TABLEREF, nested.ref, new_dag2(TAG_EXPSEQ, i[k]).ref);
    } else {
      nested = new_dag3(TAG_TABLEREF, nested.ref, new_dag2(TAG_EXPSEQ, i.ref).ref);
    }
    // A single index that is not an integer yields the same reference again, and without this test
    // the call below would recurse forever.
    if (nested.type() == l.type() && simpl_simplify(nested) == simpl_simplify(l)) kernel_error(invalid_subscript);
    return eval_assign(nested, v);
  }
  Dag elements = list.op(1);
  std::uint32_t n = eval_seq_count(elements);
  if (n > LIST_ASSIGN_MAX) kernel_error(long_list);
  std::int64_t k = 0;  // an index of more than two digit words is out of bound
  if (i.length() <= 3) {
    std::int64_t raw = integer_to_int(i);
    // Negative indices count from the end: with n = 3, -1 gives 3 and -3 gives 1, while -4 gives 0
    // and fails the bound check.
    k = raw < 0 ? raw + static_cast<std::int64_t>(n) + 1 : raw;
  }
  if (k < 1 || k > static_cast<std::int64_t>(n)) kernel_error(list_bound);
  Dag copy = dag_copy(elements);
  copy[static_cast<std::uint32_t>(k)] = v.ref;
  Dag new_list = simpl_simplify(new_dag2(TAG_LIST, copy.ref));
  Dag target = base.type() == NAME || base.type() == TABLEREF ? base : eval_to_name(base);
  eval_assign(target, new_list);
  return l;
}

[[gnu::noinline]] Dag assign_tableref(Dag l, Dag v) {
  Dag base = l.op(1);
  Dag index = l.op(2);
  Dag t = base.type() == NAME ? (base[1] ? base.op(1) : base) : base;
  if (t.type() == TABLEREF || t.type() == FUNCTION || t.type() == NAME) {
    Dag slot;
    t = eval_dag(t, &slot);
  }
  if (base.type() == NAME && is_protected(base)) kernel_error_fmt(protected_table, names_symbol_text(base));
  // Assigning a reference to itself unassigns it: the entry leaves the table, and a name without a
  // table gets an empty one.
  if (v == l) {
    if (t.type() == TABLE) {
      Dag entries = t.op(3);
      hashtab_remove(single_index(index).ref, entries);
      return l;
    }
    if (t.type() == NAME) {
      eval_assign(t, struct_table_new());
      return l;
    }
    kernel_error(table_lhs);
  }
  if (t.type() == LIST) return assign_list_element(l, base, t, v);
  bool from_procedure = false;
  table_index(index, base, t, v, &from_procedure);
  return l;
}

[[gnu::noinline]] Dag assign_call(Dag l, Dag v) {
  Dag head = l.op(1);
  Dag slot;
  Dag h = eval_dag(head, &slot);
  bool indexed = head.type() == TABLEREF;
  bool make_procedure = h.type() == NAME || h.type() == FUNCTION;
  Dag target = h;
  if (h.type() == TABLEREF && h.op(1).type() == NAME) {
    Dag base = h.op(1);
    Dag stored = base[1] ? base.op(1) : DAG_NULLREF;
    if (stored && stored.type() == PROC) {
      h = stored;
    } else {
      make_procedure = true;
      target = base;
    }
  }
  if (make_procedure) {
    Dag options = simpl_simplify(new_dag2(TAG_EXPSEQ, eval_predefined(PN_remember).ref));
    Dag proc = new_dag9(TAG_PROC, NULL_DAG.ref, NULL_DAG.ref, options.ref, NULL_DAG.ref,
                        remember_only_body.ref, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref);
    proc = simpl_simplify(proc);
    // The new procedure goes through eval_assign before its entry is stored, so a protected name
    // stops the assignment first.
    eval_assign(target, proc);
    h = proc;
  }
  if (h.type() == PROC && !dag_proc_is_builtin(h)) {
    Dag args = l.op(2) ? l.op(2) : NULL_DAG;
    // f[a](x) is stored under the key a::x, which keeps its result apart from that of f(x) in the
    // same remember table.
    Dag key = indexed ? simpl_simplify(new_dag3(TAG_DCOLON, head.op(2).ref, args.ref)) : args;
    remember_store(h, key, v);
  }
  return l;
}

}  // namespace

// Names are assigned far more often than anything else: the other forms stay out of line.
Dag eval_assign(Dag l, Dag v) {
  switch (l.type()) {
    case NAME:
      debugger_watch_assignment(l, v);
      return assign_name(l, v);
    case TABLEREF:
      return assign_tableref(l, v);
    case FUNCTION:
      return assign_call(l, v);
    default:
      kernel_error(invalid_lhs);
  }
}
