// The state of primitive construction for one object, and the helpers that make primitives.
#pragma once

#include <cstdint>

#include "kernel/arena/arena.h"
#include "kernel/plotxfer/plot_record.h"
#include "plot/colour.h"
#include "plot/frame_primitives.h"

struct PrimitiveBuild {
  PlotRecord* plot;
  Arena* arena;            // the plot's arena: everything that outlives the call
  Arena temp;              // "draw-temp": tables needed while one call runs
  bool dark;
  PlotFrame* frame;
  FramePrimitives* primitives;
  PlotObjectOptions frame_options;  // the frame's options merged with the plot's
  PlotObjectOptions options;        // the object's options merged with those
  ColourScheme colour;
  bool no_colour;                   // the no-colour mark is selected
  Vertex** copies;                  // the vertex copies of the object's first pass
  std::int32_t copy_count;
};

// Nearer values win where they are nonzero.
void plot_merge_object_options(const PlotObjectOptions* nearer, const PlotObjectOptions* farther,
                          PlotObjectOptions* out);

// The line style and thickness bits of the object's lines.
std::uint32_t plot_line_style_bits(const PrimitiveBuild* build);

// Each takes ownership of nothing: records come from the plot's arena, are clipped and, when
// something remains, put at the head of their list. They return the record kept, or null.
LinePrimitive* plot_add_line(PrimitiveBuild* build, Vertex* a, Vertex* b);
PolygonPrimitive* plot_add_polygon(PrimitiveBuild* build, PolygonPrimitive* polygon);
PointPrimitive* plot_add_point(PrimitiveBuild* build, Vertex* vertex, std::uint32_t colour);
Vertex* plot_new_vertex(PrimitiveBuild* build, double x, double y, double z, std::uint32_t colour);
