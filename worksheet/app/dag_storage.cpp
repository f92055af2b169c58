// ZDAGStorage and the arena-to-arena DAG copy that the plot views share with it.
#include "worksheet/app/dag_storage.h"

#include "kernel/core/dag_services.h"
#include "worksheet/app/kernel_support.h"

namespace {
// The temporary arena is the current DAG arena for the copy's duration, whatever unwinds it.
class TemporaryDagArena {
 public:
  TemporaryDagArena() {
    arena_init(&arena_, 0, "tmp");
    ws_push_dag_arena(&arena_);
  }
  ~TemporaryDagArena() {
    ws_pop_dag_arena();
    arena_release(&arena_);
  }
  TemporaryDagArena(const TemporaryDagArena&) = delete;
  TemporaryDagArena& operator=(const TemporaryDagArena&) = delete;

 private:
  Arena arena_{};
};
}  // namespace

Dag wsCopyDagInto(Dag dag, Arena* arena) {
  TemporaryDagArena scratch;
  return dag_deep_copy(dag, ws_arena_words, arena);
}

ZDAGStorage::ZDAGStorage() { arena_init(&arena_, 0, "ZDAGStorage"); }

ZDAGStorage::ZDAGStorage(Dag dag) : ZDAGStorage() { Set(dag); }

ZDAGStorage::~ZDAGStorage() { Clear(); }

void ZDAGStorage::Set(Dag dag) {
  Clear();
  if (!dag) return;
  const Dag copy = wsCopyDagInto(dag, &arena_);
  if (copy == DEEP_COPY_FAILED) {
    arena_release(&arena_);
    return;
  }
  dag_ = copy;
}

void ZDAGStorage::Clear() {
  dag_ = Dag{};
  arena_release(&arena_);
}
