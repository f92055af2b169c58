// The e, f and g conversions of a number, from the exact decimal digits of its mantissa.
#include <cstdio>
#include <string>

#include "kernel/core/errors.h"
#include "kernel/eval/eval.h"
#include "kernel/numbers/float.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/messages.h"
#include "kernel/printf/messages.h"
#include "kernel/printf/printf_internal.h"
#include "kernel/simpl/simplify.h"

namespace {

// Keeps the first `keep` digits, rounding on the first dropped one; a carry out of the leading
// digit prepends a 1 and raises the leading exponent. keep <= 0 drops every digit (a first dropped
// digit of 5 or more at keep 0 still rounds up to a single 1). True when a new digit was made.
bool round_digits(std::string& digits, std::int64_t& leading_exponent, std::int64_t keep) {
  if (keep >= static_cast<std::int64_t>(digits.size())) return false;
  if (keep < 0) {
    digits.clear();
    return false;
  }
  std::size_t k = static_cast<std::size_t>(keep);
  bool up = digits[k] >= '5';
  digits.resize(k);
  if (!up) return false;
  for (std::size_t i = k; i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
  ++leading_exponent;
  return true;
}

// The digit at position i of the digit string (exponent leading - i); zeros outside it.
char digit_at(const std::string& digits, std::int64_t i) {
  if (i < 0 || i >= static_cast<std::int64_t>(digits.size())) return '0';
  return digits[static_cast<std::size_t>(i)];
}

std::string e_form(std::string digits, std::int64_t leading, std::int64_t precision, char letter) {
  round_digits(digits, leading, precision + 1);
  std::string body(1, digit_at(digits, 0));
  if (precision > 0) {
    body += '.';
    for (std::int64_t i = 1; i <= precision; ++i) body += digit_at(digits, i);
  }
  char exponent[32];
  std::snprintf(exponent, sizeof exponent, "%c%+03lld", letter, static_cast<long long>(leading));
  return body + exponent;
}

std::string f_form(std::string digits, std::int64_t leading, std::int64_t precision) {
  round_digits(digits, leading, leading + 1 + precision);
  std::string body;
  for (std::int64_t i = 0; i <= leading; ++i) body += digit_at(digits, i);
  if (precision == 0 && leading < 0) body += '0';
  if (precision > 0) {
    body += '.';
    for (std::int64_t j = 1; j <= precision; ++j) body += digit_at(digits, leading + j);
  }
  return body;
}

// The g form's f text: trailing zero fraction digits, and a point with no digit after it, become
// blanks so the field keeps its width.
void blank_fill(std::string& body, std::int64_t precision) {
  if (precision <= 0) return;
  std::size_t point = body.size() - static_cast<std::size_t>(precision) - 1;
  std::size_t last = body.find_last_not_of('0');
  std::size_t from = last == point ? point : last + 1;
  for (std::size_t i = from; i < body.size(); ++i) body[i] = ' ';
}

}  // namespace

FloatText printf_float_text(Dag number, char letter, std::int64_t precision, char sign_char) {
  Dag mantissa;
  std::int64_t exponent = 0;
  if (dag_is_integer(number)) {
    mantissa = number;
  } else if (number.type() == RATIONAL || number.type() == FLOAT) {
    Dag f = evalf_number(number);
    if (f.type() != FLOAT) kernel_error(printf_messages::number_expected);
    mantissa = f.op(1);
    exponent = integer_to_int(f.op(2));
  } else {
    kernel_error(printf_messages::number_expected);
  }
  FloatText out;
  std::string digits = integer_to_decimal(mantissa);
  if (mantissa.type() == INTNEG) {
    digits.erase(0, 1);
    out.sign.assign(1, '-');
  } else if (sign_char) {
    out.sign = std::string(1, sign_char);
  }
  // Zero has no leading digit of its own; it is placed at 10^0 whatever its exponent, as C does.
  std::int64_t leading =
      integer_is_zero(mantissa) ? 0 : static_cast<std::int64_t>(digits.size()) + exponent - 1;
  std::int64_t p = precision < 0 ? 6 : precision;
  switch (letter) {
    case 'e':
    case 'E':
      out.body = e_form(std::move(digits), leading, p, letter);
      break;
    case 'f':
      // The integer digits of a float with a huge exponent, written out in full.
      if (leading + 1 + p > PRINTF_FIELD_MAX) kernel_error(number_messages::object_too_large);
      out.body = f_form(std::move(digits), leading, p);
      break;
    default:
      if (leading >= -4 && leading < p) {
        out.body = f_form(std::move(digits), leading, p);
        blank_fill(out.body, p);
      } else {
        out.body = e_form(std::move(digits), leading, p, letter == 'G' ? 'E' : 'e');
      }
  }
  return out;
}
