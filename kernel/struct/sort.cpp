// sort: lists by number, by characters, by address or by a user's comparison (a new list), and
// the terms of polynomials by total degree or purely lexicographically (in place: the order of
// pairs is no part of a SUM's or PROD's identity, so every occurrence prints sorted).
#include <algorithm>
#include <cstdint>
#include <utility>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "kernel/core/dag_services.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/messages.h"
#include "kernel/struct/struct.h"
#include "kernel/struct/struct_internal.h"

namespace {

using namespace struct_messages;

[[noreturn]] void invalid_sort() { kernel_error(sort_invalid_arguments); }

// ---- Lists ----

enum class Order { numeric, lexicographic, user };

struct ListOrder {
  Order order;
  Dag function;  // the user's comparison
};

bool is_symbolic(Dag d) { return d.type() == NAME || d.type() == STRING; }

bool all_elements(const std::vector<Word>& xs, bool (*test)(Dag)) {
  return std::all_of(xs.begin(), xs.end(), [test](Word w) { return test(Dag(w)); });
}

bool number_element(Dag d) { return dag_is_number(d); }

// Whether a may come before b.
bool before_or_equal(const ListOrder& o, Word a, Word b) {
  switch (o.order) {
    case Order::numeric:
      return number_compare(Dag(a), Dag(b)) <= 0;
    case Order::lexicographic:
      return std::strcmp(names_symbol_text(Dag(a)), names_symbol_text(Dag(b))) <= 0;
    case Order::user:
      break;
  }
  Dag r = struct_call_quoted(o.function, new_dag3(TAG_EXPSEQ, a, b));
  if (r == eval_predefined(PN_true_name)) return true;
  if (r == eval_predefined(PN_false_name)) return false;
  kernel_error(sort_boolean_function);
}

// Top-down merge sort of xs[lo, hi): stable, and two sorted halves already in order are joined
// without merging.
void merge_sort(const ListOrder& o, std::vector<Word>& xs, std::vector<Word>& scratch, std::size_t lo,
                std::size_t hi) {
  std::size_t n = hi - lo;
  if (n < 2) return;
  if (n == 2) {
    if (!before_or_equal(o, xs[lo], xs[lo + 1])) std::swap(xs[lo], xs[lo + 1]);
    return;
  }
  std::size_t mid = lo + n / 2;
  merge_sort(o, xs, scratch, lo, mid);
  merge_sort(o, xs, scratch, mid, hi);
  if (before_or_equal(o, xs[mid - 1], xs[mid])) return;
  std::size_t i = lo, j = mid, k = lo;
  while (i < mid && j < hi) scratch[k++] = before_or_equal(o, xs[i], xs[j]) ? xs[i++] : xs[j++];
  while (i < mid) scratch[k++] = xs[i++];
  while (j < hi) scratch[k++] = xs[j++];
  std::copy(scratch.begin() + static_cast<std::ptrdiff_t>(lo), scratch.begin() + static_cast<std::ptrdiff_t>(hi),
            xs.begin() + static_cast<std::ptrdiff_t>(lo));
}

// Integers of up to four base-10000 digits (below 10^16) are exact machine keys.
constexpr std::uint32_t MACHINE_KEY_INTEGER_LENGTH = 5;

// When every element is such an integer, the numeric order sorts machine keys instead of
// comparing DAGs; equal keys are one shared integer, and the sort is stable anyway.
bool sort_small_integers(std::vector<Word>& xs) {
  std::vector<std::pair<std::int64_t, Word>> keyed;
  keyed.reserve(xs.size());
  for (Word w : xs) {
    Dag d(w);
    if (!dag_is_integer(d) || d.length() > MACHINE_KEY_INTEGER_LENGTH) return false;
    keyed.emplace_back(integer_to_i64_saturating(d, INT64_MAX), w);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = keyed[i].second;
  return true;
}

Dag list_of(const std::vector<Word>& xs) { return simpl_simplify(new_dag2(TAG_LIST, struct_expseq_of(xs).ref)); }

Dag sort_list(const BuiltinCall& c) {
  Dag list = c.args.op(1);
  Dag seq = list.op(1);
  if (seq.type() != EXPSEQ) system_error(set_sort_expseq);
  std::vector<Word> xs(seq.words() + 1, seq.words() + seq.length());
  if (xs.size() < 2) return list_of(xs);
  bool by_address = false;
  ListOrder o{Order::user, DAG_NULLREF};
  if (eval_seq_count(c.args) == 1) {
    if (all_elements(xs, number_element)) {
      o.order = Order::numeric;
    } else if (all_elements(xs, is_symbolic)) {
      o.order = Order::lexicographic;
    } else {
      by_address = true;
    }
  } else {
    Dag ord = c.args.op(2);
    const char* text = ord.type() == NAME ? names_symbol_text(ord) : "";
    if (std::strcmp(text, "address") == 0) {
      by_address = true;
    } else if (std::strcmp(text, "<") == 0 || std::strcmp(text, "numeric") == 0) {
      if (!all_elements(xs, number_element)) invalid_sort();
      o.order = Order::numeric;
    } else if (std::strcmp(text, "lexorder") == 0 || std::strcmp(text, "string") == 0) {
      if (!all_elements(xs, is_symbolic)) invalid_sort();
      o.order = Order::lexicographic;
    } else {
      o.function = ord;
    }
  }
  if (by_address) {
    // Duplicates are kept; a list already in strictly increasing order is left as it is.
    if (!std::is_sorted(xs.begin(), xs.end(), std::less_equal<Word>())) std::sort(xs.begin(), xs.end());
  } else if (o.order != Order::numeric || !sort_small_integers(xs)) {
    std::vector<Word> scratch(xs.size());
    merge_sort(o, xs, scratch, 0, xs.size());
  }
  return list_of(xs);
}

// ---- Polynomials ----

enum class MonomialOrder { tdeg, plex };

struct PolySort {
  std::vector<Word> variables;
  MonomialOrder order;
  std::unordered_set<Word> done;  // shared nodes are sorted once
};

// 1-based position in the variable list, 0 for anything else.
std::size_t variable_position(const PolySort& s, Word base) {
  auto it = std::find(s.variables.begin(), s.variables.end(), base);
  return it == s.variables.end() ? 0 : static_cast<std::size_t>(it - s.variables.begin()) + 1;
}

// The factors of a term: its PROD's pairs, or the term itself with exponent 1.
struct Factors {
  const Word* pairs;
  std::size_t count;
  Word single[2];
};

Factors factors_of(Dag term) {
  Factors f{};
  if (term.type() == PROD) {
    f.pairs = term.words() + 1;
    f.count = (term.length() - 1) / 2;
  } else {
    f.single[0] = term.ref;
    f.single[1] = make_integer(1).ref;
    f.pairs = f.single;
    f.count = 1;
  }
  return f;
}

// The sum of the exponents from factor `from` on.
Dag total_degree(const Factors& f, std::size_t from) {
  Dag sum = make_integer(0);
  for (std::size_t i = from; i < f.count; ++i) sum = number_add(sum, Dag(f.pairs[2 * i + 1]));
  return sum;
}

// The same in machine arithmetic when every exponent is a one-word positive integer (the usual
// case, and no DAG is made for it).
bool small_total(const Factors& f, std::size_t from, std::int64_t* total) {
  for (std::size_t i = from; i < f.count; ++i) {
    Dag e(f.pairs[2 * i + 1]);
    if (e.shape() != SHAPE_ONE_WORD_INTPOS) return false;
    *total += e[1];
  }
  return true;
}

// -1, 0 or 1 as s is lower than, equal to or higher than t in the monomial order. The variable
// factors of a sorted PROD come last, in variable order.
int monomial_compare(const PolySort& s, Dag a, Dag b) {
  Factors fa = factors_of(a), fb = factors_of(b);
  std::size_t ia = 0, ib = 0;
  while (ia < fa.count && variable_position(s, fa.pairs[2 * ia]) == 0) ++ia;
  while (ib < fb.count && variable_position(s, fb.pairs[2 * ib]) == 0) ++ib;
  bool va = ia < fa.count, vb = ib < fb.count;
  if (!va || !vb) return va ? 1 : vb ? -1 : 0;
  if (s.order == MonomialOrder::tdeg) {
    std::int64_t ta = 0, tb = 0;
    if (small_total(fa, ia, &ta) && small_total(fb, ib, &tb)) {
      if (ta != tb) return ta < tb ? -1 : 1;
    } else {
      int c = number_compare(total_degree(fa, ia), total_degree(fb, ib));
      if (c != 0) return c;
    }
  }
  for (; ia < fa.count && ib < fb.count; ++ia, ++ib) {
    std::size_t pa = variable_position(s, fa.pairs[2 * ia]), pb = variable_position(s, fb.pairs[2 * ib]);
    if (pa != pb) return pa < pb ? 1 : -1;
    int c = number_compare(Dag(fa.pairs[2 * ia + 1]), Dag(fb.pairs[2 * ib + 1]));
    if (c != 0) return c;
  }
  if (ia < fa.count) return 1;
  if (ib < fb.count) return -1;
  return 0;
}

void sort_pairs_of_prod(const PolySort& s, Dag p) {
  std::size_t n = (p.length() - 1) / 2;
  Word* w = p.words() + 1;
  // Adjacent exchanges from the end: stable, and cheap for the few factors of a term.
  for (std::size_t i = 1; i < n; ++i)
    for (std::size_t j = i; j > 0 && variable_position(s, w[2 * (j - 1)]) > variable_position(s, w[2 * j]); --j) {
      std::swap(w[2 * (j - 1)], w[2 * j]);
      std::swap(w[2 * (j - 1) + 1], w[2 * j + 1]);
    }
}

// Descending monomial order by a Shell sort over the pairs (gaps 1, 4, 13, 40, ... pairs).
void sort_pairs_of_sum(const PolySort& s, Dag p) {
  std::size_t n = (p.length() - 1) / 2;
  Word* w = p.words() + 1;
  std::size_t gap = 1;
  while (gap < n) gap = 3 * gap + 1;
  while (gap > 1) {
    gap /= 3;
    for (std::size_t i = gap; i < n; ++i) {
      Word term = w[2 * i], coefficient = w[2 * i + 1];
      std::size_t j = i;
      while (j >= gap && monomial_compare(s, Dag(w[2 * (j - gap)]), Dag(term)) < 0) {
        w[2 * j] = w[2 * (j - gap)];
        w[2 * j + 1] = w[2 * (j - gap) + 1];
        j -= gap;
      }
      w[2 * j] = term;
      w[2 * j + 1] = coefficient;
    }
  }
}

void sort_polynomial(PolySort& s, Dag e) {
  switch (e.type()) {
    case INTNEG:
    case INTPOS:
    case RATIONAL:
    case FLOAT:
    case STRING:
    case NAME:
    case TABLEREF:
    case HFARRAY:
      return;
    case DCOLON:
    case POWER:
    case FUNCTION:
    case EQUATION:
    case INEQUAT:
    case LESSEQ:
    case LESSTHAN:
    case EXPSEQ:
    case LIST:
    case RANGE:
    case SET:
    case PROD:
    case SUM:
      break;
    default:
      invalid_sort();
  }
  if (!s.done.insert(e.ref).second) return;
  error_check_recursion_depth();
  std::uint32_t step = e.type() == PROD || e.type() == SUM ? 2 : 1;
  for (std::uint32_t i = 1; i < e.length(); i += step)
    if (e[i] != 0) sort_polynomial(s, e.op(i));
  if (e.type() == PROD) sort_pairs_of_prod(s, e);
  if (e.type() == SUM) sort_pairs_of_sum(s, e);
}

Dag sort_polynomial_call(const BuiltinCall& c) {
  std::uint32_t n = eval_seq_count(c.args);
  Dag p = c.args.op(1);
  PolySort s{{}, MonomialOrder::tdeg, {}};
  Dag vars = n >= 2 ? c.args.op(2) : simpl_simplify(new_dag2(TAG_SET, indets_collect(p).ref));
  if (vars.type() == LIST || vars.type() == SET) {
    Dag seq = vars.op(1);
    s.variables.assign(seq.words() + 1, seq.words() + seq.length());
  } else {
    s.variables.push_back(vars.ref);
  }
  for (Word v : s.variables)
    if (dag_is_number(Dag(v)) || Dag(v).type() == SUM || Dag(v).type() == PROD) invalid_sort();
  if (n == 3) {
    Dag order = c.args.op(3);
    if (order.type() == NAME && std::strcmp(names_symbol_text(order), "plex") == 0) {
      s.order = MonomialOrder::plex;
    } else if (!(order.type() == NAME && std::strcmp(names_symbol_text(order), "tdeg") == 0)) {
      invalid_sort();
    }
  }
  sort_polynomial(s, p);
  return p;
}

}  // namespace

Dag builtin_sort(BuiltinCall& c) {
  if (c.args.op(1).type() == LIST) {
    if (eval_seq_count(c.args) == 3) invalid_sort();
    return sort_list(c);
  }
  return sort_polynomial_call(c);
}

