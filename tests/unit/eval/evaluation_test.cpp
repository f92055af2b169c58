// Evaluation rules: full and one-level evaluation, last-name evaluation, ditto names, sums,
// quotes, concatenation, evaluation to a name and the name lists.
#include "tests/unit/eval/eval_fixture.h"

namespace {

// Each row pairs a program with the exact text ev returns, and a failing program returns its error
// message as text. Statements of a row run in order and share assignments: after x := y and y :=
// 5, plain x goes through y to 5, eval(x, 1) stops after one step at y, and eval(x, 2) reaches 5.
const Case EVALUATION_CASES[] = {
    {"x := y: y := 5: x, eval(x, 1), eval(x, 2);", "5, y, 5"},
    {"x := y: y := 5: eval('x');", "5"},
    {"f := g: g := h: f;", "h"},
    {"2 + 3 + x;", "5+x"},  // leading numeric terms fold
    {"x + 2;", "x+2"},
    {"a := 2: w7 + a + 3;", "w7+5"},
    {"1; 2; 3; %, %%, %%%;", "3, 2, 1"},
    {"z := 0: z[5];", "0"},
    {"NULL;", "NULL"},
    {"x := 3: x::integer, [x, {x}], x = 4, x..5;", "3::integer, [3, {3}], 3 = 4, 3 .. 5"},
    {"f(x + 1);", "f(x+1)"},
    {"x := 3: 'x', ''x'';", "x, 'x'"},
    {"x := 3: x := 'x': x;", "x"},
    {"evalb(1 < 2), evalb(2 <= 1), evalb(x < y), evalb(x < 0);", "true, false, x-y < 0, x < 0"},
    {"evalb(infinity < 5), evalb(5 < infinity), evalb(\"abc\" < \"abd\");", "false, true, true"},
    {"evalb(1 = 1), evalb(a = b), evalb(a <> b);", "true, false, true"},
    {"evalb(1 < 2 and x = x), evalb(false and undefined_thing), evalb(not (1 < 2));",
     "true, false, false"},
    {"evalb([1]);", "Error, invalid boolean expression"},
    {"r := r + 1: r;", "Error, too many levels of recursion"},
};

// The left operand decides the kind of the result: "ab".c is a string, ab."c" a name. A range
// running backwards gives NULL, and an unassigned bound leaves the concatenation unevaluated. The
// bounds 10^9 and 10^20 fail differently: the first is accepted as an integer but asks for too
// many names, the second is already too large to convert.
const Case NAME_CASES[] = {
    {"a.(1..3);", "a1, a2, a3"},
    {"a.(\"x\"..\"z\");", "ax, ay, az"},
    {"a.(3..1);", "NULL"},
    {"a.(1..n);", "a.(1 .. n)"},
    {"a.(1.5..2);", "Error, range values must be integers or characters"},
    {"a.(1..10^9);", "Error, object too large"},
    {"a.(1..10^20);", "Error, integer too large in context"},
    {"\"ab\".c;", "\"abc\""},
    {"ab.\"c\";", "abc"},
    {"a.(-2);", "`a-2`"},
    {"a.(b, 1, \"c\");", "ab, a1, ac"},
    {"a.(b[2]);", "ab[2]"},
    {"i := 3: a.i;", "a3"},
    {"cat(a, b, 1), cat(\"x\", y);", "ab1, \"xy\""},
    {"cat();", "``"},
    {"cat(a, (1..3), b);", "a1b, a2b, a3b"},
    {"i := 2: a[2] := 7: evaln(a[i]);", "a[2]"},
    {"i := 2: evaln(a[i]), evaln(f(i));", "a[2], f(2)"},
    {"x := 5: evaln(x), evaln(x::integer);", "x, x"},
    {"evaln(3);", "Error, illegal use of an object as a name"},
    {"assigned(x), assigned(a[1]);", "false, false"},
    {"x := 1: assigned(x);", "true"},
    {"q := 1: anames();", "q"},
    {"unames(1);", "Error, wrong number (or type) of parameters in function unames"},
};

class EvaluationTest : public EvalTest, public ::testing::WithParamInterface<Case> {};

TEST_P(EvaluationTest, PrintsValue) {
  const Case& c = GetParam();
  EXPECT_EQ(ev(c.input), c.expected) << c.input;
}

// The prefixes must differ because both tables feed the same suite.
INSTANTIATE_TEST_SUITE_P(Rules, EvaluationTest, ::testing::ValuesIn(EVALUATION_CASES), case_name<Case>);
INSTANTIATE_TEST_SUITE_P(Names, EvaluationTest, ::testing::ValuesIn(NAME_CASES), case_name<Case>);

TEST_F(EvalTest, RecursiveDefinitionWarnsAndAssigns) {
  EXPECT_EQ(ev("x := x + 1;"), "x+1");
  // A fatal check, since the next two lines index both entries.
  ASSERT_EQ(sent_requests().size(), 2u);
  EXPECT_EQ(sent_requests()[0], "WARN: recursive definition of name");
  EXPECT_EQ(sent_requests()[1], "RESULT: x := x+1");
  // Emptied so that the comparison below sees just the requests of the next ev.
  sent_requests().clear();
  // Quiet top-level statements warn too; a value without the name does not.
  EXPECT_EQ(ev("y := [y]: w := 3:"), "3");
  EXPECT_EQ(sent_requests(), std::vector<std::string>{"WARN: recursive definition of name"});
}

TEST_F(EvalTest, TerminatorDecidesDisplayAndDittoSeesBoth) {
  EXPECT_EQ(ev("a := 1: b := 2; 7: %;"), "7");
  // The colon after a := 1 and after % suppresses a request, yet ev still returns the value of %,
  // which is 7.
  EXPECT_EQ(sent_requests(), (std::vector<std::string>{"RESULT: b := 2", "RESULT: 7"}));
}

// A procedure value is returned as its name; % holding it gives the procedure itself.
TEST_F(EvalTest, LastNameEvaluation) {
  // f leads to g, and evaluation stops there because g holds a procedure, so the name is printed.
  EXPECT_EQ(ev("f := g: g := proc(x) x end: f;"), "g");
  Dag g = intern_name("g");
  EXPECT_EQ(Dag(eval_current_word(ACT_DITTO1)), g);
  // Swaps the name held by % for the procedure itself; otherwise p would receive g.
  eval_current_word(ACT_DITTO1) = g.op(1).ref;
  EXPECT_EQ(ev("p := %:"), linear(g.op(1)));
}

}  // namespace
