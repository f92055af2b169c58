// Remember tables: a 128-bucket HASHTAB in operand 4 of a PROC, keyed by the simplified
// argument sequence (or its one element).
#include "kernel/proc/remember.h"

#include "kernel/core/errors.h"
#include "kernel/core/storage.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/numbers/integer.h"
#include "kernel/proc/limits.h"
#include "kernel/proc/messages.h"
#include "kernel/simpl/simplify.h"

namespace {

constexpr std::uint32_t PROC_REMEMBER_WORD = 4;

// A call with one argument is remembered under the argument itself.
Dag remember_key(Dag args) {
  if (args.type() == EXPSEQ && eval_seq_count(args) == 1) return args.op(1);
  return args;
}

Dag procedure_of(Dag p) { return p.type() == NAME ? name_value(p, false, nullptr) : p; }

Dag remember_table(Dag proc) {
  if (proc.type() != PROC) return DAG_NULLREF;
  Dag table = proc.op(PROC_REMEMBER_WORD);
  return table && table.type() == HASHTAB ? table : DAG_NULLREF;
}

// The level a stored (result, level) entry was computed at; entries from elsewhere that carry
// no integer level answer no request with a level.
bool stored_level_at_least(Dag entry, std::int32_t level, Dag* result) {
  if (entry.type() != EXPSEQ || eval_seq_count(entry) != 2) return false;
  Dag stored = entry.op(2);
  if (!dag_is_integer(stored)) return false;
  if (integer_compare(stored, make_integer(level)) < 0) return false;
  *result = entry.op(1);
  return true;
}

}  // namespace

Dag remember_lookup(Dag p, Dag args, std::int32_t level) {
  Dag key = remember_key(args);
  Dag table = remember_table(procedure_of(p));
  if (!table) return DAG_NULLREF;
  HashPair pair = hashtab_find(simpl_simplify(key).ref, table);
  if (pair == HASH_ABSENT) return DAG_NULLREF;
  Dag result(hashpair_value(pair));
  if (level != REMEMBER_NO_LEVEL && !stored_level_at_least(result, level, &result)) return DAG_NULLREF;
  gc_renew(result);
  return result;
}

HashPair remember_store(Dag p, Dag args, Dag result, Dag level) {
  Dag key = remember_key(args);
  Dag proc = procedure_of(p);
  if (proc.type() != PROC) kernel_error(proc_messages::ineffective_remember);
  Dag table = remember_table(proc);
  if (!table) {
    table = hashtab_new(REMEMBER_TABLE_BUCKETS);
    proc.set_op(PROC_REMEMBER_WORD, table);
    dag_write_barrier(proc);
  }
  Dag value = level ? new_dag3(TAG_EXPSEQ, result.ref, level.ref) : result;
  return hashtab_set(simpl_simplify(key).ref, value.ref, table);
}
