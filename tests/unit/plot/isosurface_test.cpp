// Isosurfaces: which tetrahedra of a cell give polygons, and how the polygons are made.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plot/isosurface.h"
#include "plot/render.h"
#include "tests/unit/plot/plot_fixture.h"

namespace {

using plot_test::PlotBuilder;

// A 2 x 2 x 2 lattice over the unit cube; corner bits x | y << 1 | z << 2.
struct Lattice {
  PlotBuilder b{3};
  PlotObject* object;
  explicit Lattice(const double (&values)[8]) {
    b.frame();
    object = b.object(PLOT_ISOSURFACE);
    PlotIsosurfaceData& iso = object->data.isosurface;
    iso.l = iso.m = iso.n = 2;
    iso.values = b.make<double>(8);
    iso.points = b.make<PlotPoint*>(8);
    for (int bits = 0; bits < 8; ++bits) {
      int x = bits & 1, y = bits >> 1 & 1, z = bits >> 2 & 1;
      int index = z + 2 * (2 * x + y);
      iso.values[index] = values[bits];
      iso.points[index] = b.point(x, y, z);
    }
  }
  void remove(int bits) {
    int x = bits & 1, y = bits >> 1 & 1, z = bits >> 2 & 1;
    object->data.isosurface.points[z + 2 * (2 * x + y)] = nullptr;
  }
  const PlotListsData& extract() {
    isosurface_extract(b.plot, object, &b.arena);
    return *object->data.isosurface.result;
  }
};

std::vector<int> sizes(const PlotListsData& r) {
  std::vector<int> out;
  for (const PlotIndexList* p = r.lists; p != nullptr; p = p->next) out.push_back(p->count);
  return out;
}

constexpr double A = -1;  // outside

TEST(Isosurface, PolygonsOnlyWhereTheValueCrossesZero) {
  struct Case {
    double values[8];
    int removed;
    std::vector<int> sizes;
  } cases[] = {
      {{1, 1, 1, 1, 1, 1, 1, 1}, -1, {}},
      {{0, 0, A, 0, A, 0, 0, 0}, -1, {}},                // zero is outside
      {{1, A, A, A, A, A, A, A}, -1, {3}},               // K000 lies in the first tetrahedron only
      {{A, A, A, A, A, A, A, 1}, -1, {3}},               // K111 in the last only
      {{A, A, 1, A, A, A, A, A}, -1, {3, 3, 3, 3, 3}},   // K010 in five of the six
      {{1, A, A, A, A, A, A, A}, 0b001, {}},             // its tetrahedron lost a point
      {{1, A, A, A, A, A, A, A}, 0b111, {3}},            // a point it does not use
      {{1, 1, A, A, A, A, A, A}, -1, {3, 3, 4}},         // two and two: a quadrilateral
  };
  for (const Case& c : cases) {
    Lattice lattice(c.values);
    if (c.removed >= 0) lattice.remove(c.removed);
    const PlotListsData& r = lattice.extract();
    std::vector<int> got = sizes(r);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.sizes);
    EXPECT_EQ(r.list_count, static_cast<std::int32_t>(c.sizes.size()));
  }
}

TEST(Isosurface, TriangleOfMidpointsNamedInReverse) {
  Lattice lattice({1, A, A, A, A, A, A, A});
  const PlotListsData& r = lattice.extract();
  ASSERT_EQ(r.vertex_count, 3);
  ASSERT_EQ(r.list_count, 1);
  // Made on the edges to K100, K010 and K001, in that order; named the other way round.
  const double made[3][3] = {{0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 0.5}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(r.vertices[k]->x, made[k][0]);
    EXPECT_EQ(r.vertices[k]->y, made[k][1]);
    EXPECT_EQ(r.vertices[k]->z, made[k][2]);
    EXPECT_EQ(r.lists->indices[k], 2 - k);
  }
}

TEST(Isosurface, QuadrilateralGoesAroundItsBoundary) {
  Lattice lattice({1, 1, A, A, A, A, A, A});
  const PlotListsData& r = lattice.extract();
  const PlotIndexList* quad = nullptr;
  for (const PlotIndexList* p = r.lists; p != nullptr; p = p->next) {
    if (p->count == 4) quad = p;
  }
  ASSERT_NE(quad, nullptr);
  // Going around, no two consecutive corners lie across the quadrilateral's diagonal: the
  // diagonals are longer than every side.
  auto distance = [&](int i, int j) {
    const PlotPoint* p = r.vertices[quad->indices[i]];
    const PlotPoint* q = r.vertices[quad->indices[j]];
    return std::hypot(p->x - q->x, p->y - q->y, p->z - q->z);
  };
  double diagonal = std::fmin(distance(0, 2), distance(1, 3));
  for (int k = 0; k < 4; ++k) EXPECT_LT(distance(k, (k + 1) % 4), diagonal);
}

TEST(Isosurface, RenderedAsPolygonsWithoutPerVertexColours) {
  Lattice lattice({1, A, A, A, A, A, A, A});
  lattice.object->options.colour = lattice.b.colour(PLOT_COLOUR_HUE, {0.1, 0.2});
  lattice.object->options.style = PLOT_STYLE_PATCH_NOGRID;
  FramePrimitives* p = plot_to_primitives(lattice.b.plot, &lattice.b.arena, false);
  EXPECT_EQ(p->polygon_count, 1);
  EXPECT_EQ(lattice.object->options.colour->kind, PLOT_COLOUR_DEFAULT);
  EXPECT_EQ(p->polygons->colour, 0xffffffu);
}

}  // namespace
