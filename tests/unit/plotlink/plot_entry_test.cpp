// The kernel's plot entry seen from its callers: what reaches the error routine, and what the
// raising entry raises. Hardware-float arrays cannot be made from a statement yet, so their
// refusal is checked here.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/core/core_init.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/numbers/integer.h"
#include "kernel/plotlink/plotlink.h"

namespace {

// Filled by report and emptied in SetUp and before each table case, so comparing it with a
// one-element vector checks that the routine was called exactly once, with that text.
std::vector<std::string> reported;
// Returns instead of unwinding, so control goes back into plot_entry, and the tests can check both
// the message and the 0 it answers.
Dag report(void*, const char* message) {
  reported.emplace_back(message);
  return NULL_DAG;
}

class PlotEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_core_init();
    numbers_init();
    reported.clear();
  }

  // Operands are numbered from 1 and the length counts one slot more than the items: two items
  // give length 3 with operands 1 and 2, and seq({}) gives length 1.
  static Dag seq(std::initializer_list<Dag> items) {
    Dag s = new_dag_zeroed(static_cast<std::uint32_t>(items.size() + 1), TAG_EXPSEQ);
    std::uint32_t i = 1;
    for (Dag d : items) s.set_op(i++, d);
    return s;
  }
  static Dag list(std::initializer_list<Dag> items) { return new_dag2(TAG_LIST, seq(items).ref); }
  // The arguments are wrapped in an EXPSEQ even when there is just one, so the third slot holds a
  // sequence and not the bare argument.
  static Dag call(const char* name, std::initializer_list<Dag> args) {
    return new_dag3(TAG_FUNCTION, intern_name(name).ref, seq(args).ref);
  }
  static Dag hfarray() { return new_dag_zeroed(4, TAG_HFARRAY); }

  InterfaceSettings settings_;
};

TEST_F(PlotEntry, HfarraysOfTheWrongShapeAreReportedWhereverThePlotTakesThem) {
  // A zero-dimensional hfarray fits none of the shapes a plot takes.
  Dag point = list({make_integer(0), make_integer(1)});
  struct Case {
    Dag plot;
    const char* message;
  } cases[] = {
      {seq({call("CURVES", {hfarray()})}), "hfarray in curve must be Nx2, with origin 1,1"},
      {seq({call("POINTS", {hfarray()})}), "vertex hfarray requires two components"},
      {seq({call("CURVES", {list({point, hfarray()})})}), "vertex hfarray requires two components"},
      {seq({call("MESH", {hfarray()})}), "MESH hfarrays must be NxMx3, with origin 1,1,1"},
      {seq({call("CURVES", {list({point}), call("COLOUR", {intern_name("RGB"), hfarray()})})}),
       "incorrect hfarray size for RGB/HSV COLOUR data"},
  };
  for (const Case& c : cases) {
    reported.clear();
    FrameScope frame;
    EXPECT_EQ(plot_entry(c.plot, nullptr, report, 0, &settings_, 2, nullptr), 0);
    EXPECT_EQ(reported, std::vector<std::string>{c.message});
  }
}

// The sequence is empty as well, which the raising entry below answers with "empty plot"; getting
// the allocator message instead shows which check comes first.
TEST_F(PlotEntry, StorageAllocatorsAreRefusedBeforeAnythingElse) {
  EXPECT_EQ(plot_entry(seq({}), nullptr, report, 1, &settings_, 2, nullptr), 0);
  EXPECT_EQ(reported, std::vector<std::string>{"installable storage allocators not yet implemented"});
}

TEST_F(PlotEntry, TheRaisingEntryRaisesTheMessage) {
  FrameScope frame;
  std::string raised;
  // If nothing is raised, the string stays empty and the final comparison fails, so a silent
  // return cannot pass.
  try {
    plot_entry_raising(seq({}), 2, &settings_);
  } catch (const KernelUnwind& unwind) {
    ASSERT_EQ(unwind.code, UNWIND_ERROR);
    raised = names_symbol_text(name_value(error_lasterror_name));
  }
  EXPECT_EQ(raised, "empty plot");
}

}  // namespace
