// The worksheet's kernel support layer behind the round-trip cases.
#include "tests/unit/seam/seam_storage.h"

#include "worksheet/app/kernel_support.h"

void seam_storage_start() {
  static bool started = false;
  if (started) return;
  started = true;
  ws_kernel_init();
  ws_dag_arena_init();
}
