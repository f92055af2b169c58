// interface_request and the raw output routines, through the connection of the last call.
#include "kernel/simpl/simplify.h"
#include "tests/unit/toplevel/frontend.h"

namespace {

// The tests build request DAGs by hand, send them through interface_request, and compare what
// reached the recording front end with the text of the answer or error that came back. The fixture
// boots a kernel first, because requests travel over the connection that the last top-level call
// left in place. Several tests change that connection's flags or the recorder's answer directly to
// choose the behaviour they check. Taking the recorded requests also empties the list, so each
// check sees just what was sent since the one before.
Dag name(const char* text) { return intern_name(text); }
Dag request(const char* stream, Dag args) { return toplevel_make_request(stream, args); }

class RequestTest : public TopLevelTest {
 protected:
  void SetUp() override {
    TopLevelTest::SetUp();
    boot();
  }
  // Sends d as a request; the text of the exception-free answer, or "Error, " and the message.
  std::string send(Dag d) {
    // The catch below stands in for the top level, so a refused request becomes text that a test
    // can compare. Only an UNWIND_ERROR has its message read from lasterror; other unwinds show
    // their code, as "unwind 99" does for a quit.
    FrameScope scope;
    try {
      return linear_text(interface_request(d));
    } catch (const KernelUnwind& u) {
      error_state = ERRSTATE_ORDINARY;
      if (u.code == UNWIND_ERROR) return "Error, " + fragment_text(error_lasterror_name.op(1));
      return "unwind " + std::to_string(u.code);
    }
  }
};

TEST_F(RequestTest, PlainValuesGoOutAsPrint) {
  send(name("x"));
  // A bare sequence is not a request either; it goes out as one PRINT with its two members as
  // arguments.
  send(new_dag3(TAG_EXPSEQ, name("a").ref, name("b").ref));
  EXPECT_EQ(take(), (Requests{"PRINT: x", "PRINT: a, b"}));
}

TEST_F(RequestTest, ResultsFollowThePrintFlagOfTheOutermostCall) {
  // With the flag at 0 a RESULT is answered NULL without reaching the front end, while a PRINT
  // still goes out. With the flag at 1 the RESULT is sent too, so x is absent from the list below
  // and z is present.
  toplevel_connection.print_flag = 0;
  EXPECT_EQ(send(request("RESULT", new_dag2(TAG_EXPSEQ, name("x").ref))), "NULL");
  send(request("PRINT", new_dag2(TAG_EXPSEQ, name("y").ref)));
  toplevel_connection.print_flag = 1;
  send(request("RESULT", new_dag2(TAG_EXPSEQ, name("z").ref)));
  EXPECT_EQ(take(), (Requests{"PRINT: y", "RESULT: z"}));
}

TEST_F(RequestTest, AnswersComeBack) {
  rec_.answer = name("answer");
  EXPECT_EQ(send(request("GET", new_dag2(TAG_EXPSEQ, name("prompt").ref))), "answer");
  EXPECT_EQ(take(), (Requests{"GET: prompt"}));
}

TEST_F(RequestTest, CopyModeCopiesTheAnswer) {
  // The recorder holds a plain Dag, so this root keeps the list alive across a collection while it
  // serves as the answer.
  GcRoot answer(simpl_simplify(new_dag2(TAG_LIST, new_dag2(TAG_EXPSEQ, name("a").ref).ref)));
  rec_.answer = answer;
  toplevel_connection.copy_flag = 1;
  Dag got = interface_request(request("GET", new_dag2(TAG_EXPSEQ, name("prompt").ref)));
  toplevel_connection.copy_flag = 0;
  // Dags compare by identity here: the copy must be a different node that prints the same.
  EXPECT_NE(got, answer.get());
  EXPECT_EQ(linear_text(got), "[a]");
  // The root ends with this test, but TearDown still collects with the recorder connected, so the
  // recorder must not keep the list as its answer.
  rec_.answer = Dag();
}

TEST_F(RequestTest, SetUpdatesTheKernelRecordFirst) {
  send(request("SET", new_dag3(TAG_EXPSEQ, name("warnlevel").ref, make_integer(1).ref)));
  // The kernel's own record has changed as well as the request being forwarded; the recorder
  // itself sets nothing.
  EXPECT_EQ(kernel_settings.warnlevel, 1);
  // A setting the kernel refuses is answered here and not forwarded.
  std::string refused = send(request("SET", new_dag3(TAG_EXPSEQ, name("nosuchvariable").ref, make_integer(1).ref)));
  EXPECT_NE(refused.find("Error, unknown interface parameter"), std::string::npos) << refused;
  EXPECT_EQ(take(), (Requests{"SET: warnlevel, 1"}));
}

TEST_F(RequestTest, StopQuitsWithoutSending) {
  // The request unwinds with the quit code instead of returning, and the front end hears nothing.
  EXPECT_EQ(send(new_dag1(TAG_STOP)), "unwind 99");
  EXPECT_EQ(take(), Requests{});
}

TEST_F(RequestTest, DebugRecordsBecomeErrorAndInterruptLines) {
  // The first operand names the procedure and gives the "(in f)" part; NULL there leaves it out. A
  // message that is itself a sequence has its parts joined by commas, as in "bad value, 3".
  send(toplevel_make_debug_record(DEBUG_KIND_ERROR, new_dag3(TAG_EXPSEQ, name("f").ref, name("oops").ref)));
  send(toplevel_make_debug_record(DEBUG_KIND_ERROR,
                         new_dag3(TAG_EXPSEQ, NULL_DAG.ref,
                                  new_dag3(TAG_EXPSEQ, name("bad value").ref, make_integer(3).ref).ref)));
  send(toplevel_make_debug_record(DEBUG_KIND_SYSTEM_ERROR, new_dag2(TAG_EXPSEQ, name("broken").ref)));
  send(toplevel_make_debug_record(DEBUG_KIND_INTERRUPT, NULL_DAG));
  EXPECT_EQ(take(), (Requests{"ERROR: Error, (in f) oops", "ERROR: Error, bad value, 3",
                              "ERROR: System error, broken", "INTR"}));
}

TEST_F(RequestTest, RestrictedModeRefusesRedirection) {
  boot({"-z"});
  GcRoot redirect(request("REDIRECT", new_dag2(TAG_EXPSEQ, intern_string("file").ref)));
  EXPECT_EQ(send(redirect), "Error, redirection is disabled");
  // Wrapping the redirection in a PRINT does not get it through: the arguments are checked as
  // well, and nothing is sent.
  EXPECT_EQ(send(request("PRINT", new_dag2(TAG_EXPSEQ, redirect.get().ref))), "Error, redirection is disabled");
  EXPECT_EQ(take(), Requests{});
  boot();
  // Built anew, because boot has started the kernel again since the first one was made. Without -z
  // the same request goes out.
  redirect = request("REDIRECT", new_dag2(TAG_EXPSEQ, intern_string("file").ref));
  send(redirect);
  EXPECT_EQ(take(), (Requests{"REDIRECT: \"file\""}));
}

TEST_F(RequestTest, CallbackBuiltinAnswersTheFrontEndsReply) {
  // The recorder gives 42 to every request, and last_value_ is what the top level returned for the
  // statement, so the reply has come back as the value of the call.
  rec_.answer = make_integer(42);
  Requests r = run("callback(1, 2);");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], "CALLBACK: 1, 2");
  EXPECT_EQ(linear_text(last_value_), "42");
}

TEST_F(RequestTest, CharactersGoStraightOut) {
  interface_char("abc");
  text_outf("%d items", 3);
  // Formatted output arrives as an ordinary CHAR request, already expanded. The inner quotes come
  // from the linear form in which the recorder prints strings.
  EXPECT_EQ(take(), (Requests{"CHAR: \"abc\"", "CHAR: \"3 items\""}));
  EXPECT_EQ(interface_flush(), 1);
}

TEST_F(RequestTest, ParserWarningsAreRequests) {
  EXPECT_EQ(linear_text(parse_string("x+1; y", 1)), "x+1");
  EXPECT_EQ(take(), (Requests{"WARN: 3, extra characters at end of parsed string"}));
  // Blanks and a comment after the statement cause no warning. The second argument differs from
  // the call above too, so the two calls do not isolate the effect of the trailing text.
  parse_string("x+1;  # done", 0);
  EXPECT_EQ(take(), Requests{});
}

}  // namespace
