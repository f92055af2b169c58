// Whether a DAG of the worksheet's storage lies in a given arena, for the tests of that storage.
#pragma once

#include <cstring>

#include "kernel/arena/arena.h"
#include "kernel/core/dag.h"

// The arena's chunks and blocks are blocks of the worksheet's region, each with its size word in
// front of it.
inline bool ws_arena_holds(const Arena* arena, Dag d) {
  for (ArenaWord* list : {arena->chunks, arena->own_blocks}) {
    for (ArenaWord* block = list; block != nullptr;) {
      ArenaWord* end = block + block[-1] - 1;
      if (d.words() > block && d.words() + d.length() <= end) return true;
      std::memcpy(&block, block, sizeof block);
    }
  }
  return false;
}
