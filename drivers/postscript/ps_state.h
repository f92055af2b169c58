// The PostScript device's state and the operations its two halves share: the document (entry,
// options, page, trailer) and the drawing.
#pragma once

#include <cstdint>

#include "drivers/common/skeleton.h"
#include "formatter/afm.h"
#include "kernel/plotxfer/plot_record.h"
#include "kernel/plotxfer/plot_stream.h"
#include "plot/plot_device.h"

constexpr int PS_LINE_BUFFER = 1024;     // one formatted piece of output
constexpr int PS_TITLE_FONT = -1;
constexpr int PS_DEFAULT_FONT = 0;
constexpr int PS_NO_FONT = -2;
constexpr int PS_TITLE_FONT_SIZE = 20;   // points

struct PsExtent {
  std::int32_t min_x, min_y, max_x, max_y;
};

struct PsState {
  PlotPutByte writer;
  char line[PS_LINE_BUFFER];
  DeviceWindow window;
  double points_per_unit;
  std::int32_t width, height;  // W and H, the page area in units
  PlotRecord* plot;
  std::int32_t font_count;     // entries of the plot's font table
  Arena* arena;
  bool pending;                // a path waits to be stroked
  std::int32_t last_x, last_y; // where it ends; -1 when none
  std::uint32_t colour;
  std::int32_t thickness, line_style, font;
  bool portrait, colour_output, border, cmyk;
  double shrinkby;
  int default_font_size;       // points
  AfmFont* default_metrics;    // Times-Bold
  AfmFont* printed_default;    // Helvetica, which prints fonts -1 and 0; else Times-Bold
  AfmFont* metrics;            // of the current font; null when its file could not be read
  std::int32_t font_units;     // the current font's size in units
  AfmFont** entry_metrics;     // per font-table entry, loaded on first use
  bool* entry_tried;
  PsExtent extent;
};

// Formatted output through the line buffer, and raw text.
void ps_printf(PsState* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ps_puts(PsState* s, const char* text);

// The PostScript name of a font-table entry, with its leading slash.
const char* ps_font_name(const PlotFont* entry);
void ps_define_font(PsState* s, int font);

void ps_extent_reset(PsState* s);
void ps_extent_add(PsState* s, std::int32_t x, std::int32_t y);
bool ps_extent_get(const PsState* s, PsExtent* out);  // false when nothing was drawn

// The drawing operations, installed by the entry.
void ps_point(PlotDevice* device, double x, double y, std::uint32_t colour);
void ps_line(PlotDevice* device, double x1, double y1, double x2, double y2,
             std::uint32_t colour);
void ps_polygon(PlotDevice* device, int n, const double* xs, const double* ys,
                std::uint32_t colour);
void ps_text(PlotDevice* device, double x, double y, const char* text, int flags,
             std::uint32_t colour, int font);
void ps_text_extent(PlotDevice* device, double x, double y, const char* text, int flags,
                    std::uint32_t colour, int font, double* x1, double* y1, double* x2,
                    double* y2);
void ps_set_window(PlotDevice* device, double xmin, double xmax, double ymin, double ymax);
void ps_frame_begin(PlotDevice* device, FramePrimitives* primitives);
int ps_frame_end(PlotDevice* device, int more);
