// The character-cell device driven in process: axis crossings, slope characters, labels.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "drivers/char/char_device.h"
#include "plot/driver_main.h"
#include "tests/unit/plot/plot_fixture.h"

namespace {

using plot_test::PlotBuilder;

// Shared by all the tests here because the output callback is a plain function. It has to be
// cleared before each drawing, or rows of an earlier one would be read again.
std::string output;
void capture(int, int byte) { output.push_back(static_cast<char>(byte)); }

// The completion reply goes to descriptor 1; keep it out of the test's own output.
struct QuietStdout {
  int saved;
  QuietStdout() {
    // Text still buffered belongs to the test's real output, so it is flushed before descriptor 1
    // is pointed at /dev/null.
    std::fflush(stdout);
    // Keeps a second descriptor for the original output, which the destructor puts back on
    // descriptor 1.
    saved = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietStdout() {
    ::dup2(saved, 1);
    ::close(saved);
  }
};

struct CharDevice : ::testing::Test {
  // Draws on the device in window coordinates of [-1, 1] x [-1, 1]; rows from the top. 12 lines
  // of 30 columns give 10 rows of 29 cells.
  template <typename Draw>
  std::vector<std::string> run(PlotBuilder& b, Draw draw, int a = 12, int cols = 30) {
    output.clear();
    PlotDevice* d = char_device_create(b.plot, a, cols);
    // The window must be set before draw runs, because the callbacks turn window coordinates into
    // cells. The characters reach the output only in char_device_finish.
    d->set_window(d, -1, 1, -1, 1);
    draw(d);
    char_device_finish(d, capture, nullptr);
    std::vector<std::string> rows;
    std::size_t start = 1;  // after the leading newline
    EXPECT_EQ(output[0], '\n');
    while (start < output.size()) {
      std::size_t end = output.find('\n', start);
      rows.push_back(output.substr(start, end - start));
      start = end + 1;
    }
    return rows;
  }
};

// Collects which characters appear, not how often or where, so a test can state the full set it
// allows.
std::set<char> drawn(const std::vector<std::string>& rows) {
  std::set<char> chars;
  for (const std::string& r : rows) {
    for (char c : r) {
      if (c != ' ') chars.insert(c);
    }
  }
  return chars;
}

TEST_F(CharDevice, AxisLinesCrossInAPlus) {
  PlotBuilder b(2);
  b.frame({0, 1, 0, 1, 0, 0});
  std::vector<std::string> rows = run(b, [](PlotDevice* d) {
    d->axis_line(d, -1, 0, 1, 0, 0x22000000);
    d->axis_line(d, 0, -1, 0, 1, 0x22000000);
    // A tick mark only marks the axis it crosses; blank cells stay blank.
    d->axis_line(d, -0.5, -0.3, -0.5, 0.3, 0x12000000);
  });
  ASSERT_EQ(rows.size(), 10u);
  int pluses = 0;
  for (const std::string& r : rows) {
    ASSERT_EQ(r.size(), 29u);
    pluses += static_cast<int>(std::count(r.begin(), r.end(), '+'));
  }
  // One plus is the crossing of the two axes; the other is where the tick at x = -0.5 meets the
  // horizontal axis. The rest of the tick leaves no mark.
  EXPECT_EQ(pluses, 2);
  EXPECT_EQ(drawn(rows), (std::set<char>{'+', '-', '|'}));
  for (const std::string& r : rows) {
    if (r.find('-') == std::string::npos) continue;
    // A row with a dash belongs to the horizontal axis. A '|' in it would mean that one axis had
    // overwritten the other instead of forming a plus.
    EXPECT_EQ(r.find_first_not_of("-+ "), std::string::npos) << r;
  }
}

TEST_F(CharDevice, SlopeCharactersIn3D) {
  struct Case {
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*draw)(PlotDevice*);
    char shown;
  } cases[] = {
      {[](PlotDevice* d) { d->line(d, -0.8, 0, 0.8, 0, 0xff0000); }, '-'},
      {[](PlotDevice* d) { d->line(d, 0, -0.8, 0, 0.8, 0xff0000); }, '|'},
      {[](PlotDevice* d) { d->line(d, -0.1, -0.5, 0.1, 0.5, 0xff0000); }, '/'},
      {[](PlotDevice* d) { d->line(d, -0.1, 0.5, 0.1, -0.5, 0xff0000); }, '\\'},
      {[](PlotDevice* d) { d->point(d, 0.5, 0.5, 0xff0000); }, 'O'},
  };
  // The slanted lines span 0.2 by 1 in a window of 2 by 2, which is about 3 columns by 5 rows. The
  // builder is made for 3 dimensions because a 2-D line shows another character, such as the 'D'
  // in the next test.
  for (const Case& c : cases) {
    PlotBuilder b(3);
    b.frame();
    EXPECT_EQ(drawn(run(b, c.draw)), std::set<char>{c.shown});
  }
}

TEST_F(CharDevice, CellsOutsideTheGridAreNotWritten) {
  PlotBuilder b(2);
  b.frame({0, 1, 0, 1, 0, 0});
  // The first line reaches far past both sides and must be cut to the 29 cells of its row. The NaN
  // and infinite coordinates and the point at (5, 5) must add neither another full row nor another
  // character.
  std::vector<std::string> rows = run(b, [](PlotDevice* d) {
    d->line(d, -1e9, 0, 1e9, 0, 0x0000ff);
    d->line(d, NAN, 0, 1, 1, 0x0000ff);
    d->point(d, 5, 5, 0x0000ff);
    d->point(d, INFINITY, 0, 0x0000ff);
  });
  int full = 0;
  for (const std::string& r : rows) {
    if (r == std::string(29, 'D')) ++full;
  }
  EXPECT_EQ(full, 1);
  EXPECT_EQ(drawn(rows), std::set<char>{'D'});
}

TEST_F(CharDevice, LabelsAreClampedAndDrawnLast) {
  PlotBuilder b(2);
  b.frame({0, 1, 0, 1, 0, 0});
  std::vector<std::string> rows = run(b, [](PlotDevice* d) {
    d->text(d, 1, 0, "edge", 2, 0, 0);   // starts at the right edge: moved left
    d->text(d, 0, 5, "top", 0, 0, 0);    // above the grid: the top row
    d->line(d, -1, 0, 1, 0, 0xff0000);   // drawn before the labels although sent after
    // Starting from zeros makes the checks fail if the device leaves the results unset, since both
    // comparisons are strict.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    d->text_extent(d, 0, 0, "abcd", 2, 0, 0, &x1, &y1, &x2, &y2);
    EXPECT_LT(x1, x2);
    EXPECT_LT(y1, y2);
  });
  bool found_edge = false;
  for (const std::string& r : rows) {
    // A label of four characters moved fully inside a row of 29 cells takes columns 25 to 28. It
    // lies at the same height as the line, so finding it whole also shows that it was written over
    // the dashes.
    if (r.size() >= 4 && r.compare(r.size() - 4, 4, "edge") == 0) found_edge = true;
  }
  EXPECT_TRUE(found_edge);
  EXPECT_NE(rows[0].find("top"), std::string::npos);
}

TEST(CharDriver, AxisLabelsGoAndThreeDimensionalAxesAreOff) {
  for (int dimension : {2, 3}) {
    PlotBuilder b(dimension);
    b.frame();
    b.plot->options.axes_style = 4;
    // Labels are present beforehand, so the null pointer checked below must come from the driver.
    // It changes the caller's plot, and in 3-D it also turns style 4 into 1, which draws no axes.
    b.plot->options.axes_labels = b.make<PlotAxesLabels>();
    output.clear();
    {
      // The block ends before the checks so that descriptor 1 is restored and a failure message
      // can be seen.
      QuietStdout quiet;
      char_device_main("char", nullptr, nullptr, "", capture, dimension, b.plot, "terminal", 12, 30);
    }
    EXPECT_EQ(b.plot->options.axes_labels, nullptr);
    EXPECT_EQ(b.plot->options.axes_style, dimension == 3 ? 1 : 4);
  }
}

TEST_F(CharDevice, PolygonsAreRefused) {
  PlotBuilder b(2);
  b.frame();
  // An ordinary triangle with finite corners, so the refusal concerns polygons as such and not bad
  // coordinates.
  double xs[3] = {0, 1, 0}, ys[3] = {0, 0, 1};
  EXPECT_THROW(run(b, [&](PlotDevice* d) { d->polygon(d, 3, xs, ys, 0); }), PlotFatal);
}

}  // namespace
