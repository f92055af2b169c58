// The record of operations through which the plot core draws on a device.
#pragma once

#include <cstdint>

#include "kernel/arena/arena.h"
#include "plot/frame_primitives.h"

struct PlotDevice;

using PlotPointOp = void (*)(PlotDevice* device, double x, double y, std::uint32_t colour);
using PlotLineOp = void (*)(PlotDevice* device, double x1, double y1, double x2, double y2,
                            std::uint32_t colour);
// A device accepts any n: outlines of visible regions have no fixed bound.
using PlotPolygonOp = void (*)(PlotDevice* device, int n, const double* xs, const double* ys,
                               std::uint32_t colour);
using PlotTextOp = void (*)(PlotDevice* device, double x, double y, const char* text,
                            int alignment, std::uint32_t colour, int font);
using PlotTextExtentOp = void (*)(PlotDevice* device, double x, double y, const char* text,
                                  int alignment, std::uint32_t colour, int font, double* x1,
                                  double* y1, double* x2, double* y2);
using PlotSetWindowOp = void (*)(PlotDevice* device, double xmin, double xmax, double ymin,
                                 double ymax);
using PlotFrameBeginOp = void (*)(PlotDevice* device, FramePrimitives* primitives);
using PlotFrameEndOp = int (*)(PlotDevice* device, int more);  // 0 stops the plot
using PlotAbortPollOp = int (*)(PlotDevice* device);

// Text alignment flags.
constexpr int PLOT_ALIGN_ENDS = 0x1;    // the text ends at the anchor
constexpr int PLOT_ALIGN_STARTS = 0x2;  // the text starts at the anchor
constexpr int PLOT_ALIGN_BELOW = 0x4;
constexpr int PLOT_ALIGN_ABOVE = 0x8;

// Queued primitives of the buffering layer.
struct BufferedPoint;
struct BufferedLine;
struct BufferedText;
struct BufferedPolygon;

template <typename Item>
struct BufferQueue {
  Item* head;
  Item* tail;
};

// The optional buffering layer's state, embedded in the device record.
struct PlotDeviceBuffer {
  Arena arena;
  std::uint32_t flags;
  BufferQueue<BufferedPoint> points;
  BufferQueue<BufferedLine> lines;
  BufferQueue<BufferedText> texts;
  BufferQueue<BufferedPolygon> polygons;
  BufferQueue<BufferedLine> axis_lines;
  BufferQueue<BufferedText> axis_texts;
  PlotPointOp saved_point;
  PlotLineOp saved_line;
  PlotPolygonOp saved_polygon;
  PlotTextOp saved_text;
  PlotLineOp saved_axis_line;
  PlotTextOp saved_axis_text;
};

// Every slot is filled before a render entry runs; only text_extent and abort_poll may be null.
struct PlotDevice {
  Arena* arena;
  PlotPointOp point;
  PlotLineOp line;
  PlotPolygonOp polygon;
  PlotTextOp text;
  PlotTextExtentOp text_extent;
  PlotLineOp axis_line;
  PlotTextOp axis_text;
  PlotSetWindowOp set_window;
  PlotFrameBeginOp frame_begin;
  PlotFrameEndOp frame_end;
  PlotAbortPollOp abort_poll;
  std::uint32_t background;  // 0xRRGGBB; 0 (black) selects the dark-background colours
  PlotDeviceBuffer buffer;
  void* state;
};
