// The primitive buffering layer: chosen kinds of primitives are held back and drawn after the
// rest of the frame, so that later polygons cannot cover lines and labels.
#pragma once

#include <cstdint>

#include "plot/plot_device.h"

constexpr std::uint32_t BUFFER_LINES = 0x1;     // lines and axis lines
constexpr std::uint32_t BUFFER_POINTS = 0x2;
constexpr std::uint32_t BUFFER_TEXTS = 0x4;     // texts and axis texts
constexpr std::uint32_t BUFFER_POLYGONS = 0x8;

void buffer_begin(PlotDevice* device, std::uint32_t flags);
// Puts the device's own operations back, replays polygons, lines, points, texts, axis lines and
// axis texts in that order, and releases the queues.
void buffer_end(PlotDevice* device);

// The queueing operations installed while buffering is on.
void buffer_point(PlotDevice* device, double x, double y, std::uint32_t colour);
void buffer_line(PlotDevice* device, double x1, double y1, double x2, double y2,
                 std::uint32_t colour);
void buffer_polygon(PlotDevice* device, int n, const double* xs, const double* ys,
                    std::uint32_t colour);
void buffer_text(PlotDevice* device, double x, double y, const char* text, int alignment,
                 std::uint32_t colour, int font);
void buffer_axis_line(PlotDevice* device, double x1, double y1, double x2, double y2,
                      std::uint32_t colour);
void buffer_axis_text(PlotDevice* device, double x, double y, const char* text, int alignment,
                      std::uint32_t colour, int font);
