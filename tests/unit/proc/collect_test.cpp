// Procedure calls under a collector that runs after every statement, inside bodies too: the
// activations, the remember tables, the traceback and the activation an error names survive.
#include "kernel/gc/collector.h"
#include "tests/unit/proc/proc_fixture.h"

namespace {

// The collection step goes to 1 after the base set-up and back to its maximum before the base
// tear-down, so the bodies under test run while collections happen. The step and next_collection
// are global collector state and would otherwise reach later tests.
class CollectingTest : public ProcTest {
 protected:
  void SetUp() override {
    ProcTest::SetUp();
    gc_set_collection_step(1);
    collections_before = gc_state.statistics.collections;
  }
  void TearDown() override {
    gc_set_collection_step(GC_COLLECTION_STEP_MAX);
    gc_state.next_collection = UINT64_MAX;
    ProcTest::TearDown();
  }
  std::uint64_t collections_before = 0;
};

// Built so that values must outlive later statements: the sum adds 1 to 30, which is 465, times
// 1000000007, giving 465000003255. In the remember row the repeated g(1) is answered from the
// table, so n stays 2.
const Case COLLECTING_CASES[] = {
    {"fact := proc(n) if n = 0 then 1 else n*fact(n-1) fi end: fact(30);",
     "265252859812191058636308480000000"},
    {"f := proc(n) local i, s; s := NULL; for i to n do s := s, i^2 od; [s] end: f(5);", "[1, 4, 9, 16, 25]"},
    {"f := proc(n) local i, s; s := 0; for i to n do s := s + i*1000000007 od; s end: f(30);", "465000003255"},
    {"n := 0: g := proc(x) option remember; global n; n := n + 1; [x, x + 1] end: g(1): g(2): g(1), n;",
     "[1, 2], 2"},
    {"f := proc() local z; z := [1000001, 1000002]; z end: y := f(): 1: 2: y;", "[1000001, 1000002]"},
};

class CollectingCases : public CollectingTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CollectingCases, Evaluate) {
  EXPECT_EQ(ev(GetParam().input), GetParam().expected) << GetParam().input;
  // Without this check a row could pass although no collection had run.
  EXPECT_GT(gc_state.statistics.collections, collections_before);
}

INSTANTIATE_TEST_SUITE_P(Collecting, CollectingCases, ::testing::ValuesIn(COLLECTING_CASES), case_name<Case>);

TEST_F(CollectingTest, TracebackSurvivesCollections) {
  EXPECT_EQ(ev("f := proc(x) local z; z := [x, 1000003]; z/(z[2] - 1000003) end: "
               "g := proc(y) f([y, 1000004]) end: g(7);"),
            "Error, division by zero");
  // Three more statements and a forced collection follow the error, so the recorded frames must be
  // kept alive by the traceback itself.
  ev("1: 2: 3:");
  collect_garbage();
  ASSERT_EQ(traceback.count, 2u);
  EXPECT_EQ(linear(traceback.args[0]), "[7, 1000004]");
  EXPECT_EQ(linear(traceback.args[1]), "7");
  // The first op(1) is the local name z, the second its value.
  EXPECT_EQ(linear(traceback.innermost_locals.op(1).op(1)), "[[7, 1000004], 1000003]");
  EXPECT_EQ(error_procedure(), "f");
}

}  // namespace
