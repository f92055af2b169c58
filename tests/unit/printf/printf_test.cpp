// The formatted-output and formatted-input engines: conversions, padding, float rounding from
// exact digits, messages, and the hfarray text forms.
#include "kernel/printf/printf.h"

#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

#include "kernel/hfloat/hfarray.h"
#include "kernel/io/mformat.h"
#include "tests/unit/eval/eval_fixture.h"

namespace {

// Runs both engines against in-memory strings and folds every outcome into one string. Argument
// text is parsed and evaluated into an EXPSEQ, printf_engine writes through the sinks into a local
// string, and scanf_engine reads from a StatementInput. A raised error is caught and turned into
// "Error, " plus its message, so that the tables can list results and failures side by side.
class PrintfTest : public EvalTest {
 protected:

  // The evaluated arguments as an EXPSEQ.
  static Dag args_of(const std::string& text) {
    // The brackets let several arguments go through the parser as one statement: "7, 1" becomes
    // "[7, 1];", and operand 1 of the resulting list is the EXPSEQ. Empty text never reaches the
    // parser and gives NULL_DAG.
    if (text.empty()) return NULL_DAG;
    Dag list = eval_statement(parse_string(("[" + text + "];").c_str(), 1), MODE_NESTED);
    return list.op(1);
  }

  // What printf_engine writes, then "Error, " and the message when it raised one.
  static std::string print(const char* format, Dag args) {
    std::string out;
    PrintfRequest r;
    r.put = text_sink;
    r.error = text_sink_error;
    r.context = &out;
    r.format = format;
    r.args = args;
    // The length includes the slot before operand 1, so an EXPSEQ of length 2 holds one argument.
    r.count = args.length() - 1;
    FrameScope scope;
    try {
      printf_engine(r);
    } catch (const KernelUnwind& u) {
      // The state is put back to ordinary because the table loops go on with further cases after a
      // caught error. What was written before the error is kept in front: "a%d" without arguments
      // gives "aError, insufficient parameters for integer format".
      error_state = ERRSTATE_ORDINARY;
      return out + "Error, " + last_error();
    }
    return out;
  }
  // Evaluating the arguments has a handler and a prefix of its own, so a mistake in a case's
  // argument text cannot pass for a message of the engine.
  static std::string print(const char* format, const std::string& args) {
    FrameScope scope;
    try {
      return print(format, args_of(args));
    } catch (const KernelUnwind&) {
      error_state = ERRSTATE_ORDINARY;
      return "Error in the arguments, " + last_error();
    }
  }

  // The linear form of what scanf_engine returns, or "Error, " and the message.
  static std::string scan(const std::string& input, const char* format) {
    // The input is a std::string and may hold zero bytes; the format is a C string and ends at its
    // first one.
    StatementInput in;
    in.text = input;
    FrameScope scope;
    try {
      return linear(scanf_engine(statement_source, &in, format));
    } catch (const KernelUnwind&) {
      error_state = ERRSTATE_ORDINARY;
      return "Error, " + last_error();
    }
  }

  // A hardware-float array with bounds 1..size per dimension holding 1, 2, 3, ... in order.
  static Dag make_hfarray(std::vector<std::int32_t> sizes) {
    // Sizes {2, 3} give 6 elements, stored under linear indexes 0 to 5 with the values 1 to 6.
    // Dimensions are numbered from 0 here, while each one's bounds start at 1.
    std::int32_t count = 1;
    for (std::int32_t s : sizes) count *= s;
    Dag h = hfarray_new(static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(sizes.size()));
    for (std::size_t d = 0; d < sizes.size(); ++d) hfarray_set_bounds(h, static_cast<std::uint32_t>(d), 1, sizes[d]);
    for (std::int32_t i = 0; i < count; ++i) hfarray_put(hfarray_data(h), static_cast<std::uint64_t>(i), i + 1);
    return h;
  }
};

struct PrintCase {
  const char* format;
  const char* args;
  const char* expected;
};

// Ties round away from zero on the decimal digits, so 2.005 gives 2.01, which a binary double
// would miss. A carry may lengthen the number: 9.96 under %.1e becomes 10.0 and is written
// 1.0e+01. In its fixed form %g turns trailing zeros into blanks, keeping the width: 2.500000 is
// written as 2.5 and five blanks.
const PrintCase FLOAT_CASES[] = {
    {"[%5.2f]", "3.14159", "[ 3.14]"},
    {"[%.2f]", "0.5", "[.50]"},
    {"[%.0f|%.0f]", "0.4, 0.6", "[0|1]"},
    {"[%g|%g]", "2.5, 2.500", "[2.5     |2.5     ]"},
    {"[%e]", "12345", "[1.234500e+04]"},
    {"[%.1e]", "9.96", "[1.0e+01]"},
    {"[%.0e|%.0e]", "5, 9.5", "[5e+00|1e+01]"},
    {"[%f|%f]", "123, 0", "[123.000000|0.000000]"},
    {"%f|%.3e", "1/3, -2/3", ".333333|-6.667e-01"},  // rationals through evalf
    {"[%E|%e]", "0.0, 10^30", "[0.000000E+00|1.000000e+30]"},
    {"[%.2f|%.2f]", "99.999, 2.005", "[100.00|2.01]"},
    {"[%.1f|%.1f|%.1f]", "0.04, 0.06, 0.96", "[.0|.1|1.0]"},
    {"[%.3e]", "0.00012345", "[1.235e-04]"},
    {"[%e]", "1.5e-300", "[1.500000e-300]"},
    {"[%e|%g|%f]", "1.5e999999999, 1.5e-999999999, 1.5e-999999999",
     "[1.500000e+999999999|1.500000e-999999999|.000000]"},
    {"[%g|%G]", "123456789, 0.00001234", "[1.234568e+08|1.234000E-05]"},
    {"[%g|%g|%.2g]", "0.0001, 100, 0.5", "[.0001  |100       |.5 ]"},
    {"[%010.2f|%+.2f|% f|%-8.1f]", "3.14159, 2, 1.5, 2.25",
     "[0000003.14|+2.00| 1.500000|2.3     ]"},
    {"[%010g|%-10g]", "-2.5, 2.5", "[-02.5     |2.5       ]"},
    {"[%10g]", "2.5", "[  2.5     ]"},
    {"[%*.*f]", "7, 1, 2.25", "[    2.3]"},
};

// A negative width taken by `*` means left justification, so -5 and 42 give "42" and three blanks.
// Zero with precision 0 has no digits, only padding. %x shows -1 as 64 bits of two's complement.
// %a keeps the quotes of a string and %A drops them, and a precision cuts the printed form: [1, 2]
// under %.3a is "[1,".
const PrintCase INTEGER_AND_TEXT_CASES[] = {
    {"%d", "10^30", "1000000000000000000000000000000"},
    {"[%+d|% d|%05d|%-5d|%.3d|%.0d|%5.0d|%+5d]", "7, 7, -42, 7, -7, 0, 0, 3",
     "[+7| 7|-0042|7    |-007||     |   +3]"},
    {"[%*d]", "-5, 42", "[42   ]"},
    {"[%*d]", "4, -1", "[  -1]"},
    {"[%x|%X|%o|%.4x|%06x]", "255, 255, 8, 10, 255", "[ff|FF|10|000a|0000ff]"},
    {"[%x]", "-1", "[ffffffffffffffff]"},
    {"[%c|%c|%3c|%-3c]", "65, \"z\", b, c", "[A|z|  b|c  ]"},
    {"[%s|%.2s|%5s|%-5s]", "\"abc\", abc, \"ab\", ab", "[abc|ab|   ab|ab   ]"},
    {"[%a|%A|%a]", "\"hi\", \"hi\", x+1", "[\"hi\"|hi|x+1]"},
    {"[%+a|%+a|% a|%+a]", "3, -3, 2/3, x", "[+3|-3| 2/3|x]"},
    {"[%6a|%-6a|%.3a]", "f(x), f(x), [1, 2]", "[  f(x)|f(x)  |[1,]"},
    {"100%% and %d%%", "5", "100% and 5%"},
    {"no conversions", "", "no conversions"},
};

// Literal text ahead of the failing conversion is expected before "Error, ". The %M case differs:
// its complaint is written as output and nothing is raised.
const PrintCase MESSAGE_CASES[] = {
    {"a%d", "", "aError, insufficient parameters for integer format"},
    {"%x", "", "Error, insufficient parameters for integer format"},
    {"%f", "", "Error, insufficient parameters for floating format"},
    {"%c", "", "Error, insufficient parameters for character format"},
    {"%s", "", "Error, insufficient parameters for string format"},
    {"%a", "", "Error, insufficient parameters for algebraic format"},
    {"%m", "", "Error, insufficient parameters for algebraic format"},
    {"%*d", "", "Error, insufficient parameters for `*` format"},
    {"%.*d", "", "Error, insufficient parameters for `.*` format"},
    {"%*d", "x, 3", "Error, integer expected for `*` in format"},
    {"%.*d", "-1, 3", "Error, positive integer expected for `.*` in format"},
    {"%d", "x", "Error, integer expected for integer format"},
    {"%d", "1/2", "Error, integer expected for integer format"},
    {"%x", "10^30", "Error, integer too large in context"},
    {"%f", "x", "Error, number expected for floating format"},
    {"%f", "\"1.5\"", "Error, number expected for floating format"},
    {"%c", "\"ab\"", "Error, string of length 1 expected for character format"},
    {"%c", "[1]", "Error, string or integer expected for character format"},
    {"%s", "3", "Error, string expected for string format"},
    {"ok %q", "", "ok Error, unknown format code `q`"},
    {"%ld", "3", "Error, unknown format code `l`"},
    {"50%", "", "50Error, unknown format code ``"},
    {"%M", "x", "<print error: integer, string, or function call expected>"},
    {"%99999999999d", "1", "Error, integer too large in context"},
    // Fields past the longest string: refused before any padding or digits are built.
    {"%524269d", "1", "Error, integer too large in context"},
    {"%*d", "-2147483648, 1", "Error, integer too large in context"},
    {"[%.*e]", "2147483647, 1", "[Error, integer too large in context"},
    {"%.2000000000s", "\"a\"", "Error, integer too large in context"},
    {"[%f]", "1.5e999999999", "[Error, object too large"},
};

TEST_F(PrintfTest, FloatingConversionsRoundTheExactDigits) {
  for (const PrintCase& c : FLOAT_CASES)
    EXPECT_EQ(print(c.format, c.args), c.expected) << c.format << " " << c.args;
}

TEST_F(PrintfTest, IntegerCharacterStringAndAlgebraicConversions) {
  for (const PrintCase& c : INTEGER_AND_TEXT_CASES)
    EXPECT_EQ(print(c.format, c.args), c.expected) << c.format << " " << c.args;
}

TEST_F(PrintfTest, MessagesLeaveWhatWasWritten) {
  for (const PrintCase& c : MESSAGE_CASES)
    EXPECT_EQ(print(c.format, c.args), c.expected) << c.format << " " << c.args;
}

// Operand 1 is the format string itself, so consumed starts at 1 and the first %d takes operand 2.
// The count covers all three arguments, including the one already consumed, and the engine leaves
// consumed at 3.
TEST_F(PrintfTest, ConversionsTakeArgumentsAfterTheConsumedOnes) {
  Dag args = args_of("\"%d-%d\", 1, 2");
  std::string out;
  PrintfRequest r;
  r.put = text_sink;
  r.context = &out;
  r.format = "%d-%d";
  r.args = args;
  r.count = 3;
  r.consumed = 1;
  printf_engine(r);
  EXPECT_EQ(out, "1-2");
  EXPECT_EQ(r.consumed, 3u);
}

TEST_F(PrintfTest, AliasesAreReversedInAlgebraicConversions) {
  ev("alias(J = f(1)):");
  EXPECT_EQ(print("%a|%A", "f(1) + 1, f(1)"), "J+1|J");
  // An alias stays in force after its statement, so J is aliased to itself to take it away again
  // before other tests run.
  ev("alias(J = J):");
}

TEST_F(PrintfTest, DotMConversionReadsBackThroughScanf) {
  std::string encoded = print("%m", "[1, x, \"s\"]");
  // print returns errors as text, so without this check a message would be fed to scan as if it
  // were encoded data.
  ASSERT_EQ(encoded.find("Error"), std::string::npos) << encoded;
  EXPECT_EQ(encoded.find('\n'), std::string::npos);
  EXPECT_EQ(scan(encoded + " 7", "%m %d"), "[[1, x, \"s\"], 7]");
  // Losing just the last character must be noticed, not read as a shorter value.
  EXPECT_EQ(scan(encoded.substr(0, encoded.size() - 1), "%m"),
            "Error, unexpected end of `.m` input");
}

struct ScanCase {
  const char* input;
  const char* format;
  const char* expected;
};

// Input that runs out at once gives 0, while input that does not match gives an empty list: ""
// against "%d" is 0, but blanks alone give []. A sign without digits reads as zero. %c takes
// blanks as they come, where %d and %s skip them first. In a bracket set, a leading ] and a
// trailing - are members, so "%[]x-]" reads "]x-]" and stops at y. Floats are rounded to ten
// digits.
const ScanCase SCAN_CASES[] = {
    {"12 abc", "%d %s", "[12, \"abc\"]"},
    {"x", "%d", "[]"},
    {"", "%d", "0"},
    {"   ", "%d", "[]"},
    {"  -0042rest", "%d%s", "[-42, \"rest\"]"},
    {"- +", "%d %d", "[0, 0]"},
    {"123456789012345678901234567890", "%d", "[123456789012345678901234567890]"},
    {"12345", "%3d%d", "[123, 45]"},
    {"17 ff -10 Z", "%o %x %x %x", "[15, 255, -16]"},
    {"3.25 -1.5e2 .5 7", "%f %e %g %f", "[3.25, -.15e3, .5, 7.]"},
    {"2.5e-3x", "%f%s", "[.25e-2, \"x\"]"},
    {"1.5e", "%f", "[1.5]"},
    {"-0.0 -0 . -", "%f %d %f %f", "[.0, 0, 0., 0.]"},
    {"abcdef", "%2c%c", "[\"ab\", \"c\"]"},
    {"a b", "%c%c%c", "[\"a\", \" \", \"b\"]"},
    {"abc123def", "%[a-c]%[^e]%s", "[\"abc\", \"123d\", \"ef\"]"},
    {"]x-]y", "%[]x-]", "[\"]x-]\"]"},
    {"xyz", "%[abc]", "[]"},
    {"x+y*2 z", "%a %a", "[x+y*2, z]"},
    {"12 34", "%*d %d", "[34]"},
    // A skipped field is read, never made into a value that could fail.
    {"3.14159265358979 x+ 5", "%*f %*a %d", "[5]"},
    {"abc  de", "%s%n %s%n", "[\"abc\", 5, \"de\", 7]"},  // %n skips white space too
    {"12", "%d%n", "[12, 2]"},
    {"50%", "%d%%", "[50]"},
    {"a=5", "a=%d", "[5]"},
    {"b=5", "a=%d", "[]"},
    {"1 2", "%d%q", "Error, unknown format code `q`"},
    {"1 2", "%hq", "Error, e, f, g, or x expected for %h format"},
    {"x", "%M", "Error, `<` expected at start of element"},
    {"1.0", "%f", "[1.0]"},
    {"3.14159265358979", "%f", "[3.141592654]"},
};

TEST_F(PrintfTest, InputConversions) {
  for (const ScanCase& c : SCAN_CASES)
    EXPECT_EQ(scan(c.input, c.format), c.expected) << c.input << " / " << c.format;
}

// The hfarray conversions: rows of equal length read as a matrix, anything else as a vector;
// reading nothing needs no array. Printing puts blanks within a row and newlines between rows.
TEST_F(PrintfTest, HfarrayConversions) {
  const std::tuple<const char*, const char*, const char*> scans[] = {
      {"1 2 3\n4 5 6\n", "%he", "[hfarray(1..2,1..3,[[1,2,3],[4,5,6]])]"},
      {"1, 2,\n3\n4 5 6\n", "%hf", "[hfarray(1..2,1..3,[[1,2,3],[4,5,6]])]"},  // a comma joins lines
      {"[[1,2],[3,4]]", "%he", "[hfarray(1..2,1..2,[[1,2],[3,4]])]"},
      {"3FF0000000000000 4000000000000000", "%hx", "[hfarray(1..2,[1,2])]"},
      {"1 2 x [3, 4]y", "%he%s%he%s", "[hfarray(1..2,[1,2]), \"x\", hfarray(1..2,[3,4]), \"y\"]"},
  };
  for (auto [input, format, expected] : scans) EXPECT_EQ(scan(input, format), expected) << input;
  // A failed array conversion still contributes an element, FAIL, where a failed %d leaves the
  // list empty.
  EXPECT_EQ(scan("x", "%he"), "[FAIL]");
  // More numbers than the first storage holds: the array grows as they come.
  std::string many;
  for (int i = 1; i <= 2500; ++i) many += std::to_string(i) + " ";
  // Only the first 24 characters are compared, enough to show the bound 2500 and the first three
  // elements.
  EXPECT_EQ(scan(many, "%he").substr(0, 24), "[hfarray(1..2500,[1,2,3,");
  Dag matrix = make_hfarray({2, 3});
  // One conversion is applied to every element of the array, so a single %.1f prints all six
  // numbers.
  EXPECT_EQ(print("%.1f", new_dag2(TAG_EXPSEQ, matrix.ref)), "1.0 2.0 3.0\n4.0 5.0 6.0");
  EXPECT_EQ(print("%5X", new_dag2(TAG_EXPSEQ, make_hfarray({2}).ref)), "3FF0000000000000 4000000000000000");
}

// The position counts skipped characters too: 600000 digits, a blank, 600000 digits, a blank and
// the 5 make 1200003. The same digits under a plain %d have to become a value and are refused.
TEST_F(PrintfTest, SkippedFieldsMayBeLongerThanAnyValue) {
  std::string digits(600000, '7');
  EXPECT_EQ(scan(digits + " " + digits + " 5", "%*d %*s %d%n"), "[5, 1200003]");
  EXPECT_EQ(scan(digits, "%d"), "Error, object too large");
}

// A zero byte in the input is an ordinary character, never the second choice of a one-character
// test (a point, a sign).
TEST_F(PrintfTest, ZeroByteInTheInputIsNotAPoint) {
  // The explicit length 3 keeps the zero byte, and the literal is split because "\05" would be
  // read as one octal escape. Taken for a point, the byte would make %f read 1.5; instead %f stops
  // after 1, and %c takes the byte.
  EXPECT_EQ(scan(std::string("1\0" "5", 3), "%f%c"), "[1., \"\"]");
}

TEST_F(PrintfTest, HexadecimalImagesOfDoubles) {
  EXPECT_EQ(hfloat_hex_image(1.0, 'x'), "3ff0000000000000");
  EXPECT_EQ(hfloat_hex_image(-0.1, 'X'), "BFB999999999999A");
  EXPECT_EQ(hfloat_from_hex("bfb999999999999a"), -0.1);
  EXPECT_TRUE(std::isinf(hfloat_from_hex("7FF0000000000000")));
  // The field has 15 digits and ends at the blank; the 1 after it is not joined on to make 16.
  EXPECT_EQ(scan("3FF000000000000 1", "%hx"), "Error, too few hexadecimal digits for %x format");
  FrameScope scope;
  try {
    // The text is 16 characters long, so it is the g that is refused and not the length.
    // ADD_FAILURE is reached only when nothing is raised.
    hfloat_from_hex("3FF00000g0000000");
    ADD_FAILURE();
  } catch (const KernelUnwind&) {
    error_state = ERRSTATE_ORDINARY;
    EXPECT_EQ(last_error(), "expecting exactly 16 hexadecimal digits");
  }
}

}  // namespace
