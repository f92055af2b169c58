// Long division with remainder, residues, gcd and cancellation of integers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/numbers/digits.h"
#include "kernel/numbers/division.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/messages.h"
#include "kernel/numbers/thresholds.h"

using namespace numbers_detail;

namespace {

// Trial quotients and gathered values stay within 32-bit signed arithmetic.
constexpr std::int64_t GATHER_LIMIT = 214747;
constexpr std::int64_t TRIAL_QUOTIENT_MAX = 214748;
constexpr std::int64_t WIDE_TRIAL_DIVISOR = 214749;
// Cofactors times a digit word, and a sum of two such of opposite signs, stay below 10^18.
constexpr std::int64_t LEHMER_COFACTOR_MAX = 100000000000000;
constexpr char MSG_LEHMER_FAILED[] = "gcd cofactors went below zero";

// The constants of a divisor of two or more digit words.
struct Divisor {
  const std::int32_t* w;
  std::uint32_t n;     // digit words
  std::int64_t top_plus_one;       // T = t + 1
  std::int64_t top_two_plus_one;   // D = t*10000 + u + 1
  std::int64_t complement;         // K = 9999 - u
};

Divisor divisor_of(Dag d) {
  Divisor v;
  v.w = digits(d);
  v.n = digit_count(d);
  std::int64_t t = v.w[v.n - 1], u = v.w[v.n - 2];
  v.top_plus_one = t + 1;
  v.top_two_plus_one = t * INTEGER_BASE + u + 1;
  v.complement = 9999 - u;
  return v;
}

// r[offset..] -= c * divisor with floor carries; the estimates keep the result non-negative.
void subtract_multiple(std::int32_t* r, std::uint32_t rn, const Divisor& d, std::int64_t c,
                       std::uint32_t offset) {
  // The bias keeps the dividend of the carry division non-negative: 214749 * 10000.
  constexpr std::int64_t bias = WIDE_TRIAL_DIVISOR * INTEGER_BASE;
  std::int32_t* p = r + offset;
  std::int64_t carry = 0;
  for (std::uint32_t i = 0; i < d.n; ++i) {
    std::int64_t x = p[i] - c * d.w[i] + carry + bias;
    std::int64_t q = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) / INTEGER_BASE);
    p[i] = static_cast<std::int32_t>(x - q * INTEGER_BASE);
    carry = q - WIDE_TRIAL_DIVISOR;
  }
  for (std::uint32_t i = offset + d.n; carry != 0 && i < rn; ++i) {
    std::int64_t x = r[i] + carry;
    carry = 0;
    while (x < 0) {
      x += INTEGER_BASE;
      --carry;
    }
    r[i] = static_cast<std::int32_t>(x);
  }
  if (carry != 0) system_error("long division went below zero");
}

// One trial-quotient step of long division: subtracts a multiple c of the divisor at some
// alignment from the remainder (which is not below the divisor) and strips its leading zeros.
// Returns c and stores the alignment.
std::int64_t trial_step(std::int32_t* r, std::uint32_t* rn, const Divisor& d,
                        std::uint32_t* offset) {
  const std::uint32_t lowest = d.n - 2;  // faces the divisor's second word at alignment 0
  std::uint32_t pos = *rn - 1;
  std::int64_t b = r[pos];
  while (b <= GATHER_LIMIT && pos > lowest) {
    --pos;
    b = b * INTEGER_BASE + r[pos];
  }
  std::int64_t c;
  if (b / WIDE_TRIAL_DIVISOR >= d.top_plus_one || pos == lowest) {
    c = b / d.top_two_plus_one;
    *offset = pos - lowest;
  } else {
    std::int64_t bt = b / d.top_plus_one;
    c = bt + (d.complement * bt) / d.top_two_plus_one;
    *offset = pos - (d.n - 1);
  }
  if (c < 1) c = 1;
  if (c > TRIAL_QUOTIENT_MAX) c = TRIAL_QUOTIENT_MAX;
  subtract_multiple(r, *rn, d, c, *offset);
  while (*rn > 1 && r[*rn - 1] == 0) --*rn;
  return c;
}

// Settles w[from..to) into digit words (floor carries), the carry going into w[to]. The words
// are whole numbers held exactly in doubles.
inline void settle_words(double* w, std::uint32_t from, std::uint32_t to) {
  for (std::uint32_t i = from; i < to; ++i) {
    std::int64_t v = static_cast<std::int64_t>(w[i]);
    std::int64_t c = v / INTEGER_BASE, low = v - c * INTEGER_BASE;
    if (low < 0) {
      low += INTEGER_BASE;
      --c;
    }
    w[i] = static_cast<double>(low);
    w[i + 1] += static_cast<double>(c);
  }
}

// The value of the words w[low - 1 .. top] as a double, in units of word `low`.
inline double top_value(const double* w, std::int64_t top, std::int64_t low) {
  double v = 0;
  for (std::int64_t i = top; i >= low - 1; --i) v = v * INTEGER_BASE + (i >= 0 ? w[i] : 0.0);
  return v / INTEGER_BASE;
}

// w[0..n) -= c * d[0..n): every product and difference is a whole number below 2^53, so each
// is exact, fused or not.
void subtract_row_plain(double* __restrict w, const double* __restrict d, double c,
                        std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) w[i] -= c * d[i];
}
// w[0..n) -= c * d[0..n) + e * d[1..n+1): two quotient words' rows in one pass over w.
void subtract_rows_plain(double* __restrict w, const double* __restrict d, double c, double e,
                         std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) w[i] -= c * d[i] + e * d[i + 1];
}
#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void subtract_rows_wide(double* __restrict w,
                                                            const double* __restrict d, double c,
                                                            double e, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) w[i] -= c * d[i] + e * d[i + 1];
}
__attribute__((target("avx2,fma"))) void subtract_row_wide(double* __restrict w,
                                                           const double* __restrict d, double c,
                                                           std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) w[i] -= c * d[i];
}
bool wide_rows() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
const bool rows_are_wide = wide_rows();
#endif
inline void subtract_row(double* w, const double* d, double c, std::uint32_t n) {
#if defined(__x86_64__)
  if (rows_are_wide) return subtract_row_wide(w, d, c, n);
#endif
  subtract_row_plain(w, d, c, n);
}
inline void subtract_rows(double* w, const double* d, double c, double e, std::uint32_t n) {
#if defined(__x86_64__)
  if (rows_are_wide) return subtract_rows_wide(w, d, c, e, n);
#endif
  subtract_rows_plain(w, d, c, e, n);
}

// Long division of r (rn words) by d (dn >= 2 words, top word non-zero) on words that carry
// lazily: each quotient word subtracts its multiple of the divisor from the remainder's window
// with no carry running through the loop. The quotient word comes from the window's top words in
// floating point and may be one off either way; the next one (which may then be negative or
// reach the base) makes up for it, and the carries are settled once at the end. The remainder
// goes back into r (its word count is returned), the quotient into q (rn - dn + 1 words) when
// given. A word takes at most one multiple below 2 * 10^8 per quotient word, so even the longest
// integers keep every word a whole number far below 2^53.
std::uint32_t lazy_long_divide(std::int32_t* r, std::uint32_t rn, const std::int32_t* d,
                               std::uint32_t dn, std::int32_t* q) {
  if (rn < dn) return rn;
  thread_local std::vector<double> rem_store, quo_store, divisor_store;
  std::uint32_t qn = rn - dn + 1;
  rem_store.assign(rn + 1, 0.0);
  quo_store.assign(qn + 1, 0.0);
  divisor_store.resize(dn);
  double* rem = rem_store.data();
  double* quo = quo_store.data();
  double* dw = divisor_store.data();
  for (std::uint32_t i = 0; i < rn; ++i) rem[i] = r[i];
  for (std::uint32_t i = 0; i < dn; ++i) dw[i] = d[i];
  // The divisor's top three words and a fraction of the fourth: relative error below 10^-12.
  std::int64_t dtop = static_cast<std::int64_t>(dn) - 1;
  double divisor_top = top_value(dw, dtop, dtop - 2);
  double inverse_top = 1.0 / divisor_top;
  // The quotient word of the window whose top word is rem[top]. The estimate reads
  // rem[top - 4 .. top]. Each word is settled as it reaches top - 3, so the three above it have
  // taken at most three multiples since: the estimate's double keeps them to far less than one
  // unit, and the lazy words below weigh less still.
  auto estimate = [&](std::int64_t top) {
    if (top >= 3) {
      settle_words(rem, static_cast<std::uint32_t>(top - 3), static_cast<std::uint32_t>(top - 2));
    }
    return std::floor(top_value(rem, top, top - 3) * inverse_top);
  };
  // A step subtracts the window's top words first and estimates the next quotient word from
  // them before the rest of the row, so that the estimate's latency hides behind that work. The
  // rest of the rows of two steps then go in one pass. (The words' sums are exact in any order.)
  std::uint32_t split = dn > 8 ? dn - 8 : 0;
  auto top_part = [&](std::uint32_t j, double c) {
    double* w = rem + j;  // the window is w[0..dn]
    subtract_row(w + split, dw + split, c, dn - split);
    w[dn - 1] += w[dn] * INTEGER_BASE;
    w[dn] = 0;
    quo[j] = c;
  };
  double c = estimate(static_cast<std::int64_t>(qn - 1) + dn);
  std::uint32_t j = qn - 1;
  while (j >= 1 && split >= 2) {
    top_part(j, c);
    double e = estimate(static_cast<std::int64_t>(j) - 1 + dn);
    top_part(j - 1, e);
    double next = j >= 2 ? estimate(static_cast<std::int64_t>(j) - 2 + dn) : 0.0;
    // rem[j - 1 .. j + split) takes c * d[0 .. split) at j and e * d[0 .. split) at j - 1.
    double* w = rem + j;
    w[-1] -= e * dw[0];
    subtract_rows(w, dw, c, e, split - 1);
    w[split - 1] -= c * dw[split - 1];
    c = next;
    if (j < 2) {
      j = UINT32_MAX;
      break;
    }
    j -= 2;
  }
  for (; j != UINT32_MAX; --j) {
    top_part(j, c);
    double next = j > 0 ? estimate(static_cast<std::int64_t>(j) - 1 + dn) : 0.0;
    subtract_row(rem + j, dw, c, split);
    c = next;
    if (j == 0) break;
  }
  // Settle the remainder, then bring it into 0 .. d - 1, moving the quotient to match.
  settle_words(rem, 0, dn);
  auto add_divisor = [&](double sign) {
    for (std::uint32_t i = 0; i < dn; ++i) rem[i] += sign * dw[i];
    settle_words(rem, 0, dn);
    quo[0] -= sign;
  };
  auto not_below_divisor = [&] {
    if (rem[dn] != 0) return rem[dn] > 0;
    for (std::uint32_t i = dn; i-- > 0;)
      if (rem[i] != dw[i]) return rem[i] > dw[i];
    return true;
  };
  while (rem[dn] < 0) add_divisor(1);
  while (not_below_divisor()) add_divisor(-1);
  std::uint32_t n = dn;
  while (n > 1 && rem[n - 1] == 0) --n;
  for (std::uint32_t i = 0; i < n; ++i) r[i] = static_cast<std::int32_t>(rem[i]);
  if (q) {
    settle_words(quo, 0, qn);
    for (std::uint32_t i = 0; i < qn; ++i) q[i] = static_cast<std::int32_t>(quo[i]);
  }
  return n;
}

// The remainder of a magnitude by a one-word divisor, from the top word down; q gets the
// quotient words when given. Two words go at a time, each quotient from the divisor's
// reciprocal in a double (within one of the truth, as the dividend is below 10^12 < 2^53) and
// corrected: a hardware division per word costs several times as much.
std::int32_t short_divide(const std::int32_t* w, std::uint32_t n, std::int32_t divisor,
                          std::int32_t* q) {
  const double inverse = 1.0 / divisor;
  std::int64_t carry = 0;
  auto step = [&](std::int64_t v) {
    auto quotient = static_cast<std::int64_t>(static_cast<double>(v) * inverse);
    std::int64_t rest = v - quotient * divisor;
    if (rest < 0) {
      --quotient;
      rest += divisor;
    } else if (rest >= divisor) {
      ++quotient;
      rest -= divisor;
    }
    carry = rest;
    return quotient;
  };
  std::uint32_t i = n;
  if (i % 2 == 1) {
    --i;
    std::int64_t quotient = step(w[i]);
    if (q) q[i] = static_cast<std::int32_t>(quotient);
  }
  constexpr std::int64_t BASE2 = std::int64_t{INTEGER_BASE} * INTEGER_BASE;
  while (i >= 2) {
    i -= 2;
    std::int64_t quotient = step(carry * BASE2 + std::int64_t{w[i + 1]} * INTEGER_BASE + w[i]);
    if (q) {
      q[i + 1] = static_cast<std::int32_t>(quotient / INTEGER_BASE);
      q[i] = static_cast<std::int32_t>(quotient - std::int64_t{q[i + 1]} * INTEGER_BASE);
    }
  }
  return static_cast<std::int32_t>(carry);
}

void set_small(Dag buffer, std::int32_t magnitude, Word tag) {
  std::int32_t* w = digits(buffer);
  if (magnitude < INTEGER_BASE) {
    w[0] = magnitude;
    set_header(buffer, magnitude == 0 ? TAG_INTPOS : tag, 2);
  } else {
    w[0] = magnitude % INTEGER_BASE;
    w[1] = magnitude / INTEGER_BASE;
    set_header(buffer, tag, 3);
  }
}

// Magnitude of an integer of at most two digit words.
std::int32_t small_magnitude(Dag x) {
  const std::int32_t* w = digits(x);
  return digit_count(x) == 1 ? w[0] : w[0] + INTEGER_BASE * w[1];
}

std::int32_t small_value(Dag x) {
  std::int32_t m = small_magnitude(x);
  return is_negative_integer(x) ? -m : m;
}

// Exact-size copy of a value held in a larger buffer; the buffer is freed.
Dag shrink_to_fit(Dag buffer, std::uint32_t capacity_words) {
  integer_shrink(buffer, capacity_words);
  return buffer;
}

}  // namespace

namespace {

// a / g for a multiple a of g; the remainder's buffer goes straight back.
Dag exact_quotient(Dag a, Dag g) {
  if (digit_count(a) <= 2 && digit_count(g) <= 2) return make_integer(small_value(a) / small_value(g));
  std::uint32_t la = a.length();
  if (la < g.length()) return make_integer(0);
  Dag s = integer_copy_into_buffer(a, la);
  std::uint32_t qcap = la - g.length() + 2;
  Dag q = integer_buffer(qcap);
  integer_divide_inplace(s, g, q);
  dag_free(s, static_cast<std::int32_t>(la));
  return shrink_to_fit(q, qcap);
}

}  // namespace

Dag integer_divide_inplace(Dag s, Dag d, Dag q) {
  std::uint32_t n = s.length(), m = d.length();
  if (integer_is_zero(d)) kernel_error(number_messages::division_by_zero);
  if (n < m) {
    if (q) set_small(q, 0, TAG_INTPOS);
    return q;
  }
  if (integer_reciprocal_division_applies(n - 1, m - 1)) return integer_reciprocal_divide_inplace(s, d, q);
  return integer_classic_divide_inplace(s, d, q);
}

Dag integer_classic_divide_inplace(Dag s, Dag d, Dag q) {
  std::uint32_t n = s.length(), m = d.length();
  if (n < m) {
    if (q) set_small(q, 0, TAG_INTPOS);
    return q;
  }
  Word dividend_tag = s.tag();
  std::int32_t* qw = nullptr;
  if (q) {
    std::uint32_t qn = n - m + 1;
    qw = digits(q);
    std::memset(qw, 0, qn * sizeof(std::int32_t));
    set_header(q, dividend_tag == d.tag() ? TAG_INTPOS : TAG_INTNEG, qn + 1);
  }
  std::int32_t* r = digits(s);
  std::uint32_t rn = n - 1;
  if (m == 2) {
    std::int32_t rem = short_divide(r, rn, digits(d)[0], qw);
    r[0] = rem;
    set_header(s, rem == 0 ? TAG_INTPOS : dividend_tag, 2);
  } else {
    rn = lazy_long_divide(r, rn, digits(d), digit_count(d), qw);
    bool zero = rn == 1 && r[0] == 0;
    set_header(s, zero ? TAG_INTPOS : dividend_tag, rn + 1);
  }
  if (q) integer_normalize(q);
  return q;
}

Dag integer_divrem(Dag a, Dag b, Dag* quotient) {
  if (integer_is_zero(b)) kernel_error(number_messages::division_by_zero);
  if (integer_compare_abs(b, a) > 0) {
    if (quotient) *quotient = make_integer(0);
    return a;
  }
  std::uint32_t na = digit_count(a), nb = digit_count(b);
  if (na > 2 || nb > 2) {
    std::uint32_t la = a.length();
    Dag s = integer_copy_into_buffer(a, la);
    Dag q;
    std::uint32_t qcap = la - b.length() + 2;
    if (quotient) q = integer_buffer(qcap);
    integer_divide_inplace(s, b, q);
    if (quotient) *quotient = shrink_to_fit(q, qcap);
    return shrink_to_fit(s, la);
  }
  std::int32_t x = small_value(a), y = small_value(b);
  if (quotient) *quotient = make_integer(x / y);
  return make_integer(x % y);
}

Dag integer_mod(Dag a, Dag m, bool symmetric) {
  if (integer_is_zero(m)) kernel_error(number_messages::division_by_zero);
  std::uint32_t nm = digit_count(m), na = digit_count(a);
  bool negative = is_negative_integer(a);
  if (nm <= 2) {
    std::int32_t mv = small_magnitude(m);
    if (mv <= TRIAL_QUOTIENT_MAX) {
      std::int32_t d = short_divide(digits(a), na, mv, nullptr);
      if (negative && d != 0) d = mv - d;
      if (symmetric && 2 * d > mv) d -= mv;
      if (na <= 2 && small_value(a) == d) return a;
      return make_integer(d);
    }
    if (na <= 2) {
      std::int32_t r = small_value(a) % mv;
      if (!symmetric) {
        if (r < 0) r += mv;
      } else if (r > 0 && 2 * r > mv) {
        r -= mv;
      } else if (r <= 0 && 2 * r <= -mv) {
        r += mv;
      }
      return make_integer(r);
    }
  }
  if (!symmetric && !negative && integer_compare_abs(a, m) < 0) return a;
  Dag abs_m = is_negative_integer(m) ? integer_negate(m) : m;
  Dag r = integer_divrem(a, abs_m, nullptr);
  if (integer_is_zero(r)) return r;
  bool r_negative = is_negative_integer(r);
  if (!symmetric) return r_negative ? integer_add(r, abs_m) : r;
  Dag other = r_negative ? integer_add(r, abs_m) : integer_subtract(r, abs_m);
  int c = integer_compare_abs(other, r);
  if (c < 0 || (c == 0 && !is_negative_integer(other))) return other;
  return r;
}

std::uint32_t small_gcd(std::int32_t a, std::int32_t b) {
  std::uint32_t x = a < 0 ? 0u - static_cast<std::uint32_t>(a) : static_cast<std::uint32_t>(a);
  std::uint32_t y = b < 0 ? 0u - static_cast<std::uint32_t>(b) : static_cast<std::uint32_t>(b);
  while (y != 0) {
    std::uint32_t t = x % y;
    x = y;
    y = t;
  }
  return x;
}

// Euclid on the leading eight words of both (values below 10^32) gives the cofactors while each
// quotient is certain; one pass then applies them to all the words.
bool integer_lehmer_step(Dag u_buffer, Dag v_buffer, std::int64_t* cofactors) {
  std::int32_t* u = digits(u_buffer);
  std::int32_t* v = digits(v_buffer);
  std::uint32_t n = digit_count(u_buffer), vn = digit_count(v_buffer);
  __int128 uh = 0, vh = 0;
  for (std::uint32_t k = n; k-- > n - LEHMER_MIN_WORDS;) {
    uh = uh * INTEGER_BASE + u[k];
    vh = vh * INTEGER_BASE + (k < vn ? v[k] : 0);
  }
  std::int64_t A = 1, B = 0, C = 0, D = 1;
  while (vh + C != 0 && vh + D != 0) {
    __int128 q = (uh + A) / (vh + C);
    if (q != (uh + B) / (vh + D) || q > LEHMER_COFACTOR_MAX) break;
    std::int64_t qs = static_cast<std::int64_t>(q);
    // Cofactors stay near the square root of the leading value; the cap keeps the word sums
    // below the carry bias whatever the leading words are.
    __int128 next_c = A - static_cast<__int128>(qs) * C, next_d = B - static_cast<__int128>(qs) * D;
    if (next_c > LEHMER_COFACTOR_MAX || -next_c > LEHMER_COFACTOR_MAX ||
        next_d > LEHMER_COFACTOR_MAX || -next_d > LEHMER_COFACTOR_MAX)
      break;
    A = C;
    C = static_cast<std::int64_t>(next_c);
    B = D;
    D = static_cast<std::int64_t>(next_d);
    __int128 t = uh - q * vh;
    uh = vh;
    vh = t;
  }
  if (B == 0) return false;
  if (cofactors) {
    cofactors[0] = A;
    cofactors[1] = B;
    cofactors[2] = C;
    cofactors[3] = D;
  }
  // Both combinations are non-negative; the words carry with floor division by 10000, made
  // branch-free by a bias: a multiple of 10000 above any word sum (below 10^18).
  constexpr std::int64_t BIAS_CARRY = std::int64_t{1} << 47;
  constexpr std::int64_t BIAS = BIAS_CARRY * INTEGER_BASE;
  auto floor_carry = [](std::int64_t t) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(t + BIAS) / INTEGER_BASE) - BIAS_CARRY;
  };
  std::int64_t cu = 0, cv = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::int64_t x = u[i], y = i < vn ? v[i] : 0;
    std::int64_t nu = A * x + B * y + cu, nv = C * x + D * y + cv;
    cu = floor_carry(nu);
    cv = floor_carry(nv);
    u[i] = static_cast<std::int32_t>(nu - cu * INTEGER_BASE);
    // The new v is below the old one: it needs none of u's extra word.
    if (i < vn) v[i] = static_cast<std::int32_t>(nv - cv * INTEGER_BASE);
    else if (nv != cv * INTEGER_BASE) system_error(MSG_LEHMER_FAILED);
  }
  if (cu != 0 || cv != 0) system_error(MSG_LEHMER_FAILED);
  set_header(u_buffer, TAG_INTPOS, n + 1);
  set_header(v_buffer, TAG_INTPOS, vn + 1);
  strip_leading_zeros(u_buffer);
  strip_leading_zeros(v_buffer);
  return true;
}

Dag integer_gcd_inplace(Dag a, Dag b) {
  set_header(a, TAG_INTPOS, a.length());
  set_header(b, TAG_INTPOS, b.length());
  for (;;) {
    int c = integer_compare_abs(a, b);
    if (c == 0) return a;
    Dag p = c < 0 ? a : b;
    Dag r = c < 0 ? b : a;
    if (integer_is_zero(p)) return r;
    if (integer_is_one(p)) return p;
    if (digit_count(r) <= 2) {
      std::uint32_t g = small_gcd(small_magnitude(r), small_magnitude(p));
      set_small(r, static_cast<std::int32_t>(g), TAG_INTPOS);
      return r;
    }
    std::uint32_t pn = digit_count(p), rn_words = digit_count(r);
    if (pn >= integer_thresholds.lehmer_words && pn >= LEHMER_MIN_WORDS) {
      // A much shorter p first takes a whole division, then Lehmer steps while the two are
      // close in length. (The classic division allocates nothing: both buffers here are only
      // partly used.)
      if (rn_words > pn + 1) {
        integer_classic_divide_inplace(r, p, Dag());
        continue;
      }
      if (integer_lehmer_step(r, p, nullptr)) continue;
    }
    std::int32_t* rw = digits(r);
    if (digit_count(p) == 1) {
      rw[0] = short_divide(rw, digit_count(r), digits(p)[0], nullptr);
      set_header(r, TAG_INTPOS, 2);
      continue;
    }
    Divisor dv = divisor_of(p);
    std::uint32_t rn = digit_count(r), offset;
    trial_step(rw, &rn, dv, &offset);
    set_header(r, TAG_INTPOS, rn + 1);
  }
}

Dag integer_gcd(Dag a, Dag b) {
  if (std::min(digit_count(a), digit_count(b)) > integer_thresholds.half_gcd_words) {
    if (integer_compare_abs(a, b) < 0) std::swap(a, b);
    integer_half_gcd_reduce(&a, &b);
  }
  std::uint32_t la = a.length(), lb = b.length();
  Dag x = integer_copy_into_buffer(a, la);
  Dag y = integer_copy_into_buffer(b, lb);
  Dag g = integer_gcd_inplace(x, y);
  Dag other = g == x ? y : x;
  dag_free(other, static_cast<std::int32_t>(g == x ? lb : la));
  return shrink_to_fit(g, g == x ? la : lb);
}

void integer_cancel(Dag a, Dag b, IntegerPair* out) {
  Dag g = integer_gcd(a, b);
  out->first = a;
  out->second = b;
  // gcd(0, 0) is 0: nothing to cancel.
  if (integer_is_one(g) || integer_is_zero(g)) return;
  out->first = exact_quotient(a, g);
  out->second = exact_quotient(b, g);
}
