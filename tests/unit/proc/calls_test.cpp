// Procedure calls: parameters, locals, args/nargs/procname, RETURN and goto, environment and
// ditto values per activation, recursion, typed parameters and their error values.
#include "tests/unit/proc/proc_fixture.h"

namespace {

const Case CALL_CASES[] = {
    {"f := proc(x) x^2 end: f(3);", "9"},
    {"f := proc(x, y) x - y end: f(5, 2), f(2, 5);", "3, -3"},
    {"f := proc() nargs, [args], procname end: f(a, b, c);", "3, [a, b, c], f"},
    {"f := proc() nargs, [args] end: f();", "0, []"},
    // Arguments evaluated and flattened; procname is the last name the call was reached through.
    {"g := proc() procname, [args] end: f := g: s := NULL: a := 5: f(a, s, 2);", "g, [5, 2]"},
    {"f := proc(x) [args] end: f(1, 2, 3);", "[1, 2, 3]"},
    {"f := proc(n) local i, s; s := 0; for i to n do s := s + i od; s end: f(4), i, s;", "10, i, s"},
    // A local that escapes in the result stays a name of its own, not the global one.
    {"f := proc() local x; x end: y := f(): y, evalb(y = x);", "x, false"},
    {"f := proc(x) if x < 0 then RETURN(-x) fi; x end: f(-3), f(4);", "3, 4"},
    {"f := proc() RETURN(1, 2); 3 end: [f()];", "[1, 2]"},
    {"f := proc() RETURN(); 3 end: [f()];", "[]"},
    {"f := proc() for i to 10 do if i = 3 then RETURN(i) fi od; 0 end: f();", "3"},
    {"f := proc() goto(L); a := 1; L; b end: f(), a;", "b, a"},
    {"f := proc() goto(L); 5; L end: f();", "L"},
    {"f := proc(x) if x then goto(L) fi; a := 1; if true then L; c := 2 fi; c end: f(true), a;", "2, a"},
    {"f := proc() goto(M); 5 end: f();", "Error, goto to an undefined or unreachable label"},
    {"f := proc() break end: f();", "Error, break or next outside do loop"},
    {"f := proc() next; 1 end: f();", "Error, break or next outside do loop"},
    {"f := proc() for i to 3 do if i = 2 then break fi od; i end: f();", "2"},
    {"fact := proc(n) if n = 0 then 1 else n*fact(n-1) fi end: fact(20);", "2432902008176640000"},
    {"f := proc() 5; % end: 7: f(), %;", "5, 7"},
    {"Digits := 15: f := proc() Digits end: f();", "15"},
    {"f := proc() Digits := 20; Digits end: f(), Digits;", "20, 10"},
    {"f := proc() end: [f()];", "[]"},
    {"(proc(x) x + 1 end)(4);", "5"},
};

class CallTest : public ProcTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CallTest, Evaluates) { EXPECT_EQ(ev(GetParam().input), GetParam().expected) << GetParam().input; }

INSTANTIATE_TEST_SUITE_P(Calls, CallTest, ::testing::ValuesIn(CALL_CASES), case_name<Case>);

const Case TYPED_CASES[] = {
    {"f := proc(x::integer) x end: f(3);", "3"},
    {"f := proc(x::integer) x end: f(1.5);", "Error, 9117, f, 1, x::integer, 1.5"},
    {"f := proc(x, y::numeric) y end: f(a, b);", "Error, 9117, f, 2, y::numeric, b"},
    // The declaration shows the parameter's name, not the value a global of that name has.
    {"x := 5: f := proc(x::integer) x end: f(a);", "Error, 9117, f, 1, x::integer, a"},
    // A missing argument is not checked; only its use fails.
    {"f := proc(x::integer) 7 end: f();", "7"},
    {"f := proc(x::integer) x end: f();", "Error, 9117, f, 1, x::integer"},
    // uneval and evaln parameters are never type-checked (a check would refuse these).
    {"f := proc(x::uneval) x end: f(a + b);", "a+b"},
    {"f := proc(x::evaln) x end: a := 3: f(a);", "a"},
    {"f := proc(x::integer) x end: g := proc(y) f(y) end: g(q);", "Error, 9117, f, 1, x::integer, q"},
};

class TypedTest : public ProcTest, public ::testing::WithParamInterface<Case> {};

TEST_P(TypedTest, ChecksArguments) { EXPECT_EQ(ev(GetParam().input), GetParam().expected) << GetParam().input; }

INSTANTIATE_TEST_SUITE_P(Typed, TypedTest, ::testing::ValuesIn(TYPED_CASES), case_name<Case>);

TEST_F(ProcTest, TypedFailureIsRaisedInTheCaller) {
  // The failing call never starts: the error belongs to the caller's activation.
  EXPECT_EQ(ev("f := proc(x::integer) x end: f(1.5);"), "Error, 9117, f, 1, x::integer, 1.5");
  EXPECT_EQ(error_procedure(), "top level");
  EXPECT_EQ(unwind_value, toplevel_activation);
  EXPECT_EQ(ev("f := proc(x::integer) x end: g := proc(y) f(y) end: g(q);"), "Error, 9117, f, 1, x::integer, q");
  EXPECT_EQ(error_procedure(), "g");
  ASSERT_EQ(traceback.count, 1u);
  EXPECT_EQ(linear(traceback.procnames[0]), "g");
}

TEST_F(ProcTest, ActivationAndFrameRestoredOnEveryWayOut) {
  ErrorFrame* frame = error_current_frame;
  for (const char* text : {"f := proc(x) x end: f(1);", "f := proc() RETURN(2) end: f();",
                           "f := proc() goto(L); L end: f();", "f := proc() 1/0 end: f();",
                           "f := proc() break end: f();", "f := proc(x::integer) x end: f(a);"}) {
    ev(text);
    EXPECT_EQ(error_current_frame, frame) << text;
    EXPECT_EQ(eval_current_activation(), toplevel_activation) << text;
    EXPECT_EQ(error_current_frame->depth, frame->depth) << text;
  }
}

TEST_F(ProcTest, RecursionWithoutEndStopsWithTheRecursionError) {
  EXPECT_EQ(ev("f := proc(n) f(n + 1) end: f(1);"), "Error, too many levels of recursion");
  EXPECT_EQ(error_state_seen, ERRSTATE_RECURSION);
  EXPECT_EQ(traceback.count, TRACEBACK_FRAMES_MAX);
  // The kernel goes on normally afterwards.
  EXPECT_EQ(ev("g := proc(x) x*2 end: g(21);"), "42");
}

}  // namespace
