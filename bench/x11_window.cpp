// The X11 window's first draw of a plot and its replay on exposure: the plot on standard input
// (as plotgen writes it), the window on $DISPLAY. Prints the first draw and the mean of the
// replays of the whole canvas, in milliseconds, each measured to the server's reply (XSync).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "plot/driver_main.h"
#include "x11plot/x11_state.h"

namespace {

constexpr int REPLAYS = 50;

double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void bench_entry(const char*, const unsigned char*, const unsigned char*, const char*, PlotPutByte,
                 int, PlotRecord* plot, const char*, int, int) {
  PlotDevice* device = x11_build_window(plot);
  X11PlotState* s = x11_state(device);
  x11_ready_device(device);
  // The window is mapped once the first Expose is in; it is handled here, not by the loop.
  XEvent event;
  XWindowEvent(s->display, s->canvas_window, ExposureMask, &event);
  XSync(s->display, False);
  double start = now_ms();
  x11_expose(s->canvas, device, &event, nullptr);
  XSync(s->display, False);
  double first = now_ms() - start;

  XEvent expose{};
  expose.xexpose.type = Expose;
  expose.xexpose.window = s->canvas_window;
  expose.xexpose.width = s->width;
  expose.xexpose.height = s->height;
  start = now_ms();
  for (int k = 0; k < REPLAYS; ++k) {
    x11_expose(s->canvas, device, &expose, nullptr);
    XSync(s->display, False);
  }
  double replay = (now_ms() - start) / REPLAYS;
  std::printf("first draw %.1f ms, expose replay %.2f ms (full redraws: %ld)\n", first, replay,
              x11_full_redraw_count);
  std::exit(0);
}

}  // namespace

int main(int argc, char** argv) { return plot_driver_main(argc, argv, bench_entry); }
