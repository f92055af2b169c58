// oxwtool: drives the worksheet model and its files from the command line (tests only).
#include "tests/tools/oxwtool/oxwtool.h"
#include "worksheet/app/kernel_support.h"

int main(int argc, char** argv) {
  // Input read from text is parsed (where a group's statements end) over the ws_ storage.
  ws_kernel_init();
  ws_dag_arena_init();
  return oxwtoolMain(argc, argv);
}
