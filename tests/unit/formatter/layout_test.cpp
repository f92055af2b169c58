// 2-D character output of whole expressions: the exact layout on a 20-column screen.
#include <cstdio>
#include <string>

#include "kernel/core/storage.h"
#include "kernel/parse/printer.h"
#include "tests/unit/formatter/formatter_fixture.h"

namespace {

using Layout = FormatterTest;

// Expected rows hold the exact left margin, because output is centred: 1/2 is 3 wide and starts
// after (20 - 3) / 2 = 8 blanks. Rows carry no trailing blanks. The sign counts towards the width,
// so -12 over 35 gets a bar of 3, and 35 starts at its left end since (3 - 2) / 2 is 0.
TEST_F(Layout, RationalsInlineWhenOneCellElseBuiltUp) {
  EXPECT_EQ(print2d(Q(1, 2), settings), rows({"        1/2"}));
  EXPECT_EQ(print2d(Q(12, 35), settings), rows({"         12", "         --", "         35"}));
  EXPECT_EQ(print2d(Q(-12, 35), settings), rows({"        -12", "        ---", "        35"}));
}

// The exponent takes the columns to the right of the base, one row up. Thus x^2 is 2 wide and
// starts at column 9, with the 2 in column 10.
TEST_F(Layout, PowersRaiseTheirExponents) {
  Dag x = N("x");
  EXPECT_EQ(print2d(PROD_({x, I(2)}), settings), rows({"          2", "         x"}));
  // A square root stays a raised 1/2 on character cells.
  EXPECT_EQ(print2d(PROD_({x, Q(1, 2)}), settings), rows({"         1/2", "        x"}));
}

// The blank before the closing parenthesis is the column that the inner exponent occupies in the
// row above. In the second case the outer exponent y shares the row of the 2, as parentheses
// around a one-row base with a raised exponent do not grow.
TEST_F(Layout, NestedPowersParenthesiseTheInnerPower) {
  Dag x = N("x"), y = N("y"), z = N("z");
  EXPECT_EQ(print2d(make(TAG_POWER, {x, make(TAG_POWER, {y, z})}), settings),
            rows({"          z", "        (y )", "       x"}));
  EXPECT_EQ(print2d(make(TAG_POWER, {PROD_({x, I(2)}), y}), settings),
            rows({"         2 y", "       (x )"}));
}

TEST_F(Layout, SumsAndFractions) {
  Dag a = N("a"), b = N("b"), c = N("c"), d = N("d");
  // Numerator and denominator are one cell each, so the quotient stays on the line as a/b; the
  // wider sums below get a bar.
  EXPECT_EQ(print2d(SUM_({PROD_({a, I(1), b, I(-1)}), I(1), c, I(1)}), settings),
            rows({"      a/b + c"}));
  Dag ab = SUM_({a, I(1), b, I(1)}), cd = SUM_({c, I(1), d, I(1)});
  EXPECT_EQ(print2d(PROD_({ab, I(1), cd, I(-1)}), settings),
            rows({"       a + b", "       -----", "       c + d"}));
  // A two-row fraction as the base of a power gets stretched parentheses.
  EXPECT_EQ(print2d(make(TAG_POWER, {PROD_({ab, I(1), cd, I(-1)}), N("n")}), settings),
            rows({"      /a + b\\n", "      |-----|", "      \\c + d/"}));
}

TEST_F(Layout, StretchedDelimitersKeepTheContentsBaseline) {
  // A fraction with a raised numerator in parentheses: z stands on the fraction bar's row.
  Dag fraction = PROD_({N("x"), I(2), N("y"), I(-1)});
  // The contents fill four rows with the bar on the third, so the delimiters reach two rows above
  // the baseline and one below. The two blanks before the plus are the column of the exponent n,
  // empty on this row, and the operator's own space.
  Dag dag = SUM_({make(TAG_POWER, {fraction, N("n")}), I(1), N("z"), I(1)});
  EXPECT_EQ(print2d(dag, settings),
            rows({"    /  2 \\n", "    | x  |", "    |----|  + z", "    \\ y  /"}));
}

// The coefficient of each pair decides the sign and the factor: -1 leaves only a minus, and it
// becomes a binary minus after the first term. One-digit rationals stand inline before the term,
// while 12/35 is built up with x on the row of its bar.
TEST_F(Layout, SignsAndCoefficients) {
  Dag x = N("x"), y = N("y");
  EXPECT_EQ(print2d(SUM_({x, I(-1)}), settings), rows({"         -x"}));
  EXPECT_EQ(print2d(SUM_({x, I(1), y, I(-1)}), settings), rows({"       x - y"}));
  EXPECT_EQ(print2d(SUM_({PROD_({x, I(1), y, I(1)}), Q(2, 3)}), settings), rows({"      2/3 x y"}));
  EXPECT_EQ(print2d(SUM_({x, Q(12, 35)}), settings), rows({"        12", "        -- x", "        35"}));
  // A leading minus before a rational keeps a space.
  EXPECT_EQ(print2d(SUM_({x, Q(-1, 2)}), settings), rows({"      - 1/2 x"}));
  // A coefficient over a product of negative powers becomes the numerator.
  EXPECT_EQ(print2d(SUM_({PROD_({x, I(-1), y, I(-1)}), I(3)}), settings),
            rows({"         3", "        ---", "        x y"}));
}

// The value is the mantissa times a power of ten, so F(15, -1) is 1.5. Small and large values
// switch to a fraction and a raised exponent: 15 * 10^9 becomes .15 * 10^11, and -15 * 10^-7
// becomes -.15 * 10^-5. F(15, -6) is still written out as .000015.
TEST_F(Layout, Floats) {
  EXPECT_EQ(print2d(F(15, -1), settings), rows({"        1.5"}));
  EXPECT_EQ(print2d(F(15, -6), settings), rows({"      .000015"}));
  EXPECT_EQ(print2d(F(12, 2), settings), rows({"       1200."}));
  EXPECT_EQ(print2d(F(15, 9), settings), rows({"            11", "      .15 10"}));
  EXPECT_EQ(print2d(F(-15, -7), settings), rows({"            -5", "     -.15 10"}));
}

// What the linear printer writes for a DAG on one line, as the fallback shows it.
std::string linear(Dag dag) {
  std::string text;
  print_linear(
      dag, [](void* out, int c) { static_cast<std::string*>(out)->push_back(static_cast<char>(c)); },
      nullptr, 0, PRINT_ASSUMPTION_MARKS, &text);
  return text;
}


TEST_F(Layout, StringsAndQuotedNames) {
  EXPECT_EQ(print2d(N("a b"), settings), rows({"        a b"}));
  Dag hello = intern_string("hello");
  // This pins the quoted text of the linear printer first, so that a change there is reported
  // before the layout comparison that relies on the same form.
  ASSERT_EQ(linear(hello), "\"hello\"");
  EXPECT_EQ(print2d(hello, settings), rows({"      \"hello\""}));
}

TEST_F(Layout, CallsLayOutTheirArguments) {
  // The call is 8 wide, f(x, y ) with the blank under the exponent 2. With " + 1/2" that makes 14,
  // hence 3 blanks of margin, and the 2 stands in column 9.
  Dag call = make(TAG_FUNCTION, {N("f"), make(TAG_EXPSEQ, {N("x"), PROD_({N("y"), I(2)})})});
  EXPECT_EQ(print2d(SUM_({call, I(1), Q(1, 2), I(1)}), settings),
            rows({"         2", "   f(x, y ) + 1/2"}));
  // A call is never parenthesised as the base of a power.
  EXPECT_EQ(print2d(PROD_({call, I(3)}), settings), rows({"           2 3", "     f(x, y )"}));
}

TEST_F(Layout, AssumedNamesAreListedAtTheEnd) {
  settings.width = 40;
  // Mode 2 drops the tildes and adds a note that names each variable once, although x~ occurs
  // twice. Mode 1 keeps the tildes without a note, and mode 0 shows neither.
  settings.showassumed = 2;
  // The DAG is built without simplification, so the two x~ terms stay separate instead of adding
  // up to 3 x~.
  Dag dag = SUM_({N("x~"), I(1), N("y~"), I(1), N("z~"), I(1), N("x~"), I(2)});
  EXPECT_EQ(print2d(dag, settings),
            rows({"            x + y + z + 2 x", "", "       with assumptions on x, y and z"}));
  settings.showassumed = 1;
  EXPECT_EQ(print2d(dag, settings), rows({"          x~ + y~ + z~ + 2 x~"}));
  settings.showassumed = 0;
  EXPECT_EQ(print2d(dag, settings), rows({"            x + y + z + 2 x"}));
}

TEST_F(Layout, LongSumsBreakBeforeASign) {
  Dag sum = SUM_({N("a1"), I(1), N("a2"), I(1), N("a3"), I(1), N("a4"), I(1), N("a5"), I(1),
                  N("a6"), I(1), N("a7"), I(1), N("a8"), I(1)});
  // The first line is 2 + 17 = 19 columns; " + a5" would bring it to 24, past the limit of 20. A
  // continuation starts with its sign, is indented further, and is set off by an empty row.
  EXPECT_EQ(print2d(sum, settings),
            rows({"  a1 + a2 + a3 + a4", "", "         + a5 + a6", "", "         + a7 + a8"}));
}

TEST_F(Layout, LongIntegersContinueWithABackslash) {
  Dag big = integer_from_decimal("1234567890123456789012345678901234567890", 40);
  // The 40 digits split as 14 + 8 + 8 + 8 + 2. Each broken row ends in a backslash at column 17,
  // and unlike a broken sum the pieces follow one another without empty rows.
  EXPECT_EQ(print2d(big, settings),
            rows({"  12345678901234\\", "        56789012\\", "        34567890\\",
                  "        12345678\\", "        90"}));
}

TEST_F(Layout, RepeatedSubexpressionGetsALabel) {
  Dag s = SUM_({N("a"), I(1), N("b"), I(1), N("c"), I(1), N("d"), I(1), N("e"), I(1), N("f"),
                I(1), N("g"), I(1)});
  // All four operands are the same DAG, so the occurrences are recognised as one shared
  // subexpression.
  Dag list = make(TAG_LIST, {make(TAG_EXPSEQ, {s, s, s, s})});
  FmtLabelList sink{};
  settings.width = 40;
  // The sink receives the labelled DAGs as well as the printed text; it starts zeroed and has to
  // outlive the runs that write to it.
  settings.label_sink = &sink;
  EXPECT_EQ(print2d(list, settings),
            rows({"            [%1, %1, %1, %1]", "", "      %1 := a + b + c + d + e + f + g"}));
  EXPECT_EQ(sink.any, 1);
  // An assertion rather than an expectation, since the next line indexes the array.
  ASSERT_EQ(sink.count, 1);
  EXPECT_EQ(sink.items[0], s);
  // Three occurrences need an estimate above twice the label width.
  Dag three = make(TAG_LIST, {make(TAG_EXPSEQ, {s, s, s})});
  EXPECT_EQ(print2d(three, settings).find('%'), std::string::npos);
  EXPECT_EQ(sink.any, 0);
  EXPECT_EQ(sink.count, 1);  // left as the last labelled run stored it
  // With a label width of 10 the estimate has to pass only 20. The sum prints 25 characters wide,
  // and the same list that was just written out in full now gets its label.
  settings.label_width = 10;
  EXPECT_NE(print2d(three, settings).find("%1 := a + b"), std::string::npos);
  EXPECT_EQ(sink.any, 1);
  // The item array is left to the caller, who frees it once after the last run that may touch it.
  std::free(sink.items);
}

}  // namespace

namespace {

using Layout = FormatterTest;

// An operand gets parentheses where leaving them out would change the reading: an equation inside
// an equation, or an "or" inside an "and". Nested "and" and "." go without on the left, but "::"
// does not. A float after "." is wrapped, as a.1.5 would blur the two dots.
TEST_F(Layout, OperatorsParenthesiseByPrecedence) {
  Dag a = N("a"), b = N("b"), c = N("c");
  settings.width = 40;
  struct Case {
    Dag dag;
    const char* text;
  } cases[] = {
      {make(TAG_EQUATION, {a, make(TAG_EQUATION, {b, c})}), "a = (b = c)"},
      {make(TAG_AND, {make(TAG_AND, {a, b}), c}), "a and b and c"},
      {make(TAG_AND, {make(TAG_OR, {a, b}), c}), "(a or b) and c"},
      {make(TAG_NOT, {make(TAG_EQUATION, {a, b})}), "not (a = b)"},
      {make(TAG_DCOLON, {make(TAG_DCOLON, {a, b}), c}), "(a::b)::c"},
      {make(TAG_CATENATE, {make(TAG_CATENATE, {a, b}), c}), "a.b.c"},
      {make(TAG_CATENATE, {a, F(15, -1)}), "a.(1.5)"},
      {make(TAG_RANGE, {I(1), N("n")}), "1 .. n"},
      {make(TAG_LESSEQ, {a, SUM_({b, I(1), c, I(-1)})}), "a <= b - c"},
      {make(TAG_SET, {make(TAG_EXPSEQ, {a, b, c})}), "{a, b, c}"},
      {make(TAG_LIST, {NULL_DAG}), "[]"},
      {make(TAG_UNEVAL, {SUM_({a, I(1), b, I(1)})}), "'a + b'"},
      {make(TAG_EXPSEQ, {a, I(-3)}), "a, -3"},
  };
  for (const Case& k : cases) {
    std::string out = print2d(k.dag, settings);
    std::size_t start = out.find_first_not_of(' ');
    EXPECT_EQ(out.substr(start), std::string(k.text) + "\n") << k.text;
    // The margin is checked apart from the text: "a = (b = c)" has 11 characters, so it starts
    // after (40 - 11) / 2 = 14 blanks.
    EXPECT_EQ(start, (40 - std::string(k.text).size()) / 2) << k.text;
  }
}

TEST_F(Layout, SeriesEndWithTheirOrderTerm) {
  // 1 - 2 x + x^2 + O(x^3) in x; a negative first coefficient starts with " - ".
  Dag order = make(TAG_FUNCTION, {N("O"), make(TAG_EXPSEQ, {I(1)})});
  auto series = [&](std::initializer_list<std::pair<Dag, std::int32_t>> terms) {
    // One header word, the variable, and two words for each term: four terms make 10 words.
    std::uint32_t n = 2 + 2 * static_cast<std::uint32_t>(terms.size());
    Dag d = new_dag_untyped(n);
    d.header() = TAG_SERIES | n;
    d.set_op(1, N("x"));
    std::uint32_t i = 2;
    for (auto& [coefficient, exponent] : terms) {
      d.set_op(i, coefficient);
      // The exponent is stored as a raw word, not as a DAG, so it bypasses set_op and is written
      // to the word directly.
      d[i + 1] = static_cast<Word>(exponent);
      i += 2;
    }
    return d;
  };
  settings.width = 40;
  EXPECT_EQ(print2d(series({{I(1), 0}, {I(-2), 1}, {I(1), 2}, {order, 3}}), settings),
            rows({"                     2      3", "          1 - 2 x + x  + O(x )"}));
  // The leading " - " has a blank that counts in the width of 12. That gives a margin of 14, and
  // the minus appears in column 15.
  EXPECT_EQ(print2d(series({{I(-1), 1}, {order, 2}}), settings),
            rows({"                        2", "               - x + O(x )"}));
}

TEST_F(Layout, PowerMarkerShowsWhereALineEndsAfterTheBase) {
  Dag sum = SUM_({N("aaaaaaaa"), I(1), make(TAG_POWER, {N("d"), N("bbbbbbbbbbb")}), I(1)});
  // The sum needs 8 + 3 + 1 + 11 = 23 columns and must break. The caret shows that the b's on the
  // next line are the exponent of d and not a separate factor.
  EXPECT_EQ(print2d(sum, settings), rows({"  aaaaaaaa", "", "         + d^", "", "        bbbbbbbbbbb"}));
  // In the middle of a line the marker stays invisible.
  settings.width = 40;
  EXPECT_EQ(print2d(sum, settings), rows({"                    bbbbbbbbbbb", "        aaaaaaaa + d"}));
}

TEST_F(Layout, AttributesFollowTheFonts) {
  Recorder r;
  Dag dag = SUM_({N("x"), I(1), N("y"), I(1)});
  EXPECT_EQ(fmt_print_chars(dag, &settings, Recorder::put_char, Recorder::put_attribute, 1, &r), FMT_OK);
  // Attributes are written only where they change, so the left margin, which starts in attribute
  // 0, has no mark. The marks take no part in the width: x + y still starts after 7 blanks.
  EXPECT_EQ(r.text, "       {1}x{0} + {1}y{0}\n");
  // Word operators are bold, blanks included.
  Recorder bold;
  EXPECT_EQ(fmt_print_chars(make(TAG_AND, {N("a"), N("b")}), &settings, Recorder::put_char,
                            Recorder::put_attribute, 1, &bold), FMT_OK);
  EXPECT_EQ(bold.text, "      {1}a{3} and {1}b{0}\n");
  // Without a put-attribute callback no attributes are kept, even when asked for.
  Recorder plain;
  EXPECT_EQ(fmt_print_chars(dag, &settings, Recorder::put_char, nullptr, 1, &plain), FMT_OK);
  EXPECT_EQ(plain.text, "       x + y\n");
}

TEST_F(Layout, CallbacksCanStopTheOutput) {
  Recorder r;
  // With a limit of 0 the very first character is refused, which gives FMT_INTERRUPTED with
  // nothing recorded.
  r.stop_after = 0;
  EXPECT_EQ(fmt_print_chars(Q(12, 35), &settings, Recorder::put_char, nullptr, 0, &r), FMT_INTERRUPTED);
  EXPECT_EQ(r.text, "");
  Recorder partial;
  // The first row is 9 blanks and two digits, and the newline makes 12 characters. The thirteenth
  // is refused, so the text ends cleanly after that row.
  partial.stop_after = 12;  // the first row and its newline
  EXPECT_EQ(fmt_print_chars(Q(12, 35), &settings, Recorder::put_char, nullptr, 0, &partial),
            FMT_INTERRUPTED);
  EXPECT_EQ(partial.text, "         12\n");
  EXPECT_EQ(fmt_print_chars(Q(1, 2), &settings, nullptr, nullptr, 0, nullptr), FMT_INVALID_ARGUMENTS);
  FmtSettings bad = settings;
  bad.width = 0;
  EXPECT_EQ(fmt_print_chars(Q(1, 2), &bad, Recorder::put_char, nullptr, 0, &r), FMT_INVALID_ARGUMENTS);
}

TEST_F(Layout, NumbersAndNamesAreNeverLabelled) {
  FmtLabelList sink{};
  settings.width = 79;
  // A label width of 0 takes away the size hurdle, so what keeps these operands from getting
  // labels is their kind.
  settings.label_width = 0;
  settings.label_sink = &sink;
  Dag name = N("a_rather_long_name_for_a_variable");
  Dag big = integer_from_decimal("123456789012345678901234567890", 30);
  print2d(make(TAG_LIST, {make(TAG_EXPSEQ, {name, name, name, name, big, big, big, big})}), settings);
  EXPECT_EQ(sink.any, 0);
  // A DAG that occurs as often as the DAG around it is not labelled; the outer one is.
  Dag inner = SUM_({N("a"), I(1), N("b"), I(1), N("c"), I(1), N("d"), I(1), N("e"), I(1), N("f"),
                    I(1), N("g"), I(1), N("h"), I(1), N("i"), I(1)});
  Dag outer = make(TAG_LIST, {make(TAG_EXPSEQ, {inner})});
  settings.label_width = 20;
  // The inner sum occurs four times only because the list around it does, so a label for it would
  // save nothing beyond the one for the outer list.
  std::string out = print2d(make(TAG_LIST, {make(TAG_EXPSEQ, {outer, outer, outer, outer})}), settings);
  ASSERT_EQ(sink.count, 1);
  EXPECT_EQ(sink.items[0], outer);
  EXPECT_NE(out.find("%1 := [a + b"), std::string::npos) << out;
  std::free(sink.items);
}

}  // namespace

namespace {

using Limits = FormatterTest;

TEST_F(Limits, DeepNestingIsTooLargeNotACrash) {
  Dag x = N("x");
  Dag deep = x;
  for (int i = 0; i < 2500; ++i) deep = make(TAG_POWER, {x, deep});
  // Starting from -1 shows that the status was really written, and passing it to print2d turns off
  // that function's own check for FMT_OK.
  int status = -1;
  settings.labelling = 0;
  std::string out = print2d(deep, settings, &status);
  EXPECT_EQ(status, FMT_OK);
  EXPECT_FALSE(out.empty());
  // The wrapping goes on from the 2500 powers and adds a list and a sequence per step, 200000
  // further levels. Such depth has to come back as an error code, not exhaust the call stack.
  for (int i = 0; i < 100000; ++i) deep = make(TAG_LIST, {make(TAG_EXPSEQ, {deep})});
  settings.labelling = 1;
  print2d(deep, settings, &status);
  EXPECT_EQ(status, FMT_TOO_LARGE);
}

TEST_F(Limits, RunningOutOfMemoryIsReported) {
  constexpr std::uint32_t terms = 3000;
  // The 3000 terms take 6001 words with the header. Term i has its name at 1 + 2i and its
  // coefficient at 2 + 2i, so the last coefficient fills operand 6000.
  Dag sum = new_dag_untyped(1 + 2 * terms);
  sum.header() = TAG_SUM | (1 + 2 * terms);
  for (std::uint32_t i = 0; i < terms; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "t%u", static_cast<unsigned>(i));
    sum.set_op(1 + 2 * i, N(name));
    sum.set_op(2 + 2 * i, I(1));
  }
  storage_free_lists_discard();
  // The limit is set to the present end of the heap, after the free lists were discarded, so that
  // neither growth nor recycled blocks can serve the formatter. The sum has to be complete before
  // this point.
  storage_set_heap_limit(storage_state.heap_end);
  int status = -1;
  Recorder r;
  status = fmt_print_chars(sum, &settings, Recorder::put_char, nullptr, 0, &r);
  // The limit is lifted before any expectation runs, as later prints and tests need the heap
  // again.
  storage_set_heap_limit(0);
  EXPECT_EQ(status, FMT_OUT_OF_MEMORY);
  EXPECT_STREQ(fmt_error_text(status), "out of memory");
  // Nothing was sent before the failure, so a caller does not see half an expression.
  EXPECT_EQ(r.text, "");
  // The formatter is usable again afterwards.
  EXPECT_EQ(print2d(Q(1, 2), settings), rows({"        1/2"}));
}

TEST_F(Limits, SharedSubexpressionsDoNotMultiplyTheWork) {
  // Each level uses the one below twice: 2^60 occurrences of x, laid out from shared boxes.
  Dag d = N("x");
  // Sixty levels need only 120 new DAGs, because both operands of a level are the same one.
  for (int i = 0; i < 60; ++i) d = make(TAG_LIST, {make(TAG_EXPSEQ, {d, d})});
  int status = -1;
  std::string out = print2d(d, settings, &status);
  EXPECT_EQ(status, FMT_OK);
  EXPECT_NE(out.find("%1 :="), std::string::npos);
  // Without labels each occurrence would have to be written out, so the formatter reports the size
  // instead of attempting it.
  settings.labelling = 0;
  print2d(d, settings, &status);
  EXPECT_EQ(status, FMT_TOO_LARGE);
}

}  // namespace
