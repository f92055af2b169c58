// View transforms, view-box clipping and colour schemes.
#include <gtest/gtest.h>

#include <cmath>

#include "plot/clip.h"
#include "plot/colour.h"
#include "plot/limits.h"
#include "plot/render.h"
#include "plot/view.h"
#include "tests/unit/plot/plot_fixture.h"

namespace {

using plot_test::PlotBuilder;

// Checks the steps that take plot objects to the screen: choosing a view box and scaling it,
// cutting primitives at that box, and giving them colours. Each test builds a small plot with
// PlotBuilder, changes its options and calls the functions directly. Clipping and colours both
// need a set-up call first: clip_begin before the clip functions, and colour_select to fill the
// scheme that plot_colour_of reads. One test runs plot_to_primitives to see the clipping at work
// inside the whole conversion.
bool finite_box(const ViewBox& b) {
  for (double v : {b.xmin, b.ymin, b.zmin, b.xmax, b.ymax, b.zmax}) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// The vertices are taken by value, because transform_point writes its result back into the vertex
// it is given.
double distance(const ViewMatrix& m, Vertex a, Vertex b) {
  transform_point(&m, &a);
  transform_point(&m, &b);
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST(View, DegenerateBoxesStayFinite) {
  struct Case {
    const char* what;
    PlotBox box;
    // A zero extent is replaced by a tiny one, so the scale stays finite: 1e-6 of the x extent 2
    // for the flat surface, which gives 1e6, and 1e-6 itself for the single point, which gives
    // 2e6.
    double z_scale;  // 2 / ez after the zero-extent rule, unconstrained
  } cases[] = {
      {"flat surface", {0, 2, 0, 1, 5, 5}, 2 / (2 * 1e-6)},
      {"single point", {3, 3, 3, 3, 3, 3}, 2 / 1e-6},
  };
  for (const Case& c : cases) {
    PlotBuilder b(3);
    b.frame(c.box);
    ViewMatrix m;
    ViewBox window;
    view_transform_3d(b.plot, b.plot->first_frame, &m, &window);
    EXPECT_TRUE(finite_box(window)) << c.what;
    for (auto& row : m.m) {
      for (double v : row) EXPECT_TRUE(std::isfinite(v)) << c.what;
    }
    // A unit step in z becomes 2 / ez in length: rotations and the flip keep lengths.
    EXPECT_NEAR(distance(m, {0, 0, 0, 0}, {0, 0, 1e-9, 0}) / 1e-9, c.z_scale, c.z_scale * 1e-6)
        << c.what;
  }
}

TEST(View, DefaultOrientationIsOrthogonalAtFortyFive) {
  PlotBuilder b(3);
  b.frame({0, 1, 0, 1, 0, 1});
  ViewMatrix m;
  view_transform_3d(b.plot, b.plot->first_frame, &m, nullptr);
  // A zero here means no perspective; the perspective projection below makes it positive.
  EXPECT_EQ(m.m[0][3], 0);
  auto* given = b.make<PlotOrientation>();
  *given = {45, 45, 1};
  b.plot->options.orientation = given;
  ViewMatrix same;
  view_transform_3d(b.plot, b.plot->first_frame, &same, nullptr);
  for (int i = 0; i < 4; ++i) {
    // Compared exactly, so the default orientation has to go through the same arithmetic as a
    // given 45, 45.
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], same.m[i][j]);
  }
  b.plot->options.projection_kind = 2;
  view_transform_3d(b.plot, b.plot->first_frame, &same, nullptr);
  EXPECT_GT(same.m[0][3], 0);
  // The nearest corner of the box has depth 0 and depth grows away from the viewer.
  b.plot->options.projection_kind = 0;
  ViewBox window;
  view_transform_3d(b.plot, b.plot->first_frame, &m, &window);
  EXPECT_NEAR(window.zmin, 0, 1e-12);
  EXPECT_GT(window.zmax, 0);
}

TEST(View, ConstrainedScalingIn3D) {
  PlotBuilder b(3);
  b.frame({0, 10, 0, 1, 0, 1});
  b.plot->options.scaling = 1;
  ViewMatrix m;
  view_transform_3d(b.plot, b.plot->first_frame, &m, nullptr);
  // The largest extent, 10, sets one scale of 2 / 10 = 0.2 for all the axes: 10 units in x become
  // 2, and one unit in y or z becomes 0.2.
  EXPECT_NEAR(distance(m, {0, 0, 0, 0}, {10, 0, 0, 0}), 2, 1e-12);
  EXPECT_NEAR(distance(m, {0, 0, 0, 0}, {0, 1, 0, 0}), 0.2, 1e-12);
  EXPECT_NEAR(distance(m, {0, 0, 0, 0}, {0, 0, 1, 0}), 0.2, 1e-12);
}

TEST(View, TwoDimensionalScales) {
  struct Case {
    PlotBox box;
    int scaling;
    // The centre, then half the extent on each axis: 0 to 4 gives centre 2 and scale 2. With both
    // extents zero the scales are 1.
    ViewMapping mapping;
  } cases[] = {
      {{0, 4, 1, 1, 0, 0}, 0, {2, 1, 2, 2}},       // zero height: equal scales
      {{5, 5, 7, 7, 0, 0}, 0, {5, 7, 1, 1}},       // a single point
      {{0, 4, 0, 2, 0, 0}, 0, {2, 1, 2, 1}},
      {{0, 4, 0, 2, 0, 0}, 1, {2, 1, 2, 2}},       // constrained: the larger of the two
  };
  for (const Case& c : cases) {
    PlotBuilder b(2);
    b.frame(c.box);
    b.plot->options.scaling = c.scaling;
    ViewMapping m;
    ViewBox window;
    view_transform_2d(b.plot, b.plot->first_frame, &m, &window);
    EXPECT_EQ(m.cx, c.mapping.cx);
    EXPECT_EQ(m.cy, c.mapping.cy);
    EXPECT_EQ(m.sx, c.mapping.sx);
    EXPECT_EQ(m.sy, c.mapping.sy);
    EXPECT_TRUE(finite_box(window));
  }
}

TEST(View, ViewBoxChoice) {
  PlotBuilder b(2);
  PlotFrame* f1 = b.frame({0, 1, 0, 1, 0, 0});
  PlotFrame* f2 = b.frame({2, 3, -1, 0, 0, 0});
  ViewBox box;
  frame_view_box(b.plot, f1, &box);  // several frames: the union of their boxes
  EXPECT_EQ(box.xmin, 0);
  EXPECT_EQ(box.xmax, 3);
  EXPECT_EQ(box.ymin, -1);
  f2->options.view = b.view(10, 10, 0, 11, 11, 0);
  frame_view_box(b.plot, f1, &box);
  // The view set on f2 reaches f1 too, since the frames still share one box.
  EXPECT_EQ(box.xmax, 11);
  // With this scaling each frame stands alone: f1 returns to its own box, ending at 1, while f2
  // keeps its view, ending at 11.
  b.plot->frame_scaling = 2;
  frame_view_box(b.plot, f1, &box);
  EXPECT_EQ(box.xmax, 1);
  frame_view_box(b.plot, f2, &box);
  EXPECT_EQ(box.xmax, 11);
  // A view on the plot comes before the frames' own boxes, even with the separate scaling still
  // on.
  b.plot->options.view = b.view(-5, -5, -5, 5, 5, 5);
  frame_view_box(b.plot, f1, &box);
  EXPECT_EQ(box.xmax, 5);
  EXPECT_EQ(box.zmax, 0);  // no z pair in 2-D
}

// Clipping against the view box [0, 1]^3 (in 2-D the z planes are skipped).
struct Clipping : ::testing::Test {
  PlotBuilder b{3};
  FramePrimitives primitives{};
  PlotFrame* frame = nullptr;
  // Every test calls this first. The view must be on the frame before clip_begin, and TearDown
  // hands the same frame to clip_end.
  void begin(int dimension) {
    b.plot->dimension = dimension;
    frame = b.frame();
    frame->options.view = b.view(0, 0, 0, 1, 1, 1);
    clip_begin(b.plot, frame, &primitives, &b.arena);
  }
  void TearDown() override { clip_end(b.plot, frame, &primitives, &b.arena); }
  Vertex* v(double x, double y, double z, std::uint32_t colour = 0) {
    auto* p = b.make<Vertex>();
    *p = {x, y, z, colour};
    return p;
  }
  LinePrimitive* line(Vertex* a, Vertex* z) {
    auto* l = b.make<LinePrimitive>();
    l->first = a;
    l->second = z;
    return l;
  }
  // The new record is made with room for all the vertices; count doubles as the write index, so it
  // has to start at 0.
  PolygonPrimitive* polygon(std::initializer_list<Vertex*> vs) {
    PolygonPrimitive* p = plot_polygon_new(&b.arena, static_cast<std::int32_t>(vs.size()));
    for (Vertex* x : vs) p->vertices[p->count++] = x;
    return p;
  }
};

TEST_F(Clipping, Points) {
  begin(3);
  EXPECT_NE(clip_point(v(1, 0, 0.5)), nullptr);  // the boundary is inside
  EXPECT_EQ(clip_point(v(1.01, 0.5, 0.5)), nullptr);
  EXPECT_EQ(clip_point(v(0.5, 0.5, -0.1)), nullptr);
}

// The ends in the last case lie outside different planes, so no single plane rejects the line. At
// x 0 it is already at y 1.83, above the box, and nothing remains.
TEST_F(Clipping, Lines) {
  begin(3);
  EXPECT_EQ(clip_line(line(v(2, 0, 0), v(3, 1, 1)), &b.arena), nullptr);
  Vertex* a = v(0.5, 0.5, 0.5);
  LinePrimitive* inside = line(a, v(0.6, 0.6, 0.6));
  // A line wholly inside comes back as the same record with its own vertices, so nothing is
  // allocated for it.
  EXPECT_EQ(clip_line(inside, &b.arena), inside);
  EXPECT_EQ(inside->first, a);
  // Through two faces: the middle part with two new vertices, each with its end's colour.
  LinePrimitive* across = line(v(-1, 0.5, 0.5, 1), v(2, 0.5, 0.5, 2));
  Vertex* old_first = across->first;
  // The record is reused but its ends are replaced: x runs from -1 to 2, and the cuts fall at one
  // third and two thirds of the way, at 0 and 1.
  ASSERT_EQ(clip_line(across, &b.arena), across);
  EXPECT_NE(across->first, old_first);
  EXPECT_DOUBLE_EQ(across->first->x, 0);
  EXPECT_DOUBLE_EQ(across->second->x, 1);
  EXPECT_EQ(across->first->colour, 1u);
  EXPECT_EQ(across->second->colour, 2u);
  // Outside two different planes without meeting the box.
  EXPECT_EQ(clip_line(line(v(-1, 0.5, 0.5), v(0.5, 2.5, 0.5)), &b.arena), nullptr);
}

TEST_F(Clipping, Polygons) {
  begin(3);
  PolygonPrimitive* inside = polygon({v(0.1, 0.1, 0.5), v(0.9, 0.1, 0.5), v(0.5, 0.9, 0.5)});
  Vertex* first = inside->vertices[0];
  EXPECT_EQ(clip_polygon(inside, &b.arena), inside);
  EXPECT_EQ(inside->vertices[0], first);
  // One vertex cut off by one plane: a quadrilateral, in a new record with room for four.
  PolygonPrimitive* tri = polygon({v(0.2, 0.2, 0.5), v(1.5, 0.5, 0.5), v(0.2, 0.8, 0.5)});
  tri->colour = 7;
  // The two edges at the lost vertex cross x = 1 at y 0.385 and 0.615, so three vertices less one
  // plus two make four. The colour must be carried over to the new record.
  PolygonPrimitive* quad = clip_polygon(tri, &b.arena);
  ASSERT_NE(quad, nullptr);
  ASSERT_EQ(quad->count, 4);
  EXPECT_EQ(quad->colour, 7u);
  for (int k = 0; k < 4; ++k) EXPECT_LE(quad->vertices[k]->x, 1.0);
  EXPECT_EQ(clip_polygon(polygon({v(2, 2, 2), v(3, 2, 2), v(2, 3, 2)}), &b.arena), nullptr);
}

// The view still has z from 0 to 1, yet depths of 9 and -9 pass once the dimension is 2.
TEST_F(Clipping, TwoDimensionsIgnoreZ) {
  begin(2);
  EXPECT_NE(clip_point(v(0.5, 0.5, 9)), nullptr);
  LinePrimitive* l = line(v(0.2, 0.2, -9), v(0.8, 0.8, 9));
  EXPECT_EQ(clip_line(l, &b.arena), l);
}

TEST(ClipFrames, OnlyUnderAView) {
  PlotBuilder b(2);
  b.frame({0, 1, 0, 1, 0, 0});
  b.lists(PLOT_CURVES, {b.point(-1, 0.5), b.point(2, 0.5)}, {{0, 1}});
  FramePrimitives* p = plot_to_primitives(b.plot, &b.arena, false);
  // Without a view the curve keeps its end at -1, outside the range 0 to 1 of the frame's box.
  EXPECT_DOUBLE_EQ(p->lines->first->x, -1);
  EXPECT_EQ(p->pools->next, nullptr);
  b.plot->options.view = b.view(0, 0, 0, 1, 1, 0);
  p = plot_to_primitives(b.plot, &b.arena, false);
  EXPECT_DOUBLE_EQ(p->lines->first->x, 0);
  EXPECT_DOUBLE_EQ(p->lines->second->x, 1);
  // The created vertices make one more pool.
  ASSERT_NE(p->pools->next, nullptr);
  // One new vertex for each of the two cut ends.
  EXPECT_EQ(p->pools->next->count, 2);
  // A frame with a view and no objects ends with one empty pool.
  PlotBuilder empty(3);
  empty.frame()->options.view = empty.view(0, 0, 0, 1, 1, 1);
  p = plot_to_primitives(empty.plot, &empty.arena, false);
  ASSERT_NE(p->pools, nullptr);
  EXPECT_EQ(p->pools->count, 0);
  EXPECT_EQ(p->pools->next, nullptr);
}

struct Colours : ::testing::Test {
  PlotBuilder b{3};
  ColourScheme scheme{};
  void select(PlotColour* spec, PlotBox box = {0, 1, 0, 1, 0, 1}, bool dark = false) {
    // The frame is made by the first call in a test, and later calls ignore their box argument.
    if (b.plot->first_frame == nullptr) b.frame(box);
    colour_select(b.plot, b.plot->first_frame, spec, dark, &scheme);
  }
  std::uint32_t at_z(double z, int use = COLOUR_USE_POINT) {
    return plot_colour_of(&scheme, 0, 0, z, 0, use);
  }
};

TEST_F(Colours, HueAndGreyByHeight) {
  select(b.colour(PLOT_COLOUR_ZHUE));
  // Channels are cut, not rounded: a saturation of 0.9 leaves 25.5 for the lowest one, which
  // becomes 25, or 0x19.
  EXPECT_EQ(at_z(0), hsv_to_rgb(310, 0.9, 1));
  EXPECT_EQ(at_z(0), 0xff19d8u);
  EXPECT_EQ(at_z(0.5), hsv_to_rgb(155, 0.9, 1));
  EXPECT_EQ(at_z(0.5), 0x19ff9fu);
  // The top of the range wraps round to the bottom, so z 1 has the colour of z 0.
  EXPECT_EQ(at_z(1), 0xff19d8u);
  select(b.colour(PLOT_COLOUR_ZGREY));
  EXPECT_EQ(at_z(1), 0x4b4b4bu);
  // Just below the top the grey is almost white, while the top itself drops to the dark 0x4b.
  EXPECT_EQ(at_z(0.9999), 0xfefefeu);
}

TEST_F(Colours, FlatBoxStaysFinite) {
  select(b.colour(PLOT_COLOUR_Z), {0, 1, 0, 1, 2, 2});
  // The height range is 2 to 2, so dz has to be kept above zero for colours by height to stay
  // finite.
  EXPECT_GT(scheme.dz, 0);
  // Finite, and the same for every call.
  EXPECT_EQ(at_z(2), at_z(2));
  EXPECT_EQ(at_z(2), 95u << 16 | 255u);
}

TEST_F(Colours, DefaultsByUseAndBackground) {
  select(nullptr);
  EXPECT_EQ(at_z(0, COLOUR_USE_POLYGON), PLOT_WHITE);
  EXPECT_EQ(at_z(0, COLOUR_USE_LINE), PLOT_BLACK);
  EXPECT_EQ(at_z(0, COLOUR_USE_POINT), PLOT_BLACK);
  // The empty box has no effect here, since the frame exists already; only the dark background
  // changes the defaults.
  select(b.colour(PLOT_COLOUR_NONE), {}, true);
  EXPECT_EQ(at_z(0, COLOUR_USE_LINE), PLOT_WHITE);
  EXPECT_EQ(at_z(0, COLOUR_USE_TEXT), PLOT_WHITE);
}

TEST_F(Colours, GivenEntries) {
  select(b.colour(PLOT_COLOUR_RGB, {1, 0, 0}));
  // A single entry serves every index, here 5.
  EXPECT_EQ(plot_colour_of(&scheme, 0, 0, 0, 5, 0), 0xff0000u);
  select(b.colour(PLOT_COLOUR_RGB, {1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(plot_colour_of(&scheme, 0, 0, 0, 0, 0), 0xff0000u);
  EXPECT_EQ(plot_colour_of(&scheme, 0, 0, 0, 1, 0), 0x00ff00u);
  EXPECT_EQ(plot_colour_of(&scheme, 0, 0, 0, 2, 0), 0xff0000u);  // past the data: entry 0
  select(b.colour(PLOT_COLOUR_HSV, {0.5, 1, 1}));
  // The hue is given as a fraction of a full turn: 0.5 is 180 degrees, cyan.
  EXPECT_EQ(plot_colour_of(&scheme, 0, 0, 0, 0, 0), 0x00ffffu);
  select(b.colour(PLOT_COLOUR_RGB, {2, -1, 0.5}));  // out of range data saturates
  // 2 is held to 1 and -1 to 0, while 0.5 gives 127.5, cut to 127 or 0x7f.
  EXPECT_EQ(plot_colour_of(&scheme, 0, 0, 0, 0, 0), 0xff007fu);
  select(b.colour(PLOT_COLOUR_XY));
  EXPECT_EQ(plot_colour_of(&scheme, 1, 1, 0, 0, 0), 220u << 16 | 255u << 8 | 235u);
}

TEST(Hsv, Sectors) {
  EXPECT_EQ(hsv_to_rgb(0, 1, 1), 0xff0000u);
  EXPECT_EQ(hsv_to_rgb(120, 1, 1), 0x00ff00u);
  EXPECT_EQ(hsv_to_rgb(240, 1, 1), 0x0000ffu);
  EXPECT_EQ(hsv_to_rgb(-120, 1, 1), 0x0000ffu);
  // Hues wrap in both directions: 780 less two turns is 60, yellow, just as -120 above equals 240.
  EXPECT_EQ(hsv_to_rgb(720 + 60, 1, 1), 0xffff00u);
  // Only repeatability is asked of a NaN hue, not a particular colour.
  EXPECT_EQ(hsv_to_rgb(NAN, 1, 1), hsv_to_rgb(NAN, 1, 1));
}

}  // namespace
