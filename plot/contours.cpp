// Contour lines of grids, meshes, polygons and isosurfaces, made as ordinary lines at the level.
#include "plot/contours.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "plot/clip.h"
#include "plot/driver_main.h"
#include "plot/limits.h"
#include "plot/primitives.h"
#include "plot/ticks.h"

namespace {

// The vertices of one pass's segments, handed to the frame as vertex pools.
struct Collector {
  // Points to a live array only while a ContourPass exists, and is null otherwise, so segments may
  // be added only inside a pass.
  Vertex** pointers = nullptr;
  std::int32_t count = 0;
};

// One collector serves the whole program, so passes cannot nest: a second ContourPass would
// overwrite the first one's array and count.
Collector collector;

void flush_collector(PrimitiveBuild* build) {
  if (collector.count == 0) return;
  VertexPool* pool = plot_vertex_pool_append(build->primitives, build->arena, collector.count);
  for (std::int32_t i = 0; i < collector.count; ++i) pool->vertices[i] = collector.pointers[i];
  // The pool now has its own copy of the pointers, so the same array is filled again from the
  // start.
  collector.count = 0;
}

// One contour pass: the collector taken from the system allocator, its vertices handed on at the
// end, and freed also when the plot ends in the middle.
struct ContourPass {
  PrimitiveBuild* build;
  explicit ContourPass(PrimitiveBuild* b) : build(b) {
    collector.pointers = static_cast<Vertex**>(std::malloc(CONTOUR_COLLECTOR_ROOM * sizeof(Vertex*)));
    collector.count = 0;
    // plot_fatal throws, and a constructor that throws gets no destructor call; the pointer is
    // null here, so nothing is left to free.
    if (collector.pointers == nullptr) plot_fatal(PLOT_OUT_OF_MEMORY);
  }
  // Hands nothing on: if finish() was not reached, the vertices still collected are dropped and
  // only the array is freed.
  ~ContourPass() {
    std::free(collector.pointers);
    collector.pointers = nullptr;
    collector.count = 0;
  }
  // Needed after the last segment, because add_contour_segment flushes only once the count passes
  // its threshold and the remainder would reach no pool.
  void finish() { flush_collector(build); }
  ContourPass(const ContourPass&) = delete;
  ContourPass& operator=(const ContourPass&) = delete;
};

// The levels of the object: from its CONTOURS option over the z range of the frame box.
TickSet* contour_levels(PrimitiveBuild* build) {
  return tick_labels(&build->temp, build->primitives->zmin, build->primitives->zmax,
                     CONTOUR_DEFAULT_COUNT, 0, build->options.contours, 0);
}

std::uint32_t colour_at(const ContourColour& c, double x, double y, double z) {
  if (c.corners != nullptr) {
    return plot_colour_of_mean(c.scheme, x, y, z, c.corners, c.corner_count, COLOUR_USE_LINE);
  }
  return plot_colour_of(c.scheme, x, y, z, c.index, COLOUR_USE_LINE);
}

enum Side { BELOW, ON, ABOVE };

// A distance of exactly CONTOUR_ON_LEVEL still counts as ON. Crossings are computed only between a
// BELOW and an ABOVE vertex, so this band also keeps their z difference away from zero.
Side side_of(double d) {
  if (d < -CONTOUR_ON_LEVEL) return BELOW;
  if (d > CONTOUR_ON_LEVEL) return ABOVE;
  return ON;
}

// A grid or mesh point in plot coordinates; false when it is missing.
bool grid_point(const PlotObject* object, std::int32_t i, std::int32_t j, double* x, double* y,
                double* z) {
  if (object->kind == PLOT_GRID) {
    const PlotGridData& grid = object->data.grid;
    // Widened before multiplying, so that the index of a large grid does not overflow 32 bits.
    std::int64_t k = std::int64_t{i} * grid.n + j;
    if (grid.present[k] == 0) return false;
    // A grid stores only z; x and y are spread evenly over the box, first index along x. With m =
    // 5 and x from 0 to 8, i = 2 gives 2 * 8 / 4 = 4. A single row or column sits at the minimum,
    // which avoids dividing by zero.
    const PlotBox& box = object->box;
    *x = box.xmin + (grid.m > 1 ? i * (box.xmax - box.xmin) / (grid.m - 1) : 0);
    *y = box.ymin + (grid.n > 1 ? j * (box.ymax - box.ymin) / (grid.n - 1) : 0);
    *z = grid.values[k];
    return true;
  }
  const PlotPoint* p = object->data.mesh.points[std::int64_t{i} * object->data.mesh.n + j];
  if (p == nullptr) return false;
  *x = p->x;
  *y = p->y;
  *z = p->z;
  return true;
}

}  // namespace

void add_contour_segment(PrimitiveBuild* build, double x1, double y1, double x2, double y2,
                         double level, const ContourColour& colour, std::uint32_t style_bits) {
  // Tested before two pointers are stored: a count equal to CONTOUR_COLLECTOR_FLUSH still takes
  // both, so CONTOUR_COLLECTOR_ROOM must be at least CONTOUR_COLLECTOR_FLUSH + 2.
  if (collector.count > CONTOUR_COLLECTOR_FLUSH) flush_collector(build);
  Vertex* a = plot_new_vertex(build, x1, y1, level, 0);
  Vertex* b = plot_new_vertex(build, x2, y2, level, 0);
  LinePrimitive* line = plot_add_line(build, a, b);
  if (line == nullptr) return;
  // Only the vertices made here: those clipping made sit in the clipping's own pool.
  collector.pointers[collector.count++] = a;
  collector.pointers[collector.count++] = b;
  // The ends are read back from the line because clipping may have replaced a or b; the colours
  // then belong to the ends actually drawn, and the line's own colour to their midpoint.
  Vertex* p = line->first;
  Vertex* q = line->second;
  line->colour = style_bits | colour_at(colour, (p->x + q->x) / 2, (p->y + q->y) / 2, level);
  p->colour = style_bits | colour_at(colour, p->x, p->y, level);
  q->colour = style_bits | colour_at(colour, q->x, q->y, level);
}

// Each level is handled by itself, and the number of vertices ON it picks the case: three, two,
// one or none.
void contour_triangle(PrimitiveBuild* build, const double xs[3], const double ys[3],
                      const double zs[3], const double* levels, std::int32_t count,
                      const ContourColour& colour, std::uint32_t style_bits) {
  double low = std::fmin(zs[0], std::fmin(zs[1], zs[2]));
  double high = std::fmax(zs[0], std::fmax(zs[1], zs[2]));
  for (std::int32_t k = 0; k < count; ++k) {
    double level = levels[k];
    if (level < low || level > high) continue;
    double d[3];
    Side side[3];
    int on = 0;
    for (int v = 0; v < 3; ++v) {
      d[v] = zs[v] - level;
      side[v] = side_of(d[v]);
      if (side[v] == ON) ++on;
    }
    auto segment = [&](double ax, double ay, double bx, double by) {
      add_contour_segment(build, ax, ay, bx, by, level, colour, style_bits);
    };
    // The crossing on the edge from vertex p to vertex q.
    auto cross = [&](int p, int q, double* x, double* y) {
      // p and q lie on opposite sides of the level, so t falls between 0 and 1. For z = 1 at p, z
      // = 4 at q and level 2, d[p] is -1 and t = 1/3.
      double t = -d[p] / (zs[q] - zs[p]);
      *x = xs[p] + t * (xs[q] - xs[p]);
      *y = ys[p] + t * (ys[q] - ys[p]);
    };
    // A triangle lying flat in the level has no single crossing line, so its whole outline is
    // drawn.
    if (on == 3) {
      segment(xs[0], ys[0], xs[1], ys[1]);
      segment(xs[0], ys[0], xs[2], ys[2]);
      segment(xs[2], ys[2], xs[1], ys[1]);
    } else if (on == 2) {
      // The edge between the two ON vertices is itself the contour; the third vertex does not
      // matter.
      int off = side[0] != ON ? 0 : side[1] != ON ? 1 : 2;
      int p = (off + 1) % 3, q = (off + 2) % 3;
      segment(xs[p], ys[p], xs[q], ys[q]);
    } else if (on == 1) {
      int v = side[0] == ON ? 0 : side[1] == ON ? 1 : 2;
      int p = (v + 1) % 3, q = (v + 2) % 3;
      // The level only touches the triangle at this vertex, which gives no segment.
      if (side[p] == side[q]) continue;
      double x, y;
      cross(p, q, &x, &y);
      segment(xs[v], ys[v], x, y);
    } else {
      // The lone vertex is the one on its own side, and the contour cuts the two edges meeting
      // there. For z = 0, 4, 6 and level 3 it is vertex 0, with t = 3/4 towards vertex 1 and 1/2
      // towards vertex 2.
      int lone = side[0] == side[1] ? 2 : side[0] == side[2] ? 1 : 0;
      if (side[0] == side[1] && side[1] == side[2]) continue;
      int p = (lone + 1) % 3, q = (lone + 2) % 3;
      double x1, y1, x2, y2;
      cross(lone, p, &x1, &y1);
      cross(lone, q, &x2, &y2);
      segment(x1, y1, x2, y2);
    }
  }
}

void grid_contours(PrimitiveBuild* build, PlotObject* object) {
  TickSet* levels = contour_levels(build);
  // Returns before the pass is opened, so without levels no collector is allocated.
  if (levels == nullptr || levels->count == 0) return;
  std::int32_t m = object->kind == PLOT_GRID ? object->data.grid.m : object->data.mesh.m;
  std::int32_t n = object->kind == PLOT_GRID ? object->data.grid.n : object->data.mesh.n;
  bool per_vertex = plot_colour_is_per_vertex(build->colour.specification);
  std::uint32_t style_bits = plot_line_style_bits(build);
  ContourPass pass(build);
  for (std::int32_t i = 0; i + 1 < m; ++i) {
    for (std::int32_t j = 0; j + 1 < n; ++j) {
      // a = (i, j), b = (i, j + 1), c = (i + 1, j), d = (i + 1, j + 1)
      double x[4] = {}, y[4] = {}, z[4] = {};
      bool present[4];
      const std::int32_t at[4][2] = {{i, j}, {i, j + 1}, {i + 1, j}, {i + 1, j + 1}};
      std::int32_t corners[4];
      for (int k = 0; k < 4; ++k) {
        present[k] = grid_point(object, at[k][0], at[k][1], &x[k], &y[k], &z[k]);
        corners[k] = at[k][0] * n + at[k][1];
      }
      // Both triangles of a cell share the mean of all four corners. The colour points into the
      // local array, so it must not outlive this iteration.
      ContourColour colour{&build->colour, 0, per_vertex ? corners : nullptr, 4};
      // The cell is split along the diagonal b-c into a, b, c and c, d, b. Each half is tested
      // separately, so a cell missing only a or only d still contributes one triangle.
      for (const auto& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{2, 3, 1}}) {
        if (!present[t[0]] || !present[t[1]] || !present[t[2]]) continue;
        double xs[3] = {x[t[0]], x[t[1]], x[t[2]]};
        double ys[3] = {y[t[0]], y[t[1]], y[t[2]]};
        double zs[3] = {z[t[0]], z[t[1]], z[t[2]]};
        contour_triangle(build, xs, ys, zs, levels->positions, levels->count, colour, style_bits);
      }
    }
  }
  pass.finish();
}

void polygon_contours(PrimitiveBuild* build, const PlotListsData& data) {
  TickSet* levels = contour_levels(build);
  if (levels == nullptr || levels->count == 0) return;
  bool per_vertex = plot_colour_is_per_vertex(build->colour.specification);
  std::uint32_t style_bits = plot_line_style_bits(build);
  ContourPass pass(build);
  std::int32_t number = 0;
  // The number advances for skipped lists too, keeping it equal to the list's position, which
  // selects the colour entry.
  for (const PlotIndexList* list = data.lists; list != nullptr; list = list->next, ++number) {
    std::int32_t count = list->count;
    if (count < 3) continue;
    auto vertex = [&](std::int32_t k) -> const PlotPoint* {
      std::int32_t index = list->indices[k];
      return index >= 0 && index < data.vertex_count ? data.vertices[index] : nullptr;
    };
    bool complete = true;
    // One index out of range or one missing vertex drops the whole polygon, so the fan below can
    // dereference every vertex.
    for (std::int32_t k = 0; k < count && complete; ++k) complete = vertex(k) != nullptr;
    if (!complete) continue;
    ContourColour colour{&build->colour, per_vertex ? number : 0, nullptr, 0};
    // Cuts the polygon into a fan around vertex 0: four vertices give the triangles 0, 3, 2 and 0,
    // 2, 1.
    for (std::int32_t k = count - 1; k >= 2; --k) {
      const PlotPoint* v[3] = {vertex(0), vertex(k), vertex(k - 1)};
      double xs[3] = {v[0]->x, v[1]->x, v[2]->x};
      double ys[3] = {v[0]->y, v[1]->y, v[2]->y};
      double zs[3] = {v[0]->z, v[1]->z, v[2]->z};
      contour_triangle(build, xs, ys, zs, levels->positions, levels->count, colour, style_bits);
    }
  }
  pass.finish();
}
