// A recording device that also keeps what the axes draw, and measures texts when asked to.
#pragma once

#include <string>
#include <vector>

#include "tests/unit/plot/plot_fixture.h"

namespace plot_test {

struct AxisLine {
  double x1, y1, x2, y2;
  std::uint32_t colour;
};

struct AxisText {
  double x, y;
  std::string text;
  int alignment;
  std::uint32_t colour;
};

struct AxesRecorder : Recorder {
  std::vector<AxisLine> lines;
  std::vector<AxisText> texts;
};

// A character is 0.05 wide, a text 0.08 high, placed by its alignment flags.
constexpr double TEXT_CHAR_WIDTH = 0.05;
constexpr double TEXT_HEIGHT = 0.08;

struct AxesDevice {
  AxesRecorder recorder;
  RecordingDevice base;
  PlotDevice* device = &base.device;

  explicit AxesDevice(bool measuring = true);
  // Axis lines (0x22 in the top byte) and tick marks (0x12).
  std::vector<AxisLine> axis_lines() const;
  std::vector<AxisLine> tick_marks() const;
  std::vector<std::string> labels() const;
};

}  // namespace plot_test
