// Plot-structure conversion: a PLOT or PLOT3D argument sequence becomes a PlotRecord.
#pragma once

#include "kernel/arena/arena.h"
#include "kernel/core/dag.h"
#include "kernel/plotxfer/plot_record.h"

// Checks the elements, builds the record in the arena and completes its boxes and views. Every
// fault is a kernel error; whatever was built stays in the arena for the caller to release.
// Reads DAGs only: no evaluation, no simplification, no new DAGs.
PlotRecord* plot_convert(Dag elements, int dimension, Arena* arena);
