// An independent reference for integer arithmetic in the tests: signed numbers as plain base-10
// digit vectors with school methods, slow but obviously right.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Does signed integer arithmetic on digit vectors, one decimal digit at a time. Values are kept
// trimmed: the highest digit is not zero, and zero is an empty vector without a sign. Comparison
// relies on this, so code that fills the digits directly must restore it. The signed operators
// work on magnitudes through add_abs and sub_abs and then set the sign, while / and % share one
// long division that gcd builds on. DigitSource supplies random operands as text.
struct Decimal {
  bool negative = false;
  std::vector<int> digits;  // least significant first; empty for zero

  Decimal() = default;
  // Expects an optional minus and then digits only, with no check. "-120" gives the digits 0, 2, 1
  // and the sign; "-0" is trimmed to plain zero.
  explicit Decimal(const std::string& text) {
    std::size_t i = 0;
    if (!text.empty() && text[0] == '-') {
      negative = true;
      i = 1;
    }
    for (std::size_t j = text.size(); j-- > i;) digits.push_back(text[j] - '0');
    trim();
  }
  // Going through text avoids negating the value, which would overflow for the smallest long long.
  explicit Decimal(long long v) : Decimal(std::to_string(v)) {}

  bool is_zero() const { return digits.empty(); }
  void trim() {
    while (!digits.empty() && digits.back() == 0) digits.pop_back();
    // Without this a negative zero could arise, and compare would call it less than zero.
    if (digits.empty()) negative = false;
  }
  std::string text() const {
    if (digits.empty()) return "0";
    std::string s = negative ? "-" : "";
    for (std::size_t i = digits.size(); i-- > 0;) s.push_back(static_cast<char>('0' + digits[i]));
    return s;
  }
  Decimal negated() const {
    Decimal r = *this;
    if (!r.is_zero()) r.negative = !r.negative;
    return r;
  }
  Decimal magnitude() const {
    Decimal r = *this;
    r.negative = false;
    return r;
  }
};

inline int compare_abs(const Decimal& a, const Decimal& b) {
  // More digits means a larger magnitude only because there are no leading zeros: 99 is below 100
  // by length alone.
  if (a.digits.size() != b.digits.size()) return a.digits.size() < b.digits.size() ? -1 : 1;
  for (std::size_t i = a.digits.size(); i-- > 0;)
    if (a.digits[i] != b.digits[i]) return a.digits[i] < b.digits[i] ? -1 : 1;
  return 0;
}

inline int compare(const Decimal& a, const Decimal& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int c = compare_abs(a, b);
  // Below zero the order turns round: 5 exceeds 3 in magnitude, so -5 compares as less than -3.
  return a.negative ? -c : c;
}

inline Decimal add_abs(const Decimal& a, const Decimal& b) {
  Decimal r;
  int carry = 0;
  // The loop runs on while a carry is left, so 99 + 1 gets its third digit.
  for (std::size_t i = 0; i < std::max(a.digits.size(), b.digits.size()) || carry; ++i) {
    int s = carry + (i < a.digits.size() ? a.digits[i] : 0) + (i < b.digits.size() ? b.digits[i] : 0);
    r.digits.push_back(s % 10);
    carry = s / 10;
  }
  r.trim();
  return r;
}

// |a| - |b| for |a| >= |b|.
inline Decimal sub_abs(const Decimal& a, const Decimal& b) {
  Decimal r;
  int borrow = 0;
  for (std::size_t i = 0; i < a.digits.size(); ++i) {
    // The difference is never below -10, so adding 10 once always gives a digit. For 100 - 1 the
    // borrow passes through two places, and trimming 099 leaves 99.
    int s = a.digits[i] - borrow - (i < b.digits.size() ? b.digits[i] : 0);
    borrow = s < 0;
    r.digits.push_back(s < 0 ? s + 10 : s);
  }
  r.trim();
  return r;
}

inline Decimal operator+(const Decimal& a, const Decimal& b) {
  Decimal r;
  if (a.negative == b.negative) {
    r = add_abs(a, b);
    r.negative = a.negative;
  } else if (compare_abs(a, b) >= 0) {
    r = sub_abs(a, b);
    r.negative = a.negative;
  } else {
    r = sub_abs(b, a);
    r.negative = b.negative;
  }
  // The sign was set after the helper had trimmed, so -5 + 5 would otherwise end as a negative
  // zero.
  r.trim();
  return r;
}

inline Decimal operator-(const Decimal& a, const Decimal& b) { return a + b.negated(); }

inline Decimal operator*(const Decimal& a, const Decimal& b) {
  if (a.is_zero() || b.is_zero()) return Decimal();
  // Columns are summed first and carried later: 12 * 34 gives the columns 8, 10 and 3, which the
  // carry pass turns into 408.
  std::vector<std::uint64_t> acc(a.digits.size() + b.digits.size() + 1, 0);
  for (std::size_t i = 0; i < a.digits.size(); ++i)
    for (std::size_t j = 0; j < b.digits.size(); ++j) acc[i + j] += a.digits[i] * b.digits[j];
  Decimal r;
  std::uint64_t carry = 0;
  for (std::uint64_t v : acc) {
    v += carry;
    r.digits.push_back(static_cast<int>(v % 10));
    carry = v / 10;
  }
  while (carry) {
    r.digits.push_back(static_cast<int>(carry % 10));
    carry /= 10;
  }
  r.negative = a.negative != b.negative;
  r.trim();
  return r;
}

// Truncating division: quotient toward zero, remainder with the dividend's sign.
inline void divide(const Decimal& a, const Decimal& b, Decimal* quotient, Decimal* remainder) {
  Decimal q, r;
  // The divisor must not be zero, since taking zero away would never end the inner loop.
  Decimal divisor = b.magnitude();
  q.digits.assign(a.digits.size(), 0);
  for (std::size_t i = a.digits.size(); i-- > 0;) {
    // Putting the next digit in front multiplies the running remainder by ten and adds that digit.
    // For 17 / 5 it is first 1, giving 0, then 17, giving 3 with 2 left.
    r.digits.insert(r.digits.begin(), a.digits[i]);
    r.trim();
    int digit = 0;
    while (compare_abs(r, divisor) >= 0) {
      r = sub_abs(r, divisor);
      ++digit;
    }
    q.digits[i] = digit;
  }
  q.negative = a.negative != b.negative;
  q.trim();
  // -7 divided by 2 gives quotient -3 and remainder -1; the trim that follows clears the sign of a
  // zero remainder.
  r.negative = a.negative;
  r.trim();
  // Both results are stored after the last read of the operands, so they may overwrite a or b.
  if (quotient) *quotient = q;
  if (remainder) *remainder = r;
}

inline Decimal operator/(const Decimal& a, const Decimal& b) {
  Decimal q;
  divide(a, b, &q, nullptr);
  return q;
}

inline Decimal operator%(const Decimal& a, const Decimal& b) {
  Decimal r;
  divide(a, b, nullptr, &r);
  return r;
}

inline Decimal gcd(Decimal a, Decimal b) {
  a = a.magnitude();
  b = b.magnitude();
  // For 12 and 18 the pairs run (18, 12), (12, 6), (6, 0), giving 6. If both are zero the result
  // is zero.
  while (!b.is_zero()) {
    Decimal t = a % b;
    a = b;
    b = t;
  }
  return a;
}

inline Decimal power_of_ten(std::size_t n) {
  Decimal r;
  r.digits.assign(n, 0);
  // The one goes in last because the highest digit is at the back; n = 0 gives 1.
  r.digits.push_back(1);
  return r;
}

// "-" in front when negative. (Appending to a copy keeps GCC 12's -Wrestrict quiet, which
// misfires on a literal plus a string at -O3.)
inline std::string with_sign(bool negative, const std::string& digits) {
  std::string s;
  if (negative) s.push_back('-');
  s.append(digits);
  return s;
}

// Random decimal texts of a given digit count, with the shapes that stress carries: all nines,
// a one followed by zeros, long runs of zeros, and plain random digits.
struct DigitSource {
  std::mt19937_64 rng;
  explicit DigitSource(std::uint64_t seed) : rng(seed) {}

  std::uint64_t below(std::uint64_t n) { return rng() % n; }

  std::string digits(std::size_t n) {
    std::string s(n, '0');
    // Half of the draws fall to the default case, and the three special shapes share the rest
    // equally. The count must be at least 1, since the first character is written.
    switch (below(6)) {
      case 0: std::fill(s.begin(), s.end(), '9'); break;
      case 1: s[0] = '1'; break;
      case 2:
        for (auto& c : s) c = below(4) == 0 ? static_cast<char>('0' + below(10)) : '0';
        // The first digit is drawn again from 1 to 9, so the number really has n digits.
        s[0] = '1' + static_cast<char>(below(9));
        break;
      default:
        for (auto& c : s) c = static_cast<char>('0' + below(10));
        s[0] = '1' + static_cast<char>(below(9));
        break;
    }
    return s;
  }
  std::string signed_digits(std::size_t n) { return with_sign(below(2) != 0, digits(n)); }
};
