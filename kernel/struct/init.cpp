// Joining this layer to the kernel: the substitution memo.
#include "kernel/struct/struct.h"
#include "kernel/struct/struct_internal.h"

void struct_init() {
  struct_subs_memo_reset();
}
