// Trapped evaluation: every way out of traperror and timelimit puts the frame, the trap count and
// the deadline back, and only ordinary errors are caught.
#include "tests/unit/eval/eval_fixture.h"

namespace {

// The front end's poll, asking for an interrupt at every poll while a test wants one.
int interrupt_asked(void*) { return 1; }

class TrapTest : public EvalTest {
 protected:
  void TearDown() override {
    error_set_interrupt_poll(nullptr, nullptr);
    EvalTest::TearDown();
  }
  // Makes trouble() raise an error of the given state: an ordinary error, an interrupt seen by a
  // loop's poll, or the system error of a procedure whose body names a local it does not have.
  void make_trouble(int state) {
    error_set_interrupt_poll(nullptr, nullptr);
    if (state == ERRSTATE_ORDINARY) {
      ev("trouble := proc() ERROR(`plain trouble`) end:");
    } else if (state == ERRSTATE_INTERRUPTED) {
      ev("trouble := proc() local i; for i to 100000 do od end:");
      error_set_interrupt_poll(interrupt_asked, nullptr);
    } else {
      Dag body = new_dag2(TAG_LOCAL, 5);
      Dag proc = new_dag9(TAG_PROC, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref, body.ref,
                          NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref);
      proc.header() |= HDR_SIMPLIFIED;
      intern_name("trouble")[1] = proc.ref;
    }
  }
  // The statement's value or error, with the state it leaves checked.
  std::string trapped(const std::string& text) {
    ErrorFrame* frame = error_current_frame;
    std::int32_t depth = error_current_frame->depth;
    std::string answer = ev(text);
    EXPECT_EQ(error_current_frame, frame) << text;
    EXPECT_EQ(error_current_frame->depth, depth) << text;
    EXPECT_EQ(trap_depth, 0) << text;
    EXPECT_EQ(timelimit_deadline, 0) << text;
    return answer;
  }
};

TEST_F(TrapTest, OnlyOrdinaryErrorsAreCaught) {
  const std::pair<int, const char*> rows[] = {
      {ERRSTATE_ORDINARY, "`plain trouble`"},
      {ERRSTATE_INTERRUPTED, "Error, interrupted"},
      {ERRSTATE_SYSTEM, "Error, local reference out of range"},
  };
  for (auto [state, expected] : rows) {
    for (const char* statement : {"traperror(trouble());", "traperror(traperror(trouble()));",
                                  "traperror(timelimit(5, trouble()));"}) {
      make_trouble(state);
      EXPECT_EQ(trapped(statement), expected) << state << " " << statement;
    }
  }
}

TEST_F(TrapTest, EveryExitRestoresTheFrame) {
  const Case rows[] = {
      {"traperror(ERROR(a, b));", "a, b"},
      {"traperror(ERROR(a)), lasterror;", "a, a"},
      {"traperror(ERROR(a)): traperror(7), lasterror;", "7, lasterror"},
      {"traperror(RETURN(1));", "`RETURN, break or next out of context`"},
      {"timelimit(5, RETURN(1));", "Error, RETURN, break or next out of context"},
      {"timelimit(5, timelimit(5, 1));", "Error, timelimit already active"},
      {"traperror(timelimit(5, timelimit(5, 1)));", "`timelimit already active`"},
      {"timelimit(5, 1), timelimit(5, 2);", "1, 2"},
  };
  for (const Case& c : rows) EXPECT_EQ(trapped(c.input), c.expected) << c.input;
}

}  // namespace
