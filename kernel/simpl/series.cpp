// Series after substitution: the expansion expression replaced, the series kept, summed or
// evaluated at a number.
#include "kernel/simpl/series.h"

#include <cstdint>

#include "kernel/core/errors.h"
#include "kernel/core/limits.h"
#include "kernel/core/names.h"
#include "kernel/numbers/digits.h"
#include "kernel/simpl/simpl_internal.h"
#include "kernel/struct/struct.h"

using namespace simpl;

namespace {

// Pairs from which an integer point is evaluated in one buffer rather than term by term.
constexpr std::uint32_t HORNER_MIN_PAIRS = 4;

std::uint32_t coefficient_word(std::uint32_t k) { return SERIES_FIRST_PAIR + 2 * k; }

// An expansion point the series can stay a series in.
bool is_series_variable(Dag x) {
  switch (x.type()) {
    case NAME: case TABLEREF: case SUM: case LOCAL: case PARAM:
      return !is_constant(x);
    default:
      return false;
  }
}

// ---- The integer point by Horner's rule in one buffer ----

// magnitude(w) *= magnitude(x), in place: digit i of the old value goes out highest first, so
// the product's words never overwrite digits still to be read.
void multiply_magnitude_in_place(Dag r, Dag x) {
  using namespace numbers_detail;
  std::int32_t* w = digits(r);
  const std::int32_t* xd = digits(x);
  std::uint32_t n = digit_count(r), xn = digit_count(x);
  std::uint32_t total = n + xn;
  for (std::uint32_t k = n; k < total; ++k) w[k] = 0;
  for (std::uint32_t i = n; i-- > 0;) {
    std::int64_t d = w[i];
    w[i] = 0;
    if (d == 0) continue;
    std::int64_t carry = 0;
    for (std::uint32_t j = 0; j < xn; ++j) {
      std::int64_t v = w[i + j] + d * xd[j] + carry;
      w[i + j] = static_cast<std::int32_t>(v % INTEGER_BASE);
      carry = v / INTEGER_BASE;
    }
    for (std::uint32_t k = i + xn; carry != 0; ++k) {
      std::int64_t v = w[k] + carry;
      w[k] = static_cast<std::int32_t>(v % INTEGER_BASE);
      carry = v / INTEGER_BASE;
    }
  }
  Word tag = r.tag() == x.tag() ? TAG_INTPOS : TAG_INTNEG;
  set_header(r, tag, total + 1);
  strip_leading_zeros(r);
}

bool horner_applies(Dag s) {
  std::uint32_t pairs = series_pair_count(s);
  if (pairs < HORNER_MIN_PAIRS) return false;
  if (series_exponent(s, 0) < 0) return false;
  if (static_cast<std::uint32_t>(series_exponent(s, pairs - 1)) > s.length()) return false;
  for (std::uint32_t k = 0; k < pairs; ++k)
    if (!dag_is_integer(series_coefficient(s, k))) return false;
  return true;
}

// Null when the buffer would not fit one DAG.
Dag horner_at_integer(Dag s, Dag x) {
  using namespace numbers_detail;
  std::uint32_t pairs = series_pair_count(s);
  std::uint32_t largest = 0;
  for (std::uint32_t k = 0; k < pairs; ++k) {
    std::uint32_t d = integer_ndigits(series_coefficient(s, k));
    if (d > largest) largest = d;
  }
  std::uint64_t last = static_cast<std::uint64_t>(series_exponent(s, pairs - 1));
  std::uint64_t words = (integer_ndigits(x) * last + largest + 3) / 4 + 1;
  // Room for the header and for one multiplication's words before leading zeros go. A value
  // near the largest integer goes term by term, which says "object too large" where it is.
  std::uint64_t wanted = words + 1 + digit_count(x) + 1;
  if (wanted > DAG_MAX_LENGTH) return Dag();
  std::uint32_t capacity = static_cast<std::uint32_t>(wanted);
  Dag r = integer_copy_into_buffer(series_coefficient(s, pairs - 1), capacity);
  for (std::uint32_t k = pairs - 1; k-- > 0;) {
    std::int32_t gap = series_exponent(s, k + 1) - series_exponent(s, k);
    for (std::int32_t g = 0; g < gap; ++g) multiply_magnitude_in_place(r, x);
    integer_add_into(r, series_coefficient(s, k), r);
  }
  for (std::int32_t g = 0; g < series_exponent(s, 0); ++g) multiply_magnitude_in_place(r, x);
  integer_shrink(r, capacity);
  return simpl_simplify(r);
}

// ---- A number for the expansion expression ----

// c1*x^e1 + c2*x^e2 + ...: the exponent words become the powers of x, each from the one before.
Dag series_at_number(Dag s, Dag x) {
  std::uint32_t pairs = series_pair_count(s);
  if (pairs == 0) return int_zero();
  if (series_is_order_term(series_coefficient(s, pairs - 1)))
    kernel_error(simpl_messages::invalid_series_substitution);
  Dag sum = new_dag_zeroed(2 * pairs + 1, TAG_SUM);
  Dag power;
  std::int32_t previous = 0;
  for (std::uint32_t k = 0; k < pairs; ++k) {
    std::int32_t e = series_exponent(s, k);
    Dag step = number_power_int(x, k == 0 ? e : integer_checked_difference(e, previous));
    power = k == 0 ? step : number_multiply(power, step);
    previous = e;
    sum.set_op(2 * k + 1, series_coefficient(s, k));
    sum.set_op(2 * k + 2, simpl_simplify(power));
  }
  return simpl_simplify(sum);
}

Dag series_at_integer(Dag s, Dag x) {
  std::uint32_t pairs = series_pair_count(s);
  if (integer_is_zero(x)) {
    if (pairs == 0) return int_zero();
    std::int32_t first = series_exponent(s, 0);
    if (first < 0) kernel_error(number_messages::division_by_zero);
    return first == 0 ? simpl_simplify(series_coefficient(s, 0)) : int_zero();
  }
  if (horner_applies(s))
    if (Dag value = horner_at_integer(s, x)) return value;
  return series_at_number(s, x);
}

// ---- Still a series: canonical coefficients, no zero pairs ----

Dag series_kept(Dag s) {
  std::uint32_t pairs = series_pair_count(s);
  std::uint32_t kept = 0;
  for (std::uint32_t k = 0; k < pairs; ++k) {
    Dag c = simpl_simplify(series_coefficient(s, k));
    if (integer_is_zero(c)) continue;
    s.set_op(coefficient_word(kept), c);
    s[coefficient_word(kept) + 1] = s[coefficient_word(k) + 1];
    ++kept;
  }
  if (kept == 0) return int_zero();
  std::uint32_t len = s.length(), new_len = coefficient_word(kept);
  if (new_len < len) dag_shrink(s, len, new_len);
  return s;
}

}  // namespace

bool series_is_order_term(Dag c) {
  if (c.type() != FUNCTION || c.op(1) != simpl_name_O) return false;
  Dag args = c.op(2);
  return args.type() == EXPSEQ && args.length() == 2 && integer_is_one(args.op(1));
}

Dag series_to_sum(Dag s) {
  Dag x = s.op(1);
  std::uint32_t pairs = series_pair_count(s);
  Dag sum = new_dag_zeroed(2 * pairs + 1, TAG_SUM);
  for (std::uint32_t k = 0; k < pairs; ++k) {
    Dag c = series_coefficient(s, k);
    std::int32_t e = series_exponent(s, k);
    Dag x_to_e = new_dag3(TAG_PROD, x.ref, make_integer(e).ref);
    Dag term = c, coefficient = int_one();
    if (series_is_order_term(c)) {
      Dag order_of = e == 1 ? x : x_to_e;
      term = new_dag3(TAG_FUNCTION, simpl_name_O.ref, new_dag2(TAG_EXPSEQ, order_of.ref).ref);
    } else if (e == 0) {
      // the coefficient itself
    } else if (dag_is_number(c)) {
      term = x_to_e;
      coefficient = c;
    } else {
      term = new_dag5(TAG_PROD, c.ref, int_one().ref, x.ref, make_integer(e).ref);
    }
    sum.set_op(2 * k + 1, term);
    sum.set_op(2 * k + 2, coefficient);
  }
  return simpl_simplify(sum);
}

Dag series_subs_simplify(Dag s) {
  if (s.simplified()) return s;
  Dag x = simpl_simplify(s.op(1));
  s.set_op(1, x);
  if (dag_is_integer(x)) return series_at_integer(s, x);
  if (x.type() == PROD && x.length() == 3 && dag_is_integer(x.op(2))) {
    std::int32_t k = integer_to_int(x.op(2));
    for (std::uint32_t p = 0; p < series_pair_count(s); ++p) {
      Word& exponent = s[coefficient_word(p) + 1];
      exponent = static_cast<Word>(integer_checked_product(static_cast<std::int32_t>(exponent), k));
    }
    x = x.op(1);
    s.set_op(1, x);
  }
  if (dag_is_number(x)) return series_at_number(s, x);
  if (!is_series_variable(x)) return series_to_sum(s);
  return series_kept(s);
}

Dag simpl::simplify_series(Dag e) {
  Dag r = series_subs_simplify(e);
  return r.type() == SERIES ? simpl_enter(r) : r;
}
