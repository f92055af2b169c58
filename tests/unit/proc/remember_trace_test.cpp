// Remember tables, trace requests and the traceback of an error unwinding through calls.
#include "kernel/proc/remember.h"
#include "tests/unit/proc/proc_fixture.h"

namespace {

// Reads the value straight from the name's first operand, the word that ProcTest::TearDown zeroes,
// so a procedure comes back as itself, without evaluation.
Dag value_of(const char* name) { return intern_name(name).op(1); }

// The global n counts how often a body runs, and it is read last in the sequence, after the calls.
// In the row with x + y, g(1, 2) and g(2, 1) both give 3, yet n ends at 2 because the order of the
// arguments is part of the key.
const Case REMEMBER_CASES[] = {
    {"n := 0: g := proc(x) option remember; global n; n := n + 1; x^2 end: g(3), g(3), n;", "9, 9, 1"},
    {"n := 0: g := proc(x) option remember; global n; n := n + 1; x end: g(1), g(2), g(1), n;", "1, 2, 1, 2"},
    {"n := 0: g := proc(x, y) option remember; global n; n := n + 1; x + y end: g(1, 2), g(1, 2), g(2, 1), n;",
     "3, 3, 3, 2"},
    // Indexed calls are remembered apart from plain ones.
    {"n := 0: g := proc(x) option remember; global n; n := n + 1; x end: g[a](1), g[a](1), g(1), n;",
     "1, 1, 1, 2"},
    // A RETURN value is remembered like any other.
    {"n := 0: g := proc(x) option remember; global n; n := n + 1; RETURN(x + 1) end: g(1), g(1), n;", "2, 2, 1"},
    // Without the option nothing is kept.
    {"n := 0: g := proc(x) global n; n := n + 1; x end: g(1), g(1), n;", "1, 1, 2"},
    // Assigning to a call makes a procedure that only its table answers.
    {"h(1) := 7: h(1), h(2);", "7, h(2)"},
};

class RememberTest : public ProcTest, public ::testing::WithParamInterface<Case> {};

TEST_P(RememberTest, RunsOncePerArguments) { EXPECT_EQ(ev(GetParam().input), GetParam().expected) << GetParam().input; }

INSTANTIATE_TEST_SUITE_P(Remember, RememberTest, ::testing::ValuesIn(REMEMBER_CASES), case_name<Case>);

TEST_F(ProcTest, OneArgumentIsRememberedUnderItself) {
  ASSERT_EQ(ev("g := proc(x) option remember; x + 1 end: g(5);"), "6");
  Dag proc = value_of("g");
  // Operand 4 of a procedure holds its remember table.
  Dag table = proc.op(4);
  ASSERT_EQ(table.type(), static_cast<std::uint32_t>(HASHTAB));
  // Length includes the header word, which is why operand loops start at 1 and stop below length.
  EXPECT_EQ(table.length(), REMEMBER_TABLE_BUCKETS + 1);
  // The key is the integer 5 itself, not a sequence holding it, although lookups are still made
  // with a sequence.
  EXPECT_NE(hashtab_find(make_integer(5).ref, table), HASH_ABSENT);
  Dag args = simpl_simplify(new_dag2(TAG_EXPSEQ, make_integer(5).ref));
  EXPECT_EQ(linear(remember_lookup(proc, args)), "6");
  // A lookup takes the procedure or the name it is assigned to.
  EXPECT_EQ(linear(remember_lookup(intern_name("g"), args)), "6");
  // The body never ran for 6, so the answer is null.
  EXPECT_FALSE(remember_lookup(proc, simpl_simplify(new_dag2(TAG_EXPSEQ, make_integer(6).ref))));
}

TEST_F(ProcTest, RememberedLevelsAnswerLowerRequestsOnly) {
  // This procedure has no option remember, so the entries come from the two remember_store calls
  // alone.
  ev("g := proc(x) x end:");
  Dag g = intern_name("g");
  Dag one = simpl_simplify(new_dag2(TAG_EXPSEQ, make_integer(1).ref));
  Dag two = simpl_simplify(new_dag2(TAG_EXPSEQ, make_integer(2).ref));
  // The last argument is the level of the entry. The stored names "high" and "low" show which
  // entry answered.
  remember_store(g, one, intern_name("high"), make_integer(20));
  remember_store(g, two, intern_name("low"), make_integer(10));
  EXPECT_EQ(linear(remember_lookup(g, one, 10)), "high");
  EXPECT_EQ(linear(remember_lookup(g, one, 20)), "high");
  // An entry of level 10 is not good enough for a request at level 20, so the lookup gives null
  // rather than the weaker value.
  EXPECT_FALSE(remember_lookup(g, two, 20));
  EXPECT_EQ(linear(remember_lookup(g, two, 10)), "low");
}

TEST_F(ProcTest, RememberingForANonProcedureIsIneffective) {
  Dag args = simpl_simplify(new_dag2(TAG_EXPSEQ, make_integer(1).ref));
  // The frame must exist before the store, because the error unwinds to it as a KernelUnwind.
  FrameScope scope;
  try {
    remember_store(intern_name("nothing_here"), args, make_integer(2));
    FAIL() << "stored for a name without a procedure";
  } catch (const KernelUnwind& u) {
    EXPECT_EQ(u.code, UNWIND_ERROR);
    EXPECT_EQ(last_error(), "ineffective remember");
  }
  // The refused store must leave nothing behind for a later lookup.
  EXPECT_FALSE(remember_lookup(intern_name("nothing_here"), args));
}

// ---- Tracing ----

TEST_F(ProcTest, PrintlevelOneSendsNoTrace) {
  // Printlevel is 1 here, the value that ProcTest::TearDown puts back after each test.
  ev("f := proc(x) x^2 end: f(3);");
  for (const std::string& s : sent_requests()) EXPECT_EQ(s.rfind("DIAG", 0), std::string::npos) << s;
}

TEST_F(ProcTest, PrintlevelFiveTracesEntryAndExit) {
  // The text runs statement by statement, so the new printlevel is in force when f(3) is called.
  ev("f := proc(x) x^2 end: printlevel := 5: f(3):");
  EXPECT_TRUE(was_sent("DIAG: {--> enter f, args = 3"));
  EXPECT_TRUE(was_sent("DIAG: <-- exit f (now at top level) = 9}"));
}

TEST_F(ProcTest, OptionTraceAlwaysTracesAndNamesTheCaller) {
  ev("f := proc(x) option trace; x + 1 end: g := proc(y) f(y) end: g(1):");
  EXPECT_TRUE(was_sent("DIAG: {--> enter f, args = 1"));
  // The exit line names the activation returned to, here g, where a call from the top level reads
  // "now at top level".
  EXPECT_TRUE(was_sent("DIAG: <-- exit f (now in g) = 2}"));
  // g itself is not traced.
  EXPECT_FALSE(was_sent("DIAG: {--> enter g, args = 1"));
}

TEST_F(ProcTest, ExternalCallWrappersIgnoreOptionTraceAndRemember) {
  ev("n := 0: w := proc(x) option call_external, trace, remember; global n; n := n + 1; x end: w(1), w(1):");
  // Both calls ran the body although their arguments are equal, so n is 2; a working remember
  // table would have left it at 1.
  EXPECT_EQ(ev("n;"), "2");
  for (const std::string& s : sent_requests()) EXPECT_EQ(s.rfind("DIAG", 0), std::string::npos) << s;
}

TEST_F(ProcTest, TracedCallLeftByAnErrorSendsTheError) {
  EXPECT_EQ(ev("f := proc(x) option trace; x/(x - 3) end: f(3);"), "Error, division by zero");
  EXPECT_TRUE(was_sent("DIAG: {--> enter f, args = 3"));
  EXPECT_TRUE(was_sent("DIAG: <-- ERROR in f (now at top level) = division by zero}"));
  // An error line takes the place of the exit line, so a traced call never sends both.
  for (const std::string& s : sent_requests()) EXPECT_EQ(s.rfind("DIAG: <-- exit", 0), std::string::npos) << s;
}

// ---- Traceback ----
// The divisors are zero only when the body runs: a constant one fails when the procedure is
// simplified, before any call.

TEST_F(ProcTest, ErrorInsideAProcedureNamesItAndRecordsTheTraceback) {
  // With y = 4, f sets z to 5 and z - 5 is zero. Frames are recorded from the innermost outwards,
  // so index 0 is f and index 1 its caller g.
  EXPECT_EQ(ev("f := proc(x) local z; z := x + 1; z/(z - 5) end: g := proc(y) f(y) + 1 end: g(4);"),
            "Error, division by zero");
  // The top level reports "Error, (in f) division by zero".
  EXPECT_EQ(error_procedure(), "f");
  ASSERT_EQ(traceback.count, 2u);
  EXPECT_EQ(linear(traceback.procnames[0]), "f");
  EXPECT_EQ(linear(traceback.args[0]), "4");
  EXPECT_EQ(linear(traceback.procnames[1]), "g");
  EXPECT_EQ(linear(traceback.args[1]), "4");
  EXPECT_EQ(traceback.procs[0], value_of("f"));
  // The innermost frame keeps its locals and the failing statement.
  ASSERT_TRUE(traceback.innermost_locals);
  ASSERT_EQ(eval_seq_count(traceback.innermost_locals), 1u);
  // A local is kept as a name whose first operand is its value at the time of the error, here 4 +
  // 1 = 5.
  Dag z = traceback.innermost_locals.op(1);
  EXPECT_STREQ(names_symbol_text(z), "z");
  EXPECT_EQ(linear(z.op(1)), "5");
  EXPECT_EQ(traceback.innermost_proc, value_of("f"));
  EXPECT_EQ(traceback.statements[0], traceback.innermost_statement);
  // The frames stopped at different statements: f at its division, g at the one that calls f.
  EXPECT_NE(traceback.statements[1], traceback.statements[0]);
}

TEST_F(ProcTest, ErrorAtTopLevelIsNotInAProcedure) {
  EXPECT_EQ(ev("1/0;"), "Error, division by zero");
  EXPECT_EQ(error_procedure(), "top level");
  // A constant division in a body fails as the procedure is simplified, and nothing is assigned.
  EXPECT_EQ(ev("f := proc(n) n/0 end:"), "Error, division by zero");
  EXPECT_EQ(error_procedure(), "top level");
  // No call was active, so the traceback has no frames.
  EXPECT_EQ(traceback.count, 0u);
  // The name still evaluates to itself, which shows that the failed assignment left it unassigned.
  EXPECT_EQ(ev("f;"), "f");
}

TEST_F(ProcTest, DeepErrorRecordsFiftyFrames) {
  // The calls run from n = 59 down to n = 0, sixty activations, more than the traceback holds.
  EXPECT_EQ(ev("f := proc(n) if n = 0 then 1/n else f(n - 1) fi end: f(59);"), "Error, division by zero");
  ASSERT_EQ(traceback.count, TRACEBACK_FRAMES_MAX);
  // The innermost call has n = 0 and its caller n = 1, so frame i shows argument i. The outer
  // calls beyond the limit are the ones left out.
  for (std::uint32_t i = 0; i < TRACEBACK_FRAMES_MAX; ++i)
    EXPECT_EQ(linear(traceback.args[i]), std::to_string(i));
  EXPECT_EQ(error_procedure(), "f");
}

TEST_F(ProcTest, NextErrorStartsANewTraceback) {
  ev("f := proc(n) if n = 0 then 1/n else f(n - 1) fi end: f(3);");
  // The calls with n = 3, 2, 1 and 0 give four frames.
  EXPECT_EQ(traceback.count, 4u);
  ev("g := proc(n) 1/n end: g(0);");
  // One frame, not five: the new error replaces the old frames instead of adding to them.
  ASSERT_EQ(traceback.count, 1u);
  EXPECT_EQ(linear(traceback.procnames[0]), "g");
  EXPECT_EQ(error_procedure(), "g");
}

TEST_F(ProcTest, ActivationNamedByTheLastErrorOutlivesLaterCalls) {
  // Later calls reuse the records of finished calls, never the one the last error names.
  ev("g := proc(n) 1/n end: g(0);");
  // These calls start and finish after the error. If one of them took over the record of g,
  // error_procedure would read the wrong name from it.
  EXPECT_EQ(ev("f := proc(x) x end: f(1), f(2), f(3);"), "1, 2, 3");
  EXPECT_EQ(error_procedure(), "g");
  // A second error moves the protection to the record of h.
  ev("h := proc(n) 1/n end: h(0);");
  EXPECT_EQ(ev("f := proc(x) x end: f(1), f(2);"), "1, 2");
  EXPECT_EQ(error_procedure(), "h");
}

}  // namespace
