// Conversion between DAG numbers and doubles, through one table of powers of ten held as pairs
// of doubles, which start-up builds exactly from big integers.
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/eval/builtins.h"
#include "kernel/hfloat/hfloat.h"
#include "kernel/numbers/ieee.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simplify.h"

DecimalPower decimal_power_table[DECIMAL_POWER_COUNT];
double hf_power_10000[7];
double hf_reciprocal_10000[7];

namespace {

// ---- Just enough unsigned big-integer arithmetic to round quotients of powers exactly ----
using Big = std::vector<std::uint32_t>;  // binary limbs, least significant first, no top zeros

void trim(Big& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

Big big_of(std::uint64_t v) {
  Big a{static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32)};
  trim(a);
  return a;
}

void multiply_small(Big& a, std::uint32_t m) {
  std::uint64_t carry = 0;
  for (auto& limb : a) {
    std::uint64_t t = std::uint64_t{limb} * m + carry;
    limb = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  if (carry) a.push_back(static_cast<std::uint32_t>(carry));
}

Big power_of_ten(int n) {
  Big a = big_of(1);
  for (int i = 0; i < n; ++i) multiply_small(a, 10);
  return a;
}

int bit_length(const Big& a) {
  if (a.empty()) return 0;
  return static_cast<int>(32 * (a.size() - 1)) + (32 - __builtin_clz(a.back()));
}

Big shifted_left(const Big& a, int s) {
  if (a.empty()) return a;
  Big r(a.size() + static_cast<std::size_t>(s) / 32 + 1, 0);
  int limbs = s / 32, bits = s % 32;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint64_t v = std::uint64_t{a[i]} << bits;
    r[i + limbs] |= static_cast<std::uint32_t>(v);
    r[i + limbs + 1] |= static_cast<std::uint32_t>(v >> 32);
  }
  trim(r);
  return r;
}

int compare(const Big& a, const Big& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

void subtract_in_place(Big& a, const Big& b) {  // a >= b
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::int64_t t = std::int64_t{a[i]} - borrow - (i < b.size() ? std::int64_t{b[i]} : 0);
    borrow = t < 0;
    a[i] = static_cast<std::uint32_t>(t + (borrow << 32));
  }
  trim(a);
}

// floor(n / d) for a quotient below 2^63, by shift and subtract; n becomes the remainder.
std::uint64_t divide_small_quotient(Big& n, const Big& d) {
  std::uint64_t q = 0;
  for (int i = bit_length(n) - bit_length(d); i >= 0; --i) {
    Big shifted = shifted_left(d, i);
    if (compare(n, shifted) >= 0) {
      subtract_in_place(n, shifted);
      q |= std::uint64_t{1} << i;
    }
  }
  return q;
}

// The double nearest n / d * 2^e (n, d > 0), rounding half to even, subnormals included.
double nearest_double(const Big& n, const Big& d, int e) {
  int t = 55 - (bit_length(n) - bit_length(d));  // the quotient gets 55 or 56 bits
  Big scaled_n = t >= 0 ? shifted_left(n, t) : n;
  Big scaled_d = t >= 0 ? d : shifted_left(d, -t);
  std::uint64_t q = divide_small_quotient(scaled_n, scaled_d);
  bool sticky = !scaled_n.empty();
  int extra = (64 - __builtin_clzll(q)) - 53;
  int lowest = e - t + extra;                      // exponent of the kept last bit
  if (lowest < -1074) extra += -1074 - lowest;
  if (extra >= 63) return 0.0;
  std::uint64_t m = q >> extra;
  std::uint64_t dropped = q & ((std::uint64_t{1} << extra) - 1);
  std::uint64_t half = std::uint64_t{1} << (extra - 1);
  if (dropped > half || (dropped == half && (sticky || (m & 1u)))) ++m;
  return std::ldexp(static_cast<double>(m), e - t + extra);
}

// 10^k split as the table wants: hi the value truncated to 21 bits, lo the rest rounded.
DecimalPower split_power(int k) {
  constexpr int HI_BITS = 21;
  Big ten = power_of_ten(k < 0 ? -k : k);
  if (k >= 0) {
    int b = bit_length(ten);
    if (b <= HI_BITS) return {std::ldexp(static_cast<double>(ten[0]), 0), 0.0};
    int s = b - HI_BITS;
    Big rest = ten;
    Big unit = shifted_left(big_of(1), s);
    std::uint64_t hi = divide_small_quotient(rest, unit);
    double lo = rest.empty() ? 0.0 : nearest_double(rest, big_of(1), 0);
    return {std::ldexp(static_cast<double>(hi), s), lo};
  }
  // 10^k = 1 / ten: hi = floor(2^s / ten) * 2^-s with a 21-bit quotient, lo = (2^s - hi ten) /
  // (ten 2^s).
  int s = bit_length(ten) + HI_BITS - 1;
  Big numerator = shifted_left(big_of(1), s);
  std::uint64_t hi = divide_small_quotient(numerator, ten);
  double lo = numerator.empty() ? 0.0 : nearest_double(numerator, ten, -s);
  return {std::ldexp(static_cast<double>(hi), -s), lo};
}

inline double P(int j) { return decimal_power_table[j].hi + decimal_power_table[j].lo; }
inline double H(int j) { return decimal_power_table[j].hi; }
inline double L(int j) { return decimal_power_table[j].lo; }
inline int entry_of(int k) { return k - DECIMAL_POWER_LOW; }
constexpr int ENTRY_10_32 = 339;

// Digit word i (1 = least significant) of an integer DAG, as a double.
inline double word(Dag x, std::uint32_t i) { return static_cast<double>(x[i]); }

}  // namespace

void hfloat_tables_init() {
  double p = 1.0;
  for (int i = 0; i < 7; ++i) {
    hf_power_10000[i] = p;
    hf_reciprocal_10000[i] = 1.0 / p;
    p *= 10000.0;
  }
  for (int k = DECIMAL_POWER_LOW; k <= DECIMAL_POWER_HIGH; ++k)
    decimal_power_table[entry_of(k)] = split_power(k);
  // The smallest entry keeps all of its value in lo: a 21-bit hi would leave a tail below the
  // normal range.
  decimal_power_table[0] = {0.0, 1e-307};
}

double hfloat_of_integer(Dag x) {
  std::uint32_t n = x.length() - 1;
  bool negative = x.type() == INTNEG;
  if (integer_ndigits(x) > 307) return negative ? NegInfinity : PosInfinity;
  const double e4 = hf_power_10000[1], e8 = hf_power_10000[2];
  double r;
  switch (n) {
    case 1: r = word(x, 1); break;
    case 2: r = word(x, 2) * e4 + word(x, 1); break;
    case 3: r = e8 * word(x, 3) + (word(x, 2) * e4 + word(x, 1)); break;
    case 4: r = (e8 * word(x, 3) + (word(x, 2) * e4 + word(x, 1))) + e8 * (word(x, 4) * e4); break;
    default: {
      // The six leading words carry every digit a double can hold.
      int top = static_cast<int>(n);
      double f = word(x, n - 4);
      if (n >= 6) f += word(x, n - 5) / e4;
      double s = f * P(entry_of(4 * (top - 5)));
      s = s + (word(x, n - 2) * e4 + word(x, n - 3)) * P(entry_of(4 * (top - 4)));
      double t = word(x, n) * e4 + word(x, n - 1);
      int j = entry_of(4 * (top - 2));
      r = t * H(j) + (t * L(j) + s);
    }
  }
  return negative ? -r : r;
}

double hfloat_of_float(Dag x) {
  Dag m = x.op(1);
  std::int32_t e = integer_to_int(x.op(2));
  std::int64_t digits = integer_ndigits(m);
  bool negative = m.type() == INTNEG;
  if (e + digits > 308) return negative ? NegInfinity : PosInfinity;
  if (e + digits <= -307) return 0.0;
  int n = static_cast<int>(m.length() - 1);
  int j = e + 307;
  bool scaled = j + 4 * n - 16 < 0;
  if (scaled) j += 32;
  const double e4 = hf_power_10000[1];
  double r;
  auto w = [m](int i) { return word(m, static_cast<std::uint32_t>(i)); };
  // Adds word i times the entry's hi + lo onto the running sum, lo first.
  auto add_word = [&](double sum, int i, int entry) { return w(i) * H(entry) + (w(i) * L(entry) + sum); };
  if (n == 1) {
    r = w(1) * H(j) + w(1) * L(j);
  } else if (n <= 3) {
    r = w(1) * H(j) + w(1) * L(j);
    r = add_word(r, 2, j + 4);
    if (n == 3) r = add_word(r, 3, j + 8);
  } else {
    double f = 0.0;
    if (n == 5) f = w(1) / e4;
    if (n >= 6) f = (w(n - 4) + w(n - 5) / e4) / e4;
    double s = (f + w(n - 3) + w(n - 2) * e4) * P(j + 4 * n - 16);
    s = s + w(n - 1) * L(j + 4 * n - 8);
    r = w(n - 1) * H(j + 4 * n - 8) + s;
    r = w(n) * H(j + 4 * n - 4) + (w(n) * L(j + 4 * n - 4) + r);
  }
  if (negative) r = -r;
  if (scaled) r /= P(ENTRY_10_32);
  return r;
}

Dag hfloat_to_dag(double x) {
  if (is_pos_infinity(x)) return eval_predefined(PN_infinity);
  if (is_neg_infinity(x)) return new_dag3(TAG_SUM, eval_predefined(PN_infinity).ref, make_integer(-1).ref);
  if (is_quiet_nan(x)) return eval_predefined(PN_undefined);
  if (std::isnan(x)) return eval_predefined(PN_FAIL);
  if (x > -HFLOAT_ZERO_BOUND && x < HFLOAT_ZERO_BOUND) return make_integer(0);
  if (x > -2147483647.0 && x < 2147483647.0 && x == std::floor(x))
    return simpl_simplify(new_float(make_integer(static_cast<std::int32_t>(x)), make_integer(0)));
  double a = std::fabs(x);
  int shift = 0;
  if (a < H(32)) {
    a *= P(ENTRY_10_32);
    shift = 32;
  }
  int lo = -1, hi = DECIMAL_POWER_COUNT;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (a >= H(mid)) lo = mid;
    else hi = mid;
  }
  int j = lo;
  // The leading eight digits; the margin keeps k from coming out one too large.
  double k = std::floor(a / P(j - 7) - 0.5000000222 + 0.5);
  a = (a - k * H(j - 7)) - k * L(j - 7);
  std::uint64_t ki = static_cast<std::uint64_t>(k);
  std::uint64_t words[5] = {0, 0, ki % 10000, ki / 10000, 0};
  double t = std::floor(a / P(j - 15) + 0.5);
  for (int i = 0; t > 0 && i < 5; ++i) {
    double q = std::floor(t / 10000 - 0.4999999999 + 0.5);
    double r = std::trunc((t + static_cast<double>(words[i])) - q * 10000);
    if (r > 9999) {
      r -= 10000;
      q += 1;
    }
    words[i] = static_cast<std::uint64_t>(r);
    t = q;
  }
  // A carry out of the top word lands in a fifth word: the mantissa grows by one digit.
  std::uint64_t mantissa = 0;
  for (int i = 4; i >= 0; --i) mantissa = mantissa * 10000 + words[i];
  Dag m = integer_from_u64(mantissa);
  if (x < 0) m = integer_negate(m);
  return simpl_simplify(new_float(m, make_integer(j - 307 - 15 - shift)));
}
