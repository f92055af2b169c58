// The garbage collector: generations, mark and sweep over the heap segments, weak tables, roots.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"
#include "kernel/core/roots.h"
#include "kernel/core/storage.h"
#include "kernel/gc/limits.h"

// ---- Collections and generations ----

// One full collection (every live DAG traced again); returns NULL. Does nothing when called from
// inside a collection. The collections due after statements are partial where they can be.
Dag collect_garbage();

// What the statement executor calls after each statement it evaluated at evaluation depth
// `depth` (top-level statements run at depth 2): generations that the evaluation has left
// become collectable, a new generation starts when enough words were allocated, and a
// collection runs when one is due.
void gc_statement_step(std::int32_t depth);
// The smallest depth at which a statement finished since the current generation began: a long
// loop runs an empty statement when its own depth + 1 is smaller, so that what its earlier
// iterations made can become garbage.
std::int32_t gc_finished_depth();

// The collection step of option -g: false (nothing changed) outside 1..99999999. The
// generation step becomes 3n div 512; both due points count from now.
bool gc_set_collection_step(std::uint64_t words);

// Clears the per-type statistics, collects, and answers the LIST with attribute `matrix` of
// [type name, number of marked DAGs, their bytes] for the types 1 to 46.
Dag gc_statistics();

struct GcStatistics {
  std::uint64_t collections = 0;
  std::uint64_t words_returned = 0;    // given back to the free lists by the last collection
  std::uint64_t dead_words = 0;        // of dead DAGs found by the last collection
  std::uint64_t marked_count[GC_STATISTICS_TYPES + 1] = {};  // per type id, last collection
  std::uint64_t marked_words[GC_STATISTICS_TYPES + 1] = {};
  std::uint64_t words_allocated_overflow = 0;  // hundreds of millions carried out
};

struct GcState {
  GcState() {
    for (std::uint32_t g = 1; g <= GC_GENERATIONS_MAX; ++g)
      shallowest_depth[g] = GENERATION_FRESH_DEPTH;
  }
  // The smallest depth the evaluation returned to since each generation began; the lowest
  // depths, which allocation keeps, live in storage_state.
  std::int32_t shallowest_depth[GENERATION_COUNT] = {};
  std::uint64_t collection_step = GC_COLLECTION_STEP_DEFAULT;
  std::uint64_t next_collection = GC_COLLECTION_STEP_DEFAULT;
  std::uint64_t generation_step =
      GC_COLLECTION_STEP_DEFAULT * GC_GENERATION_STEP_NUMERATOR / GC_GENERATION_STEP_DENOMINATOR;
  std::uint64_t next_generation =
      GC_COLLECTION_STEP_DEFAULT * GC_GENERATION_STEP_NUMERATOR / GC_GENERATION_STEP_DENOMINATOR;
  std::uint32_t mark = GC_MARK_LOW;  // the mark value of the last collection
  bool collecting = false;
  // Partial collections since the last full one, and the old data the full one left (in words)
  // against what partial ones have made old since.
  bool full_collection_due = true;
  std::uint32_t partial_collections = 0;
  std::uint64_t old_words_after_full = 0;
  std::uint64_t words_made_old_since_full = 0;
  // Test builds (ORVEX_GC_VERIFY=1): every statement ends in a collection and a heap check.
  bool verify_each_statement = false;
  GcStatistics statistics;
};
extern GcState gc_state;

// The current generation number (1..253).
std::uint32_t gc_current_generation();
// A header's generation byte.
inline std::uint32_t gc_generation_of(Dag d) { return d.header() >> 24; }

// The words allocated since start-up, the hundreds of millions carried out of words_allocated
// counted back in.
std::uint64_t gc_words_allocated_total();
