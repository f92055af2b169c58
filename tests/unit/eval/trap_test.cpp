// Trapped evaluation: every way out of traperror and timelimit puts the frame, the trap count and
// the deadline back, and only ordinary errors are caught.
#include "tests/unit/eval/eval_fixture.h"

namespace {

// A built-in that raises what the test asks for, installed in place of crinterp for one test.
int raised_state = ERRSTATE_ORDINARY;
Dag raising_builtin(BuiltinCall&) {
  if (raised_state == ERRSTATE_INTERRUPTED) raise_interrupted();
  if (raised_state == ERRSTATE_SYSTEM) system_error("disk on fire");
  kernel_error("plain trouble");
}

class TrapTest : public EvalTest {
 protected:
  void SetUp() override {
    EvalTest::SetUp();
    saved_ = builtin_handler(BI_crinterp);
    builtin_set_handler(BI_crinterp, raising_builtin);
  }
  void TearDown() override {
    builtin_set_handler(BI_crinterp, saved_);
    EvalTest::TearDown();
  }
  // The statement's value or error, with the state it leaves checked.
  std::string trapped(const std::string& text) {
    ErrorFrame* frame = current_frame;
    std::int32_t depth = current_frame->depth;
    std::string answer = ev(text);
    EXPECT_EQ(current_frame, frame) << text;
    EXPECT_EQ(current_frame->depth, depth) << text;
    EXPECT_EQ(trap_depth, 0) << text;
    EXPECT_EQ(timelimit_deadline, 0) << text;
    return answer;
  }

 private:
  BuiltinHandler saved_ = nullptr;
};

TEST_F(TrapTest, OnlyOrdinaryErrorsAreCaught) {
  const std::pair<int, const char*> rows[] = {
      {ERRSTATE_ORDINARY, "`plain trouble`"},
      {ERRSTATE_INTERRUPTED, "Error, interrupted"},
      {ERRSTATE_SYSTEM, "Error, disk on fire"},
  };
  for (auto [state, expected] : rows) {
    raised_state = state;
    EXPECT_EQ(trapped("traperror(crinterp());"), expected) << state;
    EXPECT_EQ(trapped("traperror(traperror(crinterp()));"), expected) << state;
    EXPECT_EQ(trapped("traperror(timelimit(5, crinterp()));"), expected) << state;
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
