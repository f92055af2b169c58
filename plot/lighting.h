// Shading of a 3-D frame's polygons by the user's lights or a predefined light scheme.
#pragma once

#include "kernel/plotxfer/plot_record.h"
#include "plot/frame_primitives.h"

// After the view transform: changes the colour words of the frame's polygons in place.
void apply_lighting(PlotRecord* plot, PlotFrame* frame, FramePrimitives* primitives);
