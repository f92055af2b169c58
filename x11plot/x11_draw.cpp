// The X11 device operations: every primitive is recorded in the current frame's display lists
// and drawn at once only when the redraw asks for its kind; the list-drawing routines replay
// them into the current drawable, culled by an optional clip rectangle.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "plot/driver_main.h"
#include "plot/limits.h"
#include "x11plot/x11_state.h"

namespace {

// X coordinates are 16-bit; anything beyond is off every screen anyway.
short to_pixel(double v) {
  // The limits are tested before the cast, because converting a double outside the range of short
  // is undefined.
  if (!(v > -32768.0)) return -32768;  // also NaN
  if (v > 32767.0) return 32767;
  // Both 0.9 and -0.9 land on pixel 0.
  return static_cast<short>(v);  // truncates toward zero
}

// The width takes all the bits from its shift upwards, so it needs no mask; the style below it has
// three bits, 0 to 7.
int line_width_of(std::uint32_t colour) { return static_cast<int>(colour >> PLOT_THICKNESS_SHIFT); }
int line_style_of(std::uint32_t colour) {
  return static_cast<int>(colour >> PLOT_LINE_STYLE_SHIFT & 7);
}

// The record outlives the call that made it, so it needs its own copy of the caller's text,
// terminating zero included.
char* copy_string(Arena* arena, const char* text) {
  std::size_t n = std::strlen(text);
  char* copy = plot_new<char>(arena, static_cast<std::int64_t>(n + 1));
  std::memcpy(copy, text, n + 1);
  return copy;
}

// Adds at the tail, so a replay draws items in the order they were recorded and later ones cover
// earlier ones. The item's next must be null, since it becomes the end of the list.
template <typename Item>
void append(X11List<Item>& list, Item* item) {
  if (list.tail != nullptr) {
    list.tail->next = item;
  } else {
    list.head = item;
  }
  list.tail = item;
}

// Both end points beyond the same edge of the clip rectangle.
bool line_culled(const X11Clip* clip, int x1, int y1, int x2, int y2) {
  if (clip == nullptr) return false;
  // A cautious test: a line that passes a corner outside the rectangle may still be drawn, but one
  // that crosses the rectangle is not dropped.
  return (x1 > clip->right && x2 > clip->right) || (x1 < clip->left && x2 < clip->left) ||
         (y1 > clip->bottom && y2 > clip->bottom) || (y1 < clip->top && y2 < clip->top);
}

void set_colour(X11PlotState* s, GC gc, std::uint32_t colour) {
  // The colour schemes compare with plain black and white, so the style and width bits must be
  // gone first.
  s->set_foreground(s, gc, colour & PLOT_RGB_MASK);
}

// Segments collected for one XDrawSegments.
struct SegmentBatch {
  XSegment segments[X11_SEGMENT_BATCH];
  int count = 0;
  void send(X11PlotState* s, GC gc) {
    if (count > 0) XDrawSegments(s->display, s->drawable, gc, segments, count);
    count = 0;
  }
};

// Lines of a list through one batch; plot lines change colour and attributes where their colour
// word does, axis lines are always drawn as the foreground GC stands.
void draw_line_list(X11PlotState* s, const X11Line* line, const X11Clip* clip, GC gc, bool styled) {
  // Shared by all calls, so the function must not be re-entered; the count is reset in case an
  // earlier call left something behind.
  static SegmentBatch batch;
  batch.count = 0;
  std::uint32_t current = 0;
  if (styled && line != nullptr) {
    current = line->colour;
    set_colour(s, gc, current);
    // The first line's attributes are set before the loop, so that line does not count as a
    // change.
    x11_set_line_style(s, gc, line_width_of(current), line_style_of(current));
  }
  // Bits outside this mask do not affect how a line looks, so a difference in them does not break
  // up the batch.
  constexpr std::uint32_t drawn_bits = PLOT_RGB_MASK | 0xfe000000;  // colour, style, width
  for (; line != nullptr; line = line->next) {
    int x1 = x11_pixel_x(s, line->x1), y1 = x11_pixel_y(s, line->y1);
    int x2 = x11_pixel_x(s, line->x2), y2 = x11_pixel_y(s, line->y2);
    bool changed = styled && (line->colour & drawn_bits) != (current & drawn_bits);
    if (batch.count == X11_SEGMENT_BATCH || changed) {
      // The collected segments belong to the old colour and must go out before the GC changes.
      // When the batch is merely full, the GC stays as it is.
      batch.send(s, gc);
      if (changed) {
        current = line->colour;
        set_colour(s, gc, current);
        x11_set_line_style(s, gc, line_width_of(current), line_style_of(current));
      }
    }
    // Culling comes after the colour change, so the GC always matches the line last looked at,
    // drawn or not.
    if (line_culled(clip, x1, y1, x2, y2)) continue;
    // The casts lose nothing, because x11_pixel_x and x11_pixel_y already clamp to 16 bits.
    batch.segments[batch.count++] = {static_cast<short>(x1), static_cast<short>(y1),
                                     static_cast<short>(x2), static_cast<short>(y2)};
  }
  batch.send(s, gc);
}

void draw_point(X11PlotState* s, const X11Point* point, const X11Clip* clip) {
  int px = x11_pixel_x(s, point->x), py = x11_pixel_y(s, point->y);
  // A marker reaches two pixels from its centre, so a point just outside the rectangle can still
  // touch it.
  if (clip != nullptr && (px + 2 < clip->left || px - 2 > clip->right || py + 2 < clip->top ||
                          py - 2 > clip->bottom)) {
    return;
  }
  GC gc = s->foreground_gc;
  // On a monochrome screen points use the foreground GC as it stands, and their colour is ignored.
  if (!s->monochrome) {
    gc = s->drawing_gc;
    set_colour(s, gc, point->colour);
    x11_set_line_style(s, gc, 0, 1);
  }
  static const short diamond[][2] = {{0, 2}, {1, 1}, {2, 0}, {1, -1}, {0, -2}, {-1, -1}, {-2, 0}, {-1, 1}};
  static const short box[][2] = {{-2, 2},  {-1, 2},  {0, 2},  {1, 2},  {2, 2},  {-2, -2},
                                 {-1, -2}, {0, -2},  {1, -2}, {2, -2}, {2, -1}, {2, 0},
                                 {2, 1},   {-2, -1}, {-2, 0}, {-2, 1}};
  static const short circle[][2] = {{-1, 2}, {0, 2},  {1, 2},   {2, -1},  {2, 0},  {2, 1},
                                    {-1, -2}, {0, -2}, {1, -2}, {-2, -1}, {-2, 0}, {-2, 1}};
  static const short dot[][2] = {{0, 0}};
  static const short cross[][2] = {{0, 0}, {-1, 0}, {-2, 0}, {1, 0}, {2, 0}, {0, -1}, {0, -2}, {0, 1}, {0, 2}};
  const short(*offsets)[2] = cross;
  int n = 9;
  // A point has no line width, so those bits of its colour word choose the marker instead: 2 to 5
  // select a shape, and any other value gives the cross.
  switch (point->colour >> PLOT_THICKNESS_SHIFT) {
    case 2: offsets = diamond, n = 8; break;
    case 3: offsets = box, n = 16; break;
    case 4: offsets = circle, n = 12; break;
    case 5: offsets = dot, n = 1; break;
    default: break;
  }
  // The box, with 16 pixels, is the largest marker; a bigger one needs a bigger array.
  XPoint pixels[16];
  for (int k = 0; k < n; ++k) {
    pixels[k].x = static_cast<short>(px + offsets[k][0]);
    pixels[k].y = static_cast<short>(py + offsets[k][1]);
  }
  XDrawPoints(s->display, s->drawable, gc, pixels, n, CoordModeOrigin);
}

// Grown to the largest polygon seen: outlines of visible regions have no fixed bound.
std::vector<XPoint> polygon_points;
std::vector<XSegment> polygon_outline;

// Converts the corners to pixels, finds their bounding box, then fills the polygon and strokes its
// edges. When a clip is given it is also changed: a polygon that touches it enlarges it for
// everything drawn afterwards.
void draw_polygon(X11PlotState* s, const X11Polygon* polygon, X11Clip* clip) {
  int n = polygon->count;
  if (n <= 0) return;
  polygon_points.resize(static_cast<std::size_t>(n));
  polygon_outline.resize(static_cast<std::size_t>(n));
  // The bounds start inside out, so the first corner sets all four.
  int left = 32767, right = -32768, top = 32767, bottom = -32768;
  for (int k = 0; k < n; ++k) {
    XPoint& p = polygon_points[static_cast<std::size_t>(k)];
    p.x = static_cast<short>(x11_pixel_x(s, polygon->xy[2 * k]));
    p.y = static_cast<short>(x11_pixel_y(s, polygon->xy[2 * k + 1]));
    left = std::min<int>(left, p.x), right = std::max<int>(right, p.x);
    top = std::min<int>(top, p.y), bottom = std::max<int>(bottom, p.y);
  }
  for (int k = 0; k < n; ++k) {
    const XPoint& a = polygon_points[static_cast<std::size_t>(k)];
    // The modulo closes the outline: with three corners the edges are 0-1, 1-2 and 2-0.
    const XPoint& b = polygon_points[static_cast<std::size_t>((k + 1) % n)];
    polygon_outline[static_cast<std::size_t>(k)] = {a.x, a.y, b.x, b.y};
  }
  if (clip != nullptr) {
    if (right < clip->left || left > clip->right || bottom < clip->top || top > clip->bottom) {
      return;
    }
    // What is drawn later over this polygon must be drawn too.
    clip->left = std::min(clip->left, left), clip->right = std::max(clip->right, right);
    // With a clip from 100 to 200, a polygon spanning 150 to 260 is painted whole and moves the
    // right edge to 260, so items up to there are repainted over it.
    clip->top = std::min(clip->top, top), clip->bottom = std::max(clip->bottom, bottom);
  }
  GC gc = s->monochrome ? s->stipple_gc : s->drawing_gc;
  if (!s->monochrome) x11_set_line_style(s, gc, 0, 1);
  set_colour(s, gc, polygon->colour);
  // Nonconvex allows dents in the outline but promises the server that no edges cross.
  XFillPolygon(s->display, s->drawable, gc, polygon_points.data(), n, Nonconvex, CoordModeOrigin);
  // A fill in X leaves out the pixels on some of its edges; the outline in the same colour covers
  // them, so neighbouring polygons meet without gaps.
  XDrawSegments(s->display, s->drawable, gc, polygon_outline.data(), n);
}

XFontStruct* font_of(X11PlotState* s, int index) {
  // Font indices count from 1; 0 and anything beyond the loaded fonts mean the default font.
  if (index > 0 && index <= s->font_count) return s->fonts[index - 1].font;
  return s->default_font;
}

struct TextExtent {
  int w, a, d, fd;
};

// Width, ascent and descent are those of this string, while fd is the descent of the whole font.
// Placing by fd keeps strings with and without descenders on the same baseline.
TextExtent measure(XFontStruct* font, const char* text) {
  int direction = 0, ascent = 0, descent = 0;
  XCharStruct overall{};
  XTextExtents(font, text, static_cast<int>(std::strlen(text)), &direction, &ascent, &descent,
               &overall);
  return {overall.width, overall.ascent, overall.descent, font->descent};
}

// Steps common to plot and axis texts, once the font is set in gc.
void draw_text_with(X11PlotState* s, const X11Text* text, const X11Clip* clip, GC gc,
                    XFontStruct* font, bool coloured) {
  int px = x11_pixel_x(s, text->x), py = x11_pixel_y(s, text->y);
  TextExtent e = measure(font, text->text);
  x11_place_text(text->alignment, e.w, e.a, e.fd, s->width, s->height, &px, &py);
  if (coloured) set_colour(s, gc, text->colour);
  // The text's box runs from px to px + w and from py - a down to py + d, since py is the
  // baseline.
  if (clip != nullptr && (px + e.w < clip->left || clip->right < px || clip->bottom < py - e.a ||
                          py + e.d < clip->top)) {
    return;
  }
  // A baseline above the window is moved down by the ascent, so the top of the text meets the top
  // edge.
  if (py < 0) py = e.a;
  if (px < 0) px = 0;
  XDrawString(s->display, s->drawable, gc, px, py, text->text,
              static_cast<int>(std::strlen(text->text)));
}

void draw_text(X11PlotState* s, const X11Text* text, const X11Clip* clip) {
  XFontStruct* font = font_of(s, text->font);
  // The font is sent only when the index changes. This works because axis texts set their font in
  // the foreground GC, not in this one.
  if (text->font != s->text_font) {
    XSetFont(s->display, s->drawing_gc, font->fid);
    s->text_font = text->font;
  }
  draw_text_with(s, text, clip, s->drawing_gc, font, true);
}

void draw_axis_text(X11PlotState* s, const X11Text* text, const X11Clip* clip) {
  XFontStruct* font = font_of(s, text->font);
  if (text->font != 0) XSetFont(s->display, s->foreground_gc, font->fid);
  draw_text_with(s, text, clip, s->foreground_gc, font, false);
  // The foreground GC is shared with other drawing, so it gets the default font back.
  if (text->font != 0) XSetFont(s->display, s->foreground_gc, s->default_font->fid);
}

X11Frame* frame_of(X11PlotState* s) {
  // The callers use the result without a test, so a current frame must exist before anything is
  // recorded.
  return s->current;
}

void x11_point(PlotDevice* device, double x, double y, std::uint32_t colour) {
  X11PlotState* s = x11_state(device);
  auto* point = plot_new<X11Point>(&s->image);
  *point = {x, y, colour, nullptr};
  append(frame_of(s)->points, point);
  // The null clip means no culling. When the flag is off, the point waits in the list for
  // x11_draw_points.
  if (s->draw_points) draw_point(s, point, nullptr);
}

void x11_line(PlotDevice* device, double x1, double y1, double x2, double y2,
              std::uint32_t colour) {
  X11PlotState* s = x11_state(device);
  auto* line = plot_new<X11Line>(&s->image);
  *line = {x1, y1, x2, y2, colour, nullptr};
  append(frame_of(s)->lines, line);
  // The new line was appended at the tail and has no successor, so the list routine draws just
  // this one.
  if (s->draw_lines) draw_line_list(s, line, nullptr, s->drawing_gc, true);
}

void x11_polygon(PlotDevice* device, int n, const double* xs, const double* ys,
                 std::uint32_t colour) {
  if (n <= 0) return;
  X11PlotState* s = x11_state(device);
  auto* polygon = plot_new<X11Polygon>(&s->image);
  polygon->count = n;
  polygon->colour = colour;
  // The corners are stored as x, y pairs in one block; the product is taken in 64 bits so that a
  // large n cannot overflow an int.
  polygon->xy = plot_new<double>(&s->image, 2 * static_cast<std::int64_t>(n));
  for (int k = 0; k < n; ++k) {
    polygon->xy[2 * k] = xs[k];
    polygon->xy[2 * k + 1] = ys[k];
  }
  append(frame_of(s)->polygons, polygon);
  if (s->draw_polygons) draw_polygon(s, polygon, nullptr);
}

X11Text* new_text(Arena* arena, double x, double y, const char* text, int alignment,
                  std::uint32_t colour, int font) {
  auto* record = plot_new<X11Text>(arena);
  *record = {x, y, colour, static_cast<std::int16_t>(alignment), static_cast<std::int16_t>(font),
             copy_string(arena, text), nullptr};
  return record;
}

void x11_text(PlotDevice* device, double x, double y, const char* text, int alignment,
              std::uint32_t colour, int font) {
  if (text == nullptr || text[0] == '\0') return;
  X11PlotState* s = x11_state(device);
  X11Text* record = new_text(&s->image, x, y, text, alignment, colour, font);
  append(frame_of(s)->texts, record);
  if (s->draw_texts) draw_text(s, record, nullptr);
}

// Finds where the text would go, in the manner of x11_place_text but in doubles, and converts the
// box back to plot coordinates. The first corner is the left end of the baseline, the second the
// right end at the top of the text. With sx = 2, ox = 0, a width of 30 and x = 50, centred text
// runs from 42.5 to 57.5.
void x11_text_extent(PlotDevice* device, double x, double y, const char* text, int alignment,
                     std::uint32_t, int font_index, double* x1, double* y1, double* x2, double* y2) {
  X11PlotState* s = x11_state(device);
  double px = (x + s->ox) * s->sx, py = (y + s->oy) * s->sy;
  XFontStruct* font = s->default_font;
  if (font_index > 0 && font_index <= s->font_count) {
    font = font_of(s, font_index);
    XSetFont(s->display, s->foreground_gc, font->fid);
  }
  TextExtent e = measure(font, text != nullptr ? text : "");
  if (alignment & PLOT_ALIGN_ENDS) {
    px -= e.w;
  } else if (alignment & PLOT_ALIGN_STARTS) {
    px += 1;
  } else {
    px -= e.w / 2.0;
  }
  if (px + e.w > s->width) px = s->width - e.w;
  if (alignment & PLOT_ALIGN_BELOW) {
    py += e.a;
  } else if (alignment & PLOT_ALIGN_ABOVE) {
    py -= e.fd;
  } else {
    py += e.a / 2.0;
  }
  *x1 = px / s->sx - s->ox;
  *y1 = py / s->sy - s->oy;
  *x2 = (px + e.w) / s->sx - s->ox;
  *y2 = (py - e.a) / s->sy - s->oy;
}

void x11_axis_line(PlotDevice* device, double x1, double y1, double x2, double y2,
                   std::uint32_t colour) {
  X11PlotState* s = x11_state(device);
  // Axes have an arena of their own, apart from the primitives in s->image. They are only recorded
  // here, newest first, and appear when x11_draw_axis_lines is called.
  auto* line = plot_new<X11Line>(&s->axes);
  *line = {x1, y1, x2, y2, colour, frame_of(s)->axis_lines};
  frame_of(s)->axis_lines = line;
}

void x11_axis_text(PlotDevice* device, double x, double y, const char* text, int alignment,
                   std::uint32_t colour, int font) {
  if (text == nullptr || text[0] == '\0') return;
  X11PlotState* s = x11_state(device);
  X11Text* record = new_text(&s->axes, x, y, text, alignment, colour, font);
  record->next = frame_of(s)->axis_texts;
  frame_of(s)->axis_texts = record;
}

void x11_set_window(PlotDevice* device, double xmin, double xmax, double ymin, double ymax) {
  X11PlotState* s = x11_state(device);
  s->xmin = xmin, s->xmax = xmax, s->ymin = ymin, s->ymax = ymax;
  // Offsets and scales are derived from the limits just stored, and every pixel conversion uses
  // them.
  x11_update_mapping(s);
}

void x11_frame_begin(PlotDevice*, FramePrimitives*) {}
int x11_frame_end(PlotDevice*, int) { return 1; }

}  // namespace

void x11_fill_device(PlotDevice* device) {
  device->point = x11_point;
  device->line = x11_line;
  device->polygon = x11_polygon;
  device->text = x11_text;
  device->text_extent = x11_text_extent;
  device->axis_line = x11_axis_line;
  device->axis_text = x11_axis_text;
  device->set_window = x11_set_window;
  device->frame_begin = x11_frame_begin;
  device->frame_end = x11_frame_end;
  device->abort_poll = nullptr;
}

// Offset first, then scale: with ox = -10 and sx = 4, x = 12.6 becomes 10.4 and lands on pixel 10.
int x11_pixel_x(const X11PlotState* state, double x) { return to_pixel((x + state->ox) * state->sx); }
int x11_pixel_y(const X11PlotState* state, double y) { return to_pixel((y + state->oy) * state->sy); }

// Styles above 2 wrap round within 2 to 7: 7 stays 7, 8 becomes 2 and 9 becomes 3. Styles up to 2
// pass unchanged.
int x11_fold_line_style(int style) { return style > 2 ? (style - 2) % 6 + 2 : style; }

// Returns two lengths, dash and gap, without a terminator; style 4 gives 2 on and 5 off. Solid
// styles give null.
const char* x11_dash_list(int folded_style) {
  static const char dashes[6][2] = {{5, 5}, {5, 2}, {2, 5}, {8, 3}, {10, 4}, {1, 4}};
  if (folded_style < 2 || folded_style > 7) return nullptr;
  return dashes[folded_style - 2];
}

// Sends line attributes only when they differ from the last ones set. The state remembers one
// width and style, not one pair per GC, so the GC passed in should be the same from call to call;
// setting both to -1 forces the next call through.
void x11_set_line_style(X11PlotState* state, GC gc, int width, int style) {
  if (width == state->line_width && style == state->line_style) return;
  // The width is remembered as requested, before the monochrome adjustment, so that asking for 0
  // again is recognised as no change.
  state->line_width = width;
  if (state->monochrome && width == 0) width = 2;
  style = x11_fold_line_style(style);
  XSetLineAttributes(state->display, gc, static_cast<unsigned>(width),
                     style > 1 ? LineOnOffDash : LineSolid, CapButt, JoinMiter);
  // Dashes are sent after the line attributes, and only for a dashed style other than the last
  // one; a solid line needs none.
  if (style > 1 && style != state->line_style) {
    XSetDashes(state->display, gc, 0, x11_dash_list(style), 2);
  }
  state->line_style = style;
}

// Turns an anchor point into the start of the baseline that XDrawString expects. Centred text 41
// pixels wide at 300 starts at 300 - 20 = 280.
void x11_place_text(int alignment, int w, int a, int fd, int width, int height, int* px, int* py) {
  if (alignment & PLOT_ALIGN_ENDS) {
    *px -= w;
  } else if (alignment & PLOT_ALIGN_STARTS) {
    *px += 1;
  } else {
    *px -= w / 2;
  }
  // Text running past the right edge is pulled back: in a window 600 wide, a start of 580 with a
  // width of 40 becomes 560.
  if (*px + w > width) *px = width - w;
  if (alignment & PLOT_ALIGN_BELOW) {
    *py += a;
  } else if (alignment & PLOT_ALIGN_ABOVE) {
    *py -= fd;
  } else {
    *py += a / 2;
  }
  if (*py + fd + a > height) *py = height - fd;
}

// Builds a font name pattern with wildcards for the server to match. Helvetica bold at size 12
// gives "-*-helvetica-bold-r-*-*-*-120-*-*-*-*-*-*". An unknown family, or a style missing from
// its family's table, falls back to plain times.
int x11_font_name(char* buffer, std::size_t size, const PlotFont* font) {
  auto is = [](const char* a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; };
  const char* family = font->family;
  const char* style = font->style != nullptr ? font->style : "";
  const char* name = "times";
  struct Face {
    const char* style;
    const char* name;
  };
  static const Face times[] = {{"roman", "times-medium-r"}, {"italic", "times-medium-i"},
                               {"bold", "times-bold-r"}, {"bolditalic", "times-bold-i"}};
  static const Face helvetica[] = {{"", "helvetica-medium-r"}, {"oblique", "helvetica-medium-o"},
                                   {"bold", "helvetica-bold-r"}, {"boldoblique", "helvetica-bold-o"}};
  static const Face courier[] = {{"", "courier-medium-r"}, {"oblique", "courier-medium-o"},
                                 {"bold", "courier-bold-r"}, {"boldoblique", "courier-bold-o"}};
  const Face* faces = nullptr;
  if (is(family, "times")) faces = times;
  if (is(family, "helvetica")) faces = helvetica;
  if (is(family, "courier")) faces = courier;
  if (is(family, "symbol")) name = "symbol-*-*";
  // Each table must have exactly four faces, as this loop assumes.
  for (int k = 0; faces != nullptr && k < 4; ++k) {
    if (is(style, faces[k].style)) name = faces[k].name;
  }
  // Sizes beyond any font are clamped, so the decipoint product cannot overflow.
  std::int32_t points = font->size < 0 ? 0 : font->size > 100000 ? 100000 : font->size;
  // The size field is in tenths of a point. The result is the full length of the name, so a value
  // of size or more means that the buffer was too short.
  int n = std::snprintf(buffer, size, "-*-%s-*-*-*-%d-*-*-*-*-*-*", name, points * 10);
  return n < 0 ? 0 : n;
}

void x11_draw_lines(PlotDevice* device, X11Line* head, X11Clip* clip) {
  X11PlotState* s = x11_state(device);
  draw_line_list(s, head, clip, s->drawing_gc, true);
}

void x11_draw_axis_lines(PlotDevice* device, X11Line* head, X11Clip* clip) {
  X11PlotState* s = x11_state(device);
  draw_line_list(s, head, clip, s->foreground_gc, false);
}

// Draws the same segments again in the background colour. It matches the pixels to be removed only
// while the mapping is the one the lines were drawn with.
void x11_erase_axis_lines(PlotDevice* device, X11Line* head) {
  X11PlotState* s = x11_state(device);
  draw_line_list(s, head, nullptr, s->background_gc, false);
}

void x11_draw_points(PlotDevice* device, X11Point* head, X11Clip* clip) {
  for (; head != nullptr; head = head->next) draw_point(x11_state(device), head, clip);
}

// Polygons may enlarge the clip, so in a clipped redraw they go first and the other lists then use
// the same, grown rectangle.
void x11_draw_polygons(PlotDevice* device, X11Polygon* head, X11Clip* clip) {
  for (; head != nullptr; head = head->next) draw_polygon(x11_state(device), head, clip);
}

void x11_draw_texts(PlotDevice* device, X11Text* head, X11Clip* clip) {
  for (; head != nullptr; head = head->next) draw_text(x11_state(device), head, clip);
}

void x11_draw_axis_texts(PlotDevice* device, X11Text* head, X11Clip* clip) {
  // With records added at the head, axis texts are drawn newest first, the reverse of plot texts.
  for (; head != nullptr; head = head->next) draw_axis_text(x11_state(device), head, clip);
}
