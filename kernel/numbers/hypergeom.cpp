// The hypergeometric series F(a1..ap; b1..bq; z) summed to Digits significant digits: the
// parameters and z as exact fractions, the sum in integers scaled by a power of ten with guard
// digits, rounded once into a FLOAT. A sum that lost digits to cancellation is done again with
// more guard digits; series that converge slowly go to the library.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/eval/builtins.h"
#include "kernel/library/library.h"
#include "kernel/numbers/digits.h"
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
  if (!dag_is_number(x)) x = evalf(x);
  if (!dag_is_number(x)) kernel_error(message);
  return x;
}

struct Series {
  std::vector<Fraction> a, b;  // b holds the pair (1, 1) of k! last
  Dag n_factor, d_factor;      // N and D of the constant factor N / D * 10^shift
  std::int32_t shift = 0;
  bool z_negative = false;
  bool one_more_numerator = false;  // p = q + 1
};

// A signed integer in base-10000 words, least significant first, zero with no words: the term
// and the sum are worked on in place, and only a factor of more than three words goes through
// the kernel's integers.
struct Fixed {
  bool negative = false;
  std::vector<std::int32_t> w;
};

constexpr std::uint32_t SMALL_WORDS = 3;  // below 10^12: products and remainders fit 64 bits

Fixed fixed_of(Dag x) {
  Fixed f;
  f.negative = numbers_detail::is_negative_integer(x);
  const std::int32_t* w = numbers_detail::digits(x);
  std::uint32_t n = numbers_detail::digit_count(x);
  while (n > 0 && w[n - 1] == 0) --n;
  f.w.assign(w, w + n);
  if (f.w.empty()) f.negative = false;
  return f;
}

Dag dag_of(const Fixed& f) {
  if (f.w.size() <= 2) {
    std::int32_t v = f.w.empty() ? 0 : f.w[0] + (f.w.size() == 2 ? f.w[1] * INTEGER_BASE : 0);
    return make_integer(f.negative ? -v : v);
  }
  auto n = static_cast<std::uint32_t>(f.w.size());
  Dag r = integer_buffer(n + 1);
  std::copy(f.w.begin(), f.w.end(), numbers_detail::digits(r));
  numbers_detail::set_header(r, f.negative ? TAG_INTNEG : TAG_INTPOS, n + 1);
  return r;
}

std::int64_t fixed_ndigits(const Fixed& f) {
  if (f.w.empty()) return 0;
  std::int32_t top = f.w.back();
  std::int64_t top_digits = top >= 1000 ? 4 : top >= 100 ? 3 : top >= 10 ? 2 : 1;
  return 4 * (static_cast<std::int64_t>(f.w.size()) - 1) + top_digits;
}

// |x| when x has at most SMALL_WORDS digit words, else -1.
std::int64_t small_magnitude_of(Dag x) {
  std::uint32_t n = numbers_detail::digit_count(x);
  if (n > SMALL_WORDS) return -1;
  const std::int32_t* w = numbers_detail::digits(x);
  std::int64_t v = 0;
  for (std::uint32_t i = n; i-- > 0;) v = v * INTEGER_BASE + w[i];
  return v;
}

void fixed_multiply(Fixed& f, Dag factor) {
  if (f.w.empty()) return;
  if (numbers_detail::is_negative_integer(factor)) f.negative = !f.negative;
  std::int64_t m = small_magnitude_of(factor);
  if (m < 0) {
    Dag t = dag_of(f);
    Dag r = integer_multiply(t, factor);
    bool negative = f.negative;
    f = fixed_of(r);
    f.negative = negative && !f.w.empty();
    if (t.length() > 2) dag_free(t, static_cast<std::int32_t>(t.length()));
    if (r != t && r.length() > 2) dag_free(r, static_cast<std::int32_t>(r.length()));
    return;
  }
  if (m == 0) {
    f.w.clear();
    f.negative = false;
    return;
  }
  std::int64_t carry = 0;
  for (std::int32_t& word : f.w) {
    std::int64_t v = word * m + carry;
    word = static_cast<std::int32_t>(v % INTEGER_BASE);
    carry = v / INTEGER_BASE;
  }
  while (carry > 0) {
    f.w.push_back(static_cast<std::int32_t>(carry % INTEGER_BASE));
    carry /= INTEGER_BASE;
  }
}

// f := trunc(f / d) for 0 < d < 10^12.
void fixed_divide_small(Fixed& f, std::int64_t d) {
  if (f.w.empty() || d == 1) return;
  std::int64_t rest = 0;
  for (std::size_t i = f.w.size(); i-- > 0;) {
    std::int64_t v = rest * INTEGER_BASE + f.w[i];
    f.w[i] = static_cast<std::int32_t>(v / d);
    rest = v % d;
  }
  while (!f.w.empty() && f.w.back() == 0) f.w.pop_back();
  if (f.w.empty()) f.negative = false;
}

// f := trunc(f / (the product of the divisors)), none of them zero. Dividing by factors one
// after the other truncates exactly as dividing by their product would, so short factors are
// gathered into one machine divisor and only long ones go through the kernel's division.
void fixed_divide(Fixed& f, const std::vector<Dag>& divisors) {
  constexpr std::int64_t CHUNK_MAX = 1000000000000;  // keeps rest * 10000 + word in 64 bits
  std::int64_t chunk = 1;
  for (Dag divisor : divisors) {
    if (f.w.empty()) return;
    if (numbers_detail::is_negative_integer(divisor)) f.negative = !f.negative;
    std::int64_t d = small_magnitude_of(divisor);
    if (d >= 0 && d < CHUNK_MAX) {
      if (chunk > CHUNK_MAX / d) {
        fixed_divide_small(f, chunk);
        chunk = 1;
      }
      chunk *= d;
      continue;
    }
    fixed_divide_small(f, chunk);
    chunk = 1;
    Dag t = dag_of(f);
    Dag q;
    Dag r = integer_divrem(t, divisor, &q);
    bool negative = f.negative;
    f = fixed_of(q);
    f.negative = negative && !f.w.empty();
    if (r != t && r.length() > 2) dag_free(r, static_cast<std::int32_t>(r.length()));
    if (t.length() > 2) dag_free(t, static_cast<std::int32_t>(t.length()));
    if (q.length() > 2) dag_free(q, static_cast<std::int32_t>(q.length()));
  }
  fixed_divide_small(f, chunk);
}

// f times 10000^words, truncated when words < 0.
void fixed_shift(Fixed& f, std::int64_t words) {
  if (f.w.empty() || words == 0) return;
  if (words > 0) {
    f.w.insert(f.w.begin(), static_cast<std::size_t>(words), 0);
    return;
  }
  auto drop = static_cast<std::size_t>(-words);
  if (drop >= f.w.size()) {
    f.w.clear();
    f.negative = false;
  } else {
    f.w.erase(f.w.begin(), f.w.begin() + static_cast<std::ptrdiff_t>(drop));
  }
}

int compare_magnitudes(const Fixed& a, const Fixed& b) {
  if (a.w.size() != b.w.size()) return a.w.size() < b.w.size() ? -1 : 1;
  for (std::size_t i = a.w.size(); i-- > 0;)
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  return 0;
}

// total := total + t
void fixed_add(Fixed& total, const Fixed& t) {
  if (t.w.empty()) return;
  if (total.w.empty()) {
    total = t;
    return;
  }
  if (total.negative == t.negative) {
    if (total.w.size() < t.w.size()) total.w.resize(t.w.size(), 0);
    std::int32_t carry = 0;
    for (std::size_t i = 0; i < total.w.size(); ++i) {
      std::int32_t v = total.w[i] + (i < t.w.size() ? t.w[i] : 0) + carry;
      if (i >= t.w.size() && carry == 0) break;
      carry = v >= INTEGER_BASE ? 1 : 0;
      total.w[i] = v - carry * INTEGER_BASE;
    }
    if (carry) total.w.push_back(1);
    return;
  }
  // Opposite signs: the smaller magnitude comes off the larger.
  int c = compare_magnitudes(total, t);
  if (c == 0) {
    total.w.clear();
    total.negative = false;
    return;
  }
  const std::vector<std::int32_t>& small = c > 0 ? t.w : total.w;
  std::vector<std::int32_t> big = c > 0 ? total.w : t.w;
  std::int32_t borrow = 0;
  for (std::size_t i = 0; i < big.size(); ++i) {
    std::int32_t v = big[i] - (i < small.size() ? small[i] : 0) - borrow;
    if (i >= small.size() && borrow == 0) break;
    borrow = v < 0 ? 1 : 0;
    big[i] = v + borrow * INTEGER_BASE;
  }
  while (!big.empty() && big.back() == 0) big.pop_back();
  total.negative = c > 0 ? total.negative : t.negative;
  total.w = std::move(big);
}

// x without its trailing decimal zeros (x is not zero), and how many there were.
std::int64_t strip_tens(Dag& x) {
  const std::int32_t* w = numbers_detail::digits(x);
  std::uint32_t n = numbers_detail::digit_count(x);
  std::int64_t zeros = 0;
  std::uint32_t i = 0;
  while (i < n && w[i] == 0) ++i, zeros += 4;
  if (i == n) return 0;
  for (std::int32_t low = w[i]; low % 10 == 0; low /= 10) ++zeros;
  if (zeros > 0) x = integer_scale10(x, static_cast<std::int32_t>(-zeros));
  return zeros;
}

// x without its factors 5 (x is not zero), and how many there were: trial divisions of a copy,
// so that a long mantissa with many of them leaves no quotients behind.
std::int64_t strip_fives(Dag& x) {
  const std::int32_t* w = numbers_detail::digits(x);
  std::vector<std::int32_t> v(w, w + numbers_detail::digit_count(x));
  std::vector<std::int32_t> q(v.size());
  std::int64_t count = 0;
  for (;;) {
    std::int64_t rest = 0;
    q.resize(v.size());
    for (std::size_t i = v.size(); i-- > 0;) {
      std::int64_t value = rest * INTEGER_BASE + v[i];
      q[i] = static_cast<std::int32_t>(value / 5);
      rest = value % 5;
    }
    if (rest != 0) break;
    while (q.size() > 1 && q.back() == 0) q.pop_back();
    v.swap(q);
    ++count;
  }
  if (count > 0) {
    Fixed f;
    f.negative = numbers_detail::is_negative_integer(x);
    f.w = v;
    x = dag_of(f);
  }
  return count;
}

Dag power_of_two(std::int64_t n) {
  if (n > FLOAT_DIGITS_MAX * 4) kernel_error(object_too_large);
  return n == 1 ? make_integer(2) : integer_power(make_integer(2), static_cast<std::int32_t>(n));
}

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
  Fixed term = fixed_of(ten_power(static_cast<std::int32_t>(scale)));
  Fixed total = term;
  std::vector<Dag> a_now, b_now, divisors;
  for (const Fraction& f : s.a) a_now.push_back(f.num);
  for (const Fraction& f : s.b) b_now.push_back(f.num);
  std::int64_t limit = 0;
  bool bounded = static_cast<bool>(terms);
  if (bounded && !integer_to_i64(terms, &limit)) limit = INT64_MAX;
  if (!bounded) limit = digits + EXTRA_TERMS_MAX;
  std::int64_t k = 0;
  std::int64_t shift_up = s.shift > 0 ? s.shift : 0;
  // The running parameters and p are this loop's own once they differ from the series' fixed
  // values (a product by 1 may hand back its other factor): each is given back when replaced,
  // so that a long sum at many digits does not grow the heap.
  auto fixed = [&](Dag x) {
    if (x.length() <= 2 || x == s.n_factor || x == s.d_factor) return true;
    for (const Fraction& f : s.a) if (x == f.num) return true;
    for (const Fraction& f : s.b) if (x == f.num) return true;
    return false;
  };
  auto running = [&](Dag x) {
    for (Dag y : a_now) if (x == y) return true;
    for (Dag y : b_now) if (x == y) return true;
    return false;
  };
  auto release = [&](Dag x) {
    if (!fixed(x)) dag_free(x, static_cast<std::int32_t>(x.length()));
  };
  auto advance = [&](std::vector<Dag>& now, const std::vector<Fraction>& f) {
    for (std::size_t i = 0; i < now.size(); ++i) {
      Dag next = integer_add(now[i], f[i].den);
      if (next != now[i]) release(now[i]);
      now[i] = next;
    }
  };
  for (;;) {
    if (k >= limit) {
      if (bounded) break;
      kernel_error(hypergeom_no_convergence);
    }
    ++k;
    if (check_interrupt()) raise_interrupted();
    Dag p = s.n_factor;
    for (Dag x : a_now) {
      Dag next = integer_multiply(p, x);
      if (next != p && !running(p)) release(p);
      p = next;
    }
    if (std::int64_t{integer_ndigits(p)} + fixed_ndigits(term) + shift_up > room) return eval_predefined(PN_FAIL);
    fixed_multiply(term, p);
    if (!running(p)) release(p);
    advance(a_now, s.a);
    if (s.shift > 3) fixed_shift(term, s.shift / 4);
    for (Dag x : b_now)
      if (integer_is_zero(x)) kernel_error(division_by_zero);
    if (s.shift < 0) {
      fixed_shift(term, s.shift / 4);
      if (term.w.empty()) break;
    }
    divisors.assign(1, s.d_factor);
    divisors.insert(divisors.end(), b_now.begin(), b_now.end());
    fixed_divide(term, divisors);
    advance(b_now, s.b);
    fixed_add(total, term);
    if (term.w.empty()) break;
  }
  for (Dag x : a_now) release(x);
  for (Dag x : b_now) release(x);
  // Cancellation may have eaten digits: accept only enough of them, else sum again wider.
  std::int64_t have = fixed_ndigits(total);
  std::int32_t want = k < 32 ? 2 : k <= 316 ? 3 : 4;
  if (have >= digits + want || (g >= 30 && g >= std::int64_t{10} * digits))
    return evalf_number(new_float(dag_of(total), integer_from_i64(-scale)));
  std::int64_t wider = g + digits - have + want + 5;
  if (wider > FLOAT_DIGITS_MAX) kernel_error(object_too_large);
  return sum_series(s, terms, static_cast<std::int32_t>(wider));
}

Dag converg(Dag a, Dag b, Dag z) {
  return simpl_simplify(call_system_function("evalf/hypergeom/", "converg",
                                       simpl_simplify(struct_expseq_of({a.ref, b.ref, z.ref}))));
}

}  // namespace

Dag hypergeom_kernel(Dag a_list, Dag b_list, Dag z, Dag terms, std::int32_t g) {
  if (dag_is_number(z) && (z.type() == FLOAT ? float_is_zero_value(z) : integer_is_zero(exact(z).num)))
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
  shift += strip_tens(n);
  shift -= strip_tens(d);
  std::int64_t fives = strip_fives(n);
  if (fives > 0) d = integer_multiply(d, power_of_two(fives)), shift += fives;
  fives = strip_fives(d);
  if (fives > 0) n = integer_multiply(n, power_of_two(fives)), shift -= fives;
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
  Dag terms = eval_seq_count(args) == 4 ? args.op(4) : Dag();
  Dag r = hypergeom_kernel(args.op(1), args.op(2), args.op(3), terms, 0);
  if (r == eval_predefined(PN_FAIL)) kernel_error(hypergeom_lack_of_convergence);
  return r;
}

