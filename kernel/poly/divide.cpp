// divide and the exact division under it: contents split off and remembered, coefficient lists
// divided from the top, with the cheap tests first; large divisions go to "expand/bigdiv".
#include "kernel/poly/divide.h"

#include <algorithm>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/library/library.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/poly/coeffs.h"
#include "kernel/poly/content.h"
#include "kernel/poly/expand.h"
#include "kernel/poly/limits.h"
#include "kernel/poly/messages.h"
#include "kernel/poly/poly_internal.h"
#include "kernel/proc/remember.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

using namespace poly_messages;

namespace {

// Recognizes the integer 0 alone, so a polynomial must be expanded and simplified before its
// vanishing can be seen here.
bool is_zero(Dag d) { return dag_is_integer(d) && integer_is_zero(d); }

// Needs n >= 0. The caller passes a degree that it has already checked for sign.
Dag power_of_two(std::int32_t n) { return n < 2 ? make_integer(1 << n) : integer_power(make_integer(2), n); }

// a divided by the integer b term by term; false when a coefficient is not a multiple.
bool divide_by_integer(Dag a, Dag b, Dag* quotient) {
  if (a.type() == SUM) {
    Dag r = dag_copy(a);
    for (std::uint32_t i = 1; i < a.length(); i += 2) {
      Dag term = a.op(i), k = a.op(i + 1);
      // A constant such as the pair (4, 1) is rewritten with term 1 so that its whole value is
      // divided: 6*x + 4 by 2 becomes 3*x + 2.
      if (dag_is_number(term)) {
        k = number_multiply(term, k);
        term = poly_one();
      }
      Dag q;
      if (!dag_is_integer(k) || !poly_divide_exact(k, b, &q)) return false;
      r.set_op(i, term);
      r.set_op(i + 1, q);
    }
    *quotient = simpl_simplify(r);
    return true;
  }
  // Outside a SUM the content decides. A plain name or product has content 1, so it passes only
  // when b is 1 or -1. A rational a is refused by the next test.
  Dag content = dag_is_number(a) ? a : poly_icontent(a);
  if (!dag_is_integer(content)) return false;
  Dag q;
  if (!is_zero(integer_divrem(content, b, &q))) return false;
  *quotient = dag_is_number(a) ? q : simpl_simplify(prod_merge(a, number_power_int(b, -1)));
  return true;
}

// The highest nonzero index of r below `from`, or -1.
std::int32_t highest(const DagArray& r, std::int32_t from) {
  for (std::int32_t i = from - 1; i >= 0; --i)
    if (!is_zero(r.get(static_cast<std::uint32_t>(i)))) return i;
  return -1;
}

Dag lowest_coefficient(const DagArray& r) {
  for (std::uint32_t i = 0; i < r.size(); ++i)
    if (!is_zero(r.get(i))) return r.get(i);
  return poly_zero();
}

// c1 - c2 * c3, expanded.
Dag subtract_product(Dag c1, Dag c2, Dag c3) {
  // Expanding lets equal terms cancel, so that a coefficient that vanishes becomes a plain 0 and
  // the division loop can skip it.
  Dag product = expand_product(c2, c3);
  return poly_expand(simpl_simplify(new_dag5(TAG_SUM, c1.ref, poly_one().ref, product.ref, make_integer(-1).ref)));
}

// ---- Machine words ----

// The exponent of a power of x with coefficient 1 (x, x^k, or an integer for k = 0); -1 for
// anything else.
std::int64_t power_of(Dag term, Dag x) {
  if (term == x) return 1;
  // An integer term belongs to power 0; its value is not lost, because word_coefficients
  // multiplies it into the coefficient.
  if (dag_is_integer(term)) return 0;
  if (term.type() == PROD && term.length() == 3 && term.op(1) == x && term.op(2).type() == INTPOS) {
    std::int64_t k = 0;
    if (integer_to_i64(term.op(2), &k)) return k;
  }
  return -1;
}

// The coefficients of p in x as machine words, lowest first, degree n; false when p has a
// coefficient that is not an integer in one word.
bool word_coefficients(Dag p, Dag x, std::int32_t n, std::vector<std::int64_t>* out) {
  out->assign(static_cast<std::size_t>(n) + 1, 0);
  // Adds one pair to its slot. Here f is the value of a numeric term and 1 otherwise, so the pair
  // (5, 2) adds 10 to slot 0. Overflow or an unfit power refuses the whole polynomial, and the
  // caller then works on DAGs.
  auto add = [&](Dag term, Dag k) {
    std::int64_t e = power_of(term, x), c = 0, f = 1;
    if (e < 0 || e > n || !dag_is_integer(k) || !integer_to_i64(k, &c)) return false;
    if (dag_is_integer(term) && !integer_to_i64(term, &f)) return false;
    std::int64_t& slot = (*out)[static_cast<std::size_t>(e)];
    return !__builtin_mul_overflow(c, f, &c) && !__builtin_add_overflow(slot, c, &slot);
  };
  if (p.type() != SUM) return add(p, poly_one());
  for (std::uint32_t i = 1; i + 1 < p.length(); i += 2)
    if (!add(p.op(i), p.op(i + 1))) return false;
  return true;
}

enum class WordDivision { exact, not_exact, too_wide };

// The univariate division on machine words, step for step as the general loop below takes it
// (the same quotient, the same early refusals); too_wide when a value leaves the word.
WordDivision divide_words(std::vector<std::int64_t>& r, const std::vector<std::int64_t>& d,
                          std::int64_t bound, std::vector<std::int64_t>* q) {
  // Requires da >= db and a nonzero leading coefficient in d, both checked by the caller. The
  // array r is used up as the running remainder, and a negative bound means no bound.
  auto da = static_cast<std::int32_t>(r.size()) - 1, db = static_cast<std::int32_t>(d.size()) - 1;
  std::int64_t lead = d[static_cast<std::size_t>(db)];
  q->assign(static_cast<std::size_t>(da - db) + 1, 0);
  std::int32_t top = da;
  while (top >= 0 && r[static_cast<std::size_t>(top)] == 0) --top;
  // Dividing x^2 - 1 by x - 1 starts with r = [-1, 0, 1]. At top 2, c is 1 and r[1] becomes 1; at
  // top 1, c is 1 and r[0] becomes 0. That leaves q = [1, 1], which is x + 1.
  while (top >= db) {
    std::int64_t t = r[static_cast<std::size_t>(top)];
    // Dividing INT64_MIN by -1 overflows, and so does taking the remainder, so this case is caught
    // before both.
    if (lead == -1 && t == INT64_MIN) return WordDivision::too_wide;
    if (t % lead != 0) return WordDivision::not_exact;
    std::int64_t c = t / lead;
    if (bound >= 0 && (c > bound || c < -bound)) return WordDivision::not_exact;
    std::int32_t shift = top - db;
    (*q)[static_cast<std::size_t>(shift)] = c;
    r[static_cast<std::size_t>(top)] = 0;
    for (std::int32_t e = 0; e < db; ++e) {
      std::int64_t de = d[static_cast<std::size_t>(e)];
      if (de == 0) continue;
      std::int64_t& at = r[static_cast<std::size_t>(shift + e)];
      std::int64_t product = 0;
      // When this overflows r is already partly reduced, so the caller cannot go on from it and
      // has to start again from the polynomials.
      if (__builtin_mul_overflow(c, de, &product) || __builtin_sub_overflow(at, product, &at))
        return WordDivision::too_wide;
    }
    while (--top >= 0 && r[static_cast<std::size_t>(top)] == 0) {
    }
  }
  // A nonzero entry left below degree db is a remainder.
  return top >= 0 ? WordDivision::not_exact : WordDivision::exact;
}

// maxnorm(a) 2^da in a word, or -1 when it is no bound a word could pass.
std::int64_t word_bound(const std::vector<std::int64_t>& a, std::int32_t da) {
  std::int64_t norm = 0;
  for (std::int64_t c : a) {
    // INT64_MIN has no positive counterpart in the word, so it cannot be negated for the norm.
    if (c == INT64_MIN) return -1;
    norm = std::max(norm, c < 0 ? -c : c);
  }
  // A shift by 63 or more does not fit a signed word. Below that, coefficients 3 and -5 with da =
  // 4 give 5 * 16 = 80.
  if (da >= 63) return -1;
  std::int64_t bound = 0;
  return __builtin_mul_overflow(norm, std::int64_t{1} << da, &bound) ? -1 : bound;
}

// The quotient's DAG from its machine coefficients, built as the general loop builds it: its
// terms made highest first.
Dag word_quotient(const std::vector<std::int64_t>& q, Dag x) {
  DagArray made(static_cast<std::uint32_t>(q.size()));
  for (std::size_t shift = q.size(); shift-- > 0;) {
    if (q[shift] == 0) continue;
    Dag c = integer_from_i64(q[shift]);
    Dag power = shift == 0 ? poly_one()
                           : simpl_simplify(new_dag3(TAG_PROD, x.ref, make_integer(static_cast<std::int32_t>(shift)).ref));
    made.set(static_cast<std::uint32_t>(shift), simpl_simplify(prod_merge(power, c)));
  }
  std::vector<Word> terms;
  // Reads the terms from the highest index down and leaves out the gaps. If no term remains the
  // quotient is 0.
  for (std::uint32_t i = made.size(); i-- > 0;) {
    if (is_zero(made.get(i))) continue;
    terms.push_back(made.get(i).ref);
    terms.push_back(poly_one().ref);
  }
  return terms.empty() ? poly_zero() : poly_expand(simpl_simplify(dag_of_words(TAG_SUM, terms)));
}

// Passes a fresh name as the third argument, and the library procedure leaves the quotient in it.
// An answer other than true counts as not divisible, and quotient is then left unset.
bool divide_large(Dag a, Dag b, Dag* quotient) {
  GcRoot q(poly_fresh_name(eval_predefined(PN_O)));
  Dag answer = call_system_function("expand/", "bigdiv", poly_sequence_of({a, b, q}));
  if (answer != simpl_name_true) return false;
  *quotient = simpl_simplify(eval_dag(q));
  return true;
}

// Long division in one variable x of b, with coefficients that may contain the other variables.
// Those coefficients are divided through poly_divide_exact, which comes back here when they are
// polynomials themselves.
bool divide_polynomials(Dag a, Dag b, Dag* quotient) {
  Dag v = set_sort_unique(indets_collect(b));
  GcRoot held_v(v);
  std::uint32_t count = struct_seq_size(v);
  if (count == 0) kernel_error(invalid_divide);
  Dag x = struct_seq_at(v, 1);
  // A polynomial that lacks one of the indeterminates of b is refused at once, before degrees or
  // coefficients are computed.
  for (std::uint32_t i = 1; i <= count; ++i)
    if (!has_subexpr(a, struct_seq_at(v, i))) return false;
  bool univariate = count == 1 && struct_seq_size(indets_collect(a)) == 1;
  if (x.type() != NAME && x.type() != TABLEREF) kernel_error(invalid_divide);
  Dag da_dag = poly_degree(a, x, true), db_dag = poly_degree(b, x, true);
  if (!dag_is_integer(da_dag) || !dag_is_integer(db_dag) || da_dag.type() == INTNEG || db_dag.type() == INTNEG)
    kernel_error(invalid_divide);
  std::int32_t da = integer_to_int(da_dag), db = integer_to_int(db_dag);
  if (da < db) return false;
  // A SUM of n terms has length 2n + 1, so length - 3 is 2(n - 1). The product of these two values
  // estimates the work and is weighed against a limit that grows with the number of indeterminates
  // in b.
  std::int64_t sequence_length = static_cast<std::int64_t>(count) + 1;
  if (b.type() == SUM && sequence_length * DIVIDE_LARGE_FACTOR <
                             (static_cast<std::int64_t>(a.length()) - 3) * (static_cast<std::int64_t>(b.length()) - 3))
    return divide_large(a, b, quotient);
  FloatFlag cleared(false);
  std::vector<std::int64_t> wa, wb, wq;
  // The word version is tried when x is the sole indeterminate and the coefficients fit. The test
  // on wb[db] keeps a zero from being used as the leading divisor.
  if (univariate && word_coefficients(a, x, da, &wa) && word_coefficients(b, x, db, &wb) && wb[db] != 0) {
    std::int64_t low_a = 0, low_b = 0;
    for (std::int64_t c : wa)
      if ((low_a = c) != 0) break;
    for (std::int64_t c : wb)
      if ((low_b = c) != 0) break;
    // The lowest coefficient of a product is the product of the lowest ones, so 3 in a and 2 in b
    // rule out an integer quotient. The values 1 and -1 divide everything, and skipping them also
    // avoids the overflow of INT64_MIN % -1.
    if (low_b != 1 && low_b != -1 && low_a % low_b != 0) return false;
    std::int64_t bound = da <= DIVIDE_BOUND_DEGREE ? word_bound(wa, da) : -1;
    switch (divide_words(wa, wb, bound, &wq)) {
      case WordDivision::not_exact:
        return false;
      case WordDivision::exact:
        *quotient = word_quotient(wq, x);
        return true;
      // Falls through to the general loop, which reads its coefficients from a and b again because
      // divide_words has changed wa.
      case WordDivision::too_wide:
        break;
    }
  }
  DagArray r(static_cast<std::uint32_t>(da) + 1), d(static_cast<std::uint32_t>(db) + 1);
  // The index is the power of x, so r[i] belongs to x^i. From here on r holds the running
  // remainder.
  for (std::int32_t i = 0; i <= da; ++i) r.set(static_cast<std::uint32_t>(i), poly_coeff(a, x, i));
  for (std::int32_t i = 0; i <= db; ++i) d.set(static_cast<std::uint32_t>(i), poly_coeff(b, x, i));
  Dag low_a = lowest_coefficient(r), low_b = lowest_coefficient(d);
  // The same cheap test as on words, made only when both lowest coefficients are integers.
  if (dag_is_integer(low_a) && dag_is_integer(low_b) && !poly_is_one(number_abs(low_b))) {
    Dag q;
    if (!is_zero(integer_divrem(low_a, low_b, &q))) return false;
  }
  // Stays null for several variables or a high degree, and the size check in the loop is then
  // skipped.
  GcRoot bound;
  if (univariate && da <= DIVIDE_BOUND_DEGREE) bound = number_multiply(poly_maxnorm(a), power_of_two(da));
  DagArray quotient_terms(static_cast<std::uint32_t>(da - db) + 1);
  Dag lead = d.get(static_cast<std::uint32_t>(db));
  std::int32_t top = da;
  while (top >= db) {
    Dag c;
    Dag top_coefficient = r.get(static_cast<std::uint32_t>(top));
    // A rational or float leading coefficient has an inverse, so no divisibility test is needed.
    // Otherwise the division of the coefficients must itself be exact.
    if (dag_is_number(lead) && !dag_is_integer(lead)) {
      c = simpl_simplify(prod_merge(top_coefficient, number_power_int(lead, -1)));
    } else if (!poly_divide_exact(top_coefficient, lead, &c)) {
      return false;
    }
    if (bound.get() && dag_is_integer(c) && integer_compare_abs(c, bound) > 0) return false;
    std::int32_t shift = top - db;
    Dag power = shift == 0 ? poly_one() : simpl_simplify(new_dag3(TAG_PROD, x.ref, make_integer(shift).ref));
    quotient_terms.set(static_cast<std::uint32_t>(shift), simpl_simplify(prod_merge(power, c)));
    r.set(static_cast<std::uint32_t>(top), poly_zero());
    // The coefficient c is used again for each lower term while products are expanded, so it is
    // rooted on its own.
    GcRoot held_c(c);
    for (std::int32_t e = 0; e < db; ++e) {
      auto at = static_cast<std::uint32_t>(shift + e);
      if (!is_zero(d.get(static_cast<std::uint32_t>(e))))
        r.set(at, subtract_product(r.get(at), c, d.get(static_cast<std::uint32_t>(e))));
    }
    // Each step clears r[top] and changes only indices below it.
    top = highest(r, top);
  }
  // The loop stops with top below db, so a nonzero entry at or under top is a remainder and the
  // division is not exact.
  if (highest(r, top + 1) >= 0) return false;
  std::vector<Word> terms;
  for (std::uint32_t i = quotient_terms.size(); i-- > 0;) {  // highest first, as they were found
    if (is_zero(quotient_terms.get(i))) continue;
    terms.push_back(quotient_terms.get(i).ref);
    terms.push_back(poly_one().ref);
  }
  *quotient = terms.empty() ? poly_zero() : poly_expand(simpl_simplify(dag_of_words(TAG_SUM, terms)));
  return true;
}

}  // namespace

Dag builtin_divide(BuiltinCall& c) {
  // The third argument receives the quotient and must be a name. This is checked before the
  // expansions, so a bad call fails early.
  if (eval_seq_count(c.args) == 3 && !is_name(c.args.op(3))) builtin_argument_error(c);
  GcRoot a(poly_expand(c.args.op(1)));
  GcRoot b(poly_expand(c.args.op(2)));
  Dag q = poly_divide(a, b);
  // A null result means not divisible. The third argument is not assigned in that case.
  if (!q) return simpl_name_false;
  if (eval_seq_count(c.args) == 3) {
    GcRoot held(q);
    eval_assign(c.args.op(3), q);
  }
  return simpl_name_true;
}

bool poly_divide_exact(Dag a, Dag b, Dag* quotient) {
  error_check_recursion_depth();
  // Equal operands are settled first, which also ends the recursion early when a coefficient
  // equals the leading one.
  if (a == b) {
    *quotient = poly_one();
    return true;
  }
  if (dag_is_integer(b)) return divide_by_integer(a, b, quotient);
  return divide_polynomials(a, b, quotient);
}

// Divides the primitive parts and puts the contents back at the end. For 4*x^2 - 4 by 2*x - 2 the
// contents are 4 and 2, the parts x^2 - 1 and x - 1 give x + 1, and the factor 2 makes it 2*x + 2.
// A null Dag means not divisible.
Dag poly_divide(Dag a, Dag b) {
  if (is_zero(b)) kernel_error(division_by_zero);
  if (a == b) return poly_one();
  if (poly_is_one(b)) return a;
  Dag q;
  // If a coefficient is not a multiple of b, the next line multiplies by the inverse, so division
  // by a nonzero number succeeds with fractions: (3*x + 1)/2 gives 3/2*x + 1/2.
  if (a.type() == SUM && dag_is_integer(b) && poly_divide_exact(a, b, &q)) return q;
  if (dag_is_number(b)) return simpl_simplify(prod_merge(a, number_power_int(b, -1)));
  Dag ca = simpl_simplify(poly_icontent(a));
  // A content of zero means that a is zero, and stopping here keeps the inverse of the content
  // from being taken.
  if (is_zero(ca)) return poly_zero();
  Dag cb = simpl_simplify(poly_icontent(b));
  auto primitive = [](Dag p, Dag content) {
    if (poly_is_one(content)) return p;
    Dag inverse = number_power_int(content, -1);
    return p.type() == SUM ? poly_scale_sum(p, inverse) : simpl_simplify(prod_merge(p, inverse));
  };
  GcRoot pa(primitive(a, ca)), pb(primitive(b, cb));
  // The key holds the primitive parts, so divisions that differ only by numeric factors share one
  // entry.
  GcRoot key(poly_sequence_of({pa, pb}));
  Dag proc = poly_builtin_proc(PN_divide);
  GcRoot r(remember_lookup(proc, key));
  if (!r.get()) {
    // A refused division is not stored, so asking again repeats the work.
    if (!poly_divide_exact(pa, pb, &q)) return Dag();
    r = q;
    remember_store(proc, key, q);
  }
  if (poly_is_one(ca) && poly_is_one(cb)) return r;
  // The contents go back as one factor, ca/cb, which may be a fraction.
  Dag factor = number_multiply(ca, number_power_int(cb, -1));
  return r.get().type() == SUM ? poly_scale_sum(r, factor) : simpl_simplify(prod_merge(r, factor));
}

