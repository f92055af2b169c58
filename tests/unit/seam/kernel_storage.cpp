// The kernel's own storage behind the round-trip cases.
#include "tests/unit/seam/seam_storage.h"

#include "kernel/core/core_init.h"
#include "kernel/numbers/integer.h"

void seam_storage_start() {
  kernel_core_init();
  numbers_init();
}
