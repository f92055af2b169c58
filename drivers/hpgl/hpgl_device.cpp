// The HP-GL/2 device: one pen, the plot turned a quarter turn (X = 8100 - y, Y = x), line types
// in 2-D plots, polygons filled with a shade of grey, labels along the plot's x axis.
#include "drivers/hpgl/hpgl_device.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "drivers/common/buffering.h"
#include "drivers/common/point_symbol.h"
#include "drivers/common/skeleton.h"
#include "plot/driver_main.h"
#include "plot/limits.h"
#include "plot/render.h"

namespace {

// Writes a plot as pen instructions, byte by byte through the writer held in HpglState.
// hpgl_device_main fills the device's operation table and hands it to plot_render;
// hpgl_frame_begin starts the plotter and turns on buffering, and hpgl_frame_end replays the held
// primitives, adds the title and closes. The drawing operations share last_x, last_y, open and
// line_style, which tell the next one whether the pen already stands at its start and whether a
// semicolon is due, so an operation that writes must also update them.
constexpr double HPGL_SIZE_X = 10000;  // along the plot's x axis
constexpr double HPGL_SIZE_Y = 8100;
constexpr int HPGL_TURN = 8100;
constexpr double HPGL_FILL = 0.8;
constexpr int HPGL_CHAR_WIDTH = 115;
constexpr int HPGL_CHAR_HEIGHT = 150;
constexpr int HPGL_LABEL_LIMIT = 10000;
constexpr int HPGL_LAST_LABEL_X = 7950;
constexpr int HPGL_TITLE_X = 150;
constexpr int HPGL_TITLE_CENTRE = 10001;
constexpr char LABEL_END = '\x03';
// Coordinates are cut to this: a far point stays a number the plotter reads.
constexpr double HPGL_FAR = 1e9;

int laserjet_default = 0;

struct HpglState {
  PlotPutByte writer;
  DeviceWindow window;
  PlotRecord* plot;
  Arena* arena;
  // Where the pen last stopped, in turned coordinates. Polygons and labels set both to -1, so that
  // a later line on the page begins with its own pen move.
  int last_x, last_y;
  bool open;  // the output ends inside an instruction
  int spare;
  int line_style;
  bool laserjet;
};

HpglState* state_of(PlotDevice* device) { return static_cast<HpglState*>(device->state); }

void put(HpglState* s, const char* text) { put_string(s->writer, text); }

void put_int(HpglState* s, const char* format, int value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, value);
  put(s, buffer);
}

// Converting a double outside the int range is undefined, so the value is limited first. The
// negated comparison also catches NaN, which becomes 0. The limit leaves room for the turn: 8100 +
// 1e9 still fits an int.
int bounded(double v) {
  if (!(v > -HPGL_FAR)) return static_cast<int>(std::isnan(v) ? 0 : -HPGL_FAR);
  if (!(v < HPGL_FAR)) return static_cast<int>(HPGL_FAR);
  return static_cast<int>(v);
}

double device_x(const HpglState* s, double x) { return (x + s->window.x_offset) * s->window.x_scale; }
double device_y(const HpglState* s, double y) { return (y + s->window.y_offset) * s->window.y_scale; }

// The turned pair of a window point in points, lines and texts.
void pair_of(const HpglState* s, double x, double y, int* X, int* Y) {
  *X = HPGL_TURN - bounded(device_y(s, y));
  *Y = bounded(device_x(s, x));
}

// A label's bytes without the terminator byte, which would end it early.
void put_label(HpglState* s, const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != LABEL_END) s->writer(0, static_cast<unsigned char>(*p));
  }
  s->writer(0, LABEL_END);
}

// True when it wrote a line type, which closes the open instruction.
bool hpgl_set_line_type(HpglState* s, int style) {
  if (style == s->line_style) return false;
  s->line_style = style;
  // Plots that are not 2-D remember the style but write no line type, so their lines can go on in
  // one pen-down instruction.
  if (s->plot->dimension != 2) return false;
  if (s->open) put(s, ";");
  put(s, "\nLT");
  // Styles 0 and 1 give a bare LT, which selects a solid line; style 3 gives "LT3;".
  if (style % 8 < 2) {
    put(s, ";");
  } else {
    put_int(s, "%d;", style);
  }
  return true;
}

void hpgl_line(PlotDevice* device, double x1, double y1, double x2, double y2,
               std::uint32_t colour) {
  HpglState* s = state_of(device);
  int X1, Y1, X2, Y2;
  pair_of(s, x1, y1, &X1, &Y1);
  pair_of(s, x2, y2, &X2, &Y2);
  // The line type has to come before the coordinates, since it cannot stand inside a pen-down
  // list. The result tells the branches below that the list was ended.
  bool closed = hpgl_set_line_type(s, static_cast<int>((colour >> PLOT_LINE_STYLE_SHIFT) & 7));
  // A line that starts where the last one stopped needs no pen move. A line from 100,200 to
  // 300,400 writes "PU100,200;PD300,400", and a following line of the same style to 500,600 adds
  // just ",500,600".
  if (X1 != s->last_x || Y1 != s->last_y) {
    put(s, s->open ? ";PU" : "PU");
    put_int(s, "%d,", X1);
    put_int(s, "%d;", Y1);
    put(s, "PD");
  } else if (s->open && !closed) {
    put(s, ",");
  } else {
    put(s, "PD");  // a line type just ended the pen-down instruction
  }
  put_int(s, "%d,", X2);
  put_int(s, "%d\n", Y2);
  s->last_x = X2;
  s->last_y = Y2;
  s->open = true;
}

void hpgl_point(PlotDevice* device, double x, double y, std::uint32_t colour) {
  HpglState* s = state_of(device);
  int code = static_cast<int>(colour >> PLOT_THICKNESS_SHIFT);
  // Code 0 is drawn below as a diamond 20 by 24 units and code 5 as a single touch of the pen.
  // Other codes come back through the device's line operation, which keeps the pen position
  // itself.
  if (code != 0 && code != 5) {
    draw_point_symbol(device, x, y, colour);
    return;
  }
  if (s->open) put(s, ";");
  hpgl_set_line_type(s, 0);
  int X, Y;
  pair_of(s, x, y, &X, &Y);
  put(s, "PU");
  put_int(s, "%d,", X);
  if (code == 0) {
    put_int(s, "%d;", Y - 12);
    put(s, "PD");
    put_int(s, "%d,", X + 10);
    put_int(s, "%d,", Y);
    put_int(s, "%d,", X);
    put_int(s, "%d,", Y + 12);
    put_int(s, "%d,", X - 10);
    put_int(s, "%d,", Y);
    put_int(s, "%d,", X);
    put_int(s, "%d", Y - 12);
    put(s, "PD\n");
    s->last_x = X;
    s->last_y = Y - 12;
  } else {
    put_int(s, "%d;", Y);
    put(s, "PD");
    s->last_x = X;
    s->last_y = Y;
  }
  s->open = true;
}

void hpgl_polygon(PlotDevice* device, int n, const double* xs, const double* ys,
                  std::uint32_t colour) {
  HpglState* s = state_of(device);
  if (n <= 0) return;
  int red = static_cast<int>(colour >> 16 & 0xff), green = static_cast<int>(colour >> 8 & 0xff),
      blue = static_cast<int>(colour & 0xff);
  // Weighs green most and blue least, giving a brightness in percent. White yields 2550 / 25 =
  // 102, cut to 100, and pure red yields 30. The fill instruction takes darkness, hence 100 - v: 0
  // for white, 70 for red, 100 for black.
  int v = (3 * red + 6 * green + blue) / 25;
  if (v > 100) v = 100;
  if (s->open) put(s, ";");
  put(s, "FT10,");
  put_int(s, "%d;", 100 - v);
  // The turn is made before the cut to an integer, unlike in pair_of: a device y of 0.5 gives 8099
  // here and 8100 there.
  auto vertex = [s, xs, ys](int i, const char* format) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, bounded(HPGL_TURN - device_y(s, ys[i])),
                  bounded(device_x(s, xs[i])));
    put(s, buffer);
  };
  put(s, "PU");
  // The first vertex is reached with the pen up, before PM0 opens the polygon. It is repeated
  // after the others to close the outline, and PM2 must end the polygon before FP can fill it.
  vertex(0, "%d,%d;PM0;PD");
  for (int i = 1; i < n; ++i) vertex(i, "%d,%d,");
  vertex(0, "%d,%d;\n");
  put(s, "PM2;FP;");
  s->last_x = s->last_y = -1;
  s->open = true;
}

void hpgl_text(PlotDevice* device, double x, double y, const char* text, int flags,
               std::uint32_t, int) {
  HpglState* s = state_of(device);
  if (text == nullptr) return;
  int X, Y;
  pair_of(s, x, y, &X, &Y);
  std::size_t length = std::strlen(text);
  // Width is estimated at 115 units a byte. Very long texts take the fixed limit instead, because
  // the product could overflow an int.
  int w = length > static_cast<std::size_t>(HPGL_FAR / HPGL_CHAR_WIDTH)
              ? static_cast<int>(HPGL_FAR)
              : HPGL_CHAR_WIDTH * static_cast<int>(length);
  // Y runs along the text. A centred label of four bytes is 460 wide, so at 5000 it starts at
  // 4770.
  Y = flags & PLOT_ALIGN_ENDS ? Y - w : flags & PLOT_ALIGN_STARTS ? Y : Y - w / 2;
  // A label running past 10000 is pulled back to end there. The test for a negative start comes
  // second, so a label wider than the page begins at 0.
  if (static_cast<double>(Y) + w > HPGL_LABEL_LIMIT) Y = HPGL_LABEL_LIMIT - w;
  if (Y < 0) Y = 0;
  // X grows down the plot, so text below the point moves by a full character height and vertically
  // centred text by half of it.
  X = flags & PLOT_ALIGN_BELOW ? X + HPGL_CHAR_HEIGHT : flags & PLOT_ALIGN_ABOVE ? X : X + HPGL_CHAR_HEIGHT / 2;
  if (static_cast<double>(X) + HPGL_CHAR_HEIGHT > HPGL_TURN) X = HPGL_LAST_LABEL_X;
  if (X < 0) X = 0;
  put(s, s->open ? ";PU" : "PU");
  put_int(s, "%d,", X);
  put_int(s, "%d", Y);
  put(s, "LB");
  put_label(s, text);
  put(s, ";\n");
  s->last_x = s->last_y = -1;
  s->open = true;
}

void hpgl_set_window(PlotDevice* device, double xmin, double xmax, double ymin, double ymax) {
  HpglState* s = state_of(device);
  device_window_map(xmin, xmax, ymin, ymax, HPGL_SIZE_X, HPGL_SIZE_Y, HPGL_FILL,
                    plot_scaling_constrained(s->plot), &s->window);
}

void hpgl_frame_begin(PlotDevice* device, FramePrimitives*) {
  HpglState* s = state_of(device);
  // ESC E resets the printer and ESC %1B enters HP-GL/2; hpgl_frame_end undoes this with ESC %1A
  // and a final reset.
  if (s->laserjet) {
    put(s, "\033E");
    put(s, "\033*c5560x7200");
    put(s, "\033*c8k10L");
    put(s, "\033%1B");
  }
  // DI0,1 makes labels run along the plotter's Y axis, matching the quarter turn. The string ends
  // in PD without a semicolon, so open is set.
  put(s, "IN;SP1;DI0,1;PD");
  s->open = true;
  s->line_style = -1;
  // Polygons are not among the flags, so they are written at once while lines, points and texts
  // wait for buffer_end.
  buffer_begin(device, BUFFER_LINES | BUFFER_POINTS | BUFFER_TEXTS);
}

int hpgl_frame_end(PlotDevice* device, int) {
  HpglState* s = state_of(device);
  // Must come first: the held primitives are still HP-GL and have to be written before the title
  // and before the printer leaves that mode.
  buffer_end(device);
  if (s->open) put(s, ";");
  const char* title = s->plot->options.title;
  if (title != nullptr && title[0] != '\0') {
    std::size_t length = 0;  // the bytes of the label as written
    for (const char* c = title; *c != '\0'; ++c) length += *c != LABEL_END ? 1 : 0;
    // Ten bytes start at (10001 - 1150) / 2 = 4425.5, cut to 4425. The arithmetic is in double, so
    // a long title cannot overflow.
    double centre = (HPGL_TITLE_CENTRE - static_cast<double>(HPGL_CHAR_WIDTH) * static_cast<double>(length)) / 2;
    if (s->open) put(s, ";PU");
    put_int(s, "%d,", HPGL_TITLE_X);
    put_int(s, "%d", bounded(std::trunc(centre)));
    put(s, "LB");
    put_label(s, title);
    put(s, ";");
    s->last_x = s->last_y = -1;
  }
  if (s->laserjet) {
    put(s, "\033%1A");
    put(s, "\033E");
  }
  return 1;
}

bool laserjet_token(const char* start, std::size_t length) {
  // The length test makes the match exact and keeps the comparison inside the token.
  return length == 8 && std::strncmp(start, "laserjet", 8) == 0;
}

void option_token(void* cookie, const char* start, std::size_t length) {
  if (laserjet_token(start, length)) static_cast<HpglState*>(cookie)->laserjet = true;
}

}  // namespace

void hpgl_set_laserjet_default(int always) { laserjet_default = always != 0 ? 1 : 0; }

void hpgl_device_main(const char*, const unsigned char* prefix, const unsigned char* suffix,
                      const char* options, PlotPutByte writer, int dimension, PlotRecord* plot,
                      const char*, int, int) {
  // Refusing comes before the prefix is written, so a refused plot leaves no partial output from
  // here.
  driver_refuse_animation(plot, HPGL_NO_ANIMATION);
  PlotDevice* device = driver_device_create("hp", sizeof(HpglState));
  HpglState* s = state_of(device);
  s->writer = writer;
  s->plot = plot;
  s->arena = device->arena;
  s->last_x = s->last_y = 0;
  s->line_style = -1;
  device->point = hpgl_point;
  device->line = hpgl_line;
  device->polygon = hpgl_polygon;
  device->text = hpgl_text;
  device->text_extent = nullptr;
  device->axis_line = hpgl_line;
  device->axis_text = hpgl_text;
  device->set_window = hpgl_set_window;
  device->frame_begin = hpgl_frame_begin;
  device->frame_end = hpgl_frame_end;
  device->abort_poll = nullptr;
  device->background = PLOT_WHITE;
  driver_option_tokens(options, option_token, s);
  // Applied after the options: a token can switch the framing on, but none can switch off a
  // default that is on.
  if (laserjet_default) s->laserjet = true;

  put_counted(writer, prefix);
  plot_render(device, plot, dimension);
  put_counted(writer, suffix);
  driver_device_destroy(device);
  plot_disconnect();
}
