// oplotpcx: plots as PCX images.
#include "drivers/raster/pcx_driver.h"
#include "plot/driver_main.h"

int main(int argc, char** argv) { return plot_driver_main(argc, argv, pcx_device_main); }
