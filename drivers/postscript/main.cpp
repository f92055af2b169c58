// oplotps and oplotcps: plots as Encapsulated PostScript; the build sets grey or colour output
// as the default.
#include "drivers/postscript/ps_device.h"
#include "plot/driver_main.h"

int main(int argc, char** argv) {
  ps_set_colour_default(ORVEX_PS_COLOUR_DEFAULT);
  return plot_driver_main(argc, argv, ps_device_main);
}
