// xorvex: the worksheet program. The kit opens the display; the application does the rest.
#include "worksheet/app/application.h"

int main(int argc, char** argv) {
  // Made here rather than as a static: the kit's own statics (its fonts) must outlive it.
  ZApplication application;
  if (!application.Open(argc, argv)) return 1;
  return application.Main(argc, argv);
}
