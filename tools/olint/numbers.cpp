// olint's integer objects: built from machine integers and from decimal literals.
#include "tools/olint/numbers.h"

#include <cstdio>

#include "tools/olint/run.h"
#include "tools/olint/simplify.h"

// Converts between machine integers, decimal text and integer objects. Word 0 of an object is its
// header and the digit words start at 1, so an object of length n has n - 1 of them. Joining two
// integers goes through decimal text and back, while negation and absolute value work on copies
// and leave their argument as it was.
constexpr int DIGITS_PER_WORD = 4;

// The value 123456789 becomes the words 6789, 2345 and 1.
Obj olint_integer_from_int(std::int64_t value) {
  // Adding 1 before the negation keeps the lowest 64-bit value from overflowing; the 1 is given
  // back in unsigned arithmetic.
  std::uint64_t magnitude = value < 0 ? std::uint64_t(-(value + 1)) + 1 : std::uint64_t(value);
  // A 64-bit magnitude here has at most 19 digits, which fill five words of four.
  Word digits[5];
  std::uint32_t count = 0;
  // The body runs at least once, so 0 gets one digit word holding 0.
  do {
    digits[count++] = static_cast<Word>(magnitude % DIGIT_BASE);
    magnitude /= DIGIT_BASE;
  } while (magnitude != 0);
  Obj x = olint_new(value < 0 ? TAG_INTNEG : TAG_INTPOS, count + 1);
  for (std::uint32_t i = 0; i < count; ++i) x[i + 1] = digits[i];
  return x;
}

Obj olint_integer_from_digits(const char* digits, std::size_t count) {
  while (count > 0 && *digits == '0') {
    ++digits;
    --count;
  }
  // A run of zeros arrives here with count 0 and becomes the integer 0.
  if (count <= static_cast<std::size_t>(DIGITS_PER_WORD)) {
    std::int64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value * 10 + (digits[i] - '0');
    return olint_integer_from_int(value);
  }
  // Rounds up to whole words and adds the header: nine digits need 3 + 1 = 4. The limit is tested
  // in 64 bits, before the cast could cut the number.
  std::uint64_t words = (count + DIGITS_PER_WORD - 1) / DIGITS_PER_WORD + 1;
  if (words > OLINT_MAX_OBJECT_WORDS) olint_fatal("object too large");
  Obj x = olint_new(TAG_INTPOS, static_cast<std::uint32_t>(words));
  // Word 1 holds the last four digits, and so on towards the most significant.
  std::size_t end = count;
  for (std::uint32_t w = 1; w < words; ++w) {
    // The top word takes what is left over, which may be fewer than four digits.
    std::size_t begin = end >= static_cast<std::size_t>(DIGITS_PER_WORD) ? end - DIGITS_PER_WORD : 0;
    Word digit = 0;
    for (std::size_t i = begin; i < end; ++i) digit = digit * 10 + static_cast<Word>(digits[i] - '0');
    x[w] = digit;
    end = begin;
  }
  return x;
}

std::string olint_integer_decimal(Obj x) {
  std::uint32_t n = x.length();
  if (n < 2) return "0";
  // The top word is printed without padding and the lower ones with four digits: words 5 and 12
  // give "120005".
  std::string text = std::to_string(x[n - 1]);
  char group[8];
  for (std::uint32_t w = n - 2; w >= 1; --w) {
    std::snprintf(group, sizeof group, "%04u", static_cast<unsigned>(x[w] % DIGIT_BASE));
    text += group;
  }
  return text;
}

Obj olint_integer_append_digits(Obj a, Obj b, std::int32_t k) {
  if (a.length() == 2 && a[1] == 0) return b;
  std::string digits = olint_integer_decimal(a);
  std::string tail = olint_integer_decimal(b);
  // Puts back the zeros that b lost when it was read: 1 and "05" have k = 2, so "1", "0" and "5"
  // join to 105.
  if (k > 0 && tail.size() < static_cast<std::size_t>(k)) digits.append(static_cast<std::size_t>(k) - tail.size(), '0');
  digits += tail;
  return olint_integer_from_digits(digits.data(), digits.size());
}

Obj olint_integer_negate(Obj x) {
  // Zero keeps its positive type, so no negative zero is made.
  if (x.length() == 2 && x[1] == 0) return x;
  Obj y = olint_copy(x);
  // Only the type bits change; the rest of the header, such as the length, is kept.
  y.header() = (y.header() & ~HDR_TYPE_MASK) | (x.type() == INTPOS ? TAG_INTNEG : TAG_INTPOS);
  return y;
}

Obj olint_absolute(Obj x) {
  if (x.type() == INTNEG) return olint_integer_negate(x);
  if (x.type() == INTPOS) return x;
  if (x.type() == RATIONAL) {
    // A rational carries its sign in the numerator, operand 1.
    if (x.op(1).type() != INTNEG) return x;
    Obj y = olint_copy(x);
    y.set_op(1, olint_integer_negate(x.op(1)));
    return y;
  }
  olint_fatal_in("System error (in %s)\n", "absalg");
}

Obj olint_integer(std::int32_t value) { return olint_simpl(olint_integer_from_int(value)); }

std::int32_t olint_int_of(Obj x) {
  std::uint32_t words = x.length() - 1;
  // Three digit words whose top two, read as one number, exceed 214747 do not fit an int.
  if (words > 3 || (words == 3 && x[3] * DIGIT_BASE + x[2] > 214747)) olint_fatal("Integer too large to represent");
  // Summed in 64 bits from the top word down; the sign is applied last.
  std::int64_t value = 0;
  for (std::uint32_t w = words; w >= 1; --w) value = value * DIGIT_BASE + x[w];
  if (value > INT32_MAX) olint_fatal("Integer too large to represent");
  return static_cast<std::int32_t>(x.type() == INTNEG ? -value : value);
}
