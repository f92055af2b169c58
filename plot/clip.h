// Clipping to the view box while a frame's primitives are built.
#pragma once

#include "kernel/arena/arena.h"
#include "kernel/plotxfer/plot_record.h"
#include "plot/frame_primitives.h"

// Only a VIEW option of the plot or the frame turns clipping on; off, every call returns its
// argument. New vertices are made in the arena given to clip_begin and clip_polygon.
void clip_begin(const PlotRecord* plot, const PlotFrame* frame, FramePrimitives* primitives,
                Arena* arena);
void clip_end(const PlotRecord* plot, const PlotFrame* frame, FramePrimitives* primitives,
              Arena* arena);

// Null when the point lies outside; the boundary counts as inside.
Vertex* clip_point(Vertex* vertex);
LinePrimitive* clip_line(LinePrimitive* line, Arena* arena);
PolygonPrimitive* clip_polygon(PolygonPrimitive* polygon, Arena* arena);

// A polygon record with room for n vertices.
PolygonPrimitive* plot_polygon_new(Arena* arena, std::int32_t room);
// A vertex pool of n entries appended to the frame's pool list.
VertexPool* plot_vertex_pool_append(FramePrimitives* primitives, Arena* arena, std::int32_t count);
