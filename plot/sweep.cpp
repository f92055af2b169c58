// The hidden-surface sweep of a 3-D frame: preparation, the event loop, points and texts, and the
// output routines through the device.
#include "plot/hidden_sweep.h"

#include <cmath>
#include <initializer_list>
#include <cstdlib>

#include "plot/driver_main.h"
#include "plot/limits.h"
#include "plot/sweep_internal.h"

// Sweeps a line through the frame in order of rising y and turns its primitives into device calls,
// leaving out what a nearer face hides. The four lists are first put in order by lowest y, so that
// only the head of each has to wait in the event queue; handling a start event queues its
// successor. Polygon, line and crossing events go to the handlers of the other modules, which draw
// through the output routines here, while points and texts are tested and drawn in the loop
// itself. The tolerances, the device and the tables are shared by all of these and hold for one
// run, so the set-up order in the main routine matters.
SweepTolerances sweep_tol;

namespace {

// Set for the length of one hidden_sweep call and cleared by SweepState. The output routines use
// it unchecked, so they may be called only from within the event loop.
PlotDevice* sweep_device = nullptr;

void* grow_or_fail(void* block, std::size_t bytes) {
  void* grown = std::realloc(block, bytes);
  if (grown == nullptr) plot_fatal(PLOT_SWEEP_MALLOC_FAILED);
  return grown;
}

// A NaN compares false with everything and would break the order of both the sort and the event
// heap, so such vertices have to be kept out before either sees them.
bool finite_vertex(const Vertex* v) {
  return v != nullptr && std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z);
}

// The sort of one list by key: a quicksort on the median of three, selection below ten keys.
// The smaller side is sorted first by recursion, the larger one by the loop, so the stack stays
// logarithmic.
template <typename Node>
void sort_range(double* keys, Node** nodes, std::int64_t lo, std::int64_t hi) {
  auto swap = [&](std::int64_t i, std::int64_t j) {
    double k = keys[i];
    keys[i] = keys[j];
    keys[j] = k;
    Node* n = nodes[i];
    nodes[i] = nodes[j];
    nodes[j] = n;
  };
  while (hi - lo + 1 > PLOT_SORT_SELECTION_MAX) {
    std::int64_t mid = lo + (hi - lo) / 2;
    // These three exchanges leave the median in the middle: keys 7, 3, 5 at lo, mid, hi become 3,
    // 7, 5 and then 3, 5, 7, so the pivot is 5.
    if (keys[mid] < keys[lo]) swap(mid, lo);
    if (keys[hi] < keys[lo]) swap(hi, lo);
    if (keys[hi] < keys[mid]) swap(hi, mid);
    // The pivot is held by value because the partition moves the key at mid.
    double pivot = keys[mid];
    // Three-way partition: [lo, lt) below, [lt, gt] equal, (gt, hi] above.
    std::int64_t lt = lo, i = lo, gt = hi;
    while (i <= gt) {
      if (keys[i] < pivot) {
        // What comes back from lt is either a key already found equal to the pivot or the key at i
        // itself, so i may advance.
        swap(lt++, i++);
      } else if (keys[i] > pivot) {
        // The key fetched from gt has not been compared yet, so i stays where it is.
        swap(i, gt--);
      } else {
        ++i;
      }
    }
    // The equal keys are in their final place and belong to neither side, so a list of identical
    // keys is finished after one pass.
    if (lt - lo < hi - gt) {
      sort_range(keys, nodes, lo, lt - 1);
      lo = gt + 1;
    } else {
      sort_range(keys, nodes, gt + 1, hi);
      hi = lt - 1;
    }
  }
  for (std::int64_t i = lo; i < hi; ++i) {
    std::int64_t smallest = i;
    for (std::int64_t j = i + 1; j <= hi; ++j) {
      if (keys[j] < keys[smallest]) smallest = j;
    }
    if (smallest != i) swap(i, smallest);
  }
}

// Sorts a list by key and relinks it; entries that cannot be placed (no finite key) are left out.
template <typename Node, typename KeyOf>
Node* sort_list(Node* head, Arena* arena, KeyOf key_of) {
  // Counting first lets both arrays be allocated once at full size. The sort is not stable: nodes
  // with equal keys may change their order.
  std::int64_t n = 0;
  for (Node* p = head; p != nullptr; p = p->next) ++n;
  if (n == 0) return nullptr;
  auto* keys = plot_alloc_array<double>(arena, static_cast<std::size_t>(n));
  auto* nodes = plot_alloc_array<Node*>(arena, static_cast<std::size_t>(n));
  if (keys == nullptr || nodes == nullptr) plot_fatal(PLOT_SWEEP_MALLOC_FAILED);
  std::int64_t kept = 0;
  for (Node* p = head; p != nullptr; p = p->next) {
    double key;
    if (!key_of(p, &key)) continue;
    keys[kept] = key;
    nodes[kept++] = p;
  }
  if (kept == 0) return nullptr;
  sort_range(keys, nodes, 0, kept - 1);
  // The links are rewritten only now, since the collecting loop above still needed the old ones. A
  // node that was left out is no longer reachable from the returned head.
  for (std::int64_t i = 0; i + 1 < kept; ++i) nodes[i]->next = nodes[i + 1];
  nodes[kept - 1]->next = nullptr;
  return nodes[0];
}

void prepare(FramePrimitives* primitives) {
  // Afterwards a line with finite vertices runs from its lower to its upper end, so y 5 to 2
  // becomes 2 to 5, and the sort can take first->y as the start of the line.
  for (LinePrimitive* l = primitives->lines; l != nullptr; l = l->next) {
    if (finite_vertex(l->first) && finite_vertex(l->second) && l->first->y > l->second->y) {
      Vertex* v = l->first;
      l->first = l->second;
      l->second = v;
    }
    l->sweep_edge = nullptr;
  }
  for (PolygonPrimitive* p = primitives->polygons; p != nullptr; p = p->next) {
    p->sweep_edges[0] = p->sweep_edges[1] = nullptr;
    if (p->count < 3) continue;
    // The lowest vertex must come first, since both the sort key and the start event read
    // vertices[0]. On a tie the earlier vertex wins.
    std::int32_t lowest = 0;
    for (std::int32_t i = 1; i < p->count; ++i) {
      if (p->vertices[i]->y < p->vertices[lowest]->y) lowest = i;
    }
    if (lowest == 0) continue;
    // Rotate by reversing the two parts and then the whole.
    auto reverse = [&](std::int32_t from, std::int32_t to) {
      for (; from < to; ++from, --to) {
        Vertex* v = p->vertices[from];
        p->vertices[from] = p->vertices[to];
        p->vertices[to] = v;
      }
    };
    // With A B C D and lowest = 2 the steps give B A C D, then B A D C, then C D A B: the cyclic
    // order of the outline is kept.
    reverse(0, lowest - 1);
    reverse(lowest, p->count - 1);
    reverse(0, p->count - 1);
  }

  // Only the key and node arrays live here. The sorted lists consist of the primitives' own
  // records, so nothing points into the arena once it is released.
  Arena arena;
  arena_init(&arena, PLOT_ARENA_SCRATCH, "plot-sort");
  struct ReleaseSort {
    Arena* arena;
    ~ReleaseSort() { arena_release(arena); }
  } release{&arena};
  primitives->polygons = sort_list(primitives->polygons, &arena, [](PolygonPrimitive* p, double* key) {
    if (p->count < 3) return false;
    for (std::int32_t i = 0; i < p->count; ++i) {
      if (!finite_vertex(p->vertices[i])) return false;
    }
    *key = p->vertices[0]->y;
    return true;
  });
  primitives->lines = sort_list(primitives->lines, &arena, [](LinePrimitive* l, double* key) {
    if (!finite_vertex(l->first) || !finite_vertex(l->second)) return false;
    *key = l->first->y;
    return true;
  });
  primitives->points = sort_list(primitives->points, &arena, [](PointPrimitive* p, double* key) {
    if (!finite_vertex(p->vertex)) return false;
    *key = p->vertex->y;
    return true;
  });
  primitives->texts = sort_list(primitives->texts, &arena, [](TextPrimitive* t, double* key) {
    if (!finite_vertex(t->anchor) || t->text == nullptr) return false;
    *key = t->anchor->y;
    return true;
  });
}

void queue_polygon(PolygonPrimitive* p) {
  if (p != nullptr) {
    // The start is raised by the y tolerance, so when that is above zero, other events exactly at
    // the lowest vertex come first. The handler receives this raised y.
    eventq_insert(p->vertices[0]->x, p->vertices[0]->y + sweep_tol.y, SWEEP_POLYGON_START, p,
                  nullptr);
  }
}
void queue_line(LinePrimitive* l) {
  if (l != nullptr) eventq_insert(l->first->x, l->first->y, SWEEP_LINE_START, l, nullptr);
}
void queue_point(PointPrimitive* p) {
  if (p != nullptr) eventq_insert(p->vertex->x, p->vertex->y, SWEEP_POINT, p, nullptr);
}
void queue_text(TextPrimitive* t) {
  if (t != nullptr) eventq_insert(t->anchor->x, t->anchor->y, SWEEP_TEXT, t, nullptr);
}

// Whether no face hides the position: the front face at it lies behind it, or there is none.
bool unhidden(const Vertex* v) {
  // The edge found may lie right of the position, so the loop steps left to the last edge at or
  // before it. Running out of edges gives null, which stands for the leftmost span.
  SpanEdge* edge = spantab_find(v->x, v->y);
  while (edge != nullptr && sweep_edge_x(edge, v->y) > v->x) edge = spantab_left(edge);
  Face* face = sweep_front_face_right_of(edge);
  // Smaller depth is nearer. The small margin keeps a point lying in the face itself: with a z
  // tolerance of 0.01, depth 5 against z = 5 is drawn, depth 4 is hidden.
  return face == nullptr || sweep_face_depth(face, v->x, v->y) + sweep_tol.z / 100 > v->z;
}

// Everything the sweep holds is released in this order, also when a failure ends the plot.
struct SweepState {
  // Raised only after the set-up calls of a step have returned, so the destructor frees just what
  // was completed. A new resource needs its own stage here and in hidden_sweep.
  int stage = 0;
  ~SweepState() {
    if (stage >= 3) spantab_free();
    if (stage >= 3) sweep_depth_free();
    if (stage >= 1) eventq_free();
    if (stage >= 4) boundary_free();
    sweep_device = nullptr;
  }
};

}  // namespace

void* sweep_grow(void* block, std::size_t bytes) { return grow_or_fail(block, bytes); }

void sweep_polygon_out(int n, const double* xs, const double* ys, std::uint32_t colour) {
  sweep_device->polygon(sweep_device, n, xs, ys, colour);
}

void sweep_line_out(double x1, double y1, double x2, double y2, std::uint32_t colour) {
  // Both extents must be tiny for a segment to be dropped, so a long vertical or horizontal one is
  // still drawn. With zero tolerances only segments of no length go.
  if (std::fabs(x1 - x2) <= 10 * sweep_tol.x && std::fabs(y1 - y2) <= 10 * sweep_tol.y) return;
  sweep_device->line(sweep_device, x1, y1, x2, y2, colour);
}

void hidden_sweep(FramePrimitives* primitives, PlotRecord*, PlotDevice* device) {
  double width = primitives->xmax - primitives->xmin;
  double height = primitives->ymax - primitives->ymin;
  double depth = primitives->zmax - primitives->zmin;
  sweep_tol = {width * PLOT_SWEEP_TOLERANCE, height * PLOT_SWEEP_TOLERANCE,
               depth * PLOT_SWEEP_TOLERANCE, width * height * PLOT_SWEEP_TOLERANCE};
  for (double* t : {&sweep_tol.x, &sweep_tol.y, &sweep_tol.z, &sweep_tol.area}) {
    // A box with an infinite, NaN or negative extent would give tolerances that spoil later
    // comparisons; zero makes those comparisons exact.
    if (!std::isfinite(*t) || *t < 0) *t = 0;
  }
  // Must come before the list heads are read below, because sorting changes them.
  prepare(primitives);

  SweepState state;
  sweep_device = device;
  eventq_init();
  state.stage = 1;
  // Each of these four is the primitive whose start event is now in the queue, or null at the end
  // of its list. As the lists are sorted, no later entry can be due before it.
  PolygonPrimitive* next_polygon = primitives->polygons;
  LinePrimitive* next_line = primitives->lines;
  PointPrimitive* next_point = primitives->points;
  TextPrimitive* next_text = primitives->texts;
  queue_polygon(next_polygon);
  queue_line(next_line);
  queue_point(next_point);
  queue_text(next_text);
  spantab_init();
  sweep_depth_init();
  state.stage = 3;
  boundary_init();
  state.stage = 4;

  std::uint64_t handled = 0;
  while (SweepEvent* event = eventq_pop()) {
    switch (event->type) {
      case SWEEP_POLYGON_START:
        sweep_polygon_start(static_cast<PolygonPrimitive*>(event->data), event->y);
        next_polygon = next_polygon->next;
        queue_polygon(next_polygon);
        break;
      case SWEEP_POLYGON_VERTEX:
        sweep_polygon_vertex(static_cast<SpanEdge*>(event->data));
        break;
      case SWEEP_LINE_START:
        sweep_line_start(static_cast<LinePrimitive*>(event->data));
        next_line = next_line->next;
        queue_line(next_line);
        break;
      case SWEEP_LINE_END:
        sweep_line_end(static_cast<SpanEdge*>(event->data));
        break;
      case SWEEP_POINT: {
        auto* point = static_cast<PointPrimitive*>(event->data);
        // The span table describes only the current y, so the test has to be made while this event
        // is being handled.
        if (unhidden(point->vertex)) {
          device->point(device, point->vertex->x, point->vertex->y, point->colour);
        }
        next_point = next_point->next;
        queue_point(next_point);
        break;
      }
      case SWEEP_CROSSING:
        sweep_crossing_event(static_cast<SpanEdge*>(event->data), static_cast<SpanEdge*>(event->link),
                       event->x, event->y);
        break;
      case SWEEP_TEXT: {
        auto* text = static_cast<TextPrimitive*>(event->data);
        if (unhidden(text->anchor)) {
          device->text(device, text->anchor->x, text->anchor->y, text->text, text->alignment,
                       text->colour, text->font);
        }
        next_text = next_text->next;
        queue_text(next_text);
        break;
      }
      default:
        break;
    }
    // The record may be reused by the next insertion, so nothing may read the event after this.
    eventq_recycle(event);
    ++handled;
    // Polling only at intervals keeps its cost low. A nonzero answer leaves the loop with events
    // still queued; what was already drawn stays, and SweepState releases the rest.
    if (handled % PLOT_SWEEP_POLL_EVENTS == 0 && device->abort_poll != nullptr &&
        device->abort_poll(device) != 0) {
      break;
    }
  }
}
