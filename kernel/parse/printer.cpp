// The linear printer: operators with the fewest parentheses, quoting, procedures, statements.
#include "kernel/parse/printer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "kernel/core/dag_services.h"
#include "kernel/parse/lexer.h"
#include "kernel/parse/limits.h"
#include "kernel/parse/messages.h"
#include "kernel/parse/parse_dags.h"

namespace {

namespace msg = parse_messages;

// State of one print. run_print saves it, resets it to these defaults and puts it back at the end,
// so a change made here lasts no longer than the print that made it.
struct PrinterState {
  int quoting = QUOTING_ALWAYS;
  bool attributes = false;
  bool assumption_marks = false;
  // Raised by DepthScope for each nested print(). It bounds the recursion and also decides
  // quoting: print_name compares it with quoting, and a DAG printed at the top has depth 1.
  std::uint32_t depth = 0;
  // Above zero while an unbreakable item is being written. Line breaks made then are marked with a
  // backslash, and atom_begin leaves that many columns free at the end of the line.
  int atom_depth = 0;
  Dag proc;  // the procedure being printed, whose names LOCAL and PARAM take
  std::uint32_t proc_depth = 0;
  Dag pending_name;  // left side of an assignment whose right side is a procedure
  // Set once an error has gone to the output's error callback. It keeps a second message from
  // being sent and tells run_print that the unwind may end there.
  bool hook_reported = false;
};

PrinterState printer;

// Printing precedences, loosest first: a DAG prints without parentheses in a context whose
// precedence is at most its own.
enum PrintPrecedence : int {
  PREC_NONE = 0,
  PREC_OR = 1,
  PREC_AND = 2,
  PREC_NOT = 3,
  PREC_RELATION = 4,
  PREC_RANGE = 5,
  PREC_SERIES = 6,
  PREC_SUM = 7,
  PREC_NEGATIVE = 8,
  PREC_PRODUCT = 9,
  PREC_POWER = 10,
  PREC_CALL = 11,
  PREC_ATOM = 12,
  PREC_BEYOND_ALL = 100,  // a single argument after a function name: always bracketed
};

// Precedence by type id: the context a DAG of that type prints in without parentheses.
int precedence(std::uint32_t type) {
  // The result is compared with the context in print(): a sum (7) as a factor (9) gets
  // parentheses, a product (9) in a sum (7) does not. Signs are not seen here for FLOAT and
  // RATIONAL, so their own printers add the parentheses a negative value needs.
  switch (type) {
    case INTPOS:
    case STRING:
    case NAME:
    case CATENATE:
    case LIST:
    case LOCAL:
    case PARAM:
    case LEXICAL:
    case PROC:
    case SET: return PREC_ATOM;
    case FLOAT:
    case TABLEREF:
    case DCOLON:
    case FUNCTION:
    case HFARRAY: return PREC_CALL;
    case POWER: return PREC_POWER;
    case RATIONAL:
    case PROD: return PREC_PRODUCT;
    case INTNEG: return PREC_NEGATIVE;
    case SUM: return PREC_SUM;
    case SERIES: return PREC_SERIES;
    case RANGE: return PREC_RANGE;
    case EQUATION:
    case INEQUAT:
    case LESSEQ:
    case LESSTHAN:
    case HASH: return PREC_RELATION;
    case NOT: return PREC_NOT;
    case AND: return PREC_AND;
    case OR: return PREC_OR;
    // Types not listed, such as EXPSEQ, UNEVAL and the statements, count as loosest: a context
    // above 0 puts them in parentheses.
    default: return PREC_NONE;
  }
}

bool has_type(Dag d, Word tag) { return d && d.tag() == tag; }
// The shape holds both tag and length, and length 2 means a single digit word. Testing d[1] alone
// would also accept 10001, whose low base-10000 word is 1 too.
bool is_one(Dag d) { return d && d.shape() == (TAG_INTPOS | 2) && d[1] == 1; }
bool is_minus_one(Dag d) { return d && d.shape() == (TAG_INTNEG | 2) && d[1] == 1; }
bool is_absent(Dag d) { return !d || dag_is_null_value(d); }
bool is_name_text(Dag d, const char* text) {
  return has_type(d, TAG_NAME) && std::strcmp(names_symbol_text(d), text) == 0;
}

bool is_negative_number(Dag d) {
  if (!d) return false;
  switch (d.type()) {
    case INTNEG: return true;
    case RATIONAL:
    // A rational or a float keeps its sign in its first operand, the numerator or the mantissa.
    case FLOAT: return d.op(1).tag() == TAG_INTNEG;
    default: return false;
  }
}

// Whether a term printed after another in a sum writes its own leading minus sign; a sum that
// begins with one is such a term too, or a + (-b) would come out as the unreadable a+-b.
bool prints_own_sign(Dag d) {
  if (is_negative_number(d)) return true;
  if (!has_type(d, TAG_SUM) || d.length() < 3) return false;
  // The first pair alone decides, since print_sum writes it first: (x, -1) begins with `-`, (x, 2)
  // does not. With coefficient 1 the term is printed by itself, so the question passes on to the
  // term.
  Dag term = d.op(1), coefficient = d.op(2);
  if (is_one(coefficient)) return prints_own_sign(term);
  return is_minus_one(coefficient) || is_negative_number(coefficient);
}

// ---- Characters, atoms and digits ----

void put(int ch) { lineout_putc(ch); }
void puts_text(const char* text) { lineout_puts(text); }

void new_line() {
  // At column 0 there is nothing to end, and a break here would leave an empty line.
  if (lineout_column() == 0) return;
  if (printer.atom_depth > 0) lineout_backslash();
  lineout_putc('\n');
}

// An unbreakable item of n characters goes to a new line when it does not fit on this one.
void atom_begin(std::uint64_t n) {
  // With width 79 and column 75, an item of 6 characters moves to a new line, since 81 is more
  // than 79. An item longer than a whole line stays where it is, because a new line would not hold
  // it either. Each call needs its atom_end.
  std::int64_t width = lineout_width();
  if (static_cast<std::int64_t>(lineout_column()) + static_cast<std::int64_t>(n) >
          width - printer.atom_depth &&
      static_cast<std::int64_t>(n) <= width)
    new_line();
  ++printer.atom_depth;
}
void atom_end() { --printer.atom_depth; }

void keyword(const char* text) {
  atom_begin(std::strlen(text));
  puts_text(text);
  atom_end();
}

void space() { lineout_space(); }

// Decimal digits with an optional point: point p >= 0 writes `.` before the digit p places from
// the right (after the last digit when p is 0); p < 0 writes none.
void write_digits(const std::string& digits, std::int64_t point) {
  // m is the number of digits before the point: "12345" with point 2 has m = 3 and gives 123.45. A
  // point equal to the number of digits gives .12345; a larger one would never be reached by the
  // loop, so callers keep it within the length.
  std::int64_t n = static_cast<std::int64_t>(digits.size());
  std::int64_t m = point >= 0 ? n - point : n;
  std::int64_t width = lineout_width();
  std::int64_t column = lineout_column();
  // A new line is started when the part before the point fits on a fresh line but not here, when
  // this line is full, or when it has room for just one of several digits. Longer numbers begin
  // here and run over.
  if ((m + column > width && m < width) || column >= width || (column == width - 1 && m > 1))
    new_line();
  // Raised after the break above, so that break gets no backslash unless the caller is already
  // inside an atom, while breaks among the digits do.
  ++printer.atom_depth;
  for (std::int64_t i = 0; i < n; ++i) {
    if (point > 0 && n - i == point) put('.');
    put(digits[static_cast<std::size_t>(i)]);
  }
  if (point == 0) put('.');
  --printer.atom_depth;
}

// Digits without a sign; the callers decide whether and where a minus goes. The low word comes
// first, so the words 2345 and 1 give 1 * 10000 + 2345 = 12345.
std::string magnitude_digits(Dag integer) {
  // One or two base-10000 digit words, as most printed integers are, need no conversion.
  std::uint32_t words = integer.length() - 1;
  if (words <= 2) {
    std::uint64_t v = integer[1];
    if (words == 2) v += static_cast<std::uint64_t>(integer[2]) * INTEGER_BASE;
    return std::to_string(v);
  }
  std::string text = integer_to_decimal(integer);
  if (!text.empty() && text[0] == '-') text.erase(0, 1);
  return text;
}

void write_signed(std::int64_t v) {
  if (v < 0) put('-');
  // Negated as an unsigned number, because -v would overflow for the smallest 64-bit value.
  std::uint64_t magnitude =
      v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  write_digits(std::to_string(magnitude), -1);
}

// ---- Names and strings ----

bool all_of(std::string_view s, std::size_t from, bool (*accept)(int)) {
  // Each byte is widened as unsigned, so bytes above 127 reach the test as positive values. A
  // `from` at the end of the text gives true, which is how one-letter names pass.
  for (std::size_t i = from; i < s.size(); ++i)
    if (!accept(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// A text between quotes, with its escapes.
std::string quoted(std::string_view text, char quote) {
  std::string out(1, quote);
  for (unsigned char c : text) {
    const char* escape = nullptr;
    switch (c) {
      case 7: escape = "\\a"; break;
      case 8: escape = "\\b"; break;
      case 9: escape = "\\t"; break;
      case 10: escape = "\\n"; break;
      case 11: escape = "\\v"; break;
      case 12: escape = "\\f"; break;
      case 13: escape = "\\r"; break;
      case 27: escape = "\\e"; break;
      case '\\': escape = "\\\\"; break;
      default: break;
    }
    if (escape) {
      out += escape;
    } else {
      // The quote in use is the one that gets a backslash: a`b in backquotes becomes `a\`b`, while
      // a double quote in there stays as it is. Bytes without an escape above are copied
      // unchanged.
      if (c == static_cast<unsigned char>(quote)) out += '\\';
      out += static_cast<char>(c);
    }
  }
  out += quote;
  return out;
}

void write_atom_text(const std::string& text) {
  atom_begin(text.size());
  for (unsigned char c : text) put(c);
  atom_end();
}

// Trailing ~ marks of a name: how many there are to leave off.
std::size_t assumption_marks(std::string_view text) {
  std::size_t marks = 0;
  while (marks < text.size() && text[text.size() - 1 - marks] == '~') ++marks;
  // A name made of nothing but ~ keeps them all, and empty text ends here as well. So "x~~" gives
  // 2 and "~~" gives 0.
  if (marks == text.size()) return 0;
  // A blank or control character anywhere makes the final ~ an ordinary part of the name: "a b~"
  // gives 0.
  for (unsigned char c : text)
    if (c < '!') return 0;
  return marks;
}

void print_name(Dag name) {
  std::string_view text = names_symbol_text(name);
  std::size_t marks = assumption_marks(text);
  std::string_view body = text.substr(0, text.size() - marks);
  // The quotes are judged on the name without its marks. Inside a procedure they are written at
  // any depth; elsewhere the name must lie deeper than the quoting level of this print.
  bool quote = printer_name_needs_quotes(body) &&
               (static_cast<int>(printer.depth) > printer.quoting || printer.proc_depth > 0);
  write_atom_text(quote ? quoted(body, '`') : std::string(body));
  // The marks go after the closing quote and outside the atom, and are dropped without a trace
  // when the flag is off.
  if (printer.assumption_marks)
    for (std::size_t i = 0; i < marks; ++i) put('~');
}

void print_string(Dag s) {
  std::string_view text = names_symbol_text(s);
  // Display mode writes the bytes as they are, with neither quotes nor escapes.
  write_atom_text(printer.quoting == QUOTING_DISPLAY ? std::string(text) : quoted(text, '"'));
}

// ---- The DAG printer ----

void print(Dag d, int context);

void separator(const char* sep) {
  // A blank at the start of the separator or right after its first character goes through space()
  // instead of put(), so lineout handles it as a blank between items. ", " becomes a comma, then a
  // space() and no further text.
  if (sep[0] == '\0') return;
  if (sep[0] == ' ') {
    space();
    puts_text(sep + 1);
  } else if (sep[1] == ' ') {
    put(static_cast<unsigned char>(sep[0]));
    space();
    puts_text(sep + 2);
  } else {
    puts_text(sep);
  }
}

// The elements of an expression sequence (or the one expression that stands for it).
void print_elements(Dag seq, const char* sep, int context = PREC_NONE) {
  // A null sequence prints nothing, and a DAG that is no EXPSEQ counts as its one element, so
  // callers need not tell the forms apart.
  if (!seq) return;
  if (!has_type(seq, TAG_EXPSEQ)) {
    print(seq, context);
    return;
  }
  for (std::uint32_t i = 1; i < seq.length(); ++i) {
    if (i > 1) separator(sep);
    print(seq.op(i), context);
  }
}

void parenthesised(Dag d) {
  put('(');
  // No type has a precedence below PREC_NONE, so the inner print() does not ask for parentheses
  // again; that ends the recursion for printers that call this on their own DAG.
  print(d, PREC_NONE);
  put(')');
}

void print_integer(Dag d, int context) {
  if (d.tag() == TAG_INTNEG) {
    // Stricter than the precedence table: a negative integer already gets parentheses in a sum or
    // series context. print_sum passes PREC_NONE where it wants the bare sign, as in x-3.
    if (context >= PREC_SERIES) {
      parenthesised(d);
      return;
    }
    // Context -1 leaves the sign off.
    if (context != -1) put('-');
  }
  write_digits(magnitude_digits(d), -1);
}

std::int64_t decimal_digit_count(Dag integer) {
  std::int64_t n = integer_ndigits(integer);
  // Zero is printed as one digit, so its count must be 1 for the point to fall in the right place.
  return n == 0 ? 1 : n;
}

// FLOAT (mantissa, exponent), as stored; `unsigned_` leaves off a negative mantissa's sign.
void print_float(Dag f, int context, bool unsigned_) {
  Dag mantissa = f.op(1), exponent = f.op(2);
  bool negative = mantissa.tag() == TAG_INTNEG && !unsigned_;
  std::int64_t k = decimal_digit_count(mantissa);
  // More than two base-10000 words means an exponent of at least 10^8. It is written from its
  // digits, after a mantissa without a point, and never turned into a machine integer.
  if (exponent.length() - 1 > 2) {
    if (negative) put('-');
    write_digits(magnitude_digits(mantissa), -1);
    ++printer.atom_depth;  // the exponent stays joined to its `e`
    put('e');
    print_integer(exponent, PREC_NONE);
    --printer.atom_depth;
    return;
  }
  std::int64_t e = integer_to_int(exponent);
  // The point would fall outside the digits, so it goes before them and the exponent grows by
  // their number k. Mantissa 123 with exponent 5 prints as .123e8; mantissa 5 with exponent -3
  // prints as .5e-2.
  if (e > 0 || e < -k) {
    if (negative) put('-');
    write_digits(magnitude_digits(mantissa), k);
    ++printer.atom_depth;
    put('e');
    write_signed(e + k);
    --printer.atom_depth;
    return;
  }
  // print() adds no parentheses here, as a FLOAT ranks with calls. Without these, the base of
  // (-1.5)^2 would lose its sign to the whole power.
  if (negative && context > PREC_NEGATIVE) {
    parenthesised(f);
    return;
  }
  if (negative) put('-');
  // Here -k <= e <= 0, so -e is a valid place for the point: 123 with exponent -2 gives 1.23, with
  // -3 gives .123 and with 0 gives `123.`.
  write_digits(magnitude_digits(mantissa), -e);
}

void print_rational(Dag r, int context) {
  // A negative fraction needs parentheses in contexts where its product precedence would let it
  // pass, such as a sum. In a relation or a range it stays bare.
  if (is_negative_number(r) && context > PREC_RANGE) {
    parenthesised(r);
    return;
  }
  print(r.op(1), PREC_NONE);
  put('/');
  print(r.op(2), PREC_NONE);
}

// The magnitude of a negative exponent, for 1/x^2 and x/y^(1/2).
void print_magnitude(Dag x, int context) {
  switch (x.type()) {
    case INTNEG: write_digits(magnitude_digits(x), -1); return;
    case RATIONAL:
      // The parentheses are written by hand because print() on the whole number would bring the
      // sign back. With context PREC_POWER, -1/2 gives (1/2), since 9 is less than 10; a float
      // ranks at 11 and stays bare.
      if (precedence(RATIONAL) < context) put('(');
      write_digits(magnitude_digits(x.op(1)), -1);
      put('/');
      print(x.op(2), PREC_NONE);
      if (precedence(RATIONAL) < context) put(')');
      return;
    case FLOAT:
      if (precedence(FLOAT) < context) put('(');
      print_float(x, 0, true);
      if (precedence(FLOAT) < context) put(')');
      return;
    default: print(x, context);
  }
}

// A factor after the first of a product: *b, *b^e, /b, /b^e.
void print_later_factor(Dag base, Dag exponent) {
  // The factor pairs (x, 1), (y, 2) and (z, -1) after a first one give *x, *y^2 and /z. Base and
  // exponent of a power are printed at PREC_POWER, so a product under the slash comes out as
  // /(a*b) and a nested power gets parentheses from print_binary.
  if (is_one(exponent)) {
    put('*');
    print(base, PREC_PRODUCT);
  } else if (!is_negative_number(exponent)) {
    put('*');
    print(base, PREC_POWER);
    put('^');
    print(exponent, PREC_POWER);
  } else {
    put('/');
    print(base, PREC_POWER);
    if (!is_minus_one(exponent)) {
      put('^');
      print_magnitude(exponent, PREC_POWER);
    }
  }
}

void print_prod(Dag d, int context) {
  // The operands are (base, exponent) pairs from operand 1 on.
  std::uint32_t pairs = (d.length() - 1) / 2;
  for (std::uint32_t i = 0; i < pairs; ++i) {
    Dag base = d.op(2 * i + 1), exponent = d.op(2 * i + 2);
    if (i > 0) {
      print_later_factor(base, exponent);
    } else if (is_one(exponent)) {
      // A lone base with exponent 1 stands for the whole product, so it must obey the caller's
      // context. With more factors it is printed as a factor; 9 is PREC_PRODUCT.
      print(base, pairs == 1 ? context : 9);
    } else if (is_negative_number(exponent)) {
      // No factor stands before the slash, so a 1 does: (x, -1), (y, 1) prints as 1/x*y.
      put('1');
      put('/');
      print(base, PREC_POWER);
      if (!is_minus_one(exponent)) {
        put('^');
        print_magnitude(exponent, PREC_POWER);
      }
    } else {
      print(base, PREC_POWER);
      put('^');
      print(exponent, PREC_POWER);
    }
  }
}

// The factors of a term after its numeric coefficient: 3*x*y^2.
void print_term_factors(Dag term) {
  if (!has_type(term, TAG_PROD)) {
    put('*');
    print(term, PREC_PRODUCT);
    return;
  }
  // Every pair takes the later-factor form, the first one too, because the coefficient already
  // stands in front: 3 times x^(-1) gives 3/x and not 3*1/x.
  for (std::uint32_t i = 1; i + 1 < term.length(); i += 2)
    print_later_factor(term.op(i), term.op(i + 1));
}

void print_sum(Dag d, int context) {
  // The operands are (term, coefficient) pairs from operand 1 on; the pairs (x, 1), (y, -2) and
  // (3, -1) print as x-2*y-3.
  std::uint32_t pairs = (d.length() - 1) / 2;
  for (std::uint32_t i = 0; i < pairs; ++i) {
    Dag term = d.op(2 * i + 1), coefficient = d.op(2 * i + 2);
    if (is_minus_one(coefficient)) {
      put('-');
      // This context is tighter than a sum, so a nested sum keeps its parentheses, -(a+b), while a
      // product needs none, -x*y.
      print(term, PREC_NEGATIVE);
      continue;
    }
    if (is_one(coefficient)) {
      if (i == 0) {
        // A leading number takes context 0, so that -2+x does not begin with (-2). A lone term
        // with coefficient 1 stands for the whole sum and takes the caller's context; 7 is
        // PREC_SUM.
        print(term, pairs == 1 ? context : dag_is_number(term) ? 0 : 7);
      } else if (prints_own_sign(term)) {
        // The term's own minus joins it to what came before, as in x-3, so neither a `+` nor
        // parentheses are written.
        print(term, PREC_NONE);
      } else {
        put('+');
        print(term, PREC_SUM);
      }
      continue;
    }
    if (i == 0 || prints_own_sign(coefficient)) {
      print(coefficient, PREC_NONE);
    } else {
      put('+');
      print(coefficient, PREC_SUM);
    }
    print_term_factors(term);
  }
}

bool is_order_one(Dag d) {
  // Matches the call O(1) exactly: the name O with a sequence of one element, the integer 1.
  // Length 2 is the header word and that element.
  if (!has_type(d, TAG_FUNCTION) || !is_name_text(d.op(1), "O")) return false;
  Dag args = d.op(2);
  return has_type(args, TAG_EXPSEQ) && args.length() == 2 && is_one(args.op(1));
}

void print_series(Dag d) {
  // Operand 1 is what the powers are taken of; (coefficient, exponent) pairs follow, each exponent
  // a signed number in the word itself and not a reference. For x with (1, 0), (-1, 1) and (O(1),
  // 2) the text is series(1-1*x+O(x^2),x,2).
  Dag x = d.op(1);
  std::uint32_t len = d.length();
  std::uint32_t pairs = (len - 2) / 2;
  keyword("series");
  put('(');
  bool last_was_order = false;
  for (std::uint32_t i = 0; i < pairs; ++i) {
    Dag coefficient = d.op(2 + 2 * i);
    std::int32_t exponent = static_cast<std::int32_t>(d[3 + 2 * i]);
    bool order = is_order_one(coefficient);
    // A negative number or a negative multiple of one term is written bare, with its own sign;
    // anything else goes in parentheses and so needs the `+`, whatever sign it starts with.
    bool bare = is_negative_number(coefficient) ||
                (has_type(coefficient, TAG_SUM) && coefficient.length() == 3 && prints_own_sign(coefficient));
    if (i > 0 && (order || !bare)) put('+');
    if (order) {
      keyword("O");
      put('(');
    } else {
      // Context 9 is PREC_PRODUCT, so a sum as coefficient is bracketed before the `*x` that may
      // follow.
      print(coefficient, bare ? 0 : 9);
    }
    // Exponent 0 writes no power at all: the coefficient stands alone, and an order term becomes
    // O(1).
    if (exponent != 0) {
      if (!order) put('*');
      print(x, PREC_POWER);
    } else if (order) {
      put('1');
    }
    if (exponent > 1) {
      put('^');
      write_signed(exponent);
    } else if (exponent < 0) {
      puts_text("^(");
      write_signed(exponent);
      put(')');
    }
    if (order) put(')');
    last_was_order = order;
  }
  put(',');
  std::uint32_t name_at = 0;
  // When the powers are of a sum such as x-a, it is written as name=-(rest), here x=-(-a). The
  // first name with coefficient 1 is taken, and 0 means none was found, since operands start at 1.
  if (has_type(x, TAG_SUM))
    for (std::uint32_t i = 1; i + 1 < x.length() && name_at == 0; i += 2)
      if (has_type(x.op(i), TAG_NAME) && is_one(x.op(i + 1))) name_at = i;
  if (name_at != 0) {
    print(x.op(name_at), PREC_NONE);
    puts_text("=-");
    // The copy lacks the name and its coefficient, two words in all. It belongs to this function,
    // which gives it back after printing.
    Dag rest = dag_copy_without(x, name_at, 2);
    print(rest, PREC_ATOM);
    dag_free(rest, static_cast<std::int32_t>(rest.length()));
  } else {
    print(x, PREC_NONE);
  }
  // The last pair's O(1) is the trailing order; its exponent is the order, written so that the
  // text reads back as the same series.
  if (last_was_order) {
    put(',');
    write_signed(static_cast<std::int32_t>(d[len - 1]));
  }
  put(')');
}

void print_function(Dag d) {
  Dag head = d.op(1), args = d.op(2);
  if (is_name_text(head, "factorial")) {
    // The argument of `!` is printed as tightly as a call, so a sum or a negative integer gets
    // parentheses: (a+b)!.
    print(has_type(args, TAG_EXPSEQ) && args.length() == 2 ? args.op(1) : args, PREC_CALL);
    put('!');
    return;
  }
  // A head of a looser type, such as a sum, needs its parentheses: (a+b)(x).
  print(head, precedence(FUNCTION));
  if (is_absent(args) || has_type(args, TAG_EXPSEQ)) {
    put('(');
    print_elements(args, ",");
    put(')');
  } else {
    // The parentheses come from print() itself, because no precedence reaches this context.
    print(args, PREC_BEYOND_ALL);
  }
}

// DCOLON, POWER, the relations, RANGE, AND and OR: left, operator, right.
void print_binary(Dag d, int context) {
  int own = precedence(d.type());
  bool associates = d.type() == AND || d.type() == OR;
  // print() has already bracketed looser types, so equal precedence is what is left to settle.
  // Both (a^b)^c and a^(b^c) keep their parentheses, and so does a relation inside another; chains
  // of `and` or of `or` go without.
  if (!associates && context == own) {
    parenthesised(d);
    return;
  }
  const char* op = nullptr;
  switch (d.type()) {
    case DCOLON: op = "::"; break;
    case POWER: op = "^"; break;
    case EQUATION: op = "="; break;
    case INEQUAT: op = "<>"; break;
    case LESSEQ: op = "<="; break;
    case LESSTHAN: op = "<"; break;
    case RANGE: op = ".."; break;
    case AND: op = "and"; break;
    case OR: op = "or"; break;
    default: break;
  }
  print(d.op(1), own);
  if (d.type() == DCOLON || d.type() == POWER) {
    keyword(op);  // a line break inside :: would make two colons of it
  } else {
    space();
    keyword(op);
    space();
  }
  print(d.op(2), own);
}

void print_catenate(Dag d) {
  Dag left = d.op(1), right = d.op(2);
  switch (left.type()) {
    // A string is a catenation's left part in the grammar too: ("a").b would not read back.
    case NAME:
    case STRING:
    case TABLEREF:
    case CATENATE:
    case FUNCTION:
    case LOCAL:
    // Context -1 is below every precedence, so the types listed print bare. Others are bracketed,
    // as in a.(b+c).
    case PARAM: print(left, -1); break;
    default: parenthesised(left);
  }
  put('.');
  switch (right.type()) {
    case INTPOS:
    case NAME:
    case LOCAL:
    case PARAM: print(right, -1); break;
    default: parenthesised(right);
  }
}

void print_expseq(Dag d, int context) {
  // Takes back the level that print() added, so a name in a sequence is quoted by the same rule as
  // one standing alone.
  --printer.depth;
  if (d.length() == 2)
    print(d.op(1), context);
  else
    print_elements(d, ", ");
  ++printer.depth;
}

void print_bracketed(Dag d, char open, char close) {
  put(open);
  print_elements(d.op(1), ", ");
  put(close);
}

// The EXPSEQ of a procedure's locals: the slot holds it, or a one-operand LIST around it.
Dag proc_locals(Dag proc) {
  Dag locals = proc.op(PROC_LOCALS);
  if (has_type(locals, TAG_LIST) && locals.length() == 2) return locals.op(1);
  return locals;
}

std::uint32_t element_count(Dag seq) {
  if (is_absent(seq)) return 0;
  return has_type(seq, TAG_EXPSEQ) ? seq.length() - 1 : 1;
}

// i runs from 1 to element_count(seq); it is ignored when seq is a single expression.
Dag element(Dag seq, std::uint32_t i) { return has_type(seq, TAG_EXPSEQ) ? seq.op(i) : seq; }

void print_indexed(const char* prefix, std::int64_t index) {
  keyword(prefix);
  put('[');
  write_signed(index);
  put(']');
}

void print_local(Dag d) {
  std::int32_t i = static_cast<std::int32_t>(d[1]);
  if (printer.proc_depth > 0) {
    Dag locals = proc_locals(printer.proc);
    // An index outside 1 to the number of locals falls back to loc[i], as does a local printed
    // outside a procedure.
    if (i >= 1 && static_cast<std::uint32_t>(i) <= element_count(locals)) {
      print(element(locals, static_cast<std::uint32_t>(i)), PREC_NONE);
      return;
    }
  }
  print_indexed("loc", i);
}

void print_param(Dag d) {
  std::int32_t i = static_cast<std::int32_t>(d[1]);
  // Zero and the negative values -1 and -2 are the built-in words, which need no procedure around
  // them; positive ones number the parameters.
  switch (i) {
    case 0: keyword("nargs"); return;
    case -1: keyword("args"); return;
    case -2: keyword("procname"); return;
    default: break;
  }
  if (printer.proc_depth > 0) {
    Dag params = printer.proc.op(PROC_PARAMS);
    if (i >= 1 && static_cast<std::uint32_t>(i) <= element_count(params)) {
      Dag p = element(params, static_cast<std::uint32_t>(i));
      // The body uses a typed parameter by its name alone: for n::integer only n is printed.
      print(has_type(p, TAG_DCOLON) ? p.op(1) : p, PREC_NONE);
      return;
    }
  }
  print_indexed("args", i);
}

void print_lexical(Dag d) {
  std::int32_t i = static_cast<std::int32_t>(d[1]);
  // The smallest 32-bit value is kept out because -i would overflow for it.
  if (printer.proc_depth > 0 && i != INT32_MIN) {
    Dag table = printer.proc.op(PROC_LEXICAL);
    // The table holds pairs, and |i| selects the second member of its pair: i = -2 gives operand
    // 4. Index 0 gives position 0 and fails the range test below.
    std::uint64_t position = 2 * static_cast<std::uint64_t>(i < 0 ? -i : i);
    if (has_type(table, TAG_EXPSEQ) && position >= 2 && position < table.length()) {
      Dag entry = table.op(static_cast<std::uint32_t>(position));
      std::uint32_t t = entry ? entry.type() : 0;
      // Such an entry is an index into another procedure's names. Printed here it would be looked
      // up in this one, so the first member of the pair is printed in its place.
      if (t == LOCAL || t == PARAM || t == LEXICAL)
        entry = table.op(static_cast<std::uint32_t>(position - 1));
      print(entry, PREC_NONE);
      return;
    }
  }
  print_indexed("lex", i);
}

void print_part(const char* word, Dag items) {
  keyword(word);
  space();
  print_elements(items, ", ");
  separator("; ");
}

// The remember table after a procedure assigned to a name: ; f(1) := 2.
void print_remember_entries(Dag name, Dag table) {
  if (!has_type(table, TAG_HASHTAB)) return;
  for (std::uint32_t b = 1; b < table.length(); ++b) {
    Word bucket = table[b];
    if (bucket == 0) continue;
    // A nonzero table word is the index of a bucket in the DAG heap. Its first word is skipped,
    // then key and value words follow in turn until a zero key.
    for (Word pair = bucket + 1; dag_base[pair] != 0; pair += 2) {
      Dag key(dag_base[pair]), value(dag_base[pair + 1]);
      separator("; ");
      print(name, PREC_CALL);
      // A key of this type carries an index for the name as its left side, which gives the form
      // f[a](1) := 2.
      if (has_type(key, TAG_DCOLON)) {
        put('[');
        print_elements(key.op(1), ",");
        put(']');
        key = key.op(2);
      }
      put('(');
      print_elements(key, ",");
      put(')');
      space();
      keyword(":=");
      space();
      print(value, PREC_NONE);
    }
  }
}

void print_body(Dag body) {
  if (is_absent(body)) return;
  print(body, PREC_NONE);
  // The blank belongs to the body, so an empty body does not leave two blanks before the closing
  // keyword.
  space();
}

void print_proc(Dag d) {
  // The outermost procedure alone takes the pending name. It is cleared at once, so a procedure
  // nested in this one cannot take it as its own.
  Dag remember_name = printer.proc_depth == 0 ? printer.pending_name : DAG_NULLREF;
  printer.pending_name = DAG_NULLREF;
  // Kept for the way out: after a nested procedure, LOCAL and PARAM must again be looked up in the
  // enclosing one.
  Dag outer = printer.proc;
  printer.proc = d;
  ++printer.proc_depth;

  keyword("proc");
  space();
  put('(');
  print_elements(d.op(PROC_PARAMS), ", ");
  put(')');
  space();
  Dag locals = proc_locals(d);
  if (!is_absent(locals)) print_part("local", locals);
  if (!is_absent(d.op(PROC_GLOBALS))) print_part("global", d.op(PROC_GLOBALS));
  Dag options = d.op(PROC_OPTIONS);
  if (!is_absent(options)) print_part(element_count(options) == 1 ? "option" : "options", options);
  if (!is_absent(d.op(PROC_DESCRIPTION))) print_part("description", d.op(PROC_DESCRIPTION));
  print_body(d.op(PROC_BODY));
  keyword("end");

  --printer.proc_depth;
  printer.proc = outer;
  // Comes after the depth and the outer procedure are back, because the entries are statements of
  // their own after `end` and not part of the body.
  if (remember_name) print_remember_entries(remember_name, d.op(PROC_REMEMBER));
}

void print_hashtab(Dag table) {
  put('[');
  bool first = true;
  for (std::uint32_t b = 1; b < table.length(); ++b) {
    Word bucket = table[b];
    if (bucket == 0) continue;
    for (Word pair = bucket + 1; dag_base[pair] != 0; pair += 2) {
      if (!first) put(',');
      first = false;
      parenthesised(Dag(dag_base[pair]));
      put('=');
      Dag value(dag_base[pair + 1]);
      // An absent value would print as nothing and leave `(key)=` without a right side.
      if (is_absent(value))
        keyword("NULL");
      else
        print(value, PREC_RELATION);
    }
  }
  put(']');
}

void print_table(Dag d) {
  Dag indexing = d.op(1), bounds = d.op(2), entries = d.op(3);
  // Bounds given as the name false mark a table; anything else there, even null, prints as an
  // array.
  bool plain = is_name_text(bounds, "false");
  keyword(plain ? "table" : "array");
  put('(');
  if (!is_absent(indexing)) {
    print(indexing, PREC_NONE);
    put(',');
  }
  if (!is_absent(bounds) && !plain) {
    print(bounds, PREC_NONE);
    put(',');
  }
  print(entries, PREC_NONE);
  put(')');
}

// HFARRAY: word 1 is the word index of element 0 in the heap region, word 2 the element count,
// then (lower, upper) per dimension.
void print_hfarray_elements(const Word* data, Dag d, std::uint32_t dim, std::uint32_t rank,
                            std::uint64_t* next) {
  std::int64_t low = static_cast<std::int32_t>(d[3 + 2 * dim]);
  std::int64_t high = static_cast<std::int32_t>(d[4 + 2 * dim]);
  put('[');
  for (std::int64_t i = low; i <= high; ++i) {
    if (i > low) put(',');
    if (dim + 1 < rank) {
      // The recursion goes one dimension deeper for each index, so the last dimension runs
      // fastest. *next is shared by all levels: for 1..2, 1..2 the elements 0 to 3 give
      // [[e0,e1],[e2,e3]].
      print_hfarray_elements(data, d, dim + 1, rank, next);
      continue;
    }
    double v;
    // Each element takes two words. It is copied bytewise because a word address need not be
    // aligned for a double.
    std::memcpy(&v, data + 2 * (*next)++, sizeof v);
    if (std::isnan(v)) {
      keyword("undefined");
    } else if (std::isinf(v)) {
      keyword(v > 0 ? "infinity" : "-infinity");
    } else {
      char text[40];
      std::snprintf(text, sizeof text, "%0.*g", 15, v);
      write_atom_text(text);
    }
  }
  put(']');
}

void print_hfarray(Dag d) {
  std::uint32_t rank = (d.length() - 3) / 2;
  keyword("hfarray");
  put('(');
  std::uint64_t count = 1;
  for (std::uint32_t dim = 0; dim < rank; ++dim) {
    std::int64_t low = static_cast<std::int32_t>(d[3 + 2 * dim]);
    std::int64_t high = static_cast<std::int32_t>(d[4 + 2 * dim]);
    write_signed(low);
    keyword("..");
    write_signed(high);
    put(',');
    // An upper bound below the lower one makes the count 0, and it stays 0 for the remaining
    // dimensions.
    count = high < low ? 0 : count * static_cast<std::uint64_t>(high - low + 1);
  }
  // Elements only when the bounds and the stored count agree, so nothing is read past the storage.
  if (rank > 0 && d[1] != 0 && count == d[2] && count > 0) {
    std::uint64_t next = 0;
    print_hfarray_elements(dag_base + d[1], d, 0, rank, &next);
  }
  put(')');
}

bool is_protected_name(Dag name) {
  if (!has_type(name, TAG_NAME)) return false;
  Dag attributes = names_symbol_attributes(name);
  // True when the attribute is just the name `protected`; a sequence that merely contains it does
  // not count.
  return is_name_text(attributes, "protected");
}

void print_assign(Dag d) {
  Dag left = d.op(1), right = d.op(2);
  bool outside = printer.proc_depth == 0;
  // The surrounding unprotect and protect calls let the text be read back although the name is
  // protected. Inside a procedure the assignment is part of the body and is printed alone.
  bool protect = outside && is_protected_name(left);
  if (protect) {
    puts_text("unprotect('");
    print(left, PREC_NONE);
    puts_text("'); ");
  }
  print(left, PREC_NONE);
  space();
  keyword(":=");
  space();
  // A name assigned to itself is printed as x := 'x'; without the quotes the right side would be
  // evaluated on reading back.
  if (left == right && printer.quoting == QUOTING_ALWAYS) {
    put('\'');
    print(right, PREC_NONE);
    put('\'');
  } else if (has_type(right, TAG_PROC)) {
    // Hands the name to print_proc, which needs it to write the remember table after the
    // procedure.
    printer.pending_name = left;
    print(right, PREC_NONE);
    printer.pending_name = DAG_NULLREF;
  } else {
    print(right, PREC_NONE);
  }
  if (!outside) return;
  if (protect) {
    puts_text("; protect('");
    print(left, PREC_NONE);
    puts_text("')");
  } else if (printer.attributes && has_type(left, TAG_NAME) &&
             !is_absent(names_symbol_attributes(left))) {
    puts_text("; setattribute(");
    print(left, PREC_NONE);
    put(',');
    print(names_symbol_attributes(left), PREC_NONE);
    put(')');
  }
}

void print_for(Dag d) {
  bool first = true;
  // Writes a blank before each clause but the first, so the loop text does not begin with one
  // whichever clauses are left out.
  auto clause = [&](const char* word, Dag value) {
    if (!first) space();
    first = false;
    keyword(word);
    space();
    print(value, PREC_NONE);
  };
  if (!is_absent(d.op(FOR_VARIABLE))) clause("for", d.op(FOR_VARIABLE));
  Dag body;
  if (d.length() == FOR_IN_LENGTH) {
    clause("in", d.op(FOR_IN_EXPR));
    if (!is_name_text(d.op(FOR_IN_WHILE), "true")) clause("while", d.op(FOR_IN_WHILE));
    body = d.op(FOR_IN_BODY);
  } else {
    // Parts equal to their defaults are left out: a loop from 1 by 1 to 10 with condition true
    // prints as `for i to 10 do ... od`, and one with no clause at all begins with `do`.
    if (!is_one(d.op(FOR_FROM))) clause("from", d.op(FOR_FROM));
    if (!is_one(d.op(FOR_BY))) clause("by", d.op(FOR_BY));
    if (!is_absent(d.op(FOR_TO))) clause("to", d.op(FOR_TO));
    if (!is_name_text(d.op(FOR_WHILE), "true")) clause("while", d.op(FOR_WHILE));
    body = d.op(FOR_BODY);
  }
  if (!first) space();
  keyword("do");
  space();
  print_body(body);
  keyword("od");
}

// Each branch is followed by its blank (print_body), so the keywords line up with one blank.
void print_if(Dag d) {
  std::uint32_t n = d.length() - 1;
  // The operands are condition and branch in turn. An odd number of them leaves a last one without
  // a partner, the else branch: three operands print as if 1 then 2 else 3.
  for (std::uint32_t i = 1; i + 1 <= n; i += 2) {
    keyword(i == 1 ? "if" : "elif");
    space();
    print(d.op(i), PREC_NONE);
    space();
    keyword("then");
    space();
    print_body(d.op(i + 1));
  }
  if (n % 2 == 1) {
    keyword("else");
    space();
    print_body(d.op(n));
  }
  keyword("fi");
}

void print_keyword_operand(const char* word, Dag d) {
  keyword(word);
  space();
  print(d.op(1), PREC_NONE);
}

void print_statseq(Dag d) {
  for (std::uint32_t i = 1; i < d.length(); ++i) {
    if (i > 1) separator("; ");
    print(d.op(i), PREC_NONE);
  }
}

void print_debug(Dag d) {
  keyword("DEBUG");
  put('(');
  for (std::uint32_t i = 1; i < d.length(); ++i) {
    if (i > 1) space();
    print(d.op(i), PREC_NONE);
  }
  put(')');
}

bool carries_attributes(Dag d) {
  // The attributes are an extra last word that not every such DAG has, so the length is tested
  // before the word is read; a zero there means none.
  switch (d.type()) {
    case FLOAT:
    case TABLEREF:
    case FUNCTION: return d.length() == 4 && d[3] != 0;
    case LIST:
    case SET: return d.length() == 3 && d[2] != 0;
    default: return false;
  }
}

// Expects print() to have compared precedence and context already. A type without a case here ends
// the print with a kernel error.
void print_by_type(Dag d, int context) {
  switch (d.type()) {
    case INTNEG:
    case INTPOS: print_integer(d, context); return;
    case RATIONAL: print_rational(d, context); return;
    case FLOAT: print_float(d, context, false); return;
    case STRING: print_string(d); return;
    case NAME: print_name(d); return;
    case TABLEREF:
      print(d.op(1), PREC_CALL);
      put('[');
      print_elements(d.op(2), ",");
      put(']');
      return;
    case DCOLON:
    case POWER:
    case EQUATION:
    case INEQUAT:
    case LESSEQ:
    case LESSTHAN:
    case RANGE:
    case AND:
    case OR: print_binary(d, context); return;
    case CATENATE: print_catenate(d); return;
    case PROD: print_prod(d, context); return;
    case SUM: print_sum(d, context); return;
    case SERIES: print_series(d); return;
    case FUNCTION: print_function(d); return;
    case UNEVAL:
      put('\'');
      print(d.op(1), PREC_NONE);
      put('\'');
      return;
    case NOT:
      keyword("not");
      space();
      print(d.op(1), PREC_NOT);
      return;
    case EXPSEQ: print_expseq(d, context); return;
    case LIST: print_bracketed(d, '[', ']'); return;
    case SET: print_bracketed(d, '{', '}'); return;
    case LOCAL: print_local(d); return;
    case PARAM: print_param(d); return;
    case LEXICAL: print_lexical(d); return;
    case PROC: print_proc(d); return;
    case TABLE: print_table(d); return;
    case HASHTAB: print_hashtab(d); return;
    case HFARRAY: print_hfarray(d); return;
    case ASSIGN: print_assign(d); return;
    case FOR: print_for(d); return;
    case IF: print_if(d); return;
    case READ: print_keyword_operand("read", d); return;
    case SAVE: print_keyword_operand("save", d); return;
    case STATSEQ: print_statseq(d); return;
    case DEBUG: print_debug(d); return;
    default: kernel_error(msg::unprintable);
  }
}

struct DepthScope {
  DepthScope() {
    // Stops deep or endless nesting before the machine stack runs out. When this raises an error
    // the destructor does not run, and the raised count is put right by run_print, which restores
    // the whole state.
    if (++printer.depth > PRINT_DEPTH_MAX || error_recursion_limit_reached()) kernel_error(msg::print_too_deep);
  }
  ~DepthScope() { --printer.depth; }
};

void print(Dag d, int context) {
  if (!d) return;
  // A DAG of the header word alone has no content to print. Tested before precedence, or an empty
  // sequence in a tight context would come out as ().
  if (d.length() == 1) {
    if (d.tag() == TAG_STOP) keyword("quit");
    return;
  }
  if (precedence(d.type()) < context) {
    parenthesised(d);
    return;
  }
  // Entered after the parenthesis test, so a bracketed DAG counts as one level and not two:
  // parenthesised() calls print() again.
  DepthScope scope;
  if (printer.attributes && carries_attributes(d)) {
    // The value's own printing never reads its attributes word.
    keyword("setattribute");
    put('(');
    // The brackets of the setattribute call already enclose the value, so it needs none for the
    // caller's context.
    print_by_type(d, PREC_NONE);
    put(',');
    print(d.op(d.length() - 1), PREC_NONE);
    put(')');
    return;
  }
  print_by_type(d, context);
}

void printer_break_hook() {
  // Handed to lineout_set as the break hook. The backslash marks a break inside an item as a
  // continuation; display output, meant for reading, goes without it.
  if (printer.atom_depth > 0 && printer.quoting <= QUOTING_DISPLAY - 1) lineout_backslash();
}

void printer_error_hook(const char* message) {
  if (printer.hook_reported) return;
  printer.hook_reported = true;
  lineout_error(message);
}

// Sets up one print and runs it under its own catcher.
template <class Body>
void run_print(PutCharFn put_char, OutputErrorFn on_error, int width, unsigned flags,
               void* user_data, Body body) {
  // The state of a print this one runs inside (from an error callback) comes back afterwards.
  struct Restore {
    // Copied when `restore` is constructed, which must stay ahead of the reset below.
    PrinterState saved = printer;
    std::optional<ErrorHookScope> hook;
    ~Restore() { printer = saved; }
  } restore;
  printer = PrinterState{};
  // Display wins when both quoting flags are given.
  printer.quoting = (flags & PRINT_DISPLAY)         ? QUOTING_DISPLAY
                    : (flags & PRINT_NESTED_QUOTES) ? QUOTING_NESTED
                                                    : QUOTING_ALWAYS;
  printer.attributes = (flags & PRINT_ATTRIBUTES) != 0;
  printer.assumption_marks = (flags & PRINT_ASSUMPTION_MARKS) != 0;
  // lineout gets one column less than the caller's width, and 0 for a width of 1 or less.
  lineout_set(put_char, on_error, printer_break_hook, width > 1 ? width - 1 : 0, user_data);
  // Installed after lineout_set, because the hook reports through lineout_error, which must by
  // then belong to this print's callbacks.
  restore.hook.emplace(printer_error_hook);
  FrameScope frame;
  try {
    body();
  } catch (const KernelUnwind& unwind) {
    // An error the caller has been told of through on_error ends here, and the print just stops.
    // Other unwinds, and errors that did not pass through the hook, go on to the caller.
    if (unwind.code != UNWIND_ERROR || !printer.hook_reported) throw;
  }
}

}  // namespace

bool printer_name_needs_quotes(std::string_view text) {
  if (text.empty()) return true;
  // Reserved words are short words of lower-case letters: other names need neither the copy nor
  // the lookup, which a long print makes for every name it writes.
  constexpr std::size_t RESERVED_WORD_BOUND = 16;
  // Words of 2 to 15 characters are looked up, which leaves room in the 16-byte buffer for the
  // terminator added below.
  if (text.size() >= 2 && text.size() < RESERVED_WORD_BOUND && text[0] >= 'a' && text[0] <= 'z') {
    char word[RESERVED_WORD_BOUND];
    text.copy(word, text.size());
    word[text.size()] = '\0';
    if (lex_is_reserved_word(word)) return true;
  }
  unsigned char first = static_cast<unsigned char>(text[0]);
  // The first character decides which ones may follow. After a letter or `_` these are letters,
  // digits, `_` and `%`, so x1 goes bare while `a b` needs quotes.
  if (lex_is_letter(first) || first == '_')
    return !all_of(text, 1,
                   [](int c) { return lex_is_letter(c) || lex_is_digit(c) || c == '_' || c == '%'; });
  if (first == '%')
    return !all_of(text, 1, [](int c) {
      return lex_is_letter(c) || lex_is_digit(c) || c == '_' || c == '$' || c == '%' || c == '?';
    });
  if (first == '~')
    return !all_of(text, 1,
                   [](int c) { return lex_is_letter(c) || lex_is_digit(c) || c == '$' || c == '_'; });
  // Names that begin with anything else, a digit for instance, need quotes whatever follows.
  return true;
}

void print_linear(Dag d, PutCharFn put_char, OutputErrorFn on_error, int width, unsigned flags,
                  void* user_data) {
  run_print(put_char, on_error, width, flags, user_data, [d] { print(d, PREC_NONE); });
}

void print_linear_seq(Dag d, const char* sep, PutCharFn put_char, OutputErrorFn on_error, int width,
                      unsigned flags, void* user_data) {
  // A null separator counts as an empty one, so the operands run together.
  if (sep == nullptr) sep = "";
  run_print(put_char, on_error, width, flags, user_data, [d, sep] {
    if (!d) return;
    // Types whose operands are not all references print as one item.
    switch (d.type()) {
      case INTNEG:
      case INTPOS:
      case STRING:
      case NAME:
      case LOCAL:
      case PARAM:
      case LEXICAL:
      case SERIES:
      case HFARRAY:
      case HASH:
      case HASHTAB:
      case GARBAGE:
      case FOREIGN: print(d, PREC_NONE); return;
      default: break;
    }
    // Each operand is printed as an item of its own at depth 1, and the enclosing DAG adds
    // nothing: a list given here shows its elements without the square brackets.
    for (std::uint32_t i = 1; i < d.length(); ++i) {
      if (i > 1) separator(sep);
      print(d.op(i), PREC_NONE);
    }
  });
}
