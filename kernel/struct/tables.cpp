// Tables and arrays: creation, entry look-up and assignment through the indexing functions,
// and the lists of entries and indices.
#include <cstring>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/core/storage.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/eval/messages.h"
#include "kernel/hfloat/hfarray.h"
#include "kernel/library/library.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/limits.h"
#include "kernel/struct/messages.h"
#include "kernel/struct/struct.h"
#include "kernel/struct/struct_internal.h"

using namespace struct_messages;

namespace {

// Creates tables and arrays and answers look-ups and assignments of their entries. A table is one
// node holding its indexing functions, its bounds and a hash table of entries, and the enumerators
// are the positions of those words. table_index is the way in: it finds the table behind the
// target, makes room before a store, and hands the call to indexed_rule. That peels off the first
// indexing function and lets its rule adjust the indices, value or result, then goes on through
// table_rest until plain_rule reaches the hash table. A null value means a look-up, and a null
// result from a look-up means that no entry was found.
enum TableWord : std::uint32_t { TABLE_INDEXING = 1, TABLE_BOUNDS, TABLE_ENTRIES };

Dag false_name() { return eval_predefined(PN_false_name); }

// The bounds word holds the name false for a table and a sequence of ranges for an array, so this
// one comparison tells them apart.
bool is_array(Dag t) { return t.op(TABLE_BOUNDS) != false_name(); }

// The bucket array is allocated here, so a table without entries still has a hash table to search.
Dag new_table_dag(Dag indexing, Dag bounds) {
  return new_dag4(TAG_TABLE, indexing.ref, bounds.ref, hashtab_new(TABLE_BUCKETS).ref);
}

// Wraps a lone expression so that op(i) and eval_seq_count work on one index just as on several.
Dag as_sequence(Dag x) { return x.type() == EXPSEQ ? x : new_dag2(TAG_EXPSEQ, x.ref); }

// The key of an index sequence: the single index itself, else the simplified sequence.
Dag key_of(Dag indices) { return eval_seq_count(indices) == 1 ? indices.op(1) : simpl_simplify(indices); }

const char* ordinal_suffix(std::uint32_t position) {
  switch (position) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";  // 11th, 12th and also 21th, 22th: the suffix reads the position whole
  }
}

// Narrows an index or bound for the error messages; the comparisons themselves are made on the
// full integers.
std::int32_t small_int(Dag x) { return static_cast<std::int32_t>(integer_to_i64_saturating(x, INT32_MAX)); }

// True for an empty sequence, as no index speaks against it.
bool all_integers(Dag indices) {
  for (std::uint32_t i = 1; i <= eval_seq_count(indices); ++i)
    if (!dag_is_integer(indices.op(i))) return false;
  return true;
}

// Comparing addresses is enough here, as equal simplified expressions share one node. A sequence
// of one index, or of none, counts as all the same.
bool all_same(Dag indices) {
  for (std::uint32_t i = 2; i <= eval_seq_count(indices); ++i)
    if (indices.op(i) != indices.op(1)) return false;
  return true;
}

// Before a store: the entries spread over more buckets when the key's bucket has grown long.
void make_room(Dag t, Dag indices) {
  Dag entries = t.op(TABLE_ENTRIES);
  // The first word of the hash table node is its tag, so the bucket count is one less than the
  // length, and bucket b sits at word b + 1.
  std::uint32_t buckets = entries.length() - 1;
  if (buckets >= TABLE_BUCKETS_MAX) return;
  Word bucket = entries[hashtab_bucket_index(key_of(indices).ref, buckets) + 1];
  // A zero word is a bucket that has not been created yet, so there is nothing to spread.
  if (bucket == 0 || Dag(bucket).length() < TABLE_BUCKET_SPREAD_WORDS) return;
  // Growth is fourfold up to the limit: 16 buckets become 64, or TABLE_BUCKETS_MAX if that is no
  // more than 64.
  std::uint32_t more = buckets * 4 < TABLE_BUCKETS_MAX ? buckets * 4 : TABLE_BUCKETS_MAX;
  Dag spread = hashtab_new(more);
  // The pairs are entered anew rather than copied by bucket, because a key's bucket depends on the
  // number of buckets.
  struct_each_hashtab_pair(entries, [spread](Dag old, std::uint32_t i) { hashtab_add(old[i], old[i + 1], spread); });
  t.set_op(TABLE_ENTRIES, spread);
  // The table now points to a node newer than itself, which the collector has to be told about
  // after a direct write.
  dag_write_barrier(t);
}

// ---- The plain rule ----

// For an array: whether every index is an integer within bounds (raising for constants that are
// not); false when some index is symbolic.
bool check_array_indices(Dag t, Dag indices) {
  Dag bounds = t.op(TABLE_BOUNDS);
  std::uint32_t dims = struct_seq_size(bounds), n = eval_seq_count(indices);
  // The count is compared first, so the loop below can read one range for each index.
  if (dims != n) kernel_error_fmt(index_count, static_cast<int>(dims), static_cast<int>(n));
  bool symbolic = false;
  for (std::uint32_t i = 1; i <= n; ++i) {
    Dag x = indices.op(i);
    if (!is_constant(x)) {
      // A symbolic index does not end the loop: with bounds 1..3, 1..3 the indices i, 5 still
      // raise the error for the 5.
      symbolic = true;
      continue;
    }
    int position = static_cast<int>(i);
    // What arrives here is constant, so a fraction, a float or a constant name raises an error
    // instead of leaving the reference unevaluated.
    if (!dag_is_integer(x)) kernel_error_fmt(non_integer_index, position, ordinal_suffix(i));
    Dag range = struct_seq_at(bounds, i);
    if (integer_compare(x, range.op(1)) < 0)
      kernel_error_fmt(below_bound, position, ordinal_suffix(i), small_int(x), small_int(range.op(1)));
    if (integer_compare(x, range.op(2)) > 0)
      kernel_error_fmt(above_bound, position, ordinal_suffix(i), small_int(x), small_int(range.op(2)));
  }
  return !symbolic;
}

// The end of each chain of indexing functions that gets this far: the bounds are checked for an
// array, then the key is stored or searched. An assignment hands back the value it was given.
Dag plain_rule(Dag t, Dag indices, Dag value) {
  if (is_array(t) && !check_array_indices(t, indices)) {
    // A store needs a definite place, so a symbolic index is an error here, while a look-up just
    // reports no entry.
    if (value) kernel_error(unevaluated_index);
    return DAG_NULLREF;
  }
  Dag entries = t.op(TABLE_ENTRIES);
  Dag key = key_of(indices);
  if (value) {
    hashtab_set(key.ref, value.ref, entries);
    return value;
  }
  HashPair found = hashtab_find(key.ref, entries);
  return found == HASH_ABSENT ? DAG_NULLREF : Dag(hashpair_value(found));
}

// ---- Index sorting ----

bool index_before(Dag a, Dag b, bool by_value) {
  // Address order has no mathematical meaning, but it puts a, b and b, a into the same sequence,
  // which is what the symmetric rules need.
  return by_value ? integer_compare(a, b) < 0 : a.ref < b.ref;
}

// The indices in order (integers by value, others by address), and whether an odd number of
// moves put them there. An ordered sequence comes back as it is.
Dag sort_indices(Dag indices, bool* odd, bool* changed) {
  // One symbolic index switches the whole sequence to address order, since integers and names have
  // no common order by value.
  bool by_value = all_integers(indices);
  std::uint32_t n = eval_seq_count(indices);
  *odd = false;
  *changed = false;
  bool ordered = true;
  // Equal neighbours count as ordered, so 2, 2 is returned untouched.
  for (std::uint32_t i = 2; i <= n && ordered; ++i) ordered = !index_before(indices.op(i), indices.op(i - 1), by_value);
  if (ordered) return indices;
  std::vector<Word> a(indices.words() + 1, indices.words() + 1 + n);
  // The start of a Shell sort. For ten indices the gap grows from 4 to 11, and the loop below then
  // sorts with gaps 4 and 1.
  std::uint32_t gap = 4, moves = 0;
  while (gap < n) gap = (11 * gap + 11) / 5;
  do {
    gap = (5 * gap - 1) / 11;
    // The last pass must run with gap 1, as that is the plain insertion sort that guarantees the
    // order.
    if (gap < 1) gap = 1;
    for (std::uint32_t i = gap; i < n; ++i) {
      Word x = a[i];
      std::uint32_t j = i;
      for (; j >= gap && index_before(Dag(x), Dag(a[j - gap]), by_value); j -= gap) {
        a[j] = a[j - gap];
        // Moving one element by a gap amounts to exchanging two elements, so the parity of the
        // moves is that of the permutation. For 3, 1, 2 there are two moves, hence even.
        ++moves;
      }
      a[j] = x;
    }
  } while (gap > 1);
  *odd = (moves % 2) == 1;
  *changed = true;
  return simpl_simplify(struct_expseq_of(a));
}

// The unevaluated reference target[indices], built without any look-up.
Dag indexed_form(Dag target, Dag indices) { return new_dag3(TAG_TABLEREF, target.ref, indices.ref); }

Dag negated(Dag x) { return simpl_simplify(prod_merge(make_integer(-1), x)); }

// Declared ahead because the rules and indexed_rule call each other.
Dag table_rest(Dag t, Dag rest, Dag indices, Dag target, Dag value, bool* from_procedure);

// Stores and look-ups both use the sorted indices, so T[2,1] and T[1,2] share one entry. When that
// entry is missing, T[2,1] is answered with T[1,2], while a reference already in order gives null.
Dag symmetric_rule(Dag t, Dag rest, Dag indices, Dag target, Dag value, bool* from_procedure) {
  bool odd, changed;
  Dag sorted = sort_indices(indices, &odd, &changed);
  Dag r = table_rest(t, rest, sorted, target, value, from_procedure);
  if (!r && !value && changed) return indexed_form(target, sorted);
  return r;
}

Dag antisymmetric_rule(Dag t, Dag rest, Dag indices, Dag target, Dag value, bool* from_procedure) {
  bool odd, changed;
  Dag sorted = sort_indices(indices, &odd, &changed);
  // Sorting has brought equal indices together, so comparing neighbours finds any repetition.
  for (std::uint32_t i = 2; i <= eval_seq_count(sorted); ++i) {
    if (sorted.op(i) != sorted.op(i - 1)) continue;
    // An entry with a repeated index must be its own negative, so zero is the one value accepted,
    // and it is returned without being stored.
    if (value && !(dag_is_integer(value) && integer_is_zero(value))) kernel_error(antisymmetric_diagonal);
    return value ? value : make_integer(0);
  }
  if (value) {
    // The entry is kept for the sorted indices: T[2,1] := 5 stores -5 under 1, 2, and reading
    // T[2,1] negates it back to 5. The caller still receives the value as assigned.
    table_rest(t, rest, sorted, target, odd ? negated(value) : value, from_procedure);
    return value;
  }
  Dag r = table_rest(t, rest, sorted, target, DAG_NULLREF, from_procedure);
  if (r) return odd ? negated(r) : r;
  // With no entry, the sign is kept in the unevaluated answer: T[2,1] becomes -T[1,2], whereas the
  // even reordering T[3,1,2] becomes T[1,2,3].
  if (odd) return simpl_simplify(prod_merge(make_integer(-1), indexed_form(target, sorted)));
  return changed ? indexed_form(target, sorted) : DAG_NULLREF;
}

// The remaining functions are asked first, and zero stands in for an entry they did not find.
Dag sparse_rule(Dag t, Dag rest, Dag indices, Dag target, Dag value, bool* from_procedure) {
  Dag r = table_rest(t, rest, indices, target, value, from_procedure);
  if (r || value) return r;
  // In an array a symbolic index may later become a place that has an entry, so it must not turn
  // into zero now. A plain table answers zero for symbolic indices too.
  if (is_array(t) && !all_integers(indices)) return DAG_NULLREF;
  return make_integer(0);
}

// Off the diagonal the remaining functions and the entries are not consulted: T[1,2] is 0 at once,
// and T[i,2] stays open because i might become 2.
Dag diagonal_rule(Dag t, Dag rest, Dag indices, Dag target, Dag value, bool* from_procedure) {
  if (all_same(indices)) return table_rest(t, rest, indices, target, value, from_procedure);
  if (value) kernel_error(diagonal_off);
  return all_integers(indices) ? make_integer(0) : DAG_NULLREF;
}

// Answers from the indices alone, without the table: T[3,3] and T[i,i] give 1, T[2,3] gives 0, and
// T[i,3] is left open.
Dag identity_rule(Dag indices, Dag value) {
  if (value) kernel_error(identity_assign);
  if (all_same(indices)) return make_integer(1);
  return all_integers(indices) ? make_integer(0) : DAG_NULLREF;
}

// A library indexing function "index/" + f, on a temporary name that holds the table with the
// remaining functions.
Dag library_rule(Dag f, Dag t, Dag rest, Dag indices, Dag target, Dag value, bool* from_procedure) {
  GcRoot copy(dag_copy(t));
  // With the current function removed, an access through the temporary name goes on to the
  // remaining functions instead of calling this one again.
  copy.get().set_op(TABLE_INDEXING, rest);
  // A copied NAME node whose value word is set to the table copy, so the procedure can index it
  // like an ordinary table name.
  Dag temporary = dag_copy(eval_predefined(PN_table));
  temporary.set_op(1, copy);
  temporary.set_op(2, DAG_NULLREF);
  Dag index_list = simpl_simplify(new_dag2(TAG_LIST, indices.ref));
  std::vector<Word> args{index_list.ref, temporary.ref};
  // The third argument is present for an assignment and absent for a look-up, which is how the
  // procedure can tell the two apart.
  if (value) args.push_back(simpl_simplify(new_dag2(TAG_LIST, as_sequence(value).ref)).ref);
  Dag r = call_system_function("index/", names_symbol_text(f), struct_expseq_of(args));
  // The procedure's stores may have spread the entries of the copy: the table keeps them.
  t.set_op(TABLE_ENTRIES, copy.get().op(TABLE_ENTRIES));
  dag_write_barrier(t);
  *from_procedure = true;
  // The result may mention the temporary name, for instance in an unevaluated reference, so the
  // real target is put back in its place.
  Dag swap = new_dag2(TAG_EXPSEQ, new_dag3(TAG_EQUATION, temporary.ref, target.ref).ref);
  return simpl_simplify(subs_apply(swap, true, r));
}

// The indexing functions from the first on.
Dag indexed_rule(Dag t, Dag functions, Dag indices, Dag target, Dag value, bool* from_procedure) {
  if (dag_is_null_value(functions)) return plain_rule(t, indices, value);
  Dag f = struct_seq_at(functions, 1);
  Dag rest = NULL_DAG;
  if (functions.type() == EXPSEQ && eval_seq_count(functions) > 1) {
    // Skips the tag and the first function; the rest is simplified into a sequence of its own.
    std::vector<Word> words(functions.words() + 2, functions.words() + functions.length());
    // A single remaining function is kept as a bare name, the same form table_create uses for one
    // function.
    rest = words.size() == 1 ? Dag(words[0]) : simpl_simplify(struct_expseq_of(words));
  }
  if (f.type() != NAME) return plain_rule(t, indices, value);
  const char* text = names_symbol_text(f);
  if (std::strcmp(text, "symmetric") == 0) return symmetric_rule(t, rest, indices, target, value, from_procedure);
  if (std::strcmp(text, "antisymmetric") == 0) return antisymmetric_rule(t, rest, indices, target, value, from_procedure);
  if (std::strcmp(text, "sparse") == 0) return sparse_rule(t, rest, indices, target, value, from_procedure);
  if (std::strcmp(text, "diagonal") == 0) return diagonal_rule(t, rest, indices, target, value, from_procedure);
  if (std::strcmp(text, "identity") == 0) return identity_rule(indices, value);
  // Names not handled above are looked up in the library, so a library function of the same name
  // cannot replace a built-in rule.
  return library_rule(f, t, rest, indices, target, value, from_procedure);
}

Dag table_rest(Dag t, Dag rest, Dag indices, Dag target, Dag value, bool* from_procedure) {
  return indexed_rule(t, rest, indices, target, value, from_procedure);
}

// Gives the node back unchanged when no table stands behind it, so the caller can still tell a
// list from an unassigned name.
Dag table_behind(Dag t) {
  if (t.type() == NAME) {
    Dag v = struct_value_behind(t);
    if (v.type() == TABLE || v.type() == HFARRAY) return v;
  }
  return t;
}

// An assignment to something that holds no table.
Dag assign_into_new(Dag indices, Dag target, Dag t, Dag value, bool* from_procedure) {
  Word newtable = eval_current_word(ACT_NEWTABLE);
  // When a procedure is installed it takes over the assignment completely: it receives the index
  // list, the target and the value list, and no table is made here.
  if (newtable != 0) {
    Dag p = struct_value_behind(Dag(newtable));
    if (p.type() != PROC) kernel_error(newtable_not_proc);
    Dag args = struct_expseq_of({simpl_simplify(new_dag2(TAG_LIST, indices.ref)).ref, target.ref,
                          simpl_simplify(new_dag2(TAG_LIST, as_sequence(value).ref)).ref});
    return struct_call_quoted(p, simpl_simplify(args));
  }
  switch (t.type()) {
    case LIST: kernel_error(assign_list);
    case SET: kernel_error(assign_set);
    case EXPSEQ: kernel_error(assign_expseq);
    default: break;
  }
  // The new table has to be assigned to something, so the target must be a name or an indexed
  // name.
  if (target.type() != NAME && target.type() != TABLEREF) kernel_error(eval_messages::table_lhs);
  Dag table = struct_table_new();
  // The table is attached to the target before the entry is stored. The call below then finds a
  // TABLE and so does not come back here.
  eval_assign(target, table);
  return table_index(indices, target, table, value, from_procedure);
}

// ---- Creation ----

Dag table_create(bool array, Dag args) {
  // Arguments are sorted by their kind, so their order matters only among the functions and among
  // the ranges.
  std::vector<Word> functions, bounds;
  Dag init;
  for (std::uint32_t i = 1; i <= eval_seq_count(args); ++i) {
    Dag a = args.op(i);
    switch (a.type()) {
      case NAME: functions.push_back(a.ref); break;
      case RANGE: {
        Dag lo = a.op(1), hi = a.op(2);
        if (!dag_is_integer(lo) || !dag_is_integer(hi)) kernel_error(non_integer_ranges);
        // An empty range with the upper bound one below the lower is accepted: 1..0 passes, 1..-1
        // does not.
        if (integer_compare(lo, integer_add(hi, make_integer(1))) > 0) kernel_error(lower_upper);
        bounds.push_back(a.ref);
        break;
      }
      case LIST: case SET:
        if (init) kernel_error(multiple_init);
        init = a;
        break;
      default: kernel_error(invalid_creation);
    }
  }
  Dag bounds_slot = false_name();
  if (!array) {
    if (!bounds.empty()) kernel_error(table_ranges);
  } else {
    if (bounds.empty()) {
      if (!init || init.type() != LIST) kernel_error(array_needs_ranges);
      // The dimensions are read off the first element at each depth: [[1,2,3],[4,5,6]] gives 1..2
      // and then 1..3. Later rows are not measured here.
      for (Dag level = init; level.type() == LIST; level = eval_seq_count(level.op(1)) ? level.op(1).op(1) : NULL_DAG) {
        std::uint32_t n = eval_seq_count(level.op(1));
        bounds.push_back(simpl_simplify(new_dag3(TAG_RANGE, make_integer(1).ref, make_integer(static_cast<std::int32_t>(n)).ref)).ref);
        // An empty list gives the range 1..0 and ends the descent, as it has no first element to
        // enter.
        if (n == 0) break;
      }
    }
    bounds_slot = simpl_simplify(struct_expseq_of(bounds));
  }
  Dag indexing = functions.empty() ? NULL_DAG
                 : functions.size() == 1 ? simpl_simplify(Dag(functions[0]))
                                         : simpl_simplify(struct_expseq_of(functions));
  Dag t = new_table_dag(indexing, bounds_slot);
  // The initial values are filled in once indexing functions and bounds are in place, as the
  // library procedure works on the finished table.
  if (init) call_system_function("index/", "FillInitVals", struct_expseq_of({t.ref, init.ref}));
  return t;
}

}  // namespace

Dag builtin_table(BuiltinCall& c) { return table_create(false, c.args); }

Dag builtin_array(BuiltinCall& c) { return table_create(true, c.args); }

namespace {

// Accepts a table or array directly or through a name; an HFARRAY is refused because it has no
// hash table of entries.
Dag table_argument(BuiltinCall& c) {
  Dag t = struct_value_behind(c.args.op(1));
  if (t.type() != TABLE) builtin_argument_error(c);
  return t;
}

}  // namespace

Dag builtin_entries(BuiltinCall& c) { return simpl_simplify(table_entries(table_argument(c), 1)); }

Dag builtin_indices(BuiltinCall& c) { return simpl_simplify(table_entries(table_argument(c), -1)); }

Dag struct_table_new() { return new_table_dag(NULL_DAG, false_name()); }

Dag struct_table_of_hashtab(Dag hashtab) { return new_dag4(TAG_TABLE, NULL_DAG.ref, false_name().ref, hashtab.ref); }

// Sets from_procedure to false at the start, and library_rule later raises it when a library
// procedure gave the answer.
Dag table_index(Dag indices, Dag target, Dag t, Dag value, bool* from_procedure) {
  *from_procedure = false;
  indices = as_sequence(indices);
  t = table_behind(t);
  // Hardware float arrays have their own storage, so they leave before the indexing functions come
  // into play.
  if (t.type() == HFARRAY) return value ? hfarray_assign(t, indices, value) : hfarray_select(t, indices);
  if (t.type() != TABLE) {
    if (!value) return DAG_NULLREF;
    return assign_into_new(indices, target, t, value, from_procedure);
  }
  // This must come before the rules, since plain_rule fetches the hash table from the table node
  // when it stores.
  if (value) make_room(t, indices);
  return indexed_rule(t, t.op(TABLE_INDEXING), indices, target, value, from_procedure);
}

// Mode 1 lists the values, mode -1 the keys, and other modes give key = value equations.
Dag table_entries(Dag t, int mode) {
  std::vector<Word> items;
  Dag entries = t.op(TABLE_ENTRIES);
  struct_each_hashtab_pair(entries, [&items, mode](Dag bucket, std::uint32_t i) {
    Dag key = bucket.op(i), v = bucket.op(i + 1);
    Dag item;
    // A value that is itself a sequence is opened up into the list, so a, b becomes [a, b].
    if (mode == 1) item = new_dag2(TAG_LIST, as_sequence(v).ref);
    else if (mode == -1) item = new_dag2(TAG_LIST, as_sequence(key).ref);
    else item = new_dag3(TAG_EQUATION, key.ref, v.ref);
    items.push_back(item.ref);
  });
  return struct_expseq_of(items);
}

