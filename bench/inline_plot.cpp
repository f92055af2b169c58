// An inline plot of a 50 x 50 surface (z = 1 + sin 3x cos 3y over the unit square) on a window
// device under X: a new view's build and first paint, and a repaint, which copies the back
// buffer. Wall-clock milliseconds, best of several rounds, each paint ended by XSync so that the
// server's drawing counts.
//   inline_plot [rounds]   (needs DISPLAY)
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "kernel/parse/parser.h"
#include "kit/application.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/files/screen_device.h"
#include "worksheet/plots/inline_plot.h"
#include "worksheet/plots/plot_records.h"

namespace {

constexpr int SIDE = 50;

// A document window's device drawing on a pixmap of the window's size.
class WindowDevice : public ZScreenDevice {
 public:
  WindowDevice() : ZScreenDevice(nullptr) {}
  int IsDocumentWindowDevice() const override { return 1; }
};

std::string surfaceText() {
  std::string text = "PLOT3D(GRID(0..1, 0..1, [";
  char number[32];
  for (int i = 0; i < SIDE; ++i) {
    text += i ? ",[" : "[";
    for (int j = 0; j < SIDE; ++j) {
      const double x = i / (SIDE - 1.0), y = j / (SIDE - 1.0);
      std::snprintf(number, sizeof number, "%s%.4f", j ? "," : "", 1 + std::sin(3 * x) * std::cos(3 * y));
      text += number;
    }
    text += "]";
  }
  return text + "]), STYLE(PATCH));";
}

double millisecondsOf(auto&& f, Display* display) {
  const auto start = std::chrono::steady_clock::now();
  f();
  XSync(display, False);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  int kitArgc = 1;
  char name[] = "inline_plot";
  char* kitArgv[] = {name, nullptr};
  kit::Application app;
  if (!app.Open(kitArgc, kitArgv)) {
    std::fprintf(stderr, "inline_plot: cannot open the display\n");
    return 2;
  }
  ws_kernel_init();
  ws_dag_arena_init();
  const Dag plot = parse_string(surfaceText().c_str(), 1);
  kit::VirtualDevice window;
  if (!plot || !window.SetOutputSizePixel(kit::Size{500, 400})) {
    std::fprintf(stderr, "inline_plot: no plot or no window pixmap\n");
    return 2;
  }
  WindowDevice device;
  device.SetSurface(&window);
  device.SetSize(500, 400);
  double first = 1e30, repaint = 1e30;
  for (int round = 0; round < rounds; ++round) {
    Arena* arena = arena_create(ARENA_ALIGN8, "bench-plot");
    PlotRecord* record = convertPlotQuietly(plot, 3, arena);
    if (record == nullptr) {
      std::fprintf(stderr, "inline_plot: the surface does not convert\n");
      return 2;
    }
    auto view = std::make_unique<ZInlinePlot>(record, arena, plot, 1);
    view->SetExtent(ZExtent{414, 314, 314});  // a plot area of 400 x 300
    first = std::min(first, millisecondsOf([&] { view->DrawContent(&device, ZPoint{0, 0}); }, app.GetDisplay()));
    if (view->BackBuffer() == nullptr) {
      std::fprintf(stderr, "inline_plot: no back buffer after the first paint\n");
      return 2;
    }
    for (int k = 0; k < 5; ++k)
      repaint = std::min(repaint,
                         millisecondsOf([&] { view->DrawContent(&device, ZPoint{0, 0}); }, app.GetDisplay()));
  }
  std::printf("first_paint_ms %.3f\nrepaint_ms %.3f\n", first, repaint);
  return 0;
}
