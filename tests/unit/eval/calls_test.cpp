// Function calls that do not run a procedure: applying an expression, inert calls, macro
// expansion of statements and the substitution back of aliases.
#include "tests/unit/eval/eval_fixture.h"

namespace {

// An inert call keeps its head unapplied and its attributes; its arguments are evaluated.
TEST_F(EvalTest, InertCallIsNotApplied) {
  ev("x := 4:");
  Dag args = new_dag2(TAG_EXPSEQ, intern_name("x").ref);
  Dag call = new_dag4(TAG_FUNCTION, eval_predefined(PN_nops).ref, args.ref, eval_predefined(PN_inert).ref);
  Dag v = eval_dag(call);
  ASSERT_EQ(v.type(), FUNCTION);
  EXPECT_EQ(v.length(), 4u);
  EXPECT_EQ(v.op(1), eval_predefined(PN_nops));
  EXPECT_EQ(linear(v.op(2)), "4");
  EXPECT_EQ(v.op(3), eval_predefined(PN_inert));
}

TEST_F(EvalTest, MacroStatementsDefineAtOnce) {
  Dag statement = parse_string("macro(fm = gm);", 1);
  EXPECT_TRUE(dag_is_null_value(eval_macro_expand(statement)));
  EXPECT_EQ(ev("macro();"), "fm");
  // An alias call is never rewritten by the tables; anything else is.
  Dag alias_call = eval_macro_expand(parse_string("alias(fm = R);", 1));
  EXPECT_TRUE(is_call_of(alias_call, "alias"));
  EXPECT_EQ(linear(alias_call.op(2)), "fm = R");
  EXPECT_EQ(linear(eval_macro_expand(parse_string("fm(1);", 1))), "gm(1)");
  ev("macro(fm = fm):");
  EXPECT_EQ(ev("macro();"), "NULL");
}

// Indexed names and calls of unassigned names stay as they are, with evaluated parts.
TEST_F(EvalTest, UnassignedHeadsStayUnevaluated) {
  EXPECT_EQ(ev("a := 2: f(a)[a + 1];"), "f(2)[3]");
  EXPECT_EQ(ev("a := 2: g[a](a);"), "g[2](2)");
  EXPECT_EQ(ev("h := k: h(1);"), "k(1)");
}

}  // namespace
