// Set-up of the kernel's lowest layer.
#include "kernel/core/core_init.h"

#include "kernel/arena/arena.h"
#include "kernel/core/dag.h"
#include "kernel/core/names.h"

// Builds the lowest layer in dependency order: the heap must exist before NULL_DAG is allocated in
// it, and done is set only after the last step.
void kernel_core_init() {
  static bool done = false;
  if (done) return;
  storage_init();
  NULL_DAG = new_dag1(TAG_EXPSEQ);
  NULL_DAG.header() |= HDR_SIMPLIFIED;
  names_init();
  arena_set_block_source(ArenaBlockSource{foreign_alloc, foreign_free});
  done = true;
}
