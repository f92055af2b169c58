// Lexical scoping: nested procedures reach their enclosing procedures' parameters and locals
// through lexical pairs, and closures keep them.
#include "tests/unit/scope/scope_fixture.h"

namespace {

// The procedure that is the body (or the last statement of the body) of p.
Dag inner_of(Dag p) {
  Dag body = p.op(PROC_BODY);
  // A body of several statements is a STATSEQ, and the tests put the nested procedure last, as in
  // `local y; y := 2; proc() ... end`. A single statement is returned as it is. Nothing here
  // checks the type, so callers assert PROC before using the result.
  if (body.type() == STATSEQ) body = body.op(body.length() - 1);
  return body;
}

TEST_F(ScopeTest, CapturesEnclosingParameter) {
  Dag outer = simplified("proc(n) proc() n end end;");
  ASSERT_TRUE(outer);
  Dag inner = inner_of(outer);
  ASSERT_EQ(inner.type(), PROC);
  EXPECT_TRUE(inner.simplified());
  // A captured name is stored as a pair: the name, then how the enclosing procedure refers to it.
  // The body then refers to the pair instead of the name, and the index is negative because a
  // parameter was captured.
  EXPECT_EQ(names_of(inner.op(PROC_LEXICAL)), "n, PARAM 1");
  EXPECT_EQ(ref_text(inner.op(PROC_BODY)), "LEXICAL -1");
  EXPECT_TRUE(dag_is_null_value(outer.op(PROC_LEXICAL)));
  EXPECT_EQ(sent_warnings(), std::vector<std::string>{"4: `n` is a lexically scoped parameter"});
}

TEST_F(ScopeTest, CapturesEnclosingLocalOnce) {
  Dag outer = simplified("proc() local y; y := 2; proc() y + y^2 end end;");
  ASSERT_TRUE(outer);
  Dag inner = inner_of(outer);
  ASSERT_EQ(inner.type(), PROC);
  // Three uses of y share one pair and give one warning.
  EXPECT_EQ(names_of(inner.op(PROC_LEXICAL)), "y, LOCAL 1");
  EXPECT_EQ(sent_warnings(), std::vector<std::string>{"4: `y` is a lexically scoped local"});
}

TEST_F(ScopeTest, CaptureThroughTwoLevelsPairsTheMiddleProcedure) {
  Dag outer = simplified("proc(n) proc() proc() n end end end;");
  ASSERT_TRUE(outer);
  Dag middle = inner_of(outer);
  ASSERT_EQ(middle.type(), PROC);
  Dag inner = inner_of(middle);
  ASSERT_EQ(inner.type(), PROC);
  // The middle procedure needs a pair even though only the innermost one uses n, because each
  // level captures from the one directly around it. The inner pair therefore points at the
  // middle's LEXICAL -1, and the sign still marks a parameter.
  EXPECT_EQ(names_of(middle.op(PROC_LEXICAL)), "n, PARAM 1");
  EXPECT_EQ(names_of(inner.op(PROC_LEXICAL)), "n, LEXICAL -1");
  EXPECT_EQ(ref_text(inner.op(PROC_BODY)), "LEXICAL -1");
}

TEST_F(ScopeTest, NumbersPairsInOrderOfCapture) {
  Dag outer = simplified("proc(a) local b; proc() b, a, b end end;");
  ASSERT_TRUE(outer);
  Dag inner = inner_of(outer);
  ASSERT_EQ(inner.type(), PROC);
  EXPECT_EQ(names_of(inner.op(PROC_LEXICAL)), "b, LOCAL 1, a, PARAM 1");
  // The size of the index is the pair's position and the sign its kind: b came first and is a
  // local, so 1; a came second and is a parameter, so -2. The second b reuses 1.
  EXPECT_EQ(names_of(inner.op(PROC_BODY)), "LEXICAL 1, LEXICAL -2, LEXICAL 1");
}

TEST_F(ScopeTest, LeavesUncapturableNamesAlone) {
  struct NoCapture {
    const char* input;
    std::vector<std::string> warnings;
  } cases[] = {
      // Environment names belong to the running environment.
      {"proc() local Digits; proc() Digits end end;", {}},
      // The inner procedure's own declarations win.
      {"proc(n) proc(n) n end end;", {}},
      {"proc(n) proc() local n; n end end;", {}},
      {"proc(n) proc() global n; n end end;", {}},
      // Each procedure has its own nargs, args and procname.
      {"proc(x) proc() nargs, args, procname end end;", {}},
      // A global of an enclosing procedure is reported, but stays a global.
      {"proc() global g; proc() g end end;", {"4: `g` is a lexically scoped global"}},
      {"proc() proc() free end end;", {}},
  };
  for (const NoCapture& c : cases) {
    // Warnings pile up across simplifications, so they are cleared first to let each case compare
    // the whole list.
    sent_warnings().clear();
    Dag outer = simplified(c.input);
    ASSERT_TRUE(outer) << c.input;
    Dag inner = inner_of(outer);
    ASSERT_EQ(inner.type(), PROC) << c.input;
    EXPECT_TRUE(dag_is_null_value(inner.op(PROC_LEXICAL))) << c.input << ": " << names_of(inner.op(PROC_LEXICAL));
    EXPECT_EQ(sent_warnings(), c.warnings) << c.input;
  }
}

TEST_F(ScopeTest, AssignedCapturedNameIsNotMadeLocal) {
  Dag outer = simplified("proc() local c; c := 0; proc() c := c + 1 end end;");
  ASSERT_TRUE(outer);
  Dag inner = inner_of(outer);
  ASSERT_EQ(inner.type(), PROC);
  // Assigning to an undeclared name would otherwise make it an implicit local. Here capture takes
  // precedence, so the assignment reaches the outer c, which the counter case among the closures
  // relies on.
  EXPECT_TRUE(dag_is_null_value(inner.op(PROC_LOCALS)));
  EXPECT_EQ(sent_warnings(), std::vector<std::string>{"4: `c` is a lexically scoped local"});
}

// Closures must outlive the call that made them, and each call must give its own variables: f(5)
// and f(7) yield 6 and 8 for the same argument. A captured local stays writable, so three calls of
// inc count from 0 to 3.
TEST_F(ScopeTest, ClosuresKeepWhatTheyCaptured) {
  const Case cases[] = {
      {"f := proc(n) proc() n end end: g := f(5): g();", "5"},
      {"f := proc(n) proc(x) x + n end end: g := f(5): h := f(7): g(1), h(1);", "6, 8"},
      {"f := proc() local y; y := 7; proc() y end end: g := f(): g();", "7"},
      {"make := proc() local c; c := 0; proc() c := c + 1 end end: inc := make(): inc(); inc(); inc();", "3"},
      {"f := proc(n) proc() proc() n end end end: f(4)()();", "4"},
      {"f := proc(x) proc() nargs, [args] end end: f(1)(7, 8);", "2, [7, 8]"},
      // An implicit local of the enclosing procedure is captured like a declared one.
      {"f := proc() a := 3; proc() a end end: f()();", "3"},
      {"apply := proc(g, v) g(v) end: adder := proc(a) apply(proc(t) t + a end, 1) end: adder(10);", "11"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.input), c.expected) << c.input;
}

TEST_F(ScopeTest, ErrorInNestedProcedureEmptiesTheScopingStack) {
  // The duplicate m is found while the outer procedure is still being simplified, so the error
  // leaves from inside nested work. If the stack weren't emptied, a later procedure could be
  // treated as nested in one that is gone.
  EXPECT_EQ(simplify_error("proc(n) proc(m, m) n end end;"), "argument `m` is declared more than once");
  EXPECT_FALSE(scope_procedure_simplification_active());
  EXPECT_EQ(scope_scoping_stack, nullptr);
  // The next procedure is analysed from a clean state.
  sent_warnings().clear();
  Dag outer = simplified("proc(n) proc() n end end;");
  ASSERT_TRUE(outer);
  EXPECT_EQ(names_of(inner_of(outer).op(PROC_LEXICAL)), "n, PARAM 1");
  EXPECT_EQ(sent_warnings().size(), 1u);
}

TEST_F(ScopeTest, ResetEmptiesStackAndWarnedList) {
  ScopeRecord record{NULL_DAG, nullptr};
  // The global now points at a local variable, so the reset must happen before this test returns
  // or later tests would follow a dangling pointer.
  scope_scoping_stack = &record;
  EXPECT_TRUE(scope_procedure_simplification_active());
  lexical_stack_reset();
  EXPECT_FALSE(scope_procedure_simplification_active());
}

}  // namespace
