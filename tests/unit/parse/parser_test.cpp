// The lexer and parser: the DAGs statements become, syntax errors by message and position,
// end of input, consecutive and nested parses, parse_string.
#include <string>

#include "tests/unit/core/core_fixture.h"
#include "tests/unit/parse/parse_fixture.h"

namespace {

using Parser = ParseTest;

// Checks the parser by running text through it and comparing what comes back as plain strings and
// numbers. Table tests call parse_text, which starts each row with the look-ahead reset, and
// compare shape() of the statement DAG or the message and position the callbacks recorded. Tests
// of several statements keep one TextInput and call parse_next on it, resetting the look-ahead
// only on the first call, because a token already read may belong to the next statement.
// Look-ahead, nesting depth, error_state and the syntax error hook outlive a single parse, which
// is why some tests check or restore them.
struct ShapeCase {
  const char* source;
  // Expected structure in the notation of shape(), with an absent part written NULL. SUM and PROD
  // operands come in pairs, a term with its coefficient or a factor with its exponent, so `a-b` is
  // SUM(a,1,b,-1) and `x/y*z` is PROD(x,1,y,-1,z,1).
  const char* shape;
};

// Source text in, the structure of the statement DAG out.
const ShapeCase shape_cases[] = {
    // statements
    {"x := 1, 2;", "ASSIGN(x,EXPSEQ(1,2))"},
    {"a, b := 1, 2;", "ASSIGN(EXPSEQ(a,b),EXPSEQ(1,2))"},
    {"for i to 3 do od;", "FOR(i,1,1,3,true,NULL)"},
    {"while x do od;", "FOR(NULL,1,1,NULL,x,NULL)"},
    {"for i from 2 by 3 while c to 9 do x od;", "FOR(i,2,3,9,c,x)"},
    {"for x in L do od;", "FOR(x,L,true,NULL)"},
    {"for x in L while x > 0 do f(x) od;", "FOR(x,L,LESSTHAN(0,x),FUNCTION(f,EXPSEQ(x)))"},
    {"in L do od;", "FOR(NULL,L,true,NULL)"},
    {"for a[1] to 2 do od;", "FOR(TABLEREF(a,EXPSEQ(1)),1,1,2,true,NULL)"},
    {"if a then b elif c then d else e fi;", "IF(a,b,c,d,e)"},
    {"if a then fi;", "IF(a,NULL)"},
    {"if a then b; c; fi;", "IF(a,STATSEQ(b,c))"},
    {"for i do ; x; od;", "FOR(i,1,1,NULL,true,STATSEQ(NULL,x))"},
    {"if a then quit fi;", "IF(a,STOP())"},
    {"read \"f\";", "READ(\"f\")"},
    {"save a, \"f\";", "SAVE(EXPSEQ(a,\"f\"))"},
    {";", "NULL"},
    // sums and products, never simplified
    {"a-b;", "SUM(a,1,b,-1)"},
    {"-a;", "SUM(a,-1)"},
    {"+a;", "a"},
    {"a-b+c;", "SUM(a,1,b,-1,c,1)"},
    {"-a+b;", "SUM(a,-1,b,1)"},
    {"(a+b)+c;", "SUM(a,1,b,1,c,1)"},
    {"2*x*y;", "PROD(2,1,x,1,y,1)"},
    {"2*x*y^2;", "PROD(2,1,x,1,y,2)"},
    {"x*y^2;", "PROD(x,1,PROD(y,2),1)"},
    {"x/y*z;", "PROD(x,1,y,-1,z,1)"},
    {"x^2;", "PROD(x,2)"},
    {"x**2;", "PROD(x,2)"},
    {"x^n;", "POWER(x,n)"},
    {"x^(1/2);", "POWER(x,PROD(1,1,2,-1))"},
    {"-a^2;", "SUM(PROD(a,2),-1)"},
    {"a+b mod c;", "FUNCTION(mod,EXPSEQ(SUM(a,1,b,1),c))"},
    {"a mod b+c;", "SUM(FUNCTION(mod,EXPSEQ(a,b)),1,c,1)"},
    {"a mod b+c mod d;", "FUNCTION(mod,EXPSEQ(SUM(FUNCTION(mod,EXPSEQ(a,b)),1,c,1),d))"},
    // numbers
    {"0007;", "7"},
    {"12345678901;", "12345678901"},
    {"1.50;", "FLOAT(150,-2)"},
    {".05;", "FLOAT(5,-2)"},
    {"1.2e3;", "FLOAT(12,2)"},
    {"3.;", "FLOAT(3,0)"},
    {"1 . 5;", "FLOAT(15,-1)"},
    {"2e;", "FLOAT(2,0)"},
    {"1e-5;", "FLOAT(1,-5)"},
    {"0.001e+2;", "FLOAT(1,-1)"},
    // relations, logic, ranges
    {"a <> b;", "INEQUAT(a,b)"},
    {"a > b;", "LESSTHAN(b,a)"},
    {"a >= b;", "LESSEQ(b,a)"},
    {"a <= b;", "LESSEQ(a,b)"},
    {"not not a;", "NOT(NOT(a))"},
    {"a and b or c;", "OR(AND(a,b),c)"},
    {"a..b;", "RANGE(a,b)"},
    {"a...b;", "RANGE(a,b)"},
    {"x $ i = 1..3;", "FUNCTION($,EXPSEQ(x,EQUATION(i,RANGE(1,3))))"},
    {"$1..3;", "FUNCTION($,EXPSEQ(RANGE(1,3)))"},
    // operators that become calls
    {"a union b minus c;", "FUNCTION(minus,EXPSEQ(FUNCTION(union,EXPSEQ(a,b)),c))"},
    {"a intersect b;", "FUNCTION(intersect,EXPSEQ(a,b))"},
    {"f@g;", "FUNCTION(@,EXPSEQ(f,g))"},
    {"f@@2;", "FUNCTION(@@,EXPSEQ(f,2))"},
    {"n!!;", "FUNCTION(factorial,EXPSEQ(FUNCTION(factorial,EXPSEQ(n))))"},
    {"a &+ b &+ c;", "FUNCTION(&+,EXPSEQ(FUNCTION(&+,EXPSEQ(a,b)),c))"},
    {"&+ x;", "FUNCTION(&+,EXPSEQ(x))"},
    {"&<> (a, b);", "FUNCTION(&<>,EXPSEQ(a,b))"},
    {"&f();", "FUNCTION(&f,NULL)"},
    {"a &* b;", "FUNCTION(&*,EXPSEQ(a,b))"},
    {"&*(a, b);", "FUNCTION(&*,EXPSEQ(a,b))"},
    {"&*();", "FUNCTION(&*,NULL)"},
    {"a::b;", "DCOLON(a,b)"},
    {"<a, b>;", "FUNCTION(anglebracket,EXPSEQ(a,b))"},
    // brackets, selections, calls, catenation, quotes
    {"{a, b};", "SET(EXPSEQ(a,b))"},
    {"(*a*);", "SET(EXPSEQ(a))"},
    {"[];", "LIST(NULL)"},
    {"(|x|);", "LIST(EXPSEQ(x))"},
    {"'x+1';", "UNEVAL(SUM(x,1,1,1))"},
    {"a[1, 2];", "TABLEREF(a,EXPSEQ(1,2))"},
    {"a[];", "TABLEREF(a,NULL)"},
    {"f(x)(y);", "FUNCTION(FUNCTION(f,EXPSEQ(x)),EXPSEQ(y))"},
    {"f((a, b), c);", "FUNCTION(f,EXPSEQ(a,b,c))"},
    {"f();", "FUNCTION(f,NULL)"},
    {"x.1.y;", "CATENATE(CATENATE(x,1),y)"},
    {"\"s\".(a, b);", "CATENATE(\"s\",EXPSEQ(a,b))"},
    // names and strings
    {"`proc`;", "proc"},
    {"x\\\nyz;", "xyz"},
    {"`a``b`;", "a`b"},
    {"\"say \"\"hi\"\"\";", "\"say \"hi\"\""},
    {"\"#\";", "\"#\""},
    {"# a comment\nx;", "x"},
    {"\"a\\tb\\n\";", "\"a\tb\n\""},
    {"%x?;", "%x?"},
    {"%%;", "%%"},
    {"~a$b;", "~a$b"},
    // procedures
    {"x -> x^2;",
     "PROC(EXPSEQ(x),LIST(NULL),EXPSEQ(operator,arrow),NULL,PROD(x,2),NULL,NULL,NULL)"},
    {"(x, y) -> x;", "PROC(EXPSEQ(x,y),LIST(NULL),EXPSEQ(operator,arrow),NULL,x,NULL,NULL,NULL)"},
    {"() -> 1;", "PROC(NULL,LIST(NULL),EXPSEQ(operator,arrow),NULL,1,NULL,NULL,NULL)"},
    {"x -> if x then 1 fi;",
     "PROC(EXPSEQ(x),LIST(NULL),EXPSEQ(operator,arrow),NULL,IF(x,1),NULL,NULL,NULL)"},
    {"proc(x::integer, y) local a, b; global g; options remember, system; "
     "description \"d\", n; a := x end;",
     "PROC(EXPSEQ(DCOLON(x,integer),y),LIST(EXPSEQ(a,b)),EXPSEQ(remember,system),NULL,"
     "ASSIGN(a,x),EXPSEQ(\"d\",n),EXPSEQ(g),NULL)"},
    {"proc() end;", "PROC(NULL,LIST(NULL),NULL,NULL,NULL,NULL,NULL,NULL)"},
};

// The ASSERT inside the loop ends the whole test at the first row that fails to parse, so the rows
// after it are not checked in that run.
TEST_F(Parser, StatementDags) {
  for (const ShapeCase& c : shape_cases) {
    ParseOutcome out = parse_text(c.source);
    ASSERT_TRUE(out.result) << c.source << ": " << out.error;
    // Trailing zeros of a float survive: `1.50` is FLOAT(150,-2). In `0.001e+2` three decimals and
    // the written exponent combine to -3 + 2 = -1, giving FLOAT(1,-1). A literal integer exponent
    // makes a PROD pair, as in `x^2`, while the name n or the quotient 1/2 makes a POWER.
    EXPECT_EQ(shape(out.result), c.shape) << c.source;
    // Both on_error and on_end_of_input add to this count, so zero means the statement was
    // complete. Warnings are collected separately and would not show here.
    EXPECT_EQ(out.callbacks, 0) << c.source;
  }
}

// A source with the report it must cause. EndOfInput reuses the type for rows whose message stays
// empty and is not compared.
struct ErrorCase {
  const char* source;
  const char* message;
  // Counts the characters read so far, starting from 1, which can lie past the offending token. In
  // `x := ;` the semicolon is character 6 and so is the position. In `a < b < c;` the second `<`
  // is character 7, but one more has been read, as `<=` and `<>` require, which gives 8.
  long position;
};

// Source text in, the one message of the parse and its character position out.
const ErrorCase error_cases[] = {
    {"x := ;", "`;` unexpected", 6},
    {"a < b < c;", "`<` unexpected", 8},
    {"a ^ b ^ c;", "`^` unexpected", 8},
    {"a .. b .. c;", "`..` unexpected", 10},
    {"2*-3;", "`-` unexpected", 4},
    {"a mod b mod c;", "reserved word `mod` unexpected", 12},
    {"for i from 1 from 2 do od;", "repeated from part", 23},
    {"for i by 1 to 2 by 3 do od;", "repeated by part", 24},
    {"to 1 to 2 do od;", "repeated to part", 13},
    {"while a while b do od;", "repeated while part", 19},
    {"proc(x:integer) x end;", "`:` is obsolete, use `::` instead", 16},
    {"proc() local a; local b; end;", "repeated local part", 25},
    {"proc() global a; global b; end;", "repeated global part", 27},
    {"proc() option a; options b; end;", "repeated options part", 28},
    {"proc() description a; description b; end;", "repeated description part", 37},
    {"x y;", "missing operator or `;`", 4},
    {"x 12;", "unexpected number", 5},
    {"x 2e5;", "unexpected real number", 6},
    {"x &+ y &+;", "`;` unexpected", 10},
    {"a & b;", "invalid neutral operator", 4},
    {"x &+ ;", "`;` unexpected", 6},
    {"a :: b :: c;", "`::` unexpected", 10},
    {"union x;", "reserved words `union` or `minus` unexpected", 6},
    {"x option;", "reserved word `option` or `options` unexpected", 9},
    {"@ x;", "`@` or reserved word `intersect` unexpected", 2},
    {"a @@ b @@ c;", "`@@` unexpected", 10},
    {"x := 1 quit;", "reserved words `quit`, `done`, or `stop` unexpected", 12},
    {"a <= <= b;", "unexpected relational operator", 8},
    {"x \"s\";", "unexpected string", 6},
    {"x := %1;", "undefined label", 8},
    {"x := %0;", "undefined label", 8},
    {"x 'y';", "unexpected single forward quote", 4},
    {"x then;", "reserved word `then` unexpected", 7},
    {"x ? y;", "character `?` unexpected", 4},
    {"x \x01;", "control character unexpected", 4},
    {"x \\a;", "control character `\\a` unexpected", 5},
    {"x \xe9;", "symbol unexpected", 4},
    {"x \\\";", "syntax error, `\\` unexpected", 5},
    {"x := 1e99999999999;", "exponent too large", 19},
    {"a := b := c;", "`:=` unexpected", 10},
    {"f(a,);", "`)` unexpected", 6},
    {"a+b -> c;", "`->` unexpected", 7},
    {"-a -> c;", "`->` unexpected", 6},
    {"() + 1;", "`+` unexpected", 5},
    {"proc(&*) end;", "`&*` unexpected", 8},
    {"for 1 to 2 do od;", "reserved word `to` unexpected", 9},
    {"for \"s\" to 2 do od;", "reserved word `to` unexpected", 11},
    {"%%%% ;", "missing operator or `;`", 5},  // the ditto names %%% and %
};

TEST_F(Parser, SyntaxErrorsByMessageAndPosition) {
  for (const ErrorCase& c : error_cases) {
    ParseOutcome out = parse_text(c.source);
    EXPECT_FALSE(out.result) << c.source;
    // The parse gives up at its first error: the rest of the text must add neither a second
    // message nor an end-of-input report.
    EXPECT_EQ(out.callbacks, 1) << c.source;
    EXPECT_FALSE(out.end_of_input) << c.source;
    EXPECT_EQ(out.error, c.message) << c.source;
    // A repeated clause is noticed only after it has been read whole, together with the token
    // behind it. In `for i from 1 from 2 do od;` the second `from` ends at character 17, yet the
    // position is 23, one past the `do`.
    EXPECT_EQ(out.error_position, c.position) << c.source;
  }
}

// The front end's hook forgives a single-colon parameter type: the parse goes on with the same
// DCOLON as "::"; an answer of 0 leaves the error as it was.
TEST_F(Parser, SyntaxErrorHookForgivesTheObsoleteColon) {
  // Static, because the lambda below captures nothing and can still reach variables of static
  // storage. The test changes answer between parses without installing the hook again.
  static std::string hooked;
  static int answer;
  parse_syntax_error_hook = [](long position, const char* message) {
    hooked = std::to_string(position) + ": " + message;
    return answer;
  };
  answer = 1;
  ParseOutcome out = parse_text("proc(x:integer) x end;");
  ASSERT_TRUE(out.result);
  EXPECT_EQ(out.callbacks, 0);
  // The hook sees the same position and message that on_error would have received; compare the row
  // for this source in error_cases.
  EXPECT_EQ(hooked, "16: `:` is obsolete, use `::` instead");
  // Comparing with a fresh parse of the `::` spelling, not with a written-out shape, ties the two
  // forms together even if the PROC layout changes.
  EXPECT_EQ(shape(out.result), shape(parse_text("proc(x::integer) x end;").result));
  answer = 0;
  // The same source under the other answer: the error now reaches on_error and there is no result
  // DAG.
  out = parse_text("proc(x:integer) x end;");
  EXPECT_FALSE(out.result);
  EXPECT_EQ(out.error, "`:` is obsolete, use `::` instead");
  // The hook is a global of the parser, so it is taken out again; otherwise later tests in the
  // same process would still call this lambda.
  parse_syntax_error_hook = nullptr;
}

TEST_F(Parser, KernelErrorsWhileParsingComeThroughOnError) {
  // A float whose exponent does not fit, and a label number that is no machine integer.
  ParseOutcome out = parse_text("x := 1.5e2147483647;");
  EXPECT_FALSE(out.result);
  // This message is raised by the kernel while the DAG is built, not by the grammar. A still
  // longer exponent, as in the `1e99999999999` row of error_cases, is turned down with a message
  // of its own.
  EXPECT_EQ(out.error, "integer too large in context");
  EXPECT_EQ(out.callbacks, 1);
  out = parse_text("x := %99999999999;");
  EXPECT_EQ(out.error, "integer too large in context");
  // Checked here because TearDown sets error_state to ordinary itself and would hide a parse that
  // left it changed.
  EXPECT_EQ(error_state, ERRSTATE_ORDINARY);
}

TEST_F(Parser, EndOfInput) {
  // Before any token: the end-of-input statement, no callback.
  for (const char* text : {"", "   \n\t", "# only a comment"}) {
    ParseOutcome out = parse_text(text);
    ASSERT_TRUE(out.result) << text;
    // CONTROL(1) is how a caller's loop can tell the end of the input from an empty statement,
    // which has the shape NULL. Blanks and comments do not count as a statement.
    EXPECT_EQ(shape(out.result), "CONTROL(1)") << text;
    EXPECT_EQ(out.callbacks, 0) << text;
  }
  // Inside a statement, an unterminated string or name: on_end_of_input with the position.
  const ErrorCase cases[] = {
      {"x +", "", 3}, {"f(x", "", 3}, {"x := \"abc", "", 9}, {"`ab", "", 3}, {"x", "", 1},
  };
  for (const ErrorCase& c : cases) {
    ParseOutcome out = parse_text(c.source);
    EXPECT_FALSE(out.result) << c.source;
    EXPECT_TRUE(out.end_of_input) << c.source;
    // The end itself adds nothing to the position: `x := "abc` has nine characters and reports 9.
    // In the row `x` a whole expression has been read, but without a terminator it is still an
    // unfinished statement.
    EXPECT_EQ(out.end_position, c.position) << c.source;
    EXPECT_EQ(out.callbacks, 1) << c.source;
  }
  // A statement that ends exactly at the end of the input is complete.
  ParseOutcome out = parse_text("x+1;");
  ASSERT_TRUE(out.result);
  // After the `;` the parser must not ask for another token, or it would meet the end here and
  // report it.
  EXPECT_EQ(shape(out.result), "SUM(x,1,1,1)");
}

TEST_F(Parser, ConsecutiveStatementsShareTheLookahead) {
  TextInput in{"x; y:\nquit; z;"};
  // The look-ahead may hold a token from an earlier test's input, so the first parse of a new
  // TextInput discards it.
  ParseOutcome a = parse_next(in, PARSE_RESET_LOOKAHEAD);
  EXPECT_EQ(shape(a.result), "x");
  // The terminator decides the flag: `;` gives 1 and `:` gives 0, as the next statement shows.
  EXPECT_EQ(a.print_flag, 1);
  ParseOutcome b = parse_next(in);
  EXPECT_EQ(shape(b.result), "y");
  EXPECT_EQ(b.print_flag, 0);
  // quit ends at once; its `;` stays behind and reads as an empty statement.
  ParseOutcome c = parse_next(in);
  EXPECT_EQ(shape(c.result), "STOP()");
  // parse_next hands in a fresh outcome whose flag is -1, so the 0 seen here is the value the
  // parser carried over from `y:`. A caller cannot read this flag as the mark of a terminator.
  EXPECT_EQ(c.print_flag, 0);  // no terminator: unchanged
  ParseOutcome d = parse_next(in);
  EXPECT_EQ(shape(d.result), "NULL");
  EXPECT_EQ(d.print_flag, 1);
  EXPECT_EQ(shape(parse_next(in).result), "z");
  // The text is used up, so a further call yields the end-of-input statement and not an error. A
  // read loop can stop on it.
  EXPECT_EQ(shape(parse_next(in).result), "CONTROL(1)");
}

TEST_F(Parser, LabelsComeFromTheCallback) {
  TextInput in{"%2 + %1;"};
  // Returns 20 for label 2 and the name one for label 1, so the expected sum shows both that the
  // number reaches the callback and that the operands keep their source order. Without a labels
  // function, label_lookup answers a null reference, which gives the "undefined label" rows of
  // error_cases.
  in.labels = [](int n) { return n == 1 ? intern_name("one") : make_integer(n * 10); };
  ParseOutcome out = parse_next(in, PARSE_RESET_LOOKAHEAD);
  ASSERT_TRUE(out.result) << out.error;
  EXPECT_EQ(shape(out.result), "SUM(20,1,one,1)");
}

// A label's DAG belongs to the front end: the parser must never grow or free it in place.
TEST_F(Parser, LabelValuesAreNeverChangedInPlace) {
  // Static so that the captureless lambda can return these same DAGs. Handing out copies would
  // defeat the test, since the originals are inspected afterwards.
  static Dag sum, product, seq;
  sum = new_dag5(TAG_SUM, intern_name("a").ref, make_integer(1).ref, intern_name("b").ref,
                 make_integer(1).ref);
  product = new_dag3(TAG_PROD, intern_name("y").ref, make_integer(2).ref);
  seq = new_dag3(TAG_EXPSEQ, intern_name("p").ref, intern_name("q").ref);
  TextInput in{"%1 + c, x*y*%2, (%3, r);"};
  in.labels = [](int n) { return n == 1 ? sum : n == 2 ? product : seq; };
  ParseOutcome out = parse_next(in, PARSE_RESET_LOOKAHEAD);
  ASSERT_TRUE(out.result) << out.error;
  // A sum the parser built itself is flattened: `(a+b)+c` gives SUM(a,1,b,1,c,1). The label's sum
  // has to stay whole inside a new one, and so does its sequence. The product may be merged, since
  // its pair y,2 is only added to the parser's own PROD(x,1,y,1).
  EXPECT_EQ(shape(out.result),
            "EXPSEQ(SUM(SUM(a,1,b,1),1,c,1),PROD(x,1,y,1,y,2),EXPSEQ(EXPSEQ(p,q),r))");
  // The results above could look right even if an operand had been overwritten, so the three
  // originals are compared as well.
  EXPECT_EQ(shape(sum), "SUM(a,1,b,1)");
  EXPECT_EQ(shape(product), "PROD(y,2)");
  EXPECT_EQ(shape(seq), "EXPSEQ(p,q)");
}

TEST_F(Parser, LexicalWarningsGoOn) {
  ParseOutcome out = parse_text("\"ab\ncd\";");
  // The newline stays part of the string; the warning does not change what was read.
  EXPECT_EQ(shape(out.result), "\"ab\ncd\"");
  ASSERT_EQ(out.warnings.size(), 1u);
  EXPECT_EQ(out.warnings[0], "incomplete string;  use \" to end the string");
  // Here the quote is followed by a blank and the line ends soon after, which could be an
  // old-style ditto; the warning then gains its second half.
  out = parse_text("\" x\n\";");
  ASSERT_EQ(out.warnings.size(), 1u);
  EXPECT_EQ(out.warnings[0],
            "incomplete string;  use \" to end the string (note that the ditto operator is now "
            "% instead of \")");
  out = parse_text("`a\nb`;");
  EXPECT_EQ(shape(out.result), "a\nb");
  ASSERT_EQ(out.warnings.size(), 1u);
  EXPECT_EQ(out.warnings[0], "incomplete quoted name;  use ` to end the name");
}

TEST_F(Parser, PositionsCountEscapesAndContinuations) {
  // a b, backslash newline, c d, blank, e f, then the look-ahead `;`: the pair counts two.
  ParseOutcome out = parse_text("ab\\\ncd ef;");
  EXPECT_EQ(out.error, "missing operator or `;`");
  // The characters a, b, backslash, newline, c, d, blank, e, f and `;` make ten. The first name is
  // abcd, four characters long, yet it takes up six positions in the source.
  EXPECT_EQ(out.error_position, 10);
}

TEST_F(Parser, NestingBeyondTheParseStackIsASyntaxError) {
  auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '(') + "x" +
           std::string(static_cast<std::size_t>(depth), ')') + ";";
  };
  // The pair of depths brackets the limit without naming it: 1000 levels must parse and 5000 must
  // be refused. If the parse stack is resized, both sides still have to hold.
  ParseOutcome ok = parse_text(nested(1000));
  EXPECT_TRUE(ok.result) << ok.error;
  ParseOutcome deep = parse_text(nested(5000));
  EXPECT_FALSE(deep.result);
  EXPECT_EQ(deep.error, "yacc stack overflow");
  std::string angles(3000, '<');
  EXPECT_EQ(parse_text(angles + "x" + std::string(3000, '>') + ";").error, "yacc stack overflow");
  // A prefix operator nests without any bracket, because each `not` waits for its operand. This
  // shows that the limit is on the parse stack and not on a count of open parentheses.
  std::string nots;
  for (int i = 0; i < 3000; ++i) nots += "not ";
  EXPECT_EQ(parse_text(nots + "x;").error, "yacc stack overflow");
}

// ---- parse_string ----

TEST_F(Parser, ParseString) {
  // What follows the statement, comments aside, is warned of; with no front end connected the
  // top level shows the warning on standard error.
  struct StringCase {
    const char* text;
    // Nonzero lets the text end without a `;`. A terminator that is already there does no harm, as
    // the row `x+1; y` shows: it still parses x+1 and only warns of the y.
    int auto_terminate;
    const char* shape;
    // `quit;` expects no warning although quit ends at its own word: the `;` left behind is not
    // taken for extra characters.
    bool warns;
  } cases[] = {
      {"x+1", 1, "SUM(x,1,1,1)", false},
      {"x+1;", 0, "SUM(x,1,1,1)", false},
      {"x+1; y", 1, "SUM(x,1,1,1)", true},
      {"x+1;y", 0, "SUM(x,1,1,1)", true},
      {"x+1;  # done", 0, "SUM(x,1,1,1)", false},
      {"quit", 1, "STOP()", false},
      {"quit;", 0, "STOP()", false},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The capture surrounds just the parse and is closed before the comparisons, so the output of
    // a failing EXPECT cannot land in the captured text.
    testing::internal::CaptureStderr();
    std::string parsed = shape(parse_string(c.text, c.auto_terminate));
    std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_EQ(parsed, c.shape);
    EXPECT_EQ(warned, c.warns ? "Warning, extra characters at end of parsed string\n" : "");
  }

  // parse_string has no callbacks to report through, so failures are raised; the position of the
  // parse becomes the number in parentheses.
  auto r = raised_by([] { parse_string("x+", 0); });
  EXPECT_EQ(error_text(r), "incorrect syntax in parse: unexpected end of input (2)");
  r = raised_by([] { parse_string("x+", 1); });
  // The text has two characters but the position is 4, past its end: what auto_terminate supplies
  // is read and counted like source.
  EXPECT_EQ(error_text(r), "incorrect syntax in parse: `;` unexpected (4)");
  r = raised_by([] { parse_string("", 0); });
  // Unlike parse_text, which returns the end-of-input statement for empty text, parse_string
  // treats it as an error.
  EXPECT_EQ(error_text(r), "incorrect syntax in parse: unexpected end of input (0)");
  r = raised_by([] { parse_string("a b", 1); });
  EXPECT_EQ(error_text(r), "incorrect syntax in parse: missing operator or `;` (4)");
}

TEST_F(Parser, ParseStringInsideAnInputKeepsItsLookahead) {
  TextInput in{"a;b;"};
  EXPECT_EQ(shape(parse_next(in, PARSE_RESET_LOOKAHEAD).result), "a");
  EXPECT_EQ(shape(parse_string("c", 1)), "c");
  // A nested parse that ends by raising must put the outer state back just as one that succeeds
  // does; otherwise the b below would be lost or read with the wrong look-ahead.
  auto r = raised_by([] { parse_string("d +", 0); });
  EXPECT_TRUE(r);
  EXPECT_EQ(shape(parse_next(in).result), "b");
  // Zero shows that the raise above left no saved state on the stack. A level lost at each failure
  // would in time exhaust PARSER_NESTING_MAX.
  EXPECT_EQ(lexer_state.depth, 0u);
}

TEST_F(Parser, LexerNestingLimits) {
  // Fills the stack exactly to its limit, so the next push is the first one that may fail.
  for (std::uint32_t i = 0; i < PARSER_NESTING_MAX; ++i) push_parser_state();
  auto r = raised_by([] { push_parser_state(); });
  EXPECT_EQ(error_text(r), "parsers nested too deeply");
  // These pops also prove that the refused push took no level: had it done so, one state would
  // remain and the extra pop below would succeed instead of raising.
  for (std::uint32_t i = 0; i < PARSER_NESTING_MAX; ++i) pop_parser_state();
  r = raised_by([] { pop_parser_state(); });
  EXPECT_EQ(error_text(r), "too many parsers popped from internal stack");
}

}  // namespace
