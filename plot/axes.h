// Axes: one routine that draws a straight axis with ticks and labels that never collide, and the
// two- and three-dimensional axes of a frame built on it.
#pragma once

#include <cstdint>

#include "kernel/arena/arena.h"
#include "kernel/plotxfer/plot_record.h"
#include "plot/plot_device.h"
#include "plot/view.h"

struct ScreenPoint {
  double x, y;
};

// The axes of one frame, drawn after its primitives in its axes style.
void draw_axes_3d(PlotDevice* device, PlotRecord* plot, PlotFrame* frame, const ViewMatrix* matrix);
void draw_axes_2d(PlotDevice* device, PlotRecord* plot, PlotFrame* frame, const ViewMapping* mapping);
// The visible edges of a 3-D frame's box alone, as the rotation preview shows it.
void draw_view_box(PlotRecord* plot, PlotFrame* frame, const ViewMatrix* matrix, PlotDevice* device);

// The state of one axes entry: what has been placed, what blocks labels, the frame's extent.
// The entries set it up; draw_axis and place_text work inside it.
void axes_begin(Arena* arena, double vertical_margin, double horizontal_margin);
void axes_end();
void plot_axes_set_extent(double width, double height);
// The fonts of tick and axis labels, and the tick subdivisions of every axis.
void plot_axes_set_style(int tick_font, int label_font, std::int32_t subdivisions);
void add_rectangle(double x1, double y1, double x2, double y2);
void add_segment(double x1, double y1, double x2, double y2);

// The colour word of axis lines on the device's background.
std::uint32_t plot_axis_line_colour(const PlotDevice* device);

// 1 when the text was left out because it would collide; a device without text_extent draws
// every text unchecked.
int place_text(PlotDevice* device, double x, double y, const char* text, int alignment,
               std::uint32_t colour, int font);

// An axis from P (value v1) to Q (value v2). origin, when given, is the point whose tick is left
// out (skip_origin) or whose label is moved off the crossing axis; ticks point away from the
// reference point, along tick_direction unless it is (0, 0).
void draw_axis(Arena* arena, PlotDevice* device, PlotRecord* plot, ScreenPoint p, ScreenPoint q,
               const ScreenPoint* origin, double v1, double v2, const char* label,
               const PlotValueList* ticks, double label_position, bool skip_origin,
               ScreenPoint reference, ScreenPoint tick_direction);
