// The hidden-surface sweep's records and the operations its modules share. The sweep keeps
// process-wide state for one call of hidden_sweep and is not reentrant.
#pragma once

#include <cstdint>

#include "kernel/arena/arena.h"
#include "plot/frame_primitives.h"
#include "plot/plot_device.h"

// Event kinds, in the order of the queue's type word.
enum SweepEventType : std::int32_t {
  SWEEP_POLYGON_START = 0,
  SWEEP_POLYGON_VERTEX = 1,
  SWEEP_LINE_START = 2,
  SWEEP_LINE_END = 3,
  SWEEP_POINT = 4,
  SWEEP_CROSSING = 5,
  SWEEP_TEXT = 6,
};

struct SweepEvent {
  double x;
  double y;  // the queue's key
  void* data;
  void* link;  // the right edge of a crossing, else null
  std::int32_t type;
};

// The event queue: a binary min-heap on y over events taken from the arena "event".
void eventq_init();
void eventq_free();
void eventq_insert(double x, double y, std::int32_t type, void* data, void* link);
SweepEvent* eventq_first();
SweepEvent* eventq_pop();
// Hands a handled event back to the arena's free list.
void eventq_recycle(SweepEvent* event);
// The heap's slot count, for the tests.
std::int32_t eventq_capacity();

struct ChainPoint;
struct DepthNode;
struct SpanLeaf;

// Edge flag bits.
constexpr std::uint8_t EDGE_VISIBLE = 0x01;
constexpr std::uint8_t EDGE_ENTERING = 0x02;
constexpr std::uint8_t EDGE_LINE = 0x04;
constexpr std::uint8_t EDGE_ARRIVED = 0x20;
constexpr std::uint8_t EDGE_UPWARD = 0x40;

// An active polygon edge or line segment on the sweep line.
struct SpanEdge {
  double slope;  // dx/dy
  double x0;     // x at y = 0
  double run_x, run_y;  // where the current visible run or region began
  void* owner;   // the PolygonPrimitive or LinePrimitive
  Vertex* start;
  Vertex* end;
  std::uint8_t flags;
  std::int32_t vertex_index;  // of the vertex at which the edge ends
  SpanLeaf* leaf;
  DepthNode* depth;         // faces of the span to the right, front first; only when visible
  ChainPoint* left_chain;   // right side of the visible region to the left
  ChainPoint* right_chain;  // left side of the visible region to the right
};

inline double sweep_edge_x(const SpanEdge* edge, double y) { return edge->slope * y + edge->x0; }
inline bool sweep_edge_is_line(const SpanEdge* edge) { return (edge->flags & EDGE_LINE) != 0; }
inline bool sweep_edge_is_visible(const SpanEdge* edge) { return (edge->flags & EDGE_VISIBLE) != 0; }
inline bool sweep_edge_is_entering(const SpanEdge* edge) {
  return (edge->flags & EDGE_ENTERING) != 0;
}

struct SpanLeaf {
  struct SpanNode* parent;
  SpanLeaf* right;
  SpanLeaf* left;
  SpanEdge* edge;
};

// An inner node of the 2-3 tree. Each key is the rightmost leaf under the child of the same index.
struct SpanNode {
  SpanNode* parent;
  void* child[3];  // SpanNode* above the bottom level, SpanLeaf* at it; the third may be null
  SpanLeaf* key[3];
};

struct SpanTable {
  SpanNode* root;
  std::int32_t height;  // node levels above the leaves
  std::int32_t count;
};

void spantab_init();
void spantab_free();
SpanEdge* spantab_new_edge();
// Returns an edge that never entered the table.
void spantab_free_edge(SpanEdge* edge);
void spantab_insert(double x, double y, SpanEdge* edge);
void spantab_insert_right(SpanEdge* edge, SpanEdge* new_edge);
SpanEdge* spantab_find(double x, double y);
void spantab_remove(SpanEdge* edge);
void spantab_exchange(SpanEdge* a, SpanEdge* b);
SpanEdge* spantab_left(const SpanEdge* edge);
SpanEdge* spantab_right(const SpanEdge* edge);
SpanEdge* spantab_leftmost();
SpanEdge* nearest_span_edge(SpanEdge* edge);
const SpanTable* spantab_header();

// Face data of a polygon during the sweep, kept in its record's working space.
inline double& sweep_face_a(PolygonPrimitive* p) { return p->work[0]; }
inline double& sweep_face_b(PolygonPrimitive* p) { return p->work[1]; }
inline double& sweep_face_c(PolygonPrimitive* p) { return p->work[2]; }
inline double& sweep_face_zmin(PolygonPrimitive* p) { return p->work[3]; }
inline double& sweep_face_zmax(PolygonPrimitive* p) { return p->work[4]; }
inline double sweep_face_depth(PolygonPrimitive* p, double x, double y) {
  return p->work[0] * x + p->work[1] * y + p->work[2];
}
inline SpanEdge*& sweep_face_left(PolygonPrimitive* p) { return p->sweep_edges[0]; }
inline SpanEdge*& sweep_face_right(PolygonPrimitive* p) { return p->sweep_edges[1]; }

// Depth data of a line: depth dzdy * y + z0 along it.
inline double& sweep_line_dzdy(LinePrimitive* l) { return l->work[0]; }
inline double& sweep_line_z0(LinePrimitive* l) { return l->work[1]; }
inline double& sweep_line_zmin(LinePrimitive* l) { return l->work[2]; }
inline double& sweep_line_zmax(LinePrimitive* l) { return l->work[3]; }

using Face = PolygonPrimitive;

struct DepthNode {
  DepthNode* front;
  DepthNode* back;
  std::int32_t refs;
  Face* face;
};

// Depth trees are persistent: every updating operation takes over the caller's reference to the
// tree it is given and returns the new tree with one reference for the caller.
void sweep_depth_init();
void sweep_depth_free();
int face_behind(Face* a, Face* b, double y);
int line_in_front(LinePrimitive* line, Face* face, double y);
Face* depth_front(const DepthNode* tree);
DepthNode* depth_insert(DepthNode* tree, Face* face, double y);
DepthNode* depth_insert_keep_front(DepthNode* tree, Face* face, double y);
DepthNode* depth_push_front(DepthNode* tree, Face* face);
// found (when not null) tells whether the face was in the tree.
DepthNode* depth_remove(DepthNode* tree, Face* face, double y, bool* found);
DepthNode* depth_retain(DepthNode* tree);
void depth_release(DepthNode* tree);

struct ChainPoint {
  double x, y;
  ChainPoint* next;  // the older point
};

void boundary_init();
void boundary_free();
ChainPoint* chain_push(double x, double y, ChainPoint* chain);
void sweep_chain_discard(ChainPoint* chain);
void region_out(double x, double y, ChainPoint* left, ChainPoint* right, Face* face);

// The tolerances of the running sweep, from the frame's window box.
struct SweepTolerances {
  double x, y, z, area;
};
extern SweepTolerances sweep_tol;

// Output routines of the running sweep.
void sweep_polygon_out(int n, const double* xs, const double* ys, std::uint32_t colour);
void sweep_line_out(double x1, double y1, double x2, double y2, std::uint32_t colour);

// Polygon events and crossings.
void sweep_polygon_start(PolygonPrimitive* polygon, double y);
void sweep_polygon_vertex(SpanEdge* edge);
void sweep_crossing_test(SpanEdge* left, SpanEdge* right, double y);
void sweep_crossing_event(SpanEdge* left, SpanEdge* right, double x, double y);
// The front face of the span just right of the edge (null edge: the leftmost span).
Face* sweep_front_face_right_of(SpanEdge* edge);

// Line events and the line crossing rule.
void sweep_line_start(LinePrimitive* line);
void sweep_line_end(SpanEdge* edge);
// A polygon edge and a line edge have exchanged places at (x, y); passed_right tells whether the
// line now lies right of the polygon edge.
void sweep_line_crossing(SpanEdge* polygon_edge, SpanEdge* line_edge, bool passed_right, double x,
                   double y);

// A growable array from the system allocator; failures end the plot with the sweep's message.
void* sweep_grow(void* block, std::size_t bytes);
