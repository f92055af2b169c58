// Differentiation: sum, product, power and chain rules on the canonical DAGs, derivatives of
// functions from the "diff/" procedures, results remembered by the built-in diff; and the
// term-by-term integral of a series.
#include "kernel/poly/diff.h"

#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/library/library.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/messages.h"
#include "kernel/numbers/rational.h"
#include "kernel/proc/remember.h"
#include "kernel/simpl/series.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"
#include "kernel/toplevel/services.h"

namespace {

constexpr char cannot_differentiate_series[] = "cannot differentiate series";
constexpr char use_map_for_tables[] = "please use map to differentiate tables/arrays";
constexpr char non_algebraic[] = "non-algebraic expressions cannot be differentiated";

Dag zero() { return make_integer(0); }
Dag one() { return make_integer(1); }

// The evaluated call of a function given by its name text: the kernel leaves ln and int to the
// library.
Dag call_by_name(const char* name, Dag args) {
  return eval_simplified(new_dag3(TAG_FUNCTION, intern_name(name).ref, args.ref));
}

// Builds the call name(e, x) without evaluating it, so the derivative stays symbolic.
Dag unevaluated_derivative(Dag e, Dag x, Dag name) {
  return new_dag3(TAG_FUNCTION, name.ref, new_dag3(TAG_EXPSEQ, e.ref, x.ref).ref);
}

// The words of a result being built, with its references held for the collector while library
// code may run. One EXPSEQ holds them and doubles when full, so holding n words costs O(n) time
// and memory in all (a fresh sequence per word would cost O(n^2)). A word that is no reference
// (a SERIES exponent) sits in the list only: the collector must not take it for a DAG.
class HeldWords {
 public:
  // The starting words are pushed as references, so they must be DAGs and not raw exponents.
  explicit HeldWords(std::vector<Word> first = {}) {
    for (Word w : first) push(w);
  }
  void push(Word w, bool reference = true) {
    words_.push_back(w);
    // The zero keeps both stores in step: word number n is words_[n - 1] and also position n of
    // the held sequence.
    Word held = reference ? w : 0;
    std::size_t n = words_.size();
    Dag buffer = held_;
    if (buffer && buffer.length() - 1 >= n) {
      buffer[static_cast<std::uint32_t>(n)] = held;
      return;
    }
    // The first buffer has room for 16 words; the 17th word finds it full and asks for 34. Near
    // the length limit the capacity is cut to what a DAG can hold, and a count beyond that is
    // passed on to dag_checked_length.
    std::size_t capacity = n < HELD_WORDS_MIN ? HELD_WORDS_MIN : 2 * n;
    if (capacity > DAG_MAX_LENGTH - 1) capacity = n > DAG_MAX_LENGTH - 1 ? n : DAG_MAX_LENGTH - 1;
    Dag grown = new_dag_zeroed(dag_checked_length(capacity + 1), TAG_EXPSEQ);
    // On the first push there is no old buffer, and the loop does not run because n is 1.
    for (std::size_t k = 1; k < n; ++k) grown[static_cast<std::uint32_t>(k)] = buffer[static_cast<std::uint32_t>(k)];
    grown[static_cast<std::uint32_t>(n)] = held;
    held_ = grown;
  }
  void push_pair(Word a, Word b) {
    push(a);
    push(b);
  }
  // A SERIES term: the coefficient and its machine-integer exponent.
  void push_term(Dag coefficient, std::int32_t exponent) {
    push(coefficient.ref);
    push(static_cast<Word>(exponent), false);
  }
  const std::vector<Word>& words() const { return words_; }

 private:
  static constexpr std::size_t HELD_WORDS_MIN = 16;
  std::vector<Word> words_;
  GcRoot held_;
};

Dag sum_of(const std::vector<Word>& pairs) {
  // With no terms left the derivative is the integer 0, not a SUM without pairs.
  if (pairs.empty()) return zero();
  return dag_of_words(TAG_SUM, pairs);
}

// u^v (u^v)' = u^v (v' ln(u) + v u' / u)
Dag diff_power(Dag e, Dag x, Dag name) {
  Dag u = e.op(1), v = e.op(2);
  // Both derivatives are rooted, since the second poly_diff and the ln call below may run library
  // code while the first result is still needed.
  GcRoot du(poly_diff(u, x, name)), dv(poly_diff(v, x, name));
  std::vector<Word> terms;
  // A part whose derivative is zero is left out, so an exponent free of x brings in no logarithm.
  // For x^y by x only the second part remains: x^y * (y * 1 * x^-1).
  if (dv.get() != zero()) {
    Dag ln_u = call_by_name("ln", new_dag2(TAG_EXPSEQ, u.ref));
    terms.push_back(prod_merge(dv, ln_u).ref);
    terms.push_back(one().ref);
  }
  if (du.get() != zero()) {
    Dag u_inverse = new_dag3(TAG_PROD, u.ref, make_integer(-1).ref);
    terms.push_back(prod_merge(prod_merge(v, du), u_inverse).ref);
    terms.push_back(one().ref);
  }
  // The product is returned unsimplified; poly_diff simplifies what diff_by_type hands back.
  return prod_merge(e, sum_of(terms));
}

// One term per factor, in factor order.
Dag diff_prod(Dag e, Dag x, Dag name) {
  HeldWords terms;  // held while the next factor's derivative may run library code
  for (std::uint32_t i = 1; i < e.length(); i += 2) {
    Dag base = e.op(i), exponent = e.op(i + 1);
    Dag d = poly_diff(base, x, name);
    if (d == zero()) continue;
    Dag term;
    Dag coefficient = one();
    // A factor with exponent 1 is replaced in place by its derivative, while the other factors
    // stay as they are in the copy.
    if (exponent == one()) {
      term = dag_copy(e);
      term[i] = d.ref;
    } else {
      // The power rule needs one more factor, so the copy grows by two words for the pair (d, 1).
      // For x^3*y by x the term becomes x^2*y*1 and the old exponent 3 moves into the coefficient
      // of the SUM pair. This needs numeric exponents.
      term = dag_extend(dag_copy(e), 2);
      term[i + 1] = number_add(exponent, make_integer(-1)).ref;
      term[e.length()] = d.ref;
      term[e.length() + 1] = one().ref;
      coefficient = exponent;
    }
    terms.push_pair(simpl_simplify(term).ref, coefficient.ref);
  }
  return sum_of(terms.words());
}

// The PROD term t is x^k times factors free of x: its position (odd word), else 0.
std::uint32_t lone_x_factor(Dag t, Dag x) {
  if (t.type() != PROD) return 0;
  // Factors start at odd positions, so 0 is free to mean that the shortcut does not apply. By x,
  // x^2*y gives 1, while x*sin(x) gives 0 because a second factor contains x.
  std::uint32_t found = 0;
  for (std::uint32_t i = 1; i < t.length(); i += 2) {
    if (t.op(i) == x) found = i;
    else if (has_subexpr(t.op(i), x)) return 0;
  }
  return found != 0 && dag_is_number(t.op(found + 1)) ? found : 0;
}

// Handles the terms x and x^k times constants directly, without going through poly_diff and its
// remember table, and passes the rest on.
Dag diff_sum(Dag e, Dag x, Dag name) {
  HeldWords terms;
  for (std::uint32_t i = 1; i < e.length(); i += 2) {
    Dag t = e.op(i), c = e.op(i + 1);
    Dag d, coefficient = c;
    if (t == x) {
      d = one();
    } else if (std::uint32_t k = lone_x_factor(t, x)) {
      Dag exponent = t.op(k + 1);
      Dag lowered = dag_copy(t);
      lowered[k + 1] = number_add(exponent, make_integer(-1)).ref;
      d = simpl_simplify(lowered);
      // The exponent goes into the coefficient and not into the term: 5*x^3*y by x becomes the
      // pair (x^2*y, 15).
      coefficient = number_multiply(c, exponent);
    } else {
      d = poly_diff(t, x, name);
    }
    // Constant terms drop out here, since poly_diff returns zero for them.
    if (d == zero() || coefficient == zero()) continue;
    terms.push_pair(d.ref, coefficient.ref);
  }
  return sum_of(terms.words());
}

bool coefficient_has(Dag s, Dag x) {
  for (std::uint32_t i = 0; i < series_pair_count(s); ++i)
    if (has_subexpr(series_coefficient(s, i), x)) return true;
  return false;
}

// Chooses by the derivative d of the series variable. When d is 0 the coefficients are
// differentiated and the exponents stay; when d is 1 the exponents go down by one; other values of
// d raise the error.
Dag diff_series(Dag s, Dag x, Dag name) {
  Dag d = poly_diff(s.op(1), x, name);
  HeldWords words({s[1]});
  if (d == zero()) {
    for (std::uint32_t i = 0; i < series_pair_count(s); ++i) {
      Dag c = series_coefficient(s, i);
      // An order term is carried over unchanged, because it stands for an unknown remainder that
      // has no derivative to work out.
      Dag dc = series_is_order_term(c) ? c : poly_diff(c, x, name);
      if (dc == zero()) continue;
      words.push_term(dc, series_exponent(s, i));
    }
    return dag_of_words(TAG_SERIES, words.words());
  }
  if (d != one()) kernel_error(cannot_differentiate_series);
  // Coefficients that contain x would need the product rule term by term, so the library procedure
  // takes the whole series.
  if (coefficient_has(s, x))
    return call_system_function("diff/", "series", new_dag3(TAG_EXPSEQ, s.ref, x.ref));
  for (std::uint32_t i = 0; i < series_pair_count(s); ++i) {
    Dag c = series_coefficient(s, i);
    std::int32_t k = series_exponent(s, i);
    // The order of the remainder drops by one with the powers, so exponent 6 becomes 5, but an
    // order term at exponent 0 stays there. Among the ordinary terms 3*x^2 becomes 6*x, and the
    // constant term vanishes.
    if (series_is_order_term(c))
      words.push_term(c, k == 0 ? 0 : k - 1);
    else if (k != 0)
      words.push_term(simpl_simplify(prod_merge(make_integer(k), c)), k - 1);
  }
  return dag_of_words(TAG_SERIES, words.words());
}

Dag diff_function(Dag e, Dag x, Dag name) {
  Dag head = e.op(1), args = e.op(2);
  if (head.type() == FUNCTION && head.op(1) == eval_predefined(PN_atat))
    return call_system_function("diff/", "atatsign", new_dag3(TAG_EXPSEQ, e.ref, x.ref));
  // The library procedure for a function takes the original arguments followed by x, so f(a, b) by
  // x calls the "diff/" extension of f with (a, b, x).
  std::vector<Word> extended;
  for (std::uint32_t i = 1; i <= struct_seq_size(args); ++i) extended.push_back(struct_seq_at(args, i).ref);
  extended.push_back(x.ref);
  if (is_name(head)) {
    Dag r = call_extension("diff/", head, simpl_simplify(struct_expseq_of(extended)));
    // A missing procedure and an empty answer are treated alike: control goes on to the general
    // rule.
    if (r && !dag_is_null_value(r)) return r;
  }
  // When x is the sole argument the general rule is skipped, and the derivative stays unevaluated.
  if (!(struct_seq_size(args) == 1 && struct_seq_at(args, 1) == x)) {
    // The general procedure receives the head, the list of arguments and x. A single argument that
    // is not an EXPSEQ is wrapped first, because a LIST holds its elements in one.
    Dag listed = new_dag2(TAG_LIST, args.type() == EXPSEQ ? args.ref : new_dag2(TAG_EXPSEQ, args.ref).ref);
    Dag general = new_dag4(TAG_EXPSEQ, head.ref, simpl_simplify(listed).ref, x.ref);
    Dag r = call_extension("diff/", intern_name("function"), simpl_simplify(general));
    if (r && !dag_is_null_value(r) && r != simpl_name_FAIL) return r;
  }
  return unevaluated_derivative(e, x, name);
}

// Operand by operand, for the expression containers.
Dag diff_operands(Dag e, Dag x, Dag name) {
  // Storing each derivative in the rooted copy at once keeps it reachable while the next operand
  // may run library code.
  GcRoot copy(dag_copy(e));
  for (std::uint32_t i = 1; i < e.length(); ++i) {
    Dag d = poly_diff(e.op(i), x, name);
    copy.get()[i] = d.ref;
  }
  return copy;
}

Dag diff_by_type(Dag e, Dag x, Dag name) {
  switch (e.type()) {
    case DCOLON: return poly_diff(e.op(1), x, name);
    case POWER: return diff_power(e, x, name);
    case PROD: return diff_prod(e, x, name);
    case SUM: return diff_sum(e, x, name);
    case SERIES: return diff_series(e, x, name);
    case FUNCTION: return diff_function(e, x, name);
    case TABLEREF: case UNEVAL: return unevaluated_derivative(e, x, name);
    case EQUATION: case SET: return diff_operands(e, x, name);
    // The elements sit in an EXPSEQ, which poly_diff treats operand by operand and does not put in
    // the remember table.
    case LIST: return new_dag2(TAG_LIST, poly_diff(e.op(1), x, name).ref);
    case TABLE: kernel_error(use_map_for_tables);
    default: kernel_error(non_algebraic);
  }
}

// These types must be walked even when x does not occur in them: [1, 2] has the derivative [0, 0],
// not 0.
bool is_container(std::uint32_t type) {
  return type == SERIES || type == EQUATION || type == EXPSEQ || type == LIST || type == SET;
}

}  // namespace

Dag builtin_diff(BuiltinCall& c) {
  Dag e = c.args.op(1);
  Dag name = is_name_text(c.name, "unknown") ? eval_predefined(PN_diff) : c.name;
  Dag vars = c.args;
  std::uint32_t first = 2;
  if (eval_seq_count(c.args) == 2 && c.args.op(2).type() == LIST) {
    // In the form with a list, counting starts at the list's first element; otherwise it starts at
    // 2 to pass over the expression. An empty list means no differentiation, so e comes back.
    vars = c.args.op(2).op(1);
    first = 1;
    if (dag_is_null_value(vars)) return e;
  }
  // The variables are checked before the first derivative is taken, so a bad one late in the
  // sequence causes no wasted work. A remaining "$" call leaves the whole call unevaluated.
  for (std::uint32_t i = first; i <= struct_seq_size(vars); ++i) {
    Dag v = struct_seq_at(vars, i);
    if (is_call_of(v, "$")) return builtin_unevaluated_call(c);
    if (!is_name(v)) builtin_argument_error(c);
  }
  GcRoot result(e);
  for (std::uint32_t i = first; i <= struct_seq_size(vars); ++i) {
    // The flag is worked out afresh for each variable, since the previous step may have removed or
    // brought in floats.
    FloatFlagScope flag(eval_contains_float(result) ? 1 : 0);
    result = poly_diff(result, struct_seq_at(vars, i), name);
  }
  return result;
}

Dag builtin_int_series(BuiltinCall& c) {
  Dag s = c.args.op(1), x = c.args.op(2);
  if (!is_name(x)) builtin_argument_error(c);
  // A zero is not of type SERIES, so it has to be let through before the type check.
  if (s == zero()) return s;
  if (s.type() != SERIES) builtin_argument_error(c);
  return simpl_simplify(int_series(s, x));
}

namespace {

// x, or x - a with a free of x.
bool is_shifted_variable(Dag w, Dag x) {
  if (w == x) return true;
  if (w.type() != SUM) return false;
  bool seen = false;
  for (std::uint32_t i = 1; i < w.length(); i += 2) {
    // The variable must occur with coefficient 1: x - a passes, but 2*x - a falls to the next test
    // and is refused, because its term contains x.
    if (w.op(i) == x && w.op(i + 1) == one() && !seen) seen = true;
    else if (has_subexpr(w.op(i), x)) return false;
  }
  return seen;
}

}  // namespace

// The order of tests matters: the variable itself, then the order term, then the absence of x, and
// then the remember table. What remains is sent to diff_by_type, whose rules call back here for
// the inner derivatives.
Dag poly_diff(Dag e, Dag x, Dag name) {
  error_check_recursion_depth();
  if (e == x) return one();
  // Must come before the test for x, which would otherwise turn the order term into zero.
  if (e == toplevel_order_term_one) return e;
  if (!is_container(e.type()) && !has_subexpr(e, x)) return zero();
  // Results are stored only while the frame's float_flag is 0, though stored ones may still be
  // looked up when it is set.
  bool remembers = e.type() != EXPSEQ && error_current_frame->float_flag == 0;
  GcRoot key(simpl_simplify(new_dag3(TAG_EXPSEQ, e.ref, x.ref)));
  Dag diff_name = eval_predefined(PN_diff);
  if (e.type() != EXPSEQ) {
    if (Dag known = remember_lookup(diff_name, key)) return known;
  }
  if (e.type() == EXPSEQ) return simpl_simplify(diff_operands(e, x, name));
  GcRoot result(simpl_simplify(diff_by_type(e, x, name)));
  if (remembers) remember_store(diff_name, key, result);
  return result;
}

// Takes one of three ways: coefficient by coefficient when the series variable is free of x,
// through an ordinary sum when the term rule does not fit, and otherwise by raising exponents.
Dag int_series(Dag s, Dag x) {
  Dag w = s.op(1);
  HeldWords words({s[1]});
  if (!has_subexpr(w, x)) {
    for (std::uint32_t i = 0; i < series_pair_count(s); ++i) {
      Dag c = series_coefficient(s, i);
      if (!series_is_order_term(c)) c = call_by_name("int", new_dag3(TAG_EXPSEQ, c.ref, x.ref));
      words.push_term(c, series_exponent(s, i));
    }
    return dag_of_words(TAG_SERIES, words.words());
  }
  // Raising exponents is valid only for coefficients free of x and a variable whose derivative is
  // 1; other series are turned into a sum and given to int.
  if (coefficient_has(s, x) || !is_shifted_variable(w, x))
    return call_by_name("int", new_dag3(TAG_EXPSEQ, series_to_sum(s).ref, x.ref));
  for (std::uint32_t i = 0; i < series_pair_count(s); ++i) {
    Dag c = series_coefficient(s, i);
    std::int32_t k = series_exponent(s, i);
    std::int32_t raised;
    // Exponents are 32-bit machine integers, so the step from k to k + 1 is checked before it is
    // used.
    if (__builtin_add_overflow(k, 1, &raised)) kernel_error(number_messages::too_large_in_context);
    if (series_is_order_term(c)) {
      // kept as it is
    } else if (k == -1) {
      // The power -1 has no power rule: 3*w^-1 integrates to 3*ln(w), stored as the coefficient at
      // exponent 0.
      Dag ln_w = call_by_name("ln", new_dag2(TAG_EXPSEQ, w.ref));
      c = simpl_simplify(prod_merge(c, ln_w));
    } else {
      // For 4*w^3 raised is 4, so the coefficient becomes 4 * 1/4 = 1 at exponent 4.
      c = simpl_simplify(prod_merge(c, number_power_int(make_integer(raised), -1)));
    }
    words.push_term(c, raised);
  }
  return dag_of_words(TAG_SERIES, words.words());
}

