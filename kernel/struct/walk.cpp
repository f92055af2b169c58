// The structural walkers: map, map2 and select, has and numboccur, indets (plain and typed),
// order and genpoly.
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/limits.h"
#include "kernel/struct/messages.h"
#include "kernel/struct/struct.h"
#include "kernel/struct/struct_internal.h"
#include "kernel/toplevel/services.h"

using namespace struct_messages;

// Both switches are file-wide and stay as set until struct_has_subexpr_reset runs, so a caller
// that turns one on must turn it off again. has_subexpr reads them after its own comparison with
// x, so a TABLEREF or PROC that is itself the thing sought is still found; only the search inside
// it is skipped.
bool struct_has_subexpr_skips_indexed = false;
bool struct_has_subexpr_skips_procs = false;

void struct_has_subexpr_reset() {
  struct_has_subexpr_skips_indexed = false;
  struct_has_subexpr_skips_procs = false;
}

// Each argument gets its own UNEVAL, so the evaluator meets a quoted operand and not the operand
// itself. An empty args leaves the quoted list empty and f is called with no arguments.
Dag struct_call_quoted(Dag function, Dag args) {
  std::vector<Word> quoted;
  for (std::uint32_t i = 1; i <= struct_seq_size(args); ++i)
    quoted.push_back(new_dag2(TAG_UNEVAL, struct_seq_at(args, i).ref).ref);
  return eval_simplified(new_dag3(TAG_FUNCTION, function.ref, struct_expseq_of(quoted).ref));
}

namespace {

Dag one() { return make_integer(1); }

// Word 0 is the header and the operands follow in pairs, so one pair gives length 3 and two pairs
// give length 5.
bool is_multi_pair(Dag e) { return e.length() > 3; }

// ---- map, map2 and select ----

enum class MapKind { map, map2, select };

// The references here are plain words with no protection of their own. Each built-in keeps the
// GcRoot for `extra` alive beside this struct until the mapping is over.
struct MapCall {
  MapKind kind;
  Dag f;
  Dag a;      // map2's first argument
  Dag extra;  // EXPSEQ of the arguments after the operand
};

// type, has and hastype are answered by direct tests without building a call. Any other f is
// called as f(y, extra...), and its answer must come down to true or false; anything else, an
// unevaluated call included, raises select_result.
bool select_keeps(const MapCall& m, Dag y) {
  Dag f = m.f;
  bool builtin_test = f == eval_predefined(PN_type) || f == eval_predefined(PN_has) || f == eval_predefined(PN_hastype);
  if (builtin_test) {
    if (eval_seq_count(m.extra) != 1) kernel_error(select_extra);
    Dag x = m.extra.op(1);
    if (f == eval_predefined(PN_type)) return struct_type_test(y, x);
    if (f == eval_predefined(PN_has)) return struct_has_builtin_test(y, x);
    return struct_hastype_test(y, x);
  }
  std::vector<Word> args{y.ref};
  for (std::uint32_t i = 1; i <= eval_seq_count(m.extra); ++i) args.push_back(m.extra[i]);
  Dag r = struct_call_quoted(f, struct_expseq_of(args));
  // A test may answer with a relation or a logical expression, such as a = b, which is neither
  // name yet; evalb settles it first.
  if (r.type() >= EQUATION && r.type() <= OR) r = evalb(r);
  if (r == eval_predefined(PN_true_name)) return true;
  if (r == eval_predefined(PN_false_name)) return false;
  kernel_error(select_result);
}

// f applied to the operand, one evaluation level deeper, with the collector's book-keeping
// after each application.
Dag apply_map(const MapCall& m, Dag y) {
  // The order is f(y, extra...) for map and f(a, y, extra...) for map2.
  std::vector<Word> args;
  if (m.kind == MapKind::map2) args.push_back(m.a.ref);
  args.push_back(y.ref);
  for (std::uint32_t i = 1; i <= eval_seq_count(m.extra); ++i) args.push_back(m.extra[i]);
  // The root is declared outside the inner scope because the book-keeping below may collect, and
  // at that point the fresh result is referenced from nowhere else.
  GcRoot r;
  {
    DepthScope deeper(1);
    r = struct_call_quoted(m.f, struct_expseq_of(args));
  }
  eval_collector_bookkeeping();
  return r;
}

// What stands for operand y in the result: f's value, or under select y itself or the
// neutral element `dropped` (null: the operand goes).
Dag map_one(const MapCall& m, Dag y, Dag dropped) {
  // Under select f's answer only decides; the operand goes into the result unchanged.
  if (m.kind != MapKind::select) return apply_map(m, y);
  return select_keeps(m, y) ? y : dropped;
}

// The mapped operands of a sequence, kept in a protected DAG while f runs.
Dag map_sequence(const MapCall& m, Dag seq) {
  // Operands are read from seq and results written to the copy. Slots not yet overwritten still
  // hold the original operands, so the copy is a well-formed DAG whenever a collection looks at
  // it.
  GcRoot result(dag_copy(seq));
  std::uint32_t kept = 1;
  for (std::uint32_t i = 1; i < seq.length(); ++i) {
    Dag r = map_one(m, seq.op(i), DAG_NULLREF);
    // `kept` never runs ahead of i. With four operands of which the first and third stay, it goes
    // from 1 to 3 while the length is 5, so words 1 and 2 are taken into a shorter sequence below.
    if (r) result.get()[kept++] = r.ref;
  }
  Dag out = result;
  if (kept < out.length()) {
    std::vector<Word> words(out.words() + 1, out.words() + kept);
    return struct_expseq_of(words);
  }
  return out;
}

// A SUM of one pair is a coefficient times a term: 2*x is the pair (x, 2). Its operands are
// factors, so the result is built as a PROD; only a SUM of several pairs is rebuilt as a SUM. Each
// mapped operand becomes the first half of a pair whose second half is 1.
Dag map_pairs(const MapCall& m, Dag e) {
  bool sum = e.type() == SUM && is_multi_pair(e);
  Word tag = sum ? TAG_SUM : TAG_PROD;
  std::uint32_t n = expr_nops(e);
  GcRoot result(new_dag_zeroed(2 * n + 1, tag));
  // Every slot gets a real operand before f first runs, since the half-filled result is already
  // visible to the collector. The even words keep this 1 as coefficient or exponent.
  for (std::uint32_t i = 1; i <= n; ++i) {
    result.get()[2 * i - 1] = one().ref;
    result.get()[2 * i] = one().ref;
  }
  // An operand that select rejects is replaced by 0 in a sum and 1 in a product, which leaves the
  // value of the rest unchanged.
  Dag neutral = make_integer(sum ? 0 : 1);
  for (std::uint32_t i = 1; i <= n; ++i) result.get()[2 * i - 1] = map_one(m, op_select(i, e), neutral).ref;
  return result;
}

Dag map_builtin(const MapCall& m, Dag e);

// Every operand word from `first`, `step` apart, mapped in place of a copy.
Dag map_words(const MapCall& m, Dag e, std::uint32_t first, std::uint32_t step) {
  GcRoot result(dag_copy(e));
  for (std::uint32_t i = first; i < e.length(); i += step) {
    // A zero word is an absent operand and stays zero in the copy.
    if (e[i] == 0) continue;
    // The positions are fixed here, so a rejected operand leaves the empty sequence in its place
    // instead of closing the gap.
    Dag r = map_one(m, e.op(i), NULL_DAG);
    result.get()[i] = r.ref;
  }
  return result;
}

// The index function and bounds are shared with the original and the keys are carried over; only
// the values go through f. Under select a rejected value leaves its key out of the new table.
Dag map_table(const MapCall& m, Dag t) {
  GcRoot copy(struct_table_new());
  copy.get().set_op(1, t.op(1));
  copy.get().set_op(2, t.op(2));
  struct_each_hashtab_pair(t.op(3), [&](Dag bucket, std::uint32_t i) {
    Dag r = map_one(m, bucket.op(i + 1), DAG_NULLREF);
    if (r) hashtab_set(bucket[i], simpl_simplify(r).ref, copy.get().op(3));
  });
  return copy;
}

Dag map_builtin(const MapCall& m, Dag e) {
  switch (e.type()) {
    case SUM:
      return map_pairs(m, e);
    case PROD:
      // A single pair such as x^2 is the PROD (x, 2). It is viewed as a POWER, so f is applied to
      // the base and to the exponent: f(x)^f(2).
      if (is_multi_pair(e)) return map_pairs(m, e);
      return map_words(m, new_dag3(TAG_POWER, e[1], e[2]), 1, 1);
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: case STRING: case NAME: case TABLEREF:
      return map_one(m, e, NULL_DAG);
    case SERIES:
      // Coefficients sit in words 2, 4, 6 and so on. The words between them are machine integers,
      // not references, and must not be handed to f; word 1 is kept too.
      return map_words(m, e, 2, 2);
    case FUNCTION: {
      // The argument word may be null or a lone expression; both are brought to sequence form so
      // that map_sequence can walk them. The function's head is not mapped.
      Dag args = e.op(2) ? e.op(2) : NULL_DAG;
      GcRoot mapped(map_sequence(m, args.type() == EXPSEQ ? args : new_dag2(TAG_EXPSEQ, args.ref)));
      return new_dag3(TAG_FUNCTION, e[1], mapped.get().ref);
    }
    case LIST: case SET: {
      GcRoot mapped(map_sequence(m, e.op(1)));
      return new_dag2(e.tag(), mapped.get().ref);
    }
    case EXPSEQ:
      return map_sequence(m, e);
    case TABLE:
      return map_table(m, e);
    case LOCAL: case PARAM: case LEXICAL: case PROC:
      kernel_error(map_procs);
    case HFARRAY:
      kernel_error(map_hfarrays);
    default:
      return map_words(m, e, 1, 1);
  }
}

// A name or indexed name that evaluates to a table is mapped as the table.
Dag map_target(Dag e) {
  // Only a TABLE replaces the name. A name with any other value stays a name, and f is then
  // applied to the name itself.
  if (!is_name(e)) return e;
  Dag v = struct_value_behind(e);
  return v.type() == TABLE ? v : e;
}

// `first` counts from 1: for map(f, e, u, v) and first = 3 the result is u, v. With no further
// arguments it is the empty sequence.
Dag extra_from(const BuiltinCall& c, std::uint32_t first) {
  std::vector<Word> words;
  for (std::uint32_t i = first; i <= eval_seq_count(c.args); ++i) words.push_back(c.args[i]);
  return struct_expseq_of(words);
}

}  // namespace

Dag builtin_map(BuiltinCall& c) {
  GcRoot extra(extra_from(c, 3));  // a collection may come after each application
  MapCall m{MapKind::map, c.args.op(1), DAG_NULLREF, extra};
  return simpl_simplify(map_builtin(m, map_target(c.args.op(2))));
}

// The fixed argument a takes the second place, which moves the mapped expression to the third and
// the extras to the fourth.
Dag builtin_map2(BuiltinCall& c) {
  GcRoot extra(extra_from(c, 4));
  MapCall m{MapKind::map2, c.args.op(1), c.args.op(2), extra};
  return simpl_simplify(map_builtin(m, map_target(c.args.op(3))));
}

Dag builtin_select(BuiltinCall& c) {
  GcRoot extra(extra_from(c, 3));
  MapCall m{MapKind::select, c.args.op(1), DAG_NULLREF, extra};
  return simpl_simplify(map_builtin(m, map_target(c.args.op(2))));
}

namespace {

// ---- has and numboccur ----

bool same_one_pair(Dag pair_kind, Dag term, Dag c, Dag x) {
  // A pair inside a longer sum or product has no node of its own. When 3*y is sought in 2*x + 3*y,
  // it is a separate SUM (y, 3) that equals no operand, so its two words are compared with each
  // pair. The tags must agree, or y^3 would match 3*y.
  return x.tag() == pair_kind.tag() && x.length() == 3 && x.op(1) == term && x.op(2) == c;
}

std::uint32_t occurrences(Dag e, Dag x);

std::uint32_t occurrences_in_words(Dag e, std::uint32_t first, std::uint32_t step, Dag x) {
  std::uint32_t count = 0;
  for (std::uint32_t i = first; i < e.length(); i += step)
    if (e[i] != 0) count += occurrences(e.op(i), x);
  return count;
}

// Equality is by reference. A match counts once and is not entered, so occurrences of x inside x
// cannot arise, and a shared node is counted again on each path that leads to it.
std::uint32_t occurrences(Dag e, Dag x) {
  error_check_recursion_depth();
  if (e == x) return 1;
  switch (e.type()) {
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: case STRING: case NAME: case LOCAL:
    case PARAM: case LEXICAL: case HFARRAY:
      return 0;
    case SUM: case PROD: {
      std::uint32_t count = 0;
      for (std::uint32_t i = 1; i < e.length(); i += 2) {
        // Searching x^2*y for x^2 matches the pair (x, 2) here and counts 1. The `continue` keeps
        // the parts of a matched pair from being searched as well.
        if (same_one_pair(e, e.op(i), e.op(i + 1), x)) {
          ++count;
          continue;
        }
        count += occurrences(e.op(i), x) + occurrences(e.op(i + 1), x);
      }
      return count;
    }
    case SERIES:
      // The step of 2 passes over the exponents, which are raw integers and would be misread as
      // references.
      return occurrences(e.op(1), x) + occurrences_in_words(e, 2, 2, x);
    case TABLE:
      return occurrences(e.op(3), x);
    case HASH: {
      std::uint32_t count = 0;
      // Returning false keeps the walk going to the last pair. Only the values are searched, not
      // the keys.
      struct_any_hash_pair(e, [&](std::uint32_t i) { count += occurrences(e.op(i + 1), x); return false; });
      return count;
    }
    default:
      if (e.type() > HASHTAB) return 0;
      return occurrences_in_words(e, 1, 1, x);
  }
}

// The elements a list or set argument stands for; any other x is its own one element.
Dag searched_for(Dag x) { return x.type() == LIST || x.type() == SET ? x.op(1) : x; }

}  // namespace

Dag builtin_has(BuiltinCall& c) { return struct_truth_value(struct_has_builtin_test(c.args.op(1), c.args.op(2))); }

Dag builtin_numboccur(BuiltinCall& c) {
  Dag e = c.args.op(1), xs = searched_for(c.args.op(2));
  std::uint64_t count = 0;
  // Each element is counted on its own and the counts are added: in f(x), the set {x, f(x)} gives
  // 2.
  for (std::uint32_t i = 1; i <= struct_seq_size(xs); ++i) count += occurrences(e, struct_seq_at(xs, i));
  return integer_from_u64(count);
}

namespace {

// ---- indets ----

void add_new(std::vector<Word>& acc, Dag x) {
  // The list keeps the order of first appearance, and duplicates are recognised by reference.
  for (std::size_t i = acc.size(); i-- > 0;)
    if (acc[i] == x.ref) return;
  acc.push_back(x.ref);
}

void collect(Dag e, std::vector<Word>& acc);

void collect_words(Dag e, std::uint32_t first, std::uint32_t step, std::vector<Word>& acc) {
  for (std::uint32_t i = first; i < e.length(); i += step)
    if (e[i] != 0) collect(e.op(i), acc);
}

// The indeterminates of a RootOf's first argument, with _Z standing for the call itself.
void collect_rootof(Dag call, std::vector<Word>& acc) {
  Dag args = call.op(2) ? call.op(2) : NULL_DAG;
  if (struct_seq_size(args) == 0) return;
  std::vector<Word> inner;
  collect(struct_seq_at(args, 1), inner);
  // If _Z is all that was found, the call depends on nothing else and adds nothing, as in
  // RootOf(_Z^2 - 2). For RootOf(_Z^2 - x) the inner list is _Z and x, so the call itself and x
  // are added.
  bool other = false;
  for (Word w : inner) other = other || !is_name_text(Dag(w), "_Z");
  if (!other) return;
  for (Word w : inner) add_new(acc, is_name_text(Dag(w), "_Z") ? call : Dag(w));
}

// Parts are collected before the expression that holds them, so x^y adds y, x and then x^y. Types
// outside the cases are refused with an error unless is_constant accepts them.
void collect(Dag e, std::vector<Word>& acc) {
  error_check_recursion_depth();
  switch (e.type()) {
    case NAME:
      if (!is_constant(e)) add_new(acc, e);
      return;
    case TABLEREF:
      add_new(acc, e);
      return;
    case DCOLON:
      add_new(acc, e.op(1));
      return;
    case POWER:
      if (is_constant(e)) return;
      collect(e.op(2), acc);
      collect(e.op(1), acc);
      add_new(acc, e);
      return;
    case PROD:
      for (std::uint32_t i = 1; i < e.length(); i += 2) {
        Dag base = e.op(i), k = e.op(i + 1);
        collect(base, acc);
        // An integer exponent adds only what the base holds, while a rational or float one makes
        // the power an indeterminate too: x^(1/2) adds x and x^(1/2). In a longer product that
        // power has no node and must be built; a one-pair product is already that node.
        if ((k.type() == RATIONAL || k.type() == FLOAT) && !is_constant(base))
          add_new(acc, e.length() == 3 ? e : simpl_simplify(new_dag3(TAG_PROD, base.ref, k.ref)));
      }
      return;
    case SUM:
      // Only the terms are visited; the even words are numeric coefficients.
      collect_words(e, 1, 2, acc);
      return;
    case SERIES:
      collect(e.op(1), acc);
      collect_words(e, 2, 2, acc);
      return;
    case FUNCTION:
      // RootOf is handled before the constant test, because its _Z must be replaced by the call
      // and not reported.
      if (e.op(1) == eval_predefined(PN_RootOf)) {
        collect_rootof(e, acc);
        return;
      }
      if (is_constant(e)) return;
      if (e.op(2)) collect(e.op(2), acc);
      add_new(acc, e);
      return;
    case CATENATE:
      collect(e.op(2), acc);
      add_new(acc, e);
      return;
    case EQUATION: case INEQUAT: case LESSEQ: case LESSTHAN: case AND: case NOT: case OR:
    case EXPSEQ: case LIST: case RANGE: case SET:
      collect_words(e, 1, 1, acc);
      return;
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: case STRING: case TABLE:
      return;
    default:
      if (!is_constant(e)) kernel_error(indets_argument);
  }
}

// Typed indets: each subexpression visited once per call, through the cache.
struct IndetsCacheSlot {
  // A slot counts as filled only for the call whose number it carries, so older entries need no
  // clearing.
  Word node = 0;
  Word call = 0;
};
IndetsCacheSlot indets_cache[INDETS_CACHE_SLOTS];
std::uint32_t indets_call_number = 0;

}  // namespace

void struct_indets_cache_next_call() {
  // Raising the number makes all earlier entries stale at once. The table is wiped when the number
  // reaches 1: on the first call, and again after the 32-bit counter wraps, when old stamps could
  // otherwise equal reused numbers.
  if (++indets_call_number == 1)
    for (IndetsCacheSlot& slot : indets_cache) slot = IndetsCacheSlot{};
}

namespace {

bool visited_in_this_call(Dag e) {
  // Neighbouring references share a slot, for example 800 to 807. The stored node is compared in
  // full, so sharing cannot give a false hit; it can only displace an entry, and a displaced node
  // may be walked again.
  IndetsCacheSlot& slot = indets_cache[(e.ref / 8) % INDETS_CACHE_SLOTS];
  if (slot.node == e.ref && slot.call == indets_call_number) return true;
  // Asking also marks the node, so this must be called just once per visit: a second question
  // about the same node would answer true.
  slot.node = e.ref;
  slot.call = indets_call_number;
  return false;
}

void collect_typed(Dag e, Dag t, std::vector<Word>& acc);

void collect_typed_words(Dag e, std::uint32_t first, std::uint32_t step, Dag t, std::vector<Word>& acc) {
  for (std::uint32_t i = first; i < e.length(); i += step)
    if (e[i] != 0) collect_typed(e.op(i), t, acc);
}

// Terms and factors that exist only as pairs are built as expressions here, since the type test
// needs a node. A coefficient or exponent of 1 is dropped, so the pair (x, 1) is tested as x.
void collect_typed_inside(Dag e, Dag t, std::vector<Word>& acc) {
  switch (e.type()) {
    case SUM: case PROD:
      if (is_multi_pair(e)) {
        for (std::uint32_t i = 1; i < e.length(); i += 2) {
          Dag term = e.op(i), c = e.op(i + 1);
          collect_typed(integer_is_one(c) ? term : simpl_simplify(new_dag3(e.tag(), term.ref, c.ref)), t, acc);
        }
        return;
      }
      // For 3*x^2*y the SUM holds one PROD and the number 3. The operands are 3, x^2 and y, so the
      // PROD is opened here and x^2*y is not tested as a whole.
      if (e.type() == SUM && e.op(1).type() == PROD) {
        collect_typed(e.op(2), t, acc);
        Dag p = e.op(1);
        for (std::uint32_t i = 1; i < p.length(); i += 2) {
          Dag k = p.op(i + 1);
          collect_typed(integer_is_one(k) ? p.op(i) : simpl_simplify(new_dag3(TAG_PROD, p[i], k.ref)), t, acc);
        }
        return;
      }
      collect_typed_words(e, 1, 1, t, acc);
      return;
    case SERIES:
      collect_typed(e.op(1), t, acc);
      collect_typed_words(e, 2, 2, t, acc);
      return;
    case FUNCTION:
      if (e.op(1) == eval_predefined(PN_RootOf)) {
        std::vector<Word> inner;
        Dag args = e.op(2) ? e.op(2) : NULL_DAG;
        if (struct_seq_size(args) > 0) collect_typed(struct_seq_at(args, 1), t, inner);
        // Matches are gathered apart first, so that _Z can be replaced by the whole call before
        // anything reaches the caller's list. Unlike collect_rootof, a list holding only _Z still
        // adds the call.
        for (Word w : inner) add_new(acc, is_name_text(Dag(w), "_Z") ? e : Dag(w));
        return;
      }
      // The function's name is not visited, so in f(x) a search for names finds x but not f.
      if (e.op(2)) collect_typed(e.op(2), t, acc);
      return;
    case DCOLON:
      collect_typed(e.op(1), t, acc);
      return;
    case LIST: case SET:
      collect_typed(e.op(1), t, acc);
      return;
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: case STRING: case NAME: case TABLEREF:
    case PROC: case TABLE: case HFARRAY:
      return;
    default:
      if (e.type() >= HASH) return;
      collect_typed_words(e, 1, 1, t, acc);
  }
}

void collect_typed(Dag e, Dag t, std::vector<Word>& acc) {
  error_check_recursion_depth();
  if (visited_in_this_call(e)) return;
  // A sequence is only a container: its members are tested, never the sequence itself.
  if (e.type() != EXPSEQ && struct_type_test(e, t)) add_new(acc, e);
  collect_typed_inside(e, t, acc);
}

}  // namespace

Dag builtin_indets(BuiltinCall& c) {
  std::vector<Word> acc;
  if (eval_seq_count(c.args) == 1) {
    collect(c.args.op(1), acc);
  } else {
    // This must come before the walk, or nodes marked by the previous call would be passed over as
    // already visited.
    struct_indets_cache_next_call();
    collect_typed(c.args.op(1), c.args.op(2), acc);
  }
  return simpl_simplify(new_dag2(TAG_SET, struct_expseq_of(acc).ref));
}

namespace {

// ---- genpoly ----

// The balanced base-b digits of n as the polynomial in x.
Dag balanced_digits(Dag n, Dag b, Dag x) {
  // The pairs are (power of x, digit), lowest power first. For n = 7 and b = 3: 7 = 2*3 + 1 gives
  // digit 1; then 2 leaves remainder 2, which becomes -1 with a carry, so the rest is 1; then
  // digit 1. The result is x^2 - x + 1, which is 7 at x = 3.
  std::vector<Word> pairs;
  Dag rest = n;
  for (std::int32_t i = 0; !integer_is_zero(rest); ++i) {
    Dag q;
    Dag r = integer_divrem(rest, b, &q);
    if (!integer_is_zero(r)) {
      // n = q*b + r = (q+1)*b + (r-b) = (q-1)*b + (r+b): the smaller digit, r itself on a tie
      // when r is positive.
      bool positive = r.type() == INTPOS;
      Dag other = positive ? integer_subtract(r, b) : integer_add(r, b);
      int cmp = integer_compare_abs(other, r);
      if (cmp < 0 || (cmp == 0 && !positive)) {
        q = integer_add(q, make_integer(positive ? 1 : -1));
        r = other;
      }
    }
    if (!integer_is_zero(r)) {
      Dag power = i == 0 ? one() : simpl_simplify(new_dag3(TAG_PROD, x.ref, make_integer(i).ref));
      pairs.push_back(power.ref);
      pairs.push_back(r.ref);
    }
    rest = q;
  }
  if (pairs.empty()) return make_integer(0);
  return simpl_simplify(dag_of_words(TAG_SUM, pairs));
}

}  // namespace

Dag builtin_genpoly(BuiltinCall& c) {
  Dag n = c.args.op(1), b = c.args.op(2), x = c.args.op(3);
  // Base 0 cannot divide, and with 1 or -1 the quotient would never get smaller in size.
  if (!dag_is_integer(b) || integer_is_zero(b) || integer_is_one(b) || integer_is_minus_one(b) || !is_name(x))
    builtin_argument_error(c);
  if (dag_is_integer(n)) return balanced_digits(n, b, x);
  // Products and other forms come back unchanged. 3*y is still expanded, because it is a SUM of
  // one pair.
  if (n.type() != SUM) return n;
  Dag result = dag_copy(n);
  for (std::uint32_t i = 1; i < n.length(); i += 2) {
    Dag term = n.op(i), coefficient = n.op(i + 1);
    if (dag_is_integer(term)) {
      // A numeric term counts as the coefficient of 1.
      coefficient = number_multiply(term, coefficient);
      term = one();
    }
    // The copy still holds the original pair, so a term with a rational or float coefficient
    // passes through as it was.
    if (!dag_is_integer(coefficient)) continue;
    Dag digits = balanced_digits(coefficient, b, x);
    // The digits already carry the coefficient, so the pair's second word becomes 1. With b = 3,
    // 7*y turns into (x^2 - x + 1) times y.
    result.set_op(i, integer_is_one(term) ? digits : prod_merge(digits, term));
    result.set_op(i + 1, one());
  }
  return simpl_simplify(result);
}

// Descends as occurrences does but stops at the first match, and also honours the two skip
// switches.
bool has_subexpr(Dag e, Dag x) {
  error_check_recursion_depth();
  if (e == x) return true;
  switch (e.type()) {
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: case STRING: case NAME: case LOCAL:
    case PARAM: case LEXICAL: case HFARRAY:
      return false;
    case TABLEREF:
      return !struct_has_subexpr_skips_indexed && (has_subexpr(e.op(1), x) || (e.op(2) && has_subexpr(e.op(2), x)));
    case SUM: case PROD: {
      for (std::uint32_t i = 1; i < e.length(); i += 2)
        if (same_one_pair(e, e.op(i), e.op(i + 1), x)) return true;
      // Coefficients and exponents are compared only when x is a number, and they are not searched
      // inside.
      if (dag_is_number(x))
        for (std::uint32_t i = 2; i < e.length(); i += 2)
          if (e.op(i) == x) return true;
      for (std::uint32_t i = 1; i < e.length(); i += 2)
        if (has_subexpr(e.op(i), x)) return true;
      return false;
    }
    case SERIES:
      if (has_subexpr(e.op(1), x)) return true;
      for (std::uint32_t i = 2; i < e.length(); i += 2)
        if (has_subexpr(e.op(i), x)) return true;
      return false;
    case PROC:
      if (struct_has_subexpr_skips_procs) return false;
      break;
    case TABLE:
      return has_subexpr(e.op(3), x);
    case HASH:
      // As in occurrences, a key that contains x does not count; only the stored values are
      // searched.
      return struct_any_hash_pair(e, [e, x](std::uint32_t i) { return has_subexpr(e.op(i + 1), x); });
    default:
      break;
  }
  if (e.type() > HASHTAB) return false;
  for (std::uint32_t i = 1; i < e.length(); ++i)
    if (e[i] != 0 && has_subexpr(e.op(i), x)) return true;
  return false;
}

bool struct_has_any(Dag e, Dag xs) {
  // One match among the elements is enough, and an empty xs gives false.
  for (std::uint32_t i = 1; i <= struct_seq_size(xs); ++i)
    if (has_subexpr(e, struct_seq_at(xs, i))) return true;
  return false;
}

bool struct_has_builtin_test(Dag e, Dag x) { return struct_has_any(e, searched_for(x)); }

// Uses the same walk as one-argument indets, but returns a plain sequence in the order found, not
// a simplified set.
Dag indets_collect(Dag e) {
  std::vector<Word> acc;
  collect(e, acc);
  return struct_expseq_of(acc);
}

// Positions count from 1 and 0 means not found. Anything other than an EXPSEQ is treated as a
// sequence of one.
std::uint32_t expseq_position(Dag seq, Dag x) {
  if (seq.type() != EXPSEQ) return seq == x ? 1 : 0;
  for (std::uint32_t i = 1; i <= eval_seq_count(seq); ++i)
    if (seq.op(i) == x) return i;
  return 0;
}

