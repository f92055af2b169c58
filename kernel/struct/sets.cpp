// member and the set operations union, intersect and minus: SETs hold their elements in
// ascending address order, so every operation is a merge.
#include <algorithm>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"
#include "kernel/struct/struct_internal.h"

namespace {

Dag empty_set() { return simpl_simplify(new_dag2(TAG_SET, NULL_DAG.ref)); }

// The sequence is simplified before the set is built around it, then the set itself, which puts
// the elements in the order the merges below depend on.
Dag set_of(const std::vector<Word>& elements) {
  return simpl_simplify(new_dag2(TAG_SET, simpl_simplify(struct_expseq_of(elements)).ref));
}

// The type test comes first because op(1) is a sequence of elements only in a set; a symbolic
// argument simply answers false.
bool is_empty_set(Dag s) { return s.type() == SET && eval_seq_count(s.op(1)) == 0; }

std::vector<Word> elements_of(Dag s) {
  Dag e = s.op(1);
  return std::vector<Word>(e.words() + 1, e.words() + e.length());
}

// The union contains both operands, so if it is no larger than one of them it equals that one, and
// the existing node is returned. Elements are compared by address, not by structure.
Dag set_union(Dag a, Dag b) {
  std::vector<Word> x = elements_of(a), y = elements_of(b), merged;
  std::set_union(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(merged));
  if (merged.size() == x.size()) return a;
  if (merged.size() == y.size()) return b;
  return set_of(merged);
}

// The result is a part of a, so an equal size means that nothing was lost and a itself can be
// returned.
Dag set_intersection(Dag a, Dag b) {
  std::vector<Word> x = elements_of(a), y = elements_of(b), common;
  std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(common));
  return common.size() == x.size() ? a : set_of(common);
}

Dag set_difference(Dag a, Dag b) {
  std::vector<Word> x = elements_of(a), y = elements_of(b), rest;
  std::set_difference(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(rest));
  return rest.size() == x.size() ? a : set_of(rest);
}

// The arguments with the unevaluated calls of the same operation spliced in, sorted by
// address without repeats; a constant that is no set is refused.
std::vector<Word> set_arguments(const BuiltinCall& c) {
  std::vector<Word> args;
  for (std::uint32_t i = 1; i <= eval_seq_count(c.args); ++i) {
    Dag a = c.args.op(i);
    // An inner unevaluated call of the same operation gives up its arguments to the outer one, so
    // x union (y union z) is handled as three arguments. One level is opened, and a missing
    // argument field counts as the empty sequence.
    if (a.type() == FUNCTION && a.op(1) == eval_predefined(static_cast<PredefinedName>(c.number))) {
      Dag inner = a.op(2) ? a.op(2) : NULL_DAG;
      for (std::uint32_t k = 1; k <= struct_seq_size(inner); ++k) args.push_back(struct_seq_at(inner, k).ref);
      continue;
    }
    args.push_back(a.ref);
  }
  for (Word w : args)
    if (Dag(w).type() != SET && is_constant(Dag(w))) builtin_argument_error(c);
  // Sorting brings equal addresses together for unique, so x union x keeps one x. It also makes
  // the argument order of an unevaluated result independent of the order given.
  std::sort(args.begin(), args.end());
  args.erase(std::unique(args.begin(), args.end()), args.end());
  return args;
}

Dag unevaluated(const BuiltinCall& c, const std::vector<Word>& args) {
  return new_dag3(TAG_FUNCTION, c.name.ref, simpl_simplify(struct_expseq_of(args)).ref);
}

}  // namespace

// Sets are merged into one, while symbolic arguments are kept aside. The call stays unevaluated
// only if more than one item remains at the end.
Dag builtin_union(BuiltinCall& c) {
  std::vector<Word> args = set_arguments(c), sets, others;
  for (Word w : args) (Dag(w).type() == SET ? sets : others).push_back(w);
  // Neighbours first, round by round, until one set is left.
  while (sets.size() > 1) {
    std::vector<Word> next;
    for (std::size_t i = 0; i + 1 < sets.size(); i += 2) next.push_back(set_union(Dag(sets[i]), Dag(sets[i + 1])).ref);
    // An odd set out moves to the next round unmerged: 5 sets become 3, then 2, then 1.
    if (sets.size() % 2 == 1) next.push_back(sets.back());
    sets.swap(next);
  }
  // An empty set adds nothing to a union, so it is dropped; {} union x is just x.
  if (!sets.empty() && !is_empty_set(Dag(sets[0]))) others.push_back(sets[0]);
  if (others.empty()) return empty_set();
  if (others.size() == 1) return Dag(others[0]);
  return unevaluated(c, others);
}

Dag builtin_intersect(BuiltinCall& c) {
  std::vector<Word> args = set_arguments(c), rest;
  Dag first;
  for (Word w : args) {
    Dag a(w);
    // One empty set decides the result, even when other arguments are symbolic.
    if (is_empty_set(a)) return empty_set();
    if (a.type() != SET) {
      rest.push_back(w);
    } else if (!first) {
      first = a;
    } else {
      first = set_intersection(first, a);
    }
  }
  // Sets that are not empty may still have nothing in common: {1}, {2} and x give the empty set
  // here, whatever x is.
  if (first && is_empty_set(first)) return empty_set();
  // The merged set goes in front of the symbolic arguments. With no arguments at all, rest stays
  // empty and the call is returned unevaluated.
  if (first) rest.insert(rest.begin(), first.ref);
  if (rest.size() == 1) return Dag(rest[0]);
  return unevaluated(c, rest);
}

Dag builtin_minus(BuiltinCall& c) {
  Dag a = c.args.op(1), b = c.args.op(2);
  for (Dag x : {a, b})
    if (x.type() != SET && is_constant(x)) builtin_argument_error(c);
  // Equal addresses settle the case for symbolic operands as well, so x minus x is empty without x
  // being known.
  if (a == b || is_empty_set(a)) return empty_set();
  if (is_empty_set(b)) return a;
  if (a.type() == SET && b.type() == SET) return set_difference(a, b);
  return builtin_unevaluated_call(c);
}

namespace {

// The 1-based position of x in the set's address order, or 0.
std::uint32_t member_position(Dag s, Dag x) {
  Dag e = s.op(1);
  const Word* first = e.words() + 1;
  const Word* last = e.words() + e.length();
  const Word* at = std::lower_bound(first, last, x.ref);
  return at != last && *at == x.ref ? static_cast<std::uint32_t>(at - first) + 1 : 0;
}

}  // namespace

Dag builtin_member(BuiltinCall& c) {
  Dag x = c.args.op(1), s = c.args.op(2);
  // Checked before the search, so a third argument that is not a name is refused even when x is no
  // member.
  if (eval_seq_count(c.args) == 3 && !is_name(c.args.op(3))) builtin_argument_error(c);
  std::uint32_t position;
  if (s.type() == SET) position = member_position(s, x);
  else if (s.type() == LIST) position = expseq_position(s.op(1), x);
  else builtin_argument_error(c);
  if (position == 0) return struct_truth_value(false);
  // Assigned only on success; when x is not found the name keeps its earlier value. For a set the
  // position follows address order, which need not be the order in which the elements were
  // written.
  if (eval_seq_count(c.args) == 3) eval_assign(c.args.op(3), make_integer(static_cast<std::int32_t>(position)));
  return struct_truth_value(true);
}

