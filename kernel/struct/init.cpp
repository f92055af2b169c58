// Joining this layer to the kernel: its built-ins and the substitution memo.
#include "kernel/struct/struct.h"
#include "kernel/struct/struct_internal.h"

void struct_init() {
  operands_install();
  types_install();
  subs_install();
  tables_install();
  walk_install();
  sets_install();
  searchtext_install();
  verify_install();
  morrbrilcull_install();
  sort_install();
  convert_install();
  linalg_install();
  subs_memo_reset();
}
