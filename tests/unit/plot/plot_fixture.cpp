// The recording device of the core's tests.
#include "tests/unit/plot/plot_fixture.h"

namespace plot_test {

namespace {

// Turns calls made through a PlotDevice into lines of text in a Recorder, so that a test can
// compare a drawing as a list of strings. The constructor puts these callbacks into the device's
// slots and its own recorder into the state slot, through which the callbacks find it again.
Recorder& rec(PlotDevice* device) { return *static_cast<Recorder*>(device->state); }

void point(PlotDevice* d, double x, double y, std::uint32_t colour) {
  rec(d).calls.push_back(format("point %g %g", x, y));
  rec(d).colours.push_back(colour);
}

void line(PlotDevice* d, double x1, double y1, double x2, double y2, std::uint32_t colour) {
  rec(d).calls.push_back(format("line %g %g %g %g", x1, y1, x2, y2));
  rec(d).colours.push_back(colour);
}

void polygon(PlotDevice* d, int n, const double*, const double*, std::uint32_t colour) {
  rec(d).calls.push_back("polygon " + std::to_string(n));
  rec(d).polygon_sizes.push_back(n);
  rec(d).colours.push_back(colour);
}

// The string is appended outside format, so a percent sign in it is not interpreted and the
// buffer's size does not cut it.
void text(PlotDevice* d, double x, double y, const char* s, int, std::uint32_t colour, int) {
  rec(d).calls.push_back(format("text %g %g ", x, y) + s);
  rec(d).colours.push_back(colour);
}

void axis_line(PlotDevice* d, double, double, double, double, std::uint32_t) {
  rec(d).calls.push_back("axis_line");
}

void axis_text(PlotDevice* d, double, double, const char*, int, std::uint32_t, int) {
  rec(d).calls.push_back("axis_text");
}

void set_window(PlotDevice* d, double xmin, double xmax, double ymin, double ymax) {
  rec(d).calls.push_back(format("window %g %g %g %g", xmin, xmax, ymin, ymax));
}

void frame_begin(PlotDevice* d, FramePrimitives*) { rec(d).calls.push_back("begin"); }

int frame_end(PlotDevice* d, int more) {
  rec(d).calls.push_back("end " + std::to_string(more));
  return rec(d).frame_end_result;
}

}  // namespace

std::string format(const char* pattern, double a, double b, double c, double d) {
  char buffer[256];
  // All four numbers are passed whatever the pattern uses; spare arguments are ignored, but each
  // conversion must take a double.
  std::snprintf(buffer, sizeof buffer, pattern, a, b, c, d);
  return buffer;
}

RecordingDevice::RecordingDevice() {
  device.point = point;
  device.line = line;
  device.polygon = polygon;
  device.text = text;
  device.axis_line = axis_line;
  device.axis_text = axis_text;
  device.set_window = set_window;
  device.frame_begin = frame_begin;
  device.frame_end = frame_end;
  device.background = 0xffffff;
  // Points into this same object, so a copy's device would still record into the original.
  device.state = &recorder;
}

}  // namespace plot_test
