// Shared set-up for the collector tests: an initialised kernel whose top level runs at depth 1,
// statements that advance the generations, and checks of what a collection freed.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "kernel/core/core_init.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/storage.h"
#include "kernel/gc/collector.h"
#include "kernel/io/mformat.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"
#include "tests/unit/core/core_fixture.h"  // raised_by

class GcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    error_bottom_frame.depth = 1;  // the top level's frame
    kernel_core_init();
    numbers_init();
    simpl_init();
    if (!mformat_backref_table) mformat_init();
    // Collections run only where a test asks for one.
    gc_set_collection_step(GC_COLLECTION_STEP_MAX);
    gc_state.next_collection = UINT64_MAX;
  }
  void TearDown() override {
    std::string why;
    EXPECT_TRUE(storage_heap_check(&why)) << why;
    error_state = ERRSTATE_ORDINARY;
  }
};

// One statement at `depth`: runs f in a frame of that depth, then takes the generation steps
// that the statement executor takes afterwards, with a new generation due when asked.
template <class F>
void statement(F&& f, bool new_generation = true, std::int32_t depth = GC_TOP_LEVEL_DEPTH) {
  {
    FrameScope scope;
    scope.frame().depth = depth;
    f();
  }
  if (new_generation) gc_state.next_generation = 0;
  gc_statement_step(depth);
}

// Two empty top-level statements that each begin a generation: everything made before them is
// in a collectable generation afterwards.
inline void age() {
  statement([] {});
  statement([] {});
}

// A collection, and the heap walkable after it.
inline void collect() {
  collect_garbage();
  std::string why;
  EXPECT_TRUE(storage_heap_check(&why)) << why;
}

// Whether the words of d now lie inside a free block.
inline bool reclaimed(Dag d) {
  struct Search {
    Word target;
    bool free = false;
  } search{d.ref};
  storage_heap_walk(
      [](const HeapBlock& block, void* context) {
        auto* s = static_cast<Search*>(context);
        if (s->target >= block.block.ref && s->target < block.block.ref + block.words)
          s->free = block.free;
      },
      &search);
  return search.free;
}

// ---- Builders of fresh, unsimplified DAGs ----
inline Dag dag_of(Word tag, std::initializer_list<Dag> operands) {
  Dag d = new_dag_zeroed(static_cast<std::uint32_t>(operands.size()) + 1, tag);
  std::uint32_t i = 1;
  for (Dag op : operands) d.set_op(i++, op);
  return d;
}
inline Dag seq(std::initializer_list<Dag> elements) { return dag_of(TAG_EXPSEQ, elements); }
inline Dag list(std::initializer_list<Dag> elements) { return dag_of(TAG_LIST, {seq(elements)}); }
inline Dag nm(const char* text) { return intern_name(text); }
inline Dag num(std::int32_t v) { return make_integer(v); }
// A large integer: never one of the shared small ones.
inline Dag big(std::int32_t v) { return make_integer(1000000 + v); }
