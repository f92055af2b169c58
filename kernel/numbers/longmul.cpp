// Long multiplication: schoolbook rows and Karatsuba's method on lazily carried words, with one
// cached scratch integer for Karatsuba's intermediate values.
//
// 1073630000 = 107363 * 10000, so taking 1073630000 out of a word and adding 107363 to the next
// leaves the value unchanged. Words are reduced below 1073630000 and then take the carry of the
// word below (at most three carries, 322089), without waiting for it: no carry chain runs along
// a vector, and a lazy word stays below 1073630000 + 322089 < 2^31. Products are brought back to
// base 10000 once, by integer_normalize, at the end.
#include "kernel/numbers/longmul.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "kernel/core/errors.h"
#include "kernel/numbers/digits.h"
#include "kernel/numbers/integer.h"

using namespace numbers_detail;

namespace {

constexpr std::int64_t LCW = LAZY_CARRY_WORD;
constexpr std::int64_t LAZY_SLACK = 3 * LAZY_CARRY;              // carries one word can take
constexpr std::int64_t LAZY_LIMIT = LCW + LAZY_SLACK;            // lazy words lie below this
constexpr std::uint32_t SHORT_FACTOR_MAX = KARATSUBA_MIN_WORDS;  // rows of a schoolbook product
constexpr std::uint32_t ROW_CHUNK = 64;                           // multiplicand words per block

Dag scratch_dag;
std::uint32_t scratch_words = 0;  // the scratch's digit words

[[noreturn]] void lost_carry() { system_error("long multiplication lost a carry"); }

// Adds a carry into d[0..end), moving lazy overflow upward.
inline void carry_upward(std::int32_t* d, std::int32_t* end, std::int64_t carry) {
  while (carry != 0) {
    if (d == end) lost_carry();
    std::int64_t v = *d + carry;
    if (v < LAZY_LIMIT) {
      *d = static_cast<std::int32_t>(v);
      return;
    }
    std::int64_t k = 1 + (v >= 2 * LCW);
    *d++ = static_cast<std::int32_t>(v - k * LCW);
    carry = k * LAZY_CARRY;
  }
}

// Merges column sums into lazy words: d[0..count) gets acc[0..count), the first `fresh` words
// stored and the rest added; returns the carry out of the last word.
inline std::int64_t merge_columns(const std::uint32_t* acc, std::uint32_t count,
                                  std::uint32_t fresh, std::int32_t* d) {
  std::int64_t carry = 0;
  for (std::uint32_t t = 0; t < count; ++t) {
    std::int64_t v = acc[t];
    if (t >= fresh) v += d[t];
    std::int64_t k = (v >= LCW) + (v >= 2 * LCW) + (v >= 3 * LCW);
    d[t] = static_cast<std::int32_t>(v - k * LCW + carry);
    carry = k * LAZY_CARRY;
  }
  return carry;
}

// Column sums acc[0..len+yn-1) of x[0..len) * y[0..yn) for digits below 10000: at most
// SHORT_FACTOR_MAX products of at most 99980001 each, so they fit 32 unsigned bits.
using ColumnSums = void (*)(const std::int32_t* x, std::uint32_t len, const std::int32_t* y,
                            std::uint32_t yn, std::uint32_t* acc);

void column_sums_plain(const std::int32_t* x, std::uint32_t len, const std::int32_t* y,
                       std::uint32_t yn, std::uint32_t* acc) {
  std::memset(acc, 0, (len + yn - 1) * sizeof(std::uint32_t));
  for (std::uint32_t j = 0; j < yn; ++j) {
    std::uint32_t yj = static_cast<std::uint32_t>(y[j]);
    std::uint32_t* a = acc + j;
    for (std::uint32_t i = 0; i < len; ++i) a[i] += static_cast<std::uint32_t>(x[i]) * yj;
  }
}

#if defined(__x86_64__)
// Digits as 16-bit pairs (x[i], x[i-1]) so that one multiply-add of 16-bit pairs with the row
// pair (y[2p], y[2p+1]) gives two products of the same column. Entry i sits at PAIR_PAD + i;
// entries outside 0..len are zero.
constexpr std::uint32_t PAIR_PAD = SHORT_FACTOR_MAX + 8;
constexpr std::uint32_t PAIR_ENTRIES = PAIR_PAD + ROW_CHUNK + SHORT_FACTOR_MAX + 16;

struct DigitPairs {
  alignas(32) std::int16_t w[2 * PAIR_ENTRIES];
  std::uint32_t rows;  // row pairs
  std::uint32_t row_pair[SHORT_FACTOR_MAX / 2 + 1];

  void load(const std::int32_t* x, std::uint32_t len, const std::int32_t* y, std::uint32_t yn) {
    std::memset(w, 0, sizeof w);
    std::int16_t* e = w + 2 * PAIR_PAD;
    for (std::uint32_t i = 0; i < len; ++i) {
      e[2 * i] = static_cast<std::int16_t>(x[i]);
      e[2 * i + 3] = static_cast<std::int16_t>(x[i]);
    }
    rows = (yn + 1) / 2;
    for (std::uint32_t p = 0; p < rows; ++p) {
      std::uint32_t low = static_cast<std::uint32_t>(y[2 * p]);
      std::uint32_t high = 2 * p + 1 < yn ? static_cast<std::uint32_t>(y[2 * p + 1]) : 0;
      row_pair[p] = low | high << 16;
    }
  }
  const std::int16_t* at(std::int64_t i) const { return w + 2 * (PAIR_PAD + i); }
};

void column_sums_sse2(const std::int32_t* x, std::uint32_t len, const std::int32_t* y,
                      std::uint32_t yn, std::uint32_t* acc) {
  DigitPairs pairs;
  pairs.load(x, len, y, yn);
  __m128i rows[SHORT_FACTOR_MAX / 2 + 1];
  for (std::uint32_t p = 0; p < pairs.rows; ++p)
    rows[p] = _mm_set1_epi32(static_cast<int>(pairs.row_pair[p]));
  std::uint32_t columns = len + yn - 1;
  for (std::uint32_t c = 0; c < columns; c += 4) {
    __m128i sum = _mm_setzero_si128();
    for (std::uint32_t p = 0; p < pairs.rows; ++p) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs.at(std::int64_t{c} - 2 * p)));
      sum = _mm_add_epi32(sum, _mm_madd_epi16(v, rows[p]));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + c), sum);
  }
}

__attribute__((target("avx2"))) void column_sums_avx2(const std::int32_t* x, std::uint32_t len,
                                                      const std::int32_t* y, std::uint32_t yn,
                                                      std::uint32_t* acc) {
  DigitPairs pairs;
  pairs.load(x, len, y, yn);
  __m256i rows[SHORT_FACTOR_MAX / 2 + 1];
  for (std::uint32_t p = 0; p < pairs.rows; ++p)
    rows[p] = _mm256_set1_epi32(static_cast<int>(pairs.row_pair[p]));
  std::uint32_t columns = len + yn - 1;
  for (std::uint32_t c = 0; c < columns; c += 8) {
    __m256i sum = _mm256_setzero_si256();
    for (std::uint32_t p = 0; p < pairs.rows; ++p) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs.at(std::int64_t{c} - 2 * p)));
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(v, rows[p]));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + c), sum);
  }
}

// Integer results are the same on every path; the widest the processor has is taken.
ColumnSums choose_column_sums() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? column_sums_avx2 : column_sums_sse2;
}
#else
ColumnSums choose_column_sums() { return column_sums_plain; }
#endif

const ColumnSums column_sums = choose_column_sums();

// d (+)= x * y for a short y (at most SHORT_FACTOR_MAX words). x is taken in blocks from its most
// significant end down and each block is read before its products are written, so d may be the
// storage of x or of y. Carries may run up to end.
void multiply_rows(const std::int32_t* x, std::uint32_t xn, const std::int32_t* y, std::uint32_t yn,
                   std::int32_t* d, bool store, std::int32_t* end) {
  std::int32_t ys[SHORT_FACTOR_MAX];
  std::memcpy(ys, y, yn * sizeof(std::int32_t));
  // Room for the vector kernels' whole blocks beyond the last column.
  alignas(32) std::uint32_t acc[ROW_CHUNK + SHORT_FACTOR_MAX + 8];
  std::uint32_t top = xn;  // x[top..] done
  while (top > 0) {
    std::uint32_t len = top % ROW_CHUNK == 0 ? ROW_CHUNK : top % ROW_CHUNK;
    std::uint32_t i0 = top - len;
    std::uint32_t count = len + yn - 1;
    column_sums(x + i0, len, ys, yn, acc);
    // In store mode the block's own low words are new; above them lie the block above's words,
    // except for the topmost block, whose words are all new.
    std::uint32_t fresh = !store ? 0 : top == xn ? count : len;
    std::int64_t carry = merge_columns(acc, count, fresh, d + i0);
    carry_upward(d + i0 + count, end, carry);
    top = i0;
  }
}

// d[0..count) += s[0..count) with lazy carries, the last carry moving upward to end.
void lazy_add(const std::int32_t* s, std::int32_t* d, std::uint32_t count, std::int32_t* end) {
  std::int64_t carry = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::int64_t v = std::int64_t{d[i]} + s[i];
    std::int64_t k = (v >= LCW) + (v >= LAZY_DOUBLE_CARRY_WORD);
    d[i] = static_cast<std::int32_t>(v - k * LCW + carry);
    carry = k * LAZY_CARRY;
  }
  carry_upward(d + count, end, carry);
}

// The top word would go negative (value v): move it into the words below, down to low, until
// what is left is not negative.
void fold_down(std::int32_t* low, std::int32_t* top, std::int64_t v) {
  while (v < 0) {
    if (top == low || v < -(std::int64_t{1} << 46)) lost_carry();
    *top-- = 0;
    v = v * INTEGER_BASE + *top;
  }
  *top = static_cast<std::int32_t>(v);
}

// d[0..count) -= s[0..count) with lazy borrows. A borrow left over is charged to the words above;
// one that would pass end is folded down into the lower words instead. The value subtracted
// never exceeds the value held in d[0..end).
void lazy_subtract(const std::int32_t* s, std::int32_t* d, std::uint32_t count, std::int32_t* end) {
  // Each difference is lifted to at least LAZY_SLACK before the borrow from below is charged.
  std::int64_t borrow = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::int64_t v = std::int64_t{d[i]} - s[i];
    std::int64_t k = (v < LAZY_SLACK) + (v < LAZY_SLACK - LCW);
    d[i] = static_cast<std::int32_t>(v + k * LCW - borrow);
    borrow = k * LAZY_CARRY;
  }
  std::int32_t* p = d + count;
  while (borrow != 0) {
    if (p == end) {
      // No word above: give the borrow back to the top word and fold that down.
      fold_down(d, p - 1, p[-1] - borrow * INTEGER_BASE);
      return;
    }
    std::int64_t v = *p - borrow;
    if (v >= 0) {
      *p = static_cast<std::int32_t>(v);
      return;
    }
    if (p + 1 == end) {
      fold_down(d, p, v);
      return;
    }
    if (v >= -INTEGER_BASE) {
      *p++ = static_cast<std::int32_t>(v + INTEGER_BASE);
      borrow = 1;
    } else {
      *p++ = static_cast<std::int32_t>(v + 22 * INTEGER_BASE);
      borrow = 22;
    }
  }
}

// Base-10000 sum of x (xn words) and y (yn <= xn words); returns the sum's word count.
std::uint32_t plain_add(const std::int32_t* x, std::uint32_t xn, const std::int32_t* y,
                        std::uint32_t yn, std::int32_t* s) {
  std::int32_t carry = 0;
  std::uint32_t i = 0;
  for (; i < yn; ++i) {
    std::int32_t v = x[i] + y[i] + carry;
    carry = v >= INTEGER_BASE;
    s[i] = carry ? v - INTEGER_BASE : v;
  }
  for (; i < xn; ++i) {
    std::int32_t v = x[i] + carry;
    carry = v >= INTEGER_BASE;
    s[i] = carry ? v - INTEGER_BASE : v;
  }
  if (carry) s[i++] = 1;
  return i;
}

inline std::uint32_t half_up(std::uint32_t a) { return (a + 1) / 2; }

// p (m words) * q (n words) into d, stored or added; carries may run up to end (in store mode,
// end is d + m + n - 1). The scratch holds scratch_end - scratch words.
void karatsuba(const std::int32_t* p, const std::int32_t* q, std::int32_t* d, std::uint32_t m,
               std::uint32_t n, std::int32_t* scratch, std::int32_t* scratch_end, MulMode mode,
               std::int32_t* end) {
  if (m < n) {
    std::swap(p, q);
    std::swap(m, n);
  }
  bool store = mode == MulMode::store;
  if (n < SCHOOLBOOK_BELOW_WORDS) {
    multiply_rows(p, m, q, n, d, store, end);
    return;
  }
  std::uint32_t h = half_up(m);
  if (h + 3 < n) {
    if (scratch_end - scratch < static_cast<std::ptrdiff_t>(2 * h + 2)) lost_carry();
    const std::int32_t *p0 = p, *p1 = p + h, *q0 = q, *q1 = q + h;
    std::uint32_t m1 = m - h, n1 = n - h;
    std::uint32_t high_words = m1 + n1 - 1;  // words of p1*q1
    std::uint32_t low_words = 2 * h - 1;     // words of p0*q0
    std::int32_t* s = scratch;
    std::int32_t* t = scratch + h + 1;
    std::int32_t* deeper = scratch + 2 * h + 2;
    if (store) {
      std::int32_t* own_end = d + m + n - 1;
      karatsuba(p1, q1, d + 2 * h, m1, n1, scratch, scratch_end, MulMode::store, own_end);
      std::memset(d + h, 0, h * sizeof(std::int32_t));
      lazy_subtract(d + 2 * h, d + h, high_words, own_end);
      std::uint32_t sn = plain_add(p0, h, p1, m1, s);
      std::uint32_t tn = plain_add(q0, h, q1, n1, t);
      karatsuba(s, t, d + h, sn, tn, deeper, scratch_end, MulMode::add, own_end);
      karatsuba(p0, q0, scratch, h, h, deeper, scratch_end, MulMode::store, scratch + low_words);
      std::memcpy(d, scratch, h * sizeof(std::int32_t));
      lazy_add(scratch + h, d + h, low_words - h, own_end);
      lazy_subtract(scratch, d + h, low_words, own_end);
    } else {
      karatsuba(p1, q1, scratch, m1, n1, deeper, scratch_end, MulMode::store, scratch + high_words);
      lazy_add(scratch, d + 2 * h, high_words, end);
      lazy_subtract(scratch, d + h, high_words, end);
      std::uint32_t sn = plain_add(p0, h, p1, m1, s);
      std::uint32_t tn = plain_add(q0, h, q1, n1, t);
      karatsuba(s, t, d + h, sn, tn, deeper, scratch_end, MulMode::add, end);
      karatsuba(p0, q0, scratch, h, h, deeper, scratch_end, MulMode::store, scratch + low_words);
      lazy_add(scratch, d, low_words, end);
      lazy_subtract(scratch, d + h, low_words, end);
    }
    return;
  }
  // Unbalanced: pieces of n words of the longer factor, the partial piece at the top first.
  if (store) std::memset(d, 0, (m + n - 1) * sizeof(std::int32_t));
  std::uint32_t top = m;
  while (top > 0) {
    std::uint32_t len = top % n == 0 ? n : top % n;
    std::uint32_t offset = top - len;
    karatsuba(p + offset, q, d + offset, len, n, scratch, scratch_end, MulMode::add, end);
    top = offset;
  }
}

}  // namespace

namespace {

// p * q for any sizes: the shorter factor gives the rows, at most SHORT_FACTOR_MAX at a time.
void multiply_any(const std::int32_t* p, std::uint32_t count, const std::int32_t* q,
                  std::uint32_t n, std::int32_t* d, bool store) {
  std::int32_t* end = d + count + n - 1;
  if (n <= SHORT_FACTOR_MAX) return multiply_rows(p, count, q, n, d, store, end);
  if (count <= SHORT_FACTOR_MAX) return multiply_rows(q, n, p, count, d, store, end);
  if (store) std::memset(d, 0, (count + n - 1) * sizeof(std::int32_t));
  for (std::uint32_t j = 0; j < n; j += SHORT_FACTOR_MAX) {
    std::uint32_t rows = n - j < SHORT_FACTOR_MAX ? n - j : SHORT_FACTOR_MAX;
    multiply_rows(p, count, q + j, rows, d + j, false, end);
  }
}

}  // namespace

void schoolbook_multiply(const std::int32_t* p, std::uint32_t count, const std::int32_t* q,
                         std::uint32_t n, std::int32_t* d) {
  multiply_any(p, count, q, n, d, true);
}

void multiply_accumulate(const std::int32_t* p, std::uint32_t count, const std::int32_t* q,
                         std::uint32_t n, std::int32_t* d) {
  multiply_any(p, count, q, n, d, false);
}

std::uint32_t karatsuba_scratch_estimate(std::uint32_t m, std::uint32_t n) {
  if (m < n) std::swap(m, n);
  if (n < SCHOOLBOOK_BELOW_WORDS) return 0;
  std::uint32_t a = m, h = half_up(m);
  if (h + 3 >= n) {
    a = n;
    h = half_up(n);
  }
  std::uint32_t total = 0;
  while (a >= SCHOOLBOOK_BELOW_WORDS) {
    total += 2 * h + 2;
    a = h + 1;
    h = half_up(a);
  }
  return total;
}

void karatsuba_multiply(const std::int32_t* p, const std::int32_t* q, std::int32_t* d,
                        std::uint32_t m, std::uint32_t n, std::int32_t* scratch, MulMode mode) {
  std::uint32_t need = karatsuba_scratch_estimate(m, n);
  karatsuba(p, q, d, m, n, scratch, scratch + need, mode, d + m + n - 1);
}

Dag mul_scratch(std::uint32_t words) {
  if (scratch_dag && scratch_words + 1 >= words) return scratch_dag;
  if (scratch_dag) dag_free(scratch_dag, static_cast<std::int32_t>(scratch_words + 1));
  std::uint32_t length = words + MUL_SCRATCH_SLACK;
  if (length > DAG_MAX_LENGTH) length = DAG_MAX_LENGTH;
  scratch_dag = Dag();
  scratch_words = 0;
  Dag s = dag_alloc_raw(length);
  set_header(s, TAG_INTPOS, length);
  std::memset(s.words() + 1, 0, (length - 1) * sizeof(Word));
  scratch_dag = s;
  scratch_words = length - 1;
  return s;
}

Dag mul_scratch_object() { return scratch_dag; }

void mul_scratch_reserve(std::uint32_t k, std::uint32_t l, bool in_place) {
  if (k <= KARATSUBA_MIN_WORDS || l <= KARATSUBA_MIN_WORDS) return;
  std::uint32_t need = karatsuba_scratch_estimate(k, l) + (in_place ? l : 0);
  // A product cut into pieces needs at most the largest scratch.
  mul_scratch((need > MUL_SCRATCH_MAX_NEED ? MUL_SCRATCH_MAX_NEED : need) + 1);
}

Dag integer_multiply_into(Dag a, Dag b, Dag r) {
  std::uint32_t k = digit_count(a), l = digit_count(b);
  Word tag = a.tag() == b.tag() ? TAG_INTPOS : TAG_INTNEG;
  const std::int32_t* pa = digits(a);
  const std::int32_t* pb = digits(b);
  std::int32_t* pr = digits(r);
  if (k <= KARATSUBA_MIN_WORDS || l <= KARATSUBA_MIN_WORDS) {
    schoolbook_multiply(pa, k, pb, l, pr);
  } else {
    bool in_place = r == b;
    std::uint32_t need = karatsuba_scratch_estimate(k, l) + (in_place ? l : 0);
    if (need > MUL_SCRATCH_MAX_NEED) {
      Dag copy;
      if (in_place) {
        copy = integer_copy_into_buffer(b, b.length());
        pb = digits(copy);
      }
      std::uint32_t pieces = 2, piece = half_up(k);
      while (karatsuba_scratch_estimate(piece, l) > MUL_SCRATCH_MAX_NEED) {
        ++pieces;
        piece = (k + pieces - 1) / pieces;
      }
      std::uint32_t piece_need = karatsuba_scratch_estimate(piece, l);
      std::int32_t* scratch = digits(mul_scratch(piece_need + 1));
      std::memset(pr, 0, (k + l - 1) * sizeof(std::int32_t));
      std::int32_t* end = pr + k + l - 1;
      for (std::uint32_t offset = 0; offset < k; offset += piece) {
        std::uint32_t len = k - offset < piece ? k - offset : piece;
        karatsuba(pa + offset, pb, pr + offset, len, l, scratch, scratch + piece_need, MulMode::add,
                  end);
      }
      if (copy) dag_free(copy, static_cast<std::int32_t>(copy.length()));
    } else {
      std::int32_t* scratch = digits(mul_scratch(need + 1));
      std::int32_t* scratch_end = scratch + need;
      if (in_place) {
        std::memcpy(scratch, pb, l * sizeof(std::int32_t));
        pb = scratch;
        scratch += l;
      }
      karatsuba(pa, pb, pr, k, l, scratch, scratch_end, MulMode::store, pr + k + l - 1);
    }
  }
  set_header(r, tag, k + l);
  integer_normalize(r);
  return r;
}
