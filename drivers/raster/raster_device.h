// The raster device of the GIF and PCX drivers: a grid of 8-bit colour indices with the row
// origin at the bottom, dashed lines, polygons filled by row spans, pixel symbols and texts in
// the 16-pixel bitmap font.
#pragma once

#include <cstdint>

#include "drivers/common/skeleton.h"
#include "plot/colour_octree.h"
#include "kernel/plotxfer/plot_record.h"
#include "kernel/plotxfer/plot_stream.h"
#include "plot/plot_device.h"

constexpr int RASTER_MAX_SIDE = 16384;  // pixels on either side of an image
constexpr double RASTER_FILL = 0.8;
constexpr double RASTER_INITIAL_DIVISOR = 2.4;  // scales before the first set_window
constexpr int RASTER_TITLE_ROWS = 17;

struct RasterState;
using RasterColourRule = void (*)(RasterState* state, std::uint32_t colour);
using RasterPixel = void (*)(RasterState* state, int x, int y);

struct RasterState {
  DeviceWindow window;
  int width, height;
  int colours;
  bool transparent;
  bool first_frame_done;
  int colour_bits;
  PlotRecord* plot;
  Arena* arena;
  int* span_min;  // per row: the smallest and largest x of the polygon's edge pixels
  int* span_max;
  int highest_row, lowest_row;
  PlotPutByte writer;
  int current_index;
  const std::uint32_t* palette;
  int palette_count;
  int line_style;  // -1 until the first line
  const char* dash;
  int dash_length;
  int dash_position;
  std::uint8_t* grid;  // pixel (x, y) is byte x + (H - y - 1) * W
  ColourOctree* octree;
  RasterColourRule set_colour;
};

RasterState* raster_state(PlotDevice* device);

// A raster device: the operations below, the given colour rule, scales width / 2.4 and
// height / 2.4 with offsets 1 until the first set_window, and the solid dash pattern.
PlotDevice* raster_device_create(const char* arena_name, PlotRecord* plot, PlotPutByte writer,
                                 int width, int height, RasterColourRule rule);
// The grid (every pixel the given index) and the row spans, at the first frame.
void raster_allocate_grid(RasterState* s, int fill_index);
void raster_clear_grid(RasterState* s, int index);
// Enters the colour of every line, point, polygon and text of the frames from this one on.
void raster_gather_colours(RasterState* s, const FramePrimitives* from, bool following_frames);

// Colour rules: GIF white 0 and black 1, PCX black 0 and white 1; other colours from 2 on.
void raster_set_colour(RasterState* s, std::uint32_t colour);
void pcx_set_colour(RasterState* s, std::uint32_t colour);

void raster_set_pixel(RasterState* s, int x, int y);
void raster_dash_pixel(RasterState* s, int x, int y);
void raster_edge_pixel(RasterState* s, int x, int y);
void raster_draw_line(int x1, int y1, int x2, int y2, RasterPixel pixel, RasterState* s);
void raster_symbol(int x, int y, int code, RasterPixel pixel, RasterState* s);
void raster_draw_string(int x, int y, int right_limit, const char* text, RasterPixel pixel,
                        RasterState* s);
int raster_text_width(const char* text);
int raster_text_height();

void raster_point(PlotDevice* device, double x, double y, std::uint32_t colour);
void raster_line(PlotDevice* device, double x1, double y1, double x2, double y2,
                 std::uint32_t colour);
void raster_polygon(PlotDevice* device, int n, const double* xs, const double* ys,
                    std::uint32_t colour);
void raster_text(PlotDevice* device, double x, double y, const char* text, int alignment,
                 std::uint32_t colour, int font);
void raster_text_extent(PlotDevice* device, double x, double y, const char* text, int alignment,
                        std::uint32_t colour, int font, double* x1, double* y1, double* x2,
                        double* y2);
void raster_set_window(PlotDevice* device, double xmin, double xmax, double ymin, double ymax);

// The plot's title in black, centred in the top 17 rows.
void raster_draw_title(RasterState* s);

// Parses a "%d" option value: false when no number can be read or it lies outside [lo, hi].
bool raster_int_option(const char* value, int lo, int hi, int* out);
// The image size options every raster driver takes, "width=%d" and "height=%d" (1 to
// RASTER_MAX_SIDE pixels): true when token was one, stopping the driver with the given message
// when its value is bad; false for any other option.
bool raster_size_option(RasterState* s, const char* token, const char* bad_width,
                        const char* bad_height);
