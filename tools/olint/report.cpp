// olint's reports: line wrapping with hanging indents, the expression printer, report contents.
#include "tools/olint/report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/olint/nametables.h"
#include "tools/olint/numbers.h"
#include "tools/olint/run.h"
#include "tools/olint/simplify.h"

namespace {

// Counts columns including the indent. start_line and add subtract the blanks already written from
// it, so at indent 2 the first line has 77 columns for text and a wrapped one 73.
constexpr std::size_t REPORT_WIDTH = 79;
constexpr int CONTINUATION_INDENT = 4;
constexpr int LEVEL_SHOWS_ALL = 3;
constexpr int LEVEL_USAGE_LISTS = 4;
// A largest count of exactly 999 stands for no upper bound. range_text tests for equality, so the
// argument ranges it is given must use this same value.
constexpr long UNLIMITED_ARGUMENTS = 999;

// ---- The report writer ----

struct Writer {
  // Text that is pending and not yet written. The blanks of the indent have already gone to the
  // output and are not part of it, which is why width is smaller than REPORT_WIDTH for indented
  // lines.
  std::string line;
  int indent = 0;
  int continuation = CONTINUATION_INDENT;
  // Room for the pending text on the current output line. It shrinks once at the first wrap, when
  // the continuation indent is added, and start_line sets it afresh.
  std::size_t width = REPORT_WIDTH;
};

// The one line under construction, shared by all report functions. Calls must come as start_line,
// any number of add, then end_line; lines cannot be nested, because start_line drops whatever is
// still pending.
Writer writer;

void put_blanks(int n) {
  for (int i = 0; i < n; ++i) std::fputc(' ', olint_run.output);
}

// Writes the indent at once but holds back the text. The indent plus the continuation must stay
// below REPORT_WIDTH, since the widths are unsigned and a negative difference would wrap to a huge
// number.
void start_line(int indent) {
  put_blanks(indent);
  writer.line.clear();
  writer.indent = indent;
  writer.continuation = CONTINUATION_INDENT;
  writer.width = REPORT_WIDTH - static_cast<std::size_t>(indent);
}

std::string trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Appends text and writes out full lines while the pending text is too long. What fits stays
// pending, so a line built from several calls wraps as one text. A newline counts as a break only
// when the line is over-long and the text just added contains one; otherwise it stays in the line
// as an ordinary character.
void add(const std::string& text) {
  writer.line += text;
  bool had_newline = text.find('\n') != std::string::npos;
  while (writer.line.size() > writer.width) {
    std::size_t cut, skip = 0;
    std::size_t newline = had_newline ? writer.line.find('\n') : std::string::npos;
    if (newline != std::string::npos) {
      cut = newline;
      skip = 1;
    } else {
      // The search may hit a blank at index width itself. With width 79 and a blank at 79, the cut
      // is 80 and trimming leaves 79 characters, which just fits. Without a blank the text is
      // split at width. The cut is at least 1 either way, so the loop advances.
      std::size_t blank = writer.line.rfind(' ', writer.width);
      cut = blank == std::string::npos ? writer.width : blank + 1;
    }
    // Only pieces cut off by wrapping are trimmed. The remainder goes out untrimmed in end_line,
    // so trailing blanks of a message survive there.
    std::fputs(trimmed(writer.line.substr(0, cut)).c_str(), olint_run.output);
    std::fputc('\n', olint_run.output);
    put_blanks(writer.indent + writer.continuation);
    writer.line.erase(0, cut + skip);
    writer.width = REPORT_WIDTH - static_cast<std::size_t>(writer.indent + writer.continuation);
  }
}

// Writes the remainder even when it is empty, so each start_line and end_line pair yields at least
// one output line.
void end_line() {
  std::fputs(writer.line.c_str(), olint_run.output);
  std::fputc('\n', olint_run.output);
  writer.line.clear();
}

void line_of_text(int indent, const std::string& text) {
  start_line(indent);
  add(text);
  end_line();
}

bool interactive() { return olint_input_is_terminal(); }

// Begins with its own blank and is empty for terminal input, so callers append it directly after a
// word without testing for either case.
std::string line_note(long line) { return interactive() ? "" : " on line " + std::to_string(line); }

// ---- The expression printer ----

int walk_depth = 0;

// length() counts the header word, so a one-digit integer has length 2 and its digit in word 1.
bool is_one(Obj x) { return x.type() == INTPOS && x.length() == 2 && x[1] == 1; }
// An INTNEG stores its magnitude, so minus one also has the digit 1 and differs from one by its
// type alone.
bool is_minus_one(Obj x) { return x.type() == INTNEG && x.length() == 2 && x[1] == 1; }

// Higher numbers bind tighter. print compares them with the context its caller passes, so the
// literal contexts 7 to 12 used in the printing functions refer to this table and must change with
// it. Types left to the default get 0 and are parenthesised in any context above 0.
int precedence(Obj x) {
  switch (x.type()) {
    case OR: return 1;
    case AND: return 2;
    case NOT: return 3;
    case EQUATION:
    case INEQUAT:
    case LESSEQ:
    case LESSTHAN:
    case HASH: return 4;
    case RANGE: return 5;
    case SERIES: return 6;
    case SUM: return 7;
    case INTNEG: return 8;
    case RATIONAL:
    case PROD: return 9;
    case POWER: return 10;
    case FLOAT:
    case TABLEREF:
    case DCOLON:
    case FUNCTION: return 11;
    case INTPOS:
    case STRING:
    case NAME:
    case CATENATE:
    case LIST:
    case LOCAL:
    case PARAM:
    case PROC:
    case SET: return 12;
    default: return 0;
  }
}

// strict: an operand of a non-associative operator, parenthesised also at equal precedence.
void print(Obj x, int context, std::string& out, bool strict = false);

// Accepts a null handle, which prints nothing, and a single object in place of a sequence, which
// prints without separators. Operands are numbered from 1, and length() includes the header, hence
// the strict upper bound.
void print_joined(Obj sequence, const char* separator, std::string& out) {
  if (!sequence) return;
  if (sequence.type() != EXPSEQ) {
    print(sequence, 0, out);
    return;
  }
  for (std::uint32_t i = 1; i < sequence.length(); ++i) {
    if (i > 1) out += separator;
    print(sequence.op(i), 0, out);
  }
}

// Control characters become two visible characters, so byte 10 in a name prints as a backslash and
// n. This also keeps names from bringing real newlines into add, which would break lines at them.
std::string escaped(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case 7: out += "\\a"; break;
      case 8: out += "\\b"; break;
      case 9: out += "\\t"; break;
      case 10: out += "\\n"; break;
      case 11: out += "\\v"; break;
      case 12: out += "\\f"; break;
      case 13: out += "\\r"; break;
      case 27: out += "\\e"; break;
      default: out += *p;
    }
  }
  return out;
}

// With strict set, an operand of equal precedence is parenthesised on both sides, so both (a ** b)
// ** c and a ** (b ** c) keep their grouping. Without it, as for and and or, nested operands of
// the same kind print flat.
void print_infix(Obj x, const char* op, int context_of_operands, std::string& out, bool strict = false) {
  print(x.op(1), context_of_operands, out, strict);
  out += op;
  print(x.op(2), context_of_operands, out, strict);
}

// Uses point form when the exponent is between minus the number of digits and 0. Mantissa 314
// gives 3.14 for exponent -2, 0.314 for -3 and 314. for 0. Exponent -5 would need extra zeros and
// prints as Float(314,-5).
void print_float(Obj x, std::string& out) {
  Obj mantissa = x.op(1), exponent = x.op(2);
  std::string digits = olint_integer_decimal(mantissa);
  // An exponent of more than two digit words is far outside the point form.
  long e = 1;
  // An exponent that fails this test leaves e at its starting value 1, which is outside the point
  // range and so selects the Float( form.
  if (olint_is_integer(exponent) && exponent.length() <= 3) {
    // Digit words are stored with the lowest first, so the second one is worth DIGIT_BASE times
    // its value. Word 2 may be read only when the length is 3.
    e = static_cast<long>(exponent[1]) + (exponent.length() == 3 ? static_cast<long>(exponent[2]) * DIGIT_BASE : 0);
    if (exponent.type() == INTNEG) e = -e;
  }
  if (e <= 0 && e >= -static_cast<long>(digits.size())) {
    // Here e is zero or negative, so this is the digit count plus e: 3 digits and e = -2 put the
    // point after 1 digit. The digits carry no sign, which is why it is added separately.
    std::size_t point = digits.size() - static_cast<std::size_t>(-e);
    if (mantissa.type() == INTNEG) out += "-";
    if (point == 0) out += "0";
    out += digits.substr(0, point) + "." + digits.substr(point);
    return;
  }
  out += "Float(";
  print(mantissa, 0, out);
  out += ",";
  print(exponent, 0, out);
  out += ")";
}

// Operands come in pairs of term and coefficient. The pairs (x,1), (y,-1), (z,3) print as x-y+3*z.
// Other negative coefficients keep the plus and get parentheses from print, so (y,-2) after x
// gives x+(-2)*y.
void print_sum(Obj x, std::string& out) {
  for (std::uint32_t i = 1; i + 1 < x.length(); i += 2) {
    Obj term = x.op(i), coefficient = x.op(i + 1);
    if (is_minus_one(coefficient)) {
      out += "-";
      // Context 8 is one above a sum, so a sum after the minus is parenthesised and its inner
      // signs keep their meaning. A product still prints bare.
      print(term, 8, out);
      continue;
    }
    if (i > 1) out += "+";
    if (is_one(coefficient)) {
      print(term, 7, out);
    } else {
      print(coefficient, 9, out);
      out += "*";
      print(term, 9, out);
    }
  }
}

// Operands come in pairs of factor and exponent. The pairs (x,2), (y,-1), (z,-3) print as
// x**2/y/z**3. A leading negative exponent needs the 1, so (x,-1), (y,1) gives 1/x*y.
void print_product(Obj x, std::string& out) {
  for (std::uint32_t i = 1; i + 1 < x.length(); i += 2) {
    Obj factor = x.op(i), exponent = x.op(i + 1);
    if (exponent.type() == INTNEG) {
      out += i == 1 ? "1/" : "/";
      // Context 10 is one above a product, so a product in the denominator is parenthesised:
      // a/(b*c) must not become a/b*c.
      print(factor, 10, out);
      if (!is_minus_one(exponent)) {
        out += "**";
        print(olint_absolute(exponent), 11, out);
      }
      continue;
    }
    if (i > 1) out += "*";
    if (is_one(exponent)) {
      print(factor, 9, out);
    } else {
      // Context 11 parenthesises sums, products and powers used as a base, and the same context
      // below does so for exponents, so a rational exponent prints as x**(1/2).
      print(factor, 11, out);
      out += "**";
      print(exponent, 11, out);
    }
  }
}

void print_procedure(Obj x, std::string& out) {
  out += "proc (";
  print_joined(x.op(1), ", ", out);
  out += ") ";
  Obj locals = x.op(2);
  // The locals may be wrapped in a list; its first operand is then the sequence of names. The
  // local and options parts are left out altogether when there is nothing to name.
  if (locals.type() == LIST) locals = locals.op(1);
  if (locals && !olint_is_null(locals)) {
    out += "local ";
    print_joined(locals, ", ", out);
    out += "; ";
  }
  if (x.op(3) && !olint_is_null(x.op(3))) {
    out += "options ";
    print_joined(x.op(3), ", ", out);
    out += "; ";
  }
  print(x.op(5), 0, out);
  out += " end";
}

void print_loop(Obj x, std::string& out) {
  out += "for ";
  if (!olint_is_null(x.op(1))) print(x.op(1), 0, out);
  Obj body;
  // Length 7 is the header and six operands: variable, from, by, to, while, body. The other form
  // has four: variable, the object looped over, while, body. Clauses with default values, such as
  // from 1, by 1 and while true, are omitted, so a loop written with from 1 to 5 prints only the
  // to part.
  if (x.length() == 7) {
    if (!is_one(x.op(2))) out += " from ", print(x.op(2), 0, out);
    if (!is_one(x.op(3))) out += " by ", print(x.op(3), 0, out);
    if (!olint_is_null(x.op(4))) out += " to ", print(x.op(4), 0, out);
    if (!olint_name_is(x.op(5), "true")) out += " while ", print(x.op(5), 0, out);
    body = x.op(6);
  } else {
    out += " in ";
    print(x.op(2), 0, out);
    if (!olint_name_is(x.op(3), "true")) out += " while ", print(x.op(3), 0, out);
    body = x.op(4);
  }
  out += " do ";
  print(body, 0, out);
  out += " od";
}

void print_if(Obj x, std::string& out) {
  std::uint32_t i = 1;
  // Consumes pairs of condition and branch. One operand left over is the else part: three operands
  // give length 4, the loop stops at i = 3, and operand 3 is printed after else. With four
  // operands i ends at 5 and there is no else.
  for (; i + 1 < x.length(); i += 2) {
    out += i == 1 ? "if " : " elif ";
    print(x.op(i), 0, out);
    out += " then ";
    print(x.op(i + 1), 0, out);
  }
  if (i < x.length()) out += " else ", print(x.op(i), 0, out);
  out += " fi";
}

// The context is the precedence that the surroundings require: an operand binding less tightly
// gets parentheses, and context 0 asks for none. A null handle prints nothing. The text is
// appended to out, so callers can add operators between calls.
void print(Obj x, int context, std::string& out, bool strict) {
  if (!x) return;
  OlintDepth depth(walk_depth);
  int own = precedence(x);
  // Names, strings and integers never need parentheses, whatever they are operands of.
  bool atom = x.type() == NAME || x.type() == STRING || x.type() == INTPOS;
  // Negative integers follow their own rule instead of the table: they stay bare up to context 5,
  // as in -1 .. 3, and are parenthesised as operands of sums, products and powers. The strict
  // setting has no effect on them.
  bool parenthesised = x.type() == INTNEG ? context > 5 : context > own || (strict && !atom && context == own);
  if (parenthesised) out += "(";
  switch (x.type()) {
    case INTPOS: out += olint_integer_decimal(x); break;
    case INTNEG: out += "-" + olint_integer_decimal(x); break;
    // Context 12 parenthesises a negative numerator, so minus one half prints as (-1)/2.
    case RATIONAL: print_infix(x, "/", 12, out); break;
    case FLOAT: print_float(x, out); break;
    case STRING: out += "\"\""; break;  // the lexer keeps no string texts
    case NAME: {
      const char* text = olint_name_text(x);
      // An empty name would vanish from the output without its backquotes, so it is quoted
      // regardless of olint_needs_quotes.
      bool quoted = text[0] == '\0' || olint_needs_quotes(text);
      if (quoted) out += "`";
      out += escaped(text);
      if (quoted) out += "`";
      break;
    }
    case DCOLON: print_infix(x, "::", own, out, true); break;
    case CATENATE:  // built left to right, so a catenation on the left needs no parentheses
      print(x.op(1), own, out);
      out += " . ";
      // Strict on the right side only: a catenation there prints as a . (b . c), while names stay
      // bare because print exempts atoms.
      print(x.op(2), own, out, true);
      break;
    case POWER: print_infix(x, " ** ", own, out, true); break;
    case EQUATION: print_infix(x, " = ", own, out, true); break;
    case INEQUAT: print_infix(x, " <> ", own, out, true); break;
    case LESSEQ: print_infix(x, " <= ", own, out, true); break;
    case LESSTHAN: print_infix(x, " < ", own, out, true); break;
    case RANGE: print_infix(x, " .. ", own, out, true); break;
    case AND: print_infix(x, " and ", own, out); break;
    case OR: print_infix(x, " or ", own, out); break;
    case ASSIGN: print_infix(x, " := ", 0, out); break;
    case NOT:
      out += "not ";
      print(x.op(1), own, out);
      break;
    case SUM: print_sum(x, out); break;
    case PROD: print_product(x, out); break;
    case FUNCTION:
      if (olint_name_is(x.op(1), "factorial")) {
        // Context 12 parenthesises anything looser than an atom, so the factorial of a+b prints as
        // (a+b)! and that of f(x) as (f(x))!.
        print(x.op(2), 12, out);
        out += "!";
      } else {
        // A called object that is itself a call or a table reference gets parentheses, as in
        // (f(x))(y), because both have precedence 11.
        print(x.op(1), 12, out);
        out += "(";
        print_joined(x.op(2), ",", out);
        out += ")";
      }
      break;
    case TABLEREF:
      print(x.op(1), 12, out);
      out += "[";
      print_joined(x.op(2), ",", out);
      out += "]";
      break;
    case UNEVAL:
      out += "'";
      print(x.op(1), 0, out);
      out += "'";
      break;
    case EXPSEQ: print_joined(x, ", ", out); break;
    case LIST:
    case SET:
      out += x.type() == LIST ? "[" : "{";
      print_joined(x.op(1), ", ", out);
      out += x.type() == LIST ? "]" : "}";
      break;
    case PROC: print_procedure(x, out); break;
    case FOR: print_loop(x, out); break;
    case IF: print_if(x, out); break;
    case READ: out += "read ", print(x.op(1), 0, out); break;
    case SAVE: out += "save ", print(x.op(1), 0, out); break;
    case STATSEQ: print_joined(x, "; ", out); break;
    case STOP: out += "quit"; break;
    default: out += "----unable to print----"; break;
  }
  if (parenthesised) out += ")";
}

// ---- Report contents ----

const char* sort_text(Obj x) {
  x = olint_parameter_name(x);
  return x.type() == NAME ? olint_name_text(x) : "";
}

template <class T>
std::vector<T> sorted_by_name(std::vector<T> items) {
  // The sort is stable, so items with equal names keep the order in which they were recorded. It
  // works on the by-value copy, leaving the caller's records untouched.
  std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) {
    if (a.name.type() == CATENATE || b.name.type() == CATENATE) return olint_print(a.name) < olint_print(b.name);
    return std::strcmp(sort_text(a.name), sort_text(b.name)) < 0;
  });
  return items;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ", " : "") + items[i];
  return out;
}

// Works for any record type with a name field, here usages and error names. Unlike sorted_texts it
// keeps duplicates, and names appear as the printer writes them, with backquotes where needed.
template <class T>
std::string name_list(const std::vector<T>& items) {
  std::vector<std::string> names;
  for (const T& item : sorted_by_name(items)) names.push_back(olint_print(item.name));
  return joined(names);
}

void name_list_line(int indent, const std::string& message, const std::string& names) {
  start_line(indent);
  add(message);
  add(" ");
  add(names);
  end_line();
}

struct FlagText {
  Word bit;
  const char* text;
};
// The order of this table, not the value of the bits, is the order of the phrases in a usage line.
// Flags 0x1080 give "used as a list or table, assigned a value".
constexpr FlagText FLAG_TEXTS[] = {
    {0x1000, "used as a list or table"},
    {0x2000, "used as a set"},
    {0x4000, "called as a fcn"},
    {0x8000, "used as a range"},
    {0x10000, "used as a value"},
    {0x40000, "used as an unevaluated name"},
    {0x80000, "used as a function package index"},
    {0x100000, "used as a substitution variable"},
    {0x100, "assigned a value as a list or table elt"},
    {0x8, "assigned a list"},
    {0x10, "assigned a set"},
    {0x20, "assigned a procedure"},
    {0x40, "assigned a range"},
    {0x80, "assigned a value"},
    {0x200, "assigned a function value"},
    {0x200000, "used as a call-by-value arg"},
    {0x400000, "used as a call-by-name arg"},
    {0x800000, "used as a map or frontend procedure"},
};

// Bits without a table entry add no text, so a record holding nothing but such bits reads the same
// as one with no flags.
std::string usage_text(Word flags) {
  std::vector<std::string> texts;
  for (const FlagText& flag : FLAG_TEXTS)
    if ((flags & flag.bit) != 0) texts.emplace_back(flag.text);
  return texts.empty() ? "never used" : joined(texts);
}

// Prints nothing, not even the heading, when there are no records. In a procedure report the
// heading is at indent 2 and the names at 6, otherwise at 0 and 4.
void usage_list(bool in_procedure, const char* message, const std::vector<OlintUsage>& records) {
  if (records.empty()) return;
  line_of_text(in_procedure ? 2 : 0, message);
  for (const OlintUsage& record : sorted_by_name(records)) {
    std::string name = olint_print(record.name);
    // Pads short names to six columns so that the word after them lines up; longer names simply
    // push it to the right.
    if (name.size() < 6) name.append(6 - name.size(), ' ');
    line_of_text(in_procedure ? 6 : 4, name + " was " + usage_text(record.flags));
  }
}

// Returns a combined copy in which underscores follow globals; the callers' sorting then merges
// the two groups.
std::vector<OlintUsage> all_globals(const OlintCheckState& state) {
  std::vector<OlintUsage> globals = state.globals;
  globals.insert(globals.end(), state.underscores.begin(), state.underscores.end());
  return globals;
}

// Forcing an error shows it at any information level. The suppressed settings are not consulted
// here; the reports apply the one for catenated names themselves.
bool level_shows(int error) {
  return olint_run.info_level >= olint_error_class(error) || olint_run.forced[error];
}

// A cutoff by error number, used for the lists of names in findings, whereas level_shows decides
// by error class. At level 1 the lists for numbers 0 to 5 appear, at level 2 those up to 21, so
// the numbering of errors matters.
int highest_error_shown() {
  switch (olint_run.info_level) {
    case 0: return 0;
    case 1: return 5;
    case 2: return 21;
    default: return OLINT_ERROR_NUMBERS - 1;
  }
}

std::string lines_text(const std::vector<long>& lines) {
  std::vector<std::string> numbers;
  for (long line : lines) numbers.push_back(std::to_string(line));
  return (lines.size() == 1 ? "on line " : "on lines ") + joined(numbers);
}

// The equal and adjacent cases are tested before the unlimited mark. So 2 and 3 give "2 or 3
// args", 1 and 999 give "1 or more args", and 2 and 5 give "2 to 5 args".
std::string range_text(long smallest, long largest) {
  if (smallest == largest) {
    if (smallest == 0) return "no args";
    if (smallest == 1) return "exactly 1 arg";
    return "exactly " + std::to_string(smallest) + " args";
  }
  if (largest == smallest + 1) return std::to_string(smallest) + " or " + std::to_string(largest) + " args";
  if (largest == UNLIMITED_ARGUMENTS)
    return smallest == 0 ? "any number of args" : std::to_string(smallest) + " or more args";
  return std::to_string(smallest) + " to " + std::to_string(largest) + " args";
}

// Replaces the first %s in before with the note's name; texts without one are used unchanged. The
// line number goes between before and after, so after must carry its own leading blank.
void note_lines(int c, int error, const std::vector<OlintNote>& notes, const char* before, const char* after) {
  if (!level_shows(error)) return;
  for (const OlintNote& note : notes) {
    start_line(c);
    std::string text = before;
    std::size_t slot = text.find("%s");
    if (slot != std::string::npos) text.replace(slot, 2, note.name);
    add(text);
    add(line_note(note.line));
    add(after);
    end_line();
  }
}

void definition_lines(int indent, const std::vector<std::string>& names) {
  for (const std::string& name : names) line_of_text(indent, olint_definition_text(name.c_str()));
}

// Sorting comes first because std::unique removes only adjacent duplicates.
std::vector<std::string> sorted_texts(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
    return std::strcmp(a.c_str(), b.c_str()) < 0;
  });
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

// Items shared by the procedure and file reports, up to the error-30 lines.
void findings(const OlintCheckState& state, int c, bool file) {
  int highest = highest_error_shown();
  for (int error = 0; error < OLINT_ERROR_NUMBERS; ++error) {
    if (error > highest && !olint_run.forced[error]) continue;
    std::vector<OlintErrorName> names;
    // Bit n of the mask stands for error n, so one name can appear under several messages. The
    // shift requires OLINT_ERROR_NUMBERS to fit the 32 bits of the mask.
    for (const OlintErrorName& entry : state.error_names)
      if ((entry.mask & (1u << error)) != 0) names.push_back(entry);
    if (!names.empty()) name_list_line(c, olint_error_message(error), name_list(names));
  }
  if (level_shows(OLINT_ERROR_ARGUMENT_COUNT)) {
    for (const OlintArgumentCount& call : state.argument_counts) {
      start_line(c);
      add(call.function);
      add(call.count == 1 ? std::string(" was called with 1 arg")
                          : " was called with " + std::to_string(call.count) + " args,");
      add(line_note(call.line));
      add(" but defined for " + range_text(call.smallest, call.largest) + " in " + call.file);
      end_line();
    }
  }
  note_lines(c, OLINT_ERROR_UNREACHABLE, state.unreachable, "There is unreachable code following a %s statement", "");
  note_lines(c, 0, state.outside_loop, "A %s statement is found outside of any loop", "");
  // Reported only at file level; olint_procedure_report passes false for this flag.
  if (file) note_lines(c, 1, state.outside_procedure, "A %s statement is found outside of any procedure", "");
  note_lines(c, 18, state.bad_loop_variables,
             "The macro name %s was expanded into an non-assignable expr where a name was needed ", "");
  note_lines(c, 29, state.no_control_variable, "The main expr of a %s construct",
             " doesn't contain the iteration control variable.");
  // All equations share one line, unlike the notes above, which get a line each. The emptiness
  // test also meets the precondition of lines_text.
  if (level_shows(30) && !state.equations.empty()) {
    start_line(c);
    if (state.equations.size() == 1) add("An equation is used as a statement ");
    else add("There are " + std::to_string(state.equations.size()) + " equations used as statements ");
    if (!interactive()) add(lines_text(state.equations));
    end_line();
  }
  if (level_shows(19)) {
    for (const OlintNote& note : state.implied_products) {
      start_line(c);
      add("This function call");
      add(line_note(note.line));
      add(" seems to be a product which is missing the ");
      add("* operator: ");
      add(olint_print(note.object));
      end_line();
    }
  }
  if (level_shows(5) && !state.invalid_left_sides.empty()) {
    start_line(c);
    add("Invalid left hand side of assignment ");
    if (!interactive()) add(lines_text(state.invalid_left_sides));
    end_line();
  }
  if (level_shows(20)) {
    for (const OlintNote& note : state.needless_quotes) {
      start_line(c);
      add("This name");
      add(line_note(note.line));
      add(" does not need backquotes(``): ");
      add(olint_print(note.object));
      end_line();
    }
  }
}

// Items 14 and 15: the names the system defines, and the functions called.
void closing_items(const OlintCheckState& state, int c) {
  // Definitions sit four columns deeper than their heading: 4 for the file report and 6 for a
  // procedure report, whose own indent is 2.
  int definition_indent = c == 0 ? 4 : 6;
  int level = olint_run.info_level;
  if (level >= LEVEL_USAGE_LISTS) {
    if (!state.error_calls.empty()) {
      line_of_text(c, "Error msgs generated:");
      for (Obj arguments : state.error_calls) line_of_text(c + 4, olint_print(arguments));
    }
    std::vector<std::string> names;
    for (const OlintUsage& usage : state.system) names.emplace_back(olint_name_text(usage.name));
    if (!names.empty()) {
      line_of_text(c, "Orvex uses these names: ");
      definition_lines(definition_indent, sorted_texts(names));
    }
  } else if (level >= 2) {
    // These are mask bits in the sense used by findings, for errors 23 and 24, with 27 added from
    // level 3. From level 4 on, this list gives way to the fuller one built from the system
    // usages.
    Word special = (1u << 23) | (1u << 24) | (level >= LEVEL_SHOWS_ALL ? 1u << 27 : 0);
    std::vector<std::string> names;
    for (const OlintErrorName& entry : state.error_names)
      if ((entry.mask & special) != 0) names.emplace_back(sort_text(entry.name));
    if (!names.empty()) {
      line_of_text(c, "These names are special to Orvex: ");
      definition_lines(definition_indent, sorted_texts(names));
    }
  }
  // The cross-reference setting brings out the list of called functions at any level, and with it
  // the explicit line saying that there were none.
  if (level >= LEVEL_USAGE_LISTS || olint_run.cross_reference) {
    if (state.called.empty()) line_of_text(c, "No functions were called.");
    else name_list_line(c, "These functions were called: ", joined(sorted_texts(state.called)));
  }
}

std::string parameter_list(Obj parameters) {
  std::string out;
  print_joined(parameters, ", ", out);
  return out;
}

}  // namespace

// Starts in context 0, so the outermost expression is not parenthesised. The result is one
// unwrapped string; wrapping happens when it is passed to add.
std::string olint_print(Obj x) {
  std::string out;
  print(x, 0, out);
  return out;
}

void olint_procedure_report(const OlintCheckState& state, Obj procedure, const std::string& name, bool nested,
                            bool is_operator) {
  const char* kind = is_operator ? "Operator " : "Procedure ";
  start_line(0);
  if (nested) add("Nested ");
  add(name.empty() ? std::string("Anonymous ") + kind + " proc(" : std::string(kind) + " " + name + "(");
  Obj parameters = procedure.op(1);
  if (parameters && !olint_is_null(parameters)) add(" " + parameter_list(parameters) + " ");
  add(") ");
  long first = olint_first_line(procedure);
  // The last line is packed into the procedure's hidden word next to other data, hence the shift
  // and mask. Zero, or the same value as the first line, leads to the singular form below.
  long last = static_cast<long>((procedure.hidden() >> OLINT_LAST_LINE_SHIFT) & OLINT_LINE_MASK);
  if (!interactive() && first != 0) {
    if (last == 0 || last == first) add("on line " + std::to_string(first));
    else add("on lines " + std::to_string(first) + " to " + std::to_string(last));
  }
  end_line();

  constexpr int c = 2;
  findings(state, c, false);
  int level = olint_run.info_level;
  // Catenated names have two overrides: suppressing hides them from level 3 upwards, and forcing
  // shows them below level 3, where they are otherwise left out.
  bool catenated_shown = !olint_run.suppressed[OLINT_ERROR_CATENATED];
  if (level >= LEVEL_USAGE_LISTS) {
    usage_list(true, "Parameter usage: ", state.parameters);
    usage_list(true, "Local variable usage: ", state.locals);
    usage_list(true, "Scoped variable usage: ", state.scoped);
    usage_list(true, "Global variables used in this procedure: ", all_globals(state));
    usage_list(true, "System names used in this procedure: ", state.system);
    if (catenated_shown) usage_list(true, "Catenated names used in this procedure: ", state.catenated);
  } else if (level == LEVEL_SHOWS_ALL) {
    // Level 3 gives the names alone on one line, while the higher levels above give a usage line
    // for each name.
    std::vector<OlintUsage> globals = all_globals(state);
    if (!globals.empty()) name_list_line(c, "Global names used in this procedure: ", name_list(globals));
    if (catenated_shown && !state.catenated.empty())
      name_list_line(c, "Catenated names used in this procedure: ", name_list(state.catenated));
  } else if (olint_run.forced[OLINT_ERROR_CATENATED] && !state.catenated.empty()) {
    name_list_line(c, "Catenated names used in this procedure: ", name_list(state.catenated));
  }
  closing_items(state, c);
}

void olint_file_report(const OlintCheckState& state) {
  constexpr int c = 0;
  findings(state, c, true);
  int level = olint_run.info_level;
  bool catenated_shown = !olint_run.suppressed[OLINT_ERROR_CATENATED];
  // For library source a single name is not worth a list at level 3: one global prints nothing,
  // two print both. The usage lists of higher levels and the forced list below ignore this
  // threshold.
  std::size_t needed = olint_run.library_source ? 2 : 1;
  if (level >= LEVEL_USAGE_LISTS) {
    usage_list(false, "Global variables used in this file: ", all_globals(state));
    usage_list(false, "System names used in this file: ", state.system);
    if (catenated_shown) usage_list(false, "Catenated names used in this file: ", state.catenated);
  } else if (level == LEVEL_SHOWS_ALL) {
    std::vector<OlintUsage> globals = all_globals(state);
    if (globals.size() >= needed) name_list_line(c, "Global names used in this file: ", name_list(globals));
    if (catenated_shown && state.catenated.size() >= needed)
      name_list_line(c, "Catenated names used in this file: ", name_list(state.catenated));
  } else if (olint_run.forced[OLINT_ERROR_CATENATED] && !state.catenated.empty()) {
    name_list_line(c, "Catenated names used in this file: ", name_list(state.catenated));
  }
  closing_items(state, c);
}
