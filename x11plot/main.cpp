// oplotx11: plots in an interactive X11 window.
#include "plot/driver_main.h"
#include "x11plot/x11_state.h"

int main(int argc, char** argv) { return plot_driver_main(argc, argv, x11_device_main); }
