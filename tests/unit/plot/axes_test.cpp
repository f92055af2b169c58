// Axes: label placement without collisions, 2-D and 3-D styles, and the view-box outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plot/axes.h"
#include "plot/render.h"
#include "tests/unit/plot/axes_fixture.h"

namespace {

using plot_test::AxesDevice;
using plot_test::AxisLine;
using plot_test::AxisText;
using plot_test::PlotBuilder;

// The dimension given to the PlotBuilder picks the renderer, so a test sets up its options first
// and then calls this once for either kind of plot.
void render(PlotBuilder& b, AxesDevice& d) {
  if (b.plot->dimension == 3) {
    plot_render_3d(&b.arena, d.device, b.plot);
  } else {
    plot_render_2d(&b.arena, d.device, b.plot);
  }
}

long count_of(const std::vector<std::string>& v, const std::string& s) {
  return std::count(v.begin(), v.end(), s);
}

// Gives the first text that matches, or null when it was not drawn. The pointer leads into the
// recorder's vector, so drawing more texts can invalidate it.
const AxisText* text_named(const AxesDevice& d, const std::string& s) {
  for (const AxisText& t : d.recorder.texts) {
    if (t.text == s) return &t;
  }
  return nullptr;
}

// Coordinates come out of scaling arithmetic, so they are compared with a tolerance instead of for
// equality.
bool vertical(const AxisLine& l) { return std::fabs(l.x1 - l.x2) < 1e-12; }
bool horizontal(const AxisLine& l) { return std::fabs(l.y1 - l.y2) < 1e-12; }

PlotAxesLabels* axis_labels(PlotBuilder& b, const char* x, const char* y, const char* z = "") {
  auto* labels = b.make<PlotAxesLabels>();
  *labels = {b.text(x), b.text(y), b.text(z)};
  return labels;
}

TEST(Axes2D, NormalAxesThroughTheOriginWithLabelsOnTheLongerSide) {
  // x from -1 to 4 maps onto [-1, 1] with centre 1.5 and scale 2.5; y from -1 to 1 is unchanged.
  PlotBuilder b(2);
  b.frame({-1, 4, -1, 1, 0, 0});
  b.plot->options.axes_labels = axis_labels(b, "x", "y");
  AxesDevice d;
  render(b, d);
  std::vector<AxisLine> axes = d.axis_lines();
  ASSERT_EQ(axes.size(), 2u);
  ASSERT_TRUE(vertical(axes[0]));  // the y axis first, at x = 0
  // The origin is off centre in this range: x = 0 maps to (0 - 1.5) / 2.5 = -0.6.
  EXPECT_NEAR(axes[0].x1, -0.6, 1e-12);
  ASSERT_TRUE(horizontal(axes[1]));
  EXPECT_NEAR(axes[1].y1, 0, 1e-12);
  // The x label sits below the middle of 0 to 4, the y label left of the middle of 0 to 1.
  const AxisText* x = text_named(d, "x");
  ASSERT_NE(x, nullptr);
  // The middle of 0 to 4 is 2, which maps to (2 - 1.5) / 2.5 = 0.2. The shorter side, -1 to 0,
  // gets no label.
  EXPECT_NEAR(x->x, 0.2, 1e-12);
  EXPECT_LT(x->y, 0);
  EXPECT_EQ(x->alignment, PLOT_ALIGN_BELOW);
  const AxisText* y = text_named(d, "y");
  ASSERT_NE(y, nullptr);
  EXPECT_NEAR(y->y, 0.5, 1e-12);
  EXPECT_LT(y->x, -0.6);
  EXPECT_EQ(y->alignment, PLOT_ALIGN_ENDS);
  // Tick labels -1 .. 4 on x and -1 .. 1 on y; ticks point away from the axes' crossing.
  for (const char* label : {"-1", "1", "2", "3", "4"}) EXPECT_NE(text_named(d, label), nullptr) << label;
  // The order of a tick's two ends matters here: the second end must lie below the first for a
  // tick on x, or to its left for one on y.
  for (const AxisLine& tick : d.tick_marks()) {
    EXPECT_TRUE(tick.y2 < tick.y1 || tick.x2 < tick.x1);
  }
}

// Both ranges have centre 3.5 and scale 1.5, so the minimum 2 maps to -1, where the axes cross.
// The whole range lies on one side of that crossing, which puts each label at the middle, 3.5,
// drawn at 0.
TEST(Axes2D, RangeWithoutZeroCrossesAtTheMinimum) {
  PlotBuilder b(2);
  b.frame({2, 5, 2, 5, 0, 0});
  b.plot->options.axes_style = 4;
  b.plot->options.axes_labels = axis_labels(b, "x", "y");
  AxesDevice d;
  render(b, d);
  std::vector<AxisLine> axes = d.axis_lines();
  ASSERT_EQ(axes.size(), 2u);
  EXPECT_NEAR(axes[0].x1, -1, 1e-12);
  EXPECT_NEAR(axes[1].y1, -1, 1e-12);
  EXPECT_NEAR(text_named(d, "x")->x, 0, 1e-12);
  EXPECT_NEAR(text_named(d, "y")->y, 0, 1e-12);
}

TEST(Axes2D, FrameDrawsTwoAxisLinesBoxFourNoneNothing) {
  struct Case {
    std::int32_t style;
    std::size_t lines;
  } cases[] = {{3, 2}, {2, 4}, {1, 0}};
  for (const Case& c : cases) {
    PlotBuilder b(2);
    b.frame({0, 1, 0, 1, 0, 0});
    b.plot->options.axes_style = c.style;
    AxesDevice d;
    render(b, d);
    EXPECT_EQ(d.axis_lines().size(), c.lines) << c.style;
    // Ticks must be missing exactly when the style is 1, so the frame and box styles fail here if
    // they draw lines without ticks.
    EXPECT_EQ(d.tick_marks().empty(), c.style == 1) << c.style;
  }
}

TEST(Axes2D, ColliderIsLeftOutButItsTickStays) {
  PlotBuilder b(2);
  b.frame({0, 4, 0, 1, 0, 0});
  b.plot->options.axes_style = 3;
  // On the range 0 to 4 these positions map to 0 and 0.005, while the label "2" alone is 0.05 wide
  // on this device, so the two labels must overlap. The one placed first is kept.
  double positions[2] = {2, 2.01};
  auto* given = b.make<PlotValueList>();
  *given = {PLOT_VALUES_GIVEN, 2, positions, nullptr};
  b.plot->options.axes_ticks = b.make<PlotAxesTicks>();
  b.plot->options.axes_ticks->x = given;
  AxesDevice d;
  render(b, d);
  std::vector<std::string> labels = d.labels();
  EXPECT_EQ(count_of(labels, "2"), 1);
  EXPECT_EQ(count_of(labels, "2.01"), 0);
  std::vector<AxisLine> ticks = d.tick_marks();
  // Ticks on the x axis are the vertical ones. The y axis has ticks of its own, which are
  // horizontal and must not enter the count.
  long x_ticks = std::count_if(ticks.begin(), ticks.end(), vertical);
  EXPECT_EQ(x_ticks, 2);
}

// Both axes have a tick at the crossing and would label it "0". With measured texts one of the two
// labels is dropped; without text_extent there is no box to test, so both stay.
TEST(Axes2D, OriginLabelCrossingAnAxisIsLeftOutUnlessUnmeasured) {
  for (bool measuring : {true, false}) {
    PlotBuilder b(2);
    b.frame({-1, 1, -1, 1, 0, 0});
    AxesDevice d(measuring);
    render(b, d);
    EXPECT_EQ(count_of(d.labels(), "0"), measuring ? 1 : 2) << measuring;
  }
}

TEST(Axes2D, DarkBackgroundColours) {
  PlotBuilder b(2);
  b.frame({-1, 1, -1, 1, 0, 0});
  AxesDevice d;
  d.device->background = 0;
  render(b, d);
  ASSERT_FALSE(d.recorder.texts.empty());
  for (const AxisText& t : d.recorder.texts) EXPECT_EQ(t.colour, 0xffffffu);
  // The top byte of a line's colour tells axis lines from tick marks, so it is masked off before
  // the comparison. Texts carry no such mark and are compared whole.
  for (const AxisLine& l : d.recorder.lines) EXPECT_EQ(l.colour & 0xffffff, 0xffffffu);
}

TEST(Axis, ShortAxisKeepsItsLineAndLabelButNoTicks) {
  PlotBuilder b(2);
  AxesDevice d;
  // Calling draw_axis directly means doing the renderer's part by hand: axes_begin first, then the
  // extent, then the drawing, and axes_end last.
  axes_begin(&b.arena, 0, 0);
  plot_axes_set_extent(1, 1);
  // The axis runs from x = 0 to 0.05 only, too short for ticks, yet its line and its label must
  // still appear.
  draw_axis(&b.arena, d.device, b.plot, {0, 0}, {0.05, 0}, nullptr, 0, 10, "short", nullptr, 0.5,
            false, {0, 1}, {0, 0});
  axes_end();
  EXPECT_EQ(d.axis_lines().size(), 1u);
  EXPECT_TRUE(d.tick_marks().empty());
  EXPECT_EQ(d.labels(), std::vector<std::string>{"short"});
}

TEST(Axis, LabelThatCollidesEverywhereIsNotDrawn) {
  PlotBuilder b(2);
  AxesDevice d;
  axes_begin(&b.arena, 0, 0);
  plot_axes_set_extent(2, 2);
  // Reserves an area far larger than the drawing, so every place tried for a label overlaps it. It
  // is added between axes_begin and draw_axis so that it already counts when the labels are
  // placed.
  add_rectangle(-100, -100, 100, 100);
  draw_axis(&b.arena, d.device, b.plot, {-1, 0}, {1, 0}, nullptr, 0, 1, "lost", nullptr, 0.5,
            false, {0, 1}, {0, 0});
  axes_end();
  EXPECT_TRUE(d.labels().empty());
  EXPECT_EQ(d.tick_marks().size(), 6u);  // 0, 0.2, ... 1: the ticks stay
}

// A cube seen from the default direction: three faces toward the viewer, none of whose edges
// reaches the corner farthest away.
struct Cube : ::testing::Test {
  PlotBuilder b{3};
  ViewMatrix matrix;
  int farthest = 0;
  Vertex corners[8];
  // Puts the eight corners through the plot's own view transform, so the tests can compare
  // recorded line ends with projected positions.
  void SetUp() override {
    b.frame({-1, 1, -1, 1, -1, 1});
    view_transform_3d(b.plot, b.plot->first_frame, &matrix, nullptr);
    for (int c = 0; c < 8; ++c) {
      // The bits of the index choose the signs of x, y and z: corner 5 is binary 101, which gives
      // (1, -1, 1).
      corners[c] = {(c & 1) ? 1.0 : -1.0, (c & 2) ? 1.0 : -1.0, (c & 4) ? 1.0 : -1.0, 0};
      transform_point(&matrix, &corners[c]);
      // The greatest transformed z counts as farthest. The corner compared against has an index no
      // higher than c, so it is already transformed.
      if (corners[c].z > corners[farthest].z) farthest = c;
    }
  }
  // Recorded lines have no depth, so the match is on projected x and y, and either end of the line
  // may be the one that touches.
  bool touches_farthest(const AxisLine& l) const {
    auto at = [&](double x, double y) {
      return std::fabs(x - corners[farthest].x) < 1e-9 && std::fabs(y - corners[farthest].y) < 1e-9;
    };
    return at(l.x1, l.y1) || at(l.x2, l.y2);
  }
};

TEST_F(Cube, ViewBoxDrawsTheEdgesOfThreeFaces) {
  AxesDevice d;
  draw_view_box(b.plot, b.plot->first_frame, &matrix, d.device);
  // Three faces of four edges make 12 lines. The three edges shared by two of these faces are
  // drawn twice, so they stand for 9 different edges.
  ASSERT_EQ(d.recorder.lines.size(), 12u);
  for (const AxisLine& l : d.recorder.lines) {
    EXPECT_EQ(l.colour, 0u);
    EXPECT_FALSE(touches_farthest(l));
  }
}

TEST_F(Cube, BoxAxesOnVisibleEdgesEachDrawnOnce) {
  AxesDevice d;
  // This plot has the same frame and the same default direction as the fixture's, so the farthest
  // corner found in SetUp holds for it too.
  PlotBuilder c(3);
  c.frame({-1, 1, -1, 1, -1, 1});
  c.plot->options.axes_style = 2;
  c.plot->options.axes_labels = axis_labels(c, "x", "y", "z");
  render(c, d);
  // The nine visible edges, three of them axes with one label each.
  std::vector<AxisLine> lines = d.axis_lines();
  EXPECT_EQ(lines.size(), 9u);
  for (const AxisLine& l : lines) EXPECT_FALSE(touches_farthest(l));
  for (const char* label : {"x", "y", "z"}) EXPECT_EQ(count_of(d.labels(), label), 1) << label;
}

// Which box edges carry the axes depends on the direction of view, so several orientations are
// tried, negative angles and one above 180 among them.
TEST(Axes3D, FramedAxesMeetAtTheLowerEndOfZFromAnyDirection) {
  for (auto [a1, a2] : {std::pair{45.0, 45.0}, {120.0, 30.0}, {-60.0, 75.0}, {70.0, 200.0}, {10.0, -100.0}}) {
    PlotBuilder b(3);
    b.frame({-1, 1, -1, 1, -1, 1});
    b.plot->options.axes_style = 3;
    b.plot->options.orientation = b.make<PlotOrientation>();
    *b.plot->options.orientation = {a1, a2, 1};
    AxesDevice d;
    render(b, d);
    std::vector<AxisLine> lines = d.axis_lines();
    ASSERT_EQ(lines.size(), 3u) << a1 << " " << a2;
    const AxisLine& z = lines[0];  // drawn first, from its lower end
    for (int k = 1; k < 3; ++k) {
      // An axis may be drawn toward the shared corner or away from it, so either of its ends may
      // be the one that meets the lower end of z.
      bool meets = (std::fabs(lines[k].x1 - z.x1) < 1e-9 && std::fabs(lines[k].y1 - z.y1) < 1e-9) ||
                   (std::fabs(lines[k].x2 - z.x1) < 1e-9 && std::fabs(lines[k].y2 - z.y1) < 1e-9);
      EXPECT_TRUE(meets) << a1 << " " << a2 << " axis " << k;
    }
  }
}

TEST(Axes3D, NormalAxesThroughTheOriginLabelItOnce) {
  PlotBuilder b(3);
  b.frame({-1, 1, -1, 1, -1, 1});
  b.plot->options.axes_style = 4;
  // Without measuring, no label can be lost to a collision, so the single "0" shows that the axes
  // themselves label the origin once. The "1" appears three times, at the upper end of each axis.
  AxesDevice d(false);
  render(b, d);
  EXPECT_EQ(d.axis_lines().size(), 3u);
  EXPECT_EQ(count_of(d.labels(), "0"), 1);
  EXPECT_EQ(count_of(d.labels(), "1"), 3);
}

TEST(Axes3D, NoStyleOrNoneDrawsNothing) {
  // Labels are supplied on purpose: with these styles even they must not be drawn.
  for (std::int32_t style : {0, 1}) {
    PlotBuilder b(3);
    b.frame({-1, 1, -1, 1, -1, 1});
    b.plot->options.axes_style = style;
    b.plot->options.axes_labels = axis_labels(b, "x", "y", "z");
    AxesDevice d;
    render(b, d);
    EXPECT_TRUE(d.recorder.lines.empty());
    EXPECT_TRUE(d.recorder.texts.empty());
  }
}

TEST(Axes3D, PerspectiveAxesFollowTheProjectedBox) {
  PlotBuilder b(3);
  b.frame({-1, 1, -1, 1, -1, 1});
  b.plot->options.axes_style = 3;
  b.plot->options.projection_kind = 2;
  ViewMatrix matrix;
  // Computed after the projection is set, since the matrix depends on the options; the renderer
  // then works from the same plot and the same view.
  view_transform_3d(b.plot, b.plot->first_frame, &matrix, nullptr);
  // Guards the test itself: a zero here would mean no perspective term in this entry, and the
  // check below would then say nothing about perspective.
  ASSERT_NE(matrix.m[0][3], 0);
  AxesDevice d;
  render(b, d);
  // Every axis end is a projected corner of the box.
  for (const AxisLine& l : d.axis_lines()) {
    for (auto [x, y] : {std::pair{l.x1, l.y1}, std::pair{l.x2, l.y2}}) {
      bool corner = false;
      for (int c = 0; c < 8; ++c) {
        Vertex v = {(c & 1) ? 1.0 : -1.0, (c & 2) ? 1.0 : -1.0, (c & 4) ? 1.0 : -1.0, 0};
        transform_point(&matrix, &v);
        if (std::fabs(v.x - x) < 1e-9 && std::fabs(v.y - y) < 1e-9) corner = true;
      }
      EXPECT_TRUE(corner);
    }
  }
}

}  // namespace
