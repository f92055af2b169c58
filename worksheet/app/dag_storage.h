// ZDAGStorage: one DAG kept alive beyond the arenas it was made in, as a copy in an arena of
// its own.
#pragma once

#include "kernel/arena/arena.h"
#include "kernel/core/dag.h"
#include "kernel/core/dag_services.h"

class ZDAGStorage {
 public:
  ZDAGStorage();
  explicit ZDAGStorage(Dag dag);
  ~ZDAGStorage();
  ZDAGStorage(const ZDAGStorage&) = delete;
  ZDAGStorage& operator=(const ZDAGStorage&) = delete;

  // Replaces the stored copy by a copy of the DAG; a null DAG, or one that cannot be copied,
  // leaves the storage empty.
  void Set(Dag dag);
  Dag Get() const { return dag_; }
  // Forgets the DAG and releases the arena's memory.
  void Clear();

 private:
  Arena arena_{};
  Dag dag_{};
};

// Copies a DAG with dag_deep_copy into the given arena while a temporary arena "tmp" is the
// current DAG arena, so that nothing the copy makes on the side outlives it. DEEP_COPY_FAILED
// when the copy failed.
Dag wsCopyDagInto(Dag dag, Arena* arena);
