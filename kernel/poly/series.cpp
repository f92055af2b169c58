// The series engine: sums, products and integer powers expanded here, functions and general
// powers through the "series/" library procedures, results remembered by the built-in series.
#include "kernel/poly/series.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/library/library.h"
#include "kernel/numbers/float.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/messages.h"
#include "kernel/numbers/rational.h"
#include "kernel/poly/normal.h"
#include "kernel/proc/remember.h"
#include "kernel/simpl/series.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"
#include "kernel/toplevel/services.h"

namespace {

// Expands expressions into truncated power series: coefficient and exponent pairs in ascending
// order, ended by an order term where terms were cut off. builtin_series reads the arguments and
// binds Order, series_driver moves the expansion point to 0, and series_expand recurses over the
// expression with n, the highest exponent kept, using the remember table of series. Sums, products
// and small powers are worked out on PairLists; functions and other powers go to library
// procedures. A FAIL travels up as a value to the driver, which then calls "series/fracpower".
constexpr char order_not_integer[] = "Order can only be assigned an integer";
constexpr char series_power_not_series[] = "series/power must return a series";
constexpr char polyn_not_series[] = "polyn did not return a series";
constexpr char invalid_for_series[] = "invalid expression for series";
constexpr char testzero_not_boolean[] = "Testzero should return a boolean";
constexpr char no_taylor_expansion[] = "does not have a taylor expansion, try series()";

Dag zero() { return make_integer(0); }
Dag one() { return make_integer(1); }

// Exponents are added in 64 bits and pass through here, so an overflow becomes an error and not a
// wrapped exponent.
std::int32_t checked_exponent(std::int64_t k) {
  if (k > INT32_MAX || k < INT32_MIN) kernel_error(number_messages::too_large_in_context);
  return static_cast<std::int32_t>(k);
}

// ---- Pairs while a series is being built ----

struct SeriesPair {
  Dag c;
  std::int32_t k;
};

// The coefficients are held as collector roots: building a series can run library code
// (extensions, Testzero, Normalizer) that collects.
class PairList {
 public:
  void add(Dag c, std::int32_t k) {
    held_.emplace_back(c);
    pairs_.push_back({c, k});
  }
  std::size_t size() const { return pairs_.size(); }
  bool empty() const { return pairs_.empty(); }
  const SeriesPair& operator[](std::size_t i) const { return pairs_[i]; }
  // Callers may reorder the pairs, as normalize does, since held_ is there to keep the DAGs alive
  // and its order has no meaning. A coefficient put in through this reference would not be rooted;
  // add() does that.
  std::vector<SeriesPair>& pairs() { return pairs_; }

  Dag to_series(Dag x) const {
    // The words run x, c, k, c, k; an exponent is a bare word, not an integer DAG.
    std::vector<Word> words{x.ref};
    for (const SeriesPair& p : pairs_) {
      words.push_back(p.c.ref);
      words.push_back(static_cast<Word>(p.k));
    }
    return dag_of_words(TAG_SERIES, words);
  }

 private:
  std::vector<SeriesPair> pairs_;
  std::deque<GcRoot> held_;
};

PairList pairs_of(Dag s) {
  PairList p;
  for (std::uint32_t i = 0; i < series_pair_count(s); ++i) p.add(series_coefficient(s, i), series_exponent(s, i));
  return p;
}

Dag series_of_one_pair(Dag x, Dag c, std::int32_t k) {
  return new_dag4(TAG_SERIES, x.ref, c.ref, static_cast<Word>(k));
}

bool float_flag() { return error_current_frame->float_flag != 0; }

// Sums the coefficients from index from up to but not including to, which must not be an empty
// range. Numbers are added at once; otherwise an unsimplified SUM goes back, which normalize
// simplifies.
Dag coefficient_sum(const std::vector<SeriesPair>& pairs, std::size_t from, std::size_t to) {
  if (to - from == 1) return pairs[from].c;
  bool numeric = true;
  for (std::size_t i = from; i < to && numeric; ++i) numeric = dag_is_number(pairs[i].c);
  if (numeric) {
    Dag sum = pairs[from].c;
    for (std::size_t i = from + 1; i < to; ++i) sum = number_add(sum, pairs[i].c);
    return sum;
  }
  std::vector<Word> words;
  for (std::size_t i = from; i < to; ++i) {
    words.push_back(pairs[i].c.ref);
    words.push_back(one().ref);
  }
  return dag_of_words(TAG_SUM, words);
}

// Sorts by exponent, adds up equal exponents, drops zero coefficients and stops with an order term
// at the first exponent that lies beyond n or carries one. With n = 2 the pairs (a, 1), (b, 0),
// (c, 1), (d, 3) become (b, 0), (a + c, 1) and an order term at 3.
PairList normalize(PairList& in, std::int32_t n) {
  std::vector<SeriesPair>& pairs = in.pairs();
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const SeriesPair& a, const SeriesPair& b) { return a.k < b.k; });
  PairList out;
  for (std::size_t i = 0; i < pairs.size();) {
    std::size_t j = i;
    bool ends = pairs[i].k > n;
    for (; j < pairs.size() && pairs[j].k == pairs[i].k; ++j)
      if (series_is_order_term(pairs[j].c)) ends = true;
    if (ends) {
      out.add(toplevel_order_term_one, pairs[i].k);
      break;
    }
    Dag c = coefficient_sum(pairs, i, j);
    if (float_flag()) c = evalf(c);
    c = simpl_simplify(c);
    // The comparison needs the simplified coefficient: a sum that cancels has become 0 by now.
    if (c != zero()) out.add(c, pairs[i].k);
    i = j;
  }
  return out;
}

Dag negated(Dag c) {
  return dag_is_number(c) ? number_negate(c) : simpl_simplify(new_dag3(TAG_SUM, c.ref, make_integer(-1).ref));
}

Dag quotient(Dag a, Dag b) {
  if (dag_is_number(a) && dag_is_number(b) && b.type() != FLOAT && a.type() != FLOAT)
    return simpl_simplify(number_multiply(a, number_power_int(b, -1)));
  return simpl_simplify(new_dag5(TAG_PROD, a.ref, one().ref, b.ref, make_integer(-1).ref));
}

bool is_rational_number(Dag c) { return c.type() == INTPOS || c.type() == INTNEG || c.type() == RATIONAL; }

// The least common multiple of the denominators of the rational coefficients of s, and each
// coefficient times it (order terms stay as they are).
Dag common_denominator(const PairList& s, std::vector<Dag>* scaled) {
  // For denominators 4 and 6: l is 4, then gcd 2 leaves the factor 3 and l becomes 12; 1/4 and 5/6
  // are scaled to 3 and 10.
  Dag l = one();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i].c.type() != RATIONAL) continue;
    Dag d = s[i].c.op(2);
    Dag g = integer_gcd(l, d);
    Dag q;
    integer_divrem(d, g, &q);
    l = integer_multiply(l, q);
  }
  for (std::size_t i = 0; i < s.size(); ++i) {
    Dag c = s[i].c;
    if (series_is_order_term(c)) {
      // A null entry marks the order term and keeps the indices of scaled equal to those of s.
      scaled->push_back(Dag());
    } else if (c.type() == RATIONAL) {
      Dag q;
      integer_divrem(l, c.op(2), &q);
      scaled->push_back(integer_multiply(c.op(1), q));
    } else {
      scaled->push_back(integer_multiply(c, l));
    }
  }
  return l;
}

// multiply() for rational coefficients: the products summed as integers over the product of
// the two common denominators, each coefficient reduced once; the same pairs as the general
// path gives, which forms every product and adds fractions. False (nothing done) when a
// coefficient is not rational or the exponents spread too far.
bool multiply_rational(const PairList& s, const PairList& t, std::int32_t n, PairList* out) {
  if (float_flag() || s.empty() || t.empty()) return false;
  for (const PairList* p : {&s, &t})
    for (std::size_t i = 0; i < p->size(); ++i)
      if (!series_is_order_term((*p)[i].c) && !is_rational_number((*p)[i].c)) return false;
  // The order term: the least exponent of a product beyond n or with an order term in it.
  std::int64_t end = INT64_MAX;
  // Exponents in t ascend, so the first hit in a row is its least and the row can stop. For 1 + x
  // + O(x^2) squared, the rows hit at 2, 3 and 2, and end is 2.
  for (std::size_t i = 0; i < s.size(); ++i)
    for (std::size_t j = 0; j < t.size(); ++j) {
      std::int64_t k = std::int64_t{s[i].k} + t[j].k;
      if (k > n || series_is_order_term(s[i].c) || series_is_order_term(t[j].c)) {
        end = std::min(end, k);
        break;
      }
    }
  // Slot i of sum stands for the exponent low + i. When even the lowest product is beyond n, high
  // is below low and the array stays empty: x^3 times x^3 with n = 4 gives low 6, high 4.
  std::int64_t low = std::int64_t{s[0].k} + t[0].k;
  std::int64_t high = std::min<std::int64_t>(end - 1, n);
  constexpr std::int64_t SPREAD_MAX = 1 << 20;
  // The array has a slot for every exponent from low to high, so a wide gap between exponents
  // would waste memory; such input takes the general path.
  if (high - low > SPREAD_MAX) return false;
  std::vector<Dag> a, b;
  Dag la = common_denominator(s, &a), lb = common_denominator(t, &b);
  std::vector<Dag> sum(static_cast<std::size_t>(std::max<std::int64_t>(high - low + 1, 0)), Dag());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (check_interrupt()) raise_interrupted();
    if (!a[i]) continue;
    for (std::size_t j = 0; j < t.size(); ++j) {
      std::int64_t k = std::int64_t{s[i].k} + t[j].k;
      if (!b[j] || k > high) break;
      Dag& slot = sum[static_cast<std::size_t>(k - low)];
      Dag p = integer_multiply(a[i], b[j]);
      slot = slot ? integer_add(slot, p) : p;
    }
  }
  Dag l = integer_multiply(la, lb);
  for (std::size_t i = 0; i < sum.size(); ++i) {
    if (!sum[i] || integer_is_zero(sum[i])) continue;
    out->add(quotient(sum[i], l), checked_exponent(low + static_cast<std::int64_t>(i)));
  }
  if (end != INT64_MAX) out->add(toplevel_order_term_one, checked_exponent(end));
  return true;
}

PairList multiply(const PairList& s, const PairList& t, std::int32_t n) {
  PairList fast;
  if (multiply_rational(s, t, n, &fast)) return fast;
  PairList product;
  for (std::size_t i = 0; i < s.size(); ++i) {
    for (std::size_t j = 0; j < t.size(); ++j) {
      std::int32_t k = checked_exponent(std::int64_t{s[i].k} + t[j].k);
      if (k > n || series_is_order_term(s[i].c) || series_is_order_term(t[j].c)) {
        // One order term stands for the rest of the row, whose exponents are higher.
        product.add(toplevel_order_term_one, k);
        break;
      }
      product.add(prod_merge(s[i].c, t[j].c), k);
    }
  }
  return normalize(product, n);
}

PairList divide(const PairList& s, const PairList& t, std::int32_t n) {
  // Leading coefficients that test as zero are passed over, because the quotient is formed with
  // the first non-zero one; if none remains before the order term, that is a division by zero.
  std::size_t lead = 0;
  while (lead < t.size() && !series_is_order_term(t[lead].c) && series_testzero(t[lead].c)) ++lead;
  if (lead == t.size() || series_is_order_term(t[lead].c)) kernel_error(number_messages::division_by_zero);
  PairList q;
  if (s.empty()) return q;
  PairList r;
  // Long division, with r as the remainder. For 1/(1 - x) and n = 2: r starts as 1, three steps
  // move its exponent up by one and add 1, x and x^2 to q; then r is the order term at 3, and q
  // ends with an order term at 3.
  for (std::size_t i = 0; i < s.size(); ++i) r.add(s[i].c, s[i].k);
  const SeriesPair& first = t[lead];
  std::int32_t d = 0;
  while (!r.empty() && !series_is_order_term(r[0].c) &&
         (d = checked_exponent(std::int64_t{r[0].k} - first.k)) <= n) {
    if (check_interrupt()) raise_interrupted();
    Dag qc = quotient(r[0].c, first.c);
    q.add(qc, d);
    Dag minus_q = series_normalizer(negated(qc));
    GcRoot keep(minus_q);
    PairList next;
    // Starts at 1: the leading term cancels by the choice of qc and is dropped without being
    // worked out.
    for (std::size_t i = 1; i < r.size(); ++i) next.add(r[i].c, r[i].k);
    for (std::size_t j = lead + 1; j < t.size(); ++j) {
      std::int32_t k = checked_exponent(std::int64_t{d} + t[j].k);
      next.add(series_is_order_term(t[j].c) ? toplevel_order_term_one : prod_merge(minus_q, t[j].c), k);
    }
    r = normalize(next, n);
  }
  // A remainder left over means that the quotient continues; an exact division leaves r empty and
  // gets no order term.
  if (!r.empty()) q.add(toplevel_order_term_one, checked_exponent(std::int64_t{r[0].k} - first.k));
  return q;
}

// A remembered or given series in x cut back to order n.
Dag truncated(Dag s, std::int32_t n) {
  std::uint32_t pairs = series_pair_count(s);
  if (pairs == 0) return s;
  bool ends_in_order = series_is_order_term(series_coefficient(s, pairs - 1));
  // An order term at n + 1 is already the right end for order n, so O(x^6) passes for n = 5.
  std::int64_t limit = ends_in_order ? std::int64_t{n} + 1 : n;
  if (series_exponent(s, pairs - 1) <= limit) return s;
  PairList p = pairs_of(s);
  return normalize(p, n).to_series(s.op(1));
}

// The current activation's `Order` for the length of a scope.
class OrderBinding {
 public:
  explicit OrderBinding(Dag value) : activation_(eval_current_activation()) {
    // The old value is saved even without a new one, so the destructor can write it back in both
    // cases. The activation is stored, so the restore reaches the same one.
    saved_ = eval_activation_word(activation_, ACT_ORDER);
    if (value) eval_activation_word(activation_, ACT_ORDER) = value.ref;
  }
  ~OrderBinding() { eval_activation_word(activation_, ACT_ORDER) = saved_; }
  OrderBinding(const OrderBinding&) = delete;
  OrderBinding& operator=(const OrderBinding&) = delete;

 private:
  Word activation_;
  Word saved_;
};

// The equation f(...) = p of the last function that answered PuiseuxSeries(p); read by the
// driver as soon as the FAIL it came with gets there.
Dag puiseux_equation;

Dag series_name() { return eval_predefined(PN_series); }

Dag remember_key(Dag e, Dag x) { return simpl_simplify(new_dag3(TAG_EXPSEQ, e.ref, x.ref)); }

Dag expand_sum(Dag e, Dag x, std::int32_t n) {
  PairList acc;
  for (std::uint32_t i = 1; i < e.length(); i += 2) {
    Dag t = e.op(i), c = e.op(i + 1);
    // A positive position means that the term has a power of x as a factor and is otherwise free
    // of x, 0 a product without x, and -1 a term that needs a full expansion. Terms with an O
    // inside take that last way so that their order term is seen.
    std::int32_t pos = has_subexpr(t, simpl_name_O) ? -1 : x_factor_position(t, x);
    if (pos > 0) {
      Dag k = t.op(static_cast<std::uint32_t>(pos) + 1);
      // A fractional or symbolic power of x has no place in an integer exponent, so the driver is
      // left to call "series/fracpower".
      if (!dag_is_integer(k)) return simpl_name_FAIL;
      std::int32_t kk = integer_to_int(k);
      Dag coefficient = c;
      if (kk > n) {
        coefficient = toplevel_order_term_one;
      } else if (t.length() > 3) {
        // From 3*a*x^2, stored as the term a*x^2 with number 3, the factor x^2 is cut out and a*3
        // becomes the coefficient at 2.
        Dag rest = simpl_simplify(dag_copy_without(t, static_cast<std::uint32_t>(pos), 2));
        coefficient = simpl_simplify(prod_merge(rest, c));
      }
      acc.add(coefficient, kk);
    } else if (pos == 0) {
      acc.add(c == one() ? t : simpl_simplify(new_dag3(TAG_SUM, t.ref, c.ref)), 0);
    } else {
      Dag s = series_expand(t, x, n);
      if (s == simpl_name_FAIL) return s;
      GcRoot keep(s);
      for (std::uint32_t j = 0; j < series_pair_count(s); ++j) {
        Dag a = series_coefficient(s, j);
        acc.add(series_is_order_term(a) || c == one() ? a : prod_merge(a, c), series_exponent(s, j));
      }
    }
  }
  return normalize(acc, n).to_series(x);
}

PairList one_series() {
  PairList p;
  p.add(one(), 0);
  return p;
}

Dag expand_prod(Dag e, Dag x, std::int32_t n) {
  PairList product = one_series();
  for (std::uint32_t i = 1; i < e.length(); i += 2) {
    Dag base = e.op(i), p = e.op(i + 1);
    PairList factor;
    if (!has_subexpr(base, x) && !has_subexpr(base, simpl_name_O)) {
      if (p == one()) {
        Dag s = series_expand(base, x, n);
        GcRoot keep(s);
        factor = pairs_of(s);
      } else {
        factor.add(simpl_simplify(new_dag3(TAG_PROD, base.ref, p.ref)), 0);
      }
    } else if (base == x && dag_is_integer(p)) {
      std::int32_t k = integer_to_int(p);
      factor.add(k > n ? toplevel_order_term_one : one(), k);
    } else {
      std::int32_t order = n;
      // A fractional power is started with more terms: p = 1/2 and n = 5 expand the base to order
      // 7. Below, Order is raised by the same denominator for the power step.
      if (p.type() == RATIONAL && n != SERIES_ORDER_INFINITE)
        order = checked_exponent(std::int64_t{n} + integer_to_int(p.op(2)));
      Dag s = series_expand(base, x, order);
      if (s == simpl_name_FAIL) return s;
      if (s.type() != SERIES) kernel_error(polyn_not_series);
      GcRoot keep(s);
      // A reciprocal divides the product gathered so far, which saves forming the series of
      // 1/base.
      if (p == make_integer(-1)) {
        product = divide(product, pairs_of(s), n);
        continue;
      }
      if (p == one()) {
        factor = pairs_of(s);
      } else {
        Dag power;
        if (p.type() == RATIONAL && eval_current_dag(ACT_ORDER) != simpl_name_infinity) {
          OrderBinding raised(simpl_simplify(number_add(eval_current_dag(ACT_ORDER), p.op(2))));
          power = series_power(s, p, n, base);
        } else {
          power = series_power(s, p, n, base);
        }
        if (power == simpl_name_FAIL) return power;
        GcRoot keep_power(power);
        factor = pairs_of(power);
      }
    }
    product = multiply(product, factor, n);
  }
  return product.to_series(x);
}

bool is_call_named(Dag d, const char* text, std::uint32_t nargs) {
  if (d.type() != FUNCTION || d.op(1).type() != NAME || !is_name_text(d.op(1), text)) return false;
  Dag args = d.op(2);
  return (args.type() == EXPSEQ ? eval_seq_count(args) : 1) == nargs;
}

// O(x^k) (O(x) for k = 1, O(c) free of x for k = 0) is the order term at k, so that a series
// written out as a sum with its order term reads back as that series; k is 0 and the call stays
// a coefficient when the argument is anything else.
bool order_exponent(Dag e, Dag x, std::int32_t* k) {
  if (!is_call_named(e, "O", 1)) return false;
  // O(x^3) gives 3, O(a) gives 0, and O(x^2*y) is refused, since its argument is a product of two
  // factors with x in it.
  Dag u = struct_seq_at(e.op(2), 1);
  std::int32_t power = 0;
  if (u == x) {
    power = 1;
  } else if (u.type() == PROD && u.length() == 3 && u.op(1) == x && dag_is_integer(u.op(2))) {
    power = integer_to_int(u.op(2));
  } else if (has_subexpr(u, x)) {
    return false;
  }
  *k = power;
  return true;
}

Dag expand_function(Dag e, Dag x) {
  Dag head = e.op(1);
  if (head == simpl_name_O) {
    std::int32_t k = 0;
    if (order_exponent(e, x, &k)) return series_of_one_pair(x, toplevel_order_term_one, k);
    return series_of_one_pair(x, e, 0);
  }
  Dag args = e.op(2);
  std::vector<Word> extended;
  // f(a, b) calls "series/f" with a, b, x; without an answer the whole call goes to
  // "series/function" together with x.
  for (std::uint32_t i = 1; i <= struct_seq_size(args); ++i) extended.push_back(struct_seq_at(args, i).ref);
  extended.push_back(x.ref);
  Dag r;
  if (is_name(head)) r = call_extension("series/", head, simpl_simplify(struct_expseq_of(extended)));
  if (!r || dag_is_null_value(r))
    r = call_system_function("series/", "function", simpl_simplify(new_dag3(TAG_EXPSEQ, e.ref, x.ref)));
  if (r == simpl_name_FAIL || r.type() == SERIES) return r;
  if (is_call_named(r, "PuiseuxSeries", 1)) {
    // The equation is left for series_driver to pick up, because FAIL itself carries no data.
    puiseux_equation = simpl_simplify(new_dag3(TAG_EQUATION, e.ref, struct_seq_at(r.op(2), 1).ref));
    return simpl_name_FAIL;
  }
  // Another kind of answer counts as a coefficient at x^0; 0 becomes the empty series.
  return r == zero() ? new_dag2(TAG_SERIES, x.ref) : series_of_one_pair(x, r, 0);
}

Dag expand_by_type(Dag e, Dag x, std::int32_t n) {
  switch (e.type()) {
    case DCOLON:
      return series_expand(e.op(1), x, n);
    case POWER: {
      Dag r = call_system_function("series/", "power", simpl_simplify(new_dag3(TAG_EXPSEQ, e.ref, x.ref)));
      if (r != simpl_name_FAIL && r.type() != SERIES) kernel_error(series_power_not_series);
      return r;
    }
    case SUM:
      return expand_sum(e, x, n);
    case PROD:
      return expand_prod(e, x, n);
    case SERIES:
      if (e.op(1) == x) return truncated(e, n);
      return series_expand(series_to_sum(e), x, n);
    case FUNCTION:
      return expand_function(e, x);
    default:
      kernel_error(invalid_for_series);
  }
}

// The engine works on SERIES throughout; the simplifier makes the empty one 0.
Dag as_series(Dag s, Dag x) { return s == zero() ? new_dag2(TAG_SERIES, x.ref) : s; }

bool is_zero_series(Dag s) {
  return series_pair_count(s) == 0 || (series_pair_count(s) == 1 && series_coefficient(s, 0) == zero());
}

// Whether c is 0 as the default Testzero sees it: its normal form is 0.
bool normal_is_zero(Dag c) { return poly_normal(simpl_simplify(c), false) == zero(); }

}  // namespace

std::int32_t series_order() {
  Dag order = eval_current_dag(ACT_ORDER);
  if (order == simpl_name_infinity) return SERIES_ORDER_INFINITE;
  if (!dag_is_integer(order)) kernel_error(order_not_integer);
  // With Order = 6 the highest exponent kept is 5.
  return checked_exponent(std::int64_t{integer_to_int(order)} - 1);
}

std::int32_t x_factor_position(Dag t, Dag x) {
  if (t.type() != PROD) return -1;
  std::int32_t position = 0;
  // Walks the bases from the last to the first. At i = 1 the break below leaves before the
  // unsigned index would go below zero.
  for (std::uint32_t i = t.length() - 2; i >= 1; i -= 2) {
    Dag base = t.op(i);
    if (base == x) {
      if (position == 0) position = static_cast<std::int32_t>(i);
    } else if (base.type() >= DCOLON && has_subexpr(base, x)) {
      return -1;
    }
    if (i < 2) break;
  }
  return position;
}

Dag series_expand(Dag e, Dag x, std::int32_t n) {
  error_check_recursion_depth();
  if (e == x) return series_of_one_pair(x, n <= 0 ? toplevel_order_term_one : one(), 1);
  Dag leadterm = intern_name("leadterm");
  if (e == simpl_name_O || e == leadterm ||
      (!has_subexpr(e, x) && !has_subexpr(e, leadterm) && !has_subexpr(e, simpl_name_O)))
    return e == zero() ? new_dag2(TAG_SERIES, x.ref) : series_of_one_pair(x, e, 0);
  // Stamps are n + 1, and a negative one would read as no stamp at all.
  bool remembers = !float_flag() && n >= 0;
  GcRoot key(remember_key(e, x));
  if (remembers) {
    // A known result may reach further than n, so it is cut back. An empty series was stored in
    // its simplified form 0 and is turned into a SERIES again first.
    if (Dag known = remember_lookup(series_name(), key, n + 1)) return truncated(as_series(known, x), n);
  }
  GcRoot result(expand_by_type(e, x, n));
  // A FAIL is not stored; a later lookup would bring it back without its puiseux_equation.
  if (remembers && result.get().type() == SERIES) {
    result = simpl_simplify(result);
    remember_store(series_name(), key, result, make_integer(n + 1));
    result = as_series(result, x);
  }
  return result;
}

Dag series_multiply(Dag s, Dag t, std::int32_t n) {
  return multiply(pairs_of(s), pairs_of(t), n).to_series(s.op(1));
}

Dag series_divide(Dag s, Dag t, std::int32_t n) {
  return divide(pairs_of(s), pairs_of(t), n).to_series(s.op(1));
}

Dag series_normalize(Dag s, std::int32_t n) {
  PairList p = pairs_of(s);
  return normalize(p, n).to_series(s.op(1));
}

Dag series_power(Dag s, Dag k, std::int32_t n, Dag base) {
  if (is_zero_series(s)) {
    // A zero base allows no power that is zero or negative; for other exponents the zero series
    // itself is the answer.
    if (dag_is_number(k) && (k == zero() || number_is_negative(k))) kernel_error(number_messages::division_by_zero);
    return s;
  }
  if (dag_is_integer(k) && k.length() <= 2) {
    std::int32_t power = integer_to_int(k);
    // Up to two multiplications do here: p*p^2 for the cube, p^2*p^2 for the fourth power. Other
    // exponents go to the library with the unexpanded base.
    if (power >= 2 && power <= 4) {
      PairList p = pairs_of(s);
      PairList square = multiply(p, p, n);
      if (power == 2) return square.to_series(s.op(1));
      return multiply(power == 3 ? p : square, square, n).to_series(s.op(1));
    }
  }
  Dag powered = simpl_simplify(new_dag3(TAG_PROD, base.ref, k.ref));
  Dag r = call_system_function("series/", "power", simpl_simplify(new_dag3(TAG_EXPSEQ, powered.ref, s[1])));
  if (r != simpl_name_FAIL && r.type() != SERIES) kernel_error(series_power_not_series);
  return r;
}

bool series_testzero(Dag c) {
  switch (c.type()) {
    case DCOLON:
      return series_testzero(c.op(1));
    // A product is zero when one factor that is not in a denominator is. Factors with negative or
    // symbolic exponents do not count.
    case PROD:
      for (std::uint32_t i = 1; i < c.length(); i += 2)
        if (dag_is_number(c.op(i + 1)) && !number_is_negative(c.op(i + 1)) && series_testzero(c.op(i)))
          return true;
      return false;
    case SERIES:
      for (std::uint32_t i = 0; i < series_pair_count(c); ++i)
        if (!series_testzero(series_coefficient(c, i))) return false;
      return true;
    case FUNCTION:
      if (series_is_order_term(c)) return false;
      // These two calls are decided without asking Testzero: ln of a number is zero for ln(1), and
      // exp is not zero.
      if (is_call_named(c, "ln", 1) && dag_is_number(struct_seq_at(c.op(2), 1))) return struct_seq_at(c.op(2), 1) == one();
      if (is_call_named(c, "exp", 1)) return false;
      [[fallthrough]];
    case SUM: {
      // A bound Testzero decides and has to answer true or false; without one the normal form
      // does.
      if (Dag testzero = eval_current_dag(ACT_TESTZERO)) {
        Dag answer = eval_simplified(new_dag3(TAG_FUNCTION, testzero.ref, new_dag2(TAG_EXPSEQ, c.ref).ref));
        if (answer == simpl_name_true) return true;
        if (answer == simpl_name_false) return false;
        kernel_error(testzero_not_boolean);
      }
      return normal_is_zero(c);
    }
    default:
      return c == zero();
  }
}

Dag series_normalizer(Dag c) {
  if (series_is_order_term(c)) return c;
  Dag normalizer = eval_current_dag(ACT_NORMALIZER);
  Dag normal = eval_predefined(PN_normal);
  // With the default, whether unset, normal itself or its assigned value, the kernel routine is
  // called directly instead of through the evaluator.
  if (!normalizer || normalizer == normal || normalizer == Dag(normal[1])) return ::poly_normal(simpl_simplify(c), false);
  return eval_simplified(new_dag3(TAG_FUNCTION, normalizer.ref, new_dag2(TAG_EXPSEQ, c.ref).ref));
}

Dag series_driver(Dag e, Dag x, Dag a) {
  std::int32_t n = series_order();
  bool shifted = a && a != zero();
  GcRoot expression(e);
  if (shifted) {
    // x becomes x + a, so that the engine can expand at 0: ln(x) at 1 turns into ln(x + 1).
    Dag moved = simpl_simplify(new_dag5(TAG_SUM, x.ref, one().ref, a.ref, one().ref));
    expression = simpl_simplify(struct_subs(new_dag2(TAG_EXPSEQ, simpl_simplify(new_dag3(TAG_EQUATION, x.ref, moved.ref)).ref), e));
  }
  // Cleared first, so that an equation left by an earlier call is not taken for one of this run.
  puiseux_equation = Dag();
  GcRoot r;
  {
    FloatFlagScope flag(eval_contains_float(expression) ? 1 : 0);
    r = series_expand(expression, x, n);
  }
  if (r.get() == simpl_name_FAIL) {
    Dag args = puiseux_equation
                   ? new_dag4(TAG_EXPSEQ, expression.get().ref, x.ref, puiseux_equation.ref)
                   : new_dag3(TAG_EXPSEQ, expression.get().ref, x.ref);
    puiseux_equation = Dag();
    r = call_system_function("series/", "fracpower", simpl_simplify(args));
  }
  if (shifted && r.get().type() == SERIES) {
    // The copy is changed, not r, which may be the node kept in the remember table. Its variable
    // becomes x - a, which undoes the shift.
    Dag moved = dag_copy(r);
    moved[1] = simpl_simplify(new_dag5(TAG_SUM, x.ref, one().ref, a.ref, make_integer(-1).ref)).ref;
    r = moved;
  }
  return r;
}

namespace {

bool is_taylor_series(Dag r, Dag x) {
  if (r == zero()) return true;
  if (r.type() != SERIES) return false;
  if (series_pair_count(r) > 0 && series_exponent(r, 0) < 0) return false;
  for (std::uint32_t i = 0; i < series_pair_count(r); ++i)
    if (has_subexpr(series_coefficient(r, i), x)) return false;
  return true;
}

}  // namespace

Dag builtin_series(BuiltinCall& c) {
  Dag e = c.args.op(1), point = c.args.op(2);
  Dag x = point, a = zero();
  // An equation x = a gives both variable and point, and a bare name means a = 0. The point may
  // not depend on x.
  if (point.type() == EQUATION) {
    x = point.op(1);
    a = point.op(2);
    if (!is_name(x) || has_subexpr(a, x)) builtin_argument_error(c);
  } else if (!is_name(point)) {
    builtin_argument_error(c);
  }
  Dag order;
  if (eval_seq_count(c.args) == 3) {
    order = c.args.op(3);
    if (!dag_is_integer(order) && order != simpl_name_infinity) builtin_argument_error(c);
  }
  // Tested before Order is bound: an expansion at infinity passes the arguments on, a third one
  // included, to its own procedure.
  if (has_subexpr(point, simpl_name_infinity)) return call_system_function("series/", "infinity", c.args);
  OrderBinding binding(order);
  Dag r = simpl_simplify(series_driver(e, x, a));
  if (c.number == BI_taylor && !is_taylor_series(r, x)) kernel_error(no_taylor_expansion);
  return r;
}

Dag builtin_order(BuiltinCall& c) {
  Dag s = c.args.op(1);
  if (s == zero()) return s;
  if (s.type() != SERIES) builtin_argument_error(c);
  std::uint32_t pairs = series_pair_count(s);
  // Without an order term the series is exact, hence infinity; one ending in O(x^6) gives 6.
  if (pairs == 0 || !series_is_order_term(series_coefficient(s, pairs - 1))) return simpl_name_infinity;
  return make_integer(series_exponent(s, pairs - 1));
}

