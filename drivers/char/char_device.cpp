// The character-cell device: colours become letters, slopes become characters, crossings "+"
// or "*", and the grid is printed row by row at the end.
#include "drivers/char/char_device.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "drivers/common/buffering.h"
#include "drivers/common/skeleton.h"
#include "plot/driver_main.h"
#include "plot/limits.h"
#include "plot/render.h"

namespace {

// Rasterises a plot into a grid of characters in memory and writes it out as text once drawing is
// over. char_device_create sets up the blank grid and the routines the renderer calls; these map
// device coordinates through the window to cells, and the line routines look at what a cell
// already holds to decide what to leave there. Texts are held back until char_device_finish, which
// replays them, adds the title and writes the rows. Row 0 is the bottom of the picture, so rows go
// out from last to first.
constexpr double CHAR_FILL = 0.95;
constexpr double CHAR_INITIAL_DIVISOR = 2.4;  // scales before the first set_window
// (x + 1.2) * b / 2.4 spreads -1.2 to 1.2 over the screen: with b = 80, -1.2 goes to 0 and 1.2 to
// 80.
constexpr double CHAR_INITIAL_OFFSET = 1.2;
// A screen larger than this is no screen: the header is corrupt.
constexpr std::int64_t CHAR_MAX_CELLS = std::int64_t{1} << 24;
constexpr char BLANK = ' ';
constexpr char COLOUR_LETTERS[] = "HDBFAECG";  // by red, green, blue at or above 128

struct CharState {
  DeviceWindow window;
  std::int32_t columns;  // C
  std::int32_t rows;     // R
  PlotRecord* plot;
  Arena* arena;
  char current;
  char* grid;
};

CharState* state_of(PlotDevice* device) { return static_cast<CharState*>(device->state); }

void char_set_colour(CharState* s, std::uint32_t colour) {
  if (s->plot->dimension != 2) {
    s->current = 'O';
    return;
  }
  // Red counts 4, green 2 and blue 1, each from 128 up: 0xff0000 gives index 4, the letter A, and
  // 0x00ffff gives index 3, the letter F.
  int index = ((colour >> 16 & 0xff) >= 128 ? 4 : 0) | ((colour >> 8 & 0xff) >= 128 ? 2 : 0) |
              ((colour & 0xff) >= 128 ? 1 : 0);
  s->current = COLOUR_LETTERS[index];
}

// Device coordinates plus one half, the value whose truncation is the cell.
double cell_x(const CharState* s, double x) { return (x + s->window.x_offset) * s->window.x_scale + 0.5; }
double cell_y(const CharState* s, double y) { return (y + s->window.y_offset) * s->window.y_scale + 0.5; }

// The cell index of a truncated coordinate, or -1 outside the grid.
std::int64_t cell_index(double t, std::int32_t limit) {
  // Written as negations so that NaN also gives -1. A coordinate between -1 and 0 has been
  // truncated to -0.0, which passes and lands in cell 0.
  if (!(t >= 0) || !(t < limit)) return -1;
  return static_cast<std::int64_t>(t);
}

char* cell(CharState* s, double x, double y) {
  std::int64_t c = cell_index(std::trunc(x), s->columns);
  std::int64_t r = cell_index(std::trunc(y), s->rows);
  if (c < 0 || r < 0) return nullptr;
  return s->grid + c + r * s->columns;
}

// The cells of a line: n steps from (x1, y1) by (sx, sy) in cell units.
struct CellWalk {
  double x, y, sx, sy, n;
};

bool line_walk(const CharState* s, double x1, double y1, double x2, double y2, CellWalk* walk) {
  double X1 = cell_x(s, x1), Y1 = cell_y(s, y1), X2 = cell_x(s, x2), Y2 = cell_y(s, y2);
  if (!std::isfinite(X1) || !std::isfinite(Y1) || !std::isfinite(X2) || !std::isfinite(Y2)) {
    return false;
  }
  // The larger cell distance plus 2, so n - 1 is at least 1 as a divisor. From (2.5, 3.5) to (6.5,
  // 4.5) the distances are 4 and 1, n is 6 and the steps are 0.8 and 0.2; step 5 is the end point.
  double n = std::fmax(std::fabs(std::trunc(X1) - std::trunc(X2)),
                       std::fabs(std::trunc(Y1) - std::trunc(Y2))) + 2;
  *walk = {X1, Y1, (X2 - X1) / (n - 1), (Y2 - Y1) / (n - 1), n};
  return true;
}

// Narrows [lo, hi] to the steps whose coordinate start + i * step may fall in [0, limit).
void steps_inside(double start, double step, std::int32_t limit, double* lo, double* hi) {
  if (step == 0) {
    // A constant coordinate is inside for every step or for none; hi = -1 empties the range, as lo
    // starts at 0.
    if (!(start > -1 && start < limit)) *hi = -1;
    return;
  }
  // The lower bound is -1, not 0, because truncation puts values between -1 and 0 in cell 0. With
  // start -100, step 0.5 and limit 80, a is 198 and b is 360; the extra step on each side allows
  // for rounding, and cell makes the exact test.
  double a = (-1 - start) / step, b = (limit - start) / step;
  if (a > b) std::swap(a, b);
  *lo = std::fmax(*lo, std::floor(a) - 1);
  *hi = std::fmin(*hi, std::ceil(b) + 1);
}

// Calls visit for every cell of the line inside the grid, in step order. Steps outside the grid
// are skipped without being walked, so a line reaching far outside costs no more than one across.
template <typename Visit>
void walk_cells(CharState* s, const CellWalk& w, Visit visit) {
  double lo = 0, hi = w.n - 1;
  steps_inside(w.x, w.sx, s->columns, &lo, &hi);
  steps_inside(w.y, w.sy, s->rows, &lo, &hi);
  if (!(lo <= hi)) return;
  // The cast waits until the range is narrowed, since n itself may be too large for 64 bits.
  auto first = static_cast<std::int64_t>(lo);
  auto last = static_cast<std::int64_t>(hi);
  for (std::int64_t i = first; i <= last; ++i) {
    auto d = static_cast<double>(i);
    char* c = cell(s, w.x + d * w.sx, w.y + d * w.sy);
    if (c != nullptr) visit(c);
  }
}

void char_point(PlotDevice* device, double x, double y, std::uint32_t colour) {
  CharState* s = state_of(device);
  char_set_colour(s, colour & PLOT_RGB_MASK);
  char* c = cell(s, cell_x(s, x), cell_y(s, y));
  if (c != nullptr) *c = s->current;
}

void char_line(PlotDevice* device, double x1, double y1, double x2, double y2,
               std::uint32_t colour) {
  CharState* s = state_of(device);
  char_set_colour(s, colour & PLOT_RGB_MASK);
  CellWalk w;
  if (!line_walk(s, x1, y1, x2, y2, &w)) return;
  bool two_d = s->plot->dimension == 2;
  if (!two_d) {
    double ax = std::fabs(w.sx), ay = std::fabs(w.sy);
    // Steps of 0.8 by 0.2 give '-', 0.2 by 0.8 gives '|', and 0.8 by 0.6 a slanted stroke. Rows
    // count upwards, so steps of equal sign rise to the right.
    if (ax > 1.5 * ay) {
      s->current = '-';
    } else if (ay > 2 * ax) {
      s->current = '|';
    } else if (w.sx * w.sy > 0) {
      s->current = '/';
    } else {
      s->current = '\\';
    }
  }
  char current = s->current;
  walk_cells(s, w, [&](char* c) {
    // Only in two dimensions does a different mark already there become '*'. A line may visit one
    // cell twice, and comparing with its own letter keeps that from counting as a crossing.
    if (two_d && *c != BLANK && *c != current) {
      *c = '*';
    } else {
      *c = current;
    }
  });
}

void char_axis_line(PlotDevice* device, double x1, double y1, double x2, double y2,
                    std::uint32_t colour) {
  CharState* s = state_of(device);
  CellWalk w;
  if (!line_walk(s, x1, y1, x2, y2, &w)) return;
  bool flat = std::fabs(w.sx) > std::fabs(w.sy);
  char own = flat ? '-' : '|';
  char cross = flat ? '|' : '-';
  // With 1 in the top four bits of colour, the line draws nothing of its own and only turns axis
  // characters running across it into '+'.
  if ((colour >> 28) == 1) own = '+';
  walk_cells(s, w, [&](char* c) {
    // A '+' is final; without this return a later axis line would turn it into '*'.
    if (*c == '+') return;
    if (own == '+') {
      if (*c == cross) *c = '+';
    } else if (*c == cross) {
      *c = '+';
    } else if (*c == BLANK || *c == own) {
      *c = own;
    } else {
      *c = '*';
    }
  });
}

// Column and row of a text before the limits; false for an anchor off every scale.
bool text_place(const CharState* s, double x, double y, std::size_t length, int flags, double* c,
                double* r) {
  double col = std::trunc(cell_x(s, x));
  double row = std::trunc(cell_y(s, y));
  if (!std::isfinite(col) || !std::isfinite(row)) return false;
  auto n = static_cast<double>(length);
  if (flags & PLOT_ALIGN_ENDS) {
    col -= n;
  } else if (!(flags & PLOT_ALIGN_STARTS)) {
    // Centred, with the half rounded down: 5 characters anchored at column 10 start at column 8.
    col -= static_cast<double>(length / 2);
  }
  if (flags & PLOT_ALIGN_BELOW) row -= 1;
  *c = col;
  *r = row;
  return true;
}

void char_text(PlotDevice* device, double x, double y, const char* text, int flags,
               std::uint32_t, int) {
  CharState* s = state_of(device);
  if (text == nullptr || text[0] == '\0') return;
  std::size_t length = std::strlen(text);
  double c, r;
  if (!text_place(s, x, y, length, flags, &c, &r)) return;
  auto n = static_cast<double>(length);
  // The right limit comes before the left, so a text wider than the grid starts at column 0 and
  // loses its tail. With 79 columns, 5 characters meant for column 77 start at 74.
  if (c + n > s->columns) c = s->columns - n;
  if (c < 0) c = 0;
  if (r > s->rows - 1) r = s->rows - 1;
  if (r < 0) r = 0;
  // With no rows the limits above still give row 0, which does not exist.
  if (s->rows <= 0) return;
  auto row = static_cast<std::int64_t>(r);
  auto col = static_cast<std::int64_t>(c);  // within [0, C]: the limits above
  for (std::size_t k = 0; k < length && col + static_cast<std::int64_t>(k) < s->columns; ++k) {
    s->grid[col + static_cast<std::int64_t>(k) + row * s->columns] = text[k];
  }
}

void char_text_extent(PlotDevice* device, double x, double y, const char* text, int flags,
                      std::uint32_t, int, double* x1, double* y1, double* x2, double* y2) {
  CharState* s = state_of(device);
  if (text == nullptr || text[0] == '\0') return;
  std::size_t length = std::strlen(text);
  double c, r;
  // The outputs stay untouched for an empty text or an anchor that is not finite. The limits of
  // char_text are not applied here, so near an edge the extent is that of the unshifted text.
  if (!text_place(s, x, y, length, flags, &c, &r)) return;
  auto back_x = [s](double v) {
    return static_cast<double>(static_cast<float>(v)) / s->window.x_scale - s->window.x_offset;
  };
  auto back_y = [s](double v) {
    return static_cast<double>(static_cast<float>(v)) / s->window.y_scale - s->window.y_offset;
  };
  *x1 = back_x(c + 0.3);
  *x2 = back_x(c + static_cast<double>(length) - 0.6);
  *y1 = back_y(r + 0.3);
  *y2 = back_y(r + 0.4);
}

void char_polygon(PlotDevice*, int, const double*, const double*, std::uint32_t) {
  plot_fatal(CHAR_NO_POLYGONS);
}

void char_set_window(PlotDevice* device, double xmin, double xmax, double ymin, double ymax) {
  CharState* s = state_of(device);
  device_window_map(xmin, xmax, ymin, ymax, s->columns, s->rows, CHAR_FILL,
                    plot_scaling_constrained(s->plot), &s->window);
}

void char_frame_begin(PlotDevice*, FramePrimitives*) {}

int char_frame_end(PlotDevice*, int) { return 1; }

void write_title(CharState* s) {
  const char* title = s->plot->options.title;
  if (title == nullptr || title[0] == '\0' || s->rows <= 0) return;
  std::int64_t n = static_cast<std::int64_t>(std::strlen(title));
  if (n > s->columns - 1) n = s->columns - 1;
  if (n <= 0) return;
  // The title, cut to one less than the columns, is centred in the top row over what is there: 9
  // characters in 79 columns start at 35.
  std::int64_t start = (s->columns - n) / 2;
  std::memcpy(s->grid + start + std::int64_t{s->rows - 1} * s->columns, title,
              static_cast<std::size_t>(n));
}

void write_grid(const CharState* s, PlotPutByte writer) {
  writer(0, '\n');
  std::int32_t columns = s->columns > 0 ? s->columns : 0;
  for (std::int32_t r = s->rows - 1; r >= 0; --r) {
    plot_put_bytes(writer, s->grid + std::int64_t{r} * columns, columns);
    writer(0, '\n');
  }
}

}  // namespace

PlotDevice* char_device_create(PlotRecord* plot, int a, int b) {
  std::int64_t cells = a > 0 && b > 0 ? std::int64_t{a} * b : 0;
  if (cells > CHAR_MAX_CELLS) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  PlotDevice* device = driver_device_create("char", sizeof(CharState));
  auto* s = static_cast<CharState*>(device->state);
  s->plot = plot;
  s->arena = device->arena;
  s->grid = static_cast<char*>(plot_alloc_bytes(device->arena, static_cast<std::size_t>(cells)));
  if (s->grid == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  // The line routines test for BLANK, so the grid has to be filled before anything is drawn.
  std::memset(s->grid, BLANK, static_cast<std::size_t>(cells));

  // These go in before buffer_begin, which saves text and axis_text for the replay and puts its
  // own in their place.
  device->point = char_point;
  device->line = char_line;
  device->polygon = char_polygon;
  device->text = char_text;
  device->text_extent = char_text_extent;
  device->axis_line = char_axis_line;
  device->axis_text = char_text;
  device->set_window = char_set_window;
  device->frame_begin = char_frame_begin;
  device->frame_end = char_frame_end;
  device->abort_poll = nullptr;
  device->background = PLOT_WHITE;
  // Labels go on top of everything else of the plot.
  buffer_begin(device, BUFFER_TEXTS);

  s->window = {b / CHAR_INITIAL_DIVISOR, CHAR_INITIAL_OFFSET, a / CHAR_INITIAL_DIVISOR,
               CHAR_INITIAL_OFFSET};
  // Negative sizes leave no usable cells; cells() never lets the grid be overrun.
  s->columns = cells > 0 ? b - 1 : 0;
  // A screen of 24 lines and 80 columns leaves 22 rows and 79 columns.
  s->rows = cells > 0 && a >= 2 ? a - 2 : 0;
  s->current = 'O';
  return device;
}

void char_device_finish(PlotDevice* device, PlotPutByte writer, const unsigned char* suffix) {
  // The texts have to reach the grid before the title, which overwrites them, and before the rows
  // are written.
  buffer_end(device);
  CharState* s = state_of(device);
  write_title(s);
  write_grid(s, writer);
  put_counted(writer, suffix);
}

void char_device_main(const char*, const unsigned char* prefix, const unsigned char* suffix,
                      const char*, PlotPutByte writer, int dimension, PlotRecord* plot,
                      const char*, int a, int b) {
  driver_refuse_animation(plot, CHAR_NO_ANIMATION);
  PlotDevice* device = char_device_create(plot, a, b);
  put_counted(writer, prefix);

  rewrite_styles_without_polygons(plot);
  plot->options.axes_labels = nullptr;
  if (plot->dimension == 3) plot->options.axes_style = 1;

  plot_render(device, plot, dimension);
  char_device_finish(device, writer, suffix);
  plot_disconnect();
}
