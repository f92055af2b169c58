// oplotgif: plots as GIF images.
#include "drivers/raster/gif_driver.h"
#include "plot/driver_main.h"

int main(int argc, char** argv) { return plot_driver_main(argc, argv, gif_device_main); }
