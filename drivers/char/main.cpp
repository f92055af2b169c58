// oplotchar: plots as character cells.
#include "drivers/char/char_device.h"
#include "plot/driver_main.h"

int main(int argc, char** argv) { return plot_driver_main(argc, argv, char_device_main); }
