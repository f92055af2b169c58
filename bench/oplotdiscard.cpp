// The plot driver of the plot-link benchmark: reads the whole request and replies that it is
// done, drawing nothing.
#include "plot/driver_main.h"

namespace {

void discard(const char*, const unsigned char*, const unsigned char*, const char*, PlotPutByte, int,
             PlotRecord*, const char*, int, int) {
  plot_disconnect();
}

}  // namespace

int main(int argc, char** argv) { return plot_driver_main(argc, argv, discard) == 0 ? 0 : 1; }
