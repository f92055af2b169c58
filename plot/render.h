// The render entries: a plot's frames turned into primitives and drawn through a device.
#pragma once

#include "kernel/arena/arena.h"
#include "kernel/plotxfer/plot_record.h"
#include "plot/frame_primitives.h"
#include "plot/plot_device.h"

// The device entry calls one of them once its PlotDevice is filled.
void plot_render_3d(Arena* arena, PlotDevice* device, PlotRecord* plot);
void plot_render_2d(Arena* arena, PlotDevice* device, PlotRecord* plot);
// The plot through the 3-D pipeline when dimension is 3, else the 2-D one: what a driver calls.
void plot_render(PlotDevice* device, PlotRecord* plot, int dimension);

// One FramePrimitives per frame, in frame order, built in the arena; dark selects the
// dark-background default colours.
FramePrimitives* plot_to_primitives(PlotRecord* plot, Arena* arena, bool dark);

// A frame's lists without hidden-surface removal: polygons, lines, points, texts.
void emit_frame_primitives(PlotDevice* device, FramePrimitives* primitives);
