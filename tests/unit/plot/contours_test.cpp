// Contour lines: the segments of one triangle, vertex pools of long passes, colours of cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plot/colour.h"
#include "plot/render.h"
#include "tests/unit/plot/plot_fixture.h"

namespace {

using plot_test::PlotBuilder;

// The kind marks the levels as listed one by one, so count must match the length of values.
PlotValueList* levels(PlotBuilder& b, std::initializer_list<double> values) {
  auto* list = b.make<PlotValueList>();
  list->kind = PLOT_VALUES_GIVEN;
  list->count = static_cast<std::int32_t>(values.size());
  list->values = b.make<double>(values.size());
  std::size_t i = 0;
  for (double v : values) list->values[i++] = v;
  return list;
}

// Turns each line into text such as "0,0-0,1", in the order of the primitive list; callers that
// compare whole sets must sort first.
std::vector<std::string> segments(const FramePrimitives* p) {
  std::vector<std::string> out;
  for (const LinePrimitive* l = p->lines; l != nullptr; l = l->next) {
    std::string a = plot_test::format("%g,%g", l->first->x, l->first->y);
    std::string b = plot_test::format("%g,%g", l->second->x, l->second->y);
    // Puts the end with the smaller text first, so a line drawn from 0,1 to 0,0 gives the same
    // string as one drawn the other way.
    out.push_back(a < b ? a + "-" + b : b + "-" + a);
  }
  return out;
}

// Each z belongs to the vertex of the same index in (0,0), (1,0), (0,1). For {0, 2, 2} at 1, both
// edges leaving vertex 0 cross halfway, at (0.5,0) and (0,0.5). For {1, 0, 2} at 1, the line runs
// from vertex 0 to the point halfway between (1,0) and (0,1).
TEST(Contours, SegmentsOfOneTriangle) {
  struct Case {
    double z[3];
    double level;
    std::vector<std::string> segments;
  } cases[] = {
      // Flat at the level: its three edges.
      {{1, 1, 1}, 1, {"0,1-1,0", "0,0-0,1", "0,0-1,0"}},
      // Two on the level: the edge between them, whichever vertex is the odd one.
      {{1, 1, 2}, 1, {"0,0-1,0"}},
      {{1, 0, 1}, 1, {"0,0-0,1"}},
      {{3, 1, 1}, 1, {"0,1-1,0"}},
      // One on the level, the others on opposite sides: to the middle of the opposite edge.
      {{1, 0, 2}, 1, {"0,0-0.5,0.5"}},
      // One on the level, the others on one side; a level outside the range.
      {{1, 2, 3}, 1, {}},
      {{1, 2, 3}, 5, {}},
      // One vertex apart: between the crossings on its two edges.
      {{0, 2, 2}, 1, {"0,0.5-0.5,0"}},
  };
  for (const Case& c : cases) {
    PlotBuilder b(3);
    // The z range holds the vertices of every case, so nothing is lost to clipping; only the level
    // 5 lies outside it.
    b.frame({0, 1, 0, 1, 0, 3});
    PlotObject* o = b.lists(PLOT_POLYGONS,
                            {b.point(0, 0, c.z[0]), b.point(1, 0, c.z[1]), b.point(0, 1, c.z[2])},
                            {{0, 1, 2}});
    o->options.style = PLOT_STYLE_CONTOUR;
    o->options.contours = levels(b, {c.level});
    FramePrimitives* p = plot_to_primitives(b.plot, &b.arena, false);
    std::vector<std::string> got = segments(p);
    std::sort(got.begin(), got.end());
    // Both lists are sorted because the order in which a triangle yields its segments is not part
    // of the test; the copy is needed because c is const.
    std::vector<std::string> want = c.segments;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.z[0] << " " << c.z[1] << " " << c.z[2] << " at " << c.level;
    for (const LinePrimitive* l = p->lines; l != nullptr; l = l->next) {
      // Compared exactly: both ends must carry the level itself, not a z interpolated along an
      // edge, which could be off by rounding.
      EXPECT_EQ(l->first->z, c.level);
      EXPECT_EQ(l->second->z, c.level);
    }
  }
}

TEST(Contours, LongPassesGetPoolsOfAtMost999Vertices) {
  PlotBuilder b(3);
  b.frame({0, 1, 0, 1, 0, 100});
  PlotObject* o = b.grid(20, 20, {0, 1, 0, 1, 0, 100});
  // Row plus column gives a sloping plane from 0 to 38 * 2.6 = 98.8, which stays inside the
  // frame's 0 to 100, so the levels cut it in long diagonal lines.
  for (std::int32_t k = 0; k < 400; ++k) o->data.grid.values[k] = (k / 20 + k % 20) * 2.6;
  o->options.style = PLOT_STYLE_CONTOUR;
  o->options.contours = b.make<PlotValueList>();
  *o->options.contours = {PLOT_VALUES_COUNT, 40, nullptr, nullptr};
  FramePrimitives* p = plot_to_primitives(b.plot, &b.arena, false);
  // At two vertices a line, 501 lines already need 1002, more than one pool of 999 can hold.
  // Without this check the pool tests below could fail merely because the scene was too small.
  ASSERT_GT(p->line_count, 500);
  int pools = 0;
  std::int64_t vertices = 0;
  for (const VertexPool* pool = p->pools; pool != nullptr; pool = pool->next) {
    ++pools;
    EXPECT_LE(pool->count, 999);
    vertices += pool->count;
  }
  EXPECT_GT(pools, 1);
  // Two vertices for each line, so lines share none, not even where they meet in a cell.
  EXPECT_EQ(vertices, 2 * std::int64_t{p->line_count});
}

TEST(Contours, GridCellUnderPerVertexHuesTakesTheMeanOfItsCorners) {
  PlotBuilder b(3);
  b.frame({0, 1, 0, 1, 0, 3});
  PlotObject* o = b.grid(2, 2, {0, 1, 0, 1, 0, 3});
  o->options.style = PLOT_STYLE_CONTOUR;
  // The four corner hues average to 0.25, which is the 90 degrees expected below; none of the
  // corners has that hue itself.
  o->options.colour = b.colour(PLOT_COLOUR_HUE, {0, 0.5, 0.5, 0});
  o->options.line_style = 2;
  FramePrimitives* p = plot_to_primitives(b.plot, &b.arena, false);
  // Without a line the loop below would check nothing and still pass.
  ASSERT_GT(p->line_count, 0);
  // The line style is packed above the 24 bits of RGB, from bit 25 up; the shift binds before the
  // |.
  std::uint32_t want = hsv_to_rgb(0.25 * 360, 0.9, 1) | 2u << 25;
  for (const LinePrimitive* l = p->lines; l != nullptr; l = l->next) {
    EXPECT_EQ(l->colour, want);
    EXPECT_EQ(l->first->colour, want);
  }
}

TEST(Contours, PatchWithContoursDrawsThemInBlackOverTheSurface) {
  PlotBuilder b(3);
  b.frame({0, 1, 0, 1, 0, 3});
  PlotObject* o = b.grid(2, 2, {0, 1, 0, 1, 0, 3});
  o->options.style = PLOT_STYLE_PATCH_CONTOUR;
  o->options.colour = b.colour(PLOT_COLOUR_ZHUE);
  o->options.contours = levels(b, {0.5, 1.5, 2.5});
  FramePrimitives* p = plot_to_primitives(b.plot, &b.arena, false);
  // The single cell of a 2 x 2 grid is drawn as two triangles.
  EXPECT_EQ(p->polygon_count, 2);
  EXPECT_EQ(p->line_count, 4);  // 0.5 and 2.5 cut one triangle each, 1.5 both
  // Comparing the whole word with 0 also shows that no style bits are set.
  for (const LinePrimitive* l = p->lines; l != nullptr; l = l->next) EXPECT_EQ(l->colour, 0u);
}

TEST(Contours, ClippedToTheViewBox) {
  PlotBuilder b(3);
  b.frame({0, 1, 0, 1, 0, 3});
  // The view ends at x = 0.25, while the frame goes on to 1.
  b.plot->options.view = b.view(0, 0, 0, 0.25, 1, 3);
  PlotObject* o = b.lists(PLOT_POLYGONS, {b.point(0, 0, 0), b.point(1, 0, 2), b.point(0, 1, 2)}, {{0, 1, 2}});
  o->options.style = PLOT_STYLE_CONTOUR;
  o->options.contours = levels(b, {1});
  FramePrimitives* p = plot_to_primitives(b.plot, &b.arena, false);
  ASSERT_EQ(p->line_count, 1);
  // On this triangle z = 2x + 2y, so the level 1 runs from (0.5,0) to (0,0.5) and the view cuts it
  // at (0.25,0.25). Taking the larger x makes the direction of the line irrelevant.
  EXPECT_NEAR(std::fmax(p->lines->first->x, p->lines->second->x), 0.25, 1e-12);
}

}  // namespace
