// Integers: the shared small integers, machine-int conversion, comparison, addition, normalising.
#include "kernel/numbers/integer.h"

#include <cstring>

#include "kernel/core/errors.h"
#include "kernel/numbers/digits.h"
#include "kernel/numbers/longmul.h"
#include "kernel/numbers/messages.h"

using namespace numbers_detail;

namespace {

// Stores integers as a sign tag and base-10000 digit words, least significant first, and does
// conversion, comparison and arithmetic on them. Small values come from a shared table built on
// first use, so they must not be changed in place. Arithmetic allocates a result at its worst-case
// size, works on magnitudes, sets the header to the length really used and gives back the surplus.
// Comparisons rely on results having no leading zero words and on zero being positive with one
// word.
constexpr std::uint32_t SHARED_COUNT = SHARED_INTEGER_HIGH - SHARED_INTEGER_LOW + 1;
Dag shared_integers[SHARED_COUNT];
bool shared_built = false;

Dag build_shared(std::int32_t v) {
  Word tag = v < 0 ? TAG_INTNEG : TAG_INTPOS;
  // A single digit word holds the magnitude, so the shared range has to stay within -9999 to 9999.
  Dag d = new_dag2(tag, static_cast<Word>(v < 0 ? -v : v));
  d.header() |= HDR_SIMPLIFIED;
  return d;
}

// Floor division by the base for values that may be negative.
inline std::int64_t floor_div_base(std::int64_t v) {
  std::int64_t q = v / INTEGER_BASE;
  // Division truncates towards zero, so a negative remainder means one step further down: -1 gives
  // quotient -1, leaving digit 9999.
  if (v - q * INTEGER_BASE < 0) --q;
  return q;
}

}  // namespace

void numbers_init() {
  if (shared_built) return;
  // 0 first, then -1, 1, -2, 2, ... so the pairs lie together as the start-up makes them.
  for (std::int32_t i = 0; i <= SHARED_INTEGER_HIGH; ++i) {
    shared_integers[i - SHARED_INTEGER_LOW] = build_shared(i);
    // The last pass stores -(SHARED_INTEGER_HIGH + 1), so SHARED_INTEGER_LOW must be exactly that
    // value or the index leaves the table.
    shared_integers[-(i + 1) - SHARED_INTEGER_LOW] = build_shared(-(i + 1));
  }
  shared_built = true;
}

const Dag* integer_shared_objects(std::uint32_t* count) {
  *count = shared_built ? SHARED_COUNT : 0;
  return shared_integers;
}

Dag make_integer(std::int32_t v) {
  if (v >= SHARED_INTEGER_LOW && v <= SHARED_INTEGER_HIGH) {
    if (!shared_built) numbers_init();
    return shared_integers[v - SHARED_INTEGER_LOW];
  }
  // The magnitude of -2147483648 does not fit; build it directly.
  if (v == INT32_MIN) return new_dag4(TAG_INTNEG, 3648, 4748, 21);
  // With INT32_MIN handled above, -v cannot overflow. For example, -123456789 becomes the words
  // 6789, 2345, 1 under the negative tag.
  Word tag = v < 0 ? TAG_INTNEG : TAG_INTPOS;
  std::uint32_t a = static_cast<std::uint32_t>(v < 0 ? -v : v);
  if (a < 10000) return new_dag2(tag, a);
  if (a < 100000000) return new_dag3(tag, a % 10000, a / 10000);
  return new_dag4(tag, a % 10000, (a / 10000) % 10000, a / 100000000);
}

std::int32_t integer_checked_sum(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_add_overflow(a, b, &r)) kernel_error(number_messages::too_large_in_context);
  return r;
}

std::int32_t integer_checked_difference(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) kernel_error(number_messages::too_large_in_context);
  return r;
}

std::int32_t integer_checked_product(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) kernel_error(number_messages::too_large_in_context);
  return r;
}

std::int32_t integer_to_int(Dag x) {
  const std::int32_t* w = digits(x);
  std::int64_t v;
  switch (x.length()) {
    case 2: v = w[0]; break;
    case 3: v = w[0] + std::int64_t{10000} * w[1]; break;
    case 4: {
      // The value without its lowest word. The limit 2147483647 splits into 214748 and 3647, and
      // the negative side reaches one further, to 3648. Testing the parts keeps an oversized value
      // from being narrowed.
      std::int64_t upper = w[1] + std::int64_t{10000} * w[2];
      if (upper > 214748) kernel_error(number_messages::too_large_in_context);
      if (upper == 214748 && w[0] > (is_negative_integer(x) ? 3648 : 3647))
        kernel_error(number_messages::too_large_in_context);
      v = w[0] + upper * 10000;
      break;
    }
    default: kernel_error(number_messages::too_large_in_context);
  }
  return static_cast<std::int32_t>(is_negative_integer(x) ? -v : v);
}

bool integer_equals_int(Dag x, std::int32_t v) {
  if (!dag_is_integer(x)) return false;
  // One comparison covers both sign and length, which works because a normalized small value has
  // exactly one digit word.
  if (v >= 0 && v <= 9999) return x.shape() == (TAG_INTPOS | 2) && x[1] == static_cast<Word>(v);
  if (v < 0 && v >= -9999) return x.shape() == (TAG_INTNEG | 2) && x[1] == static_cast<Word>(-v);
  // Three digit words reach 21 in the top word at 2147483647; longer values never fit.
  std::uint32_t len = x.length();
  if (len > 4 || (len == 4 && x[3] > 21)) return false;
  const std::int32_t* w = digits(x);
  // A top word of 21 still allows magnitudes up to 2199999999, beyond 32 bits, so the value is
  // gathered in 64 bits.
  std::int64_t magnitude = 0;
  for (std::uint32_t i = len - 1; i-- > 0;) magnitude = magnitude * INTEGER_BASE + w[i];
  return (is_negative_integer(x) ? -magnitude : magnitude) == v;
}

// Counts four digits for each word below the top one: 1234567 is stored as 4567, 123 and gives 4 +
// 3 = 7. Zero gives 0, not 1.
std::uint32_t integer_ndigits(Dag x) {
  std::uint32_t n = digit_count(x);
  std::int32_t top = digits(x)[n - 1];
  std::uint32_t top_digits = top >= 1000 ? 4 : top >= 100 ? 3 : top >= 10 ? 2 : top >= 1 ? 1 : 0;
  return 4 * (n - 1) + top_digits;
}

int integer_compare_abs(Dag a, Dag b) {
  std::uint32_t na = digit_count(a), nb = digit_count(b);
  // Word count decides first, which is valid only without leading zero words.
  if (na != nb) return na < nb ? -1 : 1;
  const std::int32_t* pa = digits(a);
  const std::int32_t* pb = digits(b);
  for (std::uint32_t i = na; i-- > 0;)
    if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
  return 0;
}

int integer_compare(Dag a, Dag b) {
  bool neg_a = is_negative_integer(a), neg_b = is_negative_integer(b);
  if (neg_a != neg_b) return neg_a ? -1 : 1;
  int c = integer_compare_abs(a, b);
  // For two negatives the larger magnitude is the smaller number: -5 against -3 gives -1.
  return neg_a ? -c : c;
}

Dag integer_negate(Dag x) {
  // Returning zero unchanged avoids a negative zero; other values are copied so that a shared
  // integer keeps its sign.
  if (integer_is_zero(x)) return x;
  Dag copy = dag_copy(x);
  copy.header() = (copy.header() & ~HDR_TYPE_MASK) | other_sign(x.tag());
  return copy;
}

// Rewrites the header of the caller's own buffer and leaves the digits alone; a shared integer
// must not be passed.
void integer_negate_inplace(Dag buffer) {
  if (digit_count(buffer) == 1 && digits(buffer)[0] == 0) {
    set_header(buffer, TAG_INTPOS, 2);
    return;
  }
  set_header(buffer, other_sign(buffer.tag()), buffer.length());
}

// The new buffer reads as zero with length 2. Its capacity is not in the header, so the caller
// must remember it for integer_shrink.
Dag integer_buffer(std::uint32_t capacity_words) {
  Dag b = dag_alloc_raw(capacity_words < 2 ? 2 : capacity_words);
  set_header(b, TAG_INTPOS, 2);
  b[1] = 0;
  return b;
}

Dag integer_copy_into_buffer(Dag x, std::uint32_t capacity_words) {
  std::uint32_t len = x.length();
  Dag b = dag_alloc_raw(capacity_words < len ? len : capacity_words);
  std::memcpy(b.words() + 1, x.words() + 1, (len - 1) * sizeof(Word));
  set_header(b, x.tag(), len);
  return b;
}

void integer_shrink(Dag buffer, std::uint32_t capacity_words) {
  std::uint32_t len = buffer.length();
  if (capacity_words > len) dag_shrink(buffer, capacity_words, len);
}

namespace {

// r = a + b with the operands' signs given apart from their tags; r may be a or b.
void add_signed(Dag a, Word ta, Dag b, Word tb, Dag r) {
  // Counts and pointers are taken before r is written, and each position is read before it is
  // stored, which lets r overlap an operand.
  std::uint32_t na = digit_count(a), nb = digit_count(b);
  const std::int32_t* pa = digits(a);
  const std::int32_t* pb = digits(b);
  std::int32_t* pr = digits(r);
  if (ta == tb) {
    if (na < nb) {
      std::swap(pa, pb);
      std::swap(na, nb);
    }
    std::int32_t carry = 0;
    std::uint32_t i = 0;
    for (; i < nb; ++i) {
      std::int32_t s = pa[i] + pb[i] + carry;
      carry = s >= INTEGER_BASE;
      pr[i] = carry ? s - INTEGER_BASE : s;
    }
    for (; i < na; ++i) {
      std::int32_t s = pa[i] + carry;
      carry = s >= INTEGER_BASE;
      pr[i] = carry ? s - INTEGER_BASE : s;
    }
    // The final carry needs one word beyond the longer operand: 9999 + 1 gives the words 0, 1.
    if (carry) pr[na++] = 1;
    set_header(r, ta, na + 1);
    return;
  }
  int c = integer_compare_abs(a, b);
  if (c == 0) {
    pr[0] = 0;
    set_header(r, TAG_INTPOS, 2);
    return;
  }
  Word tag = ta;
  // The larger magnitude must be on top so that no borrow is left at the end; it also gives the
  // sign, so 3 + (-10) is 7 with b's tag.
  if (c < 0) {
    std::swap(pa, pb);
    std::swap(na, nb);
    tag = tb;
  }
  std::int32_t borrow = 0;
  std::uint32_t i = 0;
  for (; i < nb; ++i) {
    std::int32_t s = pa[i] - pb[i] - borrow;
    borrow = s < 0;
    pr[i] = borrow ? s + INTEGER_BASE : s;
  }
  for (; i < na; ++i) {
    std::int32_t s = pa[i] - borrow;
    borrow = s < 0;
    pr[i] = borrow ? s + INTEGER_BASE : s;
  }
  while (na > 1 && pr[na - 1] == 0) --na;
  set_header(r, tag, na + 1);
}

}  // namespace

// r must have room for the longer operand and, with equal signs, a possible carry word.
void integer_add_into(Dag a, Dag b, Dag r) { add_signed(a, a.tag(), b, b.tag(), r); }

// Brings words that may be negative or exceed the base back into 0 to 9999. Carries can lengthen
// the number, so the buffer needs spare room above its current length.
void integer_normalize(Dag buffer) {
  std::int32_t* w = digits(buffer);
  std::uint32_t n = digit_count(buffer);
  std::int64_t carry = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::int64_t v = w[i] + carry;
    if (v >= 0 && v < INTEGER_BASE) {
      w[i] = static_cast<std::int32_t>(v);
      carry = 0;
      continue;
    }
    carry = floor_div_base(v);
    w[i] = static_cast<std::int32_t>(v - carry * INTEGER_BASE);
  }
  while (carry > 0) {
    w[n++] = static_cast<std::int32_t>(carry % INTEGER_BASE);
    carry /= INTEGER_BASE;
  }
  Word tag = buffer.tag();
  if (carry < 0) {
    // The words add up to a negative value: keep its magnitude, carry * 10000^n minus the
    // words, and flip the sign type.
    std::int32_t borrow = 0;
    // A single word -5 arrives here as 9995 with carry -1. Negating gives 5 with a borrow, which
    // cancels the carry, so top is 0 and the result is 5 with the sign flipped.
    for (std::uint32_t i = 0; i < n; ++i) {
      std::int32_t v = -w[i] - borrow;
      borrow = v < 0;
      w[i] = borrow ? v + INTEGER_BASE : v;
    }
    std::int64_t top = -carry - borrow;
    while (top > 0) {
      w[n++] = static_cast<std::int32_t>(top % INTEGER_BASE);
      top /= INTEGER_BASE;
    }
    tag = other_sign(tag == TAG_INTNEG ? TAG_INTNEG : TAG_INTPOS);
  }
  while (n > 1 && w[n - 1] == 0) --n;
  if (n == 1 && w[0] == 0) tag = TAG_INTPOS;
  if (tag != TAG_INTNEG) tag = TAG_INTPOS;
  set_header(buffer, tag, n + 1);
}

Dag integer_add(Dag a, Dag b) {
  std::uint32_t la = a.length(), lb = b.length();
  std::uint32_t cap = la > lb ? la : lb;
  // Top words adding up to 9998 can still absorb a carry of 1. With unequal lengths the sum can
  // grow only if the longer one's top word is 9999, which this test also catches.
  if (top_digit(a) + top_digit(b) > 9998) ++cap;
  Dag r = dag_alloc_raw(cap);
  integer_add_into(a, b, r);
  integer_shrink(r, cap);
  return r;
}

Dag integer_subtract(Dag a, Dag b) {
  // The result is then a itself, not a new object, so a caller that frees operands must compare
  // them first.
  if (integer_is_zero(b)) return a;
  std::uint32_t la = a.length(), lb = b.length();
  std::uint32_t cap = (la > lb ? la : lb) + 1;
  Dag r = dag_alloc_raw(cap);
  // Flipping b's tag in the argument turns the subtraction into a signed addition without touching
  // b.
  add_signed(a, a.tag(), b, other_sign(b.tag()), r);
  integer_shrink(r, cap);
  return r;
}

void integer_mul_into(Dag a, Dag b, Dag r) {
  if (integer_is_zero(a) || integer_is_zero(b)) {
    digits(r)[0] = 0;
    set_header(r, TAG_INTPOS, 2);
    return;
  }
  integer_multiply_into(a, b, r);
}

Dag integer_multiply(Dag a, Dag b) {
  integer_mul_scratch_reserve(digit_count(a), digit_count(b), false);
  // The product has at most as many digit words as both operands together, plus one header: 9999 *
  // 9999 = 99980001 fills two digit words, so cap is 2 + 2 - 1 = 3.
  std::uint32_t cap = a.length() + b.length() - 1;
  Dag r = dag_alloc_raw(cap);
  integer_mul_into(a, b, r);
  integer_shrink(r, cap);
  return r;
}
