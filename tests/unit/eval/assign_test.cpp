// Assignment: protection, environment names, lists, multiple assignment and their error texts.
#include "tests/unit/eval/eval_fixture.h"

namespace {

// Rows run with a clean slate, as EvalTest::TearDown unassigns ordinary names, so they can reuse
// L, s, a and b. For a list of three, subscripts 1 to 3 and -1 to -3 are in bounds, counting from
// the end when negative: L[-1] is L[3], while 0, 4 and -4 fail. The loops build lists of 101 and
// 100 elements to sit on both sides of the length limit. The swap gives 2, 1 because the whole
// right side is evaluated before either name is stored.
const Case ASSIGN_CASES[] = {
    {"Pi := 3;", "Error, attempting to assign to `Pi` which is protected"},
    {"op := 3;", "Error, attempting to assign to `op` which is protected"},
    {"integer := 3;", "Error, attempting to assign to `integer` which is protected"},
    {"Pi[1] := 3;", "Error, attempting to assign to array/table `Pi` which is protected"},
    {"3 := 4;", "Error, illegal use of an object as a name"},
    {"a + b := 4;", "Error, illegal use of an object as a name"},
    {"L := [1, 2, 3]: L[-1] := 9: L;", "[1, 2, 9]"},
    {"L := [1, 2, 3]: L[2] := x: L;", "[1, x, 3]"},
    {"L := [1, 2, 3]: L[4] := 0;", "Error, out of bound assignment to a list"},
    {"L := [1, 2, 3]: L[0] := 0;", "Error, out of bound assignment to a list"},
    {"L := [1, 2, 3]: L[-4] := 0;", "Error, out of bound assignment to a list"},
    {"L := [1, 2, 3]: L[1] := (1, 2);", "Error, expression sequences cannot be assigned to lists"},
    {"M := [[1, 2], [3, 4]]: M[2, 1] := 0: M;", "[[1, 2], [0, 4]]"},
    {"M := [[1, 2], [3, 4]]: M[1][2] := 7: M;", "[[1, 7], [3, 4]]"},
    {"s := NULL: for i to 101 do s := s, i od: L := [s]: L[1] := 0;",
     "Error, assigning to a long list, please use arrays"},
    {"s := NULL: for i to 100 do s := s, i od: L := [s]: L[100] := 0: L[100];", "0"},
    {"a, b := 1, 2: a, b;", "1, 2"},
    {"a, b := 1, 2: a, b := b, a: a, b;", "2, 1"},
    {"a, b := 1;", "Error, can't split rhs for multiple assignment"},
    {"a, b := 1, 2, 3;", "Error, ambiguous multiple assignment"},
    {"a, Pi := 1, 2;", "Error, attempting to assign to `Pi` which is protected"},
    {"t[1] := 5: t[1];", "5"},
    {"f(2) := 5: f(2), f(3);", "5, f(3)"},
};

// The pairs around a limit belong together: 524280 is the last accepted Digits and 524281 fails
// with its own message. Assigning 'Digits' to itself, which would unassign an ordinary name, is
// refused. A printlevel of 100000000 fails although it would fit in 32 bits, so the accepted range
// is narrower than that.
const Case ENVIRONMENT_CASES[] = {
    {"Digits := 524280: Digits;", "524280"},
    {"Digits := 524281;", "Error, Digits cannot exceed 524280"},
    {"Digits := 0;", "Error, invalid assignment to Digits"},
    {"Digits := 1.5;", "Error, invalid assignment to Digits"},
    {"Digits := 'Digits';", "Error, invalid assignment to Digits"},
    {"Digits := 123456789012;", "Error, invalid assignment to Digits"},
    {"Order := infinity: Order;", "infinity"},
    {"Order := -1;", "Error, invalid assignment to Order"},
    {"`mod` := mods: `mod` := modp: `mod`;", "modp"},
    {"`mod` := f;", "Error, invalid assignment to mod"},
    {"Testzero := 3;", "Error, invalid assignment to Testzero"},
    {"Normalizer := x;", "Error, invalid assignment to Normalizer"},
    {"`index/newtable` := 1;", "Error, invalid assignment to index/newtable"},
    {"printlevel := 1.5;", "Error, printlevel must be a word size integer"},
    {"printlevel := 100000000;", "Error, printlevel must be a word size integer"},
    {"_EnvX := 1: _EnvX;", "1"},
    {"% := 5: %;", "5"},
};

class AssignTest : public EvalTest, public ::testing::WithParamInterface<Case> {
 protected:
  // The inherited clean-up passes over environment names, so a value such as Digits = 524280 would
  // otherwise leak into later tests. The statements run while the front-end connection is still
  // installed.
  void TearDown() override {
    // The environment of the top level goes back to its start.
    ev("Digits := 10: Order := 6: `mod` := modp: printlevel := 1:");
    EvalTest::TearDown();
  }
};

TEST_P(AssignTest, PrintsValue) {
  const Case& c = GetParam();
  // One comparison serves values and errors alike, since ev answers "Error, " and the message as
  // text. The first error ends the row, so statements after it never run.
  EXPECT_EQ(ev(c.input), c.expected) << c.input;
}

INSTANTIATE_TEST_SUITE_P(Assignment, AssignTest, ::testing::ValuesIn(ASSIGN_CASES), case_name<Case>);
// The separate prefix keeps these rows apart from the Assignment ones, which share the same
// fixture and test body.
INSTANTIATE_TEST_SUITE_P(Environment, AssignTest, ::testing::ValuesIn(ENVIRONMENT_CASES), case_name<Case>);

// Nothing is stored when an assignment fails.
TEST_F(EvalTest, FailedAssignmentChangesNothing) {
  // The first assignment takes effect before the second fails, and the next ev call must still see
  // 20.
  EXPECT_EQ(ev("Digits := 20: Digits := 0;"), "Error, invalid assignment to Digits");
  EXPECT_EQ(ev("Digits;"), "20");
  EXPECT_EQ(ev("L := [1, 2]: L[3] := 5;"), "Error, out of bound assignment to a list");
  EXPECT_EQ(ev("L;"), "[1, 2]");
  // This test uses EvalTest directly, without the reset in AssignTest, so it restores Digits
  // itself.
  ev("Digits := 10:");
}

// The environment lives in the activation: a procedure's own environment is not the caller's.
TEST_F(EvalTest, EnvironmentNamesLiveInTheActivation) {
  ev("_EnvY := 1: Digits := 15:");
  Word top = eval_current_activation();
  Word inner = eval_activation_new();
  // Copying every word gives the inner activation the same starting environment, _EnvY = 1 and
  // Digits = 15. The copy also overwrites the caller word, so the link to top has to be set after
  // the loop.
  for (std::uint32_t w = 0; w < ACTIVATION_WORDS; ++w)
    eval_activation_word(inner, static_cast<ActivationWord>(w)) = eval_activation_word(top, static_cast<ActivationWord>(w));
  eval_activation_word(inner, ACT_CALLER) = top;
  {
    FrameScope scope;
    // ev opens a further frame of its own inside this scope, and the test relies on that frame
    // taking over this activation.
    error_current_frame->activation = inner;
    EXPECT_EQ(ev("_EnvY := 2: Digits := 30: _EnvY, Digits;"), "2, 30");
    // Unassigning _EnvY here leaves the bare name; the look-up does not fall back to the caller's
    // 1.
    EXPECT_EQ(ev("_EnvY := '_EnvY': _EnvY;"), "_EnvY");
  }
  EXPECT_EQ(ev("_EnvY, Digits;"), "1, 15");
  ev("Digits := 10:");
}

TEST_F(EvalTest, PrintlevelSetsTheTraceLevel) {
  ev("printlevel := 5:");
  // The assignment is checked in the activation word itself, and the cast reads that word as
  // signed so that -3 compares correctly.
  EXPECT_EQ(static_cast<std::int32_t>(eval_current_word(ACT_TRACE_LEVEL)), 5);
  ev("printlevel := -3:");
  EXPECT_EQ(static_cast<std::int32_t>(eval_current_word(ACT_TRACE_LEVEL)), -3);
  EXPECT_EQ(ev("printlevel;"), "-3");
  ev("printlevel := 1:");
}

TEST_F(EvalTest, AliasTables) {
  EXPECT_EQ(ev("alias(J = K);"), "I, J");
  EXPECT_EQ(ev("alias(J = L2);"), "I, J");  // a second definition replaces the first
  EXPECT_EQ(ev("alias(J = J);"), "I");
  EXPECT_EQ(ev("alias(3 = x);"), "Error, aliases cannot be numeric or string constants");
  EXPECT_EQ(ev("alias(x = \"s\");"), "Error, aliases cannot be numeric or string constants");
  EXPECT_EQ(ev("alias(x);"), "Error, equations expected");
  EXPECT_EQ(ev("macro(f = g);"), "f");
  EXPECT_EQ(ev("alias();"), "I");  // macros are not aliases
  EXPECT_EQ(ev("macro(f = f);"), "NULL");
  Dag out = eval_alias_output_table();
  ASSERT_EQ(eval_seq_count(out), 1u);
  EXPECT_EQ(linear(out.op(1)), "(-1)^(1/2) = I");
}

}  // namespace
