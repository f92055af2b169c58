// expand: products over sums, powers of sums, lists; the "expand/..." hand-offs and the remember
// table of the built-in.
#include "kernel/poly/expand.h"

#include <utility>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/library/library.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/poly/limits.h"
#include "kernel/poly/poly_internal.h"
#include "kernel/poly/sparse.h"
#include "kernel/proc/remember.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

// Multiplies products and integer powers of sums out into simplified sums. poly_expand dispatches
// on the node type and keeps its answers in the remember table of the built-in; products go to
// expand_prod, which gathers the expanded sums among the factors and multiplies them with
// expand_product. A power or product over the size limits goes to a library procedure, and its
// operands stay on a hand-off list while that call runs, so that a request for the same one is
// worked out here. The small helpers at the top serve the other polynomial modules too.
Dag poly_fresh_name(Dag like) {
  Dag fresh = dag_copy(like);
  fresh[1] = 0;
  fresh[2] = NULL_DAG.ref;  // without attributes: a protected name's copy must take a value
  return fresh;
}

Dag poly_sequence_of(std::initializer_list<Dag> values) {
  std::vector<Word> words;
  for (Dag v : values) words.push_back(v.ref);
  return simpl_simplify(struct_expseq_of(words));
}

Dag poly_builtin_proc(std::uint32_t n) { return name_value(eval_predefined(static_cast<PredefinedName>(n))); }

bool poly_float_flag_set() { return error_current_frame->float_flag != 0; }

// The destructor writes through error_current_frame again, so the scope has to end in the frame
// where it began.
FloatFlag::FloatFlag(bool set) : saved_(error_current_frame->float_flag) { error_current_frame->float_flag = set ? 1 : 0; }
FloatFlag::~FloatFlag() { error_current_frame->float_flag = saved_; }

// Word 0 is the header, so n elements take n + 1 words: for n = 3, indices 0 to 2 land in words 1
// to 3. The sum is formed in 64 bits so that the largest n cannot wrap before the length check.
DagArray::DagArray(std::uint32_t n)
    : size_(n), held_(new_dag_zeroed(dag_checked_length(static_cast<std::uint64_t>(n) + 1), TAG_EXPSEQ)) {
  for (std::uint32_t i = 0; i < n; ++i) set(i, make_integer(0));
}

// Copies the node as well, because set() writes in place and two arrays over one node would see
// each other's changes.
DagArray::DagArray(const DagArray& other) : size_(other.size_), held_(dag_copy(other.held_)) {}

DagArray& DagArray::operator=(const DagArray& other) {
  size_ = other.size_;
  held_ = dag_copy(other.held_);
  return *this;
}

Dag poly_one() { return make_integer(1); }
Dag poly_zero() { return make_integer(0); }
bool poly_is_one(Dag d) { return integer_is_one(d); }

namespace {

Dag expand_proc() { return poly_builtin_proc(PN_expand); }

// The products handed to "expand/bigprod" and the powers handed to "expand/bigpow" that have
// not been answered yet: when the procedure expands the same product or power again, the kernel
// works it out itself.
std::vector<std::pair<Word, Word>> products_handed_off, powers_handed_off;

// 0: not handed off; 1: handed off as (a, b); 2: as (b, a).
int handed_off(Dag a, Dag b) {
  // References are compared, not contents. With (p, q) on the list, a request for (q, p) answers
  // 2, and expand_product then swaps its operands back to the order of the hand-off; p times p
  // answers 1.
  for (const auto& [x, y] : products_handed_off) {
    if (x == a.ref && y == b.ref) return 1;
    if (x == b.ref && y == a.ref) return 2;
  }
  return 0;
}

bool power_handed_off(Dag base, Dag n) {
  for (const auto& [b, k] : powers_handed_off)
    if (b == base.ref && integer_compare(Dag(k), n) == 0) return true;
  return false;
}

class HandOff {
 public:
  // The destructor pops the last entry, whichever it is, so these objects must be destroyed in
  // reverse order of creation, as nested scopes do.
  HandOff(std::vector<std::pair<Word, Word>>& list, Dag a, Dag b) : list_(list) { list_.emplace_back(a.ref, b.ref); }
  ~HandOff() { list_.pop_back(); }
  HandOff(const HandOff&) = delete;
  HandOff& operator=(const HandOff&) = delete;

 private:
  std::vector<std::pair<Word, Word>>& list_;
};

// A positive integer power n of the SUM base: multiplied out while the SUM is small, else the
// library's.
Dag expand_sum_power(Dag base, Dag n) {
  std::int64_t k = integer_to_i64_saturating(n, INT32_MAX);
  // A two-term SUM has 5 words, so its powers up to 10 are multiplied out here (4 * 8 = 32) and
  // the 11th (4 * 9 = 36) goes to the library.
  if (static_cast<std::int64_t>(base.length() - 1) * (k - 2) <= EXPAND_POWER_WORDS) {
    GcRoot power(base);
    for (std::int64_t i = 1; i < k; ++i) power = expand_product(base, power);
    return power;
  }
  if (!power_handed_off(base, n)) {
    HandOff hand_off(powers_handed_off, base, n);
    return simpl_simplify(call_system_function("expand/", "bigpow", poly_sequence_of({base, n})));
  }
  // Handed back by "expand/bigpow": by the multinomial formula, else by its repeated products.
  if (Dag r = sparse_power(base, k)) return r;
  GcRoot power(base);
  for (std::int64_t i = 2; i <= k; ++i) power = expand_product(power, base);
  return power;
}

Dag expand_prod(Dag e) {
  // The factors are sorted into four parts: expanded sums multiplied together, the first list, the
  // other lists, and the rest, which stays in product. For x*(a + b)*(c + d), sums ends as a*c +
  // a*d + b*c + b*d, product as x, and the last steps multiply the two.
  GcRoot product(e), sums(poly_one()), first_list(poly_one()), other_lists(poly_one());
  bool copied = false;
  for (std::uint32_t i = 1; i < e.length(); i += 2) {
    Dag base = poly_expand(product.get().op(i));
    Dag exponent = product.get().op(i + 1);
    GcRoot held(base);
    if (base.type() == SUM && exponent.type() == INTPOS && !poly_is_one(exponent)) {
      base = expand_sum_power(base, exponent);
      exponent = poly_one();
    }
    bool removed = poly_is_one(exponent) && (base.type() == SUM || base.type() == LIST);
    if (removed && base.type() == SUM) {
      sums = poly_is_one(sums) ? base : expand_product(sums, base);
    } else if (removed) {
      if (poly_is_one(first_list)) first_list = base;
      else other_lists = poly_is_one(other_lists) ? base : simpl_simplify(prod_merge(other_lists, base));
    }
    // A factor taken out leaves 1^1 in its slot, so the node keeps its length while the loop walks
    // it; the simplification after the loop clears these.
    if (removed) base = exponent = poly_one();
    if (base != product.get().op(i) || exponent != product.get().op(i + 1)) {
      if (!copied) product = dag_copy(product);
      copied = true;
      product.get().set_op(i, base);
      product.get().set_op(i + 1, exponent);
    }
  }
  GcRoot result(copied ? simpl_simplify(product) : e);
  if (!poly_is_one(sums)) result = poly_is_one(result) ? sums.get() : expand_product(result, sums);
  if (!poly_is_one(first_list))
    result = poly_is_one(result) ? first_list.get() : expand_list_product(first_list, result);
  if (!poly_is_one(other_lists))
    result = poly_is_one(result) ? other_lists.get() : simpl_simplify(prod_merge(result, other_lists));
  return result;
}

// Every operand expanded, the node copied on its first change; words from `first`, `step` apart.
Dag expand_operands(Dag e, std::uint32_t first, std::uint32_t last, std::uint32_t step) {
  GcRoot r(e);
  bool copied = false;
  for (std::uint32_t i = first; i <= last; i += step) {
    if (r.get()[i] == 0) continue;
    Dag x = poly_expand(r.get().op(i));
    if (x == r.get().op(i)) continue;
    if (!copied) r = dag_copy(r);
    copied = true;
    r.get().set_op(i, x);
  }
  return copied ? simpl_simplify(r) : e;
}

bool has_option(Dag proc, Dag option) {
  Dag options = proc.op(3);
  if (!options) return false;
  if (options.type() != EXPSEQ) return options == option;
  for (std::uint32_t i = 1; i < options.length(); ++i)
    if (options.op(i) == option) return true;
  return false;
}

Dag expand_function(Dag e) {
  Dag head = e.op(1);
  Dag args = e.op(2) ? e.op(2) : NULL_DAG;
  // For the head PN_atat(f, 2) applied to x, the procedure receives the sequence f, 2, x.
  if (head.type() == FUNCTION && head.op(1) == eval_predefined(PN_atat) && struct_seq_size(head.op(2)) == 2) {
    std::vector<Word> words{struct_seq_at(head.op(2), 1).ref, struct_seq_at(head.op(2), 2).ref};
    for (std::uint32_t i = 1; i <= eval_seq_count(args); ++i) words.push_back(args[i]);
    return simpl_simplify(call_system_function("expand/", "atatsign", simpl_simplify(struct_expseq_of(words))));
  }
  if (head.type() == NAME || head.type() == TABLEREF) {
    Dag r = call_extension("expand/", head, args);
    if (r && !dag_is_null_value(r)) return simpl_simplify(r);
  }
  return e;
}

}  // namespace

// expand(e, keep...): each kept expression stands in as a fresh copy of the name O.
Dag builtin_expand(BuiltinCall& c) {
  if (eval_seq_count(c.args) == 1) return poly_expand(c.args.op(1));
  // Expanding (a + b)*(c + d) while keeping a + b works on O*(c + d), gives O*c + O*d, and the
  // second substitution turns this into (a + b)*c + (a + b)*d.
  std::vector<Word> there, back;
  for (std::uint32_t i = 2; i <= eval_seq_count(c.args); ++i) {
    Dag stand_in = poly_fresh_name(eval_predefined(PN_O));
    there.push_back(new_dag3(TAG_EQUATION, c.args[i], stand_in.ref).ref);
    back.push_back(new_dag3(TAG_EQUATION, stand_in.ref, c.args[i]).ref);
  }
  GcRoot to(struct_expseq_of(there)), from(struct_expseq_of(back));
  GcRoot frozen(simpl_simplify(struct_subs(to, c.args.op(1))));
  GcRoot expanded(poly_expand(frozen));
  return simpl_simplify(struct_subs(from, expanded));
}

Dag poly_expand(Dag e) {
  error_check_recursion_depth();
  std::uint32_t t = e.type();
  // The test relies on the order of the type tags: types below DCOLON come back as they are.
  if (t < DCOLON || is_simple_term(e)) return e;
  if (t != EXPSEQ)
    if (Dag r = remember_lookup(expand_proc(), e)) return r;
  GcRoot held(e);
  Dag r;
  switch (t) {
    case POWER:
      r = simpl_simplify(call_system_function("expand/", "power", poly_sequence_of({e.op(1), e.op(2)})));
      break;
    case PROD:
      r = expand_prod(e);
      break;
    case SERIES: {
      GcRoot s(e);
      bool copied = false;
      // Word 1 is the variable, then come pairs of coefficient and exponent. The steps 1, 2, 4, 6
      // skip the exponents, which are bare numbers and not DAG references.
      for (std::uint32_t i = 1; i < e.length(); i = i == 1 ? 2 : i + 2) {
        Dag x = poly_expand(s.get().op(i));
        if (x == s.get().op(i)) continue;
        if (!copied) s = dag_copy(s);
        copied = true;
        s.get().set_op(i, x);
      }
      r = copied ? simpl_simplify(s) : e;
      break;
    }
    case SUM:
      r = expand_operands(e, 1, e.length() - 1, 2);
      break;
    case EQUATION: case INEQUAT: case LESSEQ: case LESSTHAN:
      r = expand_operands(e, 1, 2, 1);
      break;
    case EXPSEQ:
      return expand_operands(e, 1, e.length() - 1, 1);
    case LIST: case SET:
      r = expand_operands(e, 1, 1, 1);
      break;
    case FUNCTION:
      r = expand_function(e);
      break;
    case PROC:
      if (!has_option(e, eval_predefined(PN_operator_name))) return e;
      r = simpl_simplify(call_system_function("expand/", "operator", poly_sequence_of({e})));
      break;
    case DCOLON: {
      Dag left = poly_expand(e.op(1));
      r = left == e.op(1) ? e : simpl_simplify(new_dag3(TAG_DCOLON, left.ref, e[2]));
      break;
    }
    default:
      return e;
  }
  // A result worked out under the float flag is not stored, since later calls without the flag
  // would receive it.
  if (!poly_float_flag_set()) remember_store(expand_proc(), e, r);
  return r;
}

Dag expand_product(Dag a, Dag b) {
  GcRoot ha(a), hb(b);
  Dag sa = a.type() == SUM ? a : new_dag3(TAG_SUM, a.ref, poly_one().ref);
  GcRoot hsa(sa);
  Dag sb = b.type() == SUM ? b : new_dag3(TAG_SUM, b.ref, poly_one().ref);
  GcRoot hsb(sb);
  std::int64_t la = sa.length(), lb = sb.length();
  // Two SUMs of 25 terms have 51 words: 46 * 46 = 2116 and 51 * 51 = 2601 pass both limits, while
  // 24 terms (49 words, 2401) do not. A two-term SUM makes the first factor 0, so it is multiplied
  // here however long its partner is.
  bool large = (la - 5) * (lb - 5) > EXPAND_PRODUCT_EXCESS && la * lb > EXPAND_PRODUCT_WORDS;
  int order = large ? handed_off(a, b) : 0;
  if (large && order == 0) {
    HandOff hand_off(products_handed_off, a, b);
    return simpl_simplify(call_system_function("expand/", "bigprod", poly_sequence_of({a, b})));
  }
  // Two words for a pair of terms and one for the header: 3 terms by 2 terms gives 6 * 4 / 2 + 1 =
  // 13.
  std::uint64_t words = static_cast<std::uint64_t>(la - 1) * static_cast<std::uint64_t>(lb - 1) / 2 + 1;
  // Polynomials in names go through the packed product; a large one, handed back by
  // "expand/bigprod", with the terms of the shorter operand outside as that procedure took them.
  bool in_pieces = large || words > DAG_MAX_LENGTH;
  if (Dag r = order == 2 ? sparse_product(sb, sa, SparseOuter::shorter, in_pieces)
                         : sparse_product(sa, sb, large ? SparseOuter::shorter : SparseOuter::first, in_pieces))
    return r;
  // Partial sums are folded whenever a block would outgrow a DAG.
  GcRoot folded(poly_zero());
  GcRoot block(new_dag_zeroed(dag_checked_length(std::min<std::uint64_t>(words, DAG_MAX_LENGTH)), TAG_SUM));
  std::uint32_t filled = 1;
  for (std::int64_t i = 1; i < la; i += 2) {
    for (std::int64_t j = 1; j < lb; j += 2) {
      Dag t = sa.op(static_cast<std::uint32_t>(i)), u = sb.op(static_cast<std::uint32_t>(j));
      Dag term = prod_merge(t, u);
      Dag coefficient = number_multiply(sa.op(static_cast<std::uint32_t>(i + 1)), sb.op(static_cast<std::uint32_t>(j + 1)));
      // Merging can create something to expand: (a + b)^(1/2) times (a + b)^(3/2) becomes (a +
      // b)^2. The coefficient is rooted meanwhile because poly_expand can call the library.
      if (!is_simple_term(t) && !dag_is_number(t)) {
        GcRoot c(coefficient);
        term = poly_expand(simpl_simplify(term));
        coefficient = c;
      }
      if (filled + 2 > block.get().length()) {
        folded = simpl_simplify(new_dag5(TAG_SUM, folded.get().ref, poly_one().ref, simpl_simplify(block).ref, poly_one().ref));
        block = new_dag_zeroed(block.get().length(), TAG_SUM);
        filled = 1;
      }
      block.get()[filled] = term.ref;
      block.get()[filled + 1] = coefficient.ref;
      filled += 2;
    }
  }
  std::uint32_t length = block.get().length();
  if (filled < length) dag_shrink(block, length, filled);
  // A zero here means that no block was folded or that the folded part cancelled; in both cases
  // the block is the whole answer.
  if (integer_is_zero(folded)) return simpl_simplify(block);
  return simpl_simplify(new_dag5(TAG_SUM, folded.get().ref, poly_one().ref, block.get().ref, poly_one().ref));
}

Dag expand_list_product(Dag a, Dag b) {
  // Two lists are not multiplied element by element. Below this line one operand has to be a LIST,
  // for b is taken as the list when a is not one.
  if (a.type() == LIST && b.type() == LIST) return simpl_simplify(prod_merge(a, b));
  Dag list = a.type() == LIST ? a : b, other = a.type() == LIST ? b : a;
  GcRoot hl(list), ho(other);
  Dag elements = list.op(1);
  GcRoot r(new_dag_zeroed(elements.length(), TAG_EXPSEQ));
  for (std::uint32_t i = 1; i < elements.length(); ++i) r.get().set_op(i, expand_product(elements.op(i), other));
  return simpl_simplify(new_dag2(TAG_LIST, simpl_simplify(r).ref));
}

