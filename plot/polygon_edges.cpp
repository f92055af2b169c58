// Polygon edges on the sweep line: polygon start, vertex and end, horizontal moves, crossings,
// and the visible regions they open and close.
//
// Every change of the edge order happens at one point X of the sweep line, to a group of at most
// two neighbouring polygon edges. resolve_group compares the front faces along the group before
// and after the change: the visible edges (those with different front faces on their two sides)
// before the change all meet at X and their regions between them close there; those after it all
// leave X and new regions open between them; the regions on the two outer sides go on, merge or
// split at X.
#include <cmath>
#include <initializer_list>

#include "plot/driver_main.h"
#include "plot/limits.h"
#include "plot/sweep_internal.h"

namespace {

constexpr int GROUP_MAX = 2;

struct OldBoundary {
  SpanEdge* edge;
  ChainPoint* left;
  ChainPoint* right;
  DepthNode* tree;
};

// The visible edges of a group before its change, with what they carried.
struct GroupBefore {
  OldBoundary bounds[GROUP_MAX];
  int count;
  SpanEdge* order[GROUP_MAX];  // every edge of the group, in the old order
  int edges;
};

PolygonPrimitive* polygon_of(const SpanEdge* edge) {
  return static_cast<PolygonPrimitive*>(edge->owner);
}

GroupBefore capture(SpanEdge* const* edges, int n) {
  GroupBefore before{};
  for (int i = 0; i < n; ++i) {
    SpanEdge* e = edges[i];
    before.order[before.edges++] = e;
    if (sweep_edge_is_line(e) || !sweep_edge_is_visible(e)) continue;
    before.bounds[before.count++] = {e, e->left_chain, e->right_chain, e->depth};
    e->left_chain = e->right_chain = nullptr;
    e->depth = nullptr;
    e->flags &= static_cast<std::uint8_t>(~EDGE_VISIBLE);
  }
  return before;
}

bool was_visible(const GroupBefore& before, const SpanEdge* e) {
  for (int i = 0; i < before.count; ++i) {
    if (before.bounds[i].edge == e) return true;
  }
  return false;
}

// The tree of the span just right of the anchor (null: the span left of every edge), derived from
// the nearest visible edge by entering and leaving the faces of the hidden edges in between.
DepthNode* tree_right_of(SpanEdge* anchor, SpanEdge** nearest, double y) {
  SpanEdge* u = nearest_span_edge(anchor);
  *nearest = u;
  if (anchor == nullptr) return nullptr;
  DepthNode* tree = depth_retain(u != nullptr ? u->depth : nullptr);
  if (u == anchor) return tree;
  for (SpanEdge* e = u != nullptr ? spantab_right(u) : spantab_leftmost(); e != nullptr;
       e = spantab_right(e)) {
    if (!sweep_edge_is_line(e)) {
      if (sweep_edge_is_entering(e)) {
        tree = depth_insert_keep_front(tree, polygon_of(e), y);
      } else {
        tree = depth_remove(tree, polygon_of(e), y, nullptr);
      }
    }
    if (e == anchor) break;
  }
  return tree;
}

// The same tree when the group had a visible edge: taken from that edge's tree by undoing the
// faces of the group's edges up to it, without walking over the hidden edges on the left.
DepthNode* tree_left_of_group(SpanEdge* anchor, const GroupBefore& before, SpanEdge** nearest,
                              double y) {
  SpanEdge* u = nearest_span_edge(anchor);
  *nearest = u;
  Face* left_front = u != nullptr ? depth_front(u->depth) : nullptr;
  const OldBoundary& first = before.bounds[0];
  DepthNode* tree = depth_retain(first.tree);
  int i = 0;
  while (before.order[i] != first.edge) ++i;
  for (; i >= 0; --i) {
    SpanEdge* e = before.order[i];
    if (sweep_edge_is_line(e)) continue;
    if (sweep_edge_is_entering(e)) {
      tree = depth_remove(tree, polygon_of(e), y, nullptr);
    } else {
      tree = depth_insert(tree, polygon_of(e), y);
    }
  }
  if (left_front != nullptr && depth_front(tree) != left_front) {
    bool found = false;
    tree = depth_remove(tree, left_front, y, &found);
    if (found) tree = depth_push_front(tree, left_front);
  }
  return tree;
}

SpanEdge* nearest_visible_right(SpanEdge* edge) {
  for (; edge != nullptr; edge = spantab_right(edge)) {
    if ((edge->flags & (EDGE_VISIBLE | EDGE_LINE)) == EDGE_VISIBLE) return edge;
  }
  return nullptr;
}

// Re-derives visibility, trees and regions of the group now lying right of the anchor, after a
// change at (x, y). fresh is the polygon edge that has just started, whose face is placed by the
// opening rule; the faces of other entering edges are placed by comparing depths.
void resolve_group(SpanEdge* anchor, SpanEdge* const* edges, int n, GroupBefore& before,
                   double x, double y, SpanEdge* fresh) {
  SpanEdge* u = nullptr;
  int k = before.count;
  DepthNode* tree = k > 0 ? tree_left_of_group(anchor, before, &u, y) : tree_right_of(anchor, &u, y);
  Face* left_front = depth_front(tree);
  Face* old_right_front = k > 0 ? depth_front(before.bounds[k - 1].tree) : left_front;

  DepthNode* trees[GROUP_MAX] = {};
  int last_polygon = -1;
  for (int i = 0; i < n; ++i) {
    if (!sweep_edge_is_line(edges[i])) last_polygon = i;
  }
  for (int i = 0; i < n; ++i) {
    SpanEdge* e = edges[i];
    if (sweep_edge_is_line(e)) continue;
    Face* face = polygon_of(e);
    if (!sweep_edge_is_entering(e)) {
      tree = depth_remove(tree, face, y, nullptr);
    } else if (e == fresh) {
      Face* front = depth_front(tree);
      if (front != nullptr && face_behind(face, front, y + sweep_tol.y)) {
        tree = depth_insert_keep_front(tree, face, y);
      } else {
        tree = depth_push_front(tree, face);
      }
    } else if (was_visible(before, e)) {
      tree = depth_insert(tree, face, y);
    } else {
      // A face entered at a hidden edge comes forward only when it lies clearly in front of the
      // front face; faces that each count as behind the other (equal flat faces) keep their
      // order, so that duplicates do not take turns in front.
      Face* front = depth_front(tree);
      double at = y + sweep_tol.y;
      if (front != nullptr && face_behind(front, face, at) && face_behind(face, front, at)) {
        tree = depth_insert_keep_front(tree, face, y);
      } else {
        tree = depth_insert(tree, face, y);
      }
    }
    if (i == last_polygon && depth_front(tree) != old_right_front && old_right_front != nullptr) {
      // The span right of the group keeps the front face its right side already shows.
      bool found = false;
      tree = depth_remove(tree, old_right_front, y, &found);
      if (found) tree = depth_push_front(tree, old_right_front);
    }
    trees[i] = depth_retain(tree);
  }
  Face* right_front = depth_front(tree);
  depth_release(tree);

  SpanEdge* now[GROUP_MAX];
  int m = 0;
  Face* previous = left_front;
  for (int i = 0; i < n; ++i) {
    SpanEdge* e = edges[i];
    if (sweep_edge_is_line(e)) continue;
    Face* front = depth_front(trees[i]);
    if (front != previous) {
      e->flags |= EDGE_VISIBLE;
      e->depth = trees[i];
      e->run_x = x;
      e->run_y = y;
      now[m++] = e;
    } else {
      depth_release(trees[i]);
    }
    previous = front;
  }

  // Regions between the old visible edges end at X; regions between the new ones begin there.
  for (int i = 0; i + 1 < k; ++i) {
    region_out(x, y, before.bounds[i].right, before.bounds[i + 1].left,
               depth_front(before.bounds[i].tree));
  }
  for (int j = 0; j + 1 < m; ++j) {
    now[j]->right_chain = chain_push(x, y, nullptr);
    now[j + 1]->left_chain = chain_push(x, y, nullptr);
  }
  bool left_region = u != nullptr && left_front != nullptr;
  double ux = u != nullptr ? sweep_edge_x(u, y) : 0;
  if (k > 0 && m > 0) {
    now[0]->left_chain = chain_push(x, y, before.bounds[0].left);
    now[m - 1]->right_chain = chain_push(x, y, before.bounds[k - 1].right);
  } else if (k > 0 && right_front == old_right_front) {
    // The regions on both sides have the same face: they merge; the left one is sent and the
    // right one goes on, its side turning along the sweep line to the nearest visible edge.
    if (left_region) {
      region_out(x, y, chain_push(ux, y, u->right_chain), before.bounds[0].left, left_front);
      u->right_chain = chain_push(ux, y, chain_push(x, y, before.bounds[k - 1].right));
    } else {
      sweep_chain_discard(before.bounds[0].left);
      sweep_chain_discard(before.bounds[k - 1].right);
    }
  } else if (k > 0) {
    // Depth orders that disagree left a different face on each side: both regions end, and one
    // region of the left face spans from the nearest visible edge on the left to that on the
    // right.
    SpanEdge* w = nearest_visible_right(anchor != nullptr ? spantab_right(anchor)
                                                          : spantab_leftmost());
    if (left_region) {
      region_out(x, y, chain_push(ux, y, u->right_chain), before.bounds[0].left, left_front);
      u->right_chain = chain_push(ux, y, nullptr);
    } else {
      sweep_chain_discard(before.bounds[0].left);
    }
    if (w != nullptr) {
      double wx = sweep_edge_x(w, y);
      region_out(x, y, before.bounds[k - 1].right, chain_push(wx, y, w->left_chain),
                 old_right_front);
      w->left_chain = left_region ? chain_push(wx, y, nullptr) : nullptr;
    } else {
      sweep_chain_discard(before.bounds[k - 1].right);
    }
  } else if (m > 0) {
    // A region splits at X: its left part ends on a cut along the sweep line from the nearest
    // visible edge, its right part goes on with the old side.
    if (left_region) {
      ChainPoint* old_side = u->right_chain;
      u->right_chain = chain_push(ux, y, nullptr);
      now[0]->left_chain = chain_push(x, y, chain_push(ux, y, nullptr));
      now[m - 1]->right_chain = chain_push(x, y, chain_push(ux, y, old_side));
    }
  }
  for (int i = 0; i < k; ++i) depth_release(before.bounds[i].tree);
}

bool same_segment(const SpanEdge* a, const SpanEdge* b) {
  return a->start == b->start && a->end == b->end;
}

// The line through S and W meets the edge's line at (x, y); false when they are parallel.
bool meet_segment(const Vertex* s, const Vertex* w, const SpanEdge* edge, double* x, double* y) {
  double dx = w->x - s->x;
  double dy = w->y - s->y;
  double denominator = dx - edge->slope * dy;
  if (denominator == 0 || !std::isfinite(denominator)) return false;
  double t = (sweep_edge_x(edge, s->y) - s->x) / denominator;
  *x = s->x + t * dx;
  *y = s->y + t * dy;
  return std::isfinite(*x) && std::isfinite(*y);
}

SpanEdge* other_edge(SpanEdge* e) {
  PolygonPrimitive* p = polygon_of(e);
  return sweep_face_left(p) == e ? sweep_face_right(p) : sweep_face_left(p);
}

void set_line_through(SpanEdge* e, const Vertex* v, const Vertex* w) {
  e->slope = (w->x - v->x) / (w->y - v->y);
  e->x0 = v->x - e->slope * v->y;
}

std::int32_t next_index(const SpanEdge* e, std::int32_t count) {
  std::int32_t i = e->vertex_index + ((e->flags & EDGE_UPWARD) != 0 ? 1 : -1);
  if (i >= count) i = 0;
  if (i < 0) i = count - 1;
  return i;
}

void polygon_end(PolygonPrimitive* polygon);
void move_sideways(SpanEdge* e, const Vertex* s, const Vertex* w);

// Two neighbours exchange places at (x, y), and the crossing is handled by the kinds of the two.
void exchange_at(SpanEdge* left, SpanEdge* right, double x, double y) {
  bool left_line = sweep_edge_is_line(left);
  bool right_line = sweep_edge_is_line(right);
  if (left_line && right_line) {
    spantab_exchange(left, right);
  } else if (left_line || right_line) {
    spantab_exchange(left, right);
    if (left_line) {
      sweep_line_crossing(right, left, true, x, y);
    } else {
      sweep_line_crossing(left, right, false, x, y);
    }
  } else {
    SpanEdge* anchor = spantab_left(left);
    SpanEdge* old_order[2] = {left, right};
    GroupBefore before = capture(old_order, 2);
    spantab_exchange(left, right);
    // Hidden edges change no front face: two of them cross without a trace.
    if (before.count == 0) return;
    SpanEdge* new_order[2] = {right, left};
    resolve_group(anchor, new_order, 2, before, x, y, nullptr);
  }
}

}  // namespace

Face* sweep_front_face_right_of(SpanEdge* edge) {
  SpanEdge* r = nearest_span_edge(edge);
  return r != nullptr ? depth_front(r->depth) : nullptr;
}

void sweep_crossing_test(SpanEdge* e1, SpanEdge* e2, double y) {
  if (e1 == nullptr || e2 == nullptr) return;
  if (e1->owner == e2->owner || e1->end == e2->end) return;
  if (std::fabs(e1->slope - e2->slope) <= 2e-9) return;
  double yc = (e2->x0 - e1->x0) / (e1->slope - e2->slope);
  double xc = sweep_edge_x(e1, yc);
  if (!(yc > y + 10 * sweep_tol.y)) {
    if (e1->slope <= e2->slope) return;
    if (!(yc >= y)) {
      yc = y;
      xc = sweep_edge_x(e1, y);
    }
  }
  if (!std::isfinite(xc) || !std::isfinite(yc)) return;
  if (yc + sweep_tol.y < e1->end->y && yc + sweep_tol.y < e2->end->y) {
    eventq_insert(xc, yc, SWEEP_CROSSING, e1, e2);
  }
}

void sweep_crossing_event(SpanEdge* a, SpanEdge* b, double x, double y) {
  if (spantab_right(a) != b || same_segment(a, b)) return;
  // An edge that has turned at a vertex since the event was queued no longer passes through it.
  double slack_a = 1000 * (sweep_tol.x + std::fabs(a->slope) * sweep_tol.y);
  double slack_b = 1000 * (sweep_tol.x + std::fabs(b->slope) * sweep_tol.y);
  if (!(std::fabs(sweep_edge_x(a, y) - x) <= slack_a) || !(std::fabs(sweep_edge_x(b, y) - x) <= slack_b)) {
    return;
  }
  // Edges lying on A's segment to its left cross B's group as one block, and so do those on B's
  // segment to its right.
  SpanEdge* a_group = a;
  for (;;) {
    bool moved = false;
    SpanEdge* mover = a_group;
    SpanEdge* next_left = spantab_left(mover);
    for (SpanEdge* r = spantab_right(mover); r != nullptr && same_segment(r, b) &&
                                             r->owner != mover->owner;
         r = spantab_right(mover)) {
      exchange_at(mover, r, x, y);
      moved = true;
    }
    if (!moved || next_left == nullptr || !same_segment(next_left, a)) break;
    a_group = next_left;
  }
  sweep_crossing_test(a, spantab_right(a), y);
  sweep_crossing_test(spantab_left(b), b, y);
}

void sweep_polygon_start(PolygonPrimitive* p, double y) {
  // Repeated vertices go; fewer than three left make the polygon degenerate.
  std::int32_t n = p->count;
  for (std::int32_t i = 0; i < n && n >= 3;) {
    Vertex* v = p->vertices[i];
    Vertex* w = p->vertices[i + 1 < n ? i + 1 : 0];
    if (std::fabs(v->x - w->x) <= sweep_tol.x && std::fabs(v->y - w->y) <= sweep_tol.y &&
        std::fabs(v->z - w->z) <= sweep_tol.z) {
      for (std::int32_t j = i; j + 1 < n; ++j) p->vertices[j] = p->vertices[j + 1];
      --n;
    } else {
      ++i;
    }
  }
  p->count = n;
  if (n < 3) return;
  double nx = 0, ny = 0, nz = 0, area = 0;
  double zmin = p->vertices[0]->z, zmax = zmin;
  for (std::int32_t i = 0; i < n; ++i) {
    const Vertex* v = p->vertices[i];
    const Vertex* w = p->vertices[i + 1 < n ? i + 1 : 0];
    nx += (v->y - w->y) * (v->z + w->z);
    ny += (v->z - w->z) * (v->x + w->x);
    nz += (v->x - w->x) * (v->y + w->y);
    area += v->x * w->y - w->x * v->y;
    zmin = std::fmin(zmin, v->z);
    zmax = std::fmax(zmax, v->z);
  }
  if (!(std::fabs(area) >= sweep_tol.area)) return;
  if (!(std::fabs(nz) > (std::fabs(nx) + std::fabs(ny) + std::fabs(nz)) * 1e-5)) return;
  double sum = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const Vertex* v = p->vertices[i];
    sum += nx * v->x + ny * v->y + nz * v->z;
  }
  sweep_face_a(p) = -nx / nz;
  sweep_face_b(p) = -ny / nz;
  sweep_face_c(p) = sum / n / nz;
  sweep_face_zmin(p) = zmin;
  sweep_face_zmax(p) = zmax;

  Vertex* v0 = p->vertices[0];
  SpanEdge* left = spantab_new_edge();
  SpanEdge* right = spantab_new_edge();
  for (SpanEdge* e : {left, right}) {
    e->owner = p;
    e->start = v0;
    e->slope = 0;
    e->x0 = v0->x;
  }
  left->flags = EDGE_ENTERING;
  sweep_face_left(p) = left;
  sweep_face_right(p) = right;

  const Vertex* v1 = p->vertices[1];
  const Vertex* vn = p->vertices[n - 1];
  double cross = (v1->x - v0->x) * (vn->y - v0->y) - (vn->x - v0->x) * (v1->y - v0->y);
  SpanEdge* upward = cross < 0 ? left : right;
  SpanEdge* downward = cross < 0 ? right : left;
  upward->flags |= EDGE_UPWARD;
  upward->vertex_index = 1;
  downward->vertex_index = n - 1;
  upward->end = p->vertices[1];
  downward->end = p->vertices[n - 1];

  // A horizontal first edge: the chain is followed to its first rising edge, which gives the
  // slope; a chain that never rises makes the polygon flat.
  bool horizontal_start[2] = {false, false};
  SpanEdge* both[2] = {left, right};
  for (int side = 0; side < 2; ++side) {
    SpanEdge* e = both[side];
    double dx = e->end->x - v0->x;
    double dy = e->end->y - v0->y;
    double first_factor = side == 0 ? 2e-9 : 2e-8;
    if (!(std::fabs(dy) <= std::fabs(dx) * first_factor)) {
      set_line_through(e, v0, e->end);
      continue;
    }
    horizontal_start[side] = true;
    std::int32_t step = (e->flags & EDGE_UPWARD) != 0 ? 1 : -1;
    std::int32_t i = e->vertex_index;
    const Vertex* from = e->end;
    bool found = false;
    for (std::int32_t guard = 0; guard < n; ++guard) {
      std::int32_t j = (i + step + n) % n;
      if (j == 0) break;
      const Vertex* to = p->vertices[j];
      double hx = to->x - from->x;
      double hy = to->y - from->y;
      bool flat = side == 0 ? std::fabs(hy) < std::fabs(hx) * 2e-8
                            : std::fabs(hy) < 10 * sweep_tol.y * (1 + std::fabs(hx));
      if (!flat) {
        if (hy < 0) break;
        set_line_through(e, from, to);
        found = true;
        break;
      }
      from = to;
      i = j;
    }
    if (!found) {
      spantab_free_edge(left);
      spantab_free_edge(right);
      sweep_face_left(p) = sweep_face_right(p) = nullptr;
      return;
    }
  }
  // The left edge goes in where it lies on the sweep line, so that among the edges leaving the
  // same vertex it takes its place at once; an edge that starts along the sweep line sits at the
  // start and moves from there.
  spantab_insert(horizontal_start[0] ? v0->x : sweep_edge_x(left, y), y, left);
  spantab_insert_right(left, right);

  // A polygon behind the front face where it starts stays hidden: nothing else happens.
  SpanEdge* anchor = spantab_left(left);
  Face* front = sweep_front_face_right_of(anchor);
  if (front == nullptr || !face_behind(p, front, y + sweep_tol.y)) {
    GroupBefore before{};
    SpanEdge* group[2] = {left, right};
    resolve_group(anchor, group, 2, before, v0->x, y, left);
  }

  Vertex* left_end = left->end;
  Vertex* right_end = right->end;
  if (horizontal_start[0] && horizontal_start[1]) {
    if (left_end->x >= v0->x) {
      move_sideways(right, v0, right_end);
      move_sideways(left, v0, left_end);
    } else {
      move_sideways(left, v0, left_end);
      move_sideways(right, v0, right_end);
    }
  } else if (horizontal_start[0]) {
    move_sideways(left, v0, left_end);
  } else if (horizontal_start[1]) {
    move_sideways(right, v0, right_end);
  }
  // The vertex events of horizontal starts are handled now, the right edge's first; either may
  // end the polygon.
  if (horizontal_start[1]) sweep_polygon_vertex(right);
  if (sweep_face_left(p) == left && horizontal_start[0]) sweep_polygon_vertex(left);
  if (sweep_face_left(p) != left) return;
  if (!horizontal_start[0]) eventq_insert(left_end->x, left_end->y, SWEEP_POLYGON_VERTEX, left, nullptr);
  if (!horizontal_start[1]) {
    eventq_insert(right_end->x, right_end->y, SWEEP_POLYGON_VERTEX, right, nullptr);
  }
  sweep_crossing_test(spantab_left(left), left, y);
  sweep_crossing_test(right, spantab_right(right), y);
  if (spantab_right(left) != right) sweep_crossing_test(left, spantab_right(left), y);
  if (spantab_left(right) != left) sweep_crossing_test(spantab_left(right), right, y);
}

void sweep_polygon_vertex(SpanEdge* e) {
  PolygonPrimitive* p = polygon_of(e);
  std::int32_t n = p->count;
  for (std::int32_t guard = 0; guard <= n; ++guard) {
    SpanEdge* o = other_edge(e);
    Vertex* v = e->end;
    if (o == nullptr) return;
    if (e->vertex_index == o->vertex_index) {
      if ((o->flags & EDGE_ARRIVED) != 0) {
        polygon_end(p);
      } else {
        e->flags |= EDGE_ARRIVED;
        e->slope = 0;
        e->x0 = v->x;
      }
      return;
    }
    if (sweep_edge_is_visible(e)) {
      e->left_chain = chain_push(v->x, v->y, e->left_chain);
      e->right_chain = chain_push(v->x, v->y, e->right_chain);
    }
    e->vertex_index = next_index(e, n);
    e->start = v;
    Vertex* w = p->vertices[e->vertex_index];
    e->end = w;
    if (std::fabs(w->y - v->y) > 100 * sweep_tol.y * (1 + std::fabs(w->x - v->x))) {
      set_line_through(e, v, w);
      eventq_insert(w->x, w->y, SWEEP_POLYGON_VERTEX, e, nullptr);
      sweep_crossing_test(e, spantab_right(e), v->y);
      sweep_crossing_test(spantab_left(e), e, v->y);
      return;
    }
    SpanEdge* former_left = spantab_left(e);
    move_sideways(e, v, w);
    if (former_left != nullptr && spantab_right(former_left) != e) {
      sweep_crossing_test(former_left, spantab_right(former_left), v->y);
    }
  }
}

namespace {

void move_sideways(SpanEdge* e, const Vertex* s, const Vertex* w) {
  bool leftward = w->x < s->x;
  if (leftward ? s->x - w->x >= sweep_tol.x : w->x - s->x >= sweep_tol.x) {
    for (;;) {
      SpanEdge* neighbour = leftward ? spantab_left(e) : spantab_right(e);
      if (neighbour == nullptr || neighbour->owner == e->owner) break;
      double x, y;
      if (!meet_segment(s, w, neighbour, &x, &y)) break;
      if (leftward ? x < w->x : x > w->x) break;
      if (leftward && std::fabs(x - w->x) < sweep_tol.x && !sweep_edge_is_entering(neighbour)) break;
      if (leftward) {
        exchange_at(neighbour, e, x, y);
      } else {
        exchange_at(e, neighbour, x, y);
      }
    }
  }
  e->slope = 0;
  e->x0 = w->x;
}

void polygon_end(PolygonPrimitive* p) {
  SpanEdge* lf = sweep_face_left(p);
  SpanEdge* rt = sweep_face_right(p);
  Vertex* v = lf->end;
  SpanEdge* before_left = spantab_left(lf);
  SpanEdge* after_right = spantab_right(rt);
  bool moved = false;
  SpanEdge* between = spantab_right(lf);
  while (between != nullptr && between != rt) between = spantab_right(between);
  if (between == rt) {
    for (SpanEdge* r = spantab_right(lf); r != rt; r = spantab_right(lf)) {
      exchange_at(lf, r, v->x, v->y);
      moved = true;
    }
  }
  if (spantab_right(lf) == rt) {
    SpanEdge* anchor = spantab_left(lf);
    SpanEdge* group[2] = {lf, rt};
    GroupBefore before = capture(group, 2);
    spantab_remove(lf);
    spantab_remove(rt);
    if (before.count > 0) resolve_group(anchor, nullptr, 0, before, v->x, v->y, nullptr);
  } else {
    // The two edges never met in the table: each leaves on its own.
    for (SpanEdge* e : {lf, rt}) {
      SpanEdge* anchor = spantab_left(e);
      GroupBefore before = capture(&e, 1);
      spantab_remove(e);
      if (before.count > 0) resolve_group(anchor, nullptr, 0, before, v->x, v->y, nullptr);
    }
    moved = true;
  }
  sweep_face_left(p) = sweep_face_right(p) = nullptr;
  if (moved) {
    if (before_left != nullptr) sweep_crossing_test(before_left, spantab_right(before_left), v->y);
    if (after_right != nullptr) sweep_crossing_test(spantab_left(after_right), after_right, v->y);
  } else if (before_left != nullptr && spantab_right(before_left) == after_right) {
    sweep_crossing_test(before_left, after_right, v->y);
  }
}

}  // namespace
