// The PROC rule: binding of parameters and locals, implicit locals, index names of seq/add/mul,
// declaration checks, checks of existing references, and `operator` procedures.
#include "tests/unit/scope/scope_fixture.h"

namespace {

// Checks what simplification makes of a procedure: names in the body become PARAM, LOCAL and
// LEXICAL references, clashing declarations raise errors, and undeclared assignment targets turn
// into locals with a warning. Cases written as text go through simplified, simplify_error or run;
// where a slot needs exact contents, parsed_proc and scoped_proc build the PROC by hand for
// simplify_built. Warnings collect in one static list that SetUp empties once per test, so a loop
// that compares them has to clear the list for each case.
TEST_F(ScopeTest, BindsParametersAndLocals) {
  Dag p = simplified("proc(x) local y; y := x^2; y+1 end;");
  ASSERT_TRUE(p);
  ASSERT_EQ(p.type(), PROC);
  EXPECT_TRUE(p.simplified());
  EXPECT_EQ(names_of(p.op(PROC_LOCALS)), "y");  // the LIST is gone
  EXPECT_TRUE(dag_is_null_value(p.op(PROC_LEXICAL)));
  Dag body = p.op(PROC_BODY);
  ASSERT_EQ(body.type(), STATSEQ);
  Dag assignment = body.op(1);
  ASSERT_EQ(assignment.type(), ASSIGN);
  EXPECT_EQ(ref_text(assignment.op(1)), "LOCAL 1");
  Dag square = assignment.op(2);
  ASSERT_EQ(square.type(), PROD);
  EXPECT_EQ(ref_text(square.op(1)), "PARAM 1");
  Dag sum = body.op(2);
  ASSERT_EQ(sum.type(), SUM);
  EXPECT_EQ(ref_text(sum.op(1)), "LOCAL 1");
  EXPECT_TRUE(sent_warnings().empty());
  EXPECT_FALSE(scope_procedure_simplification_active());
}

// Binding and calling are tested together here: a wrong index in the body shows up as a wrong
// printed value. run answers the value of the last statement, so `f(9), y` shows the call's result
// beside the global in a single string.
TEST_F(ScopeTest, RunsBoundProcedures) {
  const Case cases[] = {
      {"f := proc(x) local y; y := x^2; y+1 end: f(3);", "10"},
      {"f := proc() nargs, [args], procname end: f(a, b, c);", "3, [a, b, c], f"},
      {"f := proc(x::integer, y) x - y end: f(5, 2);", "3"},
      // The global of the same name is untouched by the local.
      {"y := 4: f := proc(x) local y; y := x; y end: f(9), y;", "9, 4"},
      {"f := proc(n) local i, s; s := 0; for i to n do s := s + i od; s end: f(4), i, s;", "10, i, s"},
      {"(proc(x) x + 1 end)(4);", "5"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.input), c.expected) << c.input;
}

// The three special names get indices 0, -1 and -2, which cannot collide with declared parameters,
// since those count from 1. ChecksExistingReferences relies on the same lower end: PARAM -2 is
// accepted there and PARAM -3 is not.
TEST_F(ScopeTest, ArgsNargsProcnameBecomeParameterForms) {
  Dag p = simplified("proc() nargs, args, procname end;");
  ASSERT_TRUE(p);
  Dag body = p.op(PROC_BODY);
  ASSERT_EQ(body.type(), EXPSEQ);
  EXPECT_EQ(ref_text(body.op(1)), "PARAM 0");
  EXPECT_EQ(ref_text(body.op(2)), "PARAM -1");
  EXPECT_EQ(ref_text(body.op(3)), "PARAM -2");
}

// One input with the expected names_of text of its locals slot and the expected warnings in the
// order sent. The "2: " in front of a warning is its level, put there by record_scope_request.
struct LocalCase {
  const char* input;
  const char* locals;
  std::vector<std::string> warnings;
};

// Locals appear in the order in which they are first met, and a repeated target counts once: `a :=
// 1; a := 2` gives one local and one warning. An indexed target is followed down to its base name,
// so `T[1][2] := 0` declares T. Names that are merely read, such as c and d in the `if` case, stay
// global.
TEST_F(ScopeTest, InfersUndeclaredLocals) {
  const LocalCase cases[] = {
      {"proc() a := 1 end;", "a", {"2: `a` is implicitly declared local"}},
      {"proc() global a; a := 1 end;", "", {}},
      {"proc() local a; a := 1 end;", "a", {}},
      {"proc(x) x := 1 end;", "", {}},
      {"proc() a := 1; a := 2 end;", "a", {"2: `a` is implicitly declared local"}},
      {"proc() a, b := 1, 2 end;", "a, b",
       {"2: `a` is implicitly declared local", "2: `b` is implicitly declared local"}},
      {"proc() T[1][2] := 0 end;", "T", {"2: `T` is implicitly declared local"}},
      {"proc() for i to 3 do s := i od end;", "i, s",
       {"2: `i` is implicitly declared local", "2: `s` is implicitly declared local"}},
      {"proc() for k in [1] do od end;", "k", {"2: `k` is implicitly declared local"}},
      {"proc() if c then a := 1 elif d then b := 2 else e := 3 fi end;", "a, b, e",
       {"2: `a` is implicitly declared local", "2: `b` is implicitly declared local",
        "2: `e` is implicitly declared local"}},
      // Environment names stay the environment's; a call on the left is a remember-table store.
      {"proc() Digits := 20; _EnvX := 1; f(2) := 3 end;", "", {}},
      // Only statements are searched, not expressions.
      {"proc() g(proc() z := 1 end) end;", "", {"2: `z` is implicitly declared local"}},
  };
  for (const LocalCase& c : cases) {
    // Without this the warnings of earlier rows would still be in the list and the comparison
    // below would fail.
    sent_warnings().clear();
    Dag p = simplified(c.input);
    ASSERT_TRUE(p) << c.input;
    EXPECT_EQ(names_of(p.op(PROC_LOCALS)), c.locals) << c.input;
    EXPECT_EQ(sent_warnings(), c.warnings) << c.input;
  }
}

// Printing `a` after the call shows that the global was not assigned. The whole warning list is
// compared, so defining and then calling f must warn exactly once.
TEST_F(ScopeTest, ImplicitLocalsRunAsLocals) {
  EXPECT_EQ(run("f := proc() a := 5; a end: f(), a;"), "5, a");
  EXPECT_EQ(sent_warnings(), std::vector<std::string>{"2: `a` is implicitly declared local"});
}

// An index name that is not local draws a warning but is not declared: in the first case the
// locals stay "i" although j is used. The name is taken from the left side of the equation, down
// to its base, so `t[1] = 1..3` reports t. A call without an equation, or to another function such
// as map, is left alone.
TEST_F(ScopeTest, WarnsAboutIndexNamesThatAreNotLocal) {
  const LocalCase cases[] = {
      {"proc() local i; seq(j, j = 1..3) end;", "i", {"2: `j` in call to `seq` is not local"}},
      {"proc() local j; seq(j, j = 1..3) end;", "j", {}},
      {"proc() add(t[1], t[1] = 1..3), mul(u, u = [1]) end;", "",
       {"2: `t` in call to `add` is not local", "2: `u` in call to `mul` is not local"}},
      {"proc() seq(j) end;", "", {}},
      {"proc() map(j, j = 1..3) end;", "", {}},
  };
  for (const LocalCase& c : cases) {
    sent_warnings().clear();
    Dag p = simplified(c.input);
    ASSERT_TRUE(p) << c.input;
    EXPECT_EQ(names_of(p.op(PROC_LOCALS)), c.locals) << c.input;
    EXPECT_EQ(sent_warnings(), c.warnings) << c.input;
  }
}

// simplify_error answers "<no error>" when simplification succeeds, so a clash that goes unnoticed
// fails the comparison. `x::integer, x` shows that a type does not hide a duplicate name.
TEST_F(ScopeTest, RejectsClashingDeclarations) {
  const Case cases[] = {
      {"proc(x) local x; end;", "argument and local `x` have the same name"},
      {"proc(x) global x; end;", "argument and global `x` have the same name"},
      {"proc(x, y, x) end;", "argument `x` is declared more than once"},
      {"proc(x::integer, x) end;", "argument `x` is declared more than once"},
      {"proc() local a, b, a; end;", "local `a` is declared more than once"},
      {"proc() local a; global a; end;", "local and global `a` have the same name"},
      {"proc() global a, a; end;", "global `a` is declared more than once"},
  };
  for (const Case& c : cases) EXPECT_EQ(simplify_error(c.input), c.expected) << c.input;
}

// A PROC as the parser leaves it, with the given slots.
Dag parsed_proc(Dag params, Dag locals, Dag body, Dag globals = NULL_DAG) {
  // The locals travel inside a LIST until the rule has run; BindsParametersAndLocals checks that
  // the wrapper is gone afterwards.
  Dag list = new_dag2(TAG_LIST, locals.ref);
  return new_dag9(TAG_PROC, params.ref, list.ref, NULL_DAG.ref, NULL_DAG.ref, body.ref, NULL_DAG.ref,
                  globals.ref, NULL_DAG.ref);
}

TEST_F(ScopeTest, RejectsBadParameterAndDittoDeclarations) {
  Dag x = intern_name("x");
  Dag percent = eval_predefined(PN_PERCENT2);
  Dag seq_x = new_dag2(TAG_EXPSEQ, x.ref);
  EXPECT_EQ(simplify_built(parsed_proc(new_dag2(TAG_EXPSEQ, make_integer(3).ref), NULL_DAG, NULL_DAG)),
            "name expected in argument list");
  // For a typed parameter it is the part before `::` that must be a name, so 3::integer gets the
  // same message as a bare 3.
  Dag typed_number = new_dag3(TAG_DCOLON, make_integer(3).ref, intern_name("integer").ref);
  EXPECT_EQ(simplify_built(parsed_proc(new_dag2(TAG_EXPSEQ, typed_number.ref), NULL_DAG, NULL_DAG)),
            "name expected in argument list");
  EXPECT_EQ(simplify_built(parsed_proc(new_dag2(TAG_EXPSEQ, percent.ref), NULL_DAG, NULL_DAG)),
            "%% cannot be declared as a parameter");
  EXPECT_EQ(simplify_built(parsed_proc(seq_x, new_dag2(TAG_EXPSEQ, percent.ref), NULL_DAG)),
            "%% cannot be declared as a local");
  EXPECT_EQ(simplify_built(parsed_proc(NULL_DAG, NULL_DAG, NULL_DAG, new_dag2(TAG_EXPSEQ, percent.ref))),
            "%% cannot be declared as a global");
}

// A PROC that already carries references (as read from a .m file): one parameter, one local,
// the given lexical table and body.
Dag scoped_proc(Dag body, Dag lexical = NULL_DAG) {
  // The locals go in as a bare sequence, not wrapped in a LIST as parsed_proc has them, which is
  // the form a simplified PROC has.
  Dag params = new_dag2(TAG_EXPSEQ, intern_name("x").ref);
  Dag locals = new_dag2(TAG_EXPSEQ, intern_name("y").ref);
  return new_dag9(TAG_PROC, params.ref, locals.ref, NULL_DAG.ref, NULL_DAG.ref, body.ref, NULL_DAG.ref,
                  NULL_DAG.ref, lexical.ref);
}

// With one parameter and one local, the valid range is -2 to 1 for PARAM and exactly 1 for LOCAL.
// The cases sit on both sides of those limits, and the SUM case shows that references nested in an
// expression are checked as well.
TEST_F(ScopeTest, ChecksExistingReferences) {
  // Negative indices are stored as the same bits in an unsigned word; ref_text casts them back to
  // signed when printing.
  auto ref = [](Word tag, std::int32_t i) { return new_dag2(tag, static_cast<Word>(i)); };
  // The table holds one pair, the name n and the outer reference it stands for, so index -1 finds
  // an entry and index 2 does not.
  Dag lexical = new_dag3(TAG_EXPSEQ, intern_name("n").ref, ref(TAG_PARAM, 1).ref);
  struct RefCase {
    Dag body;
    const char* expected;
  } cases[] = {
      {ref(TAG_LOCAL, 1), "ok"},
      {ref(TAG_LOCAL, 2), "nameless local variable in procedure"},
      {ref(TAG_LOCAL, 0), "nameless local variable in procedure"},
      {ref(TAG_PARAM, 1), "ok"},
      {ref(TAG_PARAM, -2), "ok"},
      {ref(TAG_PARAM, 2), "nameless parameter in procedure"},
      {ref(TAG_PARAM, -3), "nameless parameter in procedure"},
      {ref(TAG_LEXICAL, 1), "unbound lexically scoped identifier in procedure"},
      // Inside an expression too.
      {new_dag5(TAG_SUM, ref(TAG_LOCAL, 1).ref, make_integer(1).ref, ref(TAG_LOCAL, 3).ref, make_integer(1).ref),
       "nameless local variable in procedure"},
  };
  for (const RefCase& c : cases) EXPECT_EQ(simplify_built(scoped_proc(c.body)), c.expected) << ref_text(c.body);
  EXPECT_EQ(simplify_built(scoped_proc(ref(TAG_LEXICAL, -1), lexical)), "ok");
  EXPECT_EQ(simplify_built(scoped_proc(ref(TAG_LEXICAL, 2), lexical)),
            "unbound lexically scoped identifier in procedure");
  // The call just before ended in an error, so this shows that the active state is also undone
  // when simplification unwinds.
  EXPECT_FALSE(scope_procedure_simplification_active());
}

// An arrow collapses to the function it calls when the arguments are its parameters, once each and
// in order, or to its body when that is constant. The other cases must not collapse: if `x -> g(x,
// x)` became g, f(2) would print g(2) instead of g(2,2).
TEST_F(ScopeTest, OperatorProceduresCollapse) {
  const Case cases[] = {
      {"f := (x, y) -> g(x, y): f;", "g"},
      {"f := x -> 3: f;", "3"},
      {"f := x -> g(x, x): f(2);", "g(2,2)"},
      {"f := (x, y) -> g(y, x): f(1, 2);", "g(2,1)"},
      {"f := x -> x(x): f(h);", "h(h)"},
      // A captured function stands for what the enclosing procedure calls it.
      {"h := proc(g) x -> g(x) end: h(sin);", "sin"},
      {"h := proc(g) x -> g(x) end: k := h(q): k(2);", "q(2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.input), c.expected) << c.input;
}

TEST_F(ScopeTest, OperatorWithoutParametersTakesItsIndeterminates) {
  Dag p = simplified("proc() option operator; x + y end;");
  Dag arrow = simplified("() -> x + y;");
  ASSERT_TRUE(p);
  EXPECT_EQ(names_of(p.op(PROC_PARAMS)), "x, y");
  Dag body = p.op(PROC_BODY);
  ASSERT_EQ(body.type(), SUM);
  EXPECT_EQ(ref_text(body.op(1)), "PARAM 1");
  // A SUM stores terms and coefficients in turn, so the second term is operand 3 and operand 2 is
  // the coefficient of the first.
  EXPECT_EQ(ref_text(body.op(3)), "PARAM 2");
  ASSERT_TRUE(arrow);
  EXPECT_TRUE(dag_is_null_value(arrow.op(PROC_PARAMS)));  // an arrow keeps the parameters it was given
}

// The same sum is tried inside and outside a procedure. The failure outside proves that the
// success inside comes from postponing the work, not from the sum being harmless.
TEST_F(ScopeTest, RelationsWithReferencesWaitForTheCall) {
  // Without the procedure hooks the sum would go to the missing "simpl/relopsum".
  EXPECT_TRUE(simplified("proc(x) (x = 1) + 2 end;"));
  EXPECT_EQ(simplify_error("(x = 1) + 2;"), "simpl/relopsum: missing system function");
}

}  // namespace
