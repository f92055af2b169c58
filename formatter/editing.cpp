// Structural edits of a displayed expression: checked deletion, replacement and insertion of
// selected operands, copying the DAGs along the selection's path so the input stays unchanged.
#include <cstdint>
#include <cstring>
#include <vector>

#include "formatter/layout.h"
#include "formatter/limits.h"
#include "formatter/selection.h"
#include "formatter/storage.h"
#include "kernel/core/dag_services.h"

namespace {

namespace msg {
// Checks and carries out edits on a displayed expression without changing the input DAGs. The
// entry points bring the selection to a common form, find its holder DAG and ancestors, and match
// the edit against the rules of the holder's type; an edit that passes builds a changed copy of
// the holder and copies of the DAGs above it. Sums and products store operands in pairs, and the
// edits keep those pairs whole. A refusal is returned as one of these messages, and a successful
// edit also hands over a new selection, which the result then owns.
constexpr const char ASSIGN_INSIDE[] = "assignments cannot occur inside expressions";
constexpr const char ATOM[] = "cannot substitute into an atom";
constexpr const char FRACTION_DELETE[] = "cannot delete a piece of a fraction";
constexpr const char FRACTION_INTEGER[] = "only integers can be substituted into a fraction";
constexpr const char INDEXED_DELETE[] = "cannot delete the indexed expression";
constexpr const char INDEXING[] = "invalid expression for indexing";
constexpr const char BASE_DELETE[] = "cannot delete base";
constexpr const char BASE[] = "only algebraic expressions can be substituted into a base";
constexpr const char EXPONENT[] = "only algebraic expressions can be substituted into an exponent";
constexpr const char PRODUCT[] = "only algebraic expressions can be substituted into a product";
constexpr const char SERIES_VARIABLE_DELETE[] = "cannot delete series variable";
constexpr const char SERIES_VARIABLE[] = "invalid series variable";
constexpr const char SERIES_POWER[] = "only integer powers are allowed in a series";
constexpr const char SERIES_TERMS[] = "can only delete full terms in a series";
constexpr const char SUM[] = "only algebraic expressions can be substituted into a sum";
constexpr const char FUNCTION_NAME_DELETE[] = "cannot delete the function name";
constexpr const char FUNCTION_NAME[] = "only algebraic expressions can be applied as functions";
constexpr const char SUBEXPRESSION_DELETE[] = "cannot delete sub-expression";
constexpr const char TERM_DELETE[] = "cannot delete a term";
constexpr const char BOOLEAN[] = "invalid substitution into a boolean expression";
constexpr const char END_POINT_DELETE[] = "cannot delete an end point";
constexpr const char RANGE[] = "invalid substitution in a range";
constexpr const char VALUE_DELETE[] = "cannot delete value";
constexpr const char VARIABLE_DELETE[] = "cannot delete variable";
constexpr const char ASSIGNMENT[] = "invalid assignment";
constexpr const char INTEGER_OR_NAME[] = "invalid substitution - integer or name required";
constexpr const char NAME_REQUIRED[] = "invalid substitution - name required";
constexpr const char WHOLE_DELETE[] = "cannot delete entire expression";
constexpr const char INSERTION[] = "illegal object for insertion";
constexpr const char SPECIAL_ARGUMENTS[] = "cannot add to special function arguments";
}  // namespace msg

constexpr std::uint32_t FIRST_NON_ALGEBRAIC = EQUATION;  // types from here on are not algebraic
// Both limits compare type numbers, so they rely on the order of the type enumeration; a new type
// must be placed on the right side of them.
constexpr std::uint32_t FIRST_NON_BOOLEAN = EXPSEQ;
constexpr const char PLACEHOLDER[] = "%?";

// The calls whose argument sequences keep their shape: a body and its variable.
bool is_special_callee(const char* name) {
  static const char* const names[] = {"Int", "int", "sum", "Sum", "Product", "product",
                                      "limit", "Limit", "Diff", "diff"};
  for (const char* n : names)
    if (std::strcmp(n, name) == 0) return true;
  return false;
}

// Returns null unless the DAG is a call with an argument operand whose function is a plain name,
// so a call through an indexed name matches none of the name tests below.
const char* callee_text(Dag call) {
  if (!call || call.type() != FUNCTION || call.length() < 3) return nullptr;
  Dag f = call.op(1);
  return f.type() == NAME ? names_symbol_text(f) : nullptr;
}

bool calls(Dag call, const char* name) {
  const char* text = callee_text(call);
  return text && std::strcmp(text, name) == 0;
}

bool is_special_call(Dag call) {
  const char* text = callee_text(call);
  return text && is_special_callee(text);
}

bool is_diff_call(Dag call) { return calls(call, "Diff") || calls(call, "diff"); }

bool is_name_or_ref(Dag d) { return d && (d.type() == NAME || d.type() == TABLEREF); }
bool is_integer_dag(Dag d) { return d && (d.type() == INTPOS || d.type() == INTNEG); }

bool is_named(Dag d, const char* text) {
  return d && d.type() == NAME && std::strcmp(names_symbol_text(d), text) == 0;
}

// Matches a product of two factor and exponent pairs whose exponents are units of opposite sign,
// such as a/b stored as (a, 1, b, -1). Length 5 is the header word plus these four operands.
bool is_quotient(Dag d) {
  if (d.type() != PROD || d.length() != 5) return false;
  Dag a = d.op(2), b = d.op(4);
  if (!fmt_is_unit_integer(a) || !fmt_is_unit_integer(b)) return false;
  return a.type() != b.type();
}

std::int32_t end_of(Dag d) { return static_cast<std::int32_t>(d.length()) - 1; }

// Where a selection sits: the holder DAG, its parent and grandparent, and the operand indices
// leading to them.
struct Place {
  Dag root;
  Dag holder;
  Dag parent;       // null at the top
  Dag grandparent;  // null above the second level
  Dag great;        // the grandparent's parent
  std::int32_t holder_index = 0;  // holder's index in parent
  std::int32_t parent_index = 0;  // parent's index in grandparent
  std::int32_t grandparent_index = 0;
  // The selected operands of holder, both ends included and counted from 1. The default range is
  // empty.
  std::int32_t first = 0;
  std::int32_t last = -1;
  int depth = 0;
};

// The third argument of fmt_path_walk is the number of levels to stay above the path's end. For
// path [2, 1] the holder is root.op(2).op(1) with holder_index 1, and the parent is root.op(2)
// with parent_index 2. Ancestors that do not exist stay null.
Place place_of(Dag root, const FmtSelection& s) {
  Place p;
  p.root = root;
  p.holder = fmt_path_walk(&s.path, root, 0);
  p.depth = s.path.count;
  if (p.depth >= 1) {
    p.parent = fmt_path_walk(&s.path, root, 1);
    p.holder_index = s.path.items[p.depth - 1];
  }
  if (p.depth >= 2) {
    p.grandparent = fmt_path_walk(&s.path, root, 2);
    p.parent_index = s.path.items[p.depth - 2];
  }
  if (p.depth >= 3) {
    p.great = fmt_path_walk(&s.path, root, 3);
    p.grandparent_index = s.path.items[p.depth - 3];
  }
  p.first = s.first;
  p.last = s.last;
  return p;
}

// A selection of a whole DAG (first 0, last -1) is taken as the operand that holds it.
bool normalised(const FmtSelection& in, FmtSelection* out, Dag root) {
  // On success out holds its own path, which the caller must release or hand on to a result.
  if (!fmt_selection_assign(out, &in)) return false;
  if (out->first == 0 && out->last == -1) {
    if (out->path.count > 0) {
      fmt_selection_up(out);
    } else {
      // The root has no holder, so all its operands are selected instead. A root without operands
      // gives the empty range 1 to 0, which the edits reject.
      out->first = 1;
      out->last = end_of(root);
    }
  }
  return true;
}

bool covers(const Place& p, std::int32_t index) { return p.first <= index && index <= p.last; }

// True when the selected operands are themselves arguments of a call that passes the test: operand
// 2 of a call is its argument sequence.
bool holder_is_args_of(const Place& p, bool (*test)(Dag)) {
  return p.holder.type() == EXPSEQ && p.parent && p.holder_index == 2 && test(p.parent);
}

// The same question one level deeper, where the holder is a single argument. With i selected in
// sum(f, i = 1..n), the holder is the equation, its parent the argument sequence and its
// grandparent the call.
bool parent_is_args_of(const Place& p, bool (*test)(Dag)) {
  return p.parent && p.parent.type() == EXPSEQ && p.grandparent && p.parent_index == 2 &&
         test(p.grandparent);
}

bool is_seq_call(Dag d) { return calls(d, "$"); }

// Returns the reason for refusal, or null. A null new_dag means deletion. The tests go from the
// holder's own type to the calls around it, because a place such as a summation variable is
// restricted by its call and not by the equation that holds it.
const char* check_edit(const Place& p, Dag new_dag) {
  bool deletion = !new_dag;
  Dag h = p.holder;
  // A place that does not exist also gives null, so null alone does not promise that the edit will
  // work; fmt_replace_operands repeats this test and returns 0.
  if (!h || p.first < 1 || p.last < p.first || p.last > end_of(h)) return nullptr;
  std::uint32_t type = h.type();
  std::uint32_t new_type = deletion ? 0 : new_dag.type();
  // The root may be replaced by anything, even an assignment, but not deleted.
  if (p.depth == 0 && p.first == 1 && p.last == end_of(h))
    return deletion ? msg::WHOLE_DELETE : nullptr;
  if (!deletion && new_type == ASSIGN && p.depth > 0) return msg::ASSIGN_INSIDE;
  switch (type) {
    case INTPOS: case INTNEG: case FLOAT: case NAME: case STRING: case LOCAL: case PARAM:
    case LEXICAL: case HFARRAY:
      return msg::ATOM;
    case RATIONAL:
      if (deletion) return msg::FRACTION_DELETE;
      if (!is_integer_dag(new_dag)) return msg::FRACTION_INTEGER;
      break;
    case TABLEREF:
      if (p.first == 1) {
        if (deletion) return msg::INDEXED_DELETE;
        if (!is_name_or_ref(new_dag) && new_type != LIST && new_type != SET) return msg::INDEXING;
      }
      break;
    case POWER:
      // Operand 1 is the base and operand 2 the exponent, so odd means base. Deleting the exponent
      // is allowed: fmt_replace_operands then reduces the power to its base.
      if (deletion && p.first % 2 == 1) return msg::BASE_DELETE;
      if (!deletion && new_type >= FIRST_NON_ALGEBRAIC)
        return p.first % 2 == 1 ? msg::BASE : msg::EXPONENT;
      break;
    case PROD:
      // Lists are let through by name because their type number lies beyond the algebraic types;
      // sums do the same.
      if (!deletion && new_type >= FIRST_NON_ALGEBRAIC && new_type != LIST) return msg::PRODUCT;
      break;
    case SERIES:
      if (p.first == 1) {
        if (deletion) return msg::SERIES_VARIABLE_DELETE;
        if (!is_name_or_ref(new_dag)) return msg::SERIES_VARIABLE;
      }
      // After the variable, coefficients stand at even positions and their powers at odd ones from
      // 3 on.
      if (!deletion && p.first == p.last && p.first > 1 && p.first % 2 == 1 &&
          !is_integer_dag(new_dag))
        return msg::SERIES_POWER;
      // Terms are two operands long, so deleting operands 2 to 3 passes and deleting operand 2
      // alone is refused.
      if (deletion && (p.last - p.first + 1) % 2 == 1) return msg::SERIES_TERMS;
      break;
    case SUM:
      if (!deletion && new_type >= FIRST_NON_ALGEBRAIC && new_type != LIST) return msg::SUM;
      break;
    case FUNCTION:
      if (p.first == 1) {
        if (deletion) return msg::FUNCTION_NAME_DELETE;
        if (new_type >= FIRST_NON_ALGEBRAIC && new_type != LOCAL && new_type != PARAM &&
            new_type != PROC)
          return msg::FUNCTION_NAME;
      }
      break;
    case EQUATION: case INEQUAT: case LESSEQ: case LESSTHAN:
      if (deletion) return msg::SUBEXPRESSION_DELETE;
      break;
    case AND: case NOT: case OR:
      if (deletion) return msg::TERM_DELETE;
      if (new_type >= FIRST_NON_BOOLEAN) return msg::BOOLEAN;
      break;
    case RANGE:
      if (deletion) return msg::END_POINT_DELETE;
      if (new_type >= FIRST_NON_ALGEBRAIC) return msg::RANGE;
      break;
    case ASSIGN:
      if (deletion) return p.first > 1 ? msg::VALUE_DELETE : msg::VARIABLE_DELETE;
      if (p.first == 1) {
        // A call is accepted as the left side of an assignment, except a call of matrix.
        bool ok = is_name_or_ref(new_dag) || new_type == EXPSEQ ||
                  (new_type == FUNCTION && !calls(new_dag, "matrix"));
        if (!ok) return msg::ASSIGNMENT;
      }
      break;
    default:
      break;
  }
  // The range argument of a sequence call keeps its shape.
  bool seq_second = parent_is_args_of(p, is_seq_call) && p.holder_index == 2;
  bool seq_args_second = holder_is_args_of(p, is_seq_call) && covers(p, 2);
  if (seq_second || seq_args_second) {
    if (deletion) return msg::SUBEXPRESSION_DELETE;
    // The protected operand is the left side of the equation, or the whole second argument when it
    // is no equation, such as the 3 in x$3. It takes an integer or a name.
    bool variable = seq_second ? (type == EQUATION && p.first == 1)
                               : (p.first == 2 && p.last == 2 && h.op(2).type() != EQUATION);
    if (variable && !is_integer_dag(new_dag) && !is_name_or_ref(new_dag))
      return msg::INTEGER_OR_NAME;
  }
  // The variables of a derivative: its arguments after the first, and the variable of a
  // sequence call among them.
  if (!deletion) {
    // Just an argument that is now a name has to stay one; an argument such as x$2 is judged by
    // the next test when its x is selected.
    if (holder_is_args_of(p, is_diff_call) && p.first >= 2 &&
        is_name_or_ref(h.op(static_cast<std::uint32_t>(p.first))) && !is_name_or_ref(new_dag))
      return msg::NAME_REQUIRED;
    // x in Diff(f, x$3): the holder is the $ call's arguments, inside a derivative's.
    if (holder_is_args_of(p, is_seq_call) && p.first == 1 && p.grandparent &&
        p.grandparent.type() == EXPSEQ && p.parent_index >= 2 && is_diff_call(p.great) &&
        p.grandparent_index == 2 && !is_name_or_ref(new_dag))
      return msg::NAME_REQUIRED;
  }
  // Argument sequences of the calls whose arguments keep their shape.
  if (holder_is_args_of(p, is_special_call)) {
    if (deletion) return msg::SUBEXPRESSION_DELETE;
    // Covers a variable given without a range, as in int(f, x). The variable in i = 1..n has the
    // equation as its holder and is caught by the test after this block.
    if (p.first == 2 && is_name_or_ref(h.op(2)) && !is_name_or_ref(new_dag))
      return msg::NAME_REQUIRED;
  }
  if (!deletion && parent_is_args_of(p, is_special_call) && p.holder_index == 2 &&
      type == EQUATION && p.first == 1 && !is_name_or_ref(new_dag))
    return msg::NAME_REQUIRED;
  return nullptr;
}

// The DAGs along a path, root first; copies of them are rebuilt bottom-up around a new holder.
Dag rebuild_along(Dag root, const FmtIntVector* path, int depth, Dag replacement) {
  // The chain holds the DAGs from the root down to the holder's parent, and each one is copied
  // before its operand is set, so the old expression keeps its operands. Operands off the path are
  // shared by both expressions. With depth 0 the replacement itself becomes the root.
  std::vector<Dag> chain;
  chain.reserve(static_cast<std::size_t>(depth) + 1);
  Dag d = root;
  for (int i = 0; i < depth; ++i) {
    chain.push_back(d);
    d = d.op(static_cast<std::uint32_t>(path->items[i]));
  }
  Dag child = replacement;
  for (int i = depth - 1; i >= 0; --i) {
    Dag copy = dag_copy(chain[static_cast<std::size_t>(i)]);
    copy.set_op(static_cast<std::uint32_t>(path->items[i]), child);
    child = copy;
  }
  return child;
}

void finish_result(const FmtEditState* state, FmtEditState* result, Dag expression,
                   FmtSelection* selection) {
  result->tag = state->tag;
  result->expression = expression;
  // The old selection is released before its fields are overwritten, so result must come in
  // initialised. The new one is moved: clearing the source leaves a single owner of the path.
  fmt_selection_release(&result->selection);
  result->selection = *selection;
  *selection = FmtSelection{};
}

bool is_sqrt_or_abs(Dag call) { return calls(call, "sqrt") || calls(call, "abs"); }

}  // namespace

const char* fmt_edit_check(const FmtEditState* state, Dag new_dag) {
  FmtSelection s{};
  if (!normalised(state->selection, &s, state->expression)) return nullptr;
  Place p = place_of(state->expression, s);
  // Releasing here is fine because Place keeps DAGs and copied indices, no pointer into the
  // selection's path.
  fmt_selection_release(&s);
  return check_edit(p, new_dag);
}

const char* fmt_insert_check(const FmtIntVector* path, Dag expression) {
  FmtSelection s{};
  // The path is borrowed from the caller, so this local selection must not be released.
  s.path = *path;
  Place p = place_of(expression, s);
  if (!p.holder) return msg::INSERTION;
  switch (p.holder.type()) {
    case SUM: case PROD: case STATSEQ: break;
    // Sequences take insertions, but not as arguments of calls with a fixed shape: a third
    // argument in sum(f, i = 1..n) would break the body and variable layout.
    case EXPSEQ:
      if (holder_is_args_of(p, is_special_call)) return msg::SPECIAL_ARGUMENTS;
      break;
    default:
      return msg::INSERTION;
  }
  return nullptr;
}

int fmt_replace_operands(const FmtEditState* state, FmtEditState* result, Dag new_dag,
                         bool pair_flag) {
  // This function does not apply the rules of check_edit, so callers run fmt_edit_check first. It
  // returns 0 with result untouched when the selection or a fixed-word value does not fit, and 1
  // after filling result. A null new_dag deletes, and pair_flag lets a single operand of a sum
  // bring its unit partner along.
  Dag root = state->expression;
  FmtSelection sel{};
  if (!normalised(state->selection, &sel, root)) return 0;
  bool deletion = !new_dag;
  // Climbing: edits that act on the call around the selection.
  for (int guard = 0; guard <= FMT_MAX_DEPTH; ++guard) {
    // Looked up again on each round, since a climb has moved the selection and the new place may
    // call for a further step.
    Place p = place_of(root, sel);
    if (!p.holder) break;
    Dag h = p.holder;
    // Deleting all the arguments of sqrt or abs removes the call and keeps its first argument:
    // sqrt(x) becomes x. The two steps up lead from the argument to the argument sequence and then
    // to the call, which must itself be an operand of something, hence depth 2.
    if (deletion && h.type() == EXPSEQ && p.parent && p.holder_index == 2 &&
        is_sqrt_or_abs(p.parent) && p.first == 1 && p.last == end_of(h) && h.length() >= 2 &&
        p.depth >= 2) {
      new_dag = h.op(1);
      deletion = false;
      fmt_selection_up(&sel);
      fmt_selection_up(&sel);
      continue;
    }
    // Operand 2 must remain an expression sequence. Deleting it leaves an empty one, so f(x)
    // becomes f(), and a single new argument is wrapped in a sequence.
    if ((h.type() == FUNCTION || h.type() == TABLEREF) && p.first == 2 && p.last == 2) {
      if (deletion) {
        new_dag = new_dag1(TAG_EXPSEQ);
        // Putting the placeholder into an empty argument sequence drops the brackets: f() is
        // replaced by f in the DAG above it.
        deletion = false;
      } else if (is_named(new_dag, PLACEHOLDER) && h.op(2).length() == 1 && p.depth > 0) {
        new_dag = h.op(1);
        fmt_selection_up(&sel);
        continue;
      } else if (new_dag.type() != EXPSEQ) {
        new_dag = new_dag2(TAG_EXPSEQ, new_dag.ref);
      }
    }
    break;
  }
  Place p = place_of(root, sel);
  Dag h = p.holder;
  if (!h || p.first < 1 || p.last < p.first || p.last > end_of(h)) {
    fmt_selection_release(&sel);
    return 0;
  }
  std::int32_t first = p.first, last = p.last;
  // A fixed word holds a machine integer.
  if (!deletion && fmt_operand_is_fixed(h, first)) {
    // Such an operand is a raw number and not a reference to a DAG, so the value itself is written
    // into the word and must fit 32 bits. The selection keeps its place.
    std::int64_t value = 0;
    if (!is_integer_dag(new_dag) || !integer_to_i64(new_dag, &value) || value < INT32_MIN ||
        value > INT32_MAX) {
      fmt_selection_release(&sel);
      return 0;
    }
    Dag copy = dag_copy(h);
    copy[static_cast<std::uint32_t>(first)] = static_cast<Word>(static_cast<std::int32_t>(value));
    finish_result(state, result, rebuild_along(root, &sel.path, sel.path.count, copy), &sel);
    return 1;
  }
  bool pairs = h.type() == SUM || h.type() == PROD;
  std::int32_t end = end_of(h);
  // A sum stores term and coefficient, a + b being (a, 1, b, 1). Selecting b at 3 widens the range
  // to 3 to 4, so the whole term is edited; a coefficient other than a unit is left out, and in
  // 2*x just the x changes.
  if (h.type() == SUM && first == last && pair_flag) {
    if (first % 2 == 1 && first + 1 <= end && fmt_is_unit_integer(h.op(static_cast<std::uint32_t>(first + 1))))
      ++last;
    else if (first % 2 == 0 && fmt_is_unit_integer(h.op(static_cast<std::uint32_t>(first - 1))))
      --first;
  }
  std::vector<Word> words;
  if (!deletion) {
    // A new DAG of the holder's type is merged operand by operand instead of being nested. In sums
    // and products this needs more than one selected operand; a single one takes the new DAG as a
    // whole.
    bool splice = new_dag.type() == h.type() &&
                  (h.type() == EXPSEQ || h.type() == STATSEQ || (pairs && last > first));
    if (splice) {
      for (std::uint32_t i = 1; i < new_dag.length(); ++i) words.push_back(new_dag[i]);
    } else {
      words.push_back(new_dag.ref);
    }
  }
  bool added_one = false;
  std::int32_t selected = last - first + 1;
  // An odd difference would leave a term or factor without its partner. Replacing one operand by
  // one gives 0 and needs no repair.
  if (pairs && (selected - static_cast<std::int32_t>(words.size())) % 2 != 0) {
    if (!deletion) {
      // An odd selection takes in the operand after it, and an odd number of new words gets a 1 as
      // partner. In a + b, putting c in place of operands 3 to 4 stores (c, 1).
      if (selected % 2 == 1 && last < end) ++last;
      if (words.size() % 2 == 1) {
        words.push_back(make_integer(1).ref);
        added_one = true;
      }
    } else {
      // An even first operand has its partner before the selection; otherwise the partner follows
      // it. A partner of 1 is deleted as well, and any other partner stays with a 1 filling the
      // gap: deleting the 3 of (x, 3) gives (x, 1).
      bool first_unpaired = first % 2 == 0;
      std::int32_t partner = first_unpaired ? first - 1 : last + 1;
      if (partner >= 1 && partner <= end && fmt_is_integer_one(h.op(static_cast<std::uint32_t>(partner)))) {
        if (first_unpaired) --first;
        else ++last;
      } else {
        words.push_back(make_integer(1).ref);
      }
    }
  }
  // Counted again because the pairing steps may have moved either end.
  selected = last - first + 1;
  // Must be decided on h and the adjusted range, since the copy no longer shows that it was a
  // quotient: a/b without a is (b, -1), and the exponent is then set to 1.
  bool quotient_numerator_deleted = deletion && is_quotient(h) && first == 1 && last == 2;
  Dag copy = dag_copy_without(h, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(selected));
  if (!words.empty()) {
    // The gap opens after operand first - 1, where the removed operands began, and the loop has to
    // fill each of its words.
    copy = dag_insert_gap(copy, static_cast<std::uint32_t>(first - 1),
                          static_cast<std::uint32_t>(words.size()));
    for (std::size_t k = 0; k < words.size(); ++k)
      copy[static_cast<std::uint32_t>(first) + static_cast<std::uint32_t>(k)] = words[k];
  }
  // Deleting a quotient's numerator leaves its denominator as a plain factor.
  if (quotient_numerator_deleted && copy.length() == 3) copy.set_op(2, make_integer(1));
  if (h.type() == SUM) {
    for (std::size_t k = 0; k < words.size(); ++k) {
      std::uint32_t at = static_cast<std::uint32_t>(first) + static_cast<std::uint32_t>(k);
      // A pair with 1 as its term is turned round so that the number becomes the term. Deleting x
      // from 3*x first gives (1, 3) and after the exchange (3, 1).
      if (at % 2 == 1 && at + 1 < copy.length() && fmt_is_integer_one(copy.op(at))) {
        Word t = copy[at];
        copy[at] = copy[at + 1];
        copy[at + 1] = t;
      }
    }
  }
  bool collapsed = false;
  // Length 2 is a power that has lost its exponent, so x^2 without the 2 becomes x.
  if (copy.type() == POWER && copy.length() == 2) {
    copy = copy.op(1);
    collapsed = true;
  }
  // This must come before the selection changes below, as the path still has to lead to the old
  // holder.
  Dag expression = rebuild_along(root, &sel.path, sel.path.count, copy);
  // The new selection.
  std::int32_t stored = static_cast<std::int32_t>(words.size()) - (added_one ? 1 : 0);
  if (collapsed) {
    // The power is gone, so the selection moves to the operand that now holds the base.
    fmt_selection_up(&sel);
    sel.is_range = 1;
  } else if (!deletion && stored > 0) {
    // Selects the new operands without a 1 that was added as partner: c in the example above is
    // selected as 3 to 3.
    sel.is_range = 1;
    sel.first = first;
    sel.last = first + stored - 1;
  } else {
    // After a deletion the selection goes to the operand that moved into the gap, or to the last
    // one. An emptied holder is selected as a whole from above, or as 0 to 0 at the root.
    std::int32_t new_end = static_cast<std::int32_t>(copy.length()) - 1;
    sel.is_range = 0;
    if (new_end < 1) {
      if (sel.path.count > 0) fmt_selection_up(&sel);
      else sel.first = sel.last = 0;
    } else {
      sel.first = sel.last = first > new_end ? new_end : first;
    }
  }
  finish_result(state, result, expression, &sel);
  return 1;
}

// Checks the edit and then makes it. A return of 0 with a null message means that the edit passed
// the rules but could not be carried out; message itself may be null.
int fmt_substitute(const FmtEditState* state, FmtEditState* result, Dag new_dag,
                   const char** message) {
  const char* refusal = fmt_edit_check(state, new_dag);
  if (refusal) {
    if (message) *message = refusal;
    return 0;
  }
  if (message) *message = nullptr;
  if (fmt_selection_is_whole(state) || (state->selection.path.count == 0 &&
                                        state->selection.first == 0 && state->selection.last == -1)) {
    // fmt_edit_check gives null for a root without operands, so deletion has to be refused here as
    // well.
    if (!new_dag) {
      if (message) *message = msg::WHOLE_DELETE;
      return 0;
    }
    // The displayed root is kept as an expression sequence, so a single new DAG is wrapped and
    // then selected in full.
    Dag display = new_dag.type() == EXPSEQ ? new_dag : new_dag2(TAG_EXPSEQ, new_dag.ref);
    FmtSelection sel{};
    sel.is_range = 1;
    sel.first = 1;
    sel.last = end_of(display);
    finish_result(state, result, display, &sel);
    return 1;
  }
  return fmt_replace_operands(state, result, new_dag, true);
}

int fmt_insert(const FmtEditState* state, FmtEditState* result, Dag new_dag,
               const char** message) {
  if (message) *message = nullptr;
  if (!new_dag) return 0;
  Dag root = state->expression;
  FmtSelection sel{};
  if (!normalised(state->selection, &sel, root)) return 0;
  // From the selection upward, the first holder that takes an insertion.
  const char* refusal = nullptr;
  for (;;) {
    refusal = fmt_insert_check(&sel.path, root);
    // The climb stops at the arguments of a special call, since going on would place the object
    // beside the call in an outer sequence. This compares addresses, so fmt_insert_check must
    // return the constant itself.
    if (!refusal || refusal == msg::SPECIAL_ARGUMENTS || sel.path.count == 0) break;
    fmt_selection_up(&sel);
  }
  if (refusal) {
    if (message) *message = refusal;
    fmt_selection_release(&sel);
    return 0;
  }
  Dag h = fmt_path_walk(&sel.path, root, 0);
  bool pairs = h.type() == SUM || h.type() == PROD;
  // Without a usable last index the object goes at the end of the holder.
  std::int32_t after = sel.last < 1 ? end_of(h) : sel.last;
  if (after > end_of(h)) after = end_of(h);
  // In a sum (a, 1, b, 1) with operand 1 selected, after moves from 1 to 2, so inserting c gives
  // (a, 1, c, 1, b, 1) with operands 3 to 4 selected.
  if (pairs && after % 2 == 1) ++after;  // after the whole pair
  std::vector<Word> words;
  if (pairs) {
    words = {new_dag.ref, make_integer(1).ref};
  } else if (new_dag.type() == h.type()) {
    for (std::uint32_t i = 1; i < new_dag.length(); ++i) words.push_back(new_dag[i]);
  } else {
    words.push_back(new_dag.ref);
  }
  Dag copy = dag_insert_gap(h, static_cast<std::uint32_t>(after), static_cast<std::uint32_t>(words.size()));
  for (std::size_t k = 0; k < words.size(); ++k)
    copy[static_cast<std::uint32_t>(after + 1) + static_cast<std::uint32_t>(k)] = words[k];
  Dag expression = rebuild_along(root, &sel.path, sel.path.count, copy);
  sel.is_range = 1;
  sel.first = after + 1;
  sel.last = after + static_cast<std::int32_t>(words.size());
  finish_result(state, result, expression, &sel);
  return 1;
}

namespace {

struct Occurrence {
  std::vector<std::int32_t> path;
  std::int32_t index;
};

bool collect(void* cookie, const FmtIntVector* path, int index) {
  auto* all = static_cast<std::vector<Occurrence>*>(cookie);
  Occurrence o;
  // Stores a copy, so the record does not depend on what the search does with its vector
  // afterwards.
  o.path.assign(path->items, path->items + path->count);
  o.index = index;
  all->push_back(std::move(o));
  return false;
}

}  // namespace

// Collects all the places first and then edits a running copy of the state, so a refusal at any of
// them returns 0 with result untouched. Without an occurrence it succeeds, with the same
// expression and an empty selection.
int fmt_replace_name_all(const FmtEditState* state, FmtEditState* result, const char* name,
                         Dag new_dag, const char** message) {
  if (message) *message = nullptr;
  std::vector<Occurrence> all;
  if (fmt_name_search(state->expression, nullptr, 1, 0, name, collect, &all) < 0) return 0;
  // For these two names a unit coefficient in a sum is not drawn into the replacement; just the
  // name's own operand is replaced.
  bool pair_flag = std::strcmp(name, "%c") != 0 && std::strcmp(name, "%s") != 0;
  FmtEditState current{state->tag, state->expression, FmtSelection{}};
  // Last to first, so the paths of the earlier occurrences stay valid.
  for (std::size_t k = all.size(); k-- > 0;) {
    FmtEditState at{current.tag, current.expression, FmtSelection{}};
    for (std::int32_t i : all[k].path) fmt_vector_push(&at.selection.path, i);
    at.selection.is_range = 1;
    at.selection.first = all[k].index;
    at.selection.last = all[k].index;
    // The rules are checked for each occurrence against the expression as edited so far.
    const char* refusal = fmt_edit_check(&at, new_dag);
    if (refusal) {
      if (message) *message = refusal;
      fmt_selection_release(&at.selection);
      fmt_selection_release(&current.selection);
      return 0;
    }
    // Starts out empty because finish_result releases the selection it finds in its target.
    FmtEditState next{};
    int ok = fmt_replace_operands(&at, &next, new_dag, pair_flag);
    fmt_selection_release(&at.selection);
    if (!ok) {
      fmt_selection_release(&current.selection);
      return 0;
    }
    fmt_selection_release(&current.selection);
    // This assignment hands the path of next over to current, so next must not be released; the
    // old selection of current was released just before.
    current = next;
  }
  result->tag = state->tag;
  result->expression = current.expression;
  fmt_selection_release(&result->selection);
  // Ownership passes to the caller here, so current is not released on this way out.
  result->selection = current.selection;
  return 1;
}
