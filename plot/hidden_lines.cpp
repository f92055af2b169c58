// Hidden lines: line edges in the span table, cut into visible stretches where they pass behind a
// face; nearly horizontal lines walked at once along the sweep line.
#include <cmath>

#include "plot/sweep_internal.h"

namespace {

// Valid only for edges flagged EDGE_LINE; a polygon edge's owner is a Face.
LinePrimitive* line_of(const SpanEdge* edge) { return static_cast<LinePrimitive*>(edge->owner); }

// run_x and run_y mark where the current stretch began. A visible stretch is sent from there
// later, so it must be sent before this call overwrites them.
void set_visible(SpanEdge* edge, bool visible, double x, double y) {
  if (visible) {
    edge->flags |= EDGE_VISIBLE;
  } else {
    edge->flags &= static_cast<std::uint8_t>(~EDGE_VISIBLE);
  }
  edge->run_x = x;
  edge->run_y = y;
}

// A line that is horizontal on the sweep line, from a to b, against the faces it passes.
void horizontal_walk(LinePrimitive* line, const Vertex* a, const Vertex* b) {
  // dx is not zero: sweep_line_start comes here only when |dy| is below |dx| * 2e-7.
  double dx = b->x - a->x;
  double ky = (b->y - a->y) / dx;
  double kz = (b->z - a->z) / dx;
  auto y_at = [&](double x) { return a->y + ky * (x - a->x); };
  auto z_at = [&](double x) { return a->z + kz * (x - a->x); };
  bool rightward = a->x <= b->x;
  std::uint32_t colour = line->colour;

  SpanEdge* edge = spantab_find(a->x, a->y);
  if (edge == nullptr) {
    sweep_line_out(a->x, a->y, b->x, b->y, colour);
    return;
  }
  // The edge at or left of a; null when every edge lies right of it.
  while (edge != nullptr && sweep_edge_x(edge, a->y) > a->x) edge = spantab_left(edge);
  Face* face = sweep_front_face_right_of(edge);
  SpanEdge* next = rightward ? (edge != nullptr ? spantab_right(edge) : spantab_leftmost()) : edge;

  // The midpoint decides for the whole stretch. A larger z lies farther away, and the small slack
  // lets a line lying in the face itself show.
  auto visible_between = [&](double from, double to) {
    if (face == nullptr) return true;
    double xm = (from + to) / 2;
    return z_at(xm) <= sweep_face_depth(face, xm, y_at(xm)) + sweep_tol.z / 100;
  };
  // at is how far the line has been judged, stretch where the open visible run began. Adjoining
  // visible pieces merge: visible 0 to 2 and 2 to 5, hidden 5 to 7, visible 7 to 9 sends 0 to 5
  // and 7 to 9.
  double at = a->x;
  bool drawing = false;
  double stretch = a->x;
  auto advance = [&](double to) {
    bool visible = visible_between(at, to);
    if (visible && !drawing) stretch = at;
    if (!visible && drawing) sweep_line_out(stretch, y_at(stretch), at, y_at(at), colour);
    drawing = visible;
    at = to;
  };
  while (next != nullptr) {
    // Where the line meets the edge: x = slope * y(x) + x0.
    double denominator = 1 - next->slope * ky;
    if (denominator == 0) break;
    double meet = (next->slope * (a->y - ky * a->x) + next->x0) / denominator;
    if (!std::isfinite(meet)) break;
    if (rightward ? meet > b->x : meet < b->x) break;
    // An edge met behind the point already reached is moved up to it, so the walk cannot run
    // backward.
    if (rightward ? meet < at : meet > at) meet = at;
    advance(meet);
    // Only a visible polygon edge changes the front face. Walking left, the face beyond the edge
    // is the one right of its left neighbour.
    if ((next->flags & (EDGE_VISIBLE | EDGE_LINE)) == EDGE_VISIBLE) {
      face = rightward ? depth_front(next->depth) : sweep_front_face_right_of(spantab_left(next));
    }
    next = rightward ? spantab_right(next) : spantab_left(next);
  }
  advance(b->x);
  if (drawing) sweep_line_out(stretch, y_at(stretch), b->x, b->y, colour);
}

}  // namespace

void sweep_line_start(LinePrimitive* line) {
  Vertex* p = line->first;
  Vertex* q = line->second;
  double dy = p->y - q->y;
  double dx = p->x - q->x;
  if (std::fabs(dy) <= sweep_tol.y && std::fabs(dx) <= sweep_tol.x) return;
  sweep_line_zmin(line) = std::fmin(p->z, q->z);
  sweep_line_zmax(line) = std::fmax(p->z, q->z);
  // Taking nearly horizontal lines out here keeps dy from being zero in the divisions below and
  // holds the slope within 5e6.
  if (std::fabs(dy) < std::fabs(dx) * 2e-7) {
    horizontal_walk(line, p, q);
    return;
  }
  sweep_line_dzdy(line) = (p->z - q->z) / dy;
  sweep_line_z0(line) = p->z - sweep_line_dzdy(line) * p->y;
  SpanEdge* edge = spantab_new_edge();
  edge->owner = line;
  edge->start = p;
  edge->end = q;
  edge->flags = EDGE_LINE;
  // The edge is kept as x = slope * y + x0: from (1, 4) to (3, 0) the slope is -0.5 and x0 is 3.
  edge->slope = dx / dy;
  edge->x0 = p->x - edge->slope * p->y;
  line->sweep_edge = edge;
  spantab_insert(p->x, p->y, edge);
  Face* face = sweep_front_face_right_of(spantab_left(edge));
  set_visible(edge, face == nullptr || line_in_front(line, face, p->y), p->x, p->y);
  eventq_insert(q->x, q->y, SWEEP_LINE_END, edge, nullptr);
  sweep_crossing_test(spantab_left(edge), edge, p->y);
  sweep_crossing_test(edge, spantab_right(edge), p->y);
}

void sweep_line_end(SpanEdge* edge) {
  LinePrimitive* line = line_of(edge);
  Vertex* q = edge->end;
  if (sweep_edge_is_visible(edge)) sweep_line_out(edge->run_x, edge->run_y, q->x, q->y, line->colour);
  // The left neighbour is fetched before the removal, which makes it adjacent to the edge on the
  // other side; those two may now cross further on.
  SpanEdge* left = spantab_left(edge);
  spantab_remove(edge);
  line->sweep_edge = nullptr;
  if (left != nullptr) sweep_crossing_test(left, spantab_right(left), q->y);
}

void sweep_line_crossing(SpanEdge* polygon_edge, SpanEdge* line_edge, bool passed_right, double x,
                   double y) {
  if (!sweep_edge_is_visible(polygon_edge)) return;
  LinePrimitive* line = line_of(line_edge);
  bool visible = sweep_edge_is_visible(line_edge);
  bool entering = sweep_edge_is_entering(polygon_edge);
  auto* own_face = static_cast<Face*>(polygon_edge->owner);
  // The face to compare the line with. Moving onto the polygon's own face, it is own_face. Moving
  // off it, a visible line was already in front and stays visible, hence null; a hidden one is
  // tested against the front face on the other side.
  Face* face;
  if (passed_right) {
    face = entering ? own_face : visible ? nullptr : depth_front(polygon_edge->depth);
  } else if (entering) {
    face = visible ? nullptr : sweep_front_face_right_of(spantab_left(polygon_edge));
  } else {
    face = own_face;
  }
  bool in_front = face == nullptr || line_in_front(line, face, y);
  if (visible && !in_front) {
    sweep_line_out(line_edge->run_x, line_edge->run_y, x, y, line->colour);
    set_visible(line_edge, false, x, y);
  } else if (!visible && in_front) {
    set_visible(line_edge, true, x, y);
  }
}
