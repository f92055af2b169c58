// The Tektronix device: vectors in graph mode over a 1024 x 768 address space, labels in alpha
// mode, line styles by escapes in 2-D plots, and a wait for the user at the end.
#include "drivers/tek/tek_device.h"

#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "drivers/common/point_symbol.h"
#include "drivers/common/skeleton.h"
#include "plot/driver_main.h"
#include "plot/limits.h"
#include "plot/render.h"

namespace {

// Draws a plot by turning world coordinates into screen addresses and sending them as printable
// bytes between mode-switch characters. tek_device_main fills in the device's callbacks, sends the
// prefix and hands the device to plot_render; the callbacks map points through the window held in
// TekState and send their bytes to its writer. TekState also remembers the last vector's end and
// the line style, so that joined segments and repeated styles cost fewer bytes. An initial window
// is stored before rendering, so a coordinate can be mapped even before tek_set_window is called.
constexpr double TEK_SIZE_X = 1024;
constexpr double TEK_SIZE_Y = 768;
constexpr int TEK_MAX_X = 1023;
constexpr int TEK_MAX_Y = 767;
constexpr double TEK_FILL = 0.8;
// With these two values world 0 falls in the middle of the screen: (0 + 1.2) * 1024 / 2.4 = 512
// across and (0 + 1.2) * 768 / 2.4 = 384 up. The visible world then runs from -1.2 to 1.2.
constexpr double TEK_INITIAL_DIVISOR = 2.4;
constexpr double TEK_INITIAL_OFFSET = 1.2;
constexpr int TEK_CHAR_WIDTH = 8;
constexpr int TEK_TEXT_HEIGHT = 12;
constexpr int TEK_TOP_TEXT_Y = 756;
constexpr int TEK_TITLE_Y = 755;
// Twice the centre, as tek_frame_end halves after subtracting the text width: a title of 10
// characters starts at (1025 - 80) / 2 = 472.
constexpr int TEK_TITLE_CENTRE = 1025;
constexpr int TEK_WAIT_READS = 2;
constexpr std::size_t TEK_WAIT_BYTES = 1024;

constexpr char LINE_FEED = 0x0A;
constexpr char GRAPH_MODE = 0x1D;
constexpr char ALPHA_MODE = 0x1F;
constexpr char ESCAPE = 0x1B;
// Indexed by the three-bit line style; styles 0 and 1 share a letter.
constexpr char STYLE_LETTERS[8] = {'h', 'h', 'b', 'c', 'd', 'i', 'j', 'a'};

struct TekState {
  PlotPutByte writer;
  DeviceWindow window;
  PlotRecord* plot;
  Arena* arena;
  int line_style;
  int last_x, last_y;  // the last vector's end, -1 when none
};

TekState* state_of(PlotDevice* device) { return static_cast<TekState*>(device->state); }

// Truncated toward zero; far values are held to the edges of the address space, since an
// address byte cannot say more.
int coordinate(double v, int limit) {
  // The negated tests also catch a NaN, which becomes 0 here instead of reaching the integer
  // conversion.
  if (!(v > 0)) return 0;
  if (!(v < limit)) return limit;
  return static_cast<int>(v);
}

int device_x(const TekState* s, double x) {
  return coordinate((x + s->window.x_offset) * s->window.x_scale, TEK_MAX_X);
}
int device_y(const TekState* s, double y) {
  return coordinate((y + s->window.y_offset) * s->window.y_scale, TEK_MAX_Y);
}

}  // namespace

void tek_encode(std::string* out, int X, int Y) {
  // Holding the values first keeps each half within five bits, so it cannot spill into the tag
  // bits. For (512, 384) the bytes are 0x2C, 0x60, 0x30, 0x40. No byte is ever zero, which lets
  // callers pass the result on as a C string.
  X = X < 0 ? 0 : X > TEK_MAX_X ? TEK_MAX_X : X;
  Y = Y < 0 ? 0 : Y > TEK_MAX_Y ? TEK_MAX_Y : Y;
  out->push_back(static_cast<char>(0x20 | (Y >> 5)));
  out->push_back(static_cast<char>(0x60 | (Y & 0x1F)));
  out->push_back(static_cast<char>(0x20 | (X >> 5)));
  out->push_back(static_cast<char>(0x40 | (X & 0x1F)));
}

namespace {

void tek_set_line_type(TekState* s, int style) {
  if (style == s->line_style) return;
  // The style is remembered even when the plot is not 2-D and no escape is sent.
  s->line_style = style;
  if (s->plot->dimension != 2) return;
  char escape[3] = {ESCAPE, STYLE_LETTERS[style % 8], '\0'};
  put_string(s->writer, escape);
}

void tek_line(PlotDevice* device, double x1, double y1, double x2, double y2,
              std::uint32_t colour) {
  TekState* s = state_of(device);
  tek_set_line_type(s, static_cast<int>((colour >> PLOT_LINE_STYLE_SHIFT) & 7));
  int X1 = device_x(s, x1), Y1 = device_y(s, y1), X2 = device_x(s, x2), Y2 = device_y(s, y2);
  std::string bytes;
  // A segment that starts where the last one ended needs just its end address, four bytes.
  // Otherwise graph mode is entered anew, and the first address after that moves without drawing.
  // The comparison is between screen addresses, so world points that round to the same address
  // count as joined.
  if (X1 != s->last_x || Y1 != s->last_y) {
    bytes.push_back(LINE_FEED);
    bytes.push_back(GRAPH_MODE);
    tek_encode(&bytes, X1, Y1);
  }
  tek_encode(&bytes, X2, Y2);
  put_string(s->writer, bytes.c_str());
  s->last_x = X2;
  s->last_y = Y2;
}

void tek_point(PlotDevice* device, double x, double y, std::uint32_t colour) {
  TekState* s = state_of(device);
  int code = static_cast<int>(colour >> PLOT_THICKNESS_SHIFT);
  // Codes 0 and 5 are drawn here as a diamond and a dot; other codes go to the shared symbol
  // routine.
  if (code != 0 && code != 5) {
    draw_point_symbol(device, x, y, colour);
    return;
  }
  int X = device_x(s, x), Y = device_y(s, y);
  std::string bytes{LINE_FEED, GRAPH_MODE};
  if (code == 0) {
    // A closed diamond, 10 units wide and 8 high: around (100, 200) it visits (95, 200), (100,
    // 204), (105, 200), (100, 196) and (95, 200) again.
    tek_encode(&bytes, X - 5, Y);
    tek_encode(&bytes, X, Y + 4);
    tek_encode(&bytes, X + 5, Y);
    tek_encode(&bytes, X, Y - 4);
    tek_encode(&bytes, X - 5, Y);
    s->last_x = X - 5;
    s->last_y = Y;
  } else {
    // The first address moves and the second draws to the same place, which leaves a dot.
    tek_encode(&bytes, X, Y);
    tek_encode(&bytes, X, Y);
    s->last_x = X;
    s->last_y = Y;
  }
  put_string(s->writer, bytes.c_str());
}

// Finds the lower left corner of a label from its anchor and alignment flags; tek_text and
// tek_text_extent share it so that the measured box starts where the text is drawn.
void place_text(const TekState* s, double x, double y, std::size_t length, int flags, int* px,
                int* py) {
  int X = device_x(s, x), Y = device_y(s, y);
  long w = TEK_CHAR_WIDTH * static_cast<long>(length > 1024 ? 1024 : length);
  long tx = flags & PLOT_ALIGN_ENDS ? X - w : flags & PLOT_ALIGN_STARTS ? X : X - w / 2;
  // A label past the right edge is moved left: 10 characters centred on X = 1000 would start at
  // 960 and end at 1040, so they start at 944. The hold at 0 comes later, so a label wider than
  // the screen starts at the left edge.
  if (tx + w > TEK_SIZE_X) tx = static_cast<long>(TEK_SIZE_X) - w;
  long ty = flags & PLOT_ALIGN_BELOW ? Y - TEK_TEXT_HEIGHT : flags & PLOT_ALIGN_ABOVE ? Y : Y - TEK_TEXT_HEIGHT / 2;
  if (ty + TEK_TEXT_HEIGHT > TEK_SIZE_Y) ty = TEK_TOP_TEXT_Y;
  *px = static_cast<int>(tx < 0 ? 0 : tx);
  *py = static_cast<int>(ty < 0 ? 0 : ty);
}

void tek_text(PlotDevice* device, double x, double y, const char* text, int flags, std::uint32_t,
              int) {
  TekState* s = state_of(device);
  if (text == nullptr) return;
  int X, Y;
  place_text(s, x, y, std::strlen(text), flags, &X, &Y);
  std::string bytes{LINE_FEED, GRAPH_MODE};
  tek_encode(&bytes, X, Y);
  bytes.push_back(ALPHA_MODE);
  bytes += text;
  bytes.push_back(GRAPH_MODE);
  put_string(s->writer, bytes.c_str());
  // Text leaves the beam elsewhere. Mapped coordinates are not negative, so -1 forces the next
  // line to send its start address.
  s->last_x = s->last_y = -1;
}

void tek_text_extent(PlotDevice* device, double x, double y, const char* text, int flags,
                     std::uint32_t, int, double* x1, double* y1, double* x2, double* y2) {
  TekState* s = state_of(device);
  if (text == nullptr) return;
  std::size_t length = std::strlen(text);
  int X, Y;
  place_text(s, x, y, length, flags, &X, &Y);
  // The corners go back through the inverse of device_x and device_y, dividing by the scale before
  // taking off the offset. A null text leaves the four results untouched.
  double w = TEK_CHAR_WIDTH * static_cast<double>(length);
  *x1 = X / s->window.x_scale - s->window.x_offset;
  *y1 = Y / s->window.y_scale - s->window.y_offset;
  *x2 = (X + w) / s->window.x_scale - s->window.x_offset;
  *y2 = (Y + TEK_TEXT_HEIGHT) / s->window.y_scale - s->window.y_offset;
}

// Polygons end the run here; tek_device_main calls rewrite_styles_without_polygons before it
// renders.
void tek_polygon(PlotDevice*, int, const double*, const double*, std::uint32_t) {
  plot_fatal(TEK_NO_POLYGONS);
}

void tek_set_window(PlotDevice* device, double xmin, double xmax, double ymin, double ymax) {
  TekState* s = state_of(device);
  device_window_map(xmin, xmax, ymin, ymax, TEK_SIZE_X, TEK_SIZE_Y, TEK_FILL,
                    plot_scaling_constrained(s->plot), &s->window);
}

void tek_frame_begin(PlotDevice*, FramePrimitives*) {}

int tek_frame_end(PlotDevice* device, int) {
  TekState* s = state_of(device);
  const char* title = s->plot->options.title;
  if (title != nullptr && title[0] != '\0') {
    long length = static_cast<long>(std::strlen(title));
    long x = (TEK_TITLE_CENTRE - TEK_CHAR_WIDTH * (length > 1024 ? 1024 : length)) / 2;
    std::string bytes{LINE_FEED, GRAPH_MODE};
    // A long title gives a negative x, which tek_encode holds to 0.
    tek_encode(&bytes, static_cast<int>(x), TEK_TITLE_Y);
    bytes.push_back(ALPHA_MODE);
    bytes += title;
    bytes.push_back(GRAPH_MODE);
    put_string(s->writer, bytes.c_str());
  }
  return 1;
}

// Keeps the picture on the screen until the user has typed two lines at the terminal.
void wait_for_user() {
  // The terminal is opened by name, so the wait does not depend on where standard input comes
  // from. Without a terminal there is no wait.
  int fd = open(TEK_TERMINAL, O_RDONLY);
  if (fd < 0) return;
  char discard[TEK_WAIT_BYTES];
  for (int i = 0; i < TEK_WAIT_READS; ++i) {
    if (read(fd, discard, sizeof discard) < 0) break;
  }
  close(fd);
}

}  // namespace

void tek_device_main(const char*, const unsigned char* prefix, const unsigned char* suffix,
                     const char*, PlotPutByte writer, int dimension, PlotRecord* plot,
                     const char*, int, int) {
  driver_refuse_animation(plot, TEK_NO_ANIMATION);
  PlotDevice* device = driver_device_create("tek", sizeof(TekState));
  TekState* s = state_of(device);
  s->writer = writer;
  s->plot = plot;
  s->arena = device->arena;
  s->window = {TEK_SIZE_X / TEK_INITIAL_DIVISOR, TEK_INITIAL_OFFSET,
               TEK_SIZE_Y / TEK_INITIAL_DIVISOR, TEK_INITIAL_OFFSET};
  s->last_x = s->last_y = 0;
  device->point = tek_point;
  device->line = tek_line;
  device->polygon = tek_polygon;
  device->text = tek_text;
  device->text_extent = tek_text_extent;
  device->axis_line = tek_line;
  device->axis_text = tek_text;
  device->set_window = tek_set_window;
  device->frame_begin = tek_frame_begin;
  device->frame_end = tek_frame_end;
  device->abort_poll = nullptr;
  device->background = PLOT_WHITE;

  put_counted(writer, prefix);
  // Lines of style 1 therefore send no escape until another style has been used.
  s->line_style = 1;
  rewrite_styles_without_polygons(plot);
  plot_render(device, plot, dimension);
  // The picture must be on the screen while the user looks at it.
  plot_flush_output();
  wait_for_user();
  put_counted(writer, suffix);
  writer(0, '\n');
  driver_device_destroy(device);
  plot_disconnect();
}
