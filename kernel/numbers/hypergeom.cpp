// The hypergeometric series F(a1..ap; b1..bq; z) summed to Digits significant digits: the
// parameters and z as exact fractions, the sum in integers scaled by a power of ten with guard
// digits, rounded once into a FLOAT. A sum that lost digits to cancellation is done again with
// more guard digits; series that converge slowly go to the library.
#include <cstdint>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/eval/builtins.h"
#include "kernel/library/library.h"
#include "kernel/numbers/float.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/messages.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

namespace {

using namespace number_messages;

// Guard digits, and what the accumulator's room adds to Digits.
constexpr std::int32_t GUARD_DIGITS = 3;
constexpr std::int32_t GUARD_DIGITS_NEGATIVE_Z = 5;
constexpr std::int32_t ROOM_EXTRA_DIGITS = 41;
constexpr std::int32_t ROOM_DENOMINATOR_DIGITS = 4;
// Terms allowed beyond Digits before the sum is declared not to converge.
constexpr std::int64_t EXTRA_TERMS_MAX = 9999;

struct Fraction {
  Dag num, den;  // den > 0
};

Dag ten_power(std::int32_t n) { return integer_scale10(make_integer(1), n); }

// The exact value of a number: an integer, a rational, or a float m*10^e.
Fraction exact(Dag x) {
  if (x.type() == RATIONAL) return {x.op(1), x.op(2)};
  if (x.type() != FLOAT) return {x, make_integer(1)};
  Dag m = x.op(1);
  std::int32_t e = integer_to_int(x.op(2));
  if (e >= 0) return {integer_scale10(m, e), make_integer(1)};
  IntegerPair reduced;
  integer_cancel(m, ten_power(-e), &reduced);
  return {reduced.first, reduced.second};
}

bool same(const Fraction& a, const Fraction& b) {
  return integer_compare(a.num, b.num) == 0 && integer_compare(a.den, b.den) == 0;
}
int sign(Dag x) { return integer_compare(x, make_integer(0)); }
bool non_positive_integer(const Fraction& f) { return integer_equals_int(f.den, 1) && sign(f.num) <= 0; }
// |f| compared with 1.
int compare_magnitude_to_one(const Fraction& f) { return integer_compare_abs(f.num, f.den); }

// A parameter as a number: evaluated to a float when it is not one already.
Dag numeric(Dag x, const char* message) {
  if (!is_number(x)) x = evalf(x);
  if (!is_number(x)) kernel_error(message);
  return x;
}

// n divided by d when d divides it exactly, else null.
Dag exact_quotient(Dag n, Dag d) {
  Dag q;
  Dag r = integer_divrem(n, d, &q);
  return integer_is_zero(r) ? q : Dag();
}

struct Series {
  std::vector<Fraction> a, b;  // b holds the pair (1, 1) of k! last
  Dag n_factor, d_factor;      // N and D of the constant factor N / D * 10^shift
  std::int32_t shift = 0;
  bool z_negative = false;
  bool one_more_numerator = false;  // p = q + 1
};

// FAIL, or the sum to Digits with g extra guard digits.
Dag sum_series(const Series& s, Dag terms, std::int32_t g) {
  std::int32_t digits = float_digits();
  std::int32_t guard = s.z_negative ? GUARD_DIGITS_NEGATIVE_Z : GUARD_DIGITS;
  if (s.one_more_numerator) guard *= 2;
  guard += g;
  std::int64_t scale = std::int64_t{digits} + guard;
  std::int64_t room = scale + ROOM_EXTRA_DIGITS + integer_ndigits(s.n_factor) - 1;
  for (const Fraction& f : s.a)
    room += std::max<std::int64_t>(integer_ndigits(f.num), integer_ndigits(f.den) + ROOM_DENOMINATOR_DIGITS);
  if (scale > FLOAT_DIGITS_MAX * 4) kernel_error(object_too_large);
  Dag term = ten_power(static_cast<std::int32_t>(scale));
  Dag total = ten_power(static_cast<std::int32_t>(scale));
  std::vector<Dag> a_now, b_now;
  for (const Fraction& f : s.a) a_now.push_back(f.num);
  for (const Fraction& f : s.b) b_now.push_back(f.num);
  std::int64_t limit = 0;
  bool bounded = static_cast<bool>(terms);
  if (bounded && !integer_to_i64(terms, &limit)) limit = INT64_MAX;
  if (!bounded) limit = digits + EXTRA_TERMS_MAX;
  std::int64_t k = 0;
  std::int64_t shift_up = s.shift > 0 ? s.shift : 0;
  // The term and the sum are this loop's own integers: each is given back as soon as it is
  // replaced, so a long sum at many digits reuses its memory instead of growing the heap.
  // (Integers of one word may be shared and are left to the collector.)
  auto replace = [](Dag& held, Dag next) {
    if (held != next && held.length() > 2) dag_free(held, static_cast<std::int32_t>(held.length()));
    held = next;
  };
  auto divide = [&](Dag divisor) {
    Dag quotient;
    Dag remainder = integer_divrem(term, divisor, &quotient);
    if (remainder != term && remainder.length() > 2)
      dag_free(remainder, static_cast<std::int32_t>(remainder.length()));
    replace(term, quotient);
  };
  for (;;) {
    if (k >= limit) {
      if (bounded) break;
      kernel_error(hypergeom_no_convergence);
    }
    ++k;
    if (check_interrupt()) raise_interrupted();
    Dag p = s.n_factor;
    for (std::size_t i = 0; i < a_now.size(); ++i) {
      p = integer_multiply(p, a_now[i]);
      a_now[i] = integer_add(a_now[i], s.a[i].den);
    }
    if (std::int64_t{integer_ndigits(p)} + integer_ndigits(term) + shift_up > room) return predefined(PN_FAIL);
    replace(term, integer_multiply(term, p));
    if (s.shift > 3) replace(term, integer_scale10(term, s.shift));
    Dag q = s.d_factor;
    for (std::size_t j = 0; j < b_now.size(); ++j) {
      if (integer_is_zero(b_now[j])) kernel_error(division_by_zero);
      q = integer_multiply(q, b_now[j]);
      b_now[j] = integer_add(b_now[j], s.b[j].den);
    }
    if (s.shift < 0) {
      divide(ten_power(-s.shift));
      if (integer_is_zero(term)) break;
    }
    divide(q);
    replace(total, integer_add(total, term));
    if (integer_is_zero(term)) break;
  }
  // Cancellation may have eaten digits: accept only enough of them, else sum again wider.
  std::int64_t have = integer_ndigits(total);
  std::int32_t want = k < 32 ? 2 : k <= 316 ? 3 : 4;
  if (have >= digits + want || (g >= 30 && g >= std::int64_t{10} * digits))
    return evalf_number(new_float(total, integer_from_i64(-scale)));
  std::int64_t wider = g + digits - have + want + 5;
  if (wider > FLOAT_DIGITS_MAX) kernel_error(object_too_large);
  return sum_series(s, terms, static_cast<std::int32_t>(wider));
}

Dag converg(Dag a, Dag b, Dag z) {
  return simpl_simplify(call_system_function("evalf/hypergeom/", "converg",
                                       simpl_simplify(expseq_of({a.ref, b.ref, z.ref}))));
}

}  // namespace

Dag hypergeom_kernel(Dag a_list, Dag b_list, Dag z, Dag terms, std::int32_t g) {
  if (is_number(z) && (z.type() == FLOAT ? float_is_zero_value(z) : integer_is_zero(exact(z).num)))
    return evalf_number(make_integer(1));
  if (a_list.type() != LIST) kernel_error(hypergeom_first_list);
  if (b_list.type() != LIST) kernel_error(hypergeom_second_list);
  if (terms && (terms.type() != INTPOS || integer_is_zero(terms))) kernel_error(hypergeom_terms);
  Series s;
  Dag as = a_list.op(1), bs = b_list.op(1);
  for (std::uint32_t i = 1; i < as.length(); ++i) s.a.push_back(exact(numeric(as.op(i), hypergeom_numerator)));
  for (std::uint32_t i = 1; i < bs.length(); ++i) {
    Fraction f = exact(numeric(bs.op(i), hypergeom_denominator));
    if (!terms && sign(f.num) <= 0) return converg(a_list, b_list, z);
    s.b.push_back(f);
  }
  Fraction x = exact(numeric(z, hypergeom_argument));
  bool terminates = false;
  for (const Fraction& f : s.a) terminates = terminates || non_positive_integer(f);
  std::size_t p = s.a.size(), q = s.b.size();
  if (!terminates) {
    if (p > q + 1) kernel_error(hypergeom_divergent);
    if (p == q + 1) {
      int magnitude = compare_magnitude_to_one(x);
      if (magnitude > 0) kernel_error(hypergeom_divergent);
      if (magnitude == 0 && !terms) return converg(a_list, b_list, z);
    }
  }
  // Equal parameters cancel.
  for (std::size_t i = 0; i < s.a.size(); ++i) {
    for (std::size_t j = 0; j < s.b.size(); ++j) {
      if (!same(s.a[i], s.b[j])) continue;
      s.a.erase(s.a.begin() + static_cast<std::ptrdiff_t>(i));
      s.b.erase(s.b.begin() + static_cast<std::ptrdiff_t>(j));
      --i;
      break;
    }
  }
  s.one_more_numerator = s.a.size() == s.b.size() + 1;
  s.z_negative = sign(x.num) < 0;
  s.b.push_back({make_integer(1), make_integer(1)});  // the k! of the series
  // The constant factor N / D * 10^shift: the denominators of the b's over those of the a's,
  // times z; a float z keeps its exponent in the shift.
  Dag n = make_integer(1), d = make_integer(1);
  for (const Fraction& f : s.b) n = integer_multiply(n, f.den);
  for (const Fraction& f : s.a) d = integer_multiply(d, f.den);
  std::int64_t shift = 0;
  if (z.type() == FLOAT) {
    n = integer_multiply(n, z.op(1));
    if (!integer_to_i64(z.op(2), &shift)) kernel_error(object_too_large);
  } else {
    n = integer_multiply(n, x.num);
    d = integer_multiply(d, x.den);
  }
  // Powers of ten and five go into the shift, which becomes a whole number of digit words.
  Dag ten = make_integer(10), five = make_integer(5), two = make_integer(2);
  for (Dag r; (r = exact_quotient(n, ten));) n = r, ++shift;
  for (Dag r; (r = exact_quotient(d, ten));) d = r, --shift;
  for (Dag r; (r = exact_quotient(n, five));) n = r, d = integer_multiply(d, two), ++shift;
  for (Dag r; (r = exact_quotient(d, five));) d = r, n = integer_multiply(n, two), --shift;
  std::int64_t words_shift = shift >= 0 ? shift / 4 * 4 : -((-shift + 3) / 4 * 4);
  if (shift != words_shift) n = integer_scale10(n, static_cast<std::int32_t>(shift - words_shift));
  if (words_shift > FLOAT_DIGITS_MAX * 4 || words_shift < -FLOAT_DIGITS_MAX * 4) kernel_error(object_too_large);
  IntegerPair reduced;
  integer_cancel(n, d, &reduced);
  s.n_factor = reduced.first;
  s.d_factor = reduced.second;
  s.shift = static_cast<std::int32_t>(words_shift);
  return sum_series(s, terms, g);
}

Dag builtin_hypergeom_kernel(BuiltinCall& call) {
  Dag args = call.args;
  Dag terms = seq_count(args) == 4 ? args.op(4) : Dag();
  Dag r = hypergeom_kernel(args.op(1), args.op(2), args.op(3), terms, 0);
  if (r == predefined(PN_FAIL)) kernel_error(hypergeom_lack_of_convergence);
  return r;
}

