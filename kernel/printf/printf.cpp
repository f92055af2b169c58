// The formatted-output engine: C-like conversions over DAG arguments, floats from exact digits.
#include "kernel/printf/printf.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/eval/eval.h"
#include "kernel/io/mformat.h"
#include "kernel/io/xml.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/messages.h"
#include "kernel/numbers/rational.h"
#include "kernel/parse/printer.h"
#include "kernel/printf/messages.h"
#include "kernel/printf/printf_internal.h"
#include "kernel/simpl/simplify.h"

using namespace printf_messages;

// Turns a format and its arguments into characters that go one by one to the request's put
// callback. The engine copies plain text, parses each conversion into a Spec, takes the argument
// and dispatches on the letter to a formatter, which pads its text to the field. The request is
// the shared state: its consumed count moves on with each argument, those for star width and
// precision before the converted value. Output is not held back, so text ahead of a failing
// conversion has already been put.
[[noreturn]] void printf_unknown_code(char letter) {
  // A format that ends in its '%' has no letter to name.
  const char* at = std::strstr(unknown_code, "%c");
  std::string message(unknown_code, static_cast<std::size_t>(at - unknown_code));
  if (letter) message.push_back(letter);
  // Skips the two characters of "%c"; with no letter the backquotes close around nothing.
  message.append(at + 2);
  kernel_error(message.c_str());
}

// Reads decimal digits and leaves the cursor on the first other character. No digits gives 0, so
// "%.f" means precision 0. Testing after each digit keeps the 64-bit value from overflowing:
// 2147483648 is refused at its tenth digit.
std::int32_t printf_read_count(const char** cursor) {
  std::int64_t value = 0;
  const char* p = *cursor;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    if (value > INT32_MAX) kernel_error(number_messages::too_large_in_context);
  }
  *cursor = p;
  return static_cast<std::int32_t>(value);
}

// Accepts an array directly or as the value in a name's first slot, which is tested for zero
// before it is followed. Null tells the caller to treat the argument as an ordinary one.
Dag printf_hfarray_of(Dag arg) {
  if (arg.type() == HFARRAY) return arg;
  if (arg.type() == NAME && arg[1] != 0 && arg.op(1).type() == HFARRAY) return arg.op(1);
  return DAG_NULLREF;
}

namespace {

struct Spec {
  bool left = false;
  bool zero = false;
  char sign = 0;  // ' ' or '+' before non-negative numbers; 0 for none
  std::int64_t width = 0;
  // Distinct from 0: without a precision, text is not cut and floats get 6 digits, while 0 cuts
  // text to nothing.
  std::int64_t precision = -1;  // -1: none given
  char letter = 0;
  const char* text = nullptr;  // from the '%' to the letter
  std::size_t text_length = 0;
};

// A conversion's text is built here before it is padded; printer errors go to the caller.
struct WorkString {
  std::string text;
  PrintfRequest* request;
};

void work_append(void* context, int ch) {
  static_cast<WorkString*>(context)->text.push_back(static_cast<char>(ch));
}

// Passes a printer's message on with the request's own context, not the work string's; without an
// error callback the message is dropped.
void work_error(void* context, const char* message) {
  PrintfRequest* r = static_cast<WorkString*>(context)->request;
  if (r->error) r->error(r->context, message);
}

class OutputEngine {
 public:
  explicit OutputEngine(PrintfRequest& r) : r_(r) {}

  void run() {
    const char* p = r_.format ? r_.format : "";
    while (*p) {
      if (*p != '%') {
        put(*p++);
        continue;
      }
      p = conversion(p);
    }
  }

 private:
  PrintfRequest& r_;

  void put(char ch) { r_.put(r_.context, static_cast<unsigned char>(ch)); }
  void put_repeat(char ch, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) put(ch);
  }
  void put_text(std::string_view s) {
    for (char ch : s) put(ch);
  }

  // The next argument, or null when all are taken.
  Dag next_arg() {
    // The count is raised before the read because operands are numbered from 1: the first argument
    // is op(1).
    if (r_.consumed >= r_.count) return DAG_NULLREF;
    ++r_.consumed;
    return r_.args.op(r_.consumed);
  }
  Dag take(const char* missing) {
    Dag a = next_arg();
    if (!a) kernel_error(missing);
    return a;
  }

  // Parses from the '%' through the letter, converts, and returns the position after the letter.
  // For "%-*.3f" with 8 and then x, left is set, width 8 comes from the first argument, precision
  // is 3, and x is taken last by convert.
  const char* conversion(const char* start) {
    Spec s;
    s.text = start;
    const char* p = start + 1;
    // Flags may come in any order and repeat; the later of ' ' and '+' wins. A leading 0 is taken
    // here as a flag, so "%08d" gives zero fill and width 8.
    for (;; ++p) {
      if (*p == '-')
        s.left = true;
      else if (*p == '0')
        s.zero = true;
      else if (*p == ' ' || *p == '+')
        s.sign = *p;
      else
        break;
    }
    if (*p == '*') {
      ++p;
      Dag w = take(star_width_missing);
      if (!dag_is_integer(w)) kernel_error(star_width_not_integer);
      s.width = integer_to_int(w);
      // A negative star width means left-justify: -8 acts as the '-' flag with width 8.
      if (s.width < 0) {
        s.left = true;
        s.width = -s.width;
      }
    } else {
      s.width = printf_read_count(&p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++p;
        Dag w = take(star_precision_missing);
        if (!dag_is_integer(w) || w.type() == INTNEG) kernel_error(star_precision_not_integer);
        s.precision = integer_to_int(w);
      } else {
        s.precision = printf_read_count(&p);
      }
    }
    // The XML writer takes M's width as option bits, not as a field.
    if ((*p != 'M' && s.width > PRINTF_FIELD_MAX) || s.precision > PRINTF_FIELD_MAX)
      kernel_error(number_messages::too_large_in_context);
    s.letter = *p;
    // Must stop here at the end of the format, since returning p + 1 would step past the
    // terminator.
    if (*p == 0) printf_unknown_code(0);
    s.text_length = static_cast<std::size_t>(p - start) + 1;
    convert(s);
    return p + 1;
  }

  void convert(const Spec& s) {
    switch (s.letter) {
      case '%':
        put('%');
        return;
      case 'a':
      case 'A':
        algebraic(s, take(missing_algebraic));
        return;
      case 'm':
        dotm(s, take(missing_algebraic));
        return;
      case 'M':
        xml(s, take(missing_algebraic));
        return;
      case 'd':
        integer(s, take(missing_integer));
        return;
      case 'o':
      case 'x':
      case 'X':
        machine_integer(s, take(missing_integer));
        return;
      case 'e':
      case 'f':
      case 'g':
      case 'E':
      case 'G':
        floating(s, take(missing_floating));
        return;
      case 'c':
        character(s, take(missing_character));
        return;
      case 's':
        string(s, take(missing_string));
        return;
      default:
        printf_unknown_code(s.letter);
    }
  }

  // Text conversions: blanks fill the width; the precision cuts the text.
  void pad_text(const Spec& s, std::string_view text) {
    if (s.precision >= 0 && static_cast<std::uint64_t>(s.precision) < text.size())
      text = text.substr(0, static_cast<std::size_t>(s.precision));
    // Computed after the cut: "%-5.2s" of abc keeps ab and adds three blanks. A negative pad
    // writes nothing.
    std::int64_t pad = s.width - static_cast<std::int64_t>(text.size());
    if (!s.left) put_repeat(' ', pad);
    put_text(text);
    if (s.left) put_repeat(' ', pad);
  }

  // Numbers: blanks before, zeros between sign and digits with the 0 flag, blanks after when
  // left-justified.
  void pad_number(const Spec& s, std::string_view sign, std::string_view body) {
    // With width 8, sign "-" and body "42" the pad is 5, so the 0 flag gives -0000042. The '-'
    // flag is tested first and overrides 0.
    std::int64_t pad = s.width - static_cast<std::int64_t>(sign.size() + body.size());
    if (s.left) {
      put_text(sign);
      put_text(body);
      put_repeat(' ', pad);
    } else if (s.zero) {
      put_text(sign);
      put_repeat('0', pad);
      put_text(body);
    } else {
      put_repeat(' ', pad);
      put_text(sign);
      put_text(body);
    }
  }

  std::string_view sign_of(bool negative, const Spec& s) {
    if (negative) return "-";
    if (s.sign == '+') return "+";
    if (s.sign == ' ') return " ";
    return "";
  }

  void algebraic(const Spec& s, Dag arg) {
    WorkString work{{}, &r_};
    // The sign goes into the work string ahead of the printed number, so both precision and width
    // count it.
    if (dag_is_number(arg) && !number_is_negative(arg) && s.sign) work.text.push_back(s.sign);
    print_linear(reverse_aliases(arg), work_append, work_error, 0,
                 s.letter == 'A' ? PRINT_DISPLAY : 0, &work);
    pad_text(s, work.text);
  }

  void dotm(const Spec& s, Dag arg) {
    WorkString work{{}, &r_};
    mformat_write(arg, work_append, work_error, 0, 0, &work);
    pad_text(s, work.text);
  }

  // The width is the writer's option bits, not a field.
  void xml(const Spec& s, Dag arg) {
    WorkString work{{}, &r_};
    xml_write(arg, work_append, work_error, 0, static_cast<std::uint32_t>(s.width), &work);
    // Clears the width in a copy so the option bits don't turn into blanks; a precision still cuts
    // the text.
    Spec unpadded = s;
    unpadded.width = 0;
    pad_text(unpadded, work.text);
  }

  // Digits with at least precision of them; precision 0 and the value 0 show nothing.
  void digits_with_precision(const Spec& s, bool negative, bool is_zero, std::string digits) {
    // Returns before pad_number, so neither a '+' nor zero fill appears for this case.
    if (s.precision == 0 && is_zero) {
      put_repeat(' ', s.width);
      return;
    }
    // Precision zeros are added before padding, so the width counts them: "%6.4d" of -17 makes
    // 0017 and then one blank, the sign and the digits.
    if (s.precision > 0 && static_cast<std::uint64_t>(s.precision) > digits.size())
      digits.insert(0, static_cast<std::size_t>(s.precision) - digits.size(), '0');
    pad_number(s, sign_of(negative, s), digits);
  }

  void integer(const Spec& s, Dag arg) {
    if (!dag_is_integer(arg)) kernel_error(integer_expected);
    std::string digits = integer_to_decimal(arg);
    bool negative = arg.type() == INTNEG;
    // The minus is removed here and supplied again by sign_of, so precision counts digits only.
    if (negative) digits.erase(0, 1);
    digits_with_precision(s, negative, integer_is_zero(arg), std::move(digits));
  }

  void machine_integer(const Spec& s, Dag arg) {
    // Octal has no array form, so an array given to %o falls through to the integer check.
    if (s.letter != 'o') {
      if (Dag h = printf_hfarray_of(arg)) {
        char conversion[2] = {s.letter, 0};
        hfarray_printf(h, conversion, r_.put, r_.context);
        return;
      }
    }
    if (!dag_is_integer(arg)) kernel_error(integer_expected);
    long value = integer_to_int(arg);
    const char* form = s.letter == 'o' ? "%lo" : s.letter == 'x' ? "%lx" : "%lX";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, form, value);
    // The buffer shows a negative value as its unsigned bit pattern, so no minus is asked for.
    digits_with_precision(s, false, value == 0, buffer);
  }

  void floating(const Spec& s, Dag arg) {
    // An array takes one argument but prints all its elements, each with the same specification.
    // It is rebuilt from the parsed fields because stars have already been resolved: "%*.3e" with
    // 10 becomes "%10.3e".
    if (Dag h = printf_hfarray_of(arg)) {
      if (s.text_length > HFARRAY_FORMAT_MAX) kernel_error(hfarray_format_too_long);
      hfarray_printf(
          h, printf_normalized_spec(s.left, s.zero, s.sign, s.width, s.precision, s.letter).c_str(),
          r_.put, r_.context);
      return;
    }
    // Sign and body come back separately so that zero fill can go between them.
    FloatText f = printf_float_text(arg, s.letter, s.precision, s.sign);
    pad_number(s, f.sign, f.body);
  }

  void character(const Spec& s, Dag arg) {
    char ch;
    if (arg.type() == NAME || arg.type() == STRING) {
      std::string_view text = names_symbol_text(arg);
      if (text.size() != 1) kernel_error(character_length);
      ch = text[0];
    } else if (dag_is_integer(arg)) {
      // As C's %c: the code's low byte.
      ch = static_cast<char>(static_cast<unsigned char>(integer_to_int(arg) & 0xff));
    } else {
      kernel_error(character_expected);
    }
    // Goes through the number padding, so the 0 flag fills with zeros and a precision has no
    // effect.
    pad_number(s, "", std::string_view(&ch, 1));
  }

  void string(const Spec& s, Dag arg) {
    if (arg.type() != NAME && arg.type() != STRING) kernel_error(string_expected);
    pad_text(s, names_symbol_text(arg));
  }
};

}  // namespace

// Writes flags, width, precision and letter in the order the array printer's check reads them.
// Width 0 is left out, as it would read as the 0 flag, but precision 0 is kept, as leaving it out
// would mean the default.
std::string printf_normalized_spec(bool left, bool zero, char sign, std::int64_t width,
                                   std::int64_t precision, char letter) {
  std::string spec = "%";
  if (left) spec += '-';
  if (zero) spec += '0';
  if (sign) spec += sign;
  if (width > 0) spec += std::to_string(width);
  if (precision >= 0) spec += '.' + std::to_string(precision);
  spec += letter;
  return spec;
}

// Runs the whole format once. Arguments are taken from wherever consumed stands on entry, and
// afterwards it tells how many have been used.
void printf_engine(PrintfRequest& request) {
  OutputEngine engine(request);
  engine.run();
}
