// The top level driven through a recording front end.
#include "kernel/core/storage.h"
#include "kernel/gc/collector.h"
#include "tests/unit/toplevel/frontend.h"

namespace {

// Builds the announcement expected for a library path. The caller supplies the quotes and commas
// exactly as they print.
std::string setpath(const std::string& dirs) { return "HELP: setpath, " + dirs; }

TEST_F(TopLevelTest, FirstCallStartsReadsSysinitAndAnnouncesTheLibrary) {
  Requests r = boot();
  EXPECT_EQ(r, (Requests{"START", "LOGO: IBM INTEL LINUX", "WARN: 2, sysinit file was read from source",
                         setpath("\"" + libdir() + "\""), "DONE"}));
  // Once only: the next statement goes straight to evaluation.
  EXPECT_EQ(run("x := 5;"), (Requests{"RESULT: x := 5", "DONE"}));
}

// Without the null call the first statement carries the start-up with it. Its result comes after
// the sysinit warning but before the path announcement, which goes out at the end of the call.
TEST_F(TopLevelTest, FirstStatementFollowsStartWhenTheFrontEndSkipsTheNullCall) {
  start_kernel({});
  EXPECT_EQ(run("3;"), (Requests{"START", "LOGO: IBM INTEL LINUX", "WARN: 2, sysinit file was read from source", "RESULT: 3",
                                  setpath("\"" + libdir() + "\""), "DONE"}));
}

TEST_F(TopLevelTest, ResultsFollowTheTerminatorAndThePrintFlag) {
  boot();
  // A colon suppresses the RESULT request only, so DONE still marks the end of the statement.
  EXPECT_EQ(run("y := 2:"), Requests{"DONE"});
  EXPECT_EQ(run("y;"), (Requests{"RESULT: 2", "DONE"}));
  EXPECT_EQ(run("y:"), Requests{"DONE"});
  // The statement's value comes back to the caller either way.
  EXPECT_EQ(linear_text(last_value_), "2");
}

TEST_F(TopLevelTest, ErrorsAreReportedAndTheCallReturnsZero) {
  boot();
  EXPECT_EQ(run("for i from x do od;"),
            (Requests{"ERROR: Error, initial value in for loop must be numeric or character", "DONE"}));
  EXPECT_FALSE(last_value_);
  // The kernel goes on normally afterwards.
  EXPECT_EQ(run("7;"), (Requests{"RESULT: 7", "DONE"}));
}

// Each transfer is evaluated at the top level, with no procedure or loop around it to receive it.
// The goto is reported with the RETURN wording, and the test pins that text.
TEST_F(TopLevelTest, TransfersOutsideTheirContextBecomeErrors) {
  struct Case {
    const char* statement;
    const char* message;
  };
  boot();
  for (Case c : {Case{"goto(somewhere);", "RETURN out of context"},
                 Case{"break;", "break or next not in loop"},
                 Case{"next;", "break or next not in loop"}}) {
    EXPECT_EQ(run(c.statement), (Requests{std::string("ERROR: Error, ") + c.message, "DONE"})) << c.statement;
    // The name keeps the bare message. The "Error, " prefix belongs to the report sent to the
    // front end.
    EXPECT_EQ(fragment_text(error_lasterror_name.op(1)), c.message);
  }
}

TEST_F(TopLevelTest, WarningsOfTheStatementGoOut) {
  boot();
  Requests r = run("w := w + 1;");
  // The middle request is counted but its text is left open. The test fixes only that the warning
  // comes first and DONE last.
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], "WARN: 2, recursive definition of name");
  EXPECT_EQ(r[2], "DONE");
}

TEST_F(TopLevelTest, QuitSendsStopThenDone) {
  boot();
  // The terminator after quit is a statement of its own; the front end stops before it.
  EXPECT_EQ(run("quit"), (Requests{"STOP", "DONE"}));
}

TEST_F(TopLevelTest, RestartRebuildsTheKernelAndReadsSysinitAgain) {
  boot();
  run("z := 3:");
  Requests r = run("restart;");
  // The banner belongs to the run, not to a restart.
  EXPECT_EQ(r, (Requests{"START", "WARN: 2, sysinit file was read from source",
                         setpath("\"" + libdir() + "\""), "DONE"}));
  // Every name is new and unassigned; the predefined objects work again.
  EXPECT_EQ(run("z;"), (Requests{"RESULT: z", "DONE"}));
  EXPECT_EQ(run("z := 1 + 2;"), (Requests{"RESULT: z := 3", "DONE"}));
  EXPECT_EQ(run("attributes(Pi);"), (Requests{"RESULT: protected", "DONE"}));
}

TEST_F(TopLevelTest, MissingSysinitStopsTheRun) {
  // The start itself does not read sysinit, so the missing file shows up only in the first
  // top-level call.
  std::remove((libdir() + "/src/sysinit").c_str());
  start_kernel({});
  // Drops whatever the start recorded, so that the list below holds the requests of this one call.
  rec_.requests.clear();
  EXPECT_FALSE(kernel_toplevel(Dag(), record_callback, record_poll, 0, 0, &rec_));
  EXPECT_EQ(take(), (Requests{"START", "LOGO: IBM INTEL LINUX", "ERROR: System error, system initialization file not found", "STOP",
                              "DONE"}));
  // A front end that carries on anyway gets ordinary statements.
  EXPECT_EQ(run("1;"), (Requests{"RESULT: 1", setpath("\"" + libdir() + "\""), "DONE"}));
}

TEST_F(TopLevelTest, SysinitFromTheLibraryNeedsNoSource) {
  boot_installed();
  // Saves a sysinit with the recognisable value 2 into the library. Once the source is deleted,
  // only this file can supply it, and reading it gives no "read from source" warning.
  run("sysinit := 2: save sysinit, \"" + libdir() + "/sysinit.m\":");
  std::remove((libdir() + "/src/sysinit").c_str());
  EXPECT_EQ(run("restart;"), (Requests{"START", setpath("\"" + libdir() + "\""), "DONE"}));
  EXPECT_EQ(run("sysinit;"), (Requests{"RESULT: 2", "DONE"}));
}

// Each step appends its own number to t, so the final sequence records the order: the library's
// init gives 1, the user's file 2, and the -i and -c items 3, 4 and 5 as given on the command
// line. A skipped or misplaced step would show as a gap or a swapped number.
TEST_F(TopLevelTest, StartupFilesAndItemsRunInOrder) {
  tree_.file("install/lib/init", "t := 1:\n");
  tree_.file("home/.orvexinit", "t := t, 2:\n");
  std::string f3 = tree_.file("f3", "t := t, 3:\n");
  std::string f5 = tree_.file("f5", "t := t, 5:\n");
  boot({"-i", f3, "-c", "t := t, 4", "-i", f5});
  EXPECT_EQ(run("t;"), (Requests{"RESULT: 1, 2, 3, 4, 5", "DONE"}));
}

TEST_F(TopLevelTest, StartupFileResultsFollowThePrintFlagOfTheFirstCall) {
  tree_.file("install/lib/init", "site := 1;\n");
  // The file's statement ends in a semicolon both times, so the print flag passed to boot makes
  // the difference. The second boot starts the kernel afresh within the same test.
  Requests shown = boot({}, 1);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "RESULT: site := 1"), shown.end());
  Requests hidden = boot({}, 0);
  EXPECT_EQ(std::find(hidden.begin(), hidden.end(), "RESULT: site := 1"), hidden.end());
}

TEST_F(TopLevelTest, OptionSSkipsTheStartupFilesButNotTheItems) {
  tree_.file("install/lib/init", "site := 1:\n");
  tree_.file("home/.orvexinit", "home := 2:\n");
  boot({"-s", "-c", "cmd := 3"});
  // An unassigned name evaluates to itself, so site and home printing as names proves that neither
  // file was read, while cmd shows that the -c item ran.
  EXPECT_EQ(run("site, home, cmd;"), (Requests{"RESULT: site, home, 3", "DONE"}));
}

TEST_F(TopLevelTest, WithoutHomeTheUserFileIsSkipped) {
  tree_.file("home/.orvexinit", "home := 2:\n");
  // Must come before boot, since the user's file is looked up during the start-up.
  EnvScope no_home("HOME", nullptr);
  boot();
  EXPECT_EQ(run("home;"), (Requests{"RESULT: home", "DONE"}));
}

TEST_F(TopLevelTest, ErrorsOfAFileAreReportedStatementByStatement) {
  // An error ends only the statement that raised it: after the failing goto and break, b is still
  // assigned.
  std::string f = tree_.file("f", "a := 1;\ngoto(nowhere);\nbreak;\nb := 2;\nrestart;\ntracelast;\n");
  Requests r = boot({"-i", f}, 1);
  Requests expected = {"START", "LOGO: IBM INTEL LINUX", "WARN: 2, sysinit file was read from source", "RESULT: a := 1",
                       "ERROR: Error, RETURN out of context", "ERROR: Error, break or next not in loop",
                       "RESULT: b := 2",
                       // Inside a file these are ordinary names.
                       "RESULT: restart", "RESULT: tracelast", setpath("\"" + libdir() + "\""), "DONE"};
  EXPECT_EQ(r, expected);
}

TEST_F(TopLevelTest, AStartupStatementErrorIsReported) {
  Requests r = boot({"-c", "1 +"});
  // The first three requests are START, the banner and the sysinit warning, so the report of the
  // -c item is the fourth. Only its beginning is compared.
  ASSERT_GE(r.size(), 4u);
  EXPECT_EQ(r[3].rfind("ERROR: Error, incorrect syntax in parse", 0), 0u) << r[3];
}

TEST_F(TopLevelTest, TracelastRepeatsTheLastError) {
  boot();
  EXPECT_EQ(run("tracelast;"),
            (Requests{"ERROR: Error, traceback information for last error is no longer available", "DONE"}));
  // Its requests are not checked here. The call only leaves an error behind for the next tracelast
  // to repeat.
  run("for i from x do od;");
  EXPECT_EQ(run("tracelast;"),
            (Requests{"ERROR: Error, initial value in for loop must be numeric or character", "DONE"}));
}

TEST_F(TopLevelTest, LibnameChangesAreAnnounced) {
  boot();
  // The colon keeps the assignment itself silent, so the announcement is the sole sign of the
  // change. It is sent only when the value differs from the one last announced.
  EXPECT_EQ(run("libname := \"/a\", \"/b\":"), (Requests{setpath("\"/a\", \"/b\""), "DONE"}));
  EXPECT_EQ(run("1:"), Requests{"DONE"});  // unchanged: nothing to announce
  // A list is not accepted as a path: the front end gets a warning and no setpath request.
  EXPECT_EQ(run("libname := [1]:"), (Requests{"WARN: 2, invalid libname value", "DONE"}));
  // Assigning the quoted name unassigns libname, and the announcement then carries no directories.
  EXPECT_EQ(run("libname := 'libname':"), (Requests{"HELP: setpath", "DONE"}));
}

TEST_F(TopLevelTest, CopyModeEvaluatesACopy) {
  boot();
  // Both statements go through one run, yet each ends with its own DONE. The results must read the
  // same as without the copy.
  EXPECT_EQ(run("c := [1, 2]; c;", 1), (Requests{"RESULT: c := [1, 2]", "DONE", "RESULT: [1, 2]", "DONE"}));
}

TEST_F(TopLevelTest, InterruptReachesTheFrontEndAsIntr) {
  boot();
  rec_.interrupts = 1;
  // Asks for a poll at the next chance. A statement as short as this one could otherwise finish
  // before the front end is asked about an interrupt.
  error_interrupt_poll_soon();
  // INTR takes the place of the result, and the call still ends with DONE. The single interrupt is
  // then used up, so the next statement runs normally.
  EXPECT_EQ(run("5;"), (Requests{"INTR", "DONE"}));
  EXPECT_EQ(run("6;"), (Requests{"RESULT: 6", "DONE"}));
}


TEST_F(TopLevelTest, RestartsLeaveAHeapTheCollectorCanWalk) {
  boot();
  for (int i = 0; i < 3; ++i) {
    // Builds a list and a sequence that refers to it twice, so the restart has shared structures
    // to drop before the collector walks the heap.
    run("x := [1, 2, 3]: y := x, x:");
    run("restart;");
    collect_garbage();
    std::string why;
    // The check writes what it found wrong into why, which is printed if the expectation fails.
    EXPECT_TRUE(storage_heap_check(&why)) << why;
    EXPECT_EQ(run("x, 1 + 1;"), (Requests{"RESULT: x, 2", "DONE"}));
  }
}


TEST_F(TopLevelTest, RepeatedStartsLeaveAHeapTheCollectorCanWalk) {
  for (int i = 0; i < 10; ++i) {
    boot();
    std::string why;
    // The heap is checked before and after collecting, which tells damage done by the start from
    // damage done by the collector. The assertion stops at the first bad round and names it.
    ASSERT_TRUE(storage_heap_check(&why)) << i << ": " << why;
    collect_garbage();
    ASSERT_TRUE(storage_heap_check(&why)) << i << ": " << why;
  }
}


TEST_F(TopLevelTest, QuitInsideAStartupFileAbandonsTheRestOfTheStartup) {
  std::string f = tree_.file("f", "a := 1:\nquit\nb := 2:\n");
  // The quit drops both the rest of its own file and the -c item still waiting. What ran before it
  // stays, so a is 1 below while b and c are plain names.
  Requests r = boot({"-i", f, "-c", "c := 3"});
  EXPECT_EQ(r, (Requests{"START", "LOGO: IBM INTEL LINUX", "WARN: 2, sysinit file was read from source", "STOP",
                         setpath("\"" + libdir() + "\""), "DONE"}));
  EXPECT_EQ(run("a, b, c;"), (Requests{"RESULT: 1, b, c", "DONE"}));
}

// A front end that quits or restarts while an error is reported to it (its debugger, a user
// answering the report) is obeyed: the report's step does not swallow the unwinding.
TEST_F(TopLevelTest, QuitOrRestartAnsweredToAnErrorReportIsObeyed) {
  boot();
  // Makes the recording front end answer the coming ERROR request by unwinding with the code set
  // on the next line.
  rec_.unwind_at = "ERROR";
  rec_.unwind_code = UNWIND_QUIT;
  Requests r = run("1/0;");
  // Just the report and STOP arrive, with no DONE after them, unlike a quit typed as a statement.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].rfind("ERROR", 0), 0u);
  EXPECT_EQ(r[1], "STOP");
  rec_.unwind_at = "ERROR";
  rec_.unwind_code = UNWIND_RESTART;
  r = run("1/0;");
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[1], "START");
  EXPECT_EQ(r.back(), "DONE");
}

TEST_F(TopLevelTest, SetupErrorsComeBackFromStartAndRestart) {
  // A sysinit in the library that cannot be read.
  std::string damaged = tree_.file("install/lib/sysinit.m", "M7R0\nI*\n");
  std::string message = "`" + damaged + "` is an incorrect or outdated .m file (M7R0)";
  // At a start the problem comes back as the returned text. The restart below has no such return
  // value, so there the same text arrives as a system error report.
  EXPECT_EQ(start_kernel({}, true), message);
  std::remove(damaged.c_str());
  boot_installed();
  // Damaged only after a good boot, so the running kernel meets the bad file for the first time in
  // the restart.
  tree_.file("install/lib/sysinit.m", "M7R0\nI*\n");
  Requests r = run("restart;");
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.front(), "ERROR: System error, " + message);
  EXPECT_EQ(r.back(), "DONE");
  std::remove(damaged.c_str());
  // The failed restart must leave a kernel that can restart again once the bad file is gone.
  EXPECT_EQ(run("restart;").front(), "START");
}


TEST_F(TopLevelTest, NullCallbacksAnswerNullAndNeverInterrupt) {
  start_kernel({});
  Dag value;
  each_statement("q := 4; q + 1;", [&](Dag s, int print_flag) {
    // Each statement overwrites value, so the last one is left: q is 4 and q + 1 gives 5. With
    // null callbacks no request may reach the recorder.
    value = kernel_toplevel(s, nullptr, nullptr, print_flag, 0, nullptr);
  });
  EXPECT_EQ(linear_text(value), "5");
  EXPECT_EQ(take(), Requests{});
}

TEST_F(TopLevelTest, SystemErrorsAreSystemErrorReports) {
  boot();
  // A procedure whose body names a local it does not have.
  Dag body = new_dag2(TAG_LOCAL, 5);
  // The procedure is put together by hand. Its body refers to local 5 while the other fields are
  // empty, so the reference is out of range when the body is evaluated.
  Dag proc = new_dag9(TAG_PROC, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref, body.ref,
                      NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref);
  // Marks the node as already simplified, so that it can be used as it stands.
  proc.header() |= HDR_SIMPLIFIED;
  // Stores the procedure straight into the name's value slot, without an assignment statement.
  intern_name("broken")[1] = proc.ref;
  EXPECT_EQ(run("broken();"), (Requests{"ERROR: System error, local reference out of range", "DONE"}));
  // The error state does not outlive the report.
  EXPECT_EQ(run("for i from x do od;"),
            (Requests{"ERROR: Error, initial value in for loop must be numeric or character", "DONE"}));
}

}  // namespace

TEST_F(TopLevelTest, GcCollectsWhenTheStatementEnds) {
  boot();
  // The counter runs on across tests, so only the difference counts: gc() must cause exactly one
  // collection.
  std::uint64_t before = gc_state.statistics.collections;
  Requests r = run("gc();");
  EXPECT_EQ(gc_state.statistics.collections, before + 1);
  // The status line follows the collection (the front end here is not in test mode).
  ASSERT_EQ(r.size(), 2u);
  // The figures depend on the heap, so just the kind of request is compared.
  EXPECT_EQ(r[0].rfind("STATUS: ", 0), 0u) << r[0];
  EXPECT_EQ(r[1], "DONE");
  EXPECT_EQ(run("gc(1);"),
            (Requests{"ERROR: Error, wrong number (or type) of parameters in function gc", "DONE"}));
}
