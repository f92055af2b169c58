// Point symbols drawn as segments through the device's line operation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/common/point_symbol.h"
#include "tests/unit/plot/plot_fixture.h"

namespace {

using plot_test::RecordingDevice;

// Draws one symbol at (0.5, 0.25) on a fresh recording device and returns the recorded calls as
// text, so the tests can compare whole segment lists. On the way it checks each recorded colour
// word: the low 24 bits survive and 0x2000000 is added, so 0x10123456 must go out as 0x2123456.
std::vector<std::string> segments(std::uint32_t colour) {
  RecordingDevice d;
  draw_point_symbol(&d.device, 0.5, 0.25, colour);
  for (std::uint32_t word : d.recorder.colours) {
    EXPECT_EQ(word, (colour & 0xffffff) | 0x2000000u);  // the point's colour, solid
  }
  return d.recorder.calls;
}

TEST(PointSymbol, SegmentsOfEachCode) {
  const std::vector<std::string> diamond = {
      "line 0.5 0.258 0.508 0.25", "line 0.508 0.25 0.5 0.242", "line 0.5 0.242 0.492 0.25",
      "line 0.492 0.25 0.5 0.258"};
  // Straight offsets are 0.008; the octagon's slanted corners lie 0.008 * 0.7071 = 0.005656 out on
  // both axes.
  struct Case {
    std::uint32_t code;
    std::vector<std::string> lines;
  } cases[] = {
      {1, {"line 0.508 0.25 0.492 0.25", "line 0.5 0.258 0.5 0.242"}},
      {3,
       {"line 0.508 0.258 0.508 0.242", "line 0.508 0.242 0.492 0.242",
        "line 0.492 0.242 0.492 0.258", "line 0.492 0.258 0.508 0.258"}},
      {4,
       {"line 0.5 0.258 0.505656 0.255656", "line 0.505656 0.255656 0.508 0.25",
        "line 0.508 0.25 0.505656 0.244344", "line 0.505656 0.244344 0.5 0.242",
        "line 0.5 0.242 0.494344 0.244344", "line 0.494344 0.244344 0.492 0.25",
        "line 0.492 0.25 0.494344 0.255656", "line 0.494344 0.255656 0.5 0.258"}},
      {0, diamond}, {2, diamond}, {5, diamond}, {15, diamond},
  };
  for (const Case& c : cases) {
    // The code sits in the top four bits, so 15 is the largest one possible.
    EXPECT_EQ(segments(c.code << 28 | 0x123456), c.lines) << "code " << c.code;
  }
}

TEST(PointSymbol, ColourWordLosesSymbolStyleAndWidth) {
  RecordingDevice d;
  // No top bits are set, so this is code 0, the four-line diamond.
  draw_point_symbol(&d.device, 0, 0, 0xff00ff);
  EXPECT_EQ(d.recorder.calls.size(), 4u);
  EXPECT_EQ(d.recorder.colours, std::vector<std::uint32_t>(4, 0x2ff00ff));
}

}  // namespace
