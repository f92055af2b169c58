// Contour lines: surfaces cut into triangles, each intersected with the planes of the levels.
#pragma once

#include <cstdint>

#include "kernel/plotxfer/plot_record.h"
#include "plot/colour.h"

struct PrimitiveBuild;

// Contour passes over the object being built, coloured by the build's selected colour scheme.
void grid_contours(PrimitiveBuild* build, PlotObject* object);
void polygon_contours(PrimitiveBuild* build, const PlotListsData& data);

// The colour of a contour line: the scheme at the line's position, with the entry of one list
// or the mean of a grid cell's corners under per-vertex colour data.
struct ContourColour {
  const ColourScheme* scheme;
  std::int32_t index;
  const std::int32_t* corners;  // null: not a mean
  int corner_count;
};

// Inside a contour pass: the segments where the triangle crosses each level.
void contour_triangle(PrimitiveBuild* build, const double xs[3], const double ys[3],
                      const double zs[3], const double* levels, std::int32_t count,
                      const ContourColour& colour, std::uint32_t style_bits);
void add_contour_segment(PrimitiveBuild* build, double x1, double y1, double x2, double y2,
                         double level, const ContourColour& colour, std::uint32_t style_bits);
