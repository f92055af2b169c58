// normal and numden: rational expressions over a common denominator, the gcd of numerator and
// denominator from "normal/gcd", and the remember table of the built-in.
#include "kernel/poly/normal.h"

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
#include "kernel/poly/messages.h"
#include "kernel/poly/poly_internal.h"
#include "kernel/proc/remember.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

using namespace poly_messages;

namespace {

// Brings an expression to one fraction with the common factors of numerator and denominator
// removed. poly_normal repeats normal_pass until it asks for no further pass; a pass normalises
// the operands of lists, equations, functions and the like, and sends sums and products that are
// rational expressions to normal_rational. There poly_numden splits the expression recursively
// into coefficient, numerator and denominator, and a library procedure cancels the gcd. Final
// results go into the remember table of the built-in, with the exceptions made in poly_normal.
Dag power_of(Dag base, Dag exponent) { return simpl_simplify(new_dag3(TAG_PROD, base.ref, exponent.ref)); }
Dag times(Dag a, Dag b) { return simpl_simplify(prod_merge(a, b)); }
Dag quotient_of(Dag n, Dag d) { return times(n, power_of(d, make_integer(-1))); }

// The factors of a product (or of a single base) as (base, exponent) pairs.
std::vector<std::pair<Dag, Dag>> factors_of(Dag t) {
  // x^2*y gives (x, 2) and (y, 1). A number gives an empty list, so a denominator of 1 adds
  // nothing to a common multiple and a constant term leaves no common monomial.
  std::vector<std::pair<Dag, Dag>> f;
  if (t.type() == PROD) {
    for (std::uint32_t i = 1; i < t.length(); i += 2) f.push_back({t.op(i), t.op(i + 1)});
  } else if (!dag_is_number(t)) {
    f.push_back({t, poly_one()});
  }
  return f;
}

Dag product_of(const std::vector<std::pair<Dag, Dag>>& f) {
  if (f.empty()) return poly_one();
  std::vector<Word> words;
  for (auto& [b, k] : f) {
    words.push_back(b.ref);
    words.push_back(k.ref);
  }
  return simpl_simplify(dag_of_words(TAG_PROD, words));
}

NumDen numden_prod(Dag e) {
  // The exponents are checked before the loop below, which tells a denominator by the type INTNEG
  // and would misread a fraction.
  for (std::uint32_t i = 2; i < e.length(); i += 2)
    if (!dag_is_integer(e.op(i))) kernel_error(invalid_numden);
  GcRoot c(poly_one()), n(poly_one()), d(poly_one());
  for (std::uint32_t i = 1; i < e.length(); i += 2) {
    Dag b = e.op(i), k = e.op(i + 1);
    bool negative = k.type() == INTNEG;
    Dag magnitude = number_abs(k);
    if (b.type() > TABLEREF) {
      // A base split into (c, p, q) and raised to -2 gives the coefficient c^(-2), the numerator
      // q^2 and the denominator p^2.
      NumDen s = poly_numden(b);
      c = times(c, power_of(s.coefficient, k));
      n = times(n, power_of(negative ? s.denominator : s.numerator, magnitude));
      d = times(d, power_of(negative ? s.numerator : s.denominator, magnitude));
    } else if (negative) {
      d = times(d, power_of(b, magnitude));
    } else {
      n = times(n, power_of(b, k));
    }
  }
  return {c, n, d};
}

NumDen numden_polynomial(Dag e) {
  Split2 mr = common_monomial(e);
  // For x^2 + x*y this passes x*(x + y) on. The cofactor has no common monomial left, so the call
  // made for it gets past this test.
  if (!dag_is_number(mr.first)) return poly_numden(prod_merge(mr.first, mr.second));
  GcRoot expanded(poly_expand(e));
  if (expanded.get().type() != SUM || expanded.get().length() == 3) return poly_numden(expanded);
  Split2 cp = poly_icontsign(expanded);
  Dag c = cp.first, p = cp.second;
  if (dag_is_number(c)) return {c, p, poly_one()};
  // The factor 2*x is stored as a SUM of one term: its number 2 becomes the coefficient and x
  // joins the numerator.
  if (c.shape() == SHAPE_ONE_TERM_SUM) return {c.op(2), times(c.op(1), p), poly_one()};
  return {poly_one(), times(c, p), poly_one()};
}

// Terms over the least common multiple of their denominators.
NumDen numden_common_denominator(Dag e) {
  std::uint32_t count = (e.length() - 1) / 2;
  DagArray parts(3 * count);  // coefficient, numerator and denominator of each term
  std::vector<std::pair<Dag, Dag>> lcm;  // the bases live in the denominators held above
  for (std::uint32_t j = 0; j < count; ++j) {
    std::uint32_t i = 2 * j + 1;
    // The term is wrapped with its number as a one-term SUM, so that the number ends in the
    // coefficient part.
    NumDen s = poly_numden(simpl_simplify(new_dag3(TAG_SUM, e[i], e[i + 1])));
    parts.set(3 * j, s.coefficient);
    parts.set(3 * j + 1, s.numerator);
    parts.set(3 * j + 2, s.denominator);
    for (auto& [b, k] : factors_of(s.denominator)) {
      // The highest power of a base wins: x^2*y and x*z give x^2, y and z.
      bool found = false;
      for (auto& [lb, lk] : lcm)
        if (lb == b) {
          found = true;
          if (number_compare(k, lk) > 0) lk = k;
        }
      if (!found) lcm.push_back({b, k});
    }
  }
  GcRoot l(product_of(lcm));
  std::vector<Word> terms;
  for (std::uint32_t j = 0; j < count; ++j) {
    // For a/(x^2*y) + b/(x*z) the terms become a*z and b*x*y over x^2*y*z.
    terms.push_back(times(times(parts.get(3 * j), parts.get(3 * j + 1)), quotient_of(l, parts.get(3 * j + 2))).ref);
    terms.push_back(poly_one().ref);
  }
  Dag sum = simpl_simplify(dag_of_words(TAG_SUM, terms));
  Dag over = new_dag5(TAG_PROD, sum.ref, poly_one().ref, l.get().ref, make_integer(-1).ref);
  if (poly_is_one(l)) return poly_numden(sum);
  // The node is left unsimplified, so numden_prod sees the two factors sum^1 and l^(-1).
  return poly_numden(over);
}

bool is_polynomial_expr(Dag e) { return is_polynomial(1, e, DAG_NULLREF, PolyDomain::numeric); }
bool is_rational_expr(Dag e) { return is_polynomial(0, e, DAG_NULLREF, PolyDomain::numeric); }

// Each operand of e normalised, the node copied on its first change; from word `first` to
// `last`, `step` apart.
Dag normal_operands(Dag e, std::uint32_t first, std::uint32_t last, std::uint32_t step, bool* changed) {
  GcRoot r(e);
  *changed = false;
  for (std::uint32_t i = first; i <= last; i += step) {
    if (r.get()[i] == 0) continue;
    Dag x = poly_normal(r.get().op(i), false);
    if (x == r.get().op(i)) continue;
    if (!*changed) r = dag_copy(r);
    *changed = true;
    r.get().set_op(i, x);
  }
  return *changed ? simpl_simplify(r) : e;
}

Dag normal_rational(Dag e) {
  if (e.type() == SUM && e.length() > 3 && is_polynomial_expr(e)) return poly_expand(e);
  NumDen s = poly_numden(e);
  GcRoot c(s.coefficient), n(s.numerator), d(s.denominator);
  if (!(poly_is_one(n) || poly_is_one(d) || is_simple_term(n) || is_simple_term(d))) {
    Dag g = call_system_function("normal/", "gcd", poly_sequence_of({n, d}));
    if (g.type() != LIST || struct_seq_size(g.op(1)) < 3) kernel_error(invalid_normal);
    // Elements 2 and 3 of the answer replace numerator and denominator; the numeric coefficient
    // stays out of the call and is multiplied in afterwards.
    n = simpl_simplify(struct_seq_at(g.op(1), 2));
    d = simpl_simplify(struct_seq_at(g.op(1), 3));
  }
  return quotient_of(times(c, n), d);
}

// The indeterminates that are not names normalised and put back; e itself when none changed.
Dag normal_indeterminates(Dag e) {
  Dag found = indets_collect(e);
  std::vector<Word> equations;
  GcRoot held(found);
  for (std::uint32_t i = 1; i < found.length(); ++i) {
    Dag x = found.op(i);
    // Names have nothing to normalise. For sin((x^2 - x)/x) the equation replaces the call by
    // sin(x - 1), and the caller runs another pass on the result.
    if (x.type() == NAME || x.type() == TABLEREF) continue;
    Dag y = poly_normal(x, false);
    if (y != x) equations.push_back(new_dag3(TAG_EQUATION, x.ref, y.ref).ref);
  }
  if (equations.empty()) return e;
  return simpl_simplify(struct_subs(struct_expseq_of(equations), e));
}

Dag normal_by_frontend(Dag e) {
  Dag args = new_dag3(TAG_EXPSEQ, eval_predefined(PN_normal).ref, new_dag2(TAG_LIST, new_dag2(TAG_EXPSEQ, e.ref).ref).ref);
  return eval_simplified(new_dag3(TAG_FUNCTION, eval_predefined(PN_frontend).ref, args.ref));
}

Dag normal_proc() { return poly_builtin_proc(PN_normal); }

// One pass of the normal form by type; `done` when the result needs no further pass.
Dag normal_pass(Dag e, bool* again) {
  *again = false;
  bool changed = false;
  switch (e.type()) {
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: case STRING: case NAME: case TABLEREF:
    case PROC: case TABLE: case HFARRAY:
      return e;
    case DCOLON: {
      Dag left = poly_normal(e.op(1), false);
      return left == e.op(1) ? e : simpl_simplify(new_dag3(TAG_DCOLON, left.ref, e[2]));
    }
    case FUNCTION: {
      // Operand 2 holds the arguments; the head is left alone. Changed arguments are evaluated
      // again, because the function may now give a value, as sin((x^2 - x)/x - x + 1) does once
      // its argument is 0.
      Dag r = normal_operands(e, 2, 2, 1, &changed);
      return changed ? eval_simplified(r) : r;
    }
    case POWER: case EQUATION: case INEQUAT: case LESSEQ: case LESSTHAN: case AND: case OR:
    case RANGE:
      return normal_operands(e, 1, 2, 1, &changed);
    case NOT: case LIST: case SET:
      return normal_operands(e, 1, 1, 1, &changed);
    case EXPSEQ:
      return normal_operands(e, 1, e.length() - 1, 1, &changed);
    case SERIES: {
      GcRoot s(e);
      for (std::uint32_t i = 1; i < e.length(); i = i == 1 ? 2 : i + 2) {
        Dag x = poly_normal(s.get().op(i), false);
        if (x == s.get().op(i)) continue;
        if (!changed) s = dag_copy(s);
        changed = true;
        s.get().set_op(i, x);
      }
      return changed ? simpl_simplify(s) : e;
    }
    case PROD:
      // One factor with a non-integer exponent: the base alone is normalised. An exponent 3/2
      // becomes the cube of what the library's sqrt returns for the base.
      if (e.length() == 3 && !dag_is_integer(e.op(2))) {
        Dag r = e.op(2);
        GcRoot base(poly_normal(e.op(1), false));
        if (r.type() == RATIONAL && integer_equals_int(r.op(2), 2)) {
          Dag root = simpl_simplify(call_system_function("", "sqrt", poly_sequence_of({base})));
          return power_of(root, r.op(1));
        }
        return power_of(base, r);
      }
      [[fallthrough]];
    case SUM: {
      // The order matters: a rational expression is finished at once, else the indeterminates are
      // normalised first, and frontend is the last resort when nothing among them changed.
      if (is_rational_expr(e)) return normal_rational(e);
      Dag r = normal_indeterminates(e);
      if (r != e) {
        *again = true;
        return r;
      }
      return normal_by_frontend(e);
    }
    default:
      kernel_error(invalid_normal);
  }
}

}  // namespace

Dag builtin_normal(BuiltinCall& c) {
  bool expanded = false;
  if (eval_seq_count(c.args) == 2) {
    if (c.args.op(2) != intern_name("expanded")) return builtin_unevaluated_call(c);
    expanded = true;
  }
  return poly_normal(c.args.op(1), expanded);
}

Split2 common_monomial(Dag p) {
  // Starts from the factors of the first term and intersects them with those of the later terms,
  // keeping the smaller exponent: x^2*y + x*z gives x, with cofactor x*y + z. The numeric
  // coefficients are not looked at; their content is left to poly_icontsign.
  std::vector<std::pair<Dag, Dag>> common = factors_of(p.op(1));
  for (std::uint32_t i = 3; i < p.length() && !common.empty(); i += 2) {
    std::vector<std::pair<Dag, Dag>> term = factors_of(p.op(i)), kept;
    for (auto& [b, k] : common)
      for (auto& [tb, tk] : term)
        if (tb == b && dag_is_number(k) && dag_is_number(tk)) kept.push_back({b, number_compare(tk, k) < 0 ? tk : k});
    common = kept;
  }
  if (common.empty()) return {poly_one(), p};
  Dag m = product_of(common);
  Dag inverse = power_of(m, make_integer(-1));
  Dag r = dag_copy(p);
  for (std::uint32_t i = 1; i < p.length(); i += 2) r.set_op(i, times(p.op(i), inverse));
  return {m, simpl_simplify(r)};
}

Split2 poly_icontsign(Dag p) {
  if (p.type() != SUM) {
    if (p.type() <= NAME || p.type() == TABLEREF) return {p, poly_one()};
    system_error(icontsign_name);
  }
  Split2 mr = common_monomial(p);
  Dag r = mr.second;
  Dag s = poly_icontent(r);
  Dag lead = lcoeff_tcoeff(true, r, simpl_simplify(indets_collect(r)), nullptr);
  // The content takes the sign of the leading coefficient. For -4*x^2 + 6*x the monomial x comes
  // out first, r is -4*x + 6, the content 2 becomes -2, and the result is (-2*x, 2*x - 3).
  if (dag_is_number(lead) && number_is_negative(lead)) s = number_negate(s);
  if (poly_is_one(s)) return mr;
  Dag cofactor = r.type() == SUM ? poly_scale_sum(r, number_power_int(s, -1)) : times(r, number_power_int(s, -1));
  return {times(mr.first, s), cofactor};
}

NumDen poly_numden(Dag e) {
  error_check_recursion_depth();
  GcRoot held(e);
  switch (e.type()) {
    case RATIONAL:
      // A fraction such as 2/3 is a coefficient, while an integer takes the default branch and
      // becomes the numerator.
      return {e, poly_one(), poly_one()};
    case PROD:
      return numden_prod(e);
    case SUM:
      if (e.length() == 3) {
        NumDen s = poly_numden(e.op(1));
        return {times(s.coefficient, e.op(2)), s.numerator, s.denominator};
      }
      if (is_polynomial_expr(e)) return numden_polynomial(e);
      return numden_common_denominator(e);
    default:
      return {poly_one(), e, poly_one()};
  }
}

Dag poly_normal(Dag e, bool expanded) {
  error_check_recursion_depth();
  GcRoot current(e);
  // Answers with expanded set have another form and must not mix with the plain ones in the table;
  // an EXPSEQ is not used as a key.
  bool remembered = !expanded && e.type() != EXPSEQ;
  if (remembered)
    if (Dag r = remember_lookup(normal_proc(), e)) return r;
  GcRoot r;
  bool again = true;
  while (again) {
    r = normal_pass(current, &again);
    if (again) {
      current = r.get();
      if (remembered)
        if (Dag known = remember_lookup(normal_proc(), current)) return known;
    }
  }
  if (expanded) r = call_system_function("normal/", "expanded", poly_sequence_of({r}));
  r = simpl_simplify(r);
  // The key is the form the last pass worked on, which is no longer e once a pass has replaced
  // indeterminates.
  if (remembered && !poly_float_flag_set()) remember_store(normal_proc(), current, r);
  return r;
}

