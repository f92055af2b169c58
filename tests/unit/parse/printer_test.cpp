// The linear printer and line output: source text parsed and printed back, the shapes only the
// simplifier makes, floats as stored, quoting levels, line breaking, errors.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "kernel/parse/lineout.h"
#include "tests/unit/parse/parse_fixture.h"

namespace {

using Printer = ParseTest;

// Tests the printer from two sides. Source text goes through parse_text and print_to_string here,
// while forms the parser does not produce are built word by word with the small DAG helpers and
// printed by printed(). A failed parse or print comes back as text in angle brackets, so it shows
// up in the comparison instead of passing for output. Width 0 means no line breaking; the narrow
// widths test where lines split and whether the lexer can join them again. The last test drives
// the line output directly, whose callback, width and column are state that lineout_set replaces.
std::string round_trip(const std::string& source, int width = 0, unsigned flags = 0) {
  ParseOutcome out = parse_text(source);
  if (!out.result) return "<parse: " + out.error + ">";
  PrintSink printed = print_to_string(out.result, width, flags);
  if (!printed.error.empty()) return "<print: " + printed.error + ">";
  return printed.text;
}

// A source and its text at width 0 with no flags. The two often differ because the DAG does not
// keep the spelling: `a > b` is stored as LESSTHAN(b,a) and prints as `b < a`.
struct RoundTrip {
  const char* source;
  const char* printed;
};

// Floats show the stored mantissa and exponent: `1.2e3` is FLOAT(12,2) and prints as .12e4, while
// `1.50` keeps its zero. Operators stored as calls come back as calls with a quoted name, as `mod`
// does.
const RoundTrip round_trips[] = {
    // precedence and parentheses
    {"a+b*c;", "a+b*c"},
    {"(a+b)*c;", "(a+b)*c"},
    {"a-b;", "a-b"},
    {"-a;", "-a"},
    {"-a^2;", "-a^2"},
    {"(-a)^2;", "(-a)^2"},
    {"x^(y^z);", "x^(y^z)"},
    {"(x^y)^z;", "(x^y)^z"},
    {"(x^2)^3;", "(x^2)^3"},
    {"2^(1/2);", "2^(1/2)"},
    {"(-2)^x;", "(-2)^x"},
    {"x/y^2;", "x/(y^2)"},  // the parser's PROD(x, 1, PROD(y, 2), -1)
    {"x/(y*z);", "x/(y*z)"},
    {"a*(b+c);", "a*(b+c)"},
    {"a-(b-c);", "a-(b-c)"},
    {"a+(-b);", "a-b"},
    {"a+(-2);", "a-2"},
    {"-2*x;", "-2*x"},
    {"(a+b)(x);", "(a+b)(x)"},
    {"f(x)(y);", "f(x)(y)"},
    {"(n+1)!;", "(n+1)!"},
    {"n!;", "n!"},
    {"(-1)!;", "(-1)!"},
    // relations and logic
    {"a < b;", "a < b"},
    {"a <= b;", "a <= b"},
    {"a > b;", "b < a"},
    {"a >= b;", "b <= a"},
    {"a <> b;", "a <> b"},
    {"a = b+1;", "a = b+1"},
    {"(a = b) = c;", "(a = b) = c"},
    {"a and b or not c;", "a and b or not c"},
    {"a and (b or c);", "a and (b or c)"},
    {"not (a and b);", "not (a and b)"},
    {"not a = b;", "not a = b"},
    {"a..b+1;", "a .. b+1"},
    {"x::integer;", "x::integer"},
    {"abcdef::ghij;", "abcdef::ghij"},  // at width 8 a break would fall inside the ::
    // calls, brackets, sequences
    {"f(x, y);", "f(x,y)"},
    {"f();", "f()"},
    {"[1, 2, 3];", "[1, 2, 3]"},
    {"{a};", "{a}"},
    {"a[1, 2];", "a[1,2]"},
    {"x := 1, 2;", "x := 1, 2"},
    {"'x+1';", "'x+1'"},
    {"x := 'x';", "x := 'x'"},
    {"a mod b;", "`mod`(a,b)"},
    {"a &+ b;", "`&+`(a,b)"},
    {"x.1;", "x.1"},
    {"x.(a+b);", "x.(a+b)"},
    {"\"a\".b;", "\"a\".b"},
    // numbers as stored
    {"1.50;", "1.50"},
    {"3.;", "3."},
    {"0.5;", ".5"},
    {".05;", ".5e-1"},
    {"1.2e3;", ".12e4"},
    {"-1.5;", "-1.5"},
    {"12345678901234567890;", "12345678901234567890"},
    // names and strings that need quotes
    {"\"a string\";", "\"a string\""},
    {"\"say \"\"hi\"\"\";", "\"say \\\"hi\\\"\""},
    {"\"tab\\there\";", "\"tab\\there\""},
    {"`a name`;", "`a name`"},
    {"`proc`;", "`proc`"},
    {"`a``b`;", "`a\\`b`"},
    {"`2x`;", "`2x`"},
    {"`` ;", "``"},
    {"`x_1`;", "x_1"},
    {"%;", "%"},
    {"~a;", "~a"},
    // statements
    {"x := y+1;", "x := y+1"},
    {"read \"file\";", "read \"file\""},
    {"save x, \"f\";", "save x, \"f\""},
    {"quit", "quit"},
    {";", ""},
    {"if a then b elif c then d else e fi;", "if a then b elif c then d else e fi"},
    {"if a then b; c fi;", "if a then b; c fi"},
    {"if a then fi;", "if a then fi"},
    {"for i from 2 to 10 by 2 do x := x+i od;", "for i from 2 by 2 to 10 do x := x+i od"},
    {"for i to 3 do od;", "for i to 3 do od"},
    {"while x < 3 do x := x+1 od;", "while x < 3 do x := x+1 od"},
    {"do od;", "do od"},
    {"for x in L while x <> 0 do print(x) od;", "for x in L while x <> 0 do print(x) od"},
    // procedures
    {"proc (x) local y; y := x; y end;", "proc (x) local y; y := x; y end"},
    {"proc(x::integer, y) option remember; x end;", "proc (x::integer, y) option remember; x end"},
    {"proc() global g; description \"d\"; g end;", "proc () global g; description \"d\"; g end"},
    {"proc() end;", "proc () end"},
    {"x -> x^2;", "proc (x) options operator, arrow; x^2 end"},
    {"f := proc(`a b`) `a b` end;", "f := proc (`a b`) `a b` end"},
};

TEST_F(Printer, SourceInLinearTextOut) {
  for (const RoundTrip& c : round_trips) EXPECT_EQ(round_trip(c.source), c.printed) << c.source;
}

// What the printer writes reads back as a DAG that prints the same, also when it is broken
// across lines.
TEST_F(Printer, PrintedTextReadsBack) {
  for (const RoundTrip& c : round_trips) {
    // Width 8 is narrow enough to split many of the rows, so blanks turned into newlines and names
    // broken by a backslash are both read back.
    for (int width : {0, 8}) {
      std::string printed = round_trip(c.source, width);
      if (printed.empty() || printed == "quit") continue;
      // The printer writes no terminator, so one is added. The second printing uses width 0, so it
      // is compared with the unbroken text whatever the width of the first one.
      EXPECT_EQ(round_trip(printed + ";"), c.printed) << c.source << " width " << width;
    }
  }
}

Dag name(const char* text) { return intern_name(text); }
Dag num(std::int32_t v) { return make_integer(v); }
// The count in new_dag3 includes the tag word, so it takes two operands. They are passed as raw
// refs and nothing is simplified on the way, which lets the tests lay out a form exactly.
Dag pair_dag(Word tag, Dag a, Dag b) { return new_dag3(tag, a.ref, b.ref); }
Dag pairs_dag(Word tag, Dag a, Dag b, Dag c, Dag d) {
  return new_dag5(tag, a.ref, b.ref, c.ref, d.ref);
}
// The sign belongs in p, as in rational(-1, 2). Nothing here reduces the fraction.
Dag rational(std::int32_t p, std::int32_t q) { return pair_dag(TAG_RATIONAL, num(p), num(q)); }
// Stands for m times ten to the power e: flt(15, -1) is 1.5.
Dag flt(std::int32_t m, std::int32_t e) { return pair_dag(TAG_FLOAT, num(m), num(e)); }
// Calls and lists hold their elements in an EXPSEQ even when there is only one, hence this
// wrapper.
Dag seq1(Dag a) { return new_dag2(TAG_EXPSEQ, a.ref); }
Dag call(const char* f, Dag arg) { return pair_dag(TAG_FUNCTION, name(f), seq1(arg)); }

// Keeps the text written before an error and puts the message after it, where round_trip returns
// the message alone. The tests of unprintable data rely on seeing both.
std::string printed(Dag d, int width = 0, unsigned flags = 0) {
  PrintSink sink = print_to_string(d, width, flags);
  return sink.error.empty() ? sink.text : sink.text + "<" + sink.error + ">";
}

// The canonical forms the simplifier makes, printed by their structure.
TEST_F(Printer, SimplifierShapes) {
  Dag x = name("x"), y = name("y"), a = name("a"), b = name("b");
  // The simplifier keeps 2*x as a SUM of one term with coefficient 2, whereas the parser makes
  // PROD(2,1,x,1) of the same text.
  EXPECT_EQ(printed(pair_dag(TAG_SUM, x, num(2))), "2*x");
  EXPECT_EQ(printed(pairs_dag(TAG_SUM, a, num(1), b, num(-2))), "a-2*b");
  EXPECT_EQ(printed(pairs_dag(TAG_SUM, a, num(1), b, rational(1, 2))), "a+1/2*b");
  EXPECT_EQ(printed(pairs_dag(TAG_SUM, a, num(1), b, rational(-1, 2))), "a-1/2*b");
  // The inner product is the term and 3 its coefficient, so no parentheses are needed around
  // x*y^2.
  EXPECT_EQ(printed(pair_dag(TAG_SUM, pairs_dag(TAG_PROD, x, num(1), y, num(2)), num(3))),
            "3*x*y^2");
  EXPECT_EQ(printed(pairs_dag(TAG_SUM, num(2), num(1), x, num(1))), "2+x");
  EXPECT_EQ(printed(pair_dag(TAG_PROD, x, num(-1))), "1/x");
  EXPECT_EQ(printed(pair_dag(TAG_PROD, x, num(-2))), "1/x^2");
  // A negative exponent moves the factor below a `1/` and prints with its sign removed. The
  // parentheses stay, since `x^1/2` would read as x^1 divided by 2.
  EXPECT_EQ(printed(pair_dag(TAG_PROD, x, rational(-1, 2))), "1/x^(1/2)");
  EXPECT_EQ(printed(pairs_dag(TAG_PROD, x, num(1), y, num(-2))), "x/y^2");
  EXPECT_EQ(printed(pairs_dag(TAG_PROD, x, num(2), y, num(-1))), "x^2/y");
  EXPECT_EQ(printed(pair_dag(TAG_PROD, num(-2), num(1))), "-2");
  // A negative number needs parentheses as soon as another factor follows it; alone, as in the
  // line before, it prints bare.
  EXPECT_EQ(printed(pairs_dag(TAG_PROD, num(-2), num(1), x, num(1))), "(-2)*x");
  EXPECT_EQ(printed(pair_dag(TAG_PROD, num(2), rational(1, 2))), "2^(1/2)");
  // The complex unit and a complex number: SUM (re, 1, I, im) with I the PROD (-1, 1/2).
  Dag i = pair_dag(TAG_PROD, num(-1), rational(1, 2));
  EXPECT_EQ(printed(pairs_dag(TAG_SUM, num(2), num(1), i, num(3))), "2+3*(-1)^(1/2)");
  // The grammar refuses `a ^ b ^ c`, so a power as the base of a power must be parenthesized for
  // the text to read back.
  EXPECT_EQ(printed(pair_dag(TAG_POWER, pair_dag(TAG_POWER, x, y), a)), "(x^y)^a");
  EXPECT_EQ(printed(rational(-1, 2)), "-1/2");
  EXPECT_EQ(printed(pair_dag(TAG_PROD, rational(-1, 2), num(1))), "-1/2");
  EXPECT_EQ(printed(call("f", rational(-1, 2))), "f(-1/2)");
  EXPECT_EQ(printed(pair_dag(TAG_POWER, x, rational(-1, 2))), "x^(-1/2)");
}

TEST_F(Printer, FloatsAsStored) {
  EXPECT_EQ(printed(flt(15, -1)), "1.5");
  EXPECT_EQ(printed(flt(5, -1)), ".5");
  EXPECT_EQ(printed(flt(3, 0)), "3.");
  // With one digit and exponent -2 the point would fall left of the digits, so it goes in front of
  // them and the exponent is adjusted: -2 + 1 = -1. Likewise 15 with exponent 3 becomes .15 with 3
  // + 2 = 5.
  EXPECT_EQ(printed(flt(5, -2)), ".5e-1");
  EXPECT_EQ(printed(flt(15, 3)), ".15e5");
  EXPECT_EQ(printed(flt(-15, 3)), "-.15e5");
  EXPECT_EQ(printed(flt(0, 0)), "0.");
  // For an exponent this large the mantissa is written as a plain integer and the exponent as
  // stored, with no shifting of the point.
  EXPECT_EQ(printed(pair_dag(TAG_FLOAT, num(15), make_integer(123456789))), "15e123456789");
  EXPECT_EQ(printed(pair_dag(TAG_FLOAT, num(15), make_integer(-123456789))), "15e-123456789");
  Dag x = name("x");
  EXPECT_EQ(printed(pairs_dag(TAG_PROD, flt(-15, -1), num(1), x, num(1))), "(-1.5)*x");
  // As a coefficient in a sum the sign of the float becomes the minus between the terms, while the
  // leading factor in the product above keeps it in parentheses.
  EXPECT_EQ(printed(pairs_dag(TAG_SUM, x, num(1), x, flt(-15, -1))), "x-1.5*x");
  EXPECT_EQ(printed(pair_dag(TAG_PROD, x, flt(-15, -1))), "1/x^1.5");
}

TEST_F(Printer, QuotingLevels) {
  Dag spaced = name("a b");
  EXPECT_EQ(printed(spaced), "`a b`");
  EXPECT_EQ(printed(spaced, 0, PRINT_NESTED_QUOTES), "a b");
  // Inside a list the name is no longer at the top level, so the same flag leaves its quotes on.
  EXPECT_EQ(printed(new_dag2(TAG_LIST, seq1(spaced).ref), 0, PRINT_NESTED_QUOTES), "[`a b`]");
  // Elements of a top-level sequence count as top level.
  EXPECT_EQ(printed(pair_dag(TAG_EXPSEQ, spaced, name("c")), 0, PRINT_NESTED_QUOTES), "a b, c");
  Dag s = intern_string("say \"hi\"");
  EXPECT_EQ(printed(s), "\"say \\\"hi\\\"\"");
  EXPECT_EQ(printed(s, 0, PRINT_DISPLAY), "say \"hi\"");
  // Display mode drops the quotes at any depth shown here, unlike PRINT_NESTED_QUOTES. The text is
  // then for reading only: `f(a b)` would not parse.
  EXPECT_EQ(printed(call("f", spaced), 0, PRINT_DISPLAY), "f(a b)");
  // Inside a procedure names are always quoted.
  ParseOutcome proc = parse_text("proc() `a b` end;");
  EXPECT_EQ(printed(proc.result, 0, PRINT_DISPLAY), "proc () `a b` end");
  // Control characters and backslashes are escaped inside quotes.
  EXPECT_EQ(printed(name("a\nb\\")), "`a\\nb\\\\`");
}

TEST_F(Printer, AssumptionMarks) {
  EXPECT_EQ(printed(name("x~")), "x");
  EXPECT_EQ(printed(name("x~"), 0, PRINT_ASSUMPTION_MARKS), "x~");
  // The mark counts as part of the name when quotes are needed, so it sits inside them.
  EXPECT_EQ(printed(name("a b~"), 0, PRINT_ASSUMPTION_MARKS), "`a b~`");
  // A name that is nothing but the mark keeps it; dropping it would print no name at all.
  EXPECT_EQ(printed(name("~")), "~");
}

TEST_F(Printer, ProcedureNamesItsParametersAndLocals) {
  Dag x = name("x"), y = name("y");
  // The operand of LOCAL and PARAM is a bare number, not a DAG reference, and counts from 1. The
  // parser leaves names in a procedure body, so these references have to be made by hand.
  Dag local1 = new_dag2(TAG_LOCAL, 1), param1 = new_dag2(TAG_PARAM, 1);
  // proc below refers to this DAG without copying it, so each later body.set_op changes what
  // printing proc shows.
  Dag body = pair_dag(TAG_STATSEQ, pair_dag(TAG_ASSIGN, local1, param1), local1);
  Word none = NULL_DAG.ref;
  Dag locals = new_dag2(TAG_LIST, seq1(y).ref);
  // The eight operands are, in order, parameters, locals, options, remember table, body,
  // description, globals and the lexical table; none fills those not used.
  Dag proc = new_dag9(TAG_PROC, seq1(x).ref, locals.ref, none, none, body.ref, none, none, none);
  EXPECT_EQ(printed(proc), "proc (x) local y; y := x; y end");
  // A plain EXPSEQ in the locals slot, and a typed parameter.
  proc.set_op(2, seq1(y));
  proc.set_op(1, seq1(pair_dag(TAG_DCOLON, x, name("integer"))));
  EXPECT_EQ(printed(proc), "proc (x::integer) local y; y := x; y end");
  // Outside a procedure, or beyond its counts, the references print by number.
  EXPECT_EQ(printed(body), "loc[1] := args[1]; loc[1]");
  body.set_op(2, new_dag2(TAG_PARAM, 2));
  // The procedure has a single parameter, so number 2 has no name to show and prints in the
  // numbered form.
  EXPECT_EQ(printed(proc), "proc (x::integer) local y; y := x; args[2] end");
  EXPECT_EQ(printed(new_dag2(TAG_PARAM, 0)), "nargs");
  // A negative number is stored as an unsigned word and read back as signed. Zero, -1 and -2 have
  // names of their own instead of an index into the parameters.
  EXPECT_EQ(printed(new_dag2(TAG_PARAM, static_cast<Word>(-1))), "args");
  EXPECT_EQ(printed(new_dag2(TAG_PARAM, static_cast<Word>(-2))), "procname");
  EXPECT_EQ(printed(new_dag2(TAG_LEXICAL, static_cast<Word>(-3))), "lex[-3]");
  // A lexical reference names the entry of the lexical table.
  Dag lexical = new_dag5(TAG_EXPSEQ, name("outer").ref, new_dag2(TAG_LOCAL, 1).ref, name("g").ref,
                         name("h").ref);
  proc.set_op(8, lexical);
  body.set_op(2, new_dag2(TAG_LEXICAL, static_cast<Word>(-1)));
  body.set_op(1, pair_dag(TAG_ASSIGN, local1, new_dag2(TAG_LEXICAL, 2)));
  // The lexical table holds pairs, here outer with a LOCAL and g with h. The size of the number
  // picks the pair and its sign the member: 2 gives the second entry of pair two, h, and -1 the
  // first entry of pair one, outer.
  EXPECT_EQ(printed(proc), "proc (x::integer) local y; y := h; outer end");
}

TEST_F(Printer, AssignmentsOfProtectedNamesAndRememberTables) {
  Dag f = name("protected_f");
  // Operand 2 of a name holds its attributes. Interning gives one DAG per name, so the change
  // affects the name wherever it is looked up; the old value is kept and put back below.
  Dag saved_attributes = f.op(2);
  f.set_op(2, name("protected"));
  // An assignment to a protected name would fail when read back, so the text lifts the protection
  // and restores it around the assignment.
  EXPECT_EQ(printed(pair_dag(TAG_ASSIGN, f, num(1))),
            "unprotect('protected_f'); protected_f := 1; protect('protected_f')");
  f.set_op(2, name("other"));
  EXPECT_EQ(printed(pair_dag(TAG_ASSIGN, f, num(1))), "protected_f := 1");
  // Other attributes are not needed to make the assignment work and appear only on request.
  EXPECT_EQ(printed(pair_dag(TAG_ASSIGN, f, num(1)), 0, PRINT_ATTRIBUTES),
            "protected_f := 1; setattribute(protected_f,other)");
  f.set_op(2, saved_attributes);

  Dag x = name("x");
  // The quotes keep the right side from being evaluated, so the text unassigns x as the DAG does.
  EXPECT_EQ(printed(pair_dag(TAG_ASSIGN, x, x)), "x := 'x'");
  EXPECT_EQ(printed(pair_dag(TAG_ASSIGN, x, x), 0, PRINT_NESTED_QUOTES), "x := x");

  ParseOutcome p = parse_text("g := proc(n) n end;");
  Dag proc = p.result.op(2);
  Dag table = hashtab_new(4);
  hashtab_add(num(1).ref, num(2).ref, table);
  // Slot 4 of the PROC is its remember table, and the procedure is the right side of the parsed
  // assignment. Each entry can therefore be printed as an assignment to a call of g: key 1 with
  // value 2 gives `g(1) := 2`.
  proc.set_op(4, table);
  EXPECT_EQ(printed(p.result), "g := proc (n) n end; g(1) := 2");
}

TEST_F(Printer, TablesSeriesArraysAttributes) {
  Dag entries = hashtab_new(4);
  hashtab_add(num(1).ref, name("a").ref, entries);
  Dag table = new_dag4(TAG_TABLE, NULL_DAG.ref, name("false").ref, entries.ref);
  EXPECT_EQ(printed(table), "table([(1)=a])");
  Dag array = new_dag4(TAG_TABLE, name("symmetric").ref,
                       seq1(pair_dag(TAG_RANGE, num(1), num(2))).ref, entries.ref);
  // The second operand decides the form: the name false gave a table above, and a sequence of
  // ranges gives an array with those bounds. The indexing function comes first when there is one.
  EXPECT_EQ(printed(array), "array(symmetric,1 .. 2,[(1)=a])");

  Dag x = name("x");
  Dag order = call("O", num(1));
  Dag series = new_dag8(TAG_SERIES, x.ref, num(1).ref, 0, num(-2).ref, 1, order.ref, 3);
  // After the variable come pairs of a coefficient DAG and a bare exponent word: 1 with 0, -2 with
  // 1, and O(1) with 3. The last pair becomes O(x^3), and its exponent is printed again as the
  // order.
  EXPECT_EQ(printed(series), "series(1-2*x+O(x^3),x,3)");
  Dag shifted = pairs_dag(TAG_SUM, x, num(1), num(2), num(-1));
  Dag about = new_dag6(TAG_SERIES, shifted.ref, num(3).ref, static_cast<Word>(-1), order.ref, 2);
  // The expansion variable is the sum x-2. It is parenthesized in each power, and the point is
  // written as the negated constant term, -(-2).
  EXPECT_EQ(printed(about), "series(3*(x-2)^(-1)+O((x-2)^2),x=-(-2),2)");

  // Element storage: an INTPOS block of 2 * count + 1 words; word 1 points past its header.
  Dag storage = new_dag_zeroed(2 * 3 + 1, TAG_INTPOS);
  double values[3] = {1.5, std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN()};
  // Copies the bytes of three doubles, two words each, into the six words behind the header.
  // memcpy avoids treating word storage as an array of double.
  std::memcpy(storage.words() + 1, values, sizeof values);
  Dag hf = new_dag5(TAG_HFARRAY, storage.ref + 1, 3, 1, 3);
  // Infinity and NaN have no numeral, so they print as the names infinity and undefined.
  EXPECT_EQ(printed(hf), "hfarray(1..3,[1.5,infinity,undefined])");

  Dag f = new_dag4(TAG_FUNCTION, x.ref, seq1(num(1)).ref, name("attr").ref);
  EXPECT_EQ(printed(f), "x(1)");
  EXPECT_EQ(printed(f, 0, PRINT_ATTRIBUTES), "setattribute(x(1),attr)");
}

TEST_F(Printer, UnprintableEndsThePrintKeepingWhatWasWritten) {
  Dag list =
      new_dag2(TAG_LIST, pair_dag(TAG_EXPSEQ, name("a"), new_dag2(TAG_CONTROL, num(1).ref)).ref);
  // The list is never closed: output stops at the element that cannot be printed, and only the
  // text before it has reached the sink.
  EXPECT_EQ(printed(list), "[a, <unprintable data structure>");
  EXPECT_EQ(error_state, ERRSTATE_ORDINARY);
  // A DAG nested deeper than the printer goes is refused, not a crash.
  Dag deep = name("x");
  // Each round adds a FUNCTION and the EXPSEQ of its argument, so the DAG is 40000 levels deep.
  for (int i = 0; i < 20000; ++i) deep = call("f", deep);
  std::string text = printed(deep);
  // Only the message is searched for, since how many `f(` come before it depends on the printer's
  // limit.
  EXPECT_NE(text.find("<too many levels of recursion>"), std::string::npos);
}

// ---- Line breaking ----

TEST_F(Printer, LongLinesBreakWithTheContinuationMark) {
  // Breakable blanks become line breaks; a name that does not fit moves to the next line.
  ParseOutcome sum = parse_text("alpha+beta+gamma+delta+epsilon;");
  // At width 12 a line holds 11 characters. `alpha+beta+` fills it and gamma moves down;
  // `gamma+delta` fills the next one, so the `+` behind it opens the third.
  EXPECT_EQ(printed(sum.result, 12), "alpha+beta+\ngamma+delta\n+epsilon");
  // A character that meets a full line starts the next one.
  ParseOutcome list = parse_text("[aaaa, bbbb, cccc, dddd];");
  // `, cccc, ` takes 8 columns and dddd would need 12, so the name moves and the blank stays at
  // the end of its line.
  EXPECT_EQ(printed(list.result, 12), "[aaaa, bbbb\n, cccc, \ndddd]");
  // A name longer than the line is broken inside with a backslash, which the lexer joins.
  std::string long_name(25, 'n');
  std::string text = printed(name(long_name.c_str()), 11);
  // Ten characters and the backslash make up the 11 columns: 25 letters split into 10, 10 and 5.
  EXPECT_EQ(text, "nnnnnnnnnn\\\nnnnnnnnnnn\\\nnnnnn");
  EXPECT_EQ(round_trip(text + ";"), long_name);
  // So is a long number, and display mode writes no backslash.
  std::string digits(24, '7');
  EXPECT_EQ(round_trip(digits + ";", 11), "7777777777\\\n7777777777\\\n7777");
  // Display output is not meant to be read back, so the line is split at the same places without
  // the mark.
  EXPECT_EQ(printed(intern_string(long_name.c_str()), 11, PRINT_DISPLAY),
            "nnnnnnnnnn\nnnnnnnnnnn\nnnnnn");
}

TEST_F(Printer, PrintLinearSeqSeparators) {
  Dag seq = new_dag4(TAG_EXPSEQ, name("a").ref, name("b").ref, name("c").ref);
  // Returns the text only, so an error raised while printing would show here as missing
  // characters.
  auto with = [&](const char* sep, int width = 0) {
    PrintSink sink;
    print_linear_seq(seq, sep, sink_char, sink_error, width, 0, &sink);
    return sink.text;
  };
  EXPECT_EQ(with(""), "abc");
  EXPECT_EQ(with(", "), "a, b, c");
  EXPECT_EQ(with(" & "), "a & b & c");
  EXPECT_EQ(with("--"), "a--b--c");
  // Width 5 leaves room for the four characters of `a, b`; the comma of the next separator then
  // starts a new line, just as in the list above.
  EXPECT_EQ(with(", ", 5), "a, b\n, c");
}

TEST(Lineout, BreaksAtTheWidth) {
  std::string out;
  lineout_set(
      [](void* u, int ch) { static_cast<std::string*>(u)->push_back(static_cast<char>(ch)); },
      nullptr, nullptr, 5, &out);
  lineout_puts("abcdefg");
  // Called directly, lineout puts five characters before the backslash at width 5, whereas
  // print_linear at width 11 puts ten. The width given to the printer includes the column of the
  // mark.
  EXPECT_EQ(out, "abcde\\\nfg");
  EXPECT_EQ(lineout_column(), 2);
  lineout_puts("hi");
  lineout_space();  // the column is at width - 1: the blank becomes the line break
  // `fghi` leaves the column at 4, which is width - 1. The blank is replaced by the newline, not
  // written before it.
  EXPECT_EQ(out, "abcde\\\nfghi\n");
  lineout_put_long(-42);
  lineout_putc('\n');
  EXPECT_EQ(out, "abcde\\\nfghi\n-42\n");
  EXPECT_EQ(lineout_width(), 5);
  lineout_set(
      [](void* u, int ch) { static_cast<std::string*>(u)->push_back(static_cast<char>(ch)); },
      nullptr, nullptr, 0, &out);
  // Zero is stored as a very large width, so breaking needs no special case for "no limit".
  EXPECT_EQ(lineout_width(), 999999);
}

}  // namespace
