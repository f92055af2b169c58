// Statement execution: loops in all their forms, if, break, next, goto, display rules and
// interrupts.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kernel/io/mformat.h"
#include "kernel/toplevel/services.h"
#include "tests/unit/eval/eval_fixture.h"

namespace {

// Results show both the values seen and what the loop variable holds afterwards. From 10 by -3 to
// 1 the body sees 10, 7, 4, 1, and i is left at -2, the first value past the bound; a loop that
// runs no pass leaves i at its initial value. The step is added to whatever the body left in i:
// with i := i + 1 and a bound of 3, i goes 1, 2, 3, 4, 5 and stops. A break or next outside a loop
// leaves ev as an unwind, not as an error.
const Case LOOP_CASES[] = {
    {"s := 0: for i to 5 do s := s + i od: s, i;", "15, 6"},
    {"s := NULL: for i from 10 by -3 to 1 do s := s, i od: s, i;", "10, 7, 4, 1, -2"},
    {"s := NULL: for i from 1/2 by 1/2 to 2 do s := s, i od: s;", "1/2, 1, 3/2, 2"},
    {"for i from 1 to 0 do x := 1 od: i, x;", "1, x"},
    {"for i from infinity do od: i;", "infinity"},
    {"for i from -infinity by -1 do od: i;", "-infinity"},
    {"for i from 5 to infinity by -1 do x := 1 od: i, x;", "5, x"},
    {"s := NULL: for i from 3 to -infinity by -1 while i > 0 do s := s, i od: s;", "3, 2, 1"},
    {"s := \"\": for c from \"a\" to \"e\" do s := cat(s, c) od: s;", "\"abcde\""},
    {"s := NULL: for c from \"e\" by -2 to \"a\" do s := s, c od: s;", "\"e\", \"c\", \"a\""},
    {"for i from \"a\" to 3 do od;", "Error, final value in for loop must have same type as initial"},
    {"for i from \"a\" to \"c\" by 1/2 do od;", "Error, increment when looping over characters must be an integer"},
    {"for i from \"a\" do od;", "Error, final value in for loop must have same type as initial"},
    {"for i from x do od;", "Error, initial value in for loop must be numeric or character"},
    {"for i from -infinity do od;", "Error, infinite loops must have finite initial value"},
    {"for i to y do od;", "Error, final value in for loop must be numeric or character"},
    {"for i to 3 by x do od;", "Error, increment of for loop must be numeric"},
    {"for i to 3 do i := x od;", "Error, for while(1) variable reassigned improperly"},
    {"for i to 3 do i := i + 1 od: i;", "5"},
    {"i := 1: while i < 100 do i := 2*i od: i;", "128"},
    {"s := NULL: for i while i^2 < 20 do s := s, i od: s;", "1, 2, 3, 4"},
    {"n := 0: to 4 do n := n + 1 od: n;", "4"},
    {"while x do od;", "Error, cannot evaluate boolean"},
    {"for i to 3 do i od;", "3"},
    {"for i to 0 do i od;", "NULL"},
    {"s := 0: for x in [1, 2, 3] do s := s + x od: s;", "6"},
    {"s := NULL: for x in a + b*c do s := s, x od: s;", "a, b*c"},
    {"s := NULL: for ch in \"xyz\" do s := s, ch od: s;", "\"x\", \"y\", \"z\""},
    {"s := NULL: for x in [5, 6, 7, 8] while x < 7 do s := s, x od: s;", "5, 6"},
    {"s := NULL: for x in f(p, q) do s := s, x od: s;", "p, q"},
    {"s := NULL: for i to 10 do if i = 3 then next fi; if i = 6 then break fi; s := s, i od: s;",
     "1, 2, 4, 5"},
    {"s := NULL: for i in [1, 2, 3, 4] do if i = 2 then next elif i = 4 then break fi; s := s, i od: s;",
     "1, 3"},
    {"s := NULL: for i to 2 do for j to 3 do if j = 2 then break fi; s := s, [i, j] od od: s;",
     "[1, 1], [2, 1]"},
    {"for i to 3 do goto(L1); x := 5; L1; y := i od: x, y;", "x, 3"},
    {"for i to 2 do if i = 1 then goto(L2) fi; z := 1; if true then L2; w := i fi od: z, w;", "1, 2"},
    {"break;", "unwind: break"},
    {"next;", "unwind: next"},
};

// The value is that of the last statement in the chosen branch, or NULL when no branch is taken.
// FAIL selects the else branch, while an unassigned name and a number are errors with two
// different messages.
const Case IF_CASES[] = {
    {"if 1 < 2 then a else b fi;", "a"},
    {"if 2 < 1 then a elif 3 < 4 then c else b fi;", "c"},
    {"if 2 < 1 then a elif 4 < 3 then c else b fi;", "b"},
    {"if 2 < 1 then a fi;", "NULL"},
    {"if FAIL then a else b fi;", "b"},
    {"if x then 1 fi;", "Error, cannot evaluate boolean"},
    {"if 1 then 1 fi;", "Error, invalid boolean expression"},
    {"x := 2: if x = 2 and x < 3 then yes fi;", "yes"},
    {"if x = x then a; b; c fi;", "c"},
};

class StatementTest : public EvalTest, public ::testing::WithParamInterface<Case> {};

TEST_P(StatementTest, PrintsValue) {
  const Case& c = GetParam();
  EXPECT_EQ(ev(c.input), c.expected) << c.input;
}

// Loops and conditionals run through the same test body; the prefix tells them apart in the test
// names.
INSTANTIATE_TEST_SUITE_P(Loops, StatementTest, ::testing::ValuesIn(LOOP_CASES), case_name<Case>);
INSTANTIATE_TEST_SUITE_P(Conditionals, StatementTest, ::testing::ValuesIn(IF_CASES), case_name<Case>);

// A top-level loop shows its body's results; a loop inside a loop does not.
TEST_F(EvalTest, LoopDisplayDependsOnDepth) {
  EXPECT_EQ(ev("for i to 3 do i^2 od;"), "9");
  // One request for each pass, even though ev returns just the last value, 9.
  EXPECT_EQ(sent_requests(), (std::vector<std::string>{"RESULT: 1", "RESULT: 4", "RESULT: 9"}));
  sent_requests().clear();
  // The outer loop ends in a semicolon, but the products come from the inner loop and so stay
  // hidden; 4 is 2*2 from the last pass.
  EXPECT_EQ(ev("for i to 2 do for j to 2 do i*j od od;"), "4");
  EXPECT_TRUE(sent_requests().empty());
  // Here the colon after od hides results that are at the top level of the loop.
  EXPECT_EQ(ev("for i to 2 do i od:"), "2");
  EXPECT_TRUE(sent_requests().empty());
}

// The ditto names keep the last value that was not NULL.
TEST_F(EvalTest, NullStatementsLeaveDittoAlone) {
  EXPECT_EQ(ev("5: NULL: %;"), "5");
  // Inside the branch 6 is followed by NULL, so the if statement itself yields nothing and % must
  // still find the 6.
  EXPECT_EQ(ev("if 1 < 2 then 6; NULL fi: %;"), "6");
}

// The depth counter comes back to where it was after errors and transfers.
TEST_F(EvalTest, DepthRestoredAfterUnwinding) {
  // Taken before the three runs, which leave by a break, by an error inside a nested statement and
  // by an error in the condition. A depth left too high would add up over a session.
  std::int32_t depth = error_current_frame->depth;
  ev("for i to 3 do if i = 2 then break fi od:");
  ev("for i to 3 do if i = 2 then undefined_name_q(1) := 1/0 fi od:");
  ev("if x then fi:");
  EXPECT_EQ(error_current_frame->depth, depth);
}

// The parser admits only names here; a FOR built by other code may hold anything.
TEST_F(EvalTest, LoopVariableMustBeAName) {
  Dag one = make_integer(1);
  Dag call = new_dag3(TAG_FUNCTION, intern_name("f").ref, new_dag2(TAG_EXPSEQ, one.ref).ref);
  // The loop has f(1) as its variable, 1 as both start and step, 2 as the bound, true as its
  // condition and an empty body, so the variable is the one operand that can be refused.
  Dag loop = new_dag7(TAG_FOR, call.ref, one.ref, one.ref, make_integer(2).ref,
                      eval_predefined(PN_true_name).ref, NULL_DAG.ref);
  // The tree goes straight to eval_statement instead of through ev, so the test supplies the frame
  // and catches the unwind itself.
  FrameScope scope;
  try {
    eval_statement(loop, MODE_TOPLEVEL_QUIET);
    // Reached only when the statement returns normally.
    ADD_FAILURE() << "no error";
  } catch (const KernelUnwind& u) {
    EXPECT_EQ(u.code, UNWIND_ERROR);
    EXPECT_EQ(last_error(), "controlling variable of for loop must be a name");
  }
}

int interrupt_after_calls = 0;
// Starting from 3, the first two polls leave 2 and 1 and return 0; the third leaves 0 and returns
// 1. The count then stays at or below zero, so later polls ask for an interrupt too.
int counting_poll(void*) { return --interrupt_after_calls <= 0 ? 1 : 0; }

// Long loops are polled for interrupts; without a bound the loop stops only through one.
TEST_F(EvalTest, InterruptStopsEndlessLoop) {
  interrupt_after_calls = 3;
  error_set_interrupt_poll(counting_poll, nullptr);
  // The loop has no bound and no condition, so a poll that never came would hang the test here.
  EXPECT_EQ(ev("for i do od;"), "Error, interrupted");
  // The poll must go before the next ev, because its exhausted counter would interrupt any loop
  // that polls.
  error_set_interrupt_poll(nullptr, nullptr);
  EXPECT_EQ(ev("for i to 3 do od: i;"), "4");
}

}  // namespace

namespace {

// Errors of read and save for arguments of the wrong kind. An indexed name such as a[1] does not
// count as a name for save, and a text file needs at least one name to be listed.
const Case FILE_CASES[] = {
    {"read 3;", "Error, read must have a file name"},
    {"read \"no/such/f.txt\";", "Error, unable to read `no/such/f.txt`"},
    {"save x, 3;", "Error, last argument to save must be a file name"},
    {"save a[1], \"f.m\";", "Error, save can only save names"},
    {"save \"f.txt\";", "Error, must specify names to save when saving to a text file"},
};

class FileStatementTest : public EvalTest, public ::testing::WithParamInterface<Case> {};

TEST_P(FileStatementTest, PrintsValue) {
  const Case& c = GetParam();
  EXPECT_EQ(ev(c.input), c.expected) << c.input;
}

INSTANTIATE_TEST_SUITE_P(Files, FileStatementTest, ::testing::ValuesIn(FILE_CASES), case_name<Case>);

// The empty second iterator marks the end of the stream. A file that cannot be opened gives an
// empty string, so the caller's comparison fails instead of the helper.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(EvalTest, ReadAndSaveGoToTheFileLayer) {
  // The guard keeps a second initialization from happening when something earlier in the process
  // has already set up the table.
  if (!mformat_backref_table) mformat_init();
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/orvex-files-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  // The unassigned b causes a warning but does not stop the save.
  EXPECT_EQ(ev("a := 1: save a, b, \"" + dir + "/out.m\";"), "NULL");
  EXPECT_EQ(sent_requests(), std::vector<std::string>{"WARN: unassigned variable `b` in save statement"});
  // a is changed to 2 first, so the answer 1 can only come from the file.
  EXPECT_EQ(ev("a := 2: read `" + dir + "/out.m`; a;"), "1");
  sent_requests().clear();
  EXPECT_EQ(ev("save a, Order, \"" + dir + "/o\";"), "NULL");
  // The first eight characters are exactly the line for a, which is written although Order is
  // refused.
  EXPECT_EQ(file_text(dir + "/o").substr(0, 8), "a := 1;\n");
  EXPECT_EQ(sent_requests(), std::vector<std::string>{"WARN: environment variable `Order` cannot be saved"});
  // This setting is global. The two checks under it are nonfatal, so the line that resets it is
  // reached even when they fail.
  toplevel_startup_options.restricted = true;
  EXPECT_EQ(ev("read \"x\";"), "Error, read is disabled");
  EXPECT_EQ(ev("save a, \"x\";"), "Error, save is disabled");
  toplevel_startup_options.restricted = false;
  std::filesystem::remove_all(dir);
}

}  // namespace
