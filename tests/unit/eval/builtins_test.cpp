// The predefined names, the built-in table, its dispatch and evaluation modes, and the
// evaluator's frame references.
#include "tests/unit/eval/eval_fixture.h"

#include <set>

namespace {

TEST_F(EvalTest, PredefinedNamesInTableOrder) {
  EXPECT_EQ(PREDEFINED_NAME_COUNT, 217u);
  const std::pair<std::uint32_t, const char*> spots[] = {
      {0, "%"}, {5, "Digits"}, {22, "break"}, {40, "index/newtable"}, {52, "unknown"},
      {53, "inner"}, {55, "*"}, {96, "$"}, {112, "evalf/hypergeom/kernel"}, {143, "nops"},
      {179, "writeto"}, {180, "name"}, {195, "="}, {204, "!"}, {216, "complex"}};
  for (auto [index, text] : spots) {
    EXPECT_STREQ(PREDEFINED_NAME_TEXTS[index], text) << index;
    EXPECT_STREQ(names_symbol_text(dag_predefined_names[index]), text) << index;
  }
}

TEST_F(EvalTest, EveryBuiltinIsAProtectedProcOfItsNumber) {
  const std::set<std::string> remembering = {"readlib", "frontend", "divide", "normal",
                                             "diff",    "expand",   "evalf",  "series"};
  for (std::uint32_t n = BUILTIN_FIRST; n <= BUILTIN_LAST; ++n) {
    Dag name = dag_predefined_names[n];
    Dag proc = name.op(1);
    ASSERT_EQ(proc.type(), PROC) << n;
    EXPECT_TRUE(integer_equals_int(proc.op(5), static_cast<std::int32_t>(n))) << n;
    Dag options = proc.op(3);
    EXPECT_EQ(options.op(1), eval_predefined(PN_builtin));
    EXPECT_EQ(eval_seq_count(options), remembering.count(names_symbol_text(name)) ? 2u : 1u) << names_symbol_text(name);
    EXPECT_EQ(name.op(2), eval_predefined(PN_protected_name)) << n;
  }
  EXPECT_EQ(eval_predefined(PN_type_complex).op(2), eval_predefined(PN_protected_name));
  EXPECT_EQ(eval_predefined(PN_Pi).op(2), eval_predefined(PN_protected_name));
  EXPECT_NE(eval_predefined(PN_Digits).op(2), eval_predefined(PN_protected_name));
}

TEST_F(EvalTest, FifteenBuiltinsTakeUnevaluatedArguments) {
  const std::set<std::string> expected = {"ASSERT", "add",  "assigned", "call_external", "eval",
                                          "evalf",  "evalhf", "evaln",  "if",   "mul",
                                          "seq",    "time", "timelimit", "traperror", "userinfo"};
  std::set<std::string> found;
  for (std::uint32_t n = BUILTIN_FIRST; n <= BUILTIN_LAST; ++n)
    if (builtin_is_unevaluated(n)) found.insert(PREDEFINED_NAME_TEXTS[n]);
  EXPECT_EQ(found, expected);
}

const Case DISPATCH_CASES[] = {
    {"crinterp(1);", "Error, not a built-in function"},
    {"op(1, [a]);", "a"},
    {"lexorder(a, b), lexorder(b, a);", "true, false"},
    {"lexorder(a);", "Error, wrong number (or type) of parameters in function lexorder"},
    // g holds the name eval (last-name evaluation), so the call is reached through eval; with
    // the PROC itself in g, the call's name is g.
    {"g := eval: g();", "Error, wrong number (or type) of parameters in function eval"},
    {"g := eval(eval): g();", "Error, wrong number (or type) of parameters in function g"},
    {"eval(x, y);", "Error, wrong number (or type) of parameters in function eval"},
    {"eval(x, 0);", "Error, wrong number (or type) of parameters in function eval"},
    {"evaln(a, b);", "Error, wrong number (or type) of parameters in function evaln"},
    {"g := evaln: x := 3: g(x);", "x"},  // evaluation mode follows the PROC, not the name
    {"x := 3: assigned(x), evalb(x = 3);", "true, true"},
    {"attributes(Pi);", "protected"},
    {"'f'(x + 0);", "f(x)"},
    {"nops([a, b, c]), nops(a + b), nops(3*x*y), nops(f(1, 2)), nops(x);", "3, 2, 3, 2, 1"},
    {"nops(a, b);", "Error, wrong number (or type) of parameters in function nops"},
};

class DispatchTest : public EvalTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DispatchTest, PrintsValue) {
  const Case& c = GetParam();
  EXPECT_EQ(ev(c.input), c.expected) << c.input;
}

INSTANTIATE_TEST_SUITE_P(Dispatch, DispatchTest, ::testing::ValuesIn(DISPATCH_CASES), case_name<Case>);

// Typed parameters of a built-in PROC are checked before its code runs, under the call's name.
TEST_F(EvalTest, TypedBuiltinParametersAreChecked) {
  Dag a = intern_name("a");
  Dag params = new_dag2(TAG_EXPSEQ, new_dag3(TAG_DCOLON, a.ref, eval_predefined(PN_type_integer).ref).ref);
  Dag options = new_dag2(TAG_EXPSEQ, eval_predefined(PN_builtin).ref);
  Dag proc = new_dag9(TAG_PROC, params.ref, NULL_DAG.ref, options.ref, NULL_DAG.ref,
                      make_integer(BI_igcd).ref, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref);
  intern_name("myigcd")[1] = simpl_simplify(proc).ref;
  EXPECT_EQ(ev("myigcd(x);"), "Error, wrong number (or type) of parameters in function myigcd");
  EXPECT_EQ(ev("myigcd();"), "Error, wrong number (or type) of parameters in function myigcd");
  EXPECT_EQ(ev("myigcd(4);"), "4");
}

// The polynomial operations run with the float flag telling whether their argument has a float:
// expand remembers exact results only. The exact call comes first: expand has no remember table
// until it stores a result, and subscripting the missing table is an error.
TEST_F(EvalTest, FloatFlagAroundPolynomialOperations) {
  ev("expand((x + 2)*(x + 1)):");
  EXPECT_EQ(ev("assigned(op(4, eval(expand))[(x + 2)*(x + 1)]);"), "true");
  ev("expand((x + 1.5)*(x + 1)):");
  EXPECT_EQ(ev("assigned(op(4, eval(expand))[(x + 1.5)*(x + 1)]);"), "false");
  EXPECT_EQ(error_current_frame->float_flag, 0u);

  // The float test walks user data: a procedure nested far deeper than the machine stack allows
  // (evaluation leaves procedures as they are) is an error, not a crash.
  Dag chain = make_integer(1);
  for (int i = 0; i < 3000000; ++i) chain = new_dag2(TAG_UNEVAL, chain.ref);
  Dag proc = new_dag9(TAG_PROC, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref, chain.ref,
                      NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref);
  proc.header() |= HDR_SIMPLIFIED;
  intern_name("deep")[1] = new_dag2(TAG_LIST, new_dag2(TAG_EXPSEQ, proc.ref).ref).ref;
  EXPECT_EQ(ev("expand(deep);"), "Error, too many levels of recursion");
}

// Frame references resolve against the current activation.
class FrameTest : public EvalTest {
 protected:
  void SetUp() override {
    EvalTest::SetUp();
    saved_ = error_current_frame->activation;
    Word act = eval_activation_new();
    for (std::uint32_t w = 0; w < ACTIVATION_WORDS; ++w)
      eval_activation_word(act, static_cast<ActivationWord>(w)) = eval_activation_word(saved_, static_cast<ActivationWord>(w));
    eval_activation_word(act, ACT_CALLER) = saved_;
    Dag x = intern_name("x"), y = intern_name("y");
    Dag params = new_dag3(TAG_EXPSEQ, x.ref, new_dag3(TAG_DCOLON, y.ref, eval_predefined(PN_type_integer).ref).ref);
    proc_ = new_dag9(TAG_PROC, params.ref, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref,
                     NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref);
    local_ = new_dag_zeroed(4, TAG_NAME);
    local_[2] = NULL_DAG.ref;
    eval_activation_word(act, ACT_PROC) = proc_.ref;
    eval_activation_word(act, ACT_ARGS) = new_dag2(TAG_EXPSEQ, make_integer(7).ref).ref;
    eval_activation_word(act, ACT_PROCNAME) = intern_name("f").ref;
    eval_activation_word(act, ACT_LOCALS) = new_dag2(TAG_EXPSEQ, local_.ref).ref;
    error_current_frame->activation = act;
  }
  void TearDown() override {
    error_current_frame->activation = saved_;
    EvalTest::TearDown();
  }
  Word saved_ = 0;
  Dag proc_;
  Dag local_;
};

Dag param(std::int32_t i) { return new_dag2(TAG_PARAM, static_cast<Word>(i)); }

TEST_F(FrameTest, ParametersAndLocals) {
  EXPECT_EQ(linear(eval_dag(param(1))), "7");
  EXPECT_EQ(linear(eval_dag(param(0))), "1");
  EXPECT_EQ(linear(eval_dag(param(-1))), "7");
  EXPECT_EQ(linear(eval_dag(param(-2))), "f");
  // A local whose value is a name evaluates to that name, not further.
  Dag y = intern_name("y");
  y[1] = make_integer(5).ref;
  local_[1] = y.ref;
  EXPECT_EQ(eval_dag(new_dag2(TAG_LOCAL, 1)), y);
  Dag slot;
  EXPECT_EQ(linear(eval_dag(new_dag2(TAG_LOCAL, 1), &slot)), "5");
  EXPECT_EQ(slot, y);
  // Quotes resolve frame references and nothing else.
  Dag quoted = new_dag2(TAG_UNEVAL, new_dag5(TAG_SUM, param(1).ref, make_integer(1).ref, y.ref,
                                                  make_integer(1).ref).ref);
  EXPECT_EQ(linear(eval_dag(quoted)), "7+y");
  EXPECT_EQ(eval_to_name(new_dag2(TAG_LOCAL, 1)), local_);
}

// A procedure with captured outer references becomes a closure over the current activation.
TEST_F(FrameTest, ProcedureClosesOverFrameReferences) {
  Dag outer = intern_name("outer");
  Dag lexical = new_dag3(TAG_EXPSEQ, outer.ref, new_dag2(TAG_LOCAL, 1).ref);
  Dag inner = new_dag9(TAG_PROC, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref,
                       NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref, lexical.ref);
  Dag closure = eval_dag(inner);
  ASSERT_NE(closure, inner);
  EXPECT_EQ(closure.op(8).op(1), outer);
  EXPECT_EQ(closure.op(8).op(2), local_);
  EXPECT_EQ(inner.op(8).op(2).type(), LOCAL);  // the original is left as it was
  Dag plain = new_dag9(TAG_PROC, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref,
                       NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref);
  EXPECT_EQ(eval_dag(plain), plain);
}

TEST_F(FrameTest, MissingArgumentRaisesStructuredError) {
  FrameScope scope;
  try {
    eval_dag(param(2));
    ADD_FAILURE() << "no error";
  } catch (const KernelUnwind& u) {
    EXPECT_EQ(u.code, UNWIND_ERROR);
    EXPECT_EQ(unwind_value, error_current_frame->activation);
    EXPECT_EQ(last_error(), "9117, f, 2, y::integer");
  }
}

TEST_F(FrameTest, ParameterBoundToAConstantIsNoName) {
  FrameScope scope;
  try {
    eval_to_name(param(1));
    ADD_FAILURE() << "no error";
  } catch (const KernelUnwind&) {
    EXPECT_EQ(last_error(), "illegal use of a formal parameter");
  }
}

}  // namespace

namespace {

std::set<Word>& visited() {
  static std::set<Word> v;
  return v;
}
void visit_root(Dag d) { visited().insert(d.ref); }

// What the collector must keep: the activation chain's words and the evaluator's tables.
TEST_F(EvalTest, RootsCoverActivationsAndTables) {
  ev("alias(Jr = Kr): 17:");
  visited().clear();
  eval_visit_roots(visit_root);
  EXPECT_TRUE(visited().count(eval_current_word(ACT_DITTO1)));
  EXPECT_TRUE(visited().count(eval_current_word(ACT_DIGITS)));
  EXPECT_TRUE(visited().count(eval_alias_output_table().ref));
  EXPECT_TRUE(visited().count(remember_only_body.ref));
  EXPECT_TRUE(visited().count(eval_predefined(PN_Pi).ref));
  ev("alias(Jr = Jr):");
}

}  // namespace
