// The display list of one frame: vertices, points, lines, polygons, texts and object marks.
#pragma once

#include <cstdint>

#include "kernel/plotxfer/plot_record.h"

// Vertices are PlotPoints: three doubles and the colour word.
using Vertex = PlotPoint;

// Every vertex of a frame sits in exactly one pool, so a transformation visits it once.
struct VertexPool {
  std::int32_t count;
  VertexPool* next;
  Vertex** vertices;  // null entries are skipped
};

struct PointPrimitive {
  Vertex* vertex;
  PointPrimitive* next;
  std::uint32_t colour;
};

struct SpanEdge;

struct LinePrimitive {
  double work[4];            // working space of the hidden-surface sweep
  SpanEdge* sweep_edge;
  Vertex* first;
  Vertex* second;
  LinePrimitive* next;
  std::uint32_t colour;
};

struct PolygonPrimitive {
  double work[5];            // working space of the hidden-surface sweep
  SpanEdge* sweep_edges[2];
  std::int32_t count;
  PolygonPrimitive* next;
  std::uint32_t colour;
  std::int32_t room;         // vertex slots of the record; clipping may need a larger one
  Vertex** vertices;
};

struct TextPrimitive {
  Vertex* anchor;
  TextPrimitive* next;
  std::int16_t alignment;
  std::int16_t font;
  const char* text;
  std::uint32_t colour;
};

struct ObjectMark {
  ObjectMark* link;
  std::int32_t object_number;  // counted from 1 within the frame
  std::int32_t style;
  LinePrimitive* lines;        // the list heads as they stood after the object
  PolygonPrimitive* polygons;
  PointPrimitive* points;
};

struct FramePrimitives {
  double xmax, xmin, ymax, ymin, zmax, zmin;  // the window box
  FramePrimitives* next;
  std::int32_t point_count, line_count, polygon_count, text_count;
  VertexPool* pools;
  VertexPool* pools_tail;
  TextPrimitive* texts;
  PointPrimitive* points;
  LinePrimitive* lines;
  PolygonPrimitive* polygons;
  ObjectMark* marks;           // newest first
};
