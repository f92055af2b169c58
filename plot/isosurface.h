// Isosurfaces: the zero crossing of a lattice of values as triangles and quadrilaterals.
#pragma once

#include "kernel/arena/arena.h"
#include "kernel/plotxfer/plot_record.h"

// Stores the polygons in object->data.isosurface.result, laid out as a polygons object's data,
// in the plot's arena.
void isosurface_extract(PlotRecord* plot, PlotObject* object, Arena* arena);
