// Hidden-surface and hidden-line removal for a 3-D frame that holds polygons.
#pragma once

#include "kernel/plotxfer/plot_record.h"
#include "plot/frame_primitives.h"
#include "plot/plot_device.h"

// Sends the frame's visible polygon regions, line segments, points and texts to the device. The
// primitives are those after the view transform, a larger z lying farther from the viewer; their
// lists are reordered. Not reentrant.
void hidden_sweep(FramePrimitives* primitives, PlotRecord* plot, PlotDevice* device);
