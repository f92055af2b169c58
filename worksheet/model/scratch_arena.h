// A named temporary arena pushed as the kernel-support layer's DAG arena for the life of the
// object, popped and released however the work inside ends.
#pragma once

#include "kernel/arena/arena.h"
#include "worksheet/app/kernel_support.h"

class ZScratchDagArena {
 public:
  explicit ZScratchDagArena(const char* name) {
    arena_init(&arena_, 0, name);
    ws_push_dag_arena(&arena_);
  }
  ~ZScratchDagArena() {
    ws_pop_dag_arena();
    arena_release(&arena_);
  }
  ZScratchDagArena(const ZScratchDagArena&) = delete;
  ZScratchDagArena& operator=(const ZScratchDagArena&) = delete;

 private:
  Arena arena_;
};
