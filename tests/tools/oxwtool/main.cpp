// oxwtool: drives the worksheet model and its files from the command line (tests only).
#include "tests/tools/oxwtool/oxwtool.h"

int main(int argc, char** argv) { return oxwtoolMain(argc, argv); }
