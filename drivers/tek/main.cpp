// oplottek: plots on Tektronix terminals.
#include "drivers/tek/tek_device.h"
#include "plot/driver_main.h"

int main(int argc, char** argv) { return plot_driver_main(argc, argv, tek_device_main); }
