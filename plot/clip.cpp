// Clipping to the view box: outcodes for lines, plane-by-plane pipelining for polygons.
#include "plot/clip.h"

#include <cstring>

#include "plot/limits.h"
#include "plot/driver_main.h"

namespace {

// Cuts points, lines and polygons to a box of four or six planes and keeps the vertices made at
// the cuts. clip_begin picks the box and the planes, the clip calls then pass primitives through,
// with distance() telling on which side of a plane a vertex lies, and clip_end hands the new
// vertices to the frame as one pool. They share one global state, so only one frame can be clipped
// at a time, and with a view set each clip_begin needs its clip_end before the next.
constexpr int CLIP_PLANES = 6;
constexpr int CLIP_FIRST_PLANE_3D = 0;
constexpr int CLIP_FIRST_PLANE_2D = 2;  // the two z planes are skipped

struct CreatedVertex {
  Vertex* vertex;
  CreatedVertex* next;
};

struct OutputVertex {
  Vertex* vertex;
  OutputVertex* next;
};

// What one plane remembers of the current polygon: the latest vertex, to test the next edge, and
// the first, to test the closing edge. A null first means no vertex has reached the plane.
struct PlaneState {
  Vertex* first;
  double first_distance;
  Vertex* previous;
  double previous_distance;
};

struct ClipState {
  bool on;
  double xmin, xmax, ymin, ymax, zmin, zmax;
  int first_plane;
  Arena list_arena;  // "clip-list": the created-vertex list and the polygon output lists
  CreatedVertex* created;
  std::int32_t created_count;
  Arena* vertex_arena;
  // Polygon state
  PlaneState planes[CLIP_PLANES];
  // Set at the first cut; while it stays false the polygon is returned as it came.
  bool changed;
  OutputVertex* output;
  OutputVertex* output_tail;
  std::int32_t output_count;
};

ClipState clip;

// Signed distance to a plane, positive inside and zero on it: with xmin 2, an x of 5 gives 3.
double distance(int plane, const Vertex* v) {
  switch (plane) {
    case 0: return v->z - clip.zmin;
    case 1: return clip.zmax - v->z;
    case 2: return v->x - clip.xmin;
    case 3: return clip.xmax - v->x;
    case 4: return v->y - clip.ymin;
    default: return clip.ymax - v->y;
  }
}

// One bit for each plane the vertex is outside of: x below xmin sets bit 2 and y above ymax bit 5,
// together 36.
unsigned outcode(const Vertex* v) {
  unsigned code = 0;
  for (int plane = clip.first_plane; plane < CLIP_PLANES; ++plane) {
    if (distance(plane, v) < 0) code |= 1u << plane;
  }
  return code;
}

template <typename T>
T* list_record() {
  auto* record = static_cast<T*>(plot_alloc_bytes(&clip.list_arena, sizeof(T)));
  if (record == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  return record;
}

// A new vertex between a and b at parameter t, with the given colour word.
Vertex* created_vertex(const Vertex* a, const Vertex* b, double t, std::uint32_t colour) {
  auto* v = static_cast<Vertex*>(plot_alloc_bytes(clip.vertex_arena, sizeof(Vertex)));
  if (v == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  v->x = a->x + (b->x - a->x) * t;
  v->y = a->y + (b->y - a->y) * t;
  v->z = a->z + (b->z - a->z) * t;
  v->colour = colour;
  auto* node = list_record<CreatedVertex>();
  node->vertex = v;
  node->next = clip.created;
  clip.created = node;
  ++clip.created_count;
  return v;
}

// When this holds, d is nonzero and dp is zero or of the other sign, so the callers' d - dp cannot
// be zero.
bool crosses(double d, double dp) { return (d > 0 && dp <= 0) || (d < 0 && dp >= 0); }

// Pushes a vertex through the remaining planes by recursion: each passes on the crossing point of
// the edge from its previous vertex, if any, then the vertex itself if inside. Past the last plane
// it joins the output list.
void feed(int plane, Vertex* v) {
  if (plane == CLIP_PLANES) {
    auto* node = list_record<OutputVertex>();
    node->vertex = v;
    node->next = nullptr;
    if (clip.output_tail == nullptr) {
      clip.output = node;
    } else {
      clip.output_tail->next = node;
    }
    clip.output_tail = node;
    ++clip.output_count;
    return;
  }
  PlaneState& state = clip.planes[plane];
  double d = distance(plane, v);
  if (state.first == nullptr) {
    state.first = v;
    state.first_distance = d;
  } else if (crosses(d, state.previous_distance)) {
    clip.changed = true;
    double dp = state.previous_distance;
    // The crossing goes before v to keep the outline in order. With d 3 and dp -1, t is 3/4, three
    // quarters of the way from v back to the previous vertex.
    feed(plane + 1, created_vertex(v, state.previous, d / (d - dp), v->colour));
  }
  // Also needed for a vertex outside, since the next edge starts there.
  state.previous = v;
  state.previous_distance = d;
  if (d >= 0) feed(plane + 1, v);
}

}  // namespace

// The count and colour are left to the caller.
PolygonPrimitive* plot_polygon_new(Arena* arena, std::int32_t room) {
  auto* polygon = static_cast<PolygonPrimitive*>(plot_alloc_bytes(arena, sizeof(PolygonPrimitive)));
  auto** vertices = plot_alloc_array<Vertex*>(arena, static_cast<std::size_t>(room > 0 ? room : 1));
  if (polygon == nullptr || vertices == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  polygon->room = room;
  polygon->vertices = vertices;
  return polygon;
}

VertexPool* plot_vertex_pool_append(FramePrimitives* primitives, Arena* arena, std::int32_t count) {
  auto* pool = static_cast<VertexPool*>(plot_alloc_bytes(arena, sizeof(VertexPool)));
  auto** vertices = plot_alloc_array<Vertex*>(arena, static_cast<std::size_t>(count > 0 ? count : 1));
  if (pool == nullptr || vertices == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  pool->count = count;
  pool->vertices = vertices;
  if (primitives->pools_tail == nullptr) {
    primitives->pools = pool;
  } else {
    primitives->pools_tail->next = pool;
  }
  primitives->pools_tail = pool;
  return pool;
}

void clip_begin(const PlotRecord* plot, const PlotFrame* frame, FramePrimitives*, Arena* arena) {
  clip.first_plane = plot->dimension == 3 ? CLIP_FIRST_PLANE_3D : CLIP_FIRST_PLANE_2D;
  // The frame's view takes precedence over the plot's.
  const PlotView* view = frame->options.view != nullptr ? frame->options.view : plot->options.view;
  clip.on = view != nullptr;
  if (!clip.on) return;
  clip.xmin = view->xmin;
  clip.xmax = view->xmax;
  clip.ymin = view->ymin;
  clip.ymax = view->ymax;
  clip.zmin = view->zmin;
  clip.zmax = view->zmax;
  arena_init(&clip.list_arena, 0, "clip-list");
  clip.created = nullptr;
  clip.created_count = 0;
  clip.vertex_arena = arena;
}

void clip_end(const PlotRecord*, const PlotFrame*, FramePrimitives* primitives, Arena* arena) {
  if (!clip.on) return;
  VertexPool* pool = plot_vertex_pool_append(primitives, arena, clip.created_count);
  std::int32_t i = 0;
  // Must run before the arena release, which ends the list nodes; the vertices themselves live in
  // the callers' arenas.
  for (CreatedVertex* node = clip.created; node != nullptr; node = node->next) {
    pool->vertices[i++] = node->vertex;
  }
  arena_release(&clip.list_arena);
  clip.created = nullptr;
  clip.created_count = 0;
  clip.on = false;
}

Vertex* clip_point(Vertex* vertex) {
  if (!clip.on) return vertex;
  return outcode(vertex) == 0 ? vertex : nullptr;
}

LinePrimitive* clip_line(LinePrimitive* line, Arena* arena) {
  if (!clip.on) return line;
  clip.vertex_arena = arena;
  unsigned a = outcode(line->first), b = outcode(line->second);
  if ((a & b) != 0) return nullptr;
  if ((a | b) == 0) return line;
  double t_in = 0, t_out = 1;
  for (int plane = clip.first_plane; plane < CLIP_PLANES; ++plane) {
    // Planes with both ends outside were rejected above, so here exactly one end is outside and d1
    // - d2 is not zero.
    if (((a | b) & (1u << plane)) == 0) continue;
    double d1 = distance(plane, line->first), d2 = distance(plane, line->second);
    double t = d1 / (d1 - d2);
    // Entering the box raises t_in, leaving it lowers t_out. For x from -1 to 3 in a box from 0 to
    // 2, xmin gives 0.25 and xmax 0.75.
    if (d1 < 0) {
      if (t > t_in) t_in = t;
    } else if (t < t_out) {
      t_out = t;
    }
  }
  // An empty interval means the line passes outside a corner or only touches the box there.
  if (!(t_out > t_in)) return nullptr;
  Vertex* first = line->first;
  Vertex* second = line->second;
  // Both cuts use the saved ends, since line->first may already be replaced when the second is
  // computed.
  if (a != 0) line->first = created_vertex(first, second, t_in, first->colour);
  if (b != 0) line->second = created_vertex(first, second, t_out, second->colour);
  return line;
}

PolygonPrimitive* clip_polygon(PolygonPrimitive* polygon, Arena* arena) {
  if (!clip.on) return polygon;
  clip.vertex_arena = arena;
  std::memset(clip.planes, 0, sizeof clip.planes);
  clip.changed = false;
  clip.output = clip.output_tail = nullptr;
  clip.output_count = 0;
  for (std::int32_t i = 0; i < polygon->count; ++i) feed(clip.first_plane, polygon->vertices[i]);
  // Tests the closing edge, last vertex to first, at each plane. The planes must go in ascending
  // order: a crossing found here still has to pass the later planes before they are closed.
  for (int plane = clip.first_plane; plane < CLIP_PLANES; ++plane) {
    PlaneState& state = clip.planes[plane];
    if (state.first == nullptr) continue;
    double df = state.first_distance, dp = state.previous_distance;
    if (crosses(df, dp)) {
      clip.changed = true;
      feed(plane + 1, created_vertex(state.first, state.previous, df / (df - dp),
                                     state.first->colour));
    }
  }
  if (clip.output_count == 0) return nullptr;
  if (!clip.changed) return polygon;
  PolygonPrimitive* result = polygon;
  if (clip.output_count > polygon->room) {
    result = plot_polygon_new(arena, clip.output_count);
    result->colour = polygon->colour;
  }
  // The output list is complete by now, so the polygon's own vertex array can be overwritten when
  // it has room.
  std::int32_t i = 0;
  for (OutputVertex* node = clip.output; node != nullptr; node = node->next) {
    result->vertices[i++] = node->vertex;
  }
  result->count = clip.output_count;
  return result;
}
