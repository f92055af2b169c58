// Integers to and from decimal text: four digits per base-10000 word, linear both ways.
#include <cstdio>
#include <cstring>

#include "kernel/core/errors.h"
#include "kernel/numbers/digits.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/messages.h"

using namespace numbers_detail;

namespace {

// The four decimal characters of every word value, built on first use.
struct WordTexts {
  // The entries have no terminating zero, so they must be copied by length.
  char text[INTEGER_BASE][4];
  WordTexts() {
    for (int v = 0; v < INTEGER_BASE; ++v) {
      text[v][0] = static_cast<char>('0' + v / 1000);
      text[v][1] = static_cast<char>('0' + v / 100 % 10);
      text[v][2] = static_cast<char>('0' + v / 10 % 10);
      text[v][3] = static_cast<char>('0' + v % 10);
    }
  }
};

const WordTexts& word_texts() {
  static const WordTexts texts;
  return texts;
}

// Expects digits only and checks nothing; callers pass at most 9 characters, which keeps the value
// below 2^31.
std::int32_t digits_value(const char* p, std::size_t n) {
  std::int32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

}  // namespace

Dag integer_from_decimal(const char* text, std::size_t count, bool negative) {
  // Without leading zeros the top word below is nonzero and the size limit counts significant
  // digits only. Text of zeros alone, or empty text, gives 0 whatever the sign.
  while (count > 0 && *text == '0') {
    ++text;
    --count;
  }
  if (count == 0) return make_integer(0);
  if (count <= 9) {
    std::int32_t v = digits_value(text, count);
    return make_integer(negative ? -v : v);
  }
  if (count > INTEGER_MAX_DECIMAL_DIGITS) kernel_error(number_messages::object_too_large);
  // Rounds up to whole words: 1234567890 has 10 digits and takes 3 words, stored lowest first as
  // 7890, 3456, 12.
  std::uint32_t words = static_cast<std::uint32_t>((count + 3) / 4);
  Dag x = dag_alloc_raw(words + 1);
  std::int32_t* w = digits(x);
  const char* end = text + count;
  for (std::uint32_t i = 0; i + 1 < words; ++i) {
    end -= 4;
    w[i] = digits_value(end, 4);
  }
  // The top word takes the 1 to 4 characters left at the front.
  w[words - 1] = digits_value(text, static_cast<std::size_t>(end - text));
  set_header(x, negative ? TAG_INTNEG : TAG_INTPOS, words + 1);
  return x;
}

// Must agree exactly with integer_write_decimal, because integer_to_decimal sizes its string from
// this count. Zero has a digit count of 0 but still prints one character.
std::size_t integer_decimal_length(Dag x) {
  std::uint32_t n = integer_ndigits(x);
  if (n == 0) return 1;
  return n + (is_negative_integer(x) ? 1 : 0);
}

// Writes no terminator and returns the position after the last character; out needs room for
// integer_decimal_length(x) characters.
char* integer_write_decimal(Dag x, char* out) {
  if (integer_is_zero(x)) {
    *out++ = '0';
    return out;
  }
  if (is_negative_integer(x)) *out++ = '-';
  const std::int32_t* w = digits(x);
  std::uint32_t n = digit_count(x);
  const WordTexts& texts = word_texts();
  const char* top = texts.text[w[n - 1]];
  // Only the top word loses its leading zeros. Words 42 and 5, lowest first, print as 5 and then
  // 0042, giving 50042.
  std::uint32_t skip = w[n - 1] >= 1000 ? 0 : w[n - 1] >= 100 ? 1 : w[n - 1] >= 10 ? 2 : 3;
  std::memcpy(out, top + skip, 4 - skip);
  out += 4 - skip;
  for (std::uint32_t i = n - 1; i-- > 0;) {
    std::memcpy(out, texts.text[w[i]], 4);
    out += 4;
  }
  return out;
}

std::string integer_to_decimal(Dag x) {
  std::string s(integer_decimal_length(x), '\0');
  integer_write_decimal(x, s.data());
  return s;
}

// Computes a*10^k + b, so b reads as appended digits only when it is nonnegative and below 10^k:
// 12, 34 and k = 3 give 12034.
Dag integer_append_digits(Dag a, Dag b, std::int32_t k) {
  if (integer_is_zero(a)) return b;
  return integer_add(integer_scale10(a, k), b);
}

Dag integer_from_u64(std::uint64_t v) {
  if (v <= static_cast<std::uint64_t>(INT32_MAX)) return make_integer(static_cast<std::int32_t>(v));
  // The largest 64-bit value has 20 digits, so 24 characters also hold the terminator.
  char digits[24];
  int count = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(v));
  return integer_from_decimal(digits, static_cast<std::size_t>(count));
}
