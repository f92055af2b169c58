// The axes of 2-D and 3-D frames: boxed, framed or through the origin, and the view-box outline.
#include <cmath>
#include <initializer_list>

#include "plot/axes.h"
#include "plot/limits.h"

namespace {

// Draws the axes of one frame in the style it asks for and finds out which box edges the viewer
// sees. The two axes entries run axes_open first, which starts an arena and the shared label
// state, then record the frame's extent and the lines that text must not cross, then call
// draw_axis, and end with axes_close. The 3-D styles project the eight box corners once and work
// with corner and edge numbers from there on; the 2-D ones map the four corners of a rectangle.
// draw_view_box reuses the corner and face helpers but touches neither arena nor label state.
constexpr std::int32_t AXES_NONE = 1;
constexpr std::int32_t AXES_BOXED = 2;
constexpr std::int32_t AXES_FRAMED = 3;
constexpr std::int32_t AXES_NORMAL = 4;
constexpr double LABEL_MIDDLE = 0.5;

constexpr int X = 0, Y = 1, Z = 2;

// The axes parameters of a frame: the frame's where it sets them, else the plot's.
struct AxesParameters {
  // Stays 0 when neither frame nor plot sets a style; the 2-D and 3-D entries treat that case
  // differently.
  std::int32_t style;
  const PlotValueList* ticks[3];
  const char* labels[3];
};

template <typename T>
T nearer(T frame_value, T plot_value) {
  // Zero or null counts as not set, so a frame cannot override a plot's value with 0: frame 0 and
  // plot 3 give 3.
  return frame_value != T{} ? frame_value : plot_value;
}

const PlotValueList* tick_spec(const PlotOptions& o, int axis) {
  // Without a tick record the answer is null, which nearer reads as unset, so the plot's ticks can
  // still apply.
  if (o.axes_ticks == nullptr) return nullptr;
  return axis == X ? o.axes_ticks->x : axis == Y ? o.axes_ticks->y : o.axes_ticks->z;
}

const char* axis_label(const PlotOptions& o, int axis) {
  if (o.axes_labels == nullptr) return nullptr;
  return axis == X ? o.axes_labels->x : axis == Y ? o.axes_labels->y : o.axes_labels->z;
}

// Opens the "axes-def" arena and the axes state of one entry.
AxesParameters axes_open(PlotDevice* device, const PlotRecord* plot, const PlotFrame* frame,
                         Arena* arena) {
  // The arena has to exist before axes_begin, which keeps a pointer to it for the rectangles and
  // segments added later.
  arena_init(arena, PLOT_ARENA_ALIGNED, "axes-def");
  const PlotOptions& f = frame->options;
  const PlotOptions& p = plot->options;
  AxesParameters a{};
  a.style = nearer(f.axes_style, p.axes_style);
  for (int axis = X; axis <= Z; ++axis) {
    a.ticks[axis] = nearer(tick_spec(f, axis), tick_spec(p, axis));
    a.labels[axis] = nearer(axis_label(f, axis), axis_label(p, axis));
  }
  // Tick and label fonts fall back in the order frame, plot, then the object font, itself chosen
  // the same way.
  int object_font = nearer(f.object.font, p.object.font);
  int tick_font = nearer(nearer(f.ticks_font, p.ticks_font), object_font);
  int label_font = nearer(nearer(f.labels_font, p.labels_font), object_font);
  double margin = 0;
  // The margin kept beside labels follows the width of an "N" in the tick font. A device that
  // cannot measure text gets 0, which does no harm as place_text then checks nothing.
  if (device->text_extent != nullptr) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    device->text_extent(device, 0, 0, "N", 0, 0, tick_font, &x1, &y1, &x2, &y2);
    margin = AXIS_MARGIN * std::fabs(x2 - x1);
  }
  // axes_begin clears the whole state, so the style below and the extent set by the callers must
  // come after it.
  axes_begin(arena, 0, margin);
  plot_axes_set_style(tick_font, label_font, nearer(f.tick_subdivisions, p.tick_subdivisions));
  return a;
}

void axes_close(Arena* arena) {
  // The lists are dropped before their memory goes, so the shared state keeps no pointer into a
  // released arena.
  axes_end();
  arena_release(arena);
}

// The corners of a box: bit 0 x, bit 1 y, bit 2 z at the maximum.
void box_corners(const ViewBox& box, const ViewMatrix* matrix, Vertex out[8]) {
  // Corner 5, binary 101, is at xmax, ymin, zmax. The edge and face helpers rely on this
  // numbering: flipping one bit moves along one axis.
  for (int c = 0; c < 8; ++c) {
    out[c] = {(c & 1) ? box.xmax : box.xmin, (c & 2) ? box.ymax : box.ymin,
              (c & 4) ? box.zmax : box.zmin, 0};
    transform_point(matrix, &out[c]);
  }
}

void set_extent(const Vertex* corners, int n) {
  // Starts from the first corner, so n must be at least 1. The size is taken after projection
  // because draw_axis measures its axis against it on the screen.
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (int c = 1; c < n; ++c) {
    x0 = std::fmin(x0, corners[c].x);
    x1 = std::fmax(x1, corners[c].x);
    y0 = std::fmin(y0, corners[c].y);
    y1 = std::fmax(y1, corners[c].y);
  }
  plot_axes_set_extent(x1 - x0, y1 - y0);
}

ScreenPoint screen(const Vertex& v) { return {v.x, v.y}; }

double box_min(const ViewBox& b, int axis) { return axis == X ? b.xmin : axis == Y ? b.ymin : b.zmin; }
double box_max(const ViewBox& b, int axis) { return axis == X ? b.xmax : axis == Y ? b.ymax : b.zmax; }

// The twelve edges of a box: four along x, four along y, four along z, each from the corner at
// the minimum of its direction.
struct Edge {
  int direction;
  int from, to;
};

constexpr int EDGE_COUNT = 12;

Edge edge(int k) {
  // Edges 0 to 3 run along x, 4 to 7 along y, 8 to 11 along z. For k = 5 the direction is 1 and
  // the bit 2; the corners without it are 0, 1, 4, 5, so the second, 1, is the start and 1 | 2 = 3
  // the end.
  int direction = k / 4;
  int bit = 1 << direction;
  // The four corners without the direction's bit, in increasing order.
  int low = 0, count = 0;
  for (int c = 0; c < 8; ++c) {
    if ((c & bit) != 0) continue;
    if (count++ == k % 4) low = c;
  }
  return {direction, low, low | bit};
}

int edge_between(int a, int b) {
  // Finds the edge in either direction of travel. Corners that differ in more than one bit give
  // -1, and callers index arrays with the result unchecked, so they must pass neighbours.
  for (int k = 0; k < EDGE_COUNT; ++k) {
    Edge e = edge(k);
    if ((e.from == a && e.to == b) || (e.from == b && e.to == a)) return k;
  }
  return -1;
}

// The corners of face (axis, side) in an order that turns positively on the screen when the
// face looks toward the viewer.
void face_corners(int axis, int side, int out[4]) {
  // The other two axes follow cyclically, which gives the faces a consistent turn. For axis 0,
  // side 1 the bits are 2 and 4 and the order is 1, 3, 7, 5; neighbours in it differ by one bit,
  // as edge_between needs.
  int u = 1 << ((axis + 1) % 3), v = 1 << ((axis + 2) % 3);
  int base = side != 0 ? 1 << axis : 0;
  int order[4] = {base, base | u, base | u | v, base | v};
  // Depth grows away from the viewer, so a face seen from outside turns the other way.
  for (int k = 0; k < 4; ++k) out[k] = order[side != 0 ? k : 3 - k];
}

bool turns_positively(const Vertex* corners, const int face[4]) {
  const Vertex& a = corners[face[0]];
  const Vertex& b = corners[face[1]];
  const Vertex& c = corners[face[2]];
  // The cross product of the first two sides gives the turn. A face seen exactly edge-on gives 0
  // and counts as turned away.
  return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x) > 0;
}

// Marks the edges of the faces that look toward the viewer.
void visible_edges(const Vertex* corners, bool visible[EDGE_COUNT]) {
  for (int k = 0; k < EDGE_COUNT; ++k) visible[k] = false;
  for (int axis = X; axis <= Z; ++axis) {
    for (int side = 0; side < 2; ++side) {
      int face[4];
      face_corners(axis, side, face);
      if (!turns_positively(corners, face)) continue;
      // The modulo closes the loop from the fourth corner to the first. An edge shared by two
      // visible faces is simply marked twice, so callers that walk the flags draw it once.
      for (int k = 0; k < 4; ++k) visible[edge_between(face[k], face[(k + 1) % 4])] = true;
    }
  }
}

double screen_slope(const Vertex* corners, const Edge& e) {
  double dx = std::fabs(corners[e.to].x - corners[e.from].x);
  double dy = std::fabs(corners[e.to].y - corners[e.from].y);
  // A vertical edge, and one that projects to a single point, ranks as steepest; this also avoids
  // dividing 0 by 0.
  return dx == 0 ? INFINITY : dy / dx;
}

bool shares_corner(const Edge& a, const Edge& b) {
  return a.from == b.from || a.from == b.to || a.to == b.from || a.to == b.to;
}

// A visible edge of the direction, preferring one through the corner, then one meeting a chosen
// edge; -1 when the direction has no visible edge.
int meeting_edge(const bool visible[EDGE_COUNT], int direction, int corner, const int chosen[3]) {
  // Two fallbacks are gathered while the loop looks for an edge through the corner, which wins at
  // once. A corner of -1 matches no edge and leaves the choice to them.
  int meeting = -1, any = -1;
  for (int k = direction * 4; k < direction * 4 + 4; ++k) {
    if (!visible[k]) continue;
    Edge e = edge(k);
    if (e.from == corner || e.to == corner) return k;
    for (int d = X; d <= Z; ++d) {
      // Directions not chosen yet hold -1 and are passed over, so edge() is not called with them.
      if (chosen[d] >= 0 && meeting < 0 && shares_corner(e, edge(chosen[d]))) meeting = k;
    }
    if (any < 0) any = k;
  }
  return meeting >= 0 ? meeting : any;
}

// The edges that carry the x, y and z axes (-1 for none).
void choose_box_axes(const Vertex* corners, const bool visible[EDGE_COUNT], int chosen[3]) {
  chosen[X] = chosen[Y] = chosen[Z] = -1;
  // A z edge must have an end left of the rightmost corner; an upright edge on the right border
  // would put the z axis on that side.
  double right = corners[0].x;
  for (int c = 1; c < 8; ++c) right = std::fmax(right, corners[c].x);
  // Of the z edges that qualify, one whose lower end has a visible x and y edge lets both axes
  // meet it there.
  int qualifying = -1, meeting_both = -1;
  for (int k = 2 * 4; k < 3 * 4; ++k) {
    Edge e = edge(k);
    if (!visible[k] || !(std::fmin(corners[e.from].x, corners[e.to].x) < right)) continue;
    // Later candidates replace earlier ones, so the last qualifying edge wins within each of the
    // two groups.
    qualifying = k;
    // Clearing and setting bit 0 gives the x edge through the lower end, bit 1 the y edge. For
    // lower end 2 these are the edges 2-3 and 0-2.
    if (visible[edge_between(e.from & ~1, e.from | 1)] && visible[edge_between(e.from & ~2, e.from | 2)]) {
      meeting_both = k;
    }
  }
  chosen[Z] = meeting_both >= 0 ? meeting_both : qualifying;
  if (chosen[Z] >= 0) {
    int low = edge(chosen[Z]).from;
    int through_x = edge_between(low & ~1, low | 1);
    int through_y = edge_between(low & ~2, low | 2);
    int first = -1;
    for (int k : {through_x, through_y}) {
      // Of the visible x and y edges at the lower end the flatter one is taken first; on equal
      // slopes x stays, as the test is strict.
      if (visible[k] && (first < 0 || screen_slope(corners, edge(k)) < screen_slope(corners, edge(first)))) {
        first = k;
      }
    }
    // With neither edge visible at the lower end, the z axis stands alone and x and y remain -1.
    if (first < 0) return;
    int d = edge(first).direction;
    chosen[d] = first;
    // The remaining direction looks for an edge at the same lower end, then for one touching the
    // two edges already chosen.
    chosen[d == X ? Y : X] = meeting_edge(visible, d == X ? Y : X, low, chosen);
    return;
  }
  // Seen along z: the lowest visible x edge, and a y edge meeting it.
  for (int k = 0; k < 4; ++k) {
    if (!visible[k]) continue;
    Edge e = edge(k);
    // The sum is twice the height of the midpoint, which orders the edges just as the midpoint
    // would.
    double mid = corners[e.from].y + corners[e.to].y;
    if (chosen[X] < 0 || mid < corners[edge(chosen[X]).from].y + corners[edge(chosen[X]).to].y) {
      chosen[X] = k;
    }
  }
  int corner = chosen[X] >= 0 ? edge(chosen[X]).from : -1;
  chosen[Y] = meeting_edge(visible, Y, corner, chosen);
}

ScreenPoint unit(double x, double y) {
  double n = std::hypot(x, y);
  // An edge that projects to a point gives (0, 0) instead of a division by zero; draw_axis reads
  // (0, 0) as no direction given and takes the perpendicular.
  return n > 0 ? ScreenPoint{x / n, y / n} : ScreenPoint{0, 0};
}

ScreenPoint edge_direction(const Vertex* corners, const Edge& e) {
  return unit(corners[e.to].x - corners[e.from].x, corners[e.to].y - corners[e.from].y);
}

// Of the screen axes and the other chosen edges, the direction most nearly across the axis.
ScreenPoint across(const Vertex* corners, const int chosen[3], int axis) {
  ScreenPoint own = edge_direction(corners, edge(chosen[axis]));
  ScreenPoint candidates[4] = {{1, 0}, {0, 1}, {0, 0}, {0, 0}};
  int n = 2;
  for (int d = X; d <= Z; ++d) {
    // Slots 2 and 3 suffice because the axis itself is left out, so at most two other chosen edges
    // are added.
    if (d != axis && chosen[d] >= 0) candidates[n++] = edge_direction(corners, edge(chosen[d]));
  }
  ScreenPoint best = candidates[0];
  double best_dot = INFINITY;
  for (int k = 0; k < n; ++k) {
    // For unit vectors the absolute dot product is 0 when perpendicular and 1 when parallel. An
    // axis along (0.6, 0.8) scores 0.6 and 0.8 against the screen axes, so another edge along
    // (-0.8, 0.6), scoring 0, wins. Ties keep the earlier candidate, hence a screen axis.
    double dot = std::fabs(candidates[k].x * own.x + candidates[k].y * own.y);
    if (dot < best_dot) {
      best_dot = dot;
      best = candidates[k];
    }
  }
  return best;
}

void box_axes(Arena* arena, PlotDevice* device, PlotRecord* plot, const AxesParameters& a,
              const ViewBox& box, const ViewMatrix* matrix, const Vertex* corners, bool all_edges) {
  bool visible[EDGE_COUNT];
  visible_edges(corners, visible);
  int chosen[3];
  choose_box_axes(corners, visible, chosen);
  // The visible edges are registered before the first axis is drawn, so that labels avoid lines
  // drawn later too. This holds for the framed style as well, where the edges without an axis are
  // not drawn.
  for (int k = 0; k < EDGE_COUNT; ++k) {
    if (!visible[k]) continue;
    Edge e = edge(k);
    add_segment(corners[e.from].x, corners[e.from].y, corners[e.to].x, corners[e.to].y);
  }
  Vertex centre = {(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2, (box.zmin + box.zmax) / 2, 0};
  transform_point(matrix, &centre);
  // Text placed earlier blocks later text, so z labels take precedence over y, and y over x. The
  // projected box centre is the reference that ticks point away from.
  for (int axis : {Z, Y, X}) {
    if (chosen[axis] < 0) continue;
    Edge e = edge(chosen[axis]);
    draw_axis(arena, device, plot, screen(corners[e.from]), screen(corners[e.to]), nullptr,
              box_min(box, axis), box_max(box, axis), a.labels[axis], a.ticks[axis], LABEL_MIDDLE,
              false, screen(centre), across(corners, chosen, axis));
  }
  if (!all_edges) return;
  std::uint32_t colour = plot_axis_line_colour(device);
  for (int k = 0; k < EDGE_COUNT; ++k) {
    // The chosen edges were handed to draw_axis above; the boxed style adds the other visible ones
    // as plain lines.
    if (!visible[k] || k == chosen[X] || k == chosen[Y] || k == chosen[Z]) continue;
    Edge e = edge(k);
    device->axis_line(device, corners[e.from].x, corners[e.from].y, corners[e.to].x,
                      corners[e.to].y, colour);
  }
}

// A range of -1 to 4 crosses at 0 and one of 2 to 5 at 2. The upper end does not count, so -3 to 0
// crosses at -3.
double crossing(double lo, double hi) { return lo <= 0 && 0 < hi ? 0 : lo; }

void normal_axes_3d(Arena* arena, PlotDevice* device, PlotRecord* plot, const AxesParameters& a,
                    const ViewBox& box, const ViewMatrix* matrix) {
  double o[3] = {crossing(box.xmin, box.xmax), crossing(box.ymin, box.ymax),
                 crossing(box.zmin, box.zmax)};
  Vertex ends[3][2];
  for (int axis = X; axis <= Z; ++axis) {
    for (int k = 0; k < 2; ++k) {
      // Each axis runs the full range of its own coordinate while the other two stay at the
      // crossing point.
      double c[3] = {o[0], o[1], o[2]};
      c[axis] = k == 0 ? box_min(box, axis) : box_max(box, axis);
      ends[axis][k] = {c[0], c[1], c[2], 0};
      transform_point(matrix, &ends[axis][k]);
    }
    // The three lines are registered in this first loop, before any label is placed, so that
    // labels of one axis avoid the other two.
    add_segment(ends[axis][0].x, ends[axis][0].y, ends[axis][1].x, ends[axis][1].y);
  }
  Vertex origin = {o[0], o[1], o[2], 0};
  transform_point(matrix, &origin);
  ScreenPoint at = screen(origin);
  // One origin shared by all three: its tick is drawn on the z axis alone.
  bool shared = o[0] == o[1] && o[1] == o[2];
  for (int axis : {Z, Y, X}) {
    // For x and y the crossing point goes along with the skip flag; z passes null and keeps its
    // tick there.
    bool skip = shared && axis != Z;
    draw_axis(arena, device, plot, screen(ends[axis][0]), screen(ends[axis][1]),
              skip ? &at : nullptr, box_min(box, axis), box_max(box, axis), a.labels[axis],
              a.ticks[axis], LABEL_MIDDLE, skip, {0, 0}, {0, 0});
  }
}

// Where the other axis crosses, and where along the axis its label goes: the middle of the
// longer side of 0 when the range holds 0.
void crossing_2d(double lo, double hi, double* at, double* label_position) {
  *at = lo;
  *label_position = LABEL_MIDDLE;
  // A range without 0, or an empty one that would divide by zero, keeps the crossing at lo and the
  // label in the middle. Otherwise the positive side is preferred until the negative one is 1.5
  // times as long: -2 to 6 gives (3 + 2) / 8 = 0.625, the place of value 3; -6 to 2 gives 3 / 8 =
  // 0.375, the place of -3; -5 to 4 still picks the positive side.
  if (!(lo <= 0 && 0 <= hi) || hi == lo) return;
  *at = 0;
  *label_position = 1.5 * hi > -lo ? (hi / 2 - lo) / (hi - lo) : (-lo / 2) / (hi - lo);
}

ScreenPoint mapped(const ViewMapping* m, double x, double y) {
  return {(x - m->cx) / m->sx, (y - m->cy) / m->sy};
}

}  // namespace

void draw_axes_3d(PlotDevice* device, PlotRecord* plot, PlotFrame* frame, const ViewMatrix* matrix) {
  Arena arena;
  // Comes before set_extent, whose values axes_begin would otherwise reset.
  AxesParameters a = axes_open(device, plot, frame, &arena);
  ViewBox box;
  frame_view_box(plot, frame, &box);
  Vertex corners[8];
  box_corners(box, matrix, corners);
  set_extent(corners, 8);
  switch (a.style) {
    case AXES_BOXED: box_axes(&arena, device, plot, a, box, matrix, corners, true); break;
    case AXES_FRAMED: box_axes(&arena, device, plot, a, box, matrix, corners, false); break;
    case AXES_NORMAL: normal_axes_3d(&arena, device, plot, a, box, matrix); break;
    // Style none and an unset style both draw nothing here, whereas the 2-D entry takes an unset
    // style as axes through the origin.
    default: break;
  }
  axes_close(&arena);
}

void draw_axes_2d(PlotDevice* device, PlotRecord* plot, PlotFrame* frame, const ViewMapping* mapping) {
  Arena arena;
  AxesParameters a = axes_open(device, plot, frame, &arena);
  ViewBox box;
  frame_view_box(plot, frame, &box);
  ScreenPoint low_left = mapped(mapping, box.xmin, box.ymin);
  ScreenPoint high_left = mapped(mapping, box.xmin, box.ymax);
  ScreenPoint high_right = mapped(mapping, box.xmax, box.ymax);
  ScreenPoint low_right = mapped(mapping, box.xmax, box.ymin);
  ScreenPoint centre = mapped(mapping, (box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2);
  // Absolute values, since a mapping with a negative scale reverses the corners.
  plot_axes_set_extent(std::fabs(high_right.x - low_left.x), std::fabs(high_right.y - low_left.y));
  auto segment = [](ScreenPoint p, ScreenPoint q) { add_segment(p.x, p.y, q.x, q.y); };
  switch (a.style) {
    case AXES_NONE:
      break;
    case AXES_BOXED:
    case AXES_FRAMED: {
      // The left and bottom sides block labels in both styles, the top and right ones only when
      // boxed, where they are drawn below.
      segment(low_left, high_left);
      segment(low_left, low_right);
      if (a.style == AXES_BOXED) {
        segment(high_left, high_right);
        segment(low_right, high_right);
      }
      // The y axis goes first, so its labels win where the two axes meet. The centre as reference
      // turns the ticks outward.
      draw_axis(&arena, device, plot, low_left, high_left, nullptr, box.ymin, box.ymax,
                a.labels[Y], a.ticks[Y], LABEL_MIDDLE, false, centre, {0, 0});
      draw_axis(&arena, device, plot, low_left, low_right, nullptr, box.xmin, box.xmax,
                a.labels[X], a.ticks[X], LABEL_MIDDLE, false, centre, {0, 0});
      if (a.style == AXES_BOXED) {
        std::uint32_t colour = plot_axis_line_colour(device);
        device->axis_line(device, low_right.x, low_right.y, high_right.x, high_right.y, colour);
        device->axis_line(device, high_left.x, high_left.y, high_right.x, high_right.y, colour);
      }
      break;
    }
    default: {  // through the origin, also when no style is given
      double x0, y0, x_label, y_label;
      crossing_2d(box.xmin, box.xmax, &x0, &x_label);
      crossing_2d(box.ymin, box.ymax, &y0, &y_label);
      // The y axis stands at x0 and spans the full y range; the x axis lies at y0 and spans the
      // full x range.
      ScreenPoint y_from = mapped(mapping, x0, box.ymin), y_to = mapped(mapping, x0, box.ymax);
      ScreenPoint x_from = mapped(mapping, box.xmin, y0), x_to = mapped(mapping, box.xmax, y0);
      ScreenPoint origin = mapped(mapping, x0, y0);
      segment(y_from, y_to);
      segment(x_from, x_to);
      // The crossing keeps its tick on both axes; passing the origin makes draw_axis shift that
      // tick's label off the other axis.
      draw_axis(&arena, device, plot, y_from, y_to, &origin, box.ymin, box.ymax, a.labels[Y],
                a.ticks[Y], y_label, false, origin, {0, 0});
      draw_axis(&arena, device, plot, x_from, x_to, &origin, box.xmin, box.xmax, a.labels[X],
                a.ticks[X], x_label, false, origin, {0, 0});
      break;
    }
  }
  axes_close(&arena);
}

void draw_view_box(PlotRecord* plot, PlotFrame* frame, const ViewMatrix* matrix, PlotDevice* device) {
  ViewBox box;
  frame_view_box(plot, frame, &box);
  Vertex corners[8];
  box_corners(box, matrix, corners);
  for (int axis = X; axis <= Z; ++axis) {
    for (int side = 0; side < 2; ++side) {
      int face[4];
      face_corners(axis, side, face);
      if (!turns_positively(corners, face)) continue;
      // Goes face by face, so an edge between two visible faces is drawn twice, in the same
      // colour.
      for (int k = 0; k < 4; ++k) {
        const Vertex& p = corners[face[k]];
        const Vertex& q = corners[face[(k + 1) % 4]];
        device->axis_line(device, p.x, p.y, q.x, q.y, 0);
      }
    }
  }
}
