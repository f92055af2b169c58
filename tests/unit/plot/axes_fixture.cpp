// The axes-recording device of the core's tests.
#include "tests/unit/plot/axes_fixture.h"

#include <cstring>

namespace plot_test {

namespace {

// The device state is stored as a Recorder pointer, so it is read back as exactly that before the
// step down to AxesRecorder. This holds only for a device whose state an AxesDevice has set.
AxesRecorder& rec(PlotDevice* d) {
  return static_cast<AxesRecorder&>(*static_cast<Recorder*>(d->state));
}

void axis_line(PlotDevice* d, double x1, double y1, double x2, double y2, std::uint32_t colour) {
  rec(d).calls.push_back("axis_line");
  rec(d).lines.push_back({x1, y1, x2, y2, colour});
}

void axis_text(PlotDevice* d, double x, double y, const char* s, int alignment,
               std::uint32_t colour, int) {
  rec(d).calls.push_back(std::string("axis_text ") + s);
  rec(d).texts.push_back({x, y, s, alignment, colour});
}

// Builds the box from the anchor point and the flags; without a flag the text is centred. "abc" is
// 0.15 wide, so at x = 0 it covers -0.15 to 0 with PLOT_ALIGN_ENDS and -0.075 to 0.075 with none.
void text_extent(PlotDevice*, double x, double y, const char* s, int alignment, std::uint32_t,
                 int, double* x1, double* y1, double* x2, double* y2) {
  double w = TEXT_CHAR_WIDTH * static_cast<double>(std::strlen(s));
  double h = TEXT_HEIGHT;
  *x1 = (alignment & PLOT_ALIGN_ENDS) ? x - w : (alignment & PLOT_ALIGN_STARTS) ? x : x - w / 2;
  *y1 = (alignment & PLOT_ALIGN_BELOW) ? y - h : (alignment & PLOT_ALIGN_ABOVE) ? y : y - h / 2;
  *x2 = *x1 + w;
  *y2 = *y1 + h;
}

std::vector<AxisLine> lines_with(const AxesRecorder& r, std::uint32_t top) {
  std::vector<AxisLine> out;
  for (const AxisLine& l : r.lines) {
    if ((l.colour & 0xff000000) == top) out.push_back(l);
  }
  return out;
}

}  // namespace

// The device keeps the address of this object's own recorder, so the object must stay in place
// while the device is in use. A null text_extent stands for a device that cannot measure texts.
AxesDevice::AxesDevice(bool measuring) {
  device->state = static_cast<Recorder*>(&recorder);
  device->axis_line = axis_line;
  device->axis_text = axis_text;
  device->text_extent = measuring ? text_extent : nullptr;
}

std::vector<AxisLine> AxesDevice::axis_lines() const { return lines_with(recorder, 0x22000000); }
std::vector<AxisLine> AxesDevice::tick_marks() const { return lines_with(recorder, 0x12000000); }

std::vector<std::string> AxesDevice::labels() const {
  std::vector<std::string> out;
  for (const AxisText& t : recorder.texts) out.push_back(t.text);
  return out;
}

}  // namespace plot_test
