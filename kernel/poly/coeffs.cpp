// Degrees, coefficients, leading and trailing coefficients, sign and coeffs; products that are
// not expanded give their coefficients through truncated products, never a full expansion.
#include "kernel/poly/coeffs.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/poly/expand.h"
#include "kernel/poly/messages.h"
#include "kernel/poly/poly_internal.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

using namespace poly_messages;

namespace {

// Finds degrees, single coefficients, leading terms and whole coefficient lists of polynomials by
// walking nested sums and products as they stand. Both are stored as pairs from index 1, a term or
// base followed by its factor or exponent. degree_of recurses through prod_degree and sum_degree;
// poly_coeff goes through coeff_in_name, which falls back on truncated series for products that
// the simpler cases do not settle. leading_term combines degrees and coefficients, one variable at
// a time. The built-ins check their arguments and hand over to these functions.
struct Degree {
  enum Kind { finite, plus_infinity, minus_infinity, fail } kind = finite;
  std::int32_t value = 0;
};

// Callers test this before they open a node, so a whole expression such as f(t) can serve as a
// variable.
bool is_var(Dag p, Dag vars) { return p == vars || (vars.type() == EXPSEQ && expseq_position(vars, p) != 0); }

Degree finite(std::int32_t v) { return {Degree::finite, v}; }
Degree failed() { return {Degree::fail, 0}; }

Degree degree_of(Dag p, Dag vars, bool leading);

Degree prod_degree(Dag p, Dag vars, bool leading) {
  std::int32_t total = 0;
  for (std::uint32_t i = p.length() - 2; i >= 1; i -= 2) {
    Dag base = p.op(i), exponent = p.op(i + 1);
    Degree d = degree_of(base, vars, leading);
    if (d.kind == Degree::fail) return failed();
    if (exponent.type() == INTPOS) {
      if (d.kind != Degree::finite) return failed();
      if (d.value != 0) total = integer_checked_sum(total, integer_checked_product(d.value, integer_to_int(exponent)));
    } else {
      // A negative power has a degree when the base has equal lowest and highest degrees: x^(-2)
      // gives 1 * -2 = -2, while (x + 1)^(-1) has 1 against 0 and fails.
      Degree other = degree_of(base, vars, !leading);
      bool monomial = d.kind == Degree::finite && other.kind == Degree::finite && d.value == other.value;
      if (exponent.type() == INTNEG && monomial) {
        total = integer_checked_sum(total, integer_checked_product(d.value, integer_to_int(exponent)));
      } else if (!(monomial && d.value == 0)) {
        return failed();
      }
    }
    if (i == 1) break;
  }
  return finite(total);
}

Degree sum_degree(Dag p, Dag vars, bool leading) {
  bool any = false;
  std::int32_t best = 0;
  for (std::uint32_t i = p.length() - 2; i >= 1; i -= 2) {
    Degree d = degree_of(p.op(i), vars, leading);
    if (d.kind == Degree::fail) return failed();
    if (d.kind == Degree::plus_infinity && leading) return d;
    if (d.kind == Degree::minus_infinity && !leading) return d;
    if (d.kind == Degree::finite) {
      if (!any || (leading ? d.value > best : d.value < best)) best = d.value;
      any = true;
    }
    if (i == 1) break;
  }
  if (!any) return {leading ? Degree::minus_infinity : Degree::plus_infinity, 0};
  return finite(best);
}

Degree degree_of(Dag p, Dag vars, bool leading) {
  error_check_recursion_depth();
  if (is_var(p, vars)) return finite(1);
  // Zero has no terms, so its degree is -infinity and its lowest degree infinity, which leaves the
  // maximum or minimum taken in sum_degree unchanged.
  if (dag_is_integer(p) && integer_is_zero(p)) return {leading ? Degree::minus_infinity : Degree::plus_infinity, 0};
  switch (p.type()) {
    case DCOLON: return degree_of(p.op(1), vars, leading);
    case PROD: return prod_degree(p, vars, leading);
    case SUM: return sum_degree(p, vars, leading);
    case STRING: case NAME: case TABLEREF: case HFARRAY: return finite(0);
    // A node that is not opened here, such as a function call, counts as a constant unless one of
    // vars is inside it; then there is no degree and the result is FAIL.
    default: return struct_has_any(p, vars) ? failed() : finite(0);
  }
}

Dag minus_infinity() { return simpl_simplify(new_dag3(TAG_SUM, simpl_name_infinity.ref, make_integer(-1).ref)); }

Dag degree_dag(Degree d) {
  switch (d.kind) {
    case Degree::finite: return make_integer(d.value);
    case Degree::plus_infinity: return simpl_name_infinity;
    case Degree::minus_infinity: return minus_infinity();
    default: return simpl_name_FAIL;
  }
}

// a times b, multiplied out when either is a sum.
Dag coefficient_product(Dag a, Dag b) {
  if (a.type() == SUM || b.type() == SUM) return expand_product(a, b);
  return simpl_simplify(prod_merge(a, b));
}

Dag coefficient_sum(const std::vector<Word>& pairs) {
  if (pairs.empty()) return poly_zero();
  return simpl_simplify(dag_of_words(TAG_SUM, pairs));
}

using Truncated = DagArray;  // coefficients of x^0 .. x^t

// Entry k sums a[i] * b[k - i] for i from 0 to k, and powers past the end are never formed. Both
// arrays must have the same size. With three entries, [1, 1, 0] times itself gives [1, 2, 1].
Truncated truncated_multiply(const Truncated& a, const Truncated& b) {
  std::uint32_t t = a.size();
  Truncated r(t);
  for (std::uint32_t k = 0; k < t; ++k) {
    DagArray products(k + 1);
    std::vector<Word> pairs;
    for (std::uint32_t i = 0; i <= k; ++i) {
      if (integer_is_zero(a.get(i)) || integer_is_zero(b.get(k - i))) continue;
      products.set(i, coefficient_product(a.get(i), b.get(k - i)));
      pairs.push_back(products.get(i).ref);
      pairs.push_back(poly_one().ref);
    }
    r.set(k, coefficient_sum(pairs));
  }
  return r;
}

// Works by repeated squaring: k = 5 multiplies r by base and then by base^4. k must not be
// negative, and k = 0 gives the series 1. The squaring after the last bit is left out, as nothing
// would use it.
Truncated truncated_power(Truncated base, std::int32_t k) {
  Truncated r(base.size());
  r.set(0, poly_one());
  while (k > 0) {
    if (k & 1) r = truncated_multiply(r, base);
    k >>= 1;
    if (k > 0) base = truncated_multiply(base, base);
  }
  return r;
}

// For (x + x^2)^3 * (1 + x)^2 and c = 4, the lowest degrees give a shift of 3, so target is 1 and
// two entries are enough. The first factor's series [1, 1] cubed is [1, 3], the second's squared
// is [1, 2], and their product [1, 5] ends in the answer 5.
Dag coeff_of_product(Dag p, Dag x, std::int32_t c) {
  // Each factor that holds x starts at its lowest degree; their sum shifts the target exponent.
  std::int32_t shift = 0;
  GcRoot constant(poly_one());
  struct Factor {
    Dag base;
    std::int32_t low;
    std::int32_t power;
  };
  std::vector<Factor> factors;
  for (std::uint32_t i = 1; i < p.length(); i += 2) {
    Dag base = p.op(i), exponent = p.op(i + 1);
    if (!has_subexpr(base, x)) {
      constant = simpl_simplify(prod_merge(constant, simpl_simplify(new_dag3(TAG_PROD, base.ref, exponent.ref))));
      continue;
    }
    Degree low = degree_of(base, x, false), high = degree_of(base, x, true);
    if (low.kind != Degree::finite || high.kind != Degree::finite || !dag_is_integer(exponent)) kernel_error(unable_coeff);
    std::int32_t k = integer_to_int(exponent);
    shift = integer_checked_sum(shift, integer_checked_product(low.value, k));
    // coeff_of_prod has already stopped with an error on a negative power of a base whose lowest
    // and highest degrees differ. A base that gets here therefore has a single degree, and its
    // coefficient raised to the exponent is all it contributes.
    if (exponent.type() == INTNEG || low.value == high.value) {
      Dag lead = poly_coeff(base, x, low.value);
      constant = simpl_simplify(prod_merge(constant, simpl_simplify(new_dag3(TAG_PROD, lead.ref, exponent.ref))));
      continue;
    }
    factors.push_back({base, low.value, k});
  }
  // Widened so that the subtraction cannot overflow. A negative target lies below the lowest
  // degree of the product, where the coefficient is 0.
  std::int64_t target = static_cast<std::int64_t>(c) - shift;
  if (target < 0) return poly_zero();
  Truncated acc(static_cast<std::uint32_t>(target) + 1);
  acc.set(0, poly_one());
  for (const Factor& f : factors) {
    Truncated series(acc.size());
    for (std::uint32_t i = 0; i < series.size(); ++i)
      series.set(i, poly_coeff(f.base, x, integer_checked_sum(f.low, static_cast<std::int32_t>(i))));
    acc = truncated_multiply(acc, truncated_power(series, f.power));
  }
  return coefficient_product(constant, acc.get(acc.size() - 1));
}

Dag coeff_in_name(Dag p, Dag x, std::int32_t c);

Dag coeff_of_prod(Dag p, Dag x, std::int32_t c) {
  Degree d = degree_of(p, x, true);
  if (d.kind != Degree::finite) kernel_error(unable_coeff);
  if (d.value < c) return poly_zero();
  // At the top degree the coefficient is the product of the bases' own leading coefficients under
  // unchanged exponents: (2*x + 1)^3 * (x - y)^2 with c = 5 gives 2^3 * 1^2 = 8. The bases are
  // replaced in a copy, so p stays as it was.
  if (d.value == c) {
    Dag r = dag_copy(p);
    for (std::uint32_t i = 1; i < p.length(); i += 2) {
      Degree db = degree_of(p.op(i), x, true);
      r.set_op(i, coeff_in_name(p.op(i), x, db.kind == Degree::finite ? db.value : 0));
    }
    return simpl_simplify(r);
  }
  std::uint32_t holding = 0, at = 0;
  for (std::uint32_t i = 1; i < p.length(); i += 2)
    if (has_subexpr(p.op(i), x)) {
      ++holding;
      at = i;
    }
  // A single factor, to the power 1, holds x, so the coefficient is looked up inside it and the
  // other factors are carried along: y^2 * (x^2 + 3*x) with c = 1 gives 3*y^2 without any series.
  if (holding == 1 && poly_is_one(p.op(at + 1))) {
    Dag k = coeff_in_name(p.op(at), x, c);
    if (dag_is_integer(k) && integer_is_zero(k)) return poly_zero();
    Dag r = dag_copy(p);
    r.set_op(at, k);
    return simpl_simplify(r);
  }
  return coeff_of_product(p, x, c);
}

Dag coeff_in_name(Dag p, Dag x, std::int32_t c) {
  error_check_recursion_depth();
  if (p == x) return c == 1 ? poly_one() : poly_zero();
  if (!has_subexpr(p, x)) return c == 0 ? p : poly_zero();
  switch (p.type()) {
    case DCOLON:
      return coeff_in_name(p.op(1), x, c);
    case SUM: {
      std::vector<Word> pairs;
      for (std::uint32_t i = 1; i < p.length(); i += 2) {
        Dag k = coeff_in_name(p.op(i), x, c);
        if (dag_is_integer(k) && integer_is_zero(k)) continue;
        pairs.push_back(k.ref);
        pairs.push_back(p[i + 1]);
      }
      return coefficient_sum(pairs);
    }
    case SERIES:
      if (p.op(1) != x) kernel_error(unable_coeff);
      // A series keeps its exponents as plain integers beside the coefficients, so p[i + 1] is
      // compared as a number and not opened as an expression.
      for (std::uint32_t i = 2; i + 1 < p.length(); i += 2)
        if (static_cast<std::int32_t>(p[i + 1]) == c) return p.op(i);
      return poly_zero();
    case PROD:
      return coeff_of_prod(p, x, c);
    default:
      kernel_error(unable_coeff);
  }
}

// (coefficient, monomial) of the leading or trailing term.
std::pair<Dag, Dag> leading_term(Dag p, Dag vars, bool leading) {
  error_check_recursion_depth();
  if (is_var(p, vars)) return {poly_one(), p};
  switch (p.type()) {
    case DCOLON:
      return leading_term(p.op(1), vars, leading);
    case SUM:
      // With several terms the variables are taken in order, and p shrinks to its coefficient at
      // the extreme degree found. The leading term of x^2*y + x*y^3 in x, y takes x^2 and leaves
      // y, then takes y and leaves 1, so the monomial is x^2*y. Once p is a number, the remaining
      // variables could add nothing to the monomial.
      if (p.length() > 3) {
        Dag monomial = poly_one();
        for (std::uint32_t i = 1; i <= struct_seq_size(vars) && !dag_is_number(p); ++i) {
          Dag v = struct_seq_at(vars, i);
          Degree d = degree_of(p, v, leading);
          if (d.kind != Degree::finite) kernel_error(invalid_lcoeff);
          monomial = simpl_simplify(prod_merge(monomial, simpl_simplify(new_dag3(TAG_PROD, v.ref, make_integer(d.value).ref))));
          p = poly_coeff(p, v, d.value);
        }
        return {p, monomial};
      }
      {
        auto [c, m] = leading_term(p.op(1), vars, leading);
        return {simpl_simplify(prod_merge(c, p.op(2))), m};
      }
    case PROD: {
      // The leading term of a product is the product of the leading terms, so nothing has to be
      // expanded: (2*x + 1)^3 gives 2^3 = 8 and x^3.
      Dag c = poly_one(), m = poly_one();
      for (std::uint32_t i = 1; i < p.length(); i += 2) {
        auto [cb, mb] = leading_term(p.op(i), vars, leading);
        Dag k = p.op(i + 1);
        c = simpl_simplify(prod_merge(c, simpl_simplify(new_dag3(TAG_PROD, cb.ref, k.ref))));
        m = simpl_simplify(prod_merge(m, simpl_simplify(new_dag3(TAG_PROD, mb.ref, k.ref))));
      }
      return {c, m};
    }
    default:
      if (struct_has_any(p, vars)) kernel_error(invalid_lcoeff);
      return {p, poly_one()};
  }
}

// ---- coeffs ----

using Split = std::vector<std::pair<Dag, Dag>>;

// Returns pairs of coefficient and monomial. Each factor of a product must split into one pair, so
// (x + 1)^2 in x is an error and p has to be expanded in vars beforehand. A sum free of vars is a
// single coefficient with the monomial 1.
Split split_terms(Dag p, Dag vars) {
  error_check_recursion_depth();
  if (is_var(p, vars)) return {{poly_one(), p}};
  if (p.type() == DCOLON) return split_terms(p.op(1), vars);
  if (p.type() == PROD) {
    Dag c = poly_one(), m = poly_one();
    for (std::uint32_t i = 1; i < p.length(); i += 2) {
      Split s = split_terms(p.op(i), vars);
      Dag k = p.op(i + 1);
      if (s.size() != 1 || (!poly_is_one(s[0].second) && !dag_is_integer(k))) kernel_error(invalid_coeffs);
      c = simpl_simplify(prod_merge(c, simpl_simplify(new_dag3(TAG_PROD, s[0].first.ref, k.ref))));
      m = simpl_simplify(prod_merge(m, simpl_simplify(new_dag3(TAG_PROD, s[0].second.ref, k.ref))));
    }
    return {{c, m}};
  }
  if (p.type() == SUM && struct_has_any(p, vars)) {
    Split all;
    for (std::uint32_t i = 1; i < p.length(); i += 2) {
      Split s = split_terms(p.op(i), vars);
      for (auto& [c, m] : s) all.push_back({simpl_simplify(prod_merge(c, p.op(i + 1))), m});
    }
    // Sorting by reference puts equal monomials side by side for the merge below, where a*x + 3*x
    // becomes the pair (a + 3, x). The order of the result follows the references, not the
    // degrees.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second.ref < b.second.ref; });
    Split merged;
    for (std::size_t i = 0; i < all.size();) {
      std::size_t j = i;
      std::vector<Word> pairs;
      for (; j < all.size() && all[j].second == all[i].second; ++j) {
        pairs.push_back(all[j].first.ref);
        pairs.push_back(poly_one().ref);
      }
      Dag c = j == i + 1 ? all[i].first : coefficient_sum(pairs);
      // Monomials whose coefficients cancel are dropped. If none remain, the pair (0, 1) is
      // returned, so the result is never empty.
      if (!(dag_is_integer(c) && integer_is_zero(c))) merged.push_back({c, all[i].second});
      i = j;
    }
    if (merged.empty()) return {{poly_zero(), poly_one()}};
    return merged;
  }
  if (struct_has_any(p, vars)) kernel_error(invalid_coeffs);
  return {{p, poly_one()}};
}

// ---- The built-ins ----

Dag arg(const BuiltinCall& c, std::uint32_t i) { return c.args.op(i); }
std::uint32_t nargs(const BuiltinCall& c) { return eval_seq_count(c.args); }

// The variables of coeffs, lcoeff, tcoeff and sign: the indeterminates of p when absent, the
// elements of a LIST or SET, or one non-numeric expression.
Dag variables_of(const BuiltinCall& c) {
  if (nargs(c) < 2) return simpl_simplify(indets_collect(arg(c, 1)));
  Dag v = arg(c, 2);
  if (dag_is_number(v)) builtin_argument_error(c);
  if (v.type() == LIST || v.type() == SET) return v.op(1);
  return v;
}

void assign_third(const BuiltinCall& c, Dag value) {
  if (nargs(c) < 3) return;
  if (!is_name(arg(c, 3))) builtin_argument_error(c);
  GcRoot held(value);
  eval_assign(arg(c, 3), simpl_simplify(value));
}

Dag builtin_lcoeff_tcoeff(BuiltinCall& c, bool leading, bool sign) {
  // Checked before any work. The assignment comes after the sign test, so a polynomial without a
  // numeric leading coefficient leaves the name unchanged.
  if (nargs(c) == 3 && !is_name(arg(c, 3))) builtin_argument_error(c);
  Dag vars = variables_of(c);
  Dag monomial;
  Dag k = lcoeff_tcoeff(leading, arg(c, 1), vars, &monomial);
  if (sign) {
    if (!dag_is_number(k)) kernel_error(unable_sign);
    k = make_integer(number_is_negative(k) ? -1 : 1);
  }
  assign_third(c, monomial);
  return k;
}

}  // namespace

Dag builtin_lcoeff(BuiltinCall& c) { return builtin_lcoeff_tcoeff(c, true, false); }

Dag builtin_tcoeff(BuiltinCall& c) { return builtin_lcoeff_tcoeff(c, false, false); }

Dag builtin_sign(BuiltinCall& c) { return builtin_lcoeff_tcoeff(c, true, true); }

Dag builtin_coeffs(BuiltinCall& c) {
  if (nargs(c) == 3 && !is_name(arg(c, 3))) builtin_argument_error(c);
  Split s = split_terms(arg(c, 1), variables_of(c));
  std::vector<Word> coefficients, monomials;
  // Both lists are filled in the same pass, so the i-th monomial belongs to the i-th coefficient.
  for (auto& [k, m] : s) {
    coefficients.push_back(k.ref);
    monomials.push_back(m.ref);
  }
  GcRoot result(simpl_simplify(struct_expseq_of(coefficients)));
  assign_third(c, struct_expseq_of(monomials));
  return result;
}

namespace {

// A SET gives the degree in its elements taken together, while a LIST takes them in turn and adds
// up. x^2*y + x*y^3 has degree 4 in {x, y}; in [x, y], x gives 2 and leaves y, which adds 1, for a
// total of 3.
Dag builtin_degree_any(BuiltinCall& c, bool leading) {
  Dag p = arg(c, 1);
  if (nargs(c) == 1) return poly_degree(p, simpl_simplify(indets_collect(p)), leading);
  Dag v = arg(c, 2);
  if (dag_is_number(v)) builtin_argument_error(c);
  if (v.type() == SET) return poly_degree(p, v.op(1), leading);
  if (v.type() != LIST) return poly_degree(p, v, leading);
  std::int32_t total = 0;
  Dag elements = v.op(1);
  for (std::uint32_t i = 1; i < elements.length(); ++i) {
    Degree d = degree_of(p, elements.op(i), leading);
    if (d.kind != Degree::finite) return degree_dag(d);
    p = poly_coeff(p, elements.op(i), d.value);
    total = integer_checked_sum(total, d.value);
  }
  return make_integer(total);
}

}  // namespace

Dag builtin_degree(BuiltinCall& c) { return builtin_degree_any(c, true); }

Dag builtin_ldegree(BuiltinCall& c) { return builtin_degree_any(c, false); }

namespace {

bool is_minus_infinity(Dag d) {
  return d.shape() == SHAPE_ONE_TERM_SUM && d.op(1) == simpl_name_infinity && integer_is_minus_one(d.op(2));
}

}  // namespace

Dag builtin_coeff(BuiltinCall& c) {
  Dag p = arg(c, 1), x = arg(c, 2);
  // A product of length 3 is a single power and is allowed, so x^3 as the second of two arguments
  // asks for the coefficient of x to the power 3, while 2*x and x*y are refused.
  bool several_factors = x.type() == PROD && x.length() > 3;
  if (dag_is_number(x) || x.shape() == SHAPE_ONE_TERM_SUM || several_factors) builtin_argument_error(c);
  bool integer_power = x.type() == PROD && dag_is_integer(x.op(2));
  if (nargs(c) == 2) {
    if (integer_power) return poly_coeff(p, x.op(1), integer_to_int(x.op(2)));
    return poly_coeff(p, x, 1);
  }
  Dag n = arg(c, 3);
  if (integer_power) builtin_argument_error(c);
  // Tested early, as infinity is a name and would otherwise leave the call unevaluated.
  if (n == simpl_name_infinity || is_minus_infinity(n)) return poly_zero();
  if (dag_is_number(n) && !dag_is_integer(n)) builtin_argument_error(c);
  if (!dag_is_integer(n)) return builtin_unevaluated_call(c);
  std::int32_t k = integer_to_int(n);
  if (x.type() == PROD && k != 0 && k != 1) builtin_argument_error(c);
  return poly_coeff(p, x, k);
}

Dag poly_degree(Dag p, Dag vars, bool leading) { return degree_dag(degree_of(p, vars, leading)); }

Dag poly_coeff(Dag p, Dag x, std::int32_t n) {
  if (p == x) return n == 1 ? poly_one() : poly_zero();
  if (!has_subexpr(p, x)) return n == 0 ? p : poly_zero();
  if (x.type() == NAME || x.type() == TABLEREF) return coeff_in_name(p, x, n);
  // Any other x stands in as a fresh name, put back in the coefficient.
  GcRoot stand_in(poly_fresh_name(eval_predefined(PN_O)));
  // For x = sin(t) and n = 2, 3*sin(t)^2 + t becomes 3*s^2 + t, with s for the fresh name, and the
  // lookup gives 3.
  GcRoot there(simpl_simplify(new_dag2(TAG_EXPSEQ, new_dag3(TAG_EQUATION, x.ref, stand_in.get().ref).ref)));
  GcRoot replaced(simpl_simplify(struct_subs(there, p)));
  GcRoot k(coeff_in_name(replaced, stand_in, n));
  Dag back = simpl_simplify(new_dag2(TAG_EXPSEQ, new_dag3(TAG_EQUATION, stand_in.get().ref, x.ref).ref));
  return simpl_simplify(struct_subs(back, k));
}

Dag lcoeff_tcoeff(bool leading, Dag p, Dag vars, Dag* monomial) {
  auto [k, m] = leading_term(p, vars, leading);
  if (monomial) *monomial = simpl_simplify(m);
  return simpl_simplify(k);
}

