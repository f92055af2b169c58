// Isosurface extraction: every lattice cell cut into six tetrahedra, each cut by the zero level.
#include "plot/isosurface.h"

#include <cmath>

#include "plot/driver_main.h"
#include "plot/limits.h"

namespace {

struct MadeVertex {
  PlotPoint* vertex;
  MadeVertex* next;
};

struct Extraction {
  Arena* arena;     // the plot's: vertices and polygons
  Arena work;       // "isosurface": the list of vertices made
  MadeVertex* made; // newest first
  std::int32_t vertex_count;
  PlotIndexList* polygons;
  std::int32_t polygon_count;
};

struct Corner {
  const PlotPoint* point;
  double value;
};

// The index of the crossing on the edge from p to q, a new vertex.
std::int32_t crossing(Extraction* x, const Corner& p, const Corner& q) {
  auto* v = plot_new<PlotPoint>(x->arena);
  double d = p.value - q.value;
  v->x = (p.value * q.point->x - q.value * p.point->x) / d;
  v->y = (p.value * q.point->y - q.value * p.point->y) / d;
  v->z = (p.value * q.point->z - q.value * p.point->z) / d;
  v->colour = 0;
  auto* node = plot_new<MadeVertex>(&x->work);
  node->vertex = v;
  node->next = x->made;
  x->made = node;
  return x->vertex_count++;
}

// A polygon naming the crossings in the reverse of the order they were made.
void add_polygon(Extraction* x, const std::int32_t* made, int n) {
  auto* polygon = plot_new<PlotIndexList>(x->arena);
  polygon->count = n;
  polygon->indices = plot_new<std::int32_t>(x->arena, n);
  for (int k = 0; k < n; ++k) polygon->indices[k] = made[n - 1 - k];
  polygon->next = x->polygons;
  x->polygons = polygon;
  ++x->polygon_count;
}

void iso_tetrahedron(Extraction* x, const Corner (&c)[4]) {
  int inside[4], outside[4];
  int n_in = 0, n_out = 0;
  for (int k = 0; k < 4; ++k) {
    // A missing point, or a value that is no finite number, has no crossing to give.
    if (c[k].point == nullptr || !std::isfinite(c[k].value)) return;
    if (c[k].value > 0) {
      inside[n_in++] = k;
    } else {
      outside[n_out++] = k;
    }
  }
  std::int32_t made[4];
  if (n_in == 1 || n_out == 1) {
    int lone = n_in == 1 ? inside[0] : outside[0];
    int n = 0;
    for (int k = 0; k < 4; ++k) {
      if (k != lone) made[n++] = crossing(x, c[lone], c[k]);
    }
    add_polygon(x, made, 3);
  } else if (n_in == 2) {
    // Around the boundary: consecutive crossings lie on a common face.
    const Corner &p = c[inside[0]], &q = c[inside[1]], &r = c[outside[0]], &s = c[outside[1]];
    made[0] = crossing(x, p, r);
    made[1] = crossing(x, p, s);
    made[2] = crossing(x, q, s);
    made[3] = crossing(x, q, r);
    add_polygon(x, made, 4);
  }
}

// The six tetrahedra of a cell, by corner bits x | y << 1 | z << 2.
constexpr int TETRAHEDRA[6][4] = {
    {0b000, 0b001, 0b010, 0b100}, {0b001, 0b010, 0b100, 0b101}, {0b010, 0b100, 0b101, 0b110},
    {0b001, 0b010, 0b011, 0b101}, {0b010, 0b011, 0b101, 0b110}, {0b011, 0b101, 0b110, 0b111},
};

}  // namespace

void isosurface_extract(PlotRecord*, PlotObject* object, Arena* arena) {
  PlotIsosurfaceData& data = object->data.isosurface;
  Extraction x{};
  x.arena = arena;
  arena_init(&x.work, 0, "isosurface");
  std::int64_t l = data.l, m = data.m, n = data.n;
  if (data.values != nullptr && data.points != nullptr) {
    for (std::int64_t c = 0; c + 1 < n; ++c) {
      for (std::int64_t a = 0; a + 1 < l; ++a) {
        for (std::int64_t b = 0; b + 1 < m; ++b) {
          Corner corners[8];
          for (int bits = 0; bits < 8; ++bits) {
            std::int64_t index = (c + (bits >> 2 & 1)) + n * (m * (a + (bits & 1)) + (b + (bits >> 1 & 1)));
            corners[bits] = {data.points[index], data.values[index]};
          }
          for (const auto& t : TETRAHEDRA) {
            const Corner tetrahedron[4] = {corners[t[0]], corners[t[1]], corners[t[2]], corners[t[3]]};
            iso_tetrahedron(&x, tetrahedron);
          }
        }
      }
    }
  }
  auto* result = plot_new<PlotListsData>(arena);
  result->vertex_count = x.vertex_count;
  result->list_count = x.polygon_count;
  result->lists = x.polygons;
  result->vertices = plot_new<PlotPoint*>(arena, x.vertex_count);
  std::int32_t k = x.vertex_count;
  for (MadeVertex* node = x.made; node != nullptr; node = node->next) result->vertices[--k] = node->vertex;
  data.result = result;
  arena_release(&x.work);
}
