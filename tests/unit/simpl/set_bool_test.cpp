// Sets: the canonical order without repeats, and no copy for a sequence in that order already;
// simplbool refuses other nodes.
#include <algorithm>
#include <vector>

#include "tests/unit/simpl/simpl_fixture.h"

namespace {

using SetBoolTest = SimplTest;

std::vector<Word> words_of(Dag seq) { return {seq.words() + 1, seq.words() + seq.length()}; }

TEST_F(SetBoolTest, ElementsAscendWithoutRepeatsWhateverTheInputOrder) {
  std::vector<Dag> names;
  for (int k = 0; k < 200; ++k) names.push_back(S(nm(("e" + std::to_string(k)).c_str())));
  // Reversed with every name twice, and a scrambled order: the same set.
  Dag reversed = new_dag_zeroed(2 * 200 + 1, TAG_EXPSEQ);
  for (int k = 0; k < 200; ++k) {
    reversed.set_op(2 * k + 1, names[199 - k]);
    reversed.set_op(2 * k + 2, names[199 - k]);
  }
  Dag scrambled = new_dag_zeroed(201, TAG_EXPSEQ);
  for (int k = 0; k < 200; ++k) scrambled.set_op(k + 1, names[(k * 37) % 200]);
  Dag a = simpl_simplify(node(TAG_SET, {reversed}));
  Dag b = simpl_simplify(node(TAG_SET, {scrambled}));
  EXPECT_EQ(a, b);
  std::vector<Word> elements = words_of(a.op(1));
  ASSERT_EQ(elements.size(), 200u);
  EXPECT_TRUE(std::is_sorted(elements.begin(), elements.end(), [](Word x, Word y) {
    return static_cast<std::int32_t>(x) < static_cast<std::int32_t>(y);
  }));
  EXPECT_EQ(std::adjacent_find(elements.begin(), elements.end()), elements.end());
}

TEST_F(SetBoolTest, ACanonicalSequenceComesBackItself) {
  Dag canonical = simpl_simplify(set_of({nm("p"), nm("q"), nm("r"), nm("p")})).op(1);
  EXPECT_EQ(set_sort_unique(canonical), canonical);
  Dag fresh = node(TAG_SET, {canonical});
  EXPECT_EQ(set_sort_unique(fresh).op(1), canonical);
  EXPECT_EQ(simpl_simplify(set_of({})), simpl_simplify(set_of({})));
}

TEST_F(SetBoolTest, SimplboolRefusesOtherNodes) {
  // An internal error: a system error, which no user-level catcher traps.
  FrameScope scope;
  bool raised = false;
  try {
    simplbool(S(list({nm("x")})));
  } catch (const KernelUnwind&) {
    raised = error_state == ERRSTATE_SYSTEM;
  }
  EXPECT_TRUE(raised);
}

}  // namespace
