// Long division by a Newton reciprocal: floor(B^2t / d) for the t-word divisor (B = 10000) from
// a reciprocal of its top half, then quotient blocks of t words from the top of the dividend,
// each one product with the reciprocal and one correction. Every value lives in storage-manager
// blocks owned by this file and freed as soon as it is used up.
#include <cstring>

#include "kernel/numbers/digits.h"
#include "kernel/numbers/division.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/thresholds.h"

using namespace numbers_detail;

namespace {

// Reciprocals of divisors this short come from the classic division.
constexpr std::uint32_t RECIPROCAL_BASE_WORDS = 24;
// B^2t and the products of a block stay within one integer up to here.
constexpr std::uint32_t RECIPROCAL_MAX_WORDS = 65000;

// An integer made here, freed when it is replaced or goes out of scope (also when an error
// unwinds through).
class Owned {
 public:
  Owned() = default;
  explicit Owned(Dag d) : d_(d) {}
  Owned(Owned&& o) noexcept : d_(o.d_) { o.d_ = Dag(); }
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) {
      release();
      d_ = o.d_;
      o.d_ = Dag();
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { release(); }
  Dag get() const { return d_; }

 private:
  void release() {
    if (d_) dag_free(d_, static_cast<std::int32_t>(d_.length()));
    d_ = Dag();
  }
  Dag d_;
};

// The value of n words (leading zero words allowed) with the given sign, as a new integer.
Owned from_words(const std::int32_t* w, std::uint32_t n, Word tag = TAG_INTPOS) {
  while (n > 0 && w[n - 1] == 0) --n;
  Dag r = dag_alloc_raw(n == 0 ? 2 : n + 1);
  if (n == 0) {
    digits(r)[0] = 0;
    set_header(r, TAG_INTPOS, 2);
  } else {
    std::memcpy(digits(r), w, n * sizeof(std::int32_t));
    set_header(r, tag, n + 1);
  }
  return Owned(r);
}

// x / B^s truncated toward zero, keeping the sign.
Owned shift_down(Dag x, std::uint32_t s) {
  std::uint32_t n = digit_count(x);
  if (s >= n) return from_words(nullptr, 0);
  return from_words(digits(x) + s, n - s, x.tag());
}

// high * B^len + the len words at low (high non-negative).
Owned join(Dag high, const std::int32_t* low, std::uint32_t len) {
  if (integer_is_zero(high)) return from_words(low, len);
  std::uint32_t hn = digit_count(high);
  Dag r = dag_alloc_raw(len + hn + 1);
  std::int32_t* w = digits(r);
  if (len) std::memcpy(w, low, len * sizeof(std::int32_t));
  std::memcpy(w + len, digits(high), hn * sizeof(std::int32_t));
  set_header(r, TAG_INTPOS, len + hn + 1);
  return Owned(r);
}

// q * B^len + block, for a block below B^len.
Owned append_block(Dag q, Dag block, std::uint32_t len) {
  std::uint32_t qn = integer_is_zero(q) ? 0 : digit_count(q);
  std::uint32_t bn = integer_is_zero(block) ? 0 : digit_count(block);
  Dag r = dag_alloc_raw(len + qn + 2);
  std::int32_t* w = digits(r);
  std::memset(w, 0, len * sizeof(std::int32_t));
  if (bn) std::memcpy(w, digits(block), bn * sizeof(std::int32_t));
  if (qn) std::memcpy(w + len, digits(q), qn * sizeof(std::int32_t));
  Owned out = from_words(w, len + qn);
  dag_free(r, static_cast<std::int32_t>(len + qn + 2));
  return out;
}

// x * B^s.
Owned shift_up(Dag x, std::uint32_t s) {
  if (integer_is_zero(x)) return from_words(nullptr, 0);
  Dag r = dag_alloc_raw(digit_count(x) + s + 1);
  std::memset(digits(r), 0, s * sizeof(std::int32_t));
  std::memcpy(digits(r) + s, digits(x), digit_count(x) * sizeof(std::int32_t));
  set_header(r, x.tag(), digit_count(x) + s + 1);
  return Owned(r);
}

// B^k.
Owned power_of_base(std::uint32_t k) {
  Dag r = dag_alloc_raw(k + 2);
  std::memset(digits(r), 0, k * sizeof(std::int32_t));
  digits(r)[k] = 1;
  set_header(r, TAG_INTPOS, k + 2);
  return Owned(r);
}

Owned multiply(Dag a, Dag b) { return Owned(integer_multiply(a, b)); }
Owned add(Dag a, Dag b) { return Owned(integer_add(a, b)); }
Owned subtract(Dag a, Dag b) {
  if (integer_is_zero(b)) return from_words(digits(a), digit_count(a), a.tag());
  return Owned(integer_subtract(a, b));
}

bool is_negative(Dag x) { return is_negative_integer(x); }

// Moves x onto floor(num / b) given the exact residue r = num - b*x: r ends in 0..b-1.
void correct(Owned* x, Owned* r, Dag b) {
  Dag one = make_integer(1);
  while (is_negative(r->get())) {
    *r = add(r->get(), b);
    *x = subtract(x->get(), one);
  }
  while (integer_compare_abs(r->get(), b) >= 0) {
    *r = subtract(r->get(), b);
    *x = add(x->get(), one);
  }
}

// floor(B^2t / b) for b of t digit words, exact for short divisors and within a few units above.
Owned reciprocal(Dag b) {
  std::uint32_t t = digit_count(b);
  Owned full = power_of_base(2 * t);
  if (t <= RECIPROCAL_BASE_WORDS) {
    // The buffers shrink in the division: they go back at their full size.
    std::uint32_t cap = full.get().length(), qcap = cap - b.length() + 2;
    Dag rest = integer_copy_into_buffer(full.get(), cap);
    Dag q = dag_alloc_raw(qcap);
    integer_classic_divide_inplace(rest, b, q);
    Owned x = from_words(digits(q), digit_count(q));
    dag_free(q, static_cast<std::int32_t>(qcap));
    dag_free(rest, static_cast<std::int32_t>(cap));
    return x;
  }
  // From the top h words: relative error about B^(1-h), squared by the Newton step below to
  // well under one unit of the result.
  std::uint32_t h = (t + 1) / 2 + 2;
  Owned top = shift_down(b, t - h);
  Owned top_inverse = reciprocal(top.get());  // about B^(t+h) / b, scaled by B^(h-t)
  Owned x0 = shift_up(top_inverse.get(), t - h);
  Owned bx0 = shift_up(multiply(b, top_inverse.get()).get(), t - h);
  Owned e = subtract(full.get(), bx0.get());                // B^2t - b*x0, either sign
  // x0 * e / B^2t, with x0's zero words left out of the product. The t - 2 low words of e move
  // the step by less than 1/B: they stay out too, which halves the product.
  Owned e_high = shift_down(e.get(), t - 2);
  Owned step = shift_down(multiply(top_inverse.get(), e_high.get()).get(), h + 2);
  // Within a few units of floor(B^2t / b): the quotient blocks are corrected against their exact
  // remainders anyway, so a product b * x to make it exact here would be wasted.
  return add(x0.get(), step.get());
}

// Quotient and remainder of magnitudes a >= b by blocks of t = digit_count(b) quotient words.
void divide_blocks(Dag a, Dag b, Owned* quotient, Owned* remainder) {
  std::uint32_t t = digit_count(b), n = digit_count(a);
  Owned x = reciprocal(b);
  // The top t - 1 words are below b: they start the remainder, and the other n - t + 1 words
  // come down in blocks of at most t, the short one first.
  Owned q = from_words(nullptr, 0);
  Owned r = from_words(digits(a) + n - (t - 1), t - 1);
  std::uint32_t top = n - (t - 1);
  std::uint32_t len = top % t == 0 ? t : top % t;
  while (top > 0) {
    std::uint32_t low = top - len;
    // c = r * B^len + the next len words; c < b * B^len, so its quotient has len words.
    Owned c = join(r.get(), digits(a) + low, len);
    Owned c_top = shift_down(c.get(), t - 1);
    Owned block = shift_down(multiply(c_top.get(), x.get()).get(), t + 1);
    r = subtract(c.get(), multiply(block.get(), b).get());
    correct(&block, &r, b);
    q = append_block(q.get(), block.get(), len);
    top = low;
    len = t;
  }
  *quotient = std::move(q);
  *remainder = std::move(r);
}

// Quotient and remainder of magnitudes; a divisor much longer than the quotient is cut to the
// quotient's length first, which leaves the quotient within a few units.
void divide_magnitudes(Dag a, Dag b, Owned* quotient, Owned* remainder) {
  std::uint32_t n = digit_count(a), m = digit_count(b);
  std::uint32_t k = n - m + 1;
  if (m <= k + 2) {
    divide_blocks(a, b, quotient, remainder);
    return;
  }
  std::uint32_t s = m - (k + 2);
  Owned a_top = shift_down(a, s), b_top = shift_down(b, s);
  Owned q, ignored;
  divide_blocks(a_top.get(), b_top.get(), &q, &ignored);
  Owned r = subtract(a, multiply(q.get(), b).get());
  correct(&q, &r, b);
  *quotient = std::move(q);
  *remainder = std::move(r);
}

void store_into(Dag buffer, Dag value, Word tag) {
  std::uint32_t n = digit_count(value);
  std::memcpy(digits(buffer), digits(value), n * sizeof(std::int32_t));
  set_header(buffer, integer_is_zero(value) ? TAG_INTPOS : tag, n + 1);
}

}  // namespace

bool integer_reciprocal_division_applies(std::uint32_t dividend_words, std::uint32_t divisor_words) {
  std::uint32_t quotient_words = dividend_words - divisor_words + 1;
  std::uint32_t least = integer_thresholds.newton_words;
  return divisor_words >= least && quotient_words >= least && divisor_words >= 2 &&
         divisor_words <= RECIPROCAL_MAX_WORDS;
}

Dag integer_reciprocal_divide_inplace(Dag s, Dag d, Dag q) {
  Word dividend_tag = s.tag();
  Word quotient_tag = dividend_tag == d.tag() ? TAG_INTPOS : TAG_INTNEG;
  // The quotient buffer has the capacity integer_divide_inplace asks for; while the work below
  // allocates, it reads as one whole block.
  if (q) {
    std::uint32_t capacity = s.length() - d.length() + 2;
    std::memset(digits(q), 0, (capacity - 1) * sizeof(std::int32_t));
    set_header(q, TAG_INTPOS, capacity);
  }
  Owned a = from_words(digits(s), digit_count(s));
  Owned b = from_words(digits(d), digit_count(d));
  Owned quotient, remainder;
  if (integer_compare_abs(a.get(), b.get()) < 0) {
    quotient = from_words(nullptr, 0);
    remainder = std::move(a);
  } else {
    divide_magnitudes(a.get(), b.get(), &quotient, &remainder);
  }
  store_into(s, remainder.get(), dividend_tag);
  if (q) store_into(q, quotient.get(), quotient_tag);
  return q;
}
