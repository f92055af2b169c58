// Extension points for the stages of the core that are built later: lighting, axes, isosurfaces
// and contours. A null entry means the stage is not there yet, and the core goes on without it.
#pragma once

#include "kernel/plotxfer/plot_record.h"
#include "plot/frame_primitives.h"
#include "plot/plot_device.h"
#include "plot/view.h"

struct PrimitiveBuild;

struct PlotStages {
  // Shades a 3-D frame's polygons after its view transform.
  void (*apply_lighting)(PlotRecord* plot, PlotFrame* frame, FramePrimitives* primitives);
  void (*draw_axes_3d)(PlotDevice* device, PlotRecord* plot, PlotFrame* frame,
                       const ViewMatrix* matrix);
  void (*draw_axes_2d)(PlotDevice* device, PlotRecord* plot, PlotFrame* frame,
                       const ViewMapping* mapping);
  // Fills object->data.isosurface.result with polygons laid out as a polygons object's data.
  void (*extract_isosurface)(PrimitiveBuild* build, PlotObject* object);
  // Contour lines of a grid or mesh, and of polygons; the build's vertex copies are those of the
  // object's first pass, or null when contours are the only pass.
  void (*grid_contours)(PrimitiveBuild* build, PlotObject* object);
  void (*polygon_contours)(PrimitiveBuild* build, PlotObject* object);
};

extern PlotStages plot_stages;
