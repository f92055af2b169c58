// The kernel server kserver.
#include "kernel/toplevel/toplevel.h"
#include "kernellink/server.h"

int main(int argc, char** argv) { kernel_exit(kserver_main(argc, argv)); }
