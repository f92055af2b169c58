// Extension points for the stages of the core that are built later: hidden-surface removal.
// A null entry means the stage is not there yet, and the core goes on without it (3-D polygons
// then reach the device unsorted).
#pragma once

#include "kernel/plotxfer/plot_record.h"
#include "plot/frame_primitives.h"
#include "plot/plot_device.h"

struct PlotStages {
  // Draws a 3-D frame that holds polygons with hidden surfaces removed.
  void (*hidden_sweep)(FramePrimitives* primitives, PlotRecord* plot, PlotDevice* device);
};

extern PlotStages plot_stages;
