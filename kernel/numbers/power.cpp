// Integer powers, factorials and decimal shifts.
#include <cstring>

#include "kernel/core/errors.h"
#include "kernel/numbers/digits.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/longmul.h"
#include "kernel/numbers/messages.h"
#include "kernel/numbers/thresholds.h"

using namespace numbers_detail;

namespace {

constexpr std::int32_t POWER_MAX_EXPONENT = 1741620;
constexpr std::int64_t POWER_MAX_DIGITS = 524279;
constexpr std::int32_t FACTORIAL_MAX = 32176;
constexpr std::int32_t FACTORIAL_SINGLE_FACTORS = 464;   // from here each factor is applied alone
constexpr std::int64_t FACTORIAL_MULTIPLIER_MAX = 214748;
constexpr std::int32_t powers_of_ten[] = {1, 10, 100, 1000};

// Upper bounds of log10(v/10) for bands of the two leading digits v of a power's base.
struct LeadingBand {
  std::int32_t v_max;
  std::int64_t num, den;
};
constexpr LeadingBand leading_bands[] = {
    {11, 875, 21139}, {13, 523, 4590},  {15, 355, 2016}, {17, 277, 1202},
    {20, 146, 485},   {23, 293, 810},   {27, 971, 2251}, {30, 73, 153},
    {36, 331, 595},   {40, 292, 485},   {50, 137, 196},  {56, 413, 552},
    {64, 104, 129},   {74, 20, 23},     {86, 157, 168},  {INT32_MAX, 1, 1},
};

// The two leading digits of |x| plus one (one digit: ten times it; two digits: itself).
std::int32_t leading_value(Dag x, std::uint32_t ndigits) {
  const std::int32_t* w = digits(x);
  std::uint32_t n = digit_count(x);
  if (ndigits == 1 || ndigits == 0) return 10 * w[0];
  if (ndigits == 2) return w[0];
  std::int32_t top = w[n - 1];
  std::int32_t v;
  if (top < 10) v = top * 10 + w[n - 2] / 1000;
  else if (top < 100) v = top;
  else if (top < 1000) v = top / 10;
  else v = top / 100;
  return v + 1;
}

// Grows a working buffer to hold at least `need` words, keeping its value.
void ensure_capacity(Dag* buffer, std::uint32_t* capacity, std::uint32_t need) {
  if (need <= *capacity) return;
  Dag bigger = integer_copy_into_buffer(*buffer, need);
  dag_free(*buffer, static_cast<std::int32_t>(*capacity));
  *buffer = bigger;
  *capacity = need;
}

// Words a product of a and b can need: one more than the lazy words when the tops may carry.
std::uint32_t product_words(Dag a, Dag b) {
  std::int64_t tops = std::int64_t{top_digit(a) + 1} * (top_digit(b) + 1);
  return digit_count(a) + digit_count(b) - 1 + (tops > INTEGER_BASE ? 1 : 0) + 1;
}

void multiply_step(Dag a, Dag b, Dag* result, std::uint32_t* capacity) {
  ensure_capacity(result, capacity, product_words(a, b));
  integer_mul_into(a, b, *result);
}

// The words of x shifted by whole words and P = 10^(shift mod 4) digits, into out[0 .. rn):
// up when `up`, else down. P is a constant in each build, so no word pays for a division.
template <std::int32_t P>
void shift_words(const std::int32_t* w, std::uint32_t xn, std::int32_t* out, std::uint32_t rn,
                 std::uint32_t word_shift, bool up) {
  constexpr std::int32_t Q = INTEGER_BASE / P;
  if (up) {
    std::memset(out, 0, word_shift * sizeof(std::int32_t));
    for (std::uint32_t i = word_shift; i < rn; ++i) {
      std::uint32_t k = i - word_shift;  // source word
      std::int32_t low = k < xn ? (w[k] % Q) * P : 0;
      std::int32_t carried = k >= 1 && k - 1 < xn ? w[k - 1] / Q : 0;
      out[i] = low + carried;
    }
    return;
  }
  for (std::uint32_t i = 0; i < rn; ++i) {
    std::uint32_t k = i + word_shift;
    std::int32_t high = k < xn ? w[k] / P : 0;
    std::int32_t next = k + 1 < xn ? (w[k + 1] % P) * Q : 0;
    out[i] = high + next;
  }
}

Dag shift_decimal(Dag x, std::int32_t n, const char* overflow_message, bool round) {
  std::int64_t a = integer_ndigits(x);
  if (integer_is_zero(x) || a + n <= 0) return make_integer(0);
  std::int64_t words = (a + n + 3) / 4 + 1;
  if (words > DAG_MAX_LENGTH) kernel_error(overflow_message);
  std::uint32_t rn = static_cast<std::uint32_t>(words - 1);
  // Room for a rounding carry word; a carry can only come with fewer words than the limit.
  std::uint32_t capacity = rn + 2 > DAG_MAX_LENGTH ? DAG_MAX_LENGTH : rn + 2;
  Dag r = dag_alloc_raw(capacity);
  std::int32_t* out = digits(r);
  const std::int32_t* w = digits(x);
  std::uint32_t xn = digit_count(x);
  std::uint32_t shift = static_cast<std::uint32_t>(n > 0 ? n : -static_cast<std::int64_t>(n));
  std::uint32_t word_shift = shift / 4;
  switch (shift % 4) {
    case 0: shift_words<1>(w, xn, out, rn, word_shift, n > 0); break;
    case 1: shift_words<10>(w, xn, out, rn, word_shift, n > 0); break;
    case 2: shift_words<100>(w, xn, out, rn, word_shift, n > 0); break;
    default: shift_words<1000>(w, xn, out, rn, word_shift, n > 0); break;
  }
  set_header(r, x.tag(), rn + 1);
  if (round && n < 0) {
    std::uint32_t dropped = shift - 1;  // the most significant dropped digit
    std::int32_t digit = w[dropped / 4] / powers_of_ten[dropped % 4] % 10;
    if (digit >= 5) {
      std::uint32_t i = 0;
      while (i < rn && out[i] == 9999) out[i++] = 0;
      if (i < rn) {
        ++out[i];
      } else {
        out[rn++] = 1;
        set_header(r, x.tag(), rn + 1);
      }
    }
  }
  strip_leading_zeros(r);
  integer_shrink(r, capacity);
  return r;
}

// w[0 .. len) *= m in place, for 0 < m < 2^31; returns the carry out of the top word.
std::int64_t scale_words(std::int32_t* w, std::uint32_t len, std::int64_t m) {
  std::int64_t carry = 0;
  for (std::uint32_t i = 0; i < len; ++i) {
    std::int64_t v = w[i] * m + carry;
    carry = v / INTEGER_BASE;
    w[i] = static_cast<std::int32_t>(v - carry * INTEGER_BASE);
  }
  return carry;
}

// Frees an intermediate product; shared integers stay.
void release_product(Dag x) {
  if (!x.simplified()) dag_free(x, static_cast<std::int32_t>(x.length()));
}

// n! as a balanced tree of products over leaves of LEAF_WORDS digit words, each a run of
// consecutive factors multiplied in place, so that the long products meet operands of equal size
// and the short ones cost no allocation. The leaves and the partial products sit in a list block
// of the storage manager.
constexpr std::uint32_t FACTORIAL_LEAF_WORDS = 64;

Dag factorial_by_tree(std::int32_t n) {
  std::uint32_t capacity = static_cast<std::uint32_t>(n) / 2 + 2;
  Dag list = dag_alloc_raw(capacity + 1);
  set_header(list, TAG_INTPOS, capacity + 1);  // its words hold references, not digits
  Word* slot = list.words() + 1;
  std::uint32_t count = 0;
  std::int64_t f = 2;
  while (f <= n) {
    // Room for the leaf and the three words one more factor can add.
    Dag leaf = integer_buffer(FACTORIAL_LEAF_WORDS + 4);
    slot[count++] = leaf.ref;
    std::int32_t* w = digits(leaf);
    w[0] = 1;
    std::uint32_t len = 1;
    while (f <= n && len < FACTORIAL_LEAF_WORDS) {
      std::int64_t multiplier = 1;
      for (; f <= n && multiplier * f <= INT32_MAX; ++f) multiplier *= f;
      std::int64_t carry = scale_words(w, len, multiplier);
      for (; carry > 0; carry /= INTEGER_BASE) w[len++] = static_cast<std::int32_t>(carry % INTEGER_BASE);
    }
    set_header(leaf, TAG_INTPOS, len + 1);
    integer_shrink(leaf, FACTORIAL_LEAF_WORDS + 4);
  }
  while (count > 1) {
    std::uint32_t out = 0;
    for (std::uint32_t i = 0; i + 1 < count; i += 2) {
      Dag a(slot[i]), b(slot[i + 1]);
      slot[out++] = integer_multiply(a, b).ref;
      release_product(a);
      release_product(b);
    }
    if (count % 2) slot[out++] = slot[count - 1];
    count = out;
  }
  Dag result(slot[0]);
  dag_free(list, static_cast<std::int32_t>(capacity + 1));
  return result;
}

}  // namespace

Dag integer_scale10(Dag x, std::int32_t n) {
  if (n == 0) return x;
  return shift_decimal(x, n, number_messages::overflow_in_shifting, false);
}

Dag integer_scale10_round(Dag x, std::int32_t n) {
  if (n == 0) return dag_copy(x);
  return shift_decimal(x, n, number_messages::overflow_in_rounding, true);
}

Dag integer_power(Dag x, std::int32_t n) {
  if (n == 0) return make_integer(1);
  if (n == 1) return x;
  if (n < 0) kernel_error(number_messages::too_large_in_context);
  if (n > POWER_MAX_EXPONENT) kernel_error(number_messages::object_too_large);
  std::int64_t d = integer_ndigits(x);
  std::int64_t c = std::int64_t{n} * (d > 0 ? d - 1 : 0);
  if (c / 4 > INTEGER_MAX_DIGIT_WORDS) kernel_error(number_messages::object_too_large);
  std::int32_t v = leading_value(x, static_cast<std::uint32_t>(d));
  const LeadingBand* band = leading_bands;
  while (v > band->v_max) ++band;
  std::int64_t e = std::int64_t{n} * band->num / band->den;
  if (c + e + 1 <= 9) {
    // Fits a machine int: |x|^n < 10^9.
    const std::int32_t* w = digits(x);
    std::int64_t m = digit_count(x) == 1 ? w[0] : w[0] + std::int64_t{INTEGER_BASE} * w[1];
    std::int64_t p = 1;
    for (std::int32_t i = 0; i < n; ++i) p *= m;
    bool negative = is_negative_integer(x) && (n & 1);
    return make_integer(static_cast<std::int32_t>(negative ? -p : p));
  }
  if (x.shape() == (TAG_INTPOS | 2) && x[1] == 10) return integer_scale10_round(make_integer(1), n);
  if (c + e > POWER_MAX_DIGITS) kernel_error(number_messages::object_too_large);
  std::uint32_t capacity = static_cast<std::uint32_t>((c + e) / 4 + 2);
  // Every product goes from one buffer into the other, and the scratch is grown up front, so
  // nothing is allocated while the buffers hold partial values.
  integer_mul_scratch_reserve(capacity - 1, capacity - 1, false);
  Dag result = integer_copy_into_buffer(x, capacity);
  std::uint32_t other_capacity = capacity;
  Dag other = integer_buffer(other_capacity);
  auto multiply = [&](Dag factor) {
    // Long products allocate work memory: both buffers must read as whole blocks meanwhile.
    cover_buffer_tail(result, capacity);
    set_header(other, TAG_INTPOS, other_capacity);
    multiply_step(factor, result, &other, &other_capacity);
    std::swap(result, other);
    std::swap(capacity, other_capacity);
  };
  if (n <= 3) {
    for (std::int32_t i = 1; i < n; ++i) multiply(x);
  } else {
    for (int bit = 30 - __builtin_clz(static_cast<std::uint32_t>(n)); bit >= 0; --bit) {
      multiply(result);
      if ((n >> bit) & 1) multiply(x);
    }
  }
  dag_free(other, static_cast<std::int32_t>(other_capacity));
  integer_shrink(result, capacity);
  return result;
}

Dag integer_factorial(std::int32_t n) {
  static constexpr std::int32_t small[] = {1,     1,      2,       6,        24,        120,       720,
                                           5040,  40320,  362880,  3628800,  39916800,  479001600};
  if (n < 0) kernel_error(number_messages::negative_factorial);
  if (n <= 12) return make_integer(small[n]);
  if (n > FACTORIAL_MAX) kernel_error(number_messages::object_too_large);
  if (n >= integer_thresholds.product_tree_factorial) return factorial_by_tree(n);
  std::int64_t nn = n, words;
  if (n <= 20) words = nn / 3 + 1;
  else if (n < 100) words = nn * 1668 / 5215 + nn * nn * 79 / 79514 + 1;
  else if (n < 1000) words = nn * 1111 / 2047 + nn * nn * 6 / 50329 - 13;
  else words = nn * 1975 / 2492 + nn * nn * 2 / 167671 - 159;
  std::uint32_t capacity = static_cast<std::uint32_t>(words < 2 ? 2 : words);
  Dag r = dag_alloc_raw(capacity);
  std::int32_t* w = digits(r);
  w[0] = 1;
  std::uint32_t len = 1;
  std::int64_t multiplier = 1;
  for (std::int32_t f = 2; f <= n; ++f) {
    multiplier = f < FACTORIAL_SINGLE_FACTORS ? multiplier * f : f;
    bool apply = f > FACTORIAL_SINGLE_FACTORS - 2 || f == n ||
                 multiplier * (f + 1) > FACTORIAL_MULTIPLIER_MAX;
    if (!apply) continue;
    std::int64_t carry = scale_words(w, len, multiplier);
    while (carry > 0) {
      if (len + 1 >= capacity) {
        // The size estimate fell short: move to a larger buffer.
        set_header(r, TAG_INTPOS, len + 1);
        Dag bigger = integer_copy_into_buffer(r, capacity + 64);
        dag_free(r, static_cast<std::int32_t>(capacity));
        r = bigger;
        capacity += 64;
        w = digits(r);
      }
      w[len++] = static_cast<std::int32_t>(carry % INTEGER_BASE);
      carry /= INTEGER_BASE;
    }
    multiplier = 1;
  }
  set_header(r, TAG_INTPOS, len + 1);
  integer_shrink(r, capacity);
  return r;
}
