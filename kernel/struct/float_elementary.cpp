// The library's float kernels at many digits, on bare integers: Pi by the Chudnovsky series and
// arctanh(1/n) by its series, both summed exactly by binary splitting; e^x and sin/cos in fixed
// point by halving the argument, the Taylor series in rectangular form (a full product only
// every m terms, the other terms a division by a machine word and an addition) and squaring or
// doubling back; ln near 1 by Newton's steps on that e^x.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/eval/builtins.h"
#include "kernel/numbers/digits.h"
#include "kernel/numbers/float.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/messages.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

namespace {

using numbers_detail::digit_count;
using numbers_detail::digits;

// Gives back an integer this file made and no longer needs (shared small ones stay).
void release(Dag x) {
  if (x && x.length() > 2) dag_free(x, static_cast<std::int32_t>(x.length()));
}

// Gives back each of `done` once, except those in `kept` (a product by 1 may hand back its
// other factor, so one object can stand in several places).
void release_all(std::initializer_list<Dag> done, std::initializer_list<Dag> kept) {
  std::vector<Dag> seen(kept);
  for (Dag x : done) {
    if (std::find(seen.begin(), seen.end(), x) != seen.end()) continue;
    seen.push_back(x);
    release(x);
  }
}

// ---- Pi ----

constexpr std::int64_t CHUDNOVSKY_C3_24 = 10939058860032000;  // 640320^3 / 24
constexpr std::int64_t CHUDNOVSKY_A = 13591409;
constexpr std::int64_t CHUDNOVSKY_B = 545140134;

struct Pqt {
  Dag p, q, t;
};

// The terms a to b - 1: P the product of (6k - 5)(2k - 1)(6k - 1), Q that of k^3 C^3/24 and T
// their weighted sum, term 0 counting 1, 1 and A. The integers do not depend on where the range
// is cut.
Pqt split(std::int64_t a, std::int64_t b) {
  if (check_interrupt()) raise_interrupted();
  if (b - a == 1) {
    if (a == 0) return {make_integer(1), make_integer(1), integer_from_i64(CHUDNOVSKY_A)};
    Dag p = integer_multiply(integer_multiply(integer_from_i64(6 * a - 5), integer_from_i64(2 * a - 1)),
                             integer_from_i64(6 * a - 1));
    Dag k3 = integer_multiply(integer_multiply(integer_from_i64(a), integer_from_i64(a)), integer_from_i64(a));
    Dag q = integer_multiply(k3, integer_from_i64(CHUDNOVSKY_C3_24));
    Dag t = integer_multiply(p, integer_from_i64(CHUDNOVSKY_A + CHUDNOVSKY_B * a));
    if (a % 2 == 1) t = integer_negate(t);
    return {p, q, t};
  }
  std::int64_t m = (a + b) / 2;
  Pqt l = split(a, m);
  Pqt r = split(m, b);
  Dag t1 = integer_multiply(r.q, l.t);
  Dag t2 = integer_multiply(l.p, r.t);
  Pqt out{integer_multiply(l.p, r.p), integer_multiply(l.q, r.q), integer_add(t1, t2)};
  release_all({t1, t2, l.p, l.q, l.t, r.p, r.q, r.t}, {out.p, out.q, out.t});
  return out;
}

// ---- arctanh(1/n) ----

struct Qbt {
  Dag q, b, t;
};

// The terms a to b - 1 of sum 1/((2k + 1) n^(2k)): Q the product of n^2 over k > 0 (1 for
// k = 0), B that of 2k + 1, and T such that the terms sum to T / (B Q).
Qbt split_arctanh(std::int64_t a, std::int64_t b, Dag n2) {
  if (check_interrupt()) raise_interrupted();
  if (b - a == 1) return {a == 0 ? make_integer(1) : n2, integer_from_i64(2 * a + 1), make_integer(1)};
  std::int64_t m = (a + b) / 2;
  Qbt l = split_arctanh(a, m, n2);
  Qbt r = split_arctanh(m, b, n2);
  Dag br_qr = integer_multiply(r.b, r.q);
  Dag t1 = integer_multiply(br_qr, l.t);
  Dag t2 = integer_multiply(l.b, r.t);
  Qbt out{integer_multiply(l.q, r.q), integer_multiply(l.b, r.b), integer_add(t1, t2)};
  release_all({br_qr, t1, t2, l.q, l.b, l.t, r.q, r.b, r.t}, {out.q, out.b, out.t, n2});
  return out;
}

// ---- Fixed point: magnitudes in base-10000 words, least significant first ----

using Words = std::vector<std::int32_t>;

void trim(Words& w) {
  while (!w.empty() && w.back() == 0) w.pop_back();
}

Dag dag_of(const Words& w) {
  if (w.size() <= 2) {
    std::int32_t v = w.empty() ? 0 : w[0] + (w.size() == 2 ? w[1] * INTEGER_BASE : 0);
    return make_integer(v);
  }
  auto n = static_cast<std::uint32_t>(w.size());
  Dag r = integer_buffer(n + 1);
  std::copy(w.begin(), w.end(), digits(r));
  numbers_detail::set_header(r, TAG_INTPOS, n + 1);
  return r;
}

// The magnitude of x, dropping its lowest `drop` words.
Words words_of(Dag x, std::size_t drop) {
  const std::int32_t* w = digits(x);
  std::size_t n = digit_count(x);
  Words out;
  if (n > drop) out.assign(w + drop, w + n);
  trim(out);
  return out;
}

// trunc(a b / 10000^shift)
Words multiply_shift(const Words& a, const Words& b, std::size_t shift) {
  if (a.empty() || b.empty()) return {};
  Dag x = dag_of(a), y = dag_of(b);
  Dag r = integer_multiply(x, y);
  Words out = words_of(r, shift);
  release_all({r, x, y}, {});
  return out;
}

// w := trunc(w / d), 0 < d < 9 10^11. Each quotient word comes from the divisor's reciprocal
// in a double (within one of the truth for dividends below 2^53) and is corrected: a hardware
// division per word would cost several times as much. Below 9 10^7 two words go at a time.
void divide_small(Words& w, std::int64_t d) {
  const double inverse = 1.0 / static_cast<double>(d);
  std::int64_t rest = 0;
  auto step = [&](std::int64_t v) {
    auto q = static_cast<std::int64_t>(static_cast<double>(v) * inverse);
    std::int64_t r = v - q * d;
    if (r < 0) {
      --q;
      r += d;
    } else if (r >= d) {
      ++q;
      r -= d;
    }
    rest = r;
    return q;
  };
  std::size_t i = w.size();
  if (d >= 90000000) {
    while (i-- > 0) w[i] = static_cast<std::int32_t>(step(rest * INTEGER_BASE + w[i]));
    trim(w);
    return;
  }
  constexpr std::int64_t BASE2 = std::int64_t{INTEGER_BASE} * INTEGER_BASE;
  if (i % 2 == 1) {
    --i;
    w[i] = static_cast<std::int32_t>(step(w[i]));
  }
  while (i >= 2) {
    i -= 2;
    std::int64_t q = step(rest * BASE2 + std::int64_t{w[i + 1]} * INTEGER_BASE + w[i]);
    w[i + 1] = static_cast<std::int32_t>(q / INTEGER_BASE);
    w[i] = static_cast<std::int32_t>(q - std::int64_t{w[i + 1]} * INTEGER_BASE);
  }
  trim(w);
}

// a * f for 0 < f < 2^31.
Words multiply_small(const Words& a, std::int64_t f) {
  Words out(a.size());
  std::int64_t carry = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::int64_t v = a[i] * f + carry;
    carry = v / INTEGER_BASE;
    out[i] = static_cast<std::int32_t>(v - carry * INTEGER_BASE);
  }
  while (carry > 0) {
    out.push_back(static_cast<std::int32_t>(carry % INTEGER_BASE));
    carry /= INTEGER_BASE;
  }
  return out;
}

int compare(const Words& a, const Words& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// a := a + b
void add_into(Words& a, const Words& b) {
  if (a.size() < b.size()) a.resize(b.size(), 0);
  std::int32_t carry = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i >= b.size() && carry == 0) break;
    std::int32_t v = a[i] + (i < b.size() ? b[i] : 0) + carry;
    carry = v >= INTEGER_BASE ? 1 : 0;
    a[i] = v - carry * INTEGER_BASE;
  }
  if (carry) a.push_back(1);
}

// a := a - b, for a >= b
void subtract_from(Words& a, const Words& b) {
  std::int32_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i >= b.size() && borrow == 0) break;
    std::int32_t v = a[i] - (i < b.size() ? b[i] : 0) - borrow;
    borrow = v < 0 ? 1 : 0;
    a[i] = v + borrow * INTEGER_BASE;
  }
  trim(a);
}

// A signed fixed-point number.
struct Signed {
  Words w;
  bool negative = false;
};

// a := a + (-1 if negative) b
void add_signed(Signed& a, const Words& b, bool negative) {
  if (b.empty()) return;
  if (a.w.empty()) {
    a.w = b;
    a.negative = negative;
    return;
  }
  if (a.negative == negative) {
    add_into(a.w, b);
    return;
  }
  if (compare(a.w, b) >= 0) {
    subtract_from(a.w, b);
    if (a.w.empty()) a.negative = false;
    return;
  }
  Words big = b;
  subtract_from(big, a.w);
  a.w = std::move(big);
  a.negative = negative;
}

constexpr std::int64_t DIVISOR_MAX = 900000000000;

template <typename Divisor>
Words series_sum(const Words& x, bool alternate, std::int64_t terms, std::size_t fraction, Divisor c) {
  std::int64_t m = std::max<std::int64_t>(2, static_cast<std::int64_t>(std::sqrt(static_cast<double>(terms))));
  std::int64_t blocks = (terms + m - 1) / m;
  std::vector<Words> power(static_cast<std::size_t>(m) + 1);
  power[0].assign(fraction + 1, 0);
  power[0][fraction] = 1;
  power[1] = x;
  for (std::int64_t i = 2; i <= m; ++i) {
    if (check_interrupt()) raise_interrupted();
    power[i] = multiply_shift(power[i - 1], x, fraction);
  }
  Signed total;
  for (std::int64_t k = blocks; k-- > 0;) {
    if (check_interrupt()) raise_interrupted();
    Signed t;
    if (!total.w.empty()) {
      t.w = multiply_shift(total.w, power[m], fraction);
      t.negative = total.negative != (alternate && m % 2 == 1);
    }
    for (std::int64_t i = m - 1; i >= 0;) {
      std::int64_t c1 = c(k * m + i + 1), c0 = i >= 1 ? c(k * m + i) : 0;
      if (i >= 1 && c0 < DIVISOR_MAX / c1) {
        // two steps at once: T(i-1) = X^(i-1) + (c(i+1) X^i + T(i+1)) / (c(i) c(i+1))
        add_signed(t, multiply_small(power[i], c1), alternate && i % 2 == 1);
        if (!t.w.empty()) divide_small(t.w, c0 * c1);
        if (t.w.empty()) t.negative = false;
        add_signed(t, power[i - 1], alternate && (i - 1) % 2 == 1);
        i -= 2;
        continue;
      }
      if (!t.w.empty()) divide_small(t.w, c1);
      if (t.w.empty()) t.negative = false;
      add_signed(t, power[i], alternate && i % 2 == 1);
      --i;
    }
    total = std::move(t);
  }
  return total.w;
}

// Terms of sum y^n / (c(1)...c(n)) until they fall below 10^-digits, for |y| = 10^log_y, with
// log_product(n) the log10 of c(1)...c(n).
template <typename LogProduct>
std::int64_t terms_needed(double log_y, double digits, LogProduct log_product) {
  std::int64_t n = 1;
  while (n * -log_y + log_product(n) < digits + 1) ++n;
  return n + 1;
}

// The fixed-point magnitude of |x| / 2^halvings with `fraction` words after the point.
Words fixed_of_float(Dag x, std::size_t fraction, std::int64_t halvings) {
  Dag m = x.op(1);
  std::int32_t e = integer_to_int(x.op(2));
  std::int64_t shift = static_cast<std::int64_t>(fraction) * 4 + e;
  if (shift > FLOAT_DIGITS_MAX * 8) kernel_error(number_messages::object_too_large);
  Dag scaled = shift >= 0 ? integer_scale10(m, static_cast<std::int32_t>(shift))
                          : integer_scale10(m, static_cast<std::int32_t>(std::max<std::int64_t>(shift, -2000000000)));
  Words w = words_of(scaled, 0);
  if (scaled != m) release(scaled);
  for (std::int64_t h = halvings; h > 0; h -= 26) divide_small(w, std::int64_t{1} << std::min<std::int64_t>(h, 26));
  return w;
}

// The float of a fixed-point magnitude, rounded to Digits.
Dag float_of_fixed(const Words& w, std::size_t fraction, bool negative) {
  Dag m = dag_of(w);
  if (negative) m = integer_negate(m);
  return evalf_number(new_float(m, integer_from_i64(-static_cast<std::int64_t>(fraction) * 4)));
}

// log10 |x| of a non-zero float.
double log10_of(Dag x) {
  Dag m = x.op(1);
  std::uint32_t n = digit_count(m);
  const std::int32_t* w = digits(m);
  double top = w[n - 1] + (n >= 2 ? w[n - 2] / 1e4 : 0) + (n >= 3 ? w[n - 3] / 1e8 : 0);
  return std::log10(top) + 4.0 * (n - 1) + integer_to_int(x.op(2));
}

std::size_t words_for(std::int64_t digits) { return static_cast<std::size_t>((digits + 3) / 4 + 1); }

double log10_factorial(std::int64_t n) { return std::lgamma(static_cast<double>(n) + 1) / std::log(10.0); }

// Halvings that balance the squarings or doublings (a full product each) against the terms
// they save: about the cube root of the digits.
std::int64_t halvings_for(std::int64_t digits, double factor) {
  return static_cast<std::int64_t>(factor * std::cbrt(static_cast<double>(digits)));
}

Dag float_pi() {
  std::int64_t w = std::int64_t{float_digits()} + 5;
  Pqt s = split(0, w / 14 + 2);
  Dag root = integer_isqrt(integer_scale10(make_integer(10005), static_cast<std::int32_t>(2 * w)));
  Dag scaled_root = integer_multiply(make_integer(426880), root);
  Dag numerator = integer_multiply(scaled_root, s.q);
  Dag quotient;
  Dag rest = integer_divrem(numerator, s.t, &quotient);
  release_all({rest, numerator, scaled_root, root, s.p, s.q, s.t}, {quotient});
  return evalf_number(new_float(quotient, integer_from_i64(-w)));
}

// arctanh(1/n) for an integer n > 1, rounded to Digits: the series summed exactly by binary
// splitting, with 5 digits beyond Digits in one division.
Dag float_arctanh_inverse(Dag n) {
  std::int64_t places = std::int64_t{float_digits()} + 5;
  std::int64_t length = integer_ndigits(n);
  double log_n = length > 15 ? static_cast<double>(length - 1)
                             : std::log10(static_cast<double>(integer_to_i64_saturating(n, INT64_MAX)));
  std::int64_t terms = static_cast<std::int64_t>(static_cast<double>(places) / (2 * log_n)) + 2;
  Dag n2 = integer_multiply(n, n);
  Qbt s = split_arctanh(0, terms, n2);
  Dag bq = integer_multiply(s.b, s.q);
  Dag denominator = integer_multiply(bq, n);
  Dag scaled = integer_scale10(s.t, static_cast<std::int32_t>(places));
  Dag quotient;
  Dag rest = integer_divrem(scaled, denominator, &quotient);
  release_all({rest, scaled, denominator, bq, s.q, s.b, s.t, n2}, {quotient, n});
  return evalf_number(new_float(quotient, integer_from_i64(-places)));
}

// How e^y is summed for |y| = 10^log_y at `digits` places: halvings of the argument, series
// terms and the fixed point's words after the point.
struct ExpPlan {
  std::int64_t halvings, terms;
  std::size_t fraction;
};

ExpPlan exp_plan(double log_y, std::int64_t d) {
  std::int64_t j = std::max<std::int64_t>(0, halvings_for(d, 2.0) + static_cast<std::int64_t>(log_y * 3.33));
  double log_halved = log_y - j * std::log10(2.0);
  // the squarings double the relative error j times; the sum's steps add one place each
  std::int64_t guard = static_cast<std::int64_t>(j * 0.302) + 8;
  std::int64_t terms = terms_needed(log_halved, static_cast<double>(d + guard), log10_factorial);
  guard += static_cast<std::int64_t>(std::log10(static_cast<double>(terms))) + 1;
  return {j, terms, words_for(d + guard)};
}

// e^(+-y) for the fixed-point magnitude y, already divided by 2^halvings, at the plan's words.
Words exp_fixed(const Words& y, bool negative, const ExpPlan& plan) {
  Words r = series_sum(y, negative, plan.terms, plan.fraction, [](std::int64_t n) { return n; });
  for (std::int64_t i = 0; i < plan.halvings; ++i) {
    if (check_interrupt()) raise_interrupted();
    r = multiply_shift(r, r, plan.fraction);
  }
  return r;
}

Dag float_exp_small(Dag x) {
  if (float_is_zero_value(x)) return evalf_number(make_integer(1));
  double log_x = log10_of(x);
  if (log_x > 1) kernel_error(number_messages::object_too_large);
  ExpPlan plan = exp_plan(log_x, float_digits());
  Words y = fixed_of_float(x, plan.fraction, plan.halvings);
  bool negative = integer_compare(x.op(1), make_integer(0)) < 0;
  return float_of_fixed(exp_fixed(y, negative, plan), plan.fraction, false);
}

// w, a fixed-point magnitude with `from` words after the point, with `to` words after it.
Words refixed(Words w, std::size_t from, std::size_t to) {
  if (to >= from) w.insert(w.begin(), to - from, 0);
  else w.erase(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(std::min(from - to, w.size())));
  trim(w);
  return w;
}

// log10 of a fixed-point magnitude with `fraction` words after the point (not zero).
double log10_of_fixed(const Words& w, std::size_t fraction) {
  std::size_t n = w.size();
  double top = w[n - 1] + (n >= 2 ? w[n - 2] / 1e4 : 0) + (n >= 3 ? w[n - 3] / 1e8 : 0);
  return std::log10(top) + 4.0 * (static_cast<double>(n) - 1 - static_cast<double>(fraction));
}

// ln u for a float 1/e < u < e, with Digits places after the point: Newton's steps
// l + u e^-l - 1 in fixed point from the double's logarithm, each at a little over twice the
// places of the one before.
Dag float_ln_near_one(Dag u) {
  std::int64_t d = float_digits();
  std::vector<std::int64_t> places{d + 6};
  while (places.back() > 26) places.push_back(places.back() / 2 + 4);
  // the double's logarithm, good to about 15 places, as 16 places of fixed point
  double start;
  {
    Dag m = u.op(1);
    std::uint32_t n = digit_count(m);
    const std::int32_t* w = digits(m);
    double top = 0;
    for (std::uint32_t i = 0; i < 5 && i < n; ++i) top = top * 1e4 + w[n - 1 - i];
    std::int64_t below = 4 * (static_cast<std::int64_t>(n) - std::min<std::int64_t>(n, 5));
    start = std::log(top) + static_cast<double>(below + integer_to_int(u.op(2))) * std::log(10.0);
  }
  Signed l;
  {
    auto scaled = static_cast<std::int64_t>(std::llround(std::fabs(start) * 1e16));
    for (; scaled > 0; scaled /= INTEGER_BASE) l.w.push_back(static_cast<std::int32_t>(scaled % INTEGER_BASE));
    l.negative = start < 0;
  }
  std::size_t l_fraction = 4;
  for (std::size_t k = places.size(); k-- > 0;) {
    if (check_interrupt()) raise_interrupted();
    double log_l = l.w.empty() ? -static_cast<double>(places[k]) : log10_of_fixed(l.w, l_fraction);
    ExpPlan plan = exp_plan(std::min(log_l, 0.0), places[k]);
    std::size_t f = plan.fraction;
    Words y = refixed(l.w, l_fraction, f);
    for (std::int64_t h = plan.halvings; h > 0; h -= 26) divide_small(y, std::int64_t{1} << std::min<std::int64_t>(h, 26));
    Words e;
    if (y.empty()) {
      e.assign(f + 1, 0);
      e[f] = 1;
    } else {
      e = exp_fixed(y, !l.negative, plan);
    }
    Words step = multiply_shift(fixed_of_float(u, f, 0), e, f);  // u e^-l, near 1
    Words one(f + 1, 0);
    one[f] = 1;
    l.w = refixed(std::move(l.w), l_fraction, f);
    add_signed(l, step, false);
    add_signed(l, one, true);
    l_fraction = f;
  }
  return float_of_fixed(l.w, l_fraction, l.negative);
}

// [sin x, cos x] for 0 < x <= 1, a float. The versine v = 1 - cos comes from its series at
// x/2^j; each doubling, v(2a) = 2 v (2 - v), is one product; then cos = 1 - v and
// sin = sqrt(v (2 - v)).
Dag float_sin_cos_small(Dag x) {
  std::int64_t d = float_digits();
  double log_x = log10_of(x);
  if (log_x > 0.01) kernel_error(number_messages::object_too_large);
  std::int64_t j = std::max<std::int64_t>(0, halvings_for(d, 1.6) + static_cast<std::int64_t>(log_x * 3.33));
  // the versine is of the order of x^2: its leading zeros are digits the fixed point carries too
  std::int64_t lead = 2 * static_cast<std::int64_t>(std::max(0.0, -log_x)) + 2;
  std::int64_t guard = static_cast<std::int64_t>(j * 0.61) + 8 + lead;
  double log_u = log_x - j * std::log10(2.0);
  auto log_even = [](std::int64_t n) { return log10_factorial(2 * n + 2); };
  std::int64_t terms = terms_needed(2 * log_u, static_cast<double>(d + guard), log_even);
  guard += static_cast<std::int64_t>(std::log10(static_cast<double>(terms))) + 1;
  std::size_t fraction = words_for(d + guard);
  Words u = fixed_of_float(x, fraction, j);
  Words y = multiply_shift(u, u, fraction);
  Words v = series_sum(y, true, terms, fraction, [](std::int64_t n) { return (2 * n + 1) * (2 * n + 2); });
  v = multiply_shift(v, y, fraction);
  divide_small(v, 2);
  Words two(fraction + 1, 0);
  two[fraction] = 2;
  auto two_minus = [&](const Words& a) {
    Words t = two;
    subtract_from(t, a);
    return t;
  };
  for (std::int64_t i = 0; i < j; ++i) {
    if (check_interrupt()) raise_interrupted();
    v = multiply_shift(v, two_minus(v), fraction);
    add_into(v, Words(v));
  }
  // sin^2 = v (2 - v), at twice the places
  Words square = multiply_shift(v, two_minus(v), 0);
  Dag square_dag = dag_of(square);
  Dag root = integer_isqrt(square_dag);
  Words s = words_of(root, 0);
  release_all({root, square_dag}, {});
  Words c = two;
  divide_small(c, 2);
  subtract_from(c, v);
  Dag sin_value = float_of_fixed(s, fraction, false);
  Dag cos_value = float_of_fixed(c, fraction, false);
  return simpl_simplify(new_dag2(TAG_LIST, struct_expseq_of({sin_value.ref, cos_value.ref}).ref));
}

}  // namespace

Dag builtin_evalf_kernel(BuiltinCall& call) {
  Dag args = call.args;
  Dag what = args.op(1);
  std::uint32_t count = eval_seq_count(args);
  if (what == eval_predefined(PN_Pi) && count == 1) return float_pi();
  if (count == 2 && what.type() == NAME && std::strcmp(names_symbol_text(what), "arctanh") == 0 &&
      args.op(2).type() == INTPOS && integer_compare(args.op(2), make_integer(1)) > 0)
    return float_arctanh_inverse(args.op(2));
  if (count == 2 && what.type() == NAME && args.op(2).type() == FLOAT) {
    const char* name = names_symbol_text(what);
    if (std::strcmp(name, "exp") == 0) return float_exp_small(args.op(2));
    if (std::strcmp(name, "ln") == 0 && !number_is_negative(args.op(2)) && !float_is_zero_value(args.op(2)) &&
        std::fabs(log10_of(args.op(2))) < 0.43)
      return float_ln_near_one(args.op(2));
    if (std::strcmp(name, "sin") == 0 && !number_is_negative(args.op(2)) && !float_is_zero_value(args.op(2)))
      return float_sin_cos_small(args.op(2));
  }
  builtin_argument_error(call);
}
