// One axis with its ticks and labels; labels are placed only where they meet no placed label or
// tick and cross no axis line.
#include <cmath>
#include <cstring>
#include <utility>

#include "plot/axes.h"
#include "plot/driver_main.h"
#include "plot/limits.h"
#include "plot/ticks.h"

namespace {

// Draws a single axis and decides which of its texts fit. axes_begin resets one shared state,
// after which the style and extent are set; rectangles of placed text and ticks and the segments
// of axis lines then pile up in two lists allocated from the arena. place_text measures a text,
// tests it against both lists, and draws and records it only when it is free, so whatever comes
// first wins the space. draw_axis works out direction and alignment, then draws the line, the
// ticks with their labels, and last the axis label. axes_end must drop the lists before the arena
// is released.
struct Rectangle {
  double x1, y1, x2, y2;
  Rectangle* next;
};

struct Segment {
  double x1, y1, x2, y2;
  // The bounds of the segment. crosses needs them because its side test alone treats the segment
  // as an endless line.
  Rectangle box;
  Segment* next;
};

// The state of one call of an axes entry; the axes are not reentrant.
struct AxesState {
  // Owns the nodes of both lists; nothing here frees them one by one.
  Arena* arena;
  Rectangle* placed;
  Segment* blocking;
  double vertical_margin, horizontal_margin;
  double width, height;
  int tick_font, label_font;
  std::int32_t subdivisions;
};

AxesState axes;

Rectangle ordered(double x1, double y1, double x2, double y2) {
  return {std::fmin(x1, x2), std::fmin(y1, y2), std::fmax(x1, x2), std::fmax(y1, y2), nullptr};
}

// Apart when one lies entirely left, right, below or above the other; NaN never is.
bool overlap(const Rectangle& a, const Rectangle& b) {
  return !(a.x2 < b.x1 || a.x1 > b.x2 || a.y2 < b.y1 || a.y1 > b.y2);
}

bool crosses(const Rectangle& r, const Segment& s) {
  if (!overlap(r, s.box)) return false;
  double corners[4][2] = {{r.x1, r.y1}, {r.x1, r.y2}, {r.x2, r.y1}, {r.x2, r.y2}};
  bool left = false, right = false;
  for (const auto& c : corners) {
    // The sign tells on which side of the line a corner lies. For a segment from (0, 0) to (10,
    // 0), a rectangle with y from -1 to 1 gives -10 and 10 and crosses; with y from 0 to 2 it
    // gives 0 and 20, so merely touching does not count.
    double side = (s.x2 - s.x1) * (c[1] - s.y1) - (s.y2 - s.y1) * (c[0] - s.x1);
    if (side > 0) left = true;
    if (side < 0) right = true;
  }
  return left && right;
}

bool collides(Rectangle r) {
  // r is a copy: the margins widen the test alone, and place_text records the text's own size.
  r.x1 -= axes.horizontal_margin;
  r.x2 += axes.horizontal_margin;
  r.y1 -= axes.vertical_margin;
  r.y2 += axes.vertical_margin;
  for (const Rectangle* p = axes.placed; p != nullptr; p = p->next) {
    if (overlap(r, *p)) return true;
  }
  for (const Segment* s = axes.blocking; s != nullptr; s = s->next) {
    if (crosses(r, *s)) return true;
  }
  return false;
}

std::uint32_t with_background(const PlotDevice* device, std::uint32_t bits) {
  return device->background != 0 ? bits : bits | AXIS_DARK_COLOUR;
}

double manhattan(ScreenPoint a, ScreenPoint b) { return std::fabs(a.x - b.x) + std::fabs(a.y - b.y); }

// With the full vector of an axis as d, t is a fraction of its length; with a unit direction it is
// a distance.
ScreenPoint along(ScreenPoint p, double t, ScreenPoint d) { return {p.x + t * d.x, p.y + t * d.y}; }

}  // namespace

std::uint32_t plot_axis_line_colour(const PlotDevice* device) {
  return with_background(device, PLOT_AXIS_LINE_BITS);
}

void axes_begin(Arena* arena, double vertical_margin, double horizontal_margin) {
  // Also clears fonts and subdivisions, so plot_axes_set_style and plot_axes_set_extent must be
  // called afterwards.
  axes = {};
  axes.arena = arena;
  axes.vertical_margin = vertical_margin;
  axes.horizontal_margin = horizontal_margin;
  axes.width = axes.height = 1;
}

void axes_end() {
  axes.placed = nullptr;
  axes.blocking = nullptr;
}

void plot_axes_set_extent(double width, double height) {
  // draw_axis divides by both values, so a flat frame gets 1 instead of 0.
  axes.width = width != 0 ? width : 1;
  axes.height = height != 0 ? height : 1;
}

void plot_axes_set_style(int tick_font, int label_font, std::int32_t subdivisions) {
  axes.tick_font = tick_font;
  axes.label_font = label_font;
  axes.subdivisions = subdivisions;
}

void add_rectangle(double x1, double y1, double x2, double y2) {
  auto* r = plot_new<Rectangle>(axes.arena);
  *r = ordered(x1, y1, x2, y2);
  // Linked after the assignment, which sets next to null.
  r->next = axes.placed;
  axes.placed = r;
}

void add_segment(double x1, double y1, double x2, double y2) {
  auto* s = plot_new<Segment>(axes.arena);
  *s = {x1, y1, x2, y2, ordered(x1, y1, x2, y2), axes.blocking};
  axes.blocking = s;
}

int place_text(PlotDevice* device, double x, double y, const char* text, int alignment,
               std::uint32_t colour, int font) {
  // Empty text counts as placed, so a caller that retries on 1 stops.
  if (text == nullptr || text[0] == '\0') return 0;
  if (device->text_extent != nullptr) {
    // If the device leaves these unset, the NaN box overlaps whatever rectangle is already
    // recorded, so the text is left out once something has been placed.
    double x1 = NAN, y1 = NAN, x2 = NAN, y2 = NAN;
    device->text_extent(device, x, y, text, alignment, colour, font, &x1, &y1, &x2, &y2);
    Rectangle r = ordered(x1, y1, x2, y2);
    if (collides(r)) return 1;
    add_rectangle(r.x1, r.y1, r.x2, r.y2);
  }
  device->axis_text(device, x, y, text, alignment, colour, font);
  return 0;
}

void draw_axis(Arena* arena, PlotDevice* device, PlotRecord*, ScreenPoint p, ScreenPoint q,
               const ScreenPoint* origin, double v1, double v2, const char* label,
               const PlotValueList* ticks, double label_position, bool skip_origin,
               ScreenPoint reference, ScreenPoint tick_direction) {
  // A is the end with the smaller value.
  ScreenPoint a = p, b = q;
  double va = v1, vb = v2;
  if (vb < va) {
    std::swap(a, b);
    std::swap(va, vb);
  }
  // Measured as a share of the frame's extent, so tick density does not depend on its units: half
  // the width gives 0.5.
  double dx = (b.x - a.x) / axes.width, dy = (b.y - a.y) / axes.height;
  if (dx < 0) {
    dx = -dx;
    dy = -dy;
  }
  double length = std::hypot(dx, dy);
  // Written as a negation so that NaN is refused along with zero; the divisions by length below
  // depend on it.
  if (!(length > 0) || !std::isfinite(length)) return;
  std::int32_t n = length <= AXIS_SHORT ? 0 : length <= AXIS_MEDIUM ? AXIS_TICKS_SHORT : AXIS_TICKS_LONG;
  // An upright axis is reversed so that its ticks go left: (0, 1) would give direction (1, 0),
  // while (0, -1) gives (-1, 0).
  if (dx <= (std::fabs(a.x) + std::fabs(b.x) + std::fabs(a.y) + std::fabs(b.y)) * AXIS_NEAR) {
    dx = -dx;
    dy = -dy;
  }
  ScreenPoint dir = tick_direction;
  if (dir.x == 0 && dir.y == 0) dir = {dy / length, -dx / length};
  // Compares one step to either side of A. With A at (0, 0), reference (5, 5) and direction (1, 0)
  // the distances are 11 and 9; the difference of 2 is tested against the threshold and, if
  // larger, turns the ticks away.
  if (manhattan(along(a, -1, dir), reference) - manhattan(along(a, 1, dir), reference) >
      AXIS_TOWARD_REFERENCE) {
    dir = {-dir.x, -dir.y};
  }
  // The text extends outward from its anchor. A slanted direction can set a horizontal and a
  // vertical flag together.
  int alignment = 0;
  if (dir.x > AXIS_ALIGN_SLOPE) alignment |= PLOT_ALIGN_STARTS;
  if (dir.x < -AXIS_ALIGN_SLOPE) alignment |= PLOT_ALIGN_ENDS;
  if (dir.y > AXIS_ALIGN_SLOPE) alignment |= PLOT_ALIGN_ABOVE;
  if (dir.y < -AXIS_ALIGN_SLOPE) alignment |= PLOT_ALIGN_BELOW;
  bool labels_beside = (alignment & (PLOT_ALIGN_STARTS | PLOT_ALIGN_ENDS)) != 0;

  device->axis_line(device, a.x, a.y, b.x, b.y, plot_axis_line_colour(device));
  std::uint32_t tick_colour = with_background(device, PLOT_TICK_MARK_BITS);
  std::uint32_t label_colour = with_background(device, PLOT_BLACK);

  // Equal end values would divide by zero below; the line and the axis label are still drawn.
  if (va != vb) {
    double h = AXIS_UNMEASURED_SIZE, w = AXIS_UNMEASURED_SIZE, min_step = AXIS_UNMEASURED_STEP;
    if (device->text_extent != nullptr) {
      double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      device->text_extent(device, 0, 0, "M", 0, label_colour, axes.tick_font, &x1, &y1, &x2, &y2);
      h = std::fabs(y2 - y1);
      w = std::fabs(x2 - x1);
      // Turns a gap of text heights into axis values: a range of 10 over a length of 200 with
      // height 8 gives 0.4 times AXIS_LABEL_GAP.
      min_step = std::fabs(vb - va) * AXIS_LABEL_GAP * h / std::hypot(b.x - a.x, b.y - a.y);
    }
    TickSet* set = tick_labels(arena, va, vb, n, min_step, ticks, axes.subdivisions);
    double slack = std::fabs(vb - va) * AXIS_NEAR;
    // A quarter of the text size in the tick's direction: straight down with height 8 gives 2.
    // Tick length and label distance scale with it.
    double g = std::fabs(dir.y) * h / 4 + std::fabs(dir.x) * w / 4;
    for (std::int32_t i = 0; set != nullptr && i < set->count; ++i) {
      double v = set->positions[i];
      // The slack keeps ticks that rounding pushed just past an end.
      if (!(v >= va - slack && v <= vb + slack)) continue;
      ScreenPoint at = along(a, (v - va) / (vb - va), {b.x - a.x, b.y - a.y});
      int tick_alignment = alignment;
      if (origin != nullptr && std::fabs(at.x - origin->x) <= AXIS_NEAR &&
          std::fabs(at.y - origin->y) <= AXIS_NEAR) {
        if (skip_origin) continue;
        // Moves the label at the crossing to one side, where the other axis does not run through
        // it.
        tick_alignment |= labels_beside ? PLOT_ALIGN_BELOW : PLOT_ALIGN_STARTS;
      }
      const char* text = set->labels[i];
      bool labelled = text != nullptr && text[0] != '\0';
      ScreenPoint end = along(at, (labelled ? AXIS_TICK_LABELLED : AXIS_TICK_PLAIN) * g, dir);
      // Recorded before any label is tried at this tick, so later text avoids the mark.
      add_rectangle(at.x, at.y, end.x, end.y);
      if (labelled) {
        ScreenPoint anchor = along(at, AXIS_LABEL_ANCHOR * g, dir);
        // The result is ignored: a label that collides is left out while its tick is still drawn.
        place_text(device, anchor.x, anchor.y, text, tick_alignment, label_colour, axes.tick_font);
      }
      device->axis_line(device, at.x, at.y, end.x, end.y, tick_colour);
    }
  }

  if (label != nullptr && label[0] != '\0') {
    ScreenPoint anchor = along(a, label_position, {b.x - a.x, b.y - a.y});
    // Tried after the tick labels, moving outward until a place is free; if every try collides,
    // the axis stays without its label.
    for (int t = AXIS_LABEL_FIRST_TRY; t < AXIS_LABEL_LAST_TRY; t += 2) {
      ScreenPoint at = along(anchor, t * AXIS_LABEL_STEP, dir);
      if (place_text(device, at.x, at.y, label, alignment, label_colour, axes.label_font) == 0) break;
    }
  }
}
