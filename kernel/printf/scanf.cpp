// The formatted-input engine: characters from a callback, converted values into a list.
#include <cstdlib>
#include <string>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/io/mformat.h"
#include "kernel/io/xml.h"
#include "kernel/numbers/float.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/messages.h"
#include "kernel/numbers/rational.h"
#include "kernel/parse/parser.h"
#include "kernel/printf/messages.h"
#include "kernel/printf/printf.h"
#include "kernel/printf/printf_internal.h"
#include "kernel/simpl/simplify.h"

using namespace printf_messages;

namespace {

// A fixed set of six characters, independent of the locale. End of input (-1) is not in it, so
// skip_white stops there.
bool is_white(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_octal(int c) { return c >= '0' && c <= '7'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Goes through decimal text, so the most negative long needs no negation: -42 becomes "-42", and
// the digits "42" are passed with the negative flag set.
Dag integer_of_long(long v) {
  std::string text = std::to_string(v);
  bool negative = text[0] == '-';
  return integer_from_decimal(text.data() + negative, text.size() - negative, negative);
}

// The input with its one character of look-ahead and the count of characters consumed.
struct Input {
  ScanfGetChar get = nullptr;
  void* context = nullptr;
  // The character not yet consumed, or -1 before the first read and at the end of input.
  int look = -1;
  // Leaves out the look-ahead: after "12" is taken from "12 x" this is 2, although get has been
  // called three times.
  std::int64_t consumed = 0;
  std::string reader_error;  // what the .m reader reported

  void next() {
    // The end is sticky: get is not called again after it returned -1, and consumed stops growing.
    if (look == -1) return;
    ++consumed;
    look = get(context);
  }
  void skip_white() {
    while (is_white(look)) next();
  }
};

// The .m reader takes its bytes from the look-ahead onwards.
int reader_byte(void* context) {
  auto* in = static_cast<Input*>(context);
  int c = in->look;
  if (c == -1) return -1;
  ++in->consumed;
  in->look = in->get(in->context);
  return c;
}
void reader_end(void* context, std::int64_t) {
  auto* in = static_cast<Input*>(context);
  // The first report wins. It is kept here and raised after the reader has returned.
  if (in->reader_error.empty()) in->reader_error = mformat_end;
}
void reader_error(void* context, std::int64_t, const char* message) {
  auto* in = static_cast<Input*>(context);
  if (in->reader_error.empty()) in->reader_error = message;
}
void reader_warning(void*, std::int64_t, const char*) {}
void xml_reader_end(void* context, std::int64_t) {
  auto* in = static_cast<Input*>(context);
  if (in->reader_error.empty()) in->reader_error = xml_end;
}

// What the hfarray reader takes goes through here so that %n counts it: each call consumes the
// look-ahead it replaces.
int counted_get(void* context) {
  auto* in = static_cast<Input*>(context);
  ++in->consumed;
  // Unlike reader_byte, this leaves look alone: hfarray_scan receives a pointer to look and
  // updates it itself.
  return in->get(in->context);
}

// run walks the format and hands each % item to conversion, which sets store_ and width_ anew and
// calls the reader for its letter. Readers take characters from in_ and append results through
// store. A reader that fails makes conversion return null, and run then ends with the values
// gathered so far.
class InputEngine {
 public:
  InputEngine(ScanfGetChar get, void* context) {
    in_.get = get;
    in_.context = context;
  }

  Dag run(const char* format) {
    in_.look = in_.get(in_.context);
    // Empty input gives 0, while input that fails to match the first item gives an empty list.
    if (in_.look == -1) return make_integer(0);
    values_ = new_dag1(TAG_EXPSEQ);
    const char* f = format ? format : "";
    while (*f) {
      // At the end of input a count can still be delivered: "%d%n" on "42" gives 42 and then 2.
      if (in_.look == -1 && !at_count_conversion(f)) break;
      // White space in the format matches any run of it in the input, including none.
      if (is_white(static_cast<unsigned char>(*f))) {
        ++f;
        in_.skip_white();
        continue;
      }
      if (*f != '%') {
        // The cast lets format bytes above 127 compare equal to look, which is 0..255. A
        // mismatched character is not consumed.
        if (in_.look != static_cast<unsigned char>(*f)) break;
        in_.next();
        ++f;
        continue;
      }
      f = conversion(f);
      if (!f) break;
    }
    return new_dag2(TAG_LIST, values_.get().ref);
  }

 private:
  Input in_;
  GcRoot values_;  // held across the software-float hook, which may evaluate
  // False for a %* conversion: its text is read and no value is made of it, so a skipped
  // field can be longer than any STRING or integer, or no expression at all.
  bool store_ = true;
  std::int64_t width_ = 0;  // 0: unlimited

  void store(Dag value) {
    if (store_) values_ = dag_append(values_.get(), value.ref);
  }

  // Follows the same syntax as conversion: optional star, optional digits, then the letter.
  static bool at_count_conversion(const char* f) {
    if (*f++ != '%') return false;
    if (*f == '*') ++f;
    while (is_digit(static_cast<unsigned char>(*f))) ++f;
    return *f == 'n';
  }

  // Takes the look-ahead into text while it fits and the width allows; the characters taken.
  template <typename Fits>
  std::int64_t take_while(std::string& text, std::int64_t& taken, Fits fits) {
    std::int64_t start = taken;
    // taken is shared by all pieces of one field, so the width limits their total: "%3d" on
    // "-1234" spends one on the sign and two on digits, giving -12 and leaving "34". The end test
    // comes first because fits may index a table with the character.
    while (in_.look != -1 && (width_ == 0 || taken < width_) && fits(in_.look)) {
      text.push_back(static_cast<char>(in_.look));
      in_.next();
      ++taken;
    }
    return taken - start;
  }
  // Takes at most one character, which still counts against the width. The default -2 matches
  // nothing, since look is -1 or a byte.
  bool take_one(std::string& text, std::int64_t& taken, int a, int b = -2) {
    return take_while(text, taken, [&, done = false](int c) mutable {
             if (done || (c != a && c != b)) return false;
             done = true;
             return true;
           }) > 0;
  }

  // The next conversion; null when the input stopped it.
  const char* conversion(const char* f) {
    const char* p = f + 1;
    store_ = true;
    if (*p == '*') {
      store_ = false;
      ++p;
    }
    width_ = printf_read_count(&p);
    char letter = *p;
    if (letter == 0) printf_unknown_code(0);
    ++p;
    // For %c and %[ white space is data, so it must stay in the input.
    if (letter != 'c' && letter != '[') in_.skip_white();
    bool ok;
    switch (letter) {
      case 'd':
        ok = decimal();
        break;
      case 'o':
        ok = machine_integer(8, is_octal);
        break;
      case 'x':
        ok = machine_integer(16, is_hex);
        break;
      case 'e':
      case 'f':
      case 'g':
        ok = floating();
        break;
      case 's':
        ok = word(false);
        break;
      case 'a':
        ok = word(true);
        break;
      case 'c':
        ok = characters();
        break;
      case '[':
        // The set's text lies beyond the letter, so set returns the new format position and
        // reports success through ok.
        p = set(p, &ok);
        break;
      case 'm':
        ok = dotm();
        break;
      case 'M':
        ok = xml();
        break;
      case 'h': {
        char kind = *p;
        if (kind != 'e' && kind != 'f' && kind != 'g' && kind != 'x')
          kernel_error(h_letter_expected);
        ++p;
        std::int32_t capacity = static_cast<std::int32_t>(width_);
        // Here the width is the array's capacity, not a character limit. A FAIL result is stored
        // like any other value and scanning goes on.
        Dag h = hfarray_scan(kind, counted_get, &in_, &in_.look, capacity);
        store(h);
        ok = true;
        break;
      }
      case 'n':
        store(integer_of_long(static_cast<long>(in_.consumed)));
        ok = true;
        break;
      case '%':
        ok = in_.look == '%';
        if (ok) in_.next();
        break;
      default:
        printf_unknown_code(letter);
    }
    return ok ? p : nullptr;
  }

  bool decimal() {
    // Tested before anything is taken, so a failed match leaves the look-ahead in place.
    if (!is_digit(in_.look) && in_.look != '-' && in_.look != '+') return false;
    std::string text;
    std::int64_t taken = 0;
    take_one(text, taken, '-', '+');
    bool negative = !text.empty() && text[0] == '-';
    std::string digits;
    take_while(digits, taken, is_digit);
    if (digits.empty()) digits.push_back('0');  // a sign alone reads as 0
    if (store_) store(integer_from_decimal(digits.data(), digits.size(), negative));
    return true;
  }

  bool machine_integer(int base, bool (*fits)(int)) {
    if (!fits(in_.look) && in_.look != '-' && in_.look != '+') return false;
    std::string text;
    std::int64_t taken = 0;
    take_one(text, taken, '-', '+');
    take_while(text, taken, fits);
    // strtol clamps a value beyond long to its nearest limit and reads a lone sign as 0. With base
    // 16, "ff" gives 255.
    store(integer_of_long(std::strtol(text.c_str(), nullptr, base)));
    return true;
  }

  // Collects the pieces as text, then joins whole and fraction into one integer mantissa.
  // "-12.50e3" gives digits 1250 and exponent 3 - 2 = 1, that is -1250 * 10^1.
  bool floating() {
    int c = in_.look;
    if (!is_digit(c) && c != '-' && c != '+' && c != '.') return false;
    std::string sign, whole, point, fraction, e, exponent_sign, exponent_digits;
    std::int64_t taken = 0;
    take_one(sign, taken, '-', '+');
    take_while(whole, taken, is_digit);
    if (take_one(point, taken, '.')) take_while(fraction, taken, is_digit);
    if (take_one(e, taken, 'e', 'E')) {
      take_one(exponent_sign, taken, '-', '+');
      take_while(exponent_digits, taken, is_digit);
    }
    if (!store_) return true;
    // The number the text stands for, with 0 where digits are missing, as mantissa * 10^exponent.
    std::string digits = whole + fraction;
    if (digits.empty()) digits.push_back('0');  // a sign alone reads as 0
    std::int64_t exponent = 0;
    for (char d : exponent_digits) {
      exponent = exponent * 10 + (d - '0');
      // Checked at every digit, so a long exponent is stopped before the 64-bit sum can overflow.
      if (exponent > INT32_MAX) kernel_error(number_messages::too_large_in_context);
    }
    if (exponent_sign == "-") exponent = -exponent;
    exponent -= static_cast<std::int64_t>(fraction.size());
    // Subtracting the fraction length can push the exponent below the 32-bit range, so it is
    // checked again before the narrowing cast.
    if (exponent < INT32_MIN || exponent > INT32_MAX)
      kernel_error(number_messages::too_large_in_context);
    Dag mantissa = integer_from_decimal(digits.data(), digits.size(), sign == "-");
    Dag value = new_float(mantissa, make_integer(static_cast<std::int32_t>(exponent)));
    // A float of at most Digits digits is its own evalf; longer ones are rounded by the
    // software floats.
    if (integer_ndigits(mantissa) > static_cast<std::uint32_t>(float_digits())) {
      value = evalf_number(value);
    }
    store(value);
    return true;
  }

  bool word(bool parse) {
    if (in_.look == -1) return false;
    std::string text;
    std::int64_t taken = 0;
    take_while(text, taken, [](int c) { return !is_white(c); });
    if (store_) store(parse ? parse_string(text.c_str(), 1) : intern_string(text.c_str()));
    return true;
  }

  bool characters() {
    if (in_.look == -1) return false;
    // Zero would mean unlimited to take_while and swallow the rest of the input. With a larger
    // width, input that ends early still succeeds with what was there.
    if (width_ == 0) width_ = 1;
    std::string text;
    std::int64_t taken = 0;
    take_while(text, taken, [](int) { return true; });
    if (store_) store(intern_string(text.c_str()));
    return true;
  }

  // %[...]: p is just past the bracket; returns the format just past the closing bracket.
  const char* set(const char* p, bool* ok) {
    bool negate = *p == '^';
    if (negate) ++p;
    // A closing bracket in this first position is a member of the set and does not end it.
    const char* first = p;
    bool member[256] = {};
    for (; *p && (*p != ']' || p == first); ++p) {
      unsigned char lo = static_cast<unsigned char>(*p);
      // A '-' that is first or last in the set stands for itself. In "a-c" the 'a' is already a
      // member when '-' is reached; the loop adds a to c, and the extra step skips the 'c'.
      if (*p == '-' && p != first && p[1] != ']' && p[1] != 0) {
        unsigned char from = static_cast<unsigned char>(p[-1]),
                      to = static_cast<unsigned char>(p[1]);
        for (int c = from; c <= to; ++c) member[c] = true;
        ++p;
        continue;
      }
      member[lo] = true;
    }
    // When the format ends without a closing bracket, p stays on the terminating zero, so run
    // stops there.
    if (*p == ']') ++p;
    std::string text;
    std::int64_t taken = 0;
    // One table serves both forms: with negate set, characters outside the table match. An empty
    // match fails the conversion.
    take_while(text, taken, [&](int c) { return member[c] != negate; });
    *ok = !text.empty();
    if (*ok && store_) store(intern_string(text.c_str()));
    return p;
  }

  bool dotm() {
    // in_ lives for the whole scan, so the message must be cleared before each read.
    in_.reader_error.clear();
    Dag object = mformat_read(reader_byte, reader_end, reader_error, reader_warning,
                               MFORMAT_DROP_VALUES, &in_);
    if (!in_.reader_error.empty()) kernel_error(in_.reader_error.c_str());
    // The reader can return nothing without having reported an error; that is raised as an
    // unexpected end.
    if (!object) kernel_error(mformat_end);
    store(object);
    return true;
  }

  // The width is the reader's option bits.
  bool xml() {
    // Same protocol as dotm, with its own end message. The object is read in full even for %*, and
    // store then drops it.
    in_.reader_error.clear();
    Dag object = xml_read(reader_byte, xml_reader_end, reader_error,
                          static_cast<std::uint32_t>(width_), &in_);
    if (!in_.reader_error.empty()) kernel_error(in_.reader_error.c_str());
    if (!object) kernel_error(xml_end);
    store(object);
    return true;
  }
};

}  // namespace

// A new engine per call, so %n counts from the start of this call. On return, get may already have
// delivered one character past the last one consumed.
Dag scanf_engine(ScanfGetChar get, void* context, const char* format) {
  InputEngine engine(get, context);
  return engine.run(format);
}
