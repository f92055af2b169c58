// modp1: the operation calls on dense polynomials modulo p, in the packed word form and the
// list form, with the library fallbacks "modp1/" + name.
#include "kernel/modular/modp1.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/messages.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/library/library.h"
#include "kernel/modular/messages.h"
#include "kernel/modular/modular.h"
#include "kernel/numbers/digits.h"
#include "kernel/numbers/messages.h"
#include "kernel/numbers/numbers.h"
#include "kernel/simpl/simplify.h"

namespace {

using namespace modular_messages;

// The highest degree a polynomial may have: its words (or list elements) fill one DAG.
constexpr std::int64_t DEGREE_MAX = INTEGER_MAX_DIGIT_WORDS - 1;
// Prime and Chrem work on integers below this bound.
constexpr std::int64_t SMALL_ARGUMENT_BOUND = 100000000;
constexpr std::int32_t PRIME_DEFAULT = 46327;
constexpr std::int64_t PRIME_BELOW_SMALL = 1010;
constexpr std::int32_t PRIME_FOR_SMALL = 99999989;
// The kernel-wide generator of Randpoly.
constexpr std::int64_t RANDOM_MULTIPLIER = 21216;
constexpr std::int64_t RANDOM_MODULUS = 46337;
// Shared by all Randpoly calls, so a result depends on the draws made before it. The state stays
// in 1..46336: 46337 is prime and does not divide the multiplier, so a nonzero state never becomes
// 0. A zero would map to itself, and poly_random would then wait forever for a nonzero leading
// coefficient.
std::int64_t random_state = 1;

// Arguments that do not fit the kernel's forms of an operation.
struct Misfit {};
// Throwing lets a helper deep in argument parsing give up without knowing which operation is
// running; modp1 catches Misfit and adds the name. As this does not return, a case that ends with
// it needs no break.
[[noreturn]] void misfit() { throw Misfit{}; }

// The order must match OP_NAMES entry for entry, because op_of casts a table index to this type.
// Unknown has no entry there and stays last.
enum class Op {
  Add, Subtract, Multiply, Quo, Rem, Gcd, Gcdex, Resultant, Eval, Interp, Translate, Powmod,
  Diff, Degree, Coeff, Shift, ConvertIn, ConvertOut, Constant, One, Zero, Randpoly, Prime,
  Chrem, Unknown
};
constexpr const char* OP_NAMES[] = {
    "Add",    "Subtract",  "Multiply",  "Quo",     "Rem",     "Gcd",        "Gcdex",
    "Resultant", "Eval",   "Interp",    "Translate", "Powmod", "Diff",      "Degree",
    "Coeff",  "Shift",     "ConvertIn", "ConvertOut", "Constant", "One",     "Zero",
    "Randpoly", "Prime",   "Chrem"};

// The comparison is exact, case included. A name outside the table is not an error here: dispatch
// passes Unknown to the library.
Op op_of(const char* name) {
  for (std::size_t i = 0; i < std::size(OP_NAMES); ++i)
    if (std::strcmp(name, OP_NAMES[i]) == 0) return static_cast<Op>(i);
  return Op::Unknown;
}

// The operations that the list form leaves to the library.
bool list_form_in_library(Op op) {
  // word_operation has its own code for each of these and common_operation has none, so dispatch
  // must ask here before it calls common_operation with a ListForm. Otherwise valid arguments
  // would end as a misfit.
  switch (op) {
    case Op::Gcd: case Op::Gcdex: case Op::Resultant: case Op::Interp: case Op::Translate:
    case Op::Powmod: case Op::Diff: case Op::Randpoly:
      return true;
    default:
      return false;
  }
}

// ---- Machine arguments ----

std::int64_t small_integer(Dag d, std::int64_t low, std::int64_t high) {
  // Both bounds are inclusive. An integer too large for 64 bits is a misfit like one out of range,
  // so a caller can pass INT64_MIN or INT64_MAX to leave that side open.
  std::int64_t v;
  if (!dag_is_integer(d) || !integer_to_i64(d, &v) || v < low || v > high) misfit();
  return v;
}

Dag name_argument(Dag d) {
  if (!is_name(d)) misfit();
  return d;
}

void check_degree(std::int64_t degree) {
  // Callers test the degree before they allocate, so a huge exponent or shift ends in this error
  // and not in a huge allocation.
  if (degree > DEGREE_MAX) kernel_error(core_messages::object_too_large);
}

// A DAG of the tag with n null operands, to be filled.
Dag new_operands(Word tag, std::size_t n) {
  Dag d = new_dag_untyped(static_cast<std::uint32_t>(n) + 1);
  d.header() |= tag;
  return d;
}

// a*b through a dense product kernel (coefficients, degree, coefficients, degree, result).
template <class Coef, class Kernel>
std::vector<Coef> dense_product(const std::vector<Coef>& a, const std::vector<Coef>& b,
                                Kernel kernel) {
  // Two empty operands would make the unsigned a.size() + b.size() - 1 wrap around, so a zero
  // factor is answered before any size is computed.
  if (a.empty() || b.empty()) return {};
  check_degree(static_cast<std::int64_t>(a.size() + b.size()) - 2);
  std::vector<Coef> r(a.size() + b.size() - 1);
  std::int32_t d = kernel(a.data(), static_cast<std::int32_t>(a.size()) - 1, b.data(),
                          static_cast<std::int32_t>(b.size()) - 1, r.data());
  // The product can have a lower degree than the sum of the degrees when p is composite: modulo 6,
  // 2x times 3x is 6x^2 = 0. The degree returned by the kernel therefore sets the final size, and
  // -1 leaves the empty vector.
  r.resize(static_cast<std::size_t>(d + 1));
  return r;
}

// ---- The two coefficient forms ----

// Packed words: machine coefficients modulo p <= 46327.
struct WordForm {
  using Coef = std::int32_t;
  // Coefficients are stored lowest degree first, each in 0..p-1, with no zero at the end; the
  // empty vector is the zero polynomial. So x^2 + 3 is {3, 0, 1}, the size minus one is the
  // degree, and back() is the nonzero leading coefficient. Division, gcd and resultant depend on
  // this, so whatever may produce zeros at the end has to remove them.
  std::int32_t p;

  static bool zero(Coef c) { return c == 0; }
  // One correction by p is enough because both operands are already in 0..p-1: modulo 7, 5 + 4 = 9
  // becomes 2. Unreduced operands would give a result out of range.
  Coef add(Coef a, Coef b) const { return a + b >= p ? a + b - p : a + b; }
  Coef sub(Coef a, Coef b) const { return a - b < 0 ? a - b + p : a - b; }
  Coef mul(Coef a, Coef b) const {
    return static_cast<Coef>(static_cast<std::int64_t>(a) * b % p);
  }
  Coef inverse(Coef a) const {
    Coef r = modular_small_mod_inverse(a, p);
    // The helper's 0 means that a has no inverse, which for nonzero a happens with a composite p,
    // such as 2 modulo 6.
    if (r == 0) kernel_error(no_inverse);
    return r;
  }
  Coef of_integer(Dag i) const { return integer_to_int(integer_mod(i, make_integer(p), false)); }
  Coef of_int(std::int64_t v) const {
    std::int64_t r = v % p;
    // The C++ remainder takes the sign of the dividend: for p = 7, -1 % 7 is -1, and adding p
    // gives 6.
    return static_cast<Coef>(r < 0 ? r + p : r);
  }
  static Dag integer(Coef c) { return make_integer(c); }
  Dag modulus() const { return make_integer(p); }

  std::vector<Coef> parse(Dag d) const {
    // The packed form is an INTPOS DAG with one coefficient per word, the constant term in word 1.
    // The integer 0 stands for the zero polynomial. A word of p or more is a misfit and is not
    // reduced.
    if (d.type() != INTPOS) misfit();
    std::vector<Coef> a;
    if (integer_is_zero(d)) return a;
    for (std::uint32_t i = 1; i < d.length(); ++i) {
      if (d[i] >= static_cast<Word>(p)) misfit();
      a.push_back(static_cast<Coef>(d[i]));
    }
    while (!a.empty() && a.back() == 0) a.pop_back();
    return a;
  }
  static Dag build(std::vector<Coef> a) {
    while (!a.empty() && a.back() == 0) a.pop_back();
    if (a.empty()) return make_integer(0);
    // Zero and small constants come from make_integer; only larger constants and higher degrees
    // get a raw DAG that is filled by hand.
    if (a.size() == 1 && a[0] <= SHARED_INTEGER_HIGH) return make_integer(a[0]);
    check_degree(static_cast<std::int64_t>(a.size()) - 1);
    Dag r = dag_alloc_raw(static_cast<std::uint32_t>(a.size()) + 1);
    numbers_detail::set_header(r, TAG_INTPOS, static_cast<std::uint32_t>(a.size()) + 1);
    std::memcpy(r.words() + 1, a.data(), a.size() * sizeof(Coef));
    return r;
  }

  // a := a + b, a := a - b, a := s*a through the dense kernels.
  void add_into(std::vector<Coef>& a, const std::vector<Coef>& b) const {
    combine(a, b, dense_add);
  }
  void subtract_from(std::vector<Coef>& a, const std::vector<Coef>& b) const {
    combine(a, b, dense_subtract);
  }
  // The leading coefficient can vanish, for s = 0 or for a composite p as in 3 times 2x modulo 6,
  // so zeros at the end are removed after the scaling.
  void scale(std::vector<Coef>& a, Coef s) const {
    dense_scale(s, a.data(), static_cast<std::int32_t>(a.size()) - 1, p);
    while (!a.empty() && a.back() == 0) a.pop_back();
  }
  template <class Kernel>
  void combine(std::vector<Coef>& a, const std::vector<Coef>& b, Kernel kernel) const {
    // The degree of a is taken before the resize, which only makes room for a longer b. The kernel
    // returns the degree of the result, lower when leading terms cancel: modulo 7, (3x + 1) + (4x
    // + 2) leaves the constant 3.
    std::int32_t da = static_cast<std::int32_t>(a.size()) - 1;
    if (a.size() < b.size()) a.resize(b.size(), 0);
    std::int32_t d = kernel(a.data(), da, b.data(), static_cast<std::int32_t>(b.size()) - 1, p);
    a.resize(static_cast<std::size_t>(d + 1));
  }

  std::vector<Coef> multiply(const std::vector<Coef>& a, const std::vector<Coef>& b) const {
    return dense_product(a, b, [this](const Coef* x, std::int32_t dx, const Coef* y,
                                      std::int32_t dy, Coef* r) {
      return dense_multiply(x, dx, y, dy, r, p);
    });
  }
  // a := a rem b; the quotient into q when wanted.
  void divide(std::vector<Coef>& a, const std::vector<Coef>& b, std::vector<Coef>* q) const {
    if (b.empty()) kernel_error(number_messages::division_by_zero);
    std::int32_t da = static_cast<std::int32_t>(a.size()) - 1;
    std::int32_t db = static_cast<std::int32_t>(b.size()) - 1;
    std::vector<Coef> quotient(da >= db ? static_cast<std::size_t>(da - db + 1) : 0);
    // The inverse is computed as an argument, so a leading coefficient of b without an inverse
    // raises an error even when a has the lower degree and nothing is to be divided. The quotient
    // gets its own vector, while the remainder is left in the low part of a.
    std::int32_t dr = dense_divide(a.data(), da, b.data(), db, quotient.data(),
                                   inverse(b.back()), p);
    a.resize(static_cast<std::size_t>(dr + 1));
    if (q) *q = std::move(quotient);
  }
};

// Lists of integers: any modulus.
struct ListForm {
  using Coef = Dag;
  // The modulus is a DAG integer here. The templates below use both forms through the same member
  // names, so a member they call must exist in WordForm and ListForm alike, with the same meaning
  // and the same rule for stored coefficients.
  Dag p;

  static bool zero(Coef c) { return integer_is_zero(c); }
  Coef add(Coef a, Coef b) const {
    Dag s = integer_add(a, b);
    return integer_compare(s, p) >= 0 ? integer_subtract(s, p) : s;
  }
  Coef sub(Coef a, Coef b) const {
    Dag s = integer_subtract(a, b);
    return is_negative_integer_value(s) ? integer_add(s, p) : s;
  }
  Coef mul(Coef a, Coef b) const { return integer_mod(integer_multiply(a, b), p, false); }
  Coef inverse(Coef a) const { return integer_mod(mod_inverse(a, p), p, false); }
  Coef of_integer(Dag i) const { return integer_mod(i, p, false); }
  Coef of_int(std::int64_t v) const { return integer_mod(integer_from_i64(v), p, false); }
  static Dag integer(Coef c) { return c; }
  Dag modulus() const { return p; }
  static bool is_negative_integer_value(Dag d) { return d.tag() == TAG_INTNEG; }

  std::vector<Coef> parse(Dag d) const {
    if (d.type() != LIST) misfit();
    Dag elements = d.op(1);
    std::vector<Coef> a;
    for (std::uint32_t i = 1; i < elements.length(); ++i) {
      Dag c = elements.op(i);
      // Elements must already lie in 0..p-1; a negative or larger one is a misfit. ConvertIn is
      // the way in for unreduced lists, because poly_from_list reduces each element.
      if (c.type() != INTPOS || integer_compare_abs(c, p) >= 0) misfit();
      a.push_back(c);
    }
    while (!a.empty() && integer_is_zero(a.back())) a.pop_back();
    return a;
  }
  static Dag build(std::vector<Coef> a) {
    while (!a.empty() && integer_is_zero(a.back())) a.pop_back();
    check_degree(static_cast<std::int64_t>(a.size()) - 1);
    Dag elements = new_operands(TAG_EXPSEQ, a.size());
    for (std::size_t i = 0; i < a.size(); ++i) elements.set_op(static_cast<std::uint32_t>(i) + 1, a[i]);
    return simpl_simplify(new_dag2(TAG_LIST, elements.ref));
  }

  // a := a + b, a := a - b, a := s*a coefficient by coefficient.
  void add_into(std::vector<Coef>& a, const std::vector<Coef>& b) const {
    combine(a, b, &ListForm::add);
  }
  void subtract_from(std::vector<Coef>& a, const std::vector<Coef>& b) const {
    combine(a, b, &ListForm::sub);
  }
  void scale(std::vector<Coef>& a, Coef s) const {
    for (auto& c : a) c = mul(c, s);
    while (!a.empty() && integer_is_zero(a.back())) a.pop_back();
  }
  void combine(std::vector<Coef>& a, const std::vector<Coef>& b,
               Coef (ListForm::*op)(Coef, Coef) const) const {
    if (a.size() < b.size()) a.resize(b.size(), make_integer(0));
    for (std::size_t i = 0; i < b.size(); ++i) a[i] = (this->*op)(a[i], b[i]);
    while (!a.empty() && integer_is_zero(a.back())) a.pop_back();
  }

  std::vector<Coef> multiply(const std::vector<Coef>& a, const std::vector<Coef>& b) const {
    return dense_product(a, b, [this](const Coef* x, std::int32_t dx, const Coef* y,
                                      std::int32_t dy, Coef* r) {
      return dense_multiply_large(x, dx, y, dy, r, p);
    });
  }
  void divide(std::vector<Coef>& a, const std::vector<Coef>& b, std::vector<Coef>* q) const {
    if (b.empty()) kernel_error(number_messages::division_by_zero);
    std::int32_t da = static_cast<std::int32_t>(a.size()) - 1;
    std::int32_t db = static_cast<std::int32_t>(b.size()) - 1;
    // Here a is already the remainder and the quotient is zero. Without the early return,
    // a.begin() + db below could point past the end of a.
    if (da < db) {
      if (q) q->clear();
      return;
    }
    std::int32_t dr = dense_divide_large(a.data(), da, b.data(), db, inverse(b.back()), p);
    // The division works in place: the quotient now sits in a from index db upward, with the
    // remainder beneath it. It has to be copied out before the resize cuts it off.
    if (q) q->assign(a.begin() + db, a.end());
    a.resize(static_cast<std::size_t>(dr + 1));
  }
};

// ---- Operations on either form ----

template <class F>
using Poly = std::vector<typename F::Coef>;

template <class F>
void strip(Poly<F>& a) {
  while (!a.empty() && F::zero(a.back())) a.pop_back();
}

template <class F>
Poly<F> poly_add(const F& f, Poly<F> a, const Poly<F>& b) {
  f.add_into(a, b);
  return a;
}

template <class F>
Poly<F> poly_subtract(const F& f, Poly<F> a, const Poly<F>& b) {
  f.subtract_from(a, b);
  return a;
}

template <class F>
Poly<F> poly_scale(const F& f, Poly<F> a, typename F::Coef s) {
  f.scale(a, s);
  return a;
}

template <class F>
Poly<F> poly_rem(const F& f, Poly<F> a, const Poly<F>& b) {
  f.divide(a, b, nullptr);
  return a;
}

template <class F>
Poly<F> poly_quo(const F& f, Poly<F> a, const Poly<F>& b) {
  Poly<F> q;
  f.divide(a, b, &q);
  return q;
}

template <class F>
Poly<F> poly_monic(const F& f, const Poly<F>& a) {
  // The zero polynomial has no leading coefficient to invert and is returned as it is. Modulo 7,
  // 2x + 4 is multiplied by 4, the inverse of 2, and becomes x + 2.
  return a.empty() ? a : poly_scale(f, a, f.inverse(a.back()));
}

template <class F>
typename F::Coef poly_eval(const F& f, const Poly<F>& a, typename F::Coef c) {
  typename F::Coef v = f.of_int(0);
  // Horner's rule from the highest coefficient down. For {1, 2, 3} at c = 2 modulo 7, v runs
  // through 3, then 3*2 + 2 = 1, then 1*2 + 1 = 3. The empty polynomial gives 0.
  for (std::size_t i = a.size(); i-- > 0;) v = f.add(f.mul(v, c), a[i]);
  return v;
}

template <class F>
Poly<F> poly_shift(const F& f, const Poly<F>& a, std::int64_t n) {
  if (a.empty() || n == 0) return a;
  if (n < 0) {
    // A negative n divides by x^(-n) and drops the remainder, which means cutting off the lowest
    // -n coefficients. Cutting all of them gives zero.
    if (-n >= static_cast<std::int64_t>(a.size())) return {};
    return Poly<F>(a.begin() + (-n), a.end());
  }
  check_degree(static_cast<std::int64_t>(a.size()) - 1 + n);
  Poly<F> r(static_cast<std::size_t>(n), f.of_int(0));
  r.insert(r.end(), a.begin(), a.end());
  return r;
}

// ConvertIn(e, x): the terms of e must be constants, x or x^k with integer coefficients.
template <class F>
Poly<F> poly_from_expression(const F& f, Dag e, Dag x) {
  // The terms are collected first because the degree, and with it the size of the vector, is known
  // only after the last one. Their coefficients are still unreduced integers.
  std::vector<std::pair<std::int64_t, Dag>> terms;
  auto add_term = [&](Dag t, Dag c) {
    if (!dag_is_integer(c)) kernel_error(invalid_arguments);
    if (dag_is_integer(t)) {
      terms.emplace_back(0, integer_multiply(t, c));
    } else if (t == x) {
      terms.emplace_back(1, c);
    } else if ((t.type() == POWER || t.shape() == (TAG_PROD | 3)) && t.op(1) == x) {
      // x^k: a one-factor product for an integer k, a power otherwise
      std::int64_t k;
      if (!dag_is_integer(t.op(2)) || !integer_to_i64(t.op(2), &k) || k < 0)
        kernel_error(invalid_arguments);
      check_degree(k);
      terms.emplace_back(k, c);
    } else {
      kernel_error(invalid_arguments);
    }
  };
  if (e.type() == SUM) {
    // A SUM holds its operands in pairs, a term followed by its integer coefficient. An expression
    // of another type counts as one term with coefficient 1.
    for (std::uint32_t i = 1; i + 1 < e.length(); i += 2) add_term(e.op(i), e.op(i + 1));
  } else {
    add_term(e, make_integer(1));
  }
  std::int64_t degree = -1;
  for (auto& t : terms) degree = std::max(degree, t.first);
  Poly<F> a(static_cast<std::size_t>(degree + 1), f.of_int(0));
  for (auto& t : terms) {
    auto& slot = a[static_cast<std::size_t>(t.first)];
    // Adding rather than assigning lets terms of equal degree accumulate. Reduction can wipe out
    // the top term: modulo 7, 7*x^2 + 5 fills the vector with {5, 0, 0}, which strip shortens to
    // {5}.
    slot = f.add(slot, f.of_integer(t.second));
  }
  strip<F>(a);
  return a;
}

template <class F>
Poly<F> poly_from_list(const F& f, Dag list) {
  Dag elements = list.op(1);
  Poly<F> a;
  for (std::uint32_t i = 1; i < elements.length(); ++i) {
    Dag c = elements.op(i);
    if (!dag_is_integer(c)) kernel_error(invalid_arguments);
    a.push_back(f.of_integer(c));
  }
  strip<F>(a);
  return a;
}

template <class F>
Dag poly_to_list(const Poly<F>& a) {
  std::vector<Dag> c;
  for (auto& x : a) c.push_back(F::integer(x));
  // The list builder serves both forms, so ConvertOut with one argument gives a list of integers
  // for packed polynomials too.
  return ListForm::build(std::move(c));
}

template <class F>
Dag poly_to_expression(const Poly<F>& a, Dag x) {
  if (a.empty()) return make_integer(0);
  Dag sum = new_operands(TAG_SUM, 2 * a.size());
  // Each coefficient adds a pair of term and coefficient, zero ones included; simplification of
  // the sum is left to simpl_simplify.
  for (std::size_t i = 0; i < a.size(); ++i) {
    Dag term = i == 0   ? make_integer(1)
               : i == 1 ? x
                        : new_dag3(TAG_POWER, x.ref, make_integer(static_cast<std::int32_t>(i)).ref);
    sum.set_op(static_cast<std::uint32_t>(2 * i + 1), term);
    sum.set_op(static_cast<std::uint32_t>(2 * i + 2), F::integer(a[i]));
  }
  return simpl_simplify(sum);
}

// ---- Word-form only ----

using WordPoly = Poly<WordForm>;

// Euclid's algorithm. If a has the lower degree, the first round only swaps the two. Making the
// last nonzero remainder monic fixes the constant factor that a gcd otherwise leaves open. Two
// zero arguments give zero. With a composite p a remainder may have no invertible leading
// coefficient, and the division then raises an error.
WordPoly poly_gcd(const WordForm& f, WordPoly a, WordPoly b) {
  while (!b.empty()) {
    WordPoly r = poly_rem(f, a, b);
    a = std::move(b);
    b = std::move(r);
  }
  return poly_monic(f, a);
}

// g = s*a + t*b with g monic; t is found by the caller.
WordPoly poly_gcdex(const WordForm& f, WordPoly a, WordPoly b, WordPoly* s) {
  // With A and B for the arguments, a = s0*A and b = s1*A hold modulo B in every round; only this
  // cofactor is tracked. For A = x and B = x + 1 modulo 7, the first remainder is 6 with s1 = 1.
  // The next one is zero, so a = 6 and s0 = 1, and scaling by 6, the inverse of 6, gives g = 1 and
  // s = 6.
  WordPoly s0{1}, s1;
  while (!b.empty()) {
    WordPoly q;
    WordPoly r = a;
    f.divide(r, b, &q);
    a = std::move(b);
    b = std::move(r);
    WordPoly next = poly_subtract(f, s0, f.multiply(q, s1));
    s0 = std::move(s1);
    s1 = std::move(next);
  }
  if (a.empty()) {
    s->clear();
    return a;
  }
  std::int32_t inv = f.inverse(a.back());
  *s = poly_scale(f, s0, inv);
  return poly_scale(f, a, inv);
}

std::int32_t power_of(const WordForm& f, std::int32_t c, std::int64_t n) {
  // Binary powering; n = 0 gives 1 for any c, which poly_resultant needs when both of its
  // polynomials are constants.
  std::int32_t r = 1;
  for (; n > 0; n >>= 1, c = f.mul(c, c))
    if (n & 1) r = f.mul(r, c);
  return r;
}

// The resultant by the Euclidean remainder sequence.
std::int32_t poly_resultant(const WordForm& f, WordPoly a, WordPoly b) {
  if (a.empty() || b.empty()) return 0;
  std::int32_t result = 1;
  for (;;) {
    std::int64_t da = static_cast<std::int64_t>(a.size()) - 1;
    std::int64_t db = static_cast<std::int64_t>(b.size()) - 1;
    if (db == 0) return f.mul(result, power_of(f, b[0], da));
    if (da == 0) return f.mul(result, power_of(f, a[0], db));
    WordPoly r = poly_rem(f, a, b);
    // At this point b is not constant, so a zero remainder means a and b share a nonconstant
    // factor and the resultant is 0.
    if (r.empty()) return 0;
    std::int64_t dr = static_cast<std::int64_t>(r.size()) - 1;
    // Each round uses res(a, b) = (-1)^(da*db) * lc(b)^(da-dr) * res(b, r), with lc for the
    // leading coefficient. For a = x^2 + 1 and b = x + 4 modulo 7, r is 3, the factor is 1, and
    // the next round returns 3^1 = 3. That equals a at the root 3 of b, 10 modulo 7.
    if ((da & 1) && (db & 1)) result = f.sub(0, result);
    result = f.mul(result, power_of(f, b.back(), da - dr));
    a = std::move(b);
    b = std::move(r);
  }
}

// Newton's divided differences.
WordPoly poly_interpolate(const WordForm& f, Dag points, Dag values) {
  Dag xs = points.op(1), ys = values.op(1);
  if (xs.length() != ys.length()) kernel_error(invalid_arguments);
  std::size_t n = eval_seq_count(xs);
  std::vector<std::int32_t> x(n), c(n);
  for (std::size_t i = 0; i < n; ++i) {
    Dag xi = xs.op(static_cast<std::uint32_t>(i) + 1), yi = ys.op(static_cast<std::uint32_t>(i) + 1);
    if (!dag_is_integer(xi) || !dag_is_integer(yi)) misfit();
    x[i] = f.of_integer(xi);
    c[i] = f.of_integer(yi);
  }
  for (std::size_t j = 1; j < n; ++j)
    for (std::size_t i = n - 1; i >= j; --i) {
      // The points are compared after reduction, so 1 and 8 count as the same point modulo 7. The
      // inner loop runs downward because c[i] needs c[i - 1] from the previous round. Points 1, 2
      // with values 3, 5 modulo 7 give c = {3, 2}.
      std::int32_t d = f.sub(x[i], x[i - j]);
      if (d == 0) kernel_error(same_point_twice);
      c[i] = f.mul(f.sub(c[i], c[i - 1]), f.inverse(d));
    }
  WordPoly r;
  for (std::size_t i = n; i-- > 0;) {
    // r := r*(x - x_i) + c_i
    WordPoly next(r.size() + 1, 0);
    // Multiplying by x moves r[k] up one place, and the part with -x_i stays at k. With c = {3, 2}
    // and points 1, 2, r is first 2 and then 2*(x - 1) + 3 = 2x + 1.
    for (std::size_t k = 0; k < r.size(); ++k) {
      next[k + 1] = f.add(next[k + 1], r[k]);
      next[k] = f.sub(next[k], f.mul(r[k], x[i]));
    }
    next[0] = f.add(next[0], c[i]);
    r = std::move(next);
    strip<WordForm>(r);
  }
  return r;
}

// a(x + c) by repeated synthetic division.
WordPoly poly_translate(const WordForm& f, WordPoly a, std::int32_t c) {
  std::size_t n = a.size();
  // Round i settles the coefficient of x^i, so later rounds leave it alone. For x^2 and c = 1, {0,
  // 0, 1} becomes {1, 1, 1} and then {1, 2, 1}, which is (x + 1)^2. The leading coefficient never
  // changes, so there is nothing to strip.
  for (std::size_t i = 0; i + 1 < n; ++i)
    for (std::size_t j = n - 1; j-- > i;) a[j] = f.add(a[j], f.mul(c, a[j + 1]));
  return a;
}

WordPoly poly_powmod(const WordForm& f, const WordPoly& a, std::int64_t n, const WordPoly& b) {
  // The test comes before the reduction by b, so it catches only an a that is itself zero. A
  // nonzero multiple of b with n = 0 still gives 1 rem b.
  if (a.empty() && n == 0) kernel_error(zero_to_zero_generated);
  WordPoly result = poly_rem(f, WordPoly{1}, b), square = poly_rem(f, a, b);
  for (; n > 0; n >>= 1) {
    if (n & 1) result = poly_rem(f, f.multiply(result, square), b);
    // After the last bit of n the square is no longer needed, so the guard saves one
    // multiplication. Reducing after every product keeps both polynomials below the degree of b.
    if (n > 1) square = poly_rem(f, f.multiply(square, square), b);
  }
  return result;
}

WordPoly poly_diff(const WordForm& f, const WordPoly& a) {
  WordPoly r;
  // The exponent is reduced modulo p too, so a term whose exponent is a multiple of p disappears:
  // modulo 3, x^3 has derivative 0. That is why the result is stripped.
  for (std::size_t i = 1; i < a.size(); ++i) r.push_back(f.mul(f.of_int(static_cast<std::int64_t>(i)), a[i]));
  strip<WordForm>(r);
  return r;
}

std::int32_t random_draw(std::int32_t p) {
  random_state = random_state * RANDOM_MULTIPLIER % RANDOM_MODULUS;
  return static_cast<std::int32_t>(random_state % p);
}

WordPoly poly_random(const WordForm& f, std::int64_t d) {
  check_degree(d);
  WordPoly r;
  for (std::int64_t i = 0; i < d; ++i) r.push_back(random_draw(f.p));
  // Drawing again until the value is nonzero makes the degree exactly d; for d = 0 the result is a
  // nonzero constant.
  std::int32_t lead;
  do lead = random_draw(f.p);
  while (lead == 0);
  r.push_back(lead);
  return r;
}

// ---- Dispatch ----

struct Call {
  Op op;
  // Kept beside op because library calls go by name, and for Unknown it is all that identifies the
  // operation.
  const char* name;
  Dag args;  // EXPSEQ, nested operations already done
  std::uint32_t count;
  Dag arg(std::uint32_t i) const { return args.op(i); }
};

// The operations that both forms have.
template <class F>
Dag common_operation(const F& f, const Call& c) {
  auto poly = [&](std::uint32_t i) { return f.parse(c.arg(i)); };
  auto coefficient_argument = [&](std::uint32_t i) {
    Dag v = c.arg(i);
    if (!dag_is_integer(v)) misfit();
    return v;
  };
  switch (c.op) {
    case Op::Add: {
      Poly<F> sum;
      // The sum starts as the zero polynomial, so Add takes any number of arguments and gives zero
      // for none.
      for (std::uint32_t i = 1; i <= c.count; ++i) sum = poly_add(f, std::move(sum), poly(i));
      return F::build(sum);
    }
    case Op::Subtract:
      // A single argument is subtracted from zero, which negates it.
      if (c.count == 1) return F::build(poly_subtract(f, Poly<F>{}, poly(1)));
      if (c.count == 2) return F::build(poly_subtract(f, poly(1), poly(2)));
      misfit();
    case Op::Multiply:
      if (c.count != 2) misfit();
      // Both arguments are the same DAG, so one parse is enough and the kernel receives the same
      // vector twice.
      if (c.arg(1) == c.arg(2)) {
        Poly<F> a = poly(1);
        return F::build(f.multiply(a, a));
      }
      return F::build(f.multiply(poly(1), poly(2)));
    case Op::Quo:
    case Op::Rem: {
      if (c.count != 2 && c.count != 3) misfit();
      Poly<F> a = poly(1), b = poly(2);
      Dag other = c.count == 3 ? name_argument(c.arg(3)) : Dag();
      Poly<F> q;
      // divide turns a into the remainder. Quo returns the quotient and assigns the remainder to
      // the optional third name; Rem does the reverse.
      f.divide(a, b, &q);
      Dag quotient = F::build(q), remainder = F::build(a);
      if (other) eval_assign(other, c.op == Op::Quo ? remainder : quotient);
      return c.op == Op::Quo ? quotient : remainder;
    }
    case Op::Eval: {
      if (c.count != 2) misfit();
      Dag point = coefficient_argument(2);
      // A point of p or more is a misfit, while a negative one is accepted and reduced: modulo 7,
      // -1 is evaluated as 6.
      if (integer_compare(point, f.modulus()) >= 0) misfit();
      return F::integer(poly_eval(f, poly(1), f.of_integer(point)));
    }
    case Op::Degree: {
      if (c.count != 1) misfit();
      Poly<F> a = poly(1);
      // The zero polynomial reports degree 0, just like a nonzero constant.
      return make_integer(a.empty() ? 0 : static_cast<std::int32_t>(a.size()) - 1);
    }
    case Op::Coeff: {
      if (c.count != 2) misfit();
      Poly<F> a = poly(1);
      std::int64_t i = small_integer(c.arg(2), 0, INT64_MAX);
      return i < static_cast<std::int64_t>(a.size()) ? F::integer(a[static_cast<std::size_t>(i)])
                                                     : make_integer(0);
    }
    case Op::Shift: {
      if (c.count != 2) misfit();
      Poly<F> a = poly(1);
      // The lower bound is enough to cut off every coefficient of the longest polynomial allowed,
      // and it keeps -n in poly_shift from overflowing.
      return F::build(poly_shift(f, a, small_integer(c.arg(2), -DEGREE_MAX - 1, DEGREE_MAX + 1)));
    }
    case Op::ConvertIn:
      if (c.count == 1 && c.arg(1).type() == LIST) return F::build(poly_from_list(f, c.arg(1)));
      if (c.count == 2 && is_name(c.arg(2)))
        return F::build(poly_from_expression(f, c.arg(1), c.arg(2)));
      misfit();
    case Op::ConvertOut:
      if (c.count == 1) {
        if (c.arg(1).type() == LIST) {
          // Parsed only for its checks, and the result is dropped. The word form rejects a LIST
          // here, so only a valid list form is handed back unchanged.
          f.parse(c.arg(1));
          return c.arg(1);
        }
        return poly_to_list<F>(poly(1));
      }
      if (c.count == 2) return poly_to_expression<F>(poly(1), name_argument(c.arg(2)));
      misfit();
    case Op::Constant:
      if (c.count != 1) misfit();
      return F::build(Poly<F>{f.of_integer(coefficient_argument(1))});
    case Op::One:
      if (c.count != 0) misfit();
      return F::build(Poly<F>{f.of_int(1)});
    case Op::Zero:
      if (c.count != 0) misfit();
      return F::build(Poly<F>{});
    default:
      misfit();
  }
}

Dag word_operation(const WordForm& f, const Call& c) {
  auto poly = [&](std::uint32_t i) { return f.parse(c.arg(i)); };
  switch (c.op) {
    case Op::Gcd:
    case Op::Gcdex: {
      if (c.count != 2 && c.count != 4) misfit();
      WordPoly a = poly(1), b = poly(2);
      Dag s_name = c.count == 4 ? name_argument(c.arg(3)) : Dag();
      Dag t_name = c.count == 4 ? name_argument(c.arg(4)) : Dag();
      if (c.op == Op::Gcd) {
        WordPoly g = poly_gcd(f, a, b);
        Dag result = WordForm::build(g);
        if (s_name) {
          GcRoot keep(result);
          // If both polynomials are zero, so is g, and dividing by it would raise an error; the
          // cofactors are then set to zero.
          eval_assign(s_name, WordForm::build(g.empty() ? WordPoly{} : poly_quo(f, a, g)));
          eval_assign(t_name, WordForm::build(g.empty() ? WordPoly{} : poly_quo(f, b, g)));
        }
        return result;
      }
      WordPoly s;
      WordPoly g = poly_gcdex(f, a, b, &s);
      Dag result = WordForm::build(g);
      if (s_name) {
        GcRoot keep(result);
        // The other cofactor follows from g = s*a + t*b as (g - s*a) / b, which divides exactly.
        // For b = 0 there is nothing to divide by, and t is zero.
        WordPoly t = b.empty() ? WordPoly{} : poly_quo(f, poly_subtract(f, g, f.multiply(s, a)), b);
        eval_assign(s_name, WordForm::build(s));
        eval_assign(t_name, WordForm::build(t));
      }
      return result;
    }
    case Op::Resultant:
      if (c.count != 2) misfit();
      return make_integer(poly_resultant(f, poly(1), poly(2)));
    case Op::Eval:
      if (c.count == 2 && c.arg(1).type() == LIST) {
        // With a list of packed polynomials, element i evaluated at the point becomes coefficient
        // i - 1 of the result. Modulo 7 at 3, the elements x + 1 and 2 give 4 and 2, that is 2x +
        // 4.
        std::int32_t point = f.of_int(small_integer(c.arg(2), INT64_MIN, f.p - 1));
        Dag elements = c.arg(1).op(1);
        WordPoly r;
        for (std::uint32_t i = 1; i < elements.length(); ++i)
          r.push_back(poly_eval(f, f.parse(elements.op(i)), point));
        return WordForm::build(r);
      }
      break;
    case Op::Interp:
      if (c.count != 2 || c.arg(1).type() != LIST || c.arg(2).type() != LIST) misfit();
      return WordForm::build(poly_interpolate(f, c.arg(1), c.arg(2)));
    case Op::Translate:
      if (c.count != 2) misfit();
      return WordForm::build(
          poly_translate(f, poly(1), f.of_int(small_integer(c.arg(2), INT64_MIN, f.p - 1))));
    case Op::Powmod:
      if (c.count != 3) misfit();
      return WordForm::build(
          poly_powmod(f, poly(1), small_integer(c.arg(2), 0, INT64_MAX), poly(3)));
    case Op::Diff:
      if (c.count != 1) misfit();
      return WordForm::build(poly_diff(f, poly(1)));
    case Op::Randpoly:
      if (c.count != 1) misfit();
      return WordForm::build(poly_random(f, small_integer(c.arg(1), 0, INT64_MAX)));
    default:
      break;
  }
  // Reached by the operations without a case above and by Eval on a single packed polynomial.
  return common_operation(f, c);
}

Dag prime_below(Dag n_arg) {
  std::int64_t n = small_integer(n_arg, INT64_MIN, SMALL_ARGUMENT_BOUND - 1);
  if (n <= 1) return make_integer(PRIME_DEFAULT);
  // Only n >= 1010 leads to a search; n <= 1 and 2..1009 are answered with fixed primes.
  if (n < PRIME_BELOW_SMALL) return make_integer(PRIME_FOR_SMALL);
  // Candidates are odd and strictly below n, so both 1010 and 1011 start at 1009. With n under
  // 10^8 the trial divisors stay below 10^4.
  for (std::int64_t c = n % 2 == 0 ? n - 1 : n - 2; c >= 3; c -= 2) {
    bool prime = true;
    for (std::int64_t d = 3; d * d <= c; d += 2)
      if (c % d == 0) {
        prime = false;
        break;
      }
    if (prime) return make_integer(static_cast<std::int32_t>(c));
  }
  return make_integer(PRIME_DEFAULT);  // not reached: n >= 1010 has a prime below it
}

// The kernel's Chinese remaindering; false when the arguments are for the library.
bool chinese_remainder(const Call& c, Dag* result) {
  if (c.count != 2 || c.arg(1).type() != LIST || c.arg(2).type() != LIST) return false;
  Dag rs = c.arg(1).op(1), ms = c.arg(2).op(1);
  if (rs.length() != ms.length()) return false;
  std::size_t n = eval_seq_count(rs);
  std::vector<std::int64_t> r(n), m(n);
  for (std::size_t i = 0; i < n; ++i) {
    Dag ri = rs.op(static_cast<std::uint32_t>(i) + 1), mi = ms.op(static_cast<std::uint32_t>(i) + 1);
    std::int64_t a, b;
    // Anything that is not a pair of integers of size below 10^8 is left to the library by
    // returning false. The bound also makes the casts to 32 bits for small_gcd lossless.
    if (!dag_is_integer(ri) || !dag_is_integer(mi) || !integer_to_i64(ri, &a) || !integer_to_i64(mi, &b) ||
        a >= SMALL_ARGUMENT_BOUND || b >= SMALL_ARGUMENT_BOUND || a <= -SMALL_ARGUMENT_BOUND ||
        b <= -SMALL_ARGUMENT_BOUND)
      return false;
    r[i] = a;
    m[i] = b;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (m[i] < 2 || m[i] <= r[i]) kernel_error(invalid_arguments);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (small_gcd(static_cast<std::int32_t>(m[i]), static_cast<std::int32_t>(m[j])) != 1)
        kernel_error(moduli_not_prime);
  // Before round i, x lies in 0..product-1 and satisfies the first i congruences. Residues 2, 3
  // with moduli 3, 5: the first round gives x = 2 and product = 3. In the second, gap = 1, the
  // inverse of 3 modulo 5 is 2, so k = 2 and x = 2 + 3*2 = 8.
  Dag x = make_integer(0), product = make_integer(1);
  for (std::size_t i = 0; i < n; ++i) {
    Dag mi = integer_from_i64(m[i]);
    // x += product * ((r_i - x) / product mod m_i)
    Dag gap = integer_mod(integer_subtract(integer_from_i64(r[i]), x), mi, false);
    Dag k = integer_mod(integer_multiply(gap, mod_inverse(product, mi)), mi, false);
    x = integer_add(x, integer_multiply(product, k));
    product = integer_multiply(product, mi);
  }
  *result = x;
  return true;
}

Dag library_call(const Call& c, Dag p) {
  // The arguments are copied before the modulus is appended, so the sequence in the Call keeps its
  // length and content.
  Dag args = p ? dag_append(dag_copy(c.args), p.ref) : c.args;
  return call_system_function(library_prefix, c.name, args);
}

Dag dispatch(const Call& c, Dag p) {
  // Prime and Chrem come first because they do not use p and work without it.
  if (c.op == Op::Prime) {
    if (c.count != 1) misfit();
    return prime_below(c.arg(1));
  }
  if (c.op == Op::Chrem) {
    Dag result;
    if (chinese_remainder(c, &result)) return result;
    return library_call(c, DAG_NULLREF);
  }
  // Without a modulus no polynomial can be parsed, so every remaining operation goes to the
  // library, as does an unknown name even when p is given.
  if (!p || c.op == Op::Unknown) return library_call(c, p);
  if (integer_compare(p, make_integer(MODP1_WORD_MODULUS_MAX)) <= 0)
    return word_operation(WordForm{integer_to_int(p)}, c);
  if (list_form_in_library(c.op)) return library_call(c, p);
  return common_operation(ListForm{p}, c);
}

}  // namespace

Dag builtin_modp1(BuiltinCall& c) {
  std::uint32_t n = eval_seq_count(c.args);
  Dag f = c.args.op(1);
  if (f.type() != FUNCTION) builtin_argument_error(c);
  Dag p;
  if (n == 2) {
    p = c.args.op(2);
    // From here on a modulus that is present is at least 2. With one argument p stays null.
    if (p.type() != INTPOS || integer_is_zero(p) || integer_is_one(p)) builtin_argument_error(c);
  }
  return modp1(f, p);
}

Dag modp1(Dag f, Dag p) {
  error_check_recursion_depth();
  Dag head = f.op(1);
  if (head.type() != NAME) kernel_error(bad_function_name);
  GcRoot keep_f(f), keep_p(p);
  // The loop below overwrites operands with their results, so it works on a copy and leaves the
  // caller's expression unchanged. The root must outlive dispatch, since the Call holds the plain
  // DAG.
  GcRoot args(dag_copy(f.op(2) ? f.op(2) : NULL_DAG));
  for (std::uint32_t i = 1; i < args.get().length(); ++i)
    if (args.get().op(i).type() == FUNCTION) {
      // Nested operations are done first and with the same p, so in Multiply(Add(a, b), c) the
      // product sees a finished polynomial. A misfit in the inner call is caught there and
      // reported under the inner name.
      Dag r = modp1(args.get().op(i), p);
      args.get().set_op(i, r);
    }
  Call c{op_of(names_symbol_text(head)), names_symbol_text(head), args.get(), eval_seq_count(args.get())};
  try {
    return dispatch(c, p);
  } catch (const Misfit&) {
    kernel_error_fmt(invalid_arguments_to, names_symbol_text(head));
  }
}

