// Generations: the steps after each statement, the collection and generation steps, renumbering
// and merging of live generations, their limits, and the carry of words_allocated.
#include <unistd.h>

#include <vector>

#include "tests/unit/gc/gc_fixture.h"

namespace {

using Generations = GcTest;

TEST_F(Generations, CollectionStepSetsTheGenerationStep) {
  EXPECT_TRUE(gc_set_collection_step(1000));
  EXPECT_EQ(gc_state.collection_step, 1000u);
  EXPECT_EQ(gc_state.generation_step, 5u);  // 3 * 1000 div 512
  // The division truncates, so 3 * 1 div 512 leaves a generation step of 0.
  EXPECT_TRUE(gc_set_collection_step(1));
  EXPECT_EQ(gc_state.generation_step, 0u);
  // Zero and a step that is too large are both turned away, and the step of 1 set just before
  // stays in force.
  for (std::uint64_t refused : {0ull, 100000000ull}) {
    EXPECT_FALSE(gc_set_collection_step(refused));
    EXPECT_EQ(gc_state.collection_step, 1u);
  }
  EXPECT_TRUE(gc_set_collection_step(GC_COLLECTION_STEP_DEFAULT));
  EXPECT_EQ(gc_state.generation_step, 1464u);
}

TEST_F(Generations, CollectionsFollowTheCollectionStep) {
  // SetUp leaves next_collection at UINT64_MAX, so the lower bound below can hold only if setting
  // the step also brings the next collection within reach.
  gc_set_collection_step(1000);
  std::uint64_t before = gc_state.statistics.collections;
  std::uint64_t words = storage_state.words_allocated;
  for (int i = 0; i < 100; ++i)
    statement([] {
      for (int k = 0; k < 25; ++k) list({big(k)});  // about 100 words
    }, false);
  std::uint64_t allocated = storage_state.words_allocated - words;
  std::uint64_t collections = gc_state.statistics.collections - before;
  // Collections are tested for only between statements, so each may come late by part of a
  // statement; 1300 allows 300 words of delay on a step of 1000.
  EXPECT_GE(collections, allocated / 1300);
  EXPECT_LE(collections, allocated / 1000 + 1);
  // After a collection the generation step depends on how many numbers are left.
  collect();
  std::uint32_t G = gc_current_generation();
  // Fewer numbers left means a longer step: with G = 3 this is 3000 / 500 + 1 = 7, with G = 153 it
  // is 3000 / 200 + 1 = 16.
  EXPECT_EQ(gc_state.generation_step, 3 * 1000 / (2 * (253 - G)) + 1);
}

TEST_F(Generations, CollectingAtEveryStatementKeepsWhatIsReferenced) {
  // With a step of one word, the step taken after each allocating statement is due to collect,
  // without any call to collect().
  gc_set_collection_step(1);
  std::vector<Dag> kept;
  Dag x = nm("gc_stress_x");
  gc_protect(x);
  for (int i = 0; i < 150; ++i) {
    statement([&] {
      Dag e = simpl_simplify(dag_of(TAG_SUM, {x, num(1), nm("gc_stress_y"), make_integer(i + 2)}));
      if (i % 3 == 0) {
        gc_protect(e);
        kept.push_back(e);
      }
      for (int k = 0; k < 20; ++k) simpl_simplify(list({big(i * 100 + k)}));
    }, false);
    std::string why;
    ASSERT_TRUE(storage_heap_check(&why)) << why;
  }
  for (std::size_t j = 0; j < kept.size(); ++j) {
    // Every third sum was kept, so kept[j] was built at i = 3 * j; kept[2], for instance, has the
    // coefficient 8.
    std::int32_t i = static_cast<std::int32_t>(j * 3);
    // The operands come in the other order, so equality needs both names to be still unique and
    // the kept sum to be still in the simplification table.
    Dag again = simpl_simplify(dag_of(TAG_SUM, {nm("gc_stress_y"), make_integer(i + 2), x, num(1)}));
    EXPECT_EQ(again, kept[j]) << j;
    gc_unprotect(kept[j]);
  }
  gc_unprotect(x);
}

TEST_F(Generations, GenerationsWithEqualDepthsShareANumber) {
  std::vector<Dag> made;
  statement([&] {
    // The frame is at depth 3 but the steps are given depth 4, which lets the checks at the end
    // tell lowest_depth from shallowest_depth.
    FrameScope at3;
    at3.frame().depth = 3;
    for (int k = 0; k < 5; ++k) {
      gc_state.next_generation = 0;
      gc_statement_step(4);
      made.push_back(list({big(k)}));
    }
    gc_statement_step(4);
    std::uint32_t G = gc_current_generation();
    collect();
    // The five generations begun in the loop become one, which frees four numbers.
    EXPECT_EQ(gc_current_generation(), G - 4);
    for (Dag d : made) {
      EXPECT_FALSE(reclaimed(d));
      EXPECT_EQ(gc_generation_of(d), gc_current_generation());
    }
    EXPECT_EQ(storage_state.lowest_depth[gc_current_generation()], 3);
    EXPECT_EQ(gc_state.shallowest_depth[gc_current_generation()], 4);
  });
}

// One generation per depth from `depth` to `last`; checks run at the deepest.
template <class Check>
void nest(std::int32_t depth, std::int32_t last, std::vector<Dag>& made, Check check) {
  // The scope stays open during the recursion, so when check runs the frames of all depths are
  // still there and keep their generations live.
  FrameScope scope;
  scope.frame().depth = depth;
  gc_state.next_generation = 0;
  gc_statement_step(depth);
  made.push_back(list({big(depth)}));
  if (depth < last) nest(depth + 1, last, made, check);
  else check();
}

TEST_F(Generations, MoreThan128LiveGenerationsMergeOnePairPerCollection) {
  std::vector<Dag> made;
  statement([&] {
    // Depths 3 to 142 give 140 generations, more than the 128 that are left unmerged.
    nest(3, 142, made, [&] {
      collect();
      std::size_t n = made.size();
      // Every pair of neighbours differs by one depth: the deepest pair is merged.
      EXPECT_EQ(gc_generation_of(made[n - 1]), gc_generation_of(made[n - 2]));
      EXPECT_NE(gc_generation_of(made[n - 2]), gc_generation_of(made[n - 3]));
      std::uint32_t G = gc_current_generation();
      ASSERT_GT(G, GC_RENUMBER_MAX);
      // Each pass merges one more pair, so G falls by one until it reaches the limit.
      while (G > GC_RENUMBER_MAX) {
        collect();
        EXPECT_EQ(gc_current_generation(), G - 1);
        G = gc_current_generation();
      }
      collect();
      EXPECT_EQ(gc_current_generation(), G);  // no merge at 128 numbers
      for (Dag d : made) {
        EXPECT_FALSE(reclaimed(d));
        EXPECT_LE(gc_generation_of(d), G);
      }
      EXPECT_TRUE(integer_equals_int(made[0].op(1).op(1), 1000003));
    });
  });
  // Back at the top level every one of them is collectable.
  age();
  collect();
  for (Dag d : made) EXPECT_TRUE(reclaimed(d));
  EXPECT_LT(gc_current_generation(), 5u);
}

TEST_F(Generations, NoGenerationLeftIsASystemError) {
  // The check runs in a child process, so the overwritten generation number never reaches other
  // tests; the outcome comes back as the exit code.
  EXPECT_EXIT(
      {
        storage_state.current_generation = GC_GENERATIONS_MAX << 24;
        gc_state.next_generation = 0;
        auto r = raised_by([] { gc_statement_step(GC_TOP_LEVEL_DEPTH); });
        bool ok = r && r->state == ERRSTATE_SYSTEM && r->message == "gc-7" &&
                  gc_current_generation() == GC_GENERATIONS_MAX;
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Generations, WordsAllocatedIsCarriedIntoTheOverflowCount) {
  std::uint64_t overflow = gc_state.statistics.words_allocated_overflow;
  storage_state.words_allocated = GC_WORDS_ALLOCATED_WRAP + 12345;
  // The carry must lower this mark by the same amount as words_allocated, or the next collection
  // would come a whole wrap too late.
  gc_state.next_collection = GC_WORDS_ALLOCATED_WRAP + 20000;
  collect();
  EXPECT_EQ(storage_state.words_allocated, 12345u);
  EXPECT_EQ(gc_state.statistics.words_allocated_overflow, overflow + 1);
  // The carry moves words between the two counters without changing their total.
  EXPECT_EQ(gc_words_allocated_total(), (overflow + 1) * GC_WORDS_ALLOCATED_WRAP + 12345);
  EXPECT_EQ(gc_state.next_collection, 20000u);  // still 7655 words away
  collect();  // below the mark: nothing is carried
  EXPECT_EQ(gc_state.statistics.words_allocated_overflow, overflow + 1);
}

}  // namespace
