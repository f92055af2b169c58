// oplotljet and oplothpgl: plots as HP-GL/2; the build says whether LaserJet framing is always on.
#include "drivers/hpgl/hpgl_device.h"
#include "plot/driver_main.h"

int main(int argc, char** argv) {
  hpgl_set_laserjet_default(ORVEX_HPGL_ALWAYS_LASERJET);
  return plot_driver_main(argc, argv, hpgl_device_main);
}
