// The recursive half-gcd for long operands: Euclid's quotients of the leading halves, gathered in
// a matrix, reduce both operands to half their length with a few long products instead of one
// pass over all the words per quotient.
//
// Every step keeps (a, b) = M (a', b') with M an integer matrix of determinant +1 or -1, so the
// gcd is kept whatever the leading words predict; a step the leading words got wrong only costs
// the extra Euclid steps that finish each reduction.
#include <algorithm>
#include <cstring>
#include <optional>

#include "kernel/numbers/digits.h"
#include "kernel/numbers/division.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/thresholds.h"

using namespace numbers_detail;

namespace {

// Below this length the reduction is Lehmer's steps with their cofactors gathered.
constexpr std::uint32_t HALF_GCD_BASE_WORDS = 160;

struct Matrix {
  Dag m00, m01, m10, m11;
  int det;
  bool non_negative;  // every entry >= 0: true for a product of Euclid's quotient steps
};

Matrix identity() {
  return Matrix{make_integer(1), make_integer(0), make_integer(0), make_integer(1), 1, true};
}

Dag add(Dag a, Dag b) { return integer_add(a, b); }
Dag sub(Dag a, Dag b) { return integer_subtract(a, b); }
Dag mul(Dag a, Dag b) { return integer_multiply(a, b); }

// Digit words, zero counting as none.
std::uint32_t words(Dag x) { return integer_is_zero(x) ? 0 : digit_count(x); }

// x div 10000^k for x >= 0, as a fresh integer.
Dag high_words(Dag x, std::uint32_t k) {
  std::uint32_t n = digit_count(x);
  if (n <= k) return make_integer(0);
  Dag r = integer_buffer(n - k + 1);
  std::memcpy(digits(r), digits(x) + k, (n - k) * sizeof(std::int32_t));
  set_header(r, TAG_INTPOS, n - k + 1);
  strip_leading_zeros(r);
  cover_buffer_tail(r, n - k + 1);
  return r;
}

// A fresh copy the in-place steps may rewrite.
Dag own_copy(Dag x) { return integer_copy_into_buffer(x, x.length()); }

// m := m * n.
void compose(Matrix& m, const Matrix& n) {
  Matrix r;
  r.m00 = add(mul(m.m00, n.m00), mul(m.m01, n.m10));
  r.m01 = add(mul(m.m00, n.m01), mul(m.m01, n.m11));
  r.m10 = add(mul(m.m10, n.m00), mul(m.m11, n.m10));
  r.m11 = add(mul(m.m10, n.m01), mul(m.m11, n.m11));
  r.det = m.det * n.det;
  r.non_negative = m.non_negative && n.non_negative;
  m = r;
}

// The step (a, b) -> (b, a - q b): its matrix is [[q, 1], [1, 0]].
void compose_quotient(Matrix& m, Dag q) {
  Dag m00 = add(mul(m.m00, q), m.m01);
  Dag m10 = add(mul(m.m10, q), m.m11);
  m.m01 = m.m00;
  m.m11 = m.m10;
  m.m00 = m00;
  m.m10 = m10;
  m.det = -m.det;
}

struct Reduction {
  Dag a, b;  // a >= b >= 0
  Matrix m;  // the original pair is m (a, b)
  bool track;
};

// Makes (a, b) non-negative with a >= b, changing the columns of t so that t (a, b) is kept.
void normalise(Dag& a, Dag& b, Matrix& t) {
  if (is_negative_integer(a) || is_negative_integer(b)) t.non_negative = false;
  if (is_negative_integer(a)) {
    a = integer_negate(a);
    t.m00 = integer_negate(t.m00);
    t.m10 = integer_negate(t.m10);
    t.det = -t.det;
  }
  if (is_negative_integer(b)) {
    b = integer_negate(b);
    t.m01 = integer_negate(t.m01);
    t.m11 = integer_negate(t.m11);
    t.det = -t.det;
  }
  if (integer_compare_abs(a, b) < 0) {
    std::swap(a, b);
    std::swap(t.m00, t.m01);
    std::swap(t.m10, t.m11);
    t.det = -t.det;
  }
}

// (a, b) := t^-1 (a, b), the inverse being det t * [[m11, -m01], [-m10, m00]].
void apply_inverse(Reduction& r, Matrix t) {
  Dag p = mul(t.m11, r.a), q = mul(t.m01, r.b), u = mul(t.m00, r.b), v = mul(t.m10, r.a);
  Dag a = t.det > 0 ? sub(p, q) : sub(q, p);
  Dag b = t.det > 0 ? sub(u, v) : sub(v, u);
  normalise(a, b, t);
  r.a = a;
  r.b = b;
  if (r.track) compose(r.m, t);
}

// One division step (a, b) -> (b, a mod b).
void division_step(Reduction& r) {
  Dag q;
  Dag rem = integer_divrem(r.a, r.b, r.track ? &q : nullptr);
  if (r.track) compose_quotient(r.m, q);
  r.a = r.b;
  r.b = rem;
}

// (x, y) := (p x + q y, r x + s y) in place, for non-negative x, y and coefficients below 10^14;
// each buffer holds at least four words more than the longer of the two.
void combine_in_place(Dag x, Dag y, std::int64_t p, std::int64_t q, std::int64_t r, std::int64_t s) {
  std::int32_t* xw = digits(x);
  std::int32_t* yw = digits(y);
  std::uint32_t xn = digit_count(x), yn = digit_count(y), n = std::max(xn, yn) + 4;
  std::uint64_t cx = 0, cy = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint64_t xi = i < xn ? static_cast<std::uint64_t>(xw[i]) : 0;
    std::uint64_t yi = i < yn ? static_cast<std::uint64_t>(yw[i]) : 0;
    std::uint64_t nx = xi * static_cast<std::uint64_t>(p) + yi * static_cast<std::uint64_t>(q) + cx;
    std::uint64_t ny = xi * static_cast<std::uint64_t>(r) + yi * static_cast<std::uint64_t>(s) + cy;
    cx = nx / INTEGER_BASE;
    cy = ny / INTEGER_BASE;
    xw[i] = static_cast<std::int32_t>(nx - cx * INTEGER_BASE);
    yw[i] = static_cast<std::int32_t>(ny - cy * INTEGER_BASE);
  }
  set_header(x, TAG_INTPOS, n + 1);
  set_header(y, TAG_INTPOS, n + 1);
  strip_leading_zeros(x);
  strip_leading_zeros(y);
}

// The entries of a non-negative matrix in buffers Lehmer's steps update in place.
struct OwnedMatrix {
  Dag* entry[4];
  std::uint32_t capacity[4];

  explicit OwnedMatrix(Matrix& m) : entry{&m.m00, &m.m01, &m.m10, &m.m11} {
    for (int k = 0; k < 4; ++k) own(k, digit_count(*entry[k]) + 64);
  }
  void own(int k, std::uint32_t words) {
    Dag b = integer_copy_into_buffer(*entry[k], words + 1);
    capacity[k] = words + 1;
    cover_buffer_tail(b, capacity[k]);
    *entry[k] = b;
  }
  // Room for a step that lengthens the entries by up to four words.
  void reserve() {
    for (int k = 0; k < 4; ++k)
      if (digit_count(*entry[k]) + 6 > capacity[k]) own(k, 2 * capacity[k]);
  }
  void cover() {
    for (int k = 0; k < 4; ++k) cover_buffer_tail(*entry[k], capacity[k]);
  }
};

// Lehmer's steps and divisions until b has at most s words. The pair is copied once into
// buffers the steps rewrite in place; a buffer's words past its length read as garbage. While
// the matrix is non-negative its entries are updated in place too.
void reduce_small(Reduction& r, std::uint32_t s) {
  bool owned = false;
  std::uint32_t cap_a = 0, cap_b = 0;
  std::optional<OwnedMatrix> in_place;
  if (r.track && r.m.non_negative) in_place.emplace(r.m);
  while (words(r.b) > s) {
    std::uint32_t na = words(r.a), nb = words(r.b);
    std::int64_t c[4];
    if (nb >= LEHMER_MIN_WORDS && na <= nb + 1) {
      if (!owned) {
        r.a = own_copy(r.a);
        r.b = own_copy(r.b);
        cap_a = r.a.length();
        cap_b = r.b.length();
        owned = true;
      }
      if (integer_lehmer_step(r.a, r.b, c)) {
        cover_buffer_tail(r.a, cap_a);
        cover_buffer_tail(r.b, cap_b);
        if (r.track) {
          // The new pair is L (a, b) with L = [[A, B], [C, D]]; the old one is L^-1 of it, a
          // product of quotient steps, so non-negative.
          int det = static_cast<__int128>(c[0]) * c[3] > static_cast<__int128>(c[1]) * c[2] ? 1 : -1;
          std::int64_t n00 = det * c[3], n01 = -det * c[1], n10 = -det * c[2], n11 = det * c[0];
          if (n00 < 0 || n01 < 0 || n10 < 0 || n11 < 0) in_place.reset();  // kept exact regardless
          if (in_place) {
            in_place->reserve();
            combine_in_place(r.m.m00, r.m.m01, n00, n10, n01, n11);
            combine_in_place(r.m.m10, r.m.m11, n00, n10, n01, n11);
            in_place->cover();
            r.m.det *= det;
          } else {
            Matrix inverse{integer_from_i64(n00), integer_from_i64(n01), integer_from_i64(n10),
                           integer_from_i64(n11), det, n00 >= 0 && n01 >= 0 && n10 >= 0 && n11 >= 0};
            compose(r.m, inverse);
          }
        }
        continue;
      }
    }
    Dag old_a = r.a;
    division_step(r);
    if (in_place)
      for (int k = 0; k < 4; ++k) in_place->own(k, digit_count(*in_place->entry[k]) + 64);
    if (owned) {
      dag_free(old_a, static_cast<std::int32_t>(cap_a));
      cap_a = cap_b;
      r.b = own_copy(r.b);  // a remainder may be the dividend itself or a shared small integer
      cap_b = r.b.length();
    }
  }
}

// Reduces (a, b), a of n words, until b has at most n / 2 words.
void half_gcd(Reduction& r) {
  std::uint32_t n = words(r.a), s = n / 2;
  if (words(r.b) <= s) return;
  if (n < HALF_GCD_BASE_WORDS) {
    reduce_small(r, s);
    return;
  }
  // The leading n - s words reduced to half their length bring both operands to about 3n/4.
  {
    Reduction top{high_words(r.a, s), high_words(r.b, s), identity(), true};
    half_gcd(top);
    apply_inverse(r, top.m);
  }
  if (words(r.b) > s && words(r.a) > words(r.b) + 1) division_step(r);
  // Then the leading 2(m - s) words of the m left, reduced by half, bring them to about s.
  std::uint32_t m = words(r.a);
  if (words(r.b) > s && m < 2 * s && m - s >= HALF_GCD_BASE_WORDS / 4) {
    std::uint32_t k = 2 * s - m;
    Reduction top{high_words(r.a, k), high_words(r.b, k), identity(), true};
    half_gcd(top);
    apply_inverse(r, top.m);
  }
  reduce_small(r, s);
}

}  // namespace

void integer_half_gcd_reduce(Dag* a, Dag* b) {
  Reduction r{*a, *b, identity(), false};
  if (is_negative_integer(r.a)) r.a = integer_negate(r.a);
  if (is_negative_integer(r.b)) r.b = integer_negate(r.b);
  while (words(r.b) > integer_thresholds.half_gcd_words) {
    if (words(r.a) > words(r.b) + 1) division_step(r);
    else half_gcd(r);
  }
  *a = r.a;
  *b = r.b;
}
