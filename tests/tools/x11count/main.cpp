// oplotx11 for the tests: on exit it reports how often the core ran (full redraws) and the last
// status line, so a test can see that exposures only replay and what the window said.
#include <cstdio>
#include <cstdlib>

#include "plot/driver_main.h"
#include "x11plot/x11_state.h"

namespace {

void report() {
  const char* status = "";
  if (x11_global_device != nullptr && x11_state(x11_global_device)->status != nullptr) {
    status = x11_state(x11_global_device)->status;
  }
  std::fprintf(stderr, "full redraws: %ld\nstatus: %s\n", x11_full_redraw_count, status);
}

}  // namespace

int main(int argc, char** argv) {
  std::atexit(report);
  return plot_driver_main(argc, argv, x11_device_main);
}
