// Primitive construction: what each kind becomes under each style, vertex pools, marks, colours.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "plot/limits.h"
#include "plot/render.h"
#include "tests/unit/plot/plot_fixture.h"

namespace {

using plot_test::PlotBuilder;

template <typename T>
int length(const T* list) {
  int n = 0;
  for (; list != nullptr; list = list->next) ++n;
  return n;
}

int length(const ObjectMark* mark) {
  int n = 0;
  for (; mark != nullptr; mark = mark->link) ++n;
  return n;
}

// Grid coordinates of a vertex of a 0..1 grid of m x n points.
std::pair<int, int> at(const Vertex* v, int m, int n) {
  return {static_cast<int>(v->x * (m - 1) + 0.5), static_cast<int>(v->y * (n - 1) + 0.5)};
}

TEST(Primitives, GridLineCountsAndDiagonals) {
  struct Case {
    int m, n;
  } cases[] = {{2, 2}, {3, 4}, {5, 3}};
  for (const Case& c : cases) {
    for (int grid_style : {0, 2, 1}) {
      PlotBuilder b(3);
      b.frame();
      PlotObject* grid = b.grid(c.m, c.n);
      grid->options.style = PLOT_STYLE_LINE;
      grid->options.grid_style = grid_style;
      FramePrimitives* p = plot_to_primitives(b.plot, &b.arena, false);
      int cells = (c.m - 1) * (c.n - 1);
      int expected = (c.m - 1) * c.n + c.m * (c.n - 1) + (grid_style == 1 ? cells : 0);
      EXPECT_EQ(p->line_count, expected) << c.m << "x" << c.n << " style " << grid_style;
      EXPECT_EQ(length(p->lines), expected);
      EXPECT_EQ(p->polygon_count, 0);
      // The diagonals run from (i, j + 1) to (i + 1, j).
      std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> diagonals;
      for (const LinePrimitive* l = p->lines; l != nullptr; l = l->next) {
        auto a = at(l->first, c.m, c.n), z = at(l->second, c.m, c.n);
        if (a.first != z.first && a.second != z.second) diagonals.insert({a, z});
      }
      EXPECT_EQ(static_cast<int>(diagonals.size()), grid_style == 1 ? cells : 0);
      for (const auto& d : diagonals) {
        EXPECT_EQ(d.first.first + 1, d.second.first);
        EXPECT_EQ(d.first.second - 1, d.second.second);
      }
    }
  }
}

TEST(Primitives, GridWithAMissingPoint) {
  for (int style : {PLOT_STYLE_PATCH, PLOT_STYLE_HIDDEN}) {
    PlotBuilder b(3);
    b.frame();
    PlotObject* grid = b.grid(3, 3);
    grid->data.grid.present[4] = 0;  // the centre
    grid->options.style = style;
    FramePrimitives* p = plot_to_primitives(b.plot, &b.arena, false);
    // Six of the eight triangles and four of the twelve edges need the centre.
    EXPECT_EQ(p->polygon_count, 2) << style;
    EXPECT_EQ(p->line_count, 8) << style;
    for (const PolygonPrimitive* t = p->polygons; t != nullptr; t = t->next) {
      if (style == PLOT_STYLE_HIDDEN) {
        EXPECT_EQ(t->colour, PLOT_NO_COLOUR);
      } else {
        EXPECT_EQ(t->colour, PLOT_WHITE);  // no COLOUR option: polygons are white
      }
    }
    // Patch draws its grid lines in black; hidden draws them in the default line colour.
    for (const LinePrimitive* l = p->lines; l != nullptr; l = l->next) {
      EXPECT_EQ(l->colour, PLOT_BLACK);
    }
    // One pool of nine entries, the centre null.
    ASSERT_NE(p->pools, nullptr);
    EXPECT_EQ(p->pools->count, 9);
    EXPECT_EQ(p->pools->vertices[4], nullptr);
    EXPECT_EQ(p->pools->next, nullptr);
  }
}

TEST(Primitives, DefaultStyleByDimension) {
  for (int dimension : {2, 3}) {
    PlotBuilder b(dimension);
    b.frame();
    b.grid(2, 2);
    FramePrimitives* p = plot_to_primitives(b.plot, &b.arena, false);
    ASSERT_NE(p->marks, nullptr);
    EXPECT_EQ(p->marks->style, dimension == 3 ? PLOT_STYLE_PATCH : PLOT_STYLE_LINE);
    EXPECT_EQ(p->polygon_count, dimension == 3 ? 2 : 0);
    EXPECT_EQ(p->line_count, 4);
  }
}

TEST(Primitives, StylesMergeObjectFramePlot) {
  PlotBuilder b(2);
  PlotFrame* f = b.frame();
  b.plot->options.object.style = PLOT_STYLE_LINE;
  f->options.object.style = PLOT_STYLE_POINT;
  b.grid(2, 2);
  PlotObject* nearer = b.grid(2, 2);
  nearer->options.style = PLOT_STYLE_PATCH_NOGRID;
  PlotObject* beyond = b.grid(2, 2);
  beyond->options.style = 8;
  FramePrimitives* p = plot_to_primitives(b.plot, &b.arena, false);
  EXPECT_EQ(p->point_count, 4);
  EXPECT_EQ(p->polygon_count, 2);
  EXPECT_EQ(p->line_count, 0);
  // One mark per object, newest first, with the heads as they stood after it.
  ASSERT_EQ(length(p->marks), 3);
  const ObjectMark* m = p->marks;
  EXPECT_EQ(m->object_number, 3);
  EXPECT_EQ(m->style, 8);
  EXPECT_EQ(m->link->object_number, 2);
  EXPECT_EQ(m->link->style, PLOT_STYLE_PATCH_NOGRID);
  EXPECT_EQ(m->link->polygons, p->polygons);
  EXPECT_EQ(m->link->link->style, PLOT_STYLE_POINT);
  EXPECT_EQ(m->link->link->polygons, nullptr);
  EXPECT_EQ(m->link->link->points, p->points);
}

TEST(Primitives, PentagonFan) {
  PlotBuilder b(3);
  b.frame({0, 4, 0, 4, 0, 0});
  PlotObject* o = b.lists(PLOT_POLYGONS,
                          {b.point(0, 0), b.point(1, 0), b.point(2, 0), b.point(3, 0), b.point(4, 0)},
                          {{0, 1, 2, 3, 4}});
  o->options.style = PLOT_STYLE_PATCH_NOGRID;
  o->options.colour = b.colour(PLOT_COLOUR_RGB, {1, 0, 0});
  FramePrimitives* p = plot_to_primitives(b.plot, &b.arena, false);
  // Made (0, 4, 3), (0, 3, 2), (0, 2, 1); the list holds the newest first.
  std::vector<std::vector<double>> expected = {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}};
  std::vector<std::vector<double>> got;
  for (const PolygonPrimitive* t = p->polygons; t != nullptr; t = t->next) {
    EXPECT_EQ(t->colour, 0xff0000u);
    std::vector<double> xs;
    for (int k = 0; k < t->count; ++k) xs.push_back(t->vertices[k]->x);
    got.push_back(xs);
  }
  EXPECT_EQ(got, expected);
  // The triangles' vertices took the pentagon's colour word.
  EXPECT_EQ(p->pools->vertices[3]->colour, 0xff0000u);
}

TEST(Primitives, PolygonsSkipIncompleteListsAndCloseEdges) {
  PlotBuilder b(2);
  b.frame();
  PlotObject* o = b.lists(PLOT_POLYGONS, {b.point(0, 0), b.point(1, 0), b.point(0, 1), nullptr},
                          {{0, 1, 2}, {0, 1, 3}, {0, 1}});
  o->options.style = PLOT_STYLE_LINE;
  FramePrimitives* p = plot_to_primitives(b.plot, &b.arena, false);
  // Edges: 3 for the triangle, 1 of the list with the missing vertex, 2 for the two-vertex loop.
  EXPECT_EQ(p->line_count, 6);
  o->options.style = PLOT_STYLE_PATCH_NOGRID;
  p = plot_to_primitives(b.plot, &b.arena, false);
  EXPECT_EQ(p->polygon_count, 1);
}

TEST(Primitives, CurveLinesCarryStyleBitsIntoTheirVertices) {
  PlotBuilder b(2);
  b.frame();
  PlotObject* o = b.lists(PLOT_CURVES, {b.point(0, 0), b.point(1, 1), nullptr, b.point(0, 1)},
                          {{0, 1, 2, 3}, {3, 0}});
  o->options.thickness = 3;
  o->options.line_style = 2;
  o->options.colour = b.colour(PLOT_COLOUR_RGB, {0, 0, 1, 1, 0, 0});
  FramePrimitives* p = plot_to_primitives(b.plot, &b.arena, false);
  ASSERT_EQ(p->line_count, 2);  // the pairs with the missing vertex are skipped
  std::uint32_t bits = 3u << 28 | 2u << 25;
  // Newest first: the second list's line (entry 1, red), then the first's (entry 0, blue).
  EXPECT_EQ(p->lines->colour, 0xff0000u | bits);
  EXPECT_EQ(p->lines->next->colour, 0x0000ffu | bits);
  EXPECT_EQ(p->lines->first->colour, 0xff0000u | bits);
  EXPECT_EQ(p->pools->vertices[1]->colour, 0x0000ffu | bits);
}

TEST(Primitives, PointsStyleAndSymbols) {
  PlotBuilder b(2);
  b.frame();
  PlotObject* pts = b.object(PLOT_POINTS);
  pts->data.points.count = 3;
  pts->data.points.points = b.points({b.point(0, 0), nullptr, b.point(1, 1)});
  pts->options.symbol = 4;
  PlotObject* curve = b.lists(PLOT_CURVES, {b.point(0, 0), b.point(1, 0), b.point(0, 1)},
                              {{2, 0}, {1, 0}});
  curve->options.style = PLOT_STYLE_POINT;
  curve->options.colour = b.colour(PLOT_COLOUR_HUE, {0, 0.5});
  FramePrimitives* p = plot_to_primitives(b.plot, &b.arena, false);
  ASSERT_EQ(p->point_count, 5);
  // Curve vertices as points take the number of the first list naming them: 0, 1, 0.
  const PointPrimitive* q = p->points;
  std::uint32_t hue0 = 0xff1919, hue180 = 0x19ffff;
  EXPECT_EQ(q->colour, hue0);          // vertex 2, list 0
  EXPECT_EQ(q->next->colour, hue180);  // vertex 1, list 1
  EXPECT_EQ(q->next->next->colour, hue0);
  EXPECT_EQ(q->next->next->next->colour, 4u << 28);  // the points object: black, circle
}

TEST(Primitives, TextRecords) {
  PlotBuilder b(2);
  PlotFrame* f = b.frame();
  f->options.object.font = 2;
  b.text_object("", b.point(0.5, 0.5));
  b.text_object("label", b.point(0.5, 0.5), 0x10009);
  b.text_object("nowhere", nullptr);
  FramePrimitives* p = plot_to_primitives(b.plot, &b.arena, true);
  ASSERT_EQ(p->text_count, 1);
  EXPECT_STREQ(p->texts->text, "label");
  EXPECT_EQ(p->texts->alignment, 9);
  EXPECT_EQ(p->texts->font, 2);
  EXPECT_EQ(p->texts->colour, PLOT_WHITE);  // dark background
  // Each anchor is copied into a pool of its own.
  EXPECT_EQ(length(p->pools), 3);
}

TEST(Primitives, PerVertexColoursAreAveraged) {
  PlotBuilder b(3);
  b.frame();
  PlotObject* grid = b.grid(2, 2);
  grid->options.style = PLOT_STYLE_PATCH_NOGRID;
  // Vertex 0 red, 1 blue, 2 green, 3 grey, in fractions that divide evenly.
  grid->options.colour =
      b.colour(PLOT_COLOUR_RGB, {0.75, 0, 0, 0, 0, 0.75, 0, 0.75, 0, 0.75, 0.75, 0.75});
  FramePrimitives* p = plot_to_primitives(b.plot, &b.arena, false);
  ASSERT_EQ(p->polygon_count, 2);
  // Newest first: (b, c, d) = vertices 1, 2, 3, then (a, c, b) = 0, 2, 1.
  EXPECT_EQ(p->polygons->colour, 0x3f7f7fu);
  EXPECT_EQ(p->polygons->next->colour, 0x3f3f3fu);
  grid->options.style = PLOT_STYLE_LINE;
  p = plot_to_primitives(b.plot, &b.arena, false);
  // The first edge made, a-b, is the last on the list: the mean of red and blue.
  const LinePrimitive* l = p->lines;
  while (l->next != nullptr) l = l->next;
  EXPECT_EQ(l->colour, 0x5f005fu);
  // The grid vertices themselves take their own entries.
  EXPECT_EQ(p->pools->vertices[2]->colour, 0x00bf00u);
}

TEST(Primitives, IsosurfaceDropsPerVertexColours) {
  PlotBuilder b(3);
  b.frame();
  PlotObject* iso = b.object(PLOT_ISOSURFACE);
  iso->options.colour = b.colour(PLOT_COLOUR_HUE, {0.1, 0.2});
  plot_to_primitives(b.plot, &b.arena, false);
  EXPECT_EQ(iso->options.colour->kind, PLOT_COLOUR_DEFAULT);
}

}  // namespace
