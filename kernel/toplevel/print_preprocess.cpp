// The rewriting of results before they are shown: calls with a `print/` procedure are replaced
// by its answer, tables, arrays and hfarrays become printable calls, and a name at the top that
// stands for a procedure, table or hfarray shows its value.
#include <cstring>
#include <unordered_set>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/library/library.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"
#include "kernel/toplevel/messages.h"
#include "kernel/toplevel/services.h"

namespace {

using namespace toplevel_messages;

// Turns a result into the form the printer shows by a recursive walk that hands back the same DAG
// wherever nothing changes. print_preprocess makes a fresh memo for the call, quiets a high
// printlevel and starts rewrite, which rewrites the operands of a node before it replaces the node
// itself. Tables and arrays take a side path that rewrites their stored values and then builds a
// call or runs the library's print/array. Evaluation and library code run during the walk, so
// intermediate results are held in GcRoot objects.
constexpr std::uint32_t MEMO_BUCKETS = 64;
constexpr std::int32_t PRINTLEVEL_QUIET_ABOVE = 4;

enum TableWord : std::uint32_t { TABLE_INDEXING = 1, TABLE_BOUNDS, TABLE_ENTRIES };

// Both containers are keyed by the DAG reference, so a shared subexpression is worked on once. A
// node that rewrites to itself goes only into the set and takes no entry in the memo.
struct Rewriter {
  Dag memo;                          // HASHTAB: subexpression -> its rewritten form
  std::unordered_set<Word> unchanged;  // subexpressions that rewrite to themselves (most)
};

// Operands start at index 1, so the DAG is one word longer than the item count. A null item
// becomes NULL.
Dag seq_of(std::initializer_list<Dag> items) {
  Dag s = new_dag_zeroed(static_cast<std::uint32_t>(items.size()) + 1, TAG_EXPSEQ);
  std::uint32_t i = 1;
  for (Dag d : items) s.set_op(i++, d ? d : NULL_DAG);
  return s;
}

Dag call_of(Dag head, Dag args) { return simpl_simplify(new_dag3(TAG_FUNCTION, head.ref, args.ref)); }

// A table without array bounds carries the name false in its bounds slot; with anything else there
// it is treated as an array.
bool is_plain_table(Dag t) { return t.op(TABLE_BOUNDS) == eval_predefined(PN_false_name); }

bool shows_value(Dag v) { return v.type() == PROC || v.type() == TABLE || v.type() == HFARRAY; }

Dag rewrite(Rewriter& r, Dag e, bool top);

// TABLE(indexing function, [index = value, ...]) with every entry rewritten.
Dag table_form(Rewriter& r, Dag t) {
  GcRoot entries(simpl_simplify(table_entries(t, 0)));
  GcRoot rewritten(rewrite(r, entries, false));
  return call_of(eval_predefined(PN_TABLE_NAME),
                 seq_of({t.op(TABLE_INDEXING), new_dag2(TAG_LIST, Dag(rewritten).ref)}));
}

// The library's print/array on a copy of the array whose stored values are rewritten.
Dag array_form(Rewriter& r, Dag t, Dag name) {
  Dag source = t.op(TABLE_ENTRIES);
  GcRoot entries(hashtab_new(source.length() - 1));
  // Operand 0 is the header, so a source of length 9 has buckets 1 to 8, and the new table is
  // asked for 8. Within a bucket, keys and values alternate and a zero key ends the used part.
  for (std::uint32_t b = 1; b < source.length(); ++b) {
    Dag bucket = source.op(b);
    if (!bucket) continue;
    for (std::uint32_t i = 1; i + 1 < bucket.length() && bucket[i] != 0; i += 2) {
      GcRoot value(rewrite(r, bucket.op(i + 1), false));
      hashtab_add(bucket[i], Dag(value).ref, entries);
    }
  }
  // The new TABLE node shares the indexing function and bounds but has its own entries, so the
  // program's array keeps its stored values.
  GcRoot copy(new_dag4(TAG_TABLE, t[TABLE_INDEXING], t[TABLE_BOUNDS], Dag(entries).ref));
  return simpl_simplify(call_system_function("print/", "array", seq_of({copy, name})));
}

Dag table_or_array_form(Rewriter& r, Dag t, Dag name) {
  return is_plain_table(t) ? table_form(r, t) : array_form(r, t, name);
}

// Without the library's print/hfarray the printer shows the array in its own hfarray(...) form.
Dag hfarray_form(Dag h) {
  if (!readlib_load("print/", "hfarray")) return h;
  return call_system_function("print/", "hfarray", seq_of({h}));
}

Dag rewrite_assignment(Rewriter& r, Dag e) {
  GcRoot left(rewrite(r, e.op(1), false));
  Dag right = e.op(2);
  Dag target = e.op(1);
  GcRoot value;
  // An array assigned to a name or table reference is handled here because print/array needs the
  // target as its name; through rewrite it would get false instead. An array with no entries
  // becomes array(indexing, bounds, []) without calling the library.
  if (right.type() == TABLE && !is_plain_table(right) && (target.type() == NAME || target.type() == TABLEREF)) {
    if (hashtab_count(right.op(TABLE_ENTRIES)) == 0) {
      value = call_of(eval_predefined(PN_array), seq_of({right.op(TABLE_INDEXING), right.op(TABLE_BOUNDS),
                                                    simpl_simplify(new_dag2(TAG_LIST, NULL_DAG.ref))}));
    } else {
      value = array_form(r, right, target);
    }
  } else {
    value = rewrite(r, right, false);
  }
  // Returning e itself tells the caller by identity that nothing changed, which avoids a needless
  // copy higher up.
  if (Dag(left) == e.op(1) && Dag(value) == right) return e;
  return simpl_simplify(new_dag3(TAG_ASSIGN, Dag(left).ref, Dag(value).ref));
}

// A copy of e with the operands rewritten, made at the first that changes.
Dag rewrite_operands(Rewriter& r, Dag e, bool top) {
  bool series = e.type() == SERIES;
  GcRoot copy;
  for (std::uint32_t i = 1; i < e.length(); ++i) {
    if (e[i] == 0) continue;
    // After operand 1, coefficients stand at even positions and exponents at odd ones: with i = 2,
    // 3, 4, 5, positions 3 and 5 are skipped. Following an exponent as a DAG reference would read
    // a wrong address.
    if (series && i > 1 && i % 2 == 1) continue;  // exponents are machine integers
    // The top flag passes only through an expression sequence, so in a printed sequence a, b both
    // names can show their values, while a name inside a sum or list stays a name.
    GcRoot x(rewrite(r, e.op(i), e.type() == EXPSEQ && top));
    if (Dag(x) == e.op(i)) continue;
    if (!Dag(copy)) copy = dag_copy(e);
    Dag(copy).set_op(i, x);
  }
  return Dag(copy) ? Dag(copy) : e;
}

// Cheap exits come first: atoms, names that show no value, assignments, then the two caches. Only
// a node that passes them is checked for recursion depth, rewritten and recorded.
Dag rewrite(Rewriter& r, Dag e, bool top) {
  std::uint32_t t = e.type();
  if (t <= STRING || t == LOCAL || t == PARAM || t == LEXICAL || t == PROC) return e;
  if (t == NAME && !(top && shows_value(Dag(e[1])))) return e;
  if (t == ASSIGN) return rewrite_assignment(r, e);
  if (r.unchanged.count(e.ref) != 0) return e;
  HashPair hit = hashtab_find(e.ref, r.memo);
  if (hit != HASH_ABSENT) return Dag(hashpair_value(hit));
  error_check_recursion_depth();
  // Table storage is walked by table_form and array_form, so meeting a raw hash node here means a
  // malformed expression.
  if (t == HASH || t == HASHTAB) system_error(print_preprocess_failed);
  // Names, tables and hfarrays skip the generic operand walk, since the branches below handle
  // their contents. Other nodes are simplified again because changed operands may combine.
  GcRoot result(t == NAME || t == TABLE || t == HFARRAY ? e : simpl_simplify(rewrite_operands(r, e, top)));
  Dag x = result;
  if ((x.type() == NAME || x.type() == TABLEREF) && top) {
    Dag slot;
    Dag v = eval_dag(x, &slot);
    if (v.type() == PROC) result = v;
    else if (v.type() == TABLE) result = table_or_array_form(r, v, x);
    else if (v.type() == HFARRAY) result = hfarray_form(v);
  } else if (x.type() == FUNCTION) {
    Dag head = x.op(1);
    bool named = (head.type() == NAME && head != eval_predefined(PN_array) && head != eval_predefined(PN_table)) ||
                 (head.type() == TABLEREF && head.op(1).type() == NAME);
    if (named) {
      Dag shown = call_extension("print/", head, x.op(2));
      // A null or NULL answer from the extension keeps the call, with its rewritten operands, as
      // the result.
      if (shown && !dag_is_null_value(shown)) result = shown;
    }
  } else if (x.type() == TABLE) {
    result = table_or_array_form(r, x, eval_predefined(PN_false_name));
  } else if (x.type() == HFARRAY) {
    result = hfarray_form(x);
  }
  if (Dag(result) == e) {
    r.unchanged.insert(e.ref);
  } else {
    hashtab_add(e.ref, Dag(result).ref, r.memo);
  }
  return result;
}

}  // namespace

PrintlevelScope::PrintlevelScope(std::int32_t level)
    : stored_(eval_predefined(PN_printlevel)[1]), trace_level_(eval_current_word(ACT_TRACE_LEVEL)) {
  GcRoot level_dag(make_integer(level));
  env_assign(eval_predefined(PN_printlevel), level_dag);
}

// Writes the saved word straight back into the name's value slot instead of assigning again, so
// restoring needs no new integer DAG.
PrintlevelScope::~PrintlevelScope() {
  eval_predefined(PN_printlevel)[1] = stored_;
  eval_current_word(ACT_TRACE_LEVEL) = trace_level_;
}

std::int32_t toplevel_printlevel_now() {
  Dag v(eval_predefined(PN_printlevel)[1]);
  // An integer longer than one data word counts as 1000000, whatever its sign, which is above the
  // quiet limit; an unset or non-integer printlevel counts as 1.
  if (!v || !dag_is_integer(v) || v.length() > 2) return v && dag_is_integer(v) ? 1000000 : 1;
  return static_cast<std::int32_t>(v[1]) * (v.type() == INTNEG ? -1 : 1);
}

Dag print_preprocess(Dag e, bool top) {
  std::int32_t level = toplevel_printlevel_now();
  // Levels from -4 to 4 are left as they are, while 5 or -5 is replaced by 1 so that the print
  // procedures are not traced into the output.
  bool quiet = level > PRINTLEVEL_QUIET_ABOVE || level < -PRINTLEVEL_QUIET_ABOVE;
  GcRoot held(e);
  GcRoot memo(hashtab_new(MEMO_BUCKETS));
  Rewriter r{memo, {}};
  if (!quiet) return rewrite(r, e, top);
  // The scope must outlive the rewrite call, because the library procedures run inside it.
  PrintlevelScope scope(1);
  return rewrite(r, e, top);
}
