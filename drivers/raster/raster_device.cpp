// The raster device shared by the GIF and PCX drivers.
#include "drivers/raster/raster_device.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "drivers/raster/raster_font.h"
#include "plot/driver_main.h"
#include "plot/limits.h"

namespace {

// Turns plot primitives into colour indices in a byte grid that the drivers then encode.
// Coordinates pass through the window's offset and scale, are truncated to pixels, and reach the
// grid through a pixel callback, which is what makes the same line code serve for dashed lines and
// polygon edges. Drawing depends on state left by earlier calls: the size must be final before
// raster_allocate_grid, and the octree must be filled before a colour other than black or white is
// looked up. The colour rule sets current_index, which later pixels use.
constexpr const char* DASH_PATTERNS[8] = {"1",       "1",   "1100",  "11100",
                                          "11110",   "1111100", "100", "11000"};

struct Offset {
  int dx, dy;
};

// Pixel symbols by code; codes 0 and 6 to 15 share the small plus.
constexpr Offset SYMBOL_PLUS[] = {{0, 0}, {1, 0}, {-1, 0}, {2, 0}, {-2, 0},
                                  {0, 1}, {0, -1}, {0, 2}, {0, -2}};
constexpr Offset SYMBOL_DIAMOND[] = {{0, 2}, {0, -2}, {2, 0},  {-2, 0},
                                     {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr Offset SYMBOL_SQUARE[] = {{-2, 2}, {-1, 2}, {0, 2},   {1, 2},  {2, 2},
                                    {-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2},
                                    {2, -1},  {2, 0},   {2, 1},   {-2, -1}, {-2, 0}, {-2, 1}};
constexpr Offset SYMBOL_CIRCLE[] = {{-1, 2}, {0, 2},  {1, 2},  {-1, -2}, {0, -2}, {1, -2},
                                    {2, -1}, {2, 0},  {2, 1},  {-2, -1}, {-2, 0}, {-2, 1}};
constexpr Offset SYMBOL_DOT[] = {{0, 0}};
constexpr Offset SYMBOL_SMALL_PLUS[] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// Device coordinates beyond this are no pixel of any image; lines are cut to a box this far
// around the grid, so that a line to a far point costs no more than one across the image.
constexpr double RASTER_FAR = 1 << 20;

double device_x(const RasterState* s, double x) {
  return (x + s->window.x_offset) * s->window.x_scale;
}
double device_y(const RasterState* s, double y) {
  return (y + s->window.y_offset) * s->window.y_scale;
}

// Truncated toward zero; false for a value that is not near the image at all.
bool to_pixel(double v, int* out) {
  // Written as a negated range test so that NaN, which fails both comparisons, is refused before
  // the cast to int.
  if (!(v > -RASTER_FAR && v < RASTER_FAR)) return false;
  *out = static_cast<int>(v);
  return true;
}

// Cuts the segment to the box [lo, hi] on both axes; false when nothing of it lies inside.
bool clip_segment(double* x1, double* y1, double* x2, double* y2, double xlo, double xhi,
                  double ylo, double yhi) {
  if (!std::isfinite(*x1) || !std::isfinite(*y1) || !std::isfinite(*x2) || !std::isfinite(*y2)) {
    return false;
  }
  double dx = *x2 - *x1, dy = *y2 - *y1;
  double t0 = 0, t1 = 1;
  // Narrows the visible part t0 to t1 of the segment by one side of the box; negative p means the
  // line enters there, positive that it leaves. From x = -10 to 10 with xlo = 0, p is -20 and q is
  // -10, so t0 becomes 0.5 and the start moves to x = 0.
  auto edge = [&](double p, double q) {
    // A line parallel to this side has no crossing, and dividing by p would fail; it is kept when
    // it lies on the inner side.
    if (p == 0) return q >= 0;
    double r = q / p;
    if (p < 0) {
      if (r > t1) return false;
      if (r > t0) t0 = r;
    } else {
      if (r < t0) return false;
      if (r < t1) t1 = r;
    }
    return true;
  };
  if (!edge(-dx, *x1 - xlo) || !edge(dx, xhi - *x1) || !edge(-dy, *y1 - ylo) ||
      !edge(dy, yhi - *y1)) {
    return false;
  }
  // Both cuts are measured from the original start, and an end that needs no cut keeps its exact
  // value.
  double sx = *x1, sy = *y1;
  if (t1 < 1) {
    *x2 = sx + t1 * dx;
    *y2 = sy + t1 * dy;
  }
  if (t0 > 0) {
    *x1 = sx + t0 * dx;
    *y1 = sy + t0 * dy;
  }
  return true;
}

// The device end points of a line, cut to the neighbourhood of the grid when they lie far out.
bool line_pixels(const RasterState* s, double x1, double y1, double x2, double y2, int* X1,
                 int* Y1, int* X2, int* Y2) {
  double a = device_x(s, x1), b = device_y(s, y1), c = device_x(s, x2), d = device_y(s, y2);
  // For a width of 512 the margin is 2064, so x is cut to -2064 to 2576, well off the image. Even
  // at the side limit of 16384 the box ends at 81936, below RASTER_FAR, so the cut points still
  // pass to_pixel.
  double margin_x = 4.0 * s->width + 16, margin_y = 4.0 * s->height + 16;
  if (!clip_segment(&a, &b, &c, &d, -margin_x, s->width + margin_x, -margin_y,
                    s->height + margin_y)) {
    return false;
  }
  return to_pixel(a, X1) && to_pixel(b, Y1) && to_pixel(c, X2) && to_pixel(d, Y2);
}

// The same word also carries line style or symbol bits, which must be masked off before the rule
// compares with white and black or searches the octree.
void set_index_of(RasterState* s, std::uint32_t colour) { s->set_colour(s, colour & PLOT_RGB_MASK); }

template <std::size_t N>
void draw_offsets(const Offset (&offsets)[N], int x, int y, RasterPixel pixel, RasterState* s) {
  for (const Offset& o : offsets) pixel(s, x + o.dx, y + o.dy);
}

// The placed lower left corner of a text (the alignment rule for 16-pixel rows).
void place_text(const RasterState* s, int X, int Y, int w, int flags, int* px, int* py) {
  (void)s;
  // Without an alignment flag the text is centred: X = 100 and w = 40 start it at 80. A start
  // below 0 on either axis is then moved to 0, so the text slides into the image at the left and
  // bottom edges.
  int x = flags & PLOT_ALIGN_ENDS ? X - w : flags & PLOT_ALIGN_STARTS ? X : X - w / 2;
  int y = flags & PLOT_ALIGN_BELOW ? Y - RASTER_FONT_HEIGHT
          : flags & PLOT_ALIGN_ABOVE ? Y
                                     : Y - RASTER_FONT_HEIGHT / 2;
  *px = x < 0 ? 0 : x;
  *py = y < 0 ? 0 : y;
}

}  // namespace

RasterState* raster_state(PlotDevice* device) { return static_cast<RasterState*>(device->state); }

PlotDevice* raster_device_create(const char* arena_name, PlotRecord* plot, PlotPutByte writer,
                                 int width, int height, RasterColourRule rule) {
  PlotDevice* device = driver_device_create(arena_name, sizeof(RasterState));
  RasterState* s = raster_state(device);
  s->plot = plot;
  s->arena = device->arena;
  s->writer = writer;
  s->width = width;
  s->height = height;
  s->set_colour = rule;
  // No 3-bit style equals -1, so the first raster_line is sure to load its pattern and reset the
  // dash position.
  s->line_style = -1;
  s->dash = DASH_PATTERNS[0];
  s->dash_length = 1;
  device->point = raster_point;
  device->line = raster_line;
  device->polygon = raster_polygon;
  device->text = raster_text;
  device->text_extent = raster_text_extent;
  device->axis_line = raster_line;
  device->axis_text = raster_text;
  device->set_window = raster_set_window;
  device->abort_poll = nullptr;
  device->background = PLOT_WHITE;
  return device;
}

void raster_allocate_grid(RasterState* s, int fill_index) {
  auto pixels = static_cast<std::int64_t>(s->width) * s->height;
  s->grid = plot_new<std::uint8_t>(s->arena, pixels);
  s->span_min = plot_new<int>(s->arena, s->height);
  s->span_max = plot_new<int>(s->arena, s->height);
  for (int row = 0; row < s->height; ++row) {
    // Marks an empty row: the minimum lies above the maximum, so the first edge pixel inside the
    // image replaces it and an untouched row fills nothing. The row limits below use the same
    // trick, and raster_polygon restores both after each fill.
    s->span_min[row] = s->width;
    s->span_max[row] = 0;
  }
  s->highest_row = 0;
  s->lowest_row = s->height;
  raster_clear_grid(s, fill_index);
}

void raster_clear_grid(RasterState* s, int index) {
  std::memset(s->grid, index, static_cast<std::size_t>(s->width) * static_cast<std::size_t>(s->height));
}

void raster_gather_colours(RasterState* s, const FramePrimitives* from, bool following_frames) {
  // A shared palette needs all frames from this one on; otherwise the loop ends after a single
  // frame.
  for (const FramePrimitives* f = from; f != nullptr; f = following_frames ? f->next : nullptr) {
    for (const LinePrimitive* p = f->lines; p != nullptr; p = p->next) {
      octree_add_colour(s->octree, p->colour & PLOT_RGB_MASK);
    }
    for (const PointPrimitive* p = f->points; p != nullptr; p = p->next) {
      octree_add_colour(s->octree, p->colour & PLOT_RGB_MASK);
    }
    for (const PolygonPrimitive* p = f->polygons; p != nullptr; p = p->next) {
      octree_add_colour(s->octree, p->colour & PLOT_RGB_MASK);
    }
    for (const TextPrimitive* p = f->texts; p != nullptr; p = p->next) {
      octree_add_colour(s->octree, p->colour & PLOT_RGB_MASK);
    }
  }
}

void raster_set_colour(RasterState* s, std::uint32_t colour) {
  if (colour == PLOT_WHITE) {
    s->current_index = 0;
  } else if (colour == PLOT_BLACK) {
    s->current_index = 1;
  } else {
    // Indices 0 and 1 are taken by white and black, so octree entry 5 becomes index 7. The
    // driver's table must use the same shift.
    s->current_index = octree_lookup(s->octree, colour) + 2;
  }
}

void pcx_set_colour(RasterState* s, std::uint32_t colour) {
  if (colour == PLOT_WHITE) {
    s->current_index = 1;
  } else if (colour == PLOT_BLACK) {
    s->current_index = 0;
  } else {
    s->current_index = octree_lookup(s->octree, colour) + 2;
  }
}

void raster_set_pixel(RasterState* s, int x, int y) {
  // Symbols, texts and lines may run over the edges; this test is what clips them to the grid.
  if (x < 0 || x >= s->width || y < 0 || y >= s->height) return;
  // Plot rows count upwards while image rows are stored from the top. In a 512 by 512 image, pixel
  // (0, 0) is byte 511 * 512 = 261632, the start of the last stored row.
  s->grid[static_cast<std::size_t>(x) +
          static_cast<std::size_t>(s->height - y - 1) * static_cast<std::size_t>(s->width)] =
      static_cast<std::uint8_t>(s->current_index);
}

void raster_dash_pixel(RasterState* s, int x, int y) {
  if (s->dash[s->dash_position] != '0') raster_set_pixel(s, x, y);
  // The position advances on gaps and on pixels outside the image too, so clipping does not shift
  // the pattern. It also carries over to the next line of the same style, letting a chain of short
  // segments show continuous dashes.
  s->dash_position = (s->dash_position + 1) % s->dash_length;
}

void raster_edge_pixel(RasterState* s, int x, int y) {
  // The row guards the span arrays, but x is recorded even outside the image; raster_polygon
  // limits it to the grid when filling.
  if (y >= 0 && y < s->height) {
    if (y > s->highest_row) s->highest_row = y;
    if (y < s->lowest_row) s->lowest_row = y;
    if (x > s->span_max[y]) s->span_max[y] = x;
    if (x < s->span_min[y]) s->span_min[y] = x;
  }
  raster_set_pixel(s, x, y);
}

void raster_draw_line(int x1, int y1, int x2, int y2, RasterPixel pixel, RasterState* s) {
  int adx = std::abs(x2 - x1), ady = std::abs(y2 - y1);
  if (ady < adx) {
    // Walking from left to right lets one loop handle both directions. Swapping both coordinates
    // keeps the same line, though a dash pattern then starts at its left end.
    if (x2 < x1) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    // For a horizontal line the step is -1 but unused, because e starts at -adx and stays
    // negative.
    int step = y2 > y1 ? 1 : -1;
    // The integer error term decides when the minor axis moves. From (0, 0) to (4, 2) it starts at
    // 0 and gives (0, 0), (1, 1), (2, 1), (3, 2), (4, 2).
    int e = 2 * ady - adx;
    int x = x1, y = y1;
    pixel(s, x, y);
    while (x < x2) {
      ++x;
      if (e >= 0) {
        y += step;
        e += 2 * ady - 2 * adx;
      } else {
        e += 2 * ady;
      }
      pixel(s, x, y);
    }
  } else {
    // Steep lines, exact diagonals and single points come here, with the axes exchanged so that
    // each row gets one pixel. A single point is drawn once and skips the loop.
    if (y2 < y1) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    int step = x2 > x1 ? 1 : -1;
    int e = 2 * adx - ady;
    int x = x1, y = y1;
    pixel(s, x, y);
    while (y < y2) {
      ++y;
      if (e >= 0) {
        x += step;
        e += 2 * adx - 2 * ady;
      } else {
        e += 2 * adx;
      }
      pixel(s, x, y);
    }
  }
}

void raster_symbol(int x, int y, int code, RasterPixel pixel, RasterState* s) {
  switch (code) {
    case 1: draw_offsets(SYMBOL_PLUS, x, y, pixel, s); break;
    case 2: draw_offsets(SYMBOL_DIAMOND, x, y, pixel, s); break;
    case 3: draw_offsets(SYMBOL_SQUARE, x, y, pixel, s); break;
    case 4: draw_offsets(SYMBOL_CIRCLE, x, y, pixel, s); break;
    case 5: draw_offsets(SYMBOL_DOT, x, y, pixel, s); break;
    default: draw_offsets(SYMBOL_SMALL_PLUS, x, y, pixel, s); break;
  }
}

void raster_draw_string(int x, int y, int right_limit, const char* text, RasterPixel pixel,
                        RasterState* s) {
  for (const char* p = text; *p != '\0' && x < right_limit; ++p) {
    auto byte = static_cast<unsigned char>(*p);
    const RasterGlyph& glyph = raster_glyph(byte);
    int width = raster_glyph_width(byte);
    for (int i = 0; i < RASTER_FONT_HEIGHT; ++i) {
      for (int j = 0; j < width && x + j < right_limit; ++j) {
        // The lowest bit of a row byte is its leftmost pixel: column 10 is bit 2 of byte 1. Glyph
        // row 0 is the bottom one, as y grows upwards.
        if ((glyph.rows[i][j / 8] >> (j % 8)) & 1) pixel(s, x + j, y + i);
      }
    }
    x += width;
  }
}

int raster_text_width(const char* text) {
  int width = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    width += raster_glyph_width(static_cast<unsigned char>(*p));
    // Stopping here also keeps the sum from overflowing on a very long string.
    if (width > RASTER_FAR) break;  // no wider than anything we can place
  }
  return width;
}

int raster_text_height() { return RASTER_FONT_HEIGHT; }

void raster_point(PlotDevice* device, double x, double y, std::uint32_t colour) {
  RasterState* s = raster_state(device);
  set_index_of(s, colour);
  int X, Y;
  if (!to_pixel(device_x(s, x), &X) || !to_pixel(device_y(s, y), &Y)) return;
  raster_symbol(X, Y, static_cast<int>(colour >> PLOT_THICKNESS_SHIFT), raster_set_pixel, s);
}

void raster_line(PlotDevice* device, double x1, double y1, double x2, double y2,
                 std::uint32_t colour) {
  RasterState* s = raster_state(device);
  set_index_of(s, colour);
  int style = static_cast<int>((colour >> PLOT_LINE_STYLE_SHIFT) & 7);
  // Reloading only on a change of style preserves the dash position between lines of the same
  // style.
  if (style != s->line_style) {
    s->dash = DASH_PATTERNS[style];
    s->dash_length = static_cast<int>(std::strlen(s->dash));
    s->dash_position = 0;
    s->line_style = style;
  }
  int X1, Y1, X2, Y2;
  if (!line_pixels(s, x1, y1, x2, y2, &X1, &Y1, &X2, &Y2)) return;
  raster_draw_line(X1, Y1, X2, Y2, raster_dash_pixel, s);
}

void raster_polygon(PlotDevice* device, int n, const double* xs, const double* ys,
                    std::uint32_t colour) {
  RasterState* s = raster_state(device);
  if (n <= 0) return;
  set_index_of(s, colour);
  for (int i = 0; i < n; ++i) {
    // The last point joins back to the first, closing the outline.
    int next = i + 1 < n ? i + 1 : 0;
    int X1, Y1, X2, Y2;
    if (line_pixels(s, xs[i], ys[i], xs[next], ys[next], &X1, &Y1, &X2, &Y2)) {
      raster_draw_line(X1, Y1, X2, Y2, raster_edge_pixel, s);
    }
  }
  // Fills one span per row between the outermost edge pixels noted by raster_edge_pixel. If no
  // edge touched a grid row, lowest_row is still the height and the loop does not run.
  for (int row = s->lowest_row; row <= s->highest_row; ++row) {
    int from = s->span_min[row] < 0 ? 0 : s->span_min[row];
    int to = s->span_max[row] >= s->width ? s->width - 1 : s->span_max[row];
    for (int x = from; x <= to; ++x) raster_set_pixel(s, x, row);
    s->span_min[row] = s->width;
    s->span_max[row] = 0;
  }
  s->lowest_row = s->height;
  s->highest_row = 0;
}

void raster_text(PlotDevice* device, double x, double y, const char* text, int alignment,
                 std::uint32_t colour, int) {
  RasterState* s = raster_state(device);
  if (text == nullptr) return;
  int X, Y;
  if (!to_pixel(device_x(s, x), &X) || !to_pixel(device_y(s, y), &Y)) return;
  set_index_of(s, colour);
  int px, py;
  place_text(s, X, Y, raster_text_width(text), alignment, &px, &py);
  raster_draw_string(px, py, s->width, text, raster_set_pixel, s);
}

void raster_text_extent(PlotDevice* device, double x, double y, const char* text, int alignment,
                        std::uint32_t, int, double* x1, double* y1, double* x2, double* y2) {
  RasterState* s = raster_state(device);
  // On a null text, or a position too far out, the four results are left unwritten, so the
  // caller's values stand.
  if (text == nullptr) return;
  int X, Y;
  if (!to_pixel(device_x(s, x), &X) || !to_pixel(device_y(s, y), &Y)) return;
  int w = raster_text_width(text);
  int px, py;
  // Using the same placement as raster_text, including the shift to 0, makes the box match the
  // drawn text. The results invert device_x and device_y: with scale 200 and offset 1, pixel 300
  // gives 300 / 200 - 1 = 0.5.
  place_text(s, X, Y, w, alignment, &px, &py);
  *x1 = px / s->window.x_scale - s->window.x_offset;
  *y1 = py / s->window.y_scale - s->window.y_offset;
  *x2 = (static_cast<double>(px) + w) / s->window.x_scale - s->window.x_offset;
  *y2 = (static_cast<double>(py) + RASTER_FONT_HEIGHT) / s->window.y_scale - s->window.y_offset;
}

void raster_set_window(PlotDevice* device, double xmin, double xmax, double ymin, double ymax) {
  RasterState* s = raster_state(device);
  device_window_map(xmin, xmax, ymin, ymax, s->width, s->height, RASTER_FILL,
                    plot_scaling_constrained(s->plot), &s->window);
}

void raster_draw_title(RasterState* s) {
  const char* title = s->plot->options.title;
  if (title == nullptr || title[0] == '\0') return;
  s->set_colour(s, PLOT_BLACK);
  // In an image 512 high the text starts at row 495 and fills 16 rows up to 510, leaving the top
  // row free. Low images and overlong titles start at 0 instead, and the right limit cuts the
  // excess.
  int y = s->height - RASTER_TITLE_ROWS;
  int x = (s->width - raster_text_width(title)) / 2;
  raster_draw_string(x < 0 ? 0 : x, y < 0 ? 0 : y, s->width, title, raster_set_pixel, s);
}

bool raster_int_option(const char* value, int lo, int hi, int* out) {
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  char* rest = nullptr;
  long number = std::strtol(value, &rest, 10);
  // Text after the number is accepted, so "640abc" reads as 640. The range is tested on the long,
  // before the cast to int, and out stays untouched on failure.
  if (rest == value || errno == ERANGE || number < lo || number > hi) return false;
  *out = static_cast<int>(number);
  return true;
}

bool raster_size_option(RasterState* s, const char* token, const char* bad_width,
                        const char* bad_height) {
  std::string_view view(token);
  if (view.starts_with("width=")) {
    // The 6 skips "width=", as the 7 below skips "height=". The new size goes straight into the
    // state, so the grid must not have been allocated yet.
    if (!raster_int_option(token + 6, 1, RASTER_MAX_SIDE, &s->width)) plot_fatal(bad_width);
    return true;
  }
  if (view.starts_with("height=")) {
    if (!raster_int_option(token + 7, 1, RASTER_MAX_SIDE, &s->height)) plot_fatal(bad_height);
    return true;
  }
  return false;
}
