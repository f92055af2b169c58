// The render entries: call order, frame_end stopping, windows per frame, the direct emitter and
// the hidden-surface stage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/clip.h"
#include "plot/render.h"
#include "tests/unit/plot/axes_fixture.h"

namespace {

using plot_test::PlotBuilder;
using plot_test::RecordingDevice;

// Renders whole plots on recording devices and compares the text of the device calls, which shows
// order, windows and counts together. This helper picks the 2-D or 3-D entry by the plot's
// dimension and returns every call the device has recorded, so each render needs a device of its
// own. Other tests feed the emitter directly, or run 3-D frames with polygons through the sweep,
// including one that is aborted midway.
std::vector<std::string> render(PlotBuilder& b, RecordingDevice& d) {
  if (b.plot->dimension == 3) {
    plot_render_3d(&b.arena, &d.device, b.plot);
  } else {
    plot_render_2d(&b.arena, &d.device, b.plot);
  }
  return d.recorder.calls;
}

std::vector<std::string> windows(const std::vector<std::string>& calls) {
  std::vector<std::string> w;
  for (const std::string& c : calls) {
    // rfind with position 0 can only match at the start, so this is a prefix test.
    if (c.rfind("window", 0) == 0) w.push_back(c);
  }
  return w;
}

// A 2-D frame of one curve, one points object and one text.
void simple_frame(PlotBuilder& b, PlotBox box) {
  b.frame(box);
  b.lists(PLOT_CURVES, {b.point(box.xmin, box.ymin), b.point(box.xmax, box.ymax)}, {{0, 1}});
  PlotObject* points = b.object(PLOT_POINTS);
  points->data.points.count = 1;
  points->data.points.points = b.points({b.point(box.xmin, box.ymax)});
  b.text_object("t", b.point(box.xmax, box.ymin));
}

TEST(Render, OneFrameInCallOrder) {
  PlotBuilder b(2);
  simple_frame(b, {0, 2, 0, 4, 0, 0});
  b.plot->options.axes_style = 1;
  RecordingDevice d;
  // The box 0..2 by 0..4 is mapped to -1..1 on both axes: the point (0, 4) arrives as (-1, 1) and
  // the text at (2, 0) as (1, -1).
  std::vector<std::string> expected = {"begin",          "window -1 1 -1 1", "line -1 -1 1 1",
                                       "point -1 1",     "text 1 -1 t",      "end 0"};
  EXPECT_EQ(render(b, d), expected);
}

TEST(Render, FrameEndZeroStops) {
  for (int dimension : {2, 3}) {
    PlotBuilder b(dimension);
    for (int k = 0; k < 3; ++k) simple_frame(b, {0, 1, 0, 1, 0, 1});
    RecordingDevice d;
    d.recorder.frame_end_result = 0;
    std::vector<std::string> calls = render(b, d);
    // A single begin shows that the second frame was never opened, not merely left empty.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "begin"), 1) << dimension;
    EXPECT_EQ(calls.back(), "end 1") << dimension;
  }
}

TEST(Render, EveryFrameItsOwnWindowUnderFlag2) {
  for (int dimension : {2, 3}) {
    for (int flag : {0, 2}) {
      PlotBuilder b(dimension);
      simple_frame(b, {0, 1, 0, 1, 0, 1});
      simple_frame(b, {0, 4, 0, 1, 0, 1});
      b.plot->frame_scaling = flag;
      // The plot's box covers both frames, so without the flag they share one window; with it, the
      // square frame and the 4 x 1 frame must differ.
      b.plot->box = {0, 4, 0, 1, 0, 1};
      b.plot->options.scaling = 1;  // constrained: the frames' shapes show in their windows
      RecordingDevice d;
      std::vector<std::string> w = windows(render(b, d));
      ASSERT_EQ(w.size(), 2u);
      if (flag == 2) {
        EXPECT_NE(w[0], w[1]) << dimension;
      } else {
        EXPECT_EQ(w[0], w[1]) << dimension;
      }
    }
  }
  // 2-D: each frame's own box, scaled by its larger half-extent.
  PlotBuilder b(2);
  simple_frame(b, {0, 1, 0, 1, 0, 0});
  simple_frame(b, {0, 4, 0, 1, 0, 0});
  b.plot->frame_scaling = 2;
  b.plot->options.scaling = 1;
  RecordingDevice d;
  std::vector<std::string> w = windows(render(b, d));
  // The first box has equal half-extents, which gives 1 and 1. The second has 2 and 0.5; divided
  // by the larger they become 1 and 0.25.
  EXPECT_EQ(w[0], "window -1 1 -1 1");
  EXPECT_EQ(w[1], "window -1 1 -0.25 0.25");
}

TEST(Render, EmitterOrderAndPolygonLimit) {
  PlotBuilder b(2);
  FramePrimitives p{};
  // Sized once up front, because the primitives keep pointers to its elements.
  std::vector<Vertex> vertices(200);
  for (int k = 0; k < 200; ++k) vertices[k] = {double(k), 0, 0, 0};
  PolygonPrimitive* big = plot_polygon_new(&b.arena, 200);
  big->count = 200;
  for (int k = 0; k < 200; ++k) big->vertices[k] = &vertices[k];
  PolygonPrimitive* small = plot_polygon_new(&b.arena, 3);
  small->count = 3;
  for (int k = 0; k < 3; ++k) small->vertices[k] = &vertices[k];
  // Lists are emitted from the head, so the small polygon comes out before the big one, and below
  // the line called second before first. The 200-vertex polygon is cut to 128.
  small->next = big;
  p.polygons = small;
  LinePrimitive second{}, first{};
  first = {{}, 0, &vertices[1], &vertices[2], nullptr, 0};
  second = {{}, 0, &vertices[3], &vertices[4], &first, 0};
  p.lines = &second;
  PointPrimitive point{&vertices[5], nullptr, 0};
  p.points = &point;
  TextPrimitive text{&vertices[6], nullptr, 0, 0, "x", 0};
  p.texts = &text;
  RecordingDevice d;
  emit_frame_primitives(&d.device, &p);
  std::vector<std::string> expected = {"polygon 3",  "polygon 128", "line 3 0 4 0",
                                       "line 1 0 2 0", "point 5 0",  "text 6 0 x"};
  EXPECT_EQ(d.recorder.calls, expected);
}

int count_prefix(const std::vector<std::string>& calls, const char* prefix) {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
    return c.rfind(prefix, 0) == 0;
  }));
}

TEST(Sweep, FramesWithPolygonsGoThroughTheSweep) {
  PlotBuilder b(3);
  b.frame();
  b.lists(PLOT_CURVES, {b.point(0, 0, 0), b.point(1, 1, 1)}, {{0, 1}});
  b.frame();
  b.grid(2, 2);
  RecordingDevice d;
  std::vector<std::string> calls = render(b, d);
  // The curve frame went through the emitter; the grid frame's two patches are seen from above
  // without overlap, so each comes out as one visible region, with its grid lines.
  EXPECT_EQ(count_prefix(calls, "polygon"), 2);
  // One line from the curve frame and the four edges of the 2 x 2 grid.
  EXPECT_EQ(count_prefix(calls, "line"), 1 + 4);
}

TEST(Sweep, HiddenStyleSendsOnlyLines) {
  PlotBuilder b(3);
  b.frame();
  b.grid(2, 2)->options.style = PLOT_STYLE_HIDDEN;
  RecordingDevice d;
  std::vector<std::string> calls = render(b, d);
  EXPECT_TRUE(d.recorder.polygon_sizes.empty());
  EXPECT_EQ(count_prefix(calls, "line"), 4);  // the grid lines
}

// A nonzero answer to the poll asks the sweep to stop.
int abort_answer(PlotDevice*) { return 1; }

TEST(Sweep, AnAbortedSweepStillGetsItsAxesAndFrameEnd) {
  PlotBuilder b(3);
  b.plot->options.axes_style = 3;
  b.frame();
  // 39 * 39 cells of two triangles make 3042 polygons, enough for the sweep to poll at least once.
  b.grid(40, 40);  // well over 4096 events
  plot_test::AxesDevice d;
  d.device->abort_poll = abort_answer;
  plot_render_3d(&b.arena, d.device, b.plot);
  EXPECT_EQ(d.axis_lines().size(), 3u);
  const std::vector<std::string>& calls = d.recorder.calls;
  EXPECT_EQ(calls.back(), "end 0");
  RecordingDevice full;
  PlotBuilder again(3);
  again.frame();
  again.grid(40, 40);
  // Fewer calls than a full render of the same grid show that the abort really cut the sweep
  // short.
  EXPECT_LT(calls.size(), render(again, full).size());
}

TEST(Render, AxesOfEachFrameUseItsOwnOrientation) {
  PlotBuilder b(3);
  b.plot->options.axes_style = 3;
  // The two frames differ only in the first orientation angle, so any difference between their
  // axes comes from it.
  for (double angle : {0.0, 90.0}) {
    PlotFrame* f = b.frame();
    f->options.orientation = b.make<PlotOrientation>();
    *f->options.orientation = {angle, 45, 1};
    b.lists(PLOT_CURVES, {b.point(0, 0, 0), b.point(1, 1, 1)}, {{0, 1}});
  }
  plot_test::AxesDevice d;
  plot_render_3d(&b.arena, d.device, b.plot);
  std::vector<plot_test::AxisLine> lines = d.axis_lines();
  ASSERT_EQ(lines.size(), 6u);  // three axes per frame
  EXPECT_FALSE(lines[0].x1 == lines[3].x1 && lines[0].y1 == lines[3].y1 &&
               lines[0].x2 == lines[3].x2 && lines[0].y2 == lines[3].y2);
}

}  // namespace
