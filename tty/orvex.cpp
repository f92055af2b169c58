// The terminal program orvex.
#include "kernel/toplevel/toplevel.h"
#include "tty/tty.h"

int main(int argc, char** argv) { kernel_exit(tty_main(argc, argv)); }
